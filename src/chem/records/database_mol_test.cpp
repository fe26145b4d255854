/*
 * Tests of the database molecule and the database multi-conformer molecule, built through the
 * factories from an ethanol fixture and sent through Compress and UnCompress. Helpers reduce a
 * molecule to comparable values (atom pointers, coordinate arrays, SD text, and a Summary of
 * structure, title, coordinates, energy, dimension, SD data and group count), so a round trip is
 * checked by comparing Summaries. The modified mark is checked by whether the image's data pointer
 * stays the same across a Compress. Further tests cover every kind of edit, copies, Clear, failed
 * writes, damaged or truncated images, records read from files and conformers held as torsions.
 */
#include "chem/records/database_mol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_functor.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/records/records_test_util.h"
#include "chem/records/torsion_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using kxtest_records::FromSmiles;

// The SMILES flags passed to every KxGenerateSmiles call here, so two molecules are always
// compared through the same output form.
constexpr unsigned kCanonical = 125;

// On a database molecule GetAtoms is forwarded through Edit, so calling this marks the molecule
// modified even if nothing is changed; UnchangedMoleculeIsNotWrittenAgain relies on that.
std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  // These pointers are valid only until the molecule is next compressed.
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<double> Coords(const KxMolBase& mol) {
  // Sized by the highest atom index, not the atom count, so slots of deleted atoms fit; ethanol
  // gives 9 values. The brace conversion to size_t makes the multiplication happen in size_t.
  std::vector<double> xyz(3 * size_t{mol.GetMaxAtomIdx()});
  // The result is ignored: on failure the vector stays all zeros. GetCoords only reads (Look), so
  // the mark is left alone.
  mol.GetCoords(xyz.data());
  return xyz;
}

// Everything these tests compare: structure, title, coordinates, energy,
// dimension, SD data and the number of groups.
struct Summary {
  std::string smiles, title, sd;
  std::vector<double> xyz;
  double energy;
  unsigned dimension, groups;
  // Member-wise comparison; energy and coordinates must therefore come back bit for bit, not just
  // close.
  bool operator==(const Summary&) const = default;
};

// Pairs are joined in iteration order, so order matters: ethanol gives "ID=E1;NOTE=two\nlines;"
// with the newline kept as it is.
std::string SDText(const KxBase& object) {
  std::string out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(object));
  for (; it->IsValid(); it->Next()) out += it->Current().tag + "=" + it->Current().value + ";";
  return out;
}

// The value of the first SD item `tag`, or "".
std::string SD(const KxBase& object, const std::string& tag) {
  // Returns the first match only; later items with the same tag are ignored.
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(object));
  for (; it->IsValid(); it->Next())
    if (it->Current().tag == tag) return it->Current().value;
  return "";
}

// On a compressed molecule the first getter expands it, so a Summary can be taken in either state.
Summary Summarize(const KxMolBase& mol) {
  return {KxGenerateSmiles(mol, kCanonical), mol.GetTitle(), SDText(mol), Coords(mol), mol.GetEnergy(),
          mol.GetDimension(), mol.NumGroups()};
}

// Lives in the same unnamed namespace as Summary, so gtest finds it by argument-dependent lookup
// and failed EXPECT_EQs print both sides readably.
std::ostream& operator<<(std::ostream& os, const Summary& s) {
  os << s.smiles << " '" << s.title << "' sd{" << s.sd << "} e=" << s.energy << " dim=" << s.dimension
     << " groups=" << s.groups << " xyz:";
  for (double v : s.xyz) os << ' ' << v;
  return os;
}

// Ethanol with coordinates, a title, an energy, two SD items and a group.
std::unique_ptr<KxMolBase> Ethanol() {
  auto mol = FromSmiles("CCO");
  // Three atoms in SMILES order C, C, O, each as x, y, z.
  const double xyz[9] = {0, 0, 0, 1.5, 0, 0, 2.25, 1.25, 0};
  mol->SetCoords(xyz);
  mol->SetDimension(3);
  mol->SetTitle("ethanol");
  mol->SetEnergy(-12.5);
  KxAddSDData(*mol, "ID", "E1");
  KxAddSDData(*mol, "NOTE", "two\nlines");
  const std::vector<KxAtomBase*> atoms = Atoms(*mol);
  // One group holding the middle carbon, so every Summary of ethanol counts one group.
  mol->NewGroup(KxGroupType::Abs, std::vector<KxAtomBase*>{atoms[1]});
  return mol;
}

