// MOL2 files written by other programs: every one reads without harm, and
// the well-formed ones come back the same after a write and a second read.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/mol2_stream_test_util.h"
#include "chem/molecule/mc_mol.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using mol2test::AtomsOf;

using mol2test::ReadAll;
using mol2test::Write;

std::vector<KxMol> ReadFile(const std::string& relative, unsigned flavor, int* failures) {
  kxmolistream in;
  std::vector<KxMol> out;
  EXPECT_TRUE(in.open(kxtest::DataPath(relative).c_str())) << relative;
  in.SetFlavor(KxFormat::MOL2, flavor);
  while (KxMolIStreamHasData(in)) {
    KxMol mol(1);
    if (KxReadMolecule(in, *mol)) out.push_back(std::move(mol));
  }
  *failures = static_cast<int>(in.GetErrorCount());
  return out;
}

std::string Where(size_t record, size_t atom) {
  return "record " + std::to_string(record) + " atom " + std::to_string(atom);
}

// `b` is `a` read back: the same atoms first (hydrogens that `a` held as
// counts may follow as atoms), the same bonds among them, the same charges,
// coordinates and valences; with `types`, the same Tripos types; with
// `residues`, the same substructure runs (the writer numbers them afresh,
// and the reader takes that number as the residue number).
void ExpectSame(const KxMolBase& a, const KxMolBase& b, size_t record, bool types, bool residues) {
  const auto aa = AtomsOf(a);
  const auto bb = AtomsOf(b);
  ASSERT_GE(bb.size(), aa.size()) << record;
  EXPECT_STREQ(a.GetTitle(), b.GetTitle()) << record;
  for (size_t i = 0; i < aa.size(); ++i) {
    const KxAtomBase& x = *aa[i];
    const KxAtomBase& y = *bb[i];
    EXPECT_EQ(x.GetAtomicNum(), y.GetAtomicNum()) << Where(record, i);
    EXPECT_EQ(x.GetFormalCharge(), y.GetFormalCharge()) << Where(record, i);
    EXPECT_EQ(x.GetTotalHCount(), y.GetTotalHCount()) << Where(record, i);
    EXPECT_EQ(x.GetValence(), y.GetValence()) << Where(record, i);
    EXPECT_NEAR(x.GetPartialCharge(), y.GetPartialCharge(), 5e-5) << Where(record, i);
    double p[3], q[3];
    a.GetCoords(&x, p);
    b.GetCoords(&y, q);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 5e-5) << Where(record, i);
    if (types) {
      EXPECT_STREQ(x.GetStringType(), y.GetStringType()) << Where(record, i);
    }
    if (residues) {
      EXPECT_EQ(KxHasResidue(x), KxHasResidue(y)) << Where(record, i);
      if (i > 0) {
        EXPECT_EQ(KxInSameResidue(*aa[i - 1], x), KxInSameResidue(*bb[i - 1], y)) << Where(record, i);
      }
    }
    for (size_t j = 0; j < i; ++j)
      EXPECT_EQ(a.GetBond(aa[j], aa[i]) != nullptr, b.GetBond(bb[j], bb[i]) != nullptr)
          << Where(record, i) << " to " << j;
  }
  for (size_t i = aa.size(); i < bb.size(); ++i) EXPECT_TRUE(bb[i]->IsHydrogen()) << Where(record, i);
  EXPECT_EQ(b.NumBonds() - a.NumBonds(), bb.size() - aa.size()) << record;
}

struct FileCase {
  const char* file;
  size_t molecules;
  int failures;
  bool wellFormed;
  // The atoms carry Tripos types, so typing them afresh keeps the molecule.
  bool triposTypes = true;
};

// What each file gives: the malformed ones fail as the format's rules say
// (a record cut inside its sections, no MOLECULE section), each failure
// reported, the last record's too, and never bring the reader down.
const FileCase kFiles[] = {
    {"mol2/cdk_actives.mol2", 30, 0, true, false},  // bare element symbols as types,
    {"mol2/iodata_caffeine.mol2", 2, 0, true},
    {"mol2/obabel_c4.mol2.gz", 4, 0, true},
    {"mol2/obabel_mol24.mol2", 1, 0, true},
    {"mol2/rdkit_Noxide.mol2", 1, 0, true},
    {"mol2/rdkit_Sulfonate.mol2", 1, 0, true},
    {"mol2/rdkit_chargedAmidine.mol2", 1, 0, true},
    {"mol2/rdkit_highlySymmetricGuanidine.mol2", 1, 0, true},
    {"mol2/rdkit_lonePairMol.mol2", 1, 0, true},
    {"mol2/rdkit_pyrazole_pyridine.mol2", 2, 0, true},
    {"mol2/rdkit_EZ_mol2_issue114.mol2", 1, 0, true},
    {"mol2/rdkit_badSubstPyridine.mol2", 1, 0, true},
    {"mol2/obabel_cve-2026-2705.mol2", 0, 1, false},  // its BOND section runs past the end,
    {"mol2/obabel_truncated-record.mol2", 1, 0, false},  // the second atom without z,
    {"mol2/rdkit_mol_noatoms.mol2", 0, 1, false},  // its ATOM section runs past the end,
    {"mol2/rdkit_mol_nomol.mol2", 0, 1, false},  // "Invalid number of atoms",
};

TEST(Mol2Files, EveryFileReadsAsItsRecordsAllow) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  for (const FileCase& c : kFiles)
    for (unsigned flavor : {0x4000u, 0x4001u, 0x4002u}) {
      int failures = 0;
      const auto mols = ReadFile(c.file, flavor, &failures);
      EXPECT_EQ(mols.size(), c.molecules) << c.file << " flavor " << flavor;
      EXPECT_EQ(failures, c.failures) << c.file << " flavor " << flavor;
    }
}

TEST(Mol2Files, WellFormedFilesRoundTrip) {
  for (const FileCase& c : kFiles) {
    if (!c.wellFormed) continue;
    int failures = 0;
    const auto first = ReadFile(c.file, 0x4000, &failures);
    const auto withResidues = ReadFile(c.file, 0x4002, &failures);
    ASSERT_EQ(first.size(), c.molecules) << c.file;
    for (size_t i = 0; i < first.size(); ++i) {
      SCOPED_TRACE(c.file);
      // Default flavor: the molecule is typed, named and written afresh.
      if (c.triposTypes) {
        const auto again = ReadAll(Write(*first[i]));
        ASSERT_EQ(again.size(), 1u);
        ExpectSame(*first[i], *again[0], i, false, false);
      }
      // Types kept as read (bond types and names assigned).
      auto again = ReadAll(Write(*first[i], KxFormat::MOL2, 0x4006));
      ASSERT_EQ(again.size(), 1u);
      ExpectSame(*first[i], *again[0], i, true, false);
      // Substructures read as residues and written back.
      again = ReadAll(Write(*withResidues[i], KxFormat::MOL2, 0x4006), KxFormat::MOL2, 0x4002);
      ASSERT_EQ(again.size(), 1u);
      ExpectSame(*withResidues[i], *again[0], i, true, true);
    }
  }
}

}  // namespace
}  // namespace KxChem
