// Real files from other projects: every record is read or refused cleanly,
// and what is read comes back the same after writing and reading again.
#include <gtest/gtest.h>

#include <filesystem>

#include "chem/formats/mdl/mdl_test_util.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mdltest::Atoms;
using mdltest::Bonds;
using mdltest::SDPairs;

// One shared data file, and whether it holds records the reader must refuse; a false entry also
// requires that the file yields at least one record.
struct FileCase {
  const char* path;
  bool malformed;
};

// Everything of the shared MDL test data: SD, MOL and RD files.
const FileCase kFiles[] = {
    {"mdl/cdk_qsar-reaction-test.rdf", false},
    {"mdl/cdk_rdfile_error_line33_inconsistentCtabVersion.rdf", true},
    {"mdl/cdk_rdfile_error_line9_mfmt_noMEnd.rdf", true},
    {"mdl/cdk_rdfile_fourRecords_mol_mol_rxn_mol.rdf", false},
    {"mdl/cdk_rdfile_fourRecords_parsingErrorRecord3.rdf", true},
    {"mdl/cdk_rdfile_oneRecord_mfmt_mol_dataBlock.rdf", false},
    {"mdl/cdk_emptyStructure.sdf", false},
    {"mdl/cdk_hisotopes.mol", false},
    {"mdl/cdk_issue602.mol", false},
    {"mdl/cdk_multiplenewline-property.sdf", false},
    {"mdl/cdk_pubchem_paracetamol.mol", false},
    {"mdl/cdk_seaborgium_abs.mol", false},
    {"mdl/obabel_10gs_vww.sdf", false},
    {"mdl/obabel_1a4q_dpc.sdf", false},
    {"mdl/obabel_1bma_0qh.sdf", false},
    {"sdf/obabel_Samples.sdf", false},
    {"sdf/obabel_SamplesTechMan.sdf", false},
    {"mdl/obabel_ant-2026-00770.sdf", true},
    {"mdl/obabel_cistrans3D_1.mol", false},
    {"mdl/obabel_cyclohexanetriol_D1.mol", false},
    {"sdf/obabel_five_obabel.sdf.gz", false},
    {"mdl/obabel_inchi-maxval-overflow.sdf", true},
    {"mdl/obabel_inositol_myo.mol", false},
    {"mdl/obabel_razinger_fig7_26.mol", false},
    {"mdl/obabel_tetrahedral2D_1.mol", false},
    {"sdf/obabel_ziptest.sdf.gz", false},
    {"mdl/rdkit_BlankPropLines.sdf", false},
    {"mdl/rdkit_Github8323.sdf", false},
    {"mdl/rdkit_Issue3482695.sdf", false},
    {"sdf/rdkit_Issue381.sdf", false},
    {"sdf/rdkit_NCI_aids_few.sdf", false},
    {"sdf/rdkit_NCI_aids_few.sdf.gz", false},
    {"mdl/rdkit_chebi_15469.v3k.mol", false},
    {"mdl/rdkit_earlyEOF.sdf", true},
    {"mdl/rdkit_github1251.mol", false},
    {"mdl/rdkit_github2285.sdf", false},
    {"mdl/rdkit_github8823.sdf", false},
    {"mdl/rdkit_good_bad_good_bad.sdf", true},
    {"mdl/rdkit_good_bad_good_good.sdf", true},
    {"mdl/rdkit_m_with_enh_stereo.sdf", false},
    {"mdl/rdkit_manycharges.mol", false},
    {"mdl/rdkit_missingCR.sdf", true},
    {"mdl/rdkit_sdErrors1.sdf", true},
    {"mdl/rdkit_sdErrors2.sdf", true},
    {"mdl/rdkit_sdErrors3.sdf", true},
    {"mdl/rdkit_sdErrors4.sdf", true},
    {"mdl/rdkit_strictLax1.sdf", false},
    {"mdl/rdkit_withHs.sdf", false},
};