// A reference dynamic_cast throws std::bad_cast when the factory made another class, so the test
// fails instead of reading through a wrong type.
KxDBMolecule& AsDB(KxMolBase& mol) { return dynamic_cast<KxDBMolecule&>(mol); }
KxDBMCMolecule& AsDBMC(KxMCMolBase& mol) { return dynamic_cast<KxDBMCMolecule&>(mol); }

// ---------------------------------------------------------------------------
// Factories

TEST(DatabaseFactories, CodesTwoAndFiveMakeTheDatabaseClassesQuietly) {
  const auto source = Ethanol();
  // Collects standard error while alive; the four factory calls below must print nothing.
  kxtest::StderrCapture err;
  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Database));
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(*source, KxMolBaseType::Database));
  std::unique_ptr<KxMCMolBase> mcEmpty(KxNewMCMolBase(KxMCMolBaseType::Database));
  std::unique_ptr<KxMCMolBase> mcCopy(KxNewMCMolBase(*source, KxMCMolBaseType::Database));
  EXPECT_EQ(err.Text(), "");

  EXPECT_EQ(empty->GetType(), KxMolTypeHashes::DBMol);
  EXPECT_TRUE(copy->IsType(KxMolTypeHashes::MolBase));
  EXPECT_EQ(empty->NumAtoms(), 0u);
  // Only the default constructor leaves the mark clear; the copy at the next check is modified.
  EXPECT_FALSE(AsDB(*empty).IsModified());
  EXPECT_TRUE(AsDB(*copy).IsModified()) << "a copy has no image yet: its first Compress writes one";
  EXPECT_EQ(Summarize(*copy), Summarize(*source));

  // Compared with the literal value, so a change to kTypeHash shows up here.
  EXPECT_EQ(mcEmpty->GetType(), 0x76f63859e69b852full);
  EXPECT_TRUE(mcEmpty->IsType(KxMolTypeHashes::MCMolBase));
  EXPECT_TRUE(mcEmpty->IsType(KxMolTypeHashes::MolBase));
  // Even an empty multi-conformer molecule starts with one active conformer.
  EXPECT_EQ(mcEmpty->NumConfs(), 1u);
  EXPECT_NE(mcEmpty->GetActive(), nullptr);
  EXPECT_EQ(mcCopy->NumConfs(), 1u);
  EXPECT_EQ(KxGenerateSmiles(*mcCopy, kCanonical), KxGenerateSmiles(*source, kCanonical));
  EXPECT_EQ(Coords(*mcCopy), Coords(*source));
  EXPECT_STREQ(mcCopy->GetTitle(), "ethanol");
  EXPECT_EQ(mcCopy->NumGroups(), 1u) << "groups where the group operations see them";

  // A holder built from a database molecule holds a database molecule.
  KxGraphMol held(*copy);
  // The holder copies the class of its source, not a plain graph molecule.
  EXPECT_EQ(held->GetType(), KxMolTypeHashes::DBMol);
}

// ---------------------------------------------------------------------------
// The database molecule

TEST(DatabaseMolecule, CompressThenUseGivesTheSameMolecule) {
  const auto source = Ethanol();
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(*source, KxMolBaseType::Database));
  const Summary want = Summarize(*source);
  ASSERT_TRUE(mol->Compress());
  EXPECT_TRUE(AsDB(*mol).IsCompressed());
  EXPECT_FALSE(AsDB(*mol).GetImage().empty());
  ASSERT_TRUE(mol->UnCompress());
  // Just read from the image, so not modified: a Compress now would drop the graph without
  // writing.
  EXPECT_FALSE(AsDB(*mol).IsModified());
  EXPECT_EQ(Summarize(*mol), want) << "SD data once, groups back from the image";

  // Expanding on demand: a compressed molecule answers as the expanded one.
  ASSERT_TRUE(mol->Compress());
  // A read on a compressed molecule expands it on demand.
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_FALSE(AsDB(*mol).IsCompressed());
  // Only reads since the last image, so this drops the graph without writing.
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(Summarize(*mol), want);
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(KxGenerateSmiles(*mol, kCanonical), want.smiles);
  EXPECT_TRUE(mol->IsValid());
}

