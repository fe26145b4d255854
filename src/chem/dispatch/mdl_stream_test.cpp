// Molfiles and InChI lines through the molecule streams and the read dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/mdl_stereo_roundtrip.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/sd_damage_check.h"
#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_test_util.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/chirality.h"
#include "chem/perception/stereo_3d.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

TEST(MolfileStreams, SDFileThroughTheReadDispatch) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf.gz").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  KxMol holder(1);
  KxMolBase& mol = *holder;  // one molecule per record
  std::vector<std::string> titles;
  while (KxReadMolecule(in, mol)) {
    titles.emplace_back(mol.GetTitle());
    EXPECT_FALSE(mdltest::SDPairs(mol).empty()) << mol.GetTitle();
  }
  EXPECT_EQ(titles.size(), 16u);
}

struct ReadResult {
  std::vector<std::string> titles;
  std::vector<KxMol> mols;
  int readWarnings = 0;
  std::vector<std::string> lines;  // every message
};

ReadResult ReadThroughDispatch(const std::string& relative) {
  ReadResult r;
  kxtest::StderrCapture err;
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath(relative).c_str())) << relative;
  for (;;) {
    KxMol mol(1);
    if (!KxReadMolecule(in, static_cast<KxMolBase&>(*mol))) break;
    r.titles.emplace_back(mol->GetTitle());
    r.mols.push_back(std::move(mol));
  }
  r.lines = err.Lines();
  r.readWarnings = err.CountStartingWith("Warning: Error reading molecule");
  EXPECT_EQ(static_cast<uint32_t>(r.readWarnings), in.GetErrorCount()) << relative;
  return r;
}

// Damaged copies of real records: each "$$$$"-terminated chunk gives its
// molecule or one warning, and the damage never reaches the next record.
TEST(MolfileStreams, DamagedChunksFailAloneAndAreReported) {
  using Titles = std::vector<std::string>;
  struct Case {
    const char* file;
    Titles titles;
    int readWarnings;
  };
  const Titles first3 = {"ZINC01628630", "ZINC03847541", "ZINC02124320"};
  const Titles last2 = {"ZINC03847541", "ZINC02124320"};
  const Case cases[] = {
      // "MC END": the property block stops at "$$$$" and fails the record.
      {"sdf/damaged/m_end_damaged.sdf", last2, 1},
      // An atom line in place of the counts line, and negative counts.
      {"sdf/damaged/atomline_as_counts.sdf", {"ZINC01628630", "ZINC02124320", "ZINC02386460", "ZINC71404846"}, 1},
      {"sdf/damaged/neg_bond_count.sdf", last2, 1},
      {"sdf/damaged/neg_bond_count2.sdf", last2, 1},
      // "$$$$" within a chunk's first lines: the chunk fails on its own.
      {"sdf/damaged/short_chunk_swallows_next.sdf", first3, 1},
      {"sdf/damaged/blank_record_swallows_next.sdf", first3, 1},
      {"sdf/damaged/sd_data_fragment.sdf", {"ZINC01628630", "ZINC02124320", "ZINC02386460"}, 1},
      // Broken SD data ends at its own "$$$$": no phantom record.
      {"sdf/damaged/bad_data_header_after_empty_item.sdf", first3, 0},
      // A last record cut in its counts line at the end of the file.
      {"sdf/damaged/truncated_at_eof_counts_line.sdf", {"ZINC01628630", "ZINC03847541"}, 1},
  };
  for (const Case& c : cases) {
    const ReadResult r = ReadThroughDispatch(c.file);
    EXPECT_EQ(r.titles, c.titles) << c.file;
    EXPECT_EQ(r.readWarnings, c.readWarnings) << c.file;
  }
  const ReadResult broken = ReadThroughDispatch("sdf/damaged/bad_data_header_after_empty_item.sdf");
  ASSERT_FALSE(broken.mols.empty());
  EXPECT_EQ(mdltest::SDPairs(*broken.mols[0]),
            (std::vector<std::pair<std::string, std::string>>{{"ZINC_ID", "ZINC01628630"}, {"EMPTY", ""}}));
  EXPECT_NE(std::find(broken.lines.begin(), broken.lines.end(),
                      "Warning: Unexpected lines in the SD data of \"ZINC01628630\" skipped up to \"$$$$\":   "
                      "<SOURCE_SMILES>  >"),
            broken.lines.end());
}