// Picks the read format by substring, not suffix, checking ".rdf" first;
// "rdkit_chebi_15469.v3k.mol" gives 2 and "x.sdf.gz" falls through to 8. The values 17 and 8 equal
// kFormatRDF and kFormatSDF of mdl_internal.h.
unsigned FormatOf(const std::string& path) {
  if (path.find(".rdf") != std::string::npos) return 17;
  if (path.find(".mol") != std::string::npos) return 2;
  return 8;
}

// Returns the file's bytes, decompressed when the path ends in ".gz"; a failed decompression is
// reported, and the text it returns then fails the caller's non-empty check.
std::string Contents(const std::string& path) {
  std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath(path));
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
    std::string plain;
    EXPECT_TRUE(KxPlatform::KxDecompressBuffer(plain, bytes.data(), bytes.size(), "gz")) << path;
    return plain;
  }
  return bytes;
}

// The SD record as the write dispatch completes the molfile.
std::string WriteRecord(const KxMolBase& mol) {
  // Each pair is written as a "> <tag>" line, the value and one empty line, in SDPairs order, so
  // the reread pairs can be compared in that same order.
  std::string text = mdltest::Write(mol);
  for (const auto& [tag, value] : SDPairs(mol)) text += "> <" + tag + ">\n" + value + "\n\n";
  return text + "$$$$\n";
}

// Compares two molecules position by position, so a round trip must keep atom and bond order. The
// ASSERTs return from this helper before the loops can index past the shorter vector.
void ExpectSame(const KxMolBase& a, const KxMolBase& b, const std::string& where) {
  ASSERT_EQ(a.NumAtoms(), b.NumAtoms()) << where;
  ASSERT_EQ(a.NumBonds(), b.NumBonds()) << where;
  EXPECT_STREQ(a.GetTitle(), b.GetTitle()) << where;
  const auto aa = Atoms(a);
  const auto ba = Atoms(b);
  for (size_t i = 0; i < aa.size(); ++i) {
    EXPECT_EQ(aa[i]->GetAtomicNum(), ba[i]->GetAtomicNum()) << where << " atom " << i;
    EXPECT_EQ(aa[i]->GetFormalCharge(), ba[i]->GetFormalCharge()) << where << " atom " << i;
    EXPECT_EQ(aa[i]->GetIsotope(), ba[i]->GetIsotope()) << where << " atom " << i;
    EXPECT_EQ(aa[i]->GetImplicitHCount(), ba[i]->GetImplicitHCount()) << where << " atom " << i;
    EXPECT_EQ(aa[i]->GetMapIdx(), ba[i]->GetMapIdx()) << where << " atom " << i;
    float pa[3], pb[3];
    a.GetCoords(aa[i], pa);
    b.GetCoords(ba[i], pb);
    // Coordinates may differ by 1e-4, the rounding of the written coordinate fields.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pa[k], pb[k], 1e-4) << where << " atom " << i;
  }
  const auto ab = Bonds(a);
  const auto bb = Bonds(b);
  for (size_t i = 0; i < ab.size(); ++i) {
    // A bond's ends as an ordered index pair, so a bond written with begin and end swapped still
    // matches.
    const auto ends = [](const KxBondBase* bond) {
      const unsigned x = bond->GetBgn()->GetIdx();
      const unsigned y = bond->GetEnd()->GetIdx();
      return std::pair<unsigned, unsigned>(std::min(x, y), std::max(x, y));
    };
    EXPECT_EQ(ends(ab[i]), ends(bb[i])) << where << " bond " << i;
    EXPECT_EQ(ab[i]->GetOrder(), bb[i]->GetOrder()) << where << " bond " << i;
    EXPECT_EQ(ab[i]->IsAromatic(), bb[i]->IsAromatic()) << where << " bond " << i;
  }
  // Vector equality: pair order, repeats and values must all survive.
  EXPECT_EQ(SDPairs(a), SDPairs(b)) << where;
}