TEST(DatabaseMolecule, UnchangedMoleculeIsNotWrittenAgain) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(*Ethanol(), KxMolBaseType::Database));
  ASSERT_TRUE(mol->Compress());
  const std::string image = AsDB(*mol).GetImage();
  // The image's data pointer is kept to check below that image_ was not written again.
  const char* bytes = AsDB(*mol).GetImage().data();
  ASSERT_TRUE(mol->UnCompress());
  // Reading counts, title, coordinates and energy changes nothing.
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_STREQ(mol->GetTitle(), "ethanol");
  // Coordinates are only read, so the molecule stays unmodified.
  Coords(*mol);
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(AsDB(*mol).GetImage().data(), bytes) << "the same image object, not a new write";
  EXPECT_EQ(AsDB(*mol).GetImage(), image);

  // Touching the atoms may change them: written again, to the same bytes.
  ASSERT_TRUE(mol->UnCompress());
  // Handing out atom pointers marks it modified although nothing changes; the new write must give
  // identical bytes.
  Atoms(*mol);
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(AsDB(*mol).GetImage(), image);
}

TEST(DatabaseMolecule, EveryKindOfChangeSurvivesCompress) {
  struct Case {
    const char* what;
    std::function<void(KxMolBase&)> change;
    std::function<bool(const KxMolBase&)> kept;
  };
  // Each case pairs one edit with a check that it is still seen after another round trip; every
  // edit must set the mark, otherwise Compress would keep the old image and drop the change.
  const Case cases[] = {
      {"title", [](KxMolBase& m) { m.SetTitle("renamed"); },
       [](const KxMolBase& m) { return std::string(m.GetTitle()) == "renamed"; }},
      {"coordinates",
       [](KxMolBase& m) {
         const float xyz[3] = {7, 8, 9};
         // Float overload on atom 0; the check reads its x and z back as doubles.
         m.SetCoords(Atoms(m)[0], xyz);
       },
       [](const KxMolBase& m) { return Coords(m)[0] == 7 && Coords(m)[2] == 9; }},
      {"energy", [](KxMolBase& m) { m.SetEnergy(4.5); }, [](const KxMolBase& m) { return m.GetEnergy() == 4.5; }},
      {"dimension", [](KxMolBase& m) { m.SetDimension(2); },
       [](const KxMolBase& m) { return m.GetDimension() == 2; }},
      {"atom property", [](KxMolBase& m) { Atoms(m)[2]->SetFormalCharge(-1); },
       [](const KxMolBase& m) { return Atoms(m)[2]->GetFormalCharge() == -1; }},
      {"SD data", [](KxMolBase& m) { KxSetSDData(m, "ID", "E2"); },
       [](const KxMolBase& m) { return SDText(m) == "ID=E2;NOTE=two\nlines;"; }},
      {"generic data", [](KxMolBase& m) { m.SetData<int>(KxSystem::KxGetTagId("DBTestCount"), 7); },
       [](const KxMolBase& m) { return m.GetData<int>(KxSystem::KxGetTagId("DBTestCount")) == 7; }},
      {"new group", [](KxMolBase& m) { m.NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{Atoms(m)[0]}); },
       [](const KxMolBase& m) { return m.NumGroups() == 2; }},
      {"deleted group", [](KxMolBase& m) { m.DeleteGroup(m.GetGroup(KxSystem::KxUnaryTrue<KxGroupBase>())); },
       [](const KxMolBase& m) { return m.NumGroups() == 0; }},
      {"new atom",
       [](KxMolBase& m) { m.NewBond(Atoms(m)[2], m.NewAtom(6), 1); },
       [](const KxMolBase& m) { return m.NumAtoms() == 4 && m.NumBonds() == 3; }},
      {"deleted bond", [](KxMolBase& m) { m.DeleteBond(m.GetBond(Atoms(m)[1], Atoms(m)[2])); },
       [](const KxMolBase& m) { return m.NumBonds() == 1; }},
  };
  // Each case starts from a fresh molecule that has an image and is unmodified, so only the case's
  // own edit can cause a write.
  for (const Case& c : cases) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(*Ethanol(), KxMolBaseType::Database));
    ASSERT_TRUE(mol->Compress());
    ASSERT_TRUE(mol->UnCompress());
    c.change(*mol);
    ASSERT_TRUE(mol->Compress()) << c.what;
    ASSERT_TRUE(mol->UnCompress()) << c.what;
    EXPECT_TRUE(c.kept(*mol)) << c.what << ": " << Summarize(*mol);
    // Changes made while compressed (generic data stay on the object) too.
    ASSERT_TRUE(mol->Compress());
    // Set while compressed: generic data stay on the object, and UnCompress must not replace them
    // with the image's copies.
    KxSetSDData(*mol, "LATE", "yes");
    ASSERT_TRUE(mol->UnCompress());
    EXPECT_EQ(SD(*mol, "LATE"), "yes") << c.what;
  }
}