TEST(MolfileStreams, ChunksCutShortAtTheEndAreReportedOnce) {
  // A file whose last chunk is only "$$$$", only a title, or a header cut
  // before its counts line: one warning each; trailing blank lines are no
  // chunk and stay silent.
  const std::string one = "one\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
                          "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n";
  struct Case {
    std::string tail;
    int warnings;
  };
  const Case cases[] = {{"$$$$\n", 1}, {"cut\n", 1}, {"cut\n  prog\n\n", 1}, {"\n\n", 0}, {"", 0},
                        {"x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n", 1}};
  for (const Case& c : cases) {
    kxtest::StderrCapture err;
    kxmolistream in;
    ASSERT_TRUE(in.openstring(one + c.tail));
    in.SetFormat(KxFormat::SDF);
    KxMol mol(1);
    int read = 0;
    while (KxReadMolecule(in, static_cast<KxMolBase&>(*mol))) ++read;
    EXPECT_EQ(read, 1) << c.tail;
    EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule"), c.warnings) << c.tail;
  }
}

TEST(MolfileStreams, ParityAndRGroupNumbersAreNeverCut) {
  // Parities outside 0-3 are refused with a warning, so the writer's
  // one-column field never widens; R-group numbers above 255 stay whole.
  struct Case {
    const char* file;
    const char* warning;
  };
  const Case cases[] = {
      {"sdf/damaged/parity12_min.sdf", "Warning: Invalid atom parity 12 ignored on atom number 1 of parity12"},
      {"sdf/damaged/dummy_atom_h3.sdf", "Warning: Invalid atom parity 44 ignored on atom number 6 of ZINC04202762"},
  };
  for (const Case& c : cases) {
    const ReadResult r = ReadThroughDispatch(c.file);
    ASSERT_EQ(r.mols.size(), 1u) << c.file;
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), c.warning), 1) << c.file;
    const KxMolBase& mol = *r.mols[0];
    for (KxAtomBase* a : mdltest::Atoms(mol)) EXPECT_FALSE(a->HasData(mdl_internal::AtomParityTag())) << c.file;
    // Every atom line written keeps the 69 columns of the layout.
    const std::string text = mdltest::Write(mol);
    size_t pos = 0;
    for (int skip = 0; skip < 4; ++skip) pos = text.find('\n', pos) + 1;
    for (unsigned i = 0; i < mol.NumAtoms(); ++i) {
      const size_t end = text.find('\n', pos);
      EXPECT_EQ(end - pos, 69u) << c.file << ": " << text.substr(pos, end - pos);
      pos = end + 1;
    }
  }
  const ReadResult r = ReadThroughDispatch("sdf/damaged/rgroup460_min.sdf");
  ASSERT_EQ(r.mols.size(), 1u);
  EXPECT_EQ(mdltest::Atoms(*r.mols[0])[0]->GetMapIdx(), 460u);
  bool ok = false;
  KxMol back = mdltest::ReadOne(mdltest::Write(*r.mols[0], 0x4117 | 0x800 | 0x4), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mdltest::Atoms(*back)[0]->GetMapIdx(), 460u);
}

