// Secondary structure perceived from coordinates, against the HELIX and
// SHEET records of real files.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/secondary_structure.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

constexpr unsigned kPerceived = 512;

std::vector<KxAtomBase*> AlphaCarbons(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    if (it->Current().IsCarbon() && KxGetPDBAtomIndex(it->Current()) == 2) out.push_back(it->CurrentPtr());
  return out;
}

// Reads a file; with `perceive` false, the codes are those of the file's
// HELIX and SHEET records.
void Read(const char* file, bool perceive, KxMolBase& mol) {
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath(file).c_str())) << file;
  if (!perceive) in.SetFlavor(KxFormat::PDB, in.GetFlavor(KxFormat::PDB) & ~0x2000u);
  ASSERT_TRUE(KxReadMolecule(in, mol)) << file;
}

// Helix, strand or neither.
int Kind(int32_t code) { return code & 0x08 ? 1 : code & 0x20 ? 2 : 0; }

TEST(SecondaryStructure, AgreesWithHelixAndSheetRecords) {
  for (const char* file : {"pdb/rdkit_1CRN.pdb"}) {
    KxGraphMol fromFile, perceived;
    Read(file, false, *fromFile);
    Read(file, true, *perceived);
    EXPECT_TRUE(perceived->HasPerceived(kPerceived)) << file;
    std::map<std::pair<std::string, int32_t>, int> expected;
    for (KxAtomBase* ca : AlphaCarbons(*fromFile)) {
      const KxResidue& r = KxAtomGetResidue(*ca);
      expected[{r.chain_id, r.residue_number}] = Kind(r.secondary_structure);
    }
    size_t agree = 0, total = 0, helices = 0, strands = 0;
    for (KxAtomBase* ca : AlphaCarbons(*perceived)) {
      const KxResidue& r = KxAtomGetResidue(*ca);
      ++total;
      agree += expected[{r.chain_id, r.residue_number}] == Kind(r.secondary_structure);
      helices += Kind(r.secondary_structure) == 1;
      strands += Kind(r.secondary_structure) == 2;
    }
    EXPECT_GE(static_cast<double>(agree) / total, 0.85) << file << ": " << agree << " of " << total;
    EXPECT_GT(helices, 0u) << file;
    EXPECT_GT(strands, 0u) << file;
  }
}

// Hydrogen-bond partners are looked up in cells of space: turned by quarter
// turns about z, which keeps every distance exactly but moves atoms into
// other cells (negative coordinates included), a structure must give the
// same codes. (Not mirrored: the placed hydrogens have a handedness.)
TEST(SecondaryStructure, SameCodesWhenTurned) {
  KxGraphMol mol;
  Read("pdb/obabel_1ubq.pdb.gz", true, *mol);
  auto codes = [&] {
    std::vector<int32_t> out;
    for (KxAtomBase* ca : AlphaCarbons(*mol)) out.push_back(KxAtomGetResidue(*ca).secondary_structure);
    return out;
  };
  const std::vector<int32_t> first = codes();
  ASSERT_GT(first.size(), 70u);
  std::vector<float> xyz(size_t{3} * mol->GetMaxAtomIdx());
  ASSERT_TRUE(mol->GetCoords(xyz.data()));
  const std::vector<float> original = xyz;
  struct Turn {
    const char* name;
    float (*x)(float, float);
    float (*y)(float, float);
  };
  const Turn turns[] = {
      {"quarter", [](float, float y) { return -y; }, [](float x, float) { return x; }},
      {"half", [](float x, float) { return -x; }, [](float, float y) { return -y; }},
      {"three quarters", [](float, float y) { return y; }, [](float x, float) { return -x; }},
  };
  for (const Turn& t : turns) {
    for (size_t i = 0; i + 2 < xyz.size(); i += 3) {
      xyz[i] = t.x(original[i], original[i + 1]);
      xyz[i + 1] = t.y(original[i], original[i + 1]);
    }
    ASSERT_TRUE(mol->SetCoords(xyz.data()));
    ASSERT_TRUE(KxPerceiveSecondaryStructure(*mol, true)) << t.name;
    EXPECT_EQ(codes(), first) << t.name;
  }
}

TEST(SecondaryStructure, CodesLayoutFlagAndForce) {
  KxGraphMol mol;
  Read("pdb/rdkit_1CRN.pdb", false, *mol);
  ASSERT_FALSE(mol->HasPerceived(kPerceived));
  ASSERT_TRUE(KxPerceiveSecondaryStructure(*mol, false));
  // An alpha helix: kind 0x0A with its helix number above it; every atom of
  // the residue carries its residue's code.
  bool alphaHelix = false;
  for (KxAtomBase* ca : AlphaCarbons(*mol)) {
    const int32_t code = KxAtomGetResidue(*ca).secondary_structure;
    if ((code & 0xFF) == 0x0A && (code >> 8 & 0xFFFF) != 0) alphaHelix = true;
    for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms()); it->IsValid(); it->Next())
      if (it->Current().IsConnected(ca) && KxInSameResidue(it->Current(), *ca)) {
        EXPECT_EQ(KxAtomGetResidue(it->Current()).secondary_structure, code);
      }
  }
  EXPECT_TRUE(alphaHelix);

  // Without force a second call returns at once, leaving planted codes;
  // with force every residue is recomputed and stale codes reset.
  KxAtomBase* first = AlphaCarbons(*mol).front();
  KxResidue r = KxAtomGetResidue(*first);
  const int32_t before = r.secondary_structure;
  r.secondary_structure = 0x7F7F7F7F;
  KxAtomSetResidue(*first, r);
  EXPECT_TRUE(KxPerceiveSecondaryStructure(*mol, false));
  EXPECT_EQ(KxAtomGetResidue(*first).secondary_structure, 0x7F7F7F7F);
  EXPECT_TRUE(KxPerceiveSecondaryStructure(*mol, true));
  EXPECT_EQ(KxAtomGetResidue(*first).secondary_structure, before);
}

TEST(SecondaryStructure, DeletedAtomsLeaveNoMemoryOnTheThread) {
  // The working copy's maps run to the caller's index bounds; atoms deleted
  // from a structure leave those bounds high, and the maps must not stay
  // that large on the thread afterwards.
  KxGraphMol mol;
  Read("pdb/rdkit_1CRN.pdb", false, *mol);
  std::vector<KxAtomBase*> added;
  for (int i = 0; i < 400000; ++i) added.push_back(mol->NewAtom(6));
  for (KxAtomBase* atom : added) mol->DeleteAtom(atom);
  const size_t before = kxtest::HeapInUse();
  ASSERT_TRUE(KxPerceiveSecondaryStructure(*mol, true));
  EXPECT_LT(kxtest::HeapInUse(), before + (size_t{1} << 20));
}

TEST(SecondaryStructure, NothingToAssign) {
  // No alpha carbons, or no coordinates: false, the flag stays clear.
  KxGraphMol none;
  ASSERT_TRUE(KxSmilesToMol(*none, "CCO"));
  EXPECT_FALSE(KxPerceiveSecondaryStructure(*none, true));
  EXPECT_FALSE(none->HasPerceived(kPerceived));

  KxGraphMol flat;
  Read("pdb/rdkit_1CRN.pdb", false, *flat);
  flat->ClearCoords();
  EXPECT_FALSE(KxPerceiveSecondaryStructure(*flat, true));
  EXPECT_FALSE(flat->HasPerceived(kPerceived));
}

}  // namespace
}  // namespace KxChem