TEST(DatabaseMolecule, ClearCopyAndEmptyMolecules) {
  // A new molecule compressed at once; uncompressing gives it back empty.
  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Database));
  ASSERT_TRUE(empty->Compress());
  EXPECT_TRUE(AsDB(*empty).IsCompressed());
  ASSERT_TRUE(empty->UnCompress());
  EXPECT_EQ(empty->NumAtoms(), 0u);
  // UnCompress on an expanded molecule is a no-op that succeeds, as Compress is on a compressed
  // one just below.
  EXPECT_TRUE(empty->UnCompress()) << "already expanded";

  std::unique_ptr<KxMolBase> mol(KxNewMolBase(*Ethanol(), KxMolBaseType::Database));
  ASSERT_TRUE(mol->Compress());
  EXPECT_TRUE(mol->Compress()) << "already compressed";

  // A copy of a compressed molecule is compressed, with the same image.
  std::unique_ptr<KxMolBase> copy(mol->CreateMolCopy());
  EXPECT_TRUE(AsDB(*copy).IsCompressed());
  EXPECT_EQ(AsDB(*copy).GetImage(), AsDB(*mol).GetImage());
  EXPECT_EQ(Summarize(*copy), Summarize(*mol));

  // A copy of an expanded molecule leaves the source's mark alone.
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  std::unique_ptr<KxMolBase> expanded(mol->CreateMolCopy());
  // CreateMolCopy is const and must not set the source's mark.
  EXPECT_FALSE(AsDB(*mol).IsModified());
  EXPECT_FALSE(AsDB(*expanded).IsCompressed());
  EXPECT_EQ(Summarize(*expanded), Summarize(*mol));

  // Clear of a compressed molecule: expanded, empty, no image.
  ASSERT_TRUE(mol->Compress());
  // Clear works the same on a compressed molecule: the image is dropped, not read first.
  mol->Clear();
  EXPECT_FALSE(AsDB(*mol).IsCompressed());
  EXPECT_TRUE(AsDB(*mol).GetImage().empty());
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_EQ(SDText(*mol), "");

  // CopyFrom onto a compressed molecule replaces it.
  ASSERT_TRUE(copy->Compress());
  // CopyFrom must mark the molecule modified; otherwise the next Compress would keep the ethanol
  // image and the final comparison would see ethanol.
  ASSERT_TRUE(copy->CopyFrom(*FromSmiles("c1ccccc1")));
  EXPECT_EQ(copy->NumAtoms(), 6u);
  ASSERT_TRUE(copy->Compress());
  ASSERT_TRUE(copy->UnCompress());
  EXPECT_EQ(KxGenerateSmiles(*copy, kCanonical), KxGenerateSmiles(*FromSmiles("c1ccccc1"), kCanonical));
}

// A molecule the binary format refuses to write stays as it was.
TEST(DatabaseMolecules, FailedWriteLeavesTheMoleculeExpanded) {
  const uint32_t unwritable = KxSystem::KxGetTagId("UnknownKxB200");  // no record tag can carry it
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(*Ethanol(), KxMolBaseType::Database));
  ASSERT_TRUE(mol->Compress());
  const std::string image = AsDB(*mol).GetImage();
  ASSERT_TRUE(mol->UnCompress());
  mol->SetTitle("changed");
  // One data item whose tag the record format cannot write makes the whole write fail.
  mol->SetData<int>(unwritable, 1);
  EXPECT_FALSE(mol->Compress());
  EXPECT_FALSE(AsDB(*mol).IsCompressed());
  EXPECT_TRUE(AsDB(*mol).IsModified());
  // The earlier image is kept, not overwritten by a partial write.
  EXPECT_EQ(AsDB(*mol).GetImage(), image);
  EXPECT_STREQ(mol->GetTitle(), "changed");

  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(*Ethanol(), KxMCMolBaseType::Database));
  mc->SetData<int>(unwritable, 1);
  // The multi-conformer molecule has no image yet and fails the same way.
  EXPECT_FALSE(mc->Compress());
  EXPECT_FALSE(AsDBMC(*mc).IsCompressed());
  EXPECT_TRUE(AsDBMC(*mc).IsModified());
  EXPECT_EQ(mc->NumAtoms(), 3u);
}