TEST(MolfileStreams, RandomDamageLosesNoChunkAndNoNeighbour) {
  // The damage check of bench/sd_damage.cpp over the 16 NCI records, in
  // small files, with many seeds.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string packed = kxtest::ReadFileBytes(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf.gz"));
  std::string text;
  ASSERT_TRUE(KxPlatform::KxDecompressBuffer(text, packed.data(), packed.size(), "gz"));
  const std::vector<std::string> records = sddamage::SplitRecords(text);
  ASSERT_GE(records.size(), 15u);  // the last record has no "$$$$"
  sddamage::Tally sum;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const sddamage::Tally t = sddamage::Check(records, seed, 8, 2);
    sum.damaged += t.damaged;
    sum.warned += t.warned;
    sum.lostSilently += t.lostSilently;
    sum.neighboursLost += t.neighboursLost;
    sum.roundTripChanged += t.roundTripChanged;
    sum.examples.insert(sum.examples.end(), t.examples.begin(), t.examples.end());
  }
  EXPECT_GT(sum.damaged, 80u);
  EXPECT_GT(sum.warned, 40u);
  EXPECT_EQ(sum.lostSilently, 0u);
  EXPECT_EQ(sum.neighboursLost, 0u);
  EXPECT_EQ(sum.roundTripChanged, 0u);
  for (const std::string& e : sum.examples) ADD_FAILURE() << e;
}

TEST(MolfileStreams, WriterOnAMoleculeOutputStream) {
  kxmolostream out;
  ASSERT_TRUE(out.openstring(false));
  ASSERT_TRUE(out.SetFormat(KxFormat::SDF));
  ASSERT_TRUE(out.SetFlavor(KxFormat::SDF, 0x4817));
  KxMol m(1);
  m->NewAtom(6u)->SetImplicitHCount(4);
  KxMDLWriteMolecule(out, *m, 0x4817);
  std::string text;
  out.GetString(text);
  EXPECT_EQ(text,
            "\n  -KxChem-          2D\n\n  1  0  0     0  0  0  0  0  0999 V2000\n"
            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n");

  kxmolistream in;
  ASSERT_TRUE(in.openstring(text + "$$$$\n"));
  in.SetFormat(KxFormat::SDF);
  KxMol back(1);
  ASSERT_TRUE(KxMDLReadMolfile(in, *back));
  EXPECT_EQ(back->NumAtoms(), 1u);
  EXPECT_EQ(mdltest::Atoms(*back)[0]->GetImplicitHCount(), 4u);
}

TEST(MolfileStreams, RealDrawingsKeepTheirStereoThroughWriting) {
  // PDB ligands drawn by another toolkit with wedges: read, written with the
  // marks as read and with marks drawn afresh, and read again.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const mdltest::StereoRoundTrip r =
      mdltest::CheckStereoRoundTrip(kxtest::DataPath("mdl/rcsb_ligands_2d_300.sdf.gz"));
  EXPECT_EQ(r.records, 300u);
  EXPECT_GT(r.withStereo, 100u);
  EXPECT_GT(r.centres, 300u);
  EXPECT_EQ(r.differAsRead, 0u);
  EXPECT_EQ(r.differRedrawn, 0u);
  for (const std::string& title : r.examples) ADD_FAILURE() << title;
}

TEST(MolfileStreams, StereoFrom3DIsThatOfTheSmilesOfEachRecord) {
  // 3D records without parity, each with the SMILES it was made from as its
  // "input" value. Fusion bonds whose two atoms are stereogenic only as a
  // pair (cis- and trans-decalin, bicyclo[3.3.0]octane, 9-methyldecalin,
  // with and without hydrogens) keep their configuration; bridgeheads and a
  // carbon fused to an invertible nitrogen get none, from either path.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  constexpr unsigned kStereo =
      KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::BondStereo;
  std::set<std::string> distinct;
  size_t records = 0;
  for (const char* file : {"stereo/decalin_3d.sdf", "stereo/ring_fusion_3d.sdf"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(file).c_str())) << file;
    KxMol holder(1);
    KxMolBase& mol = *holder;
    while (KxReadMolecule(in, mol)) {
      ++records;
      std::string input;
      for (const auto& [tag, value] : mdltest::SDPairs(mol))
        if (tag == "input") input = value.substr(0, value.find_first_of("\r\n"));
      KxMol fromSmiles(1);
      ASSERT_TRUE(KxReadMolFromBuffer(*fromSmiles, KxFormat::SMI, KxDefaultIFlavor(KxFormat::SMI), false, input))
          << input;
      ASSERT_EQ(mol.GetDimension(), 3u);
      KxPerceiveStereoFrom3D(mol, false, "the test");
      const std::string fromCoordinates = KxGenerateSmiles(mol, kStereo);
      EXPECT_EQ(fromCoordinates, KxGenerateSmiles(*fromSmiles, kStereo)) << mol.GetTitle();
      distinct.insert(fromCoordinates);
    }
  }
  EXPECT_EQ(records, 10u);
  EXPECT_EQ(distinct.size(), records);
}