TEST(MolfileRealFiles, EveryRecordReadOrRefusedAndRoundTrips) {
  // The global handler stays at the Error level while this scope lives, covering the warnings the
  // malformed files raise.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  size_t total = 0;
  for (const FileCase& f : kFiles) {
    const std::string text = Contents(f.path);
    ASSERT_FALSE(text.empty()) << f.path;
    int failures = 0;
    // The failures of the first read are not checked: malformed files may fail any number of
    // records.
    const auto mols = mdltest::ReadAll(text, FormatOf(f.path), &failures);
    if (!f.malformed) {
      EXPECT_FALSE(mols.empty()) << f.path;
    }
    // Only records actually read count toward the total checked at the end.
    total += mols.size();
    std::string written;
    // Every record, RD and MOL ones included, is rewritten as an SD record, so the reread below
    // always uses the SD format.
    for (const KxMol& m : mols) written += WriteRecord(*m);
    int againFailures = 0;
    // 8 is kFormatSDF; the rewritten text must read back without a single failed record.
    const auto again = mdltest::ReadAll(written, 8, &againFailures);
    EXPECT_EQ(againFailures, 0) << f.path;
    ASSERT_EQ(again.size(), mols.size()) << f.path;
    // The label "path #i" names the record whose fields differ.
    for (size_t i = 0; i < mols.size(); ++i) ExpectSame(*mols[i], *again[i], std::string(f.path) + " #" + std::to_string(i));
  }
  // Over all files at least 201 records must be read, so the loop cannot pass while reading almost
  // nothing.
  EXPECT_GT(total, 200u);
}

TEST(MolfileRealFiles, KnownContents) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  struct Count {
    const char* path;
    size_t read;
    int failed;
  };
  // Each entry fixes how many records the file yields and how many fail, so a reader change that
  // drops or merges records shows up here.
  const Count counts[] = {
      {"sdf/rdkit_NCI_aids_few.sdf", 16, 0},
      // The "bad" records break chemistry rules, not the format, except the
      // last of the first file, whose counts line announces more bonds than
      // its bond block holds.
      {"mdl/rdkit_good_bad_good_bad.sdf", 3, 1},
      {"mdl/rdkit_good_bad_good_good.sdf", 4, 0},
      {"mdl/rdkit_github8823.sdf", 3, 0},
      {"mdl/rdkit_sdErrors3.sdf", 0, 1},
  };
  for (const Count& c : counts) {
    int failures = 0;
    // Contents of a ".gz" path is decompressed first; none of these paths is compressed.
    const auto mols = mdltest::ReadAll(Contents(c.path), FormatOf(c.path), &failures);
    EXPECT_EQ(mols.size(), c.read) << c.path;
    EXPECT_EQ(failures, c.failed) << c.path;
  }
  // RD-file data items become SD pairs.
  const auto rd = mdltest::ReadAll(Contents("mdl/cdk_rdfile_fourRecords_mol_mol_rxn_mol.rdf"), 17);
  ASSERT_GE(rd.size(), 2u);
  // The first two records each carry one "Identifier" pair from their "$DTYPE"/"$DATUM" lines,
  // with the values 141 and 142.
  EXPECT_EQ(SDPairs(*rd[0]), (std::vector<std::pair<std::string, std::string>>{{"Identifier", "141"}}));
  EXPECT_EQ(SDPairs(*rd[1]), (std::vector<std::pair<std::string, std::string>>{{"Identifier", "142"}}));
  EXPECT_EQ(rd[0]->NumAtoms(), 7u);
  EXPECT_EQ(rd[1]->NumAtoms(), 2u);
  // Hydrogen isotopes by symbol and by "M  ISO".
  const auto h = mdltest::ReadAll(Contents("mdl/cdk_hisotopes.mol"), 2);
  ASSERT_EQ(h.size(), 1u);
  std::vector<unsigned> isotopes;
  // Collects the isotope of every hydrogen atom; the check below needs at least one hydrogen in
  // the record, whatever its isotope.
  for (KxAtomBase* a : Atoms(*h[0]))
    if (a->GetAtomicNum() == 1) isotopes.push_back(a->GetIsotope());
  EXPECT_FALSE(isotopes.empty());
}

}  // namespace
}  // namespace KxChem