// An image cut short or damaged fails UnCompress cleanly and leaves a
// molecule that can still be used.
TEST(DatabaseMolecule, DamagedImagesFailCleanly) {
  std::unique_ptr<KxMolBase> source(KxNewMolBase(*Ethanol(), KxMolBaseType::Database));
  ASSERT_TRUE(source->Compress());
  const std::string image = AsDB(*source).GetImage();
  kxtest::StderrCapture err;
  unsigned failed = 0;
  // Every strict prefix of a valid image, from one byte up.
  for (size_t cut = 1; cut < image.size(); ++cut) {
    KxDBMolecule mol;
    if (!mol.SetImage(image.substr(0, cut))) {
      ++failed;
      // A short read leaves what was read, expanded and marked modified, so the next Compress
      // writes a fresh image of it.
      EXPECT_TRUE(mol.IsModified()) << cut;
      EXPECT_FALSE(mol.IsCompressed()) << cut;
    }
    // Whatever was read must still be usable as a molecule.
    KxGenerateSmiles(mol, kCanonical);
    EXPECT_TRUE(mol.Compress()) << cut;
  }
  // More than half the prefixes must fail, so a prefix is seldom taken for a whole record.
  EXPECT_GT(failed, image.size() / 2);
  for (size_t at = 0; at < image.size(); ++at) {
    std::string bad = image;
    // One byte flipped per position; the SetImage result is not checked, only that the molecule
    // stays usable and compressible.
    bad[at] = static_cast<char>(bad[at] ^ 0xA5);
    KxDBMolecule mol;
    mol.SetImage(bad);
    KxGenerateSmiles(mol, kCanonical);
    EXPECT_TRUE(mol.Compress()) << at;
  }
  // A stored image read on its own brings its generic data along, also
  // into a copy made before it was read.
  KxDBMolecule whole;
  // SetImage reads once for the generic data, then ends compressed without writing.
  ASSERT_TRUE(whole.SetImage(image));
  EXPECT_TRUE(whole.IsCompressed());
  // A copy made while still compressed shares the image and the generic data read from it.
  std::unique_ptr<KxMolBase> copy(whole.CreateMolCopy());
  EXPECT_EQ(Summarize(whole), Summarize(*source));
  EXPECT_EQ(Summarize(*copy), Summarize(*source));
}

// Records of real files (written from NCI and ZINC SD records), held as
// database molecules.
TEST(DatabaseMolecule, RealRecordsRoundTrip) {
  for (const char* name : {"records/nci_three.bin", "records/zinc_two.bin"}) {
    const std::string bytes = kxtest::ReadFileBytes(kxtest::DataPath(name));
    ASSERT_GT(bytes.size(), 1u) << name;
    KxPlatform::kxisstream in;
    // The files are fuzz seeds whose first byte selects the molecule class, so the records start
    // after it.
    in.open(bytes.data() + 1, bytes.size() - 1, false);  // after the seed's mode byte
    unsigned n = 0;
    for (;;) {
      std::unique_ptr<KxMolBase> graph(KxNewMolBase(KxMolBaseType::Graph));
      // Reading stops at the first result other than success, whether at end of data or on an
      // error.
      if (KxSystem::KxBReadObject<KxMolBase>(in, *graph, KxDBMolReadHandler()) != KxSystem::KxBSuccess) break;
      ++n;
      std::unique_ptr<KxMolBase> db(KxNewMolBase(*graph, KxMolBaseType::Database));
      ASSERT_TRUE(db->Compress());
      // Each record's image must stay under this size bound.
      EXPECT_LT(AsDB(*db).GetImage().size(), 4096u);
      ASSERT_TRUE(db->UnCompress());
      EXPECT_EQ(Summarize(*db), Summarize(*graph)) << name << " record " << n;
      ASSERT_TRUE(db->Compress());
    }
    // Each file must give at least two records, so an empty read does not pass.
    EXPECT_GE(n, 2u) << name;
  }
}