// Stereo marks of `mol`: how many there are, how many of them sit on atoms
// that the graph alone makes stereocentres (chiral, or ring atoms
// stereogenic only as a pair), and how many such atoms there are.
struct CentreCounts {
  size_t marks = 0, marksOnCentres = 0, centres = 0;
  bool operator==(const CentreCounts&) const = default;
};

CentreCounts CountCentres(KxMolBase& mol) {
  KxPerceiveChirality(mol, false);
  std::set<const KxAtomBase*> centres;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(KxGetRingPairedStereoCentres(mol));
    for (; it->IsValid(); it->Next()) centres.insert(it->CurrentPtr());
  }
  CentreCounts n;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.IsChiral()) centres.insert(&atom);
    const bool marked = atom.HasStereoSpecified(KxAtomStereoTag);
    n.marks += marked;
    n.marksOnCentres += marked && centres.count(&atom);
  }
  n.centres = centres.size();
  return n;
}

void Invert(KxAtomBase& atom) {
  const std::vector<KxAtomBase*> nbrs = KxLiveNbrs(atom);
  const unsigned v = atom.GetStereo(nbrs, KxStereo::Tetra);
  atom.SetStereo(nbrs, KxAtomStereoTag, v == KxStereo::Right ? KxStereo::Left : KxStereo::Right);
}