// ---------------------------------------------------------------------------
// The database multi-conformer molecule

std::unique_ptr<KxMCMolBase> ThreeConformers() {
  std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(*Ethanol(), KxMCMolBaseType::Database));
  // Conformer 0 comes from ethanol; k = 1 and 2 add conformers with atom 0 lifted to z = 0.5k and
  // atom 2 moved to y = 1.25k (k = 2: z = 1, y = 2.5).
  for (int k = 1; k < 3; ++k) {
    const float xyz[9] = {0, 0, 0.5f * k, 1.5f, 0, 0, 2.25f, 1.25f * k, 0};
    KxConfBase* conf = mol->NewConf(xyz);
    // Energy k and title "conf k" let each conformer be told apart after a round trip.
    conf->SetEnergy(static_cast<float>(k));
    conf->SetTitle("conf " + std::to_string(k));
  }
  return mol;
}

std::vector<std::vector<double>> ConfCoords(const KxMCMolBase& mol) {
  std::vector<std::vector<double>> out;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  // Each conformer is read as a molecule through Coords; GetConfs goes through Edit, so this marks
  // a database molecule modified.
  for (; it->IsValid(); it->Next()) out.push_back(Coords(it->Current()));
  return out;
}

TEST(DatabaseMCMolecule, CompressThenUseGivesTheSameConformers) {
  auto mol = ThreeConformers();
  const auto want = ConfCoords(*mol);
  const std::string smiles = KxGenerateSmiles(*mol, kCanonical);
  ASSERT_TRUE(mol->Compress());
  EXPECT_TRUE(AsDBMC(*mol).IsCompressed());
  // IsValid does not expand: it is false while compressed.
  EXPECT_FALSE(mol->IsValid()) << "nothing to look at while compressed";
  ASSERT_TRUE(mol->UnCompress());
  EXPECT_FALSE(AsDBMC(*mol).IsModified());
  EXPECT_EQ(mol->NumConfs(), 3u);
  EXPECT_EQ(ConfCoords(*mol), want);
  // Atoms and conformers name the outer molecule as parent, not the float molecule inside it.
  EXPECT_EQ(Atoms(*mol)[0]->GetParent(), mol.get()) << "atoms name the molecule the caller holds";
  EXPECT_EQ(mol->GetActive()->GetMCMol(), mol.get());
  EXPECT_EQ(KxGenerateSmiles(*mol, kCanonical), smiles);
  EXPECT_STREQ(mol->GetTitle(), "ethanol");
  // The ethanol SD item is reached through the active conformer.
  EXPECT_EQ(SD(*mol->GetActive(), "ID"), "E1");
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol->GetConfs());
  // Skips conformer 0 (the one from ethanol) to reach "conf 1".
  it->Next();
  EXPECT_EQ(it->Current().GetEnergy(), 1.0);
  EXPECT_STREQ(it->Current().GetTitle(), "conf 1");

  // On demand: a compressed molecule expands for whatever needs the graph.
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(KxGenerateSmiles(*mol, kCanonical), smiles);
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(mol->NumConfs(), 3u);

  // Unchanged: the second Compress keeps the image as it is.
  ASSERT_TRUE(mol->Compress());
  const char* bytes = AsDBMC(*mol).GetImage().data();
  ASSERT_TRUE(mol->UnCompress());
  // NumConfs only reads, so the Compress below keeps the same image.
  EXPECT_EQ(mol->NumConfs(), 3u);
  ASSERT_TRUE(mol->Compress());
  EXPECT_EQ(AsDBMC(*mol).GetImage().data(), bytes);

  // Changing the active conformer is a change.
  ASSERT_TRUE(mol->UnCompress());
  // Iterating to the third conformer, the one with k = 2.
  std::unique_ptr<KxIterBase<KxConfBase>> last(mol->GetConfs());
  last->Next();
  last->Next();
  mol->SetActive(last->CurrentPtr());
  // The iterator is released before Compress, since its pointers do not outlive the graph.
  last.reset();
  EXPECT_TRUE(AsDBMC(*mol).IsModified());
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  // The molecule's coordinates are the active conformer's, now the third one.
  EXPECT_EQ(Coords(*mol), want[2]);
}

TEST(DatabaseMCMolecule, GroupGenericDataAndConformerChangesAreKept) {
  auto mol = ThreeConformers();
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  // Added on top of the ethanol group, making two.
  mol->NewGroup(KxGroupType::User, std::vector<KxAtomBase*>{Atoms(*mol)[0]});
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  EXPECT_EQ(mol->NumGroups(), 2u);

  mol->SetData<int>(KxSystem::KxGetTagId("DBTestCount"), 3);
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  EXPECT_EQ(mol->GetData<int>(KxSystem::KxGetTagId("DBTestCount")), 3);
  // Counts every item under the tag; a copy added again from the image would make two.
  std::unique_ptr<KxIterBase<KxBaseData>> items(mol->GetDataItems(KxSystem::KxGetTagId("DBTestCount")));
  int count = 0;
  for (; items->IsValid(); items->Next()) ++count;
  EXPECT_EQ(count, 1) << "not added a second time from the image";

  std::unique_ptr<KxIterBase<KxConfBase>> it(mol->GetConfs());
  it->Next();
  // The conformer pointer came from GetConfs, which already marked the molecule modified, so the
  // new title is written.
  it->Current().SetTitle("renamed conformer");
  it.reset();
  ASSERT_TRUE(mol->Compress());
  ASSERT_TRUE(mol->UnCompress());
  it.reset(mol->GetConfs());
  it->Next();
  EXPECT_STREQ(it->Current().GetTitle(), "renamed conformer");
}

TEST(DatabaseMCMolecule, EmptyCopyClearAndEnergyEdges) {
  // A new empty molecule writes an image; uncompressing gives it back.
  std::unique_ptr<KxMCMolBase> empty(KxNewMCMolBase(KxMCMolBaseType::Database));
  // Generic data on an empty molecule must survive the round trip as well.
  empty->SetData<int>(KxSystem::KxGetTagId("DBTestCount"), 5);
  ASSERT_TRUE(empty->Compress());
  EXPECT_FALSE(AsDBMC(*empty).GetImage().empty());
  ASSERT_TRUE(empty->UnCompress());
  EXPECT_EQ(empty->NumAtoms(), 0u);
  EXPECT_FALSE(AsDBMC(*empty).IsModified());
  EXPECT_NE(empty->GetActive(), nullptr);
  EXPECT_EQ(empty->GetData<int>(KxSystem::KxGetTagId("DBTestCount")), 5) << "generic data of an empty molecule";

  // CopyFrom onto a compressed molecule: groups where the group operations
  // see them.
  ASSERT_TRUE(empty->Compress());
  ASSERT_TRUE(empty->CopyFrom(*Ethanol()));
  EXPECT_EQ(empty->NumGroups(), 1u);
  EXPECT_EQ(empty->NumConfs(), 1u);
  EXPECT_EQ(SD(*empty->GetActive(), "ID"), "E1");

  // An empty image gives an empty molecule with one active conformer.
  KxDBMCMolecule blank;
  // An empty image succeeds and gives a new molecule, expanded and modified.
  ASSERT_TRUE(blank.SetImage(""));
  ASSERT_TRUE(blank.UnCompress());
  EXPECT_EQ(blank.NumConfs(), 1u);
  EXPECT_TRUE(blank.IsModified());

  // Copies of a compressed molecule are compressed with the same image.
  auto mol = ThreeConformers();
  ASSERT_TRUE(mol->Compress());
  std::unique_ptr<KxMCMolBase> copy(mol->CreateCopy());
  EXPECT_TRUE(AsDBMC(*copy).IsCompressed());
  EXPECT_EQ(AsDBMC(*copy).GetImage(), AsDBMC(*mol).GetImage());
  // ConfCoords expands the source through GetConfs, so the copy made next is of an expanded
  // molecule.
  EXPECT_EQ(ConfCoords(*copy), ConfCoords(*mol));
  // ... and of an expanded one hold every conformer.
  std::unique_ptr<KxMCMolBase> expanded(mol->CreateCopy());
  EXPECT_EQ(expanded->NumConfs(), 3u);
  EXPECT_EQ(ConfCoords(*expanded), ConfCoords(*mol));
  EXPECT_STREQ(expanded->GetTitle(), "ethanol");

  // Clear of a compressed molecule: expanded, empty, no image, modified.
  ASSERT_TRUE(copy->Compress());
  copy->Clear();
  EXPECT_FALSE(AsDBMC(*copy).IsCompressed());
  EXPECT_TRUE(AsDBMC(*copy).GetImage().empty());
  EXPECT_TRUE(AsDBMC(*copy).IsModified());
  EXPECT_EQ(copy->NumConfs(), 1u);

  // Energies pass as they are, without the NaN warning.
  kxtest::StderrCapture err;
  // An infinite float energy is set straight on the active conformer and read back through the
  // molecule.
  mol->GetActive()->SetEnergy(std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isinf(mol->GetEnergy()));
  EXPECT_EQ(err.Text(), "");
  // With no conformers the atoms remain, and GetEnergy falls back to 0.
  mol->ClearConfs();
  EXPECT_TRUE(mol->IsValid()) << "atoms, no conformers";
  EXPECT_EQ(mol->GetEnergy(), 0.0);
}