TEST(MolfileStreams, StereoFrom3DIsWhatItsSmilesKeepsInCagesAndFusedRings) {
  // Cages (adamantanes, noradamantanes with the two PDB ligands that carry
  // one, norbornanes, twistane, bicyclo[2.2.2]octanes, cubanes) and fused
  // rings in 3D. Per record: the stereo perceived from the coordinates is
  // every stereocentre of the graph and nothing else, the same holds for its
  // canonical SMILES read back, that SMILES is a fixed point, and no mark is
  // idle: inverting any one of them, or both atoms of a fusion pair where
  // other stereo remains, gives another molecule. Cage configurations depend on each
  // other (the cube of a 1,2-disubstituted cubane admits one arrangement),
  // yet each is marked as a drawing of the molecule marks it.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  constexpr unsigned kStereo =
      KxSmilesFlavor::Isotopes | KxSmilesFlavor::Canonical | KxSmilesFlavor::AtomStereo | KxSmilesFlavor::BondStereo;
  const std::map<std::string, size_t> expected = {
      {"adamantane", 0}, {"1-adamantanol", 0}, {"2-adamantanol", 0}, {"memantine", 2}, {"rimantadine", 1},
      {"1-methyladamantan-2-ol", 3}, {"noradamantane", 2}, {"noradamantane-3-carboxylic-acid", 4},
      {"5N2R_8JN_A_2401", 4}, {"5N2S_8K8_A_2001", 4}, {"camphor", 2}, {"exo-norborneol", 3},
      {"endo-norborneol", 3}, {"7-norbornanol", 0}, {"twistane", 4}, {"bicyclo[2.2.2]octane", 0},
      {"bicyclo[2.2.2]octan-2-ol", 1}, {"bicyclo[2.2.2]octane-1,4-dimethyl", 0},
      {"cis-bicyclo[2.2.2]octane-2,3-diol", 2}, {"trans-bicyclo[2.2.2]octane-2,3-diol", 2}, {"cubane", 0},
      {"cubanecarboxylic-acid", 0}, {"2-methylcubane-1-carboxylic-acid", 8},
      {"decalin_trans", 2}, {"decalin_cis", 2}, {"trans-bicyclo[3.3.0]octane", 2}, {"cis-bicyclo[3.3.0]octane", 2},
      {"9-methyldecalin-a", 2}, {"9-methyldecalin-b", 2}, {"cis-hydrindane", 2}, {"trans-hydrindane", 2},
      {"norbornane", 0}, {"quinolizidine", 0}};
  std::set<std::string> seen, distinct;
  for (const char* file : {"stereo/cages_3d.sdf", "stereo/decalin_3d.sdf", "stereo/ring_fusion_3d.sdf"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(file).c_str())) << file;
    for (;;) {
      KxGraphMol holder;
      KxMolBase& mol = *holder;
      if (!KxReadMolecule(in, mol)) break;
      const std::string title = mol.GetTitle();
      seen.insert(title);
      ASSERT_EQ(mol.GetDimension(), 3u) << title;
      KxPerceiveStereoFrom3D(mol, false, "the test");
      const std::string text = KxGenerateSmiles(mol, kStereo);
      distinct.insert(text);
      const CentreCounts fromCoordinates = CountCentres(mol);
      const auto want = expected.find(title);
      ASSERT_NE(want, expected.end()) << title;
      EXPECT_EQ(fromCoordinates.marks, want->second) << title << ' ' << text;
      EXPECT_EQ(fromCoordinates, (CentreCounts{want->second, want->second, want->second})) << title << ' ' << text;

      KxGraphMol back;
      ASSERT_TRUE(KxReadMolFromBuffer(*back, KxFormat::SMI, KxDefaultIFlavor(KxFormat::SMI), false, text)) << text;
      EXPECT_EQ(KxGenerateSmiles(*back, kStereo), text) << title;
      EXPECT_EQ(CountCentres(*back), fromCoordinates) << title << ' ' << text;

      std::vector<KxAtomBase*> marked;
      std::set<const KxAtomBase*> paired;
      {
        std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
        for (; it->IsValid(); it->Next())
          if (it->Current().HasStereoSpecified(KxAtomStereoTag)) marked.push_back(it->CurrentPtr());
        it.reset(KxGetRingPairedStereoCentres(mol));
        for (; it->IsValid(); it->Next()) paired.insert(it->CurrentPtr());
      }
      for (KxAtomBase* atom : marked) {
        Invert(*atom);
        EXPECT_NE(KxGenerateSmiles(mol, kStereo), text) << title << ": atom " << atom->GetIdx() << " inverted alone";
        Invert(*atom);
        // inverting all marks of an achiral molecule gives it back
        if (marked.size() <= 2 || !paired.count(atom)) continue;
        KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
          KxAtomBase* other = bond->GetNbr(atom);
          if (!bond->IsInRing() || !other || other->GetIdx() < atom->GetIdx() || !paired.count(other)) return;
          Invert(*atom);
          Invert(*other);
          EXPECT_NE(KxGenerateSmiles(mol, kStereo), text)
              << title << ": atoms " << atom->GetIdx() << " and " << other->GetIdx() << " inverted";
          Invert(*atom);
          Invert(*other);
        });
      }
      EXPECT_EQ(KxGenerateSmiles(mol, kStereo), text) << title << ": marks restored";
    }
  }
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_EQ(distinct.size(), expected.size()) << "cis and trans isomers differ";
}

TEST(InChIStreams, InChIFilesReadThroughTheMoleculeStream) {
  kxmolistream in;
  ASSERT_TRUE(in.SetFormat(KxFormat::INCHI));
  ASSERT_TRUE(in.openstring(std::string("# two molecules\nInChI=1S/CH4O/c1-2/h2H,1H3 methanol\n"
                                        "InChI=1S/C2H4O2/c1-2/h1H3 broken\n"
                                        "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3 ethanol\n")));
  std::vector<std::string> titles;
  kxtest::StderrCapture err;
  auto newMol = [] { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); };
  for (auto mol = newMol(); KxReadMolecule(in, *mol); mol = newMol()) titles.push_back(mol->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{"methanol", "ethanol"}));
  EXPECT_EQ(err.CountStartingWith("Warning: KxParseInChI failed on 'InChI=1S/C2H4O2/c1-2/h1H3'"), 1);
}

}  // namespace
}  // namespace KxChem