TEST(DatabaseMCMolecule, DamagedImagesFailCleanly) {
  auto mol = ThreeConformers();
  ASSERT_TRUE(mol->Compress());
  const std::string image = AsDBMC(*mol).GetImage();
  kxtest::StderrCapture err;
  unsigned failed = 0;
  for (size_t cut = 1; cut < image.size(); ++cut) {
    KxDBMCMolecule back;
    if (!back.SetImage(image.substr(0, cut))) ++failed;
    KxGenerateSmiles(back, kCanonical);
    ConfCoords(back);
    EXPECT_TRUE(back.Compress()) << cut;
  }
  EXPECT_GT(failed, image.size() / 2);
  // Every third byte is flipped, only the molecule must stay usable afterwards.
  for (size_t at = 0; at < image.size(); at += 3) {
    std::string bad = image;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    KxDBMCMolecule back;
    back.SetImage(bad);
    ConfCoords(back);
    EXPECT_TRUE(back.Compress()) << at;
  }
}

}  // namespace

// A molecule in rotor-offset form (rotor marks on bonds, a torsion item on
// each conformer, the reference coordinates on the molecule) comes back from
// its image in that form, not half turned into Cartesian conformers.
TEST(DatabaseMCMolecule, TorsionConformersComeBackAsTorsions) {
  using kxtest_records::ConfsOf;
  auto mol = kxtest_records::Rotamers(5, {1}, {{0, {0.5}}, {0, {1.0}}, {0, {-2.0}}}, KxMCMolBaseType::Database);
  // The id of a molecule-level item whose presence is checked after each round trip.
  const uint32_t cart = KxSystem::KxGetTagId("KxMCMolRotorCart");
  std::vector<KxConfTorsion> torsions;
  // The torsion items from before the first Compress, compared after each round trip.
  for (KxConfBase* c : ConfsOf(*mol)) torsions.push_back(c->GetData<KxConfTorsion>(KxGetConfTorsionTag()));
  // The torsions place the atoms: the coordinates of the first round trip
  // must come back from the second.
  std::vector<std::vector<double>> coords;
  // Round 0 keeps the coordinates the torsions give; round 1 must rebuild them within 1e-5, as the
  // conformers hold floats.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(mol->Compress());
    ASSERT_TRUE(mol->UnCompress());
    EXPECT_TRUE(mol->HasData(cart));
    // The second bond in order must still carry its rotor mark.
    EXPECT_TRUE(records_detail::BondsInOrder(*mol)[1]->HasData(KxGetRotorTag()));
    const auto confs = ConfsOf(*mol);
    ASSERT_EQ(confs.size(), torsions.size());
    for (size_t i = 0; i < confs.size(); ++i) {
      ASSERT_TRUE(confs[i]->HasData(KxGetConfTorsionTag())) << i;
      EXPECT_EQ(confs[i]->GetData<KxConfTorsion>(KxGetConfTorsionTag()), torsions[i]) << i;
      // Fifteen values: x, y, z for five atoms.
      std::vector<double> xyz(15);
      confs[i]->GetCoords(xyz.data());
      if (round == 0) {
        coords.push_back(xyz);
        continue;
      }
      for (size_t k = 0; k < xyz.size(); ++k) EXPECT_NEAR(xyz[k], coords[i][k], 1e-5) << i;
    }
  }
}
