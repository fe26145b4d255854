// The backbone points of the secondary-structure search worked out on the
// molecule itself against those of the working copy that polar hydrogens
// are added to and placed on: the same points, bit for bit, wherever the
// direct way answers.
#include "chem/biopolymer/secondary_structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_test_support.h"
#include "chem/biopolymer/secondary_structure_internal.h"
#include "chem/biopolymer/structure_test_support.h"
#include "chem/molecule/mol_factory.h"

namespace KxChem {
namespace {

using secondary_structure_internal::KxBackbonePoints;
using secondary_structure_internal::KxBackbonePointsOf;
using secondary_structure_internal::KxHydrogenBondsOf;

bool SameBits(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

// True when the direct way answered; then its points must be the copy's.
bool ExpectSamePoints(const KxMolBase& mol, const std::string& label) {
  std::vector<KxBackbonePoints> direct, copied;
  const bool answered = KxBackbonePointsOf(mol, false, direct);
  EXPECT_TRUE(KxBackbonePointsOf(mol, true, copied)) << label;
  if (!answered) return false;
  EXPECT_EQ(direct.size(), copied.size()) << label;
  for (size_t k = 0; k < direct.size() && k < copied.size(); ++k) {
    const KxBackbonePoints& d = direct[k];
    const KxBackbonePoints& c = copied[k];
    EXPECT_EQ(d.donor, c.donor) << label << " residue " << k;
    EXPECT_EQ(d.acceptor, c.acceptor) << label << " residue " << k;
    if (d.donor && c.donor) {
      EXPECT_TRUE(SameBits(d.n, c.n)) << label << " residue " << k;
      EXPECT_TRUE(SameBits(d.h, c.h)) << label << " residue " << k << ": " << d.h[0] << " " << d.h[1] << " "
                                      << d.h[2] << " against " << c.h[0] << " " << c.h[1] << " " << c.h[2];
    }
    if (d.acceptor && c.acceptor) {
      EXPECT_TRUE(SameBits(d.c, c.c) && SameBits(d.o, c.o)) << label << " residue " << k;
    }
  }
  return true;
}

size_t Donors(const KxMolBase& mol) {
  std::vector<KxBackbonePoints> points;
  KxBackbonePointsOf(mol, false, points);
  size_t n = 0;
  for (const KxBackbonePoints& p : points) n += p.donor;
  return n;
}

TEST(SecondaryStructurePoints, RealStructuresAsRead) {
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    ASSERT_TRUE(mol) << file;
    structure_testing::PerceiveAsRead(*mol);
    EXPECT_TRUE(ExpectSamePoints(*mol, file)) << file << ": the direct way declined";
  }
  auto crambin = structure_testing::ReadAtomRecords("pdb/rdkit_1CRN.pdb");
  structure_testing::PerceiveAsRead(*crambin);
  EXPECT_GT(Donors(*crambin), 40u);
}

// Without bonds (alpha-carbon-only files, records read without
// connectivity) no residue has backbone points, so the search, which is
// then skipped, finds nothing and writes no code.
TEST(SecondaryStructurePoints, NothingWithoutBonds) {
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    ASSERT_TRUE(mol) << file;
    ASSERT_EQ(mol->NumBonds(), 0u) << file;
    for (const bool copied : {false, true}) {
      std::vector<KxBackbonePoints> points;
      ASSERT_TRUE(KxBackbonePointsOf(*mol, copied, points)) << file;
      for (const KxBackbonePoints& p : points) EXPECT_FALSE(p.donor || p.acceptor) << file;
    }
    EXPECT_FALSE(KxPerceiveSecondaryStructure(*mol, true)) << file;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    for (; it->IsValid(); it->Next()) ASSERT_EQ(KxAtomGetResidue(it->Current()).secondary_structure, 0) << file;
  }
}

// Hydrogens the file lists (made explicit and placed first) are read where
// they are; hydrogens left on their atoms would be moved by placing, which
// the direct way does not follow.
TEST(SecondaryStructurePoints, ExplicitHydrogens) {
  auto placed = structure_testing::ReadAtomRecords("pdb/rdkit_1CRN.pdb");
  structure_testing::PerceiveAsRead(*placed);
  KxAddPolarHydrogens(*placed, true, true);
  EXPECT_TRUE(ExpectSamePoints(*placed, "placed"));
  EXPECT_GT(Donors(*placed), 40u);

  auto onAtoms = structure_testing::ReadAtomRecords("pdb/rdkit_1CRN.pdb");
  structure_testing::PerceiveAsRead(*onAtoms);
  KxAddPolarHydrogens(*onAtoms, true, false);
  EXPECT_FALSE(ExpectSamePoints(*onAtoms, "on their atoms"));
}

// Every placement rule a backbone nitrogen can meet: hydrogen counts 0 to 4
// on every backbone N (the chain's first has one heavy neighbour, the others
// two) with each hybridisation code stored, or none.
TEST(SecondaryStructurePoints, EveryPlacementRule) {
  const KxPDBAtomIndex backboneN = KxGetPDBAtomIndexFromName(" N  ");
  size_t answered = 0;
  for (unsigned int count = 0; count <= 4; ++count)
    for (unsigned int hyb = 0; hyb <= 3; ++hyb) {
      auto mol = structure_testing::ReadAtomRecords("pdb/biopython_1A8O.pdb");
      structure_testing::PerceiveAsRead(*mol);
      for (KxAtomBase* atom : residue_testing::Atoms(*mol)) {
        if (KxGetPDBAtomIndex(*atom) != backboneN) continue;
        atom->SetImplicitHCount(count);
        atom->SetHyb(hyb);
      }
      const std::string label = "count " + std::to_string(count) + " hyb " + std::to_string(hyb);
      const bool direct = ExpectSamePoints(*mol, label);
      answered += direct;
      // Only a linear nitrogen beside a single neighbour is left to the copy.
      EXPECT_EQ(direct, hyb != 1 || count == 0 || count == 4) << label;
    }
  EXPECT_EQ(answered, 17u);
}

// The hydrogen bonds found through the dense box of cells are those found
// through the sorted cells, in the same order: on real structures, with a
// hydrogen far out (a box too large to build), one that is not a number
// (a candidate everywhere) and every point crowded into a few cells.
TEST(SecondaryStructurePoints, HydrogenBondsThroughTheBox) {
  size_t bonds = 0;
  auto same = [&](const std::vector<KxBackbonePoints>& bb, const std::string& label) {
    const auto dense = KxHydrogenBondsOf(bb, true);
    EXPECT_EQ(dense, KxHydrogenBondsOf(bb, false)) << label;
    for (const auto& list : dense) bonds += list.size();
  };
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    structure_testing::PerceiveAsRead(*mol);
    std::vector<KxBackbonePoints> bb;
    ASSERT_TRUE(KxBackbonePointsOf(*mol, false, bb)) << file;
    same(bb, file);
    if (bb.size() < 10) continue;
    std::vector<KxBackbonePoints> far = bb;
    far[3].h[0] = 9.0e5f;
    same(far, std::string(file) + " far");
    std::vector<KxBackbonePoints> nan = bb;
    nan[5].h[1] = std::nanf("");
    same(nan, std::string(file) + " nan");
    std::vector<KxBackbonePoints> crowded = bb;
    for (KxBackbonePoints& p : crowded)
      for (float* v : {p.n, p.h, p.c, p.o})
        for (int k = 0; k < 3; ++k) v[k] = std::fmod(v[k], 8.0f);
    same(crowded, std::string(file) + " crowded");
  }
  EXPECT_GT(bonds, 100u);
}

// The graph molecule's own way to its alpha carbons and points, and its
// residue fill that writes the codes, ends where another class's general
// way (the alpha carbons through its operations, the points on the working
// copy, the fill over its operations) ends: the same codes on the same atoms
// of a multi-conformer molecule keeping floats as the graph molecule does,
// also with a deleted atom in the graph molecule, and with the side-chain
// carbon-carbon bonds deleted (the fill must stop where they were).
TEST(SecondaryStructureCodes, GraphMoleculeEndsAsAMultiConformerOne) {
  auto codes = [](const KxMolBase& mol) {
    std::vector<int32_t> out;
    for (const KxAtomBase* atom : residue_testing::Atoms(mol)) out.push_back(KxAtomGetResidue(*atom).secondary_structure);
    return out;
  };
  size_t coded = 0;
  for (const char* file : structure_testing::kStructures) {
    for (const int deleting : {0, 1, 2}) {
      auto graph = structure_testing::ReadAtomRecords(file);
      ASSERT_TRUE(graph) << file;
      if (deleting == 1) graph->DeleteAtom(graph->NewAtom(6));
      structure_testing::PerceiveAsRead(*graph);
      if (deleting == 2) {
        // Past the backbone (N, CA, C, O are names 1 to 4).
        auto sideChain = [](const KxAtomBase* a) { return a->IsCarbon() && KxGetPDBAtomIndex(*a) > 4; };
        for (KxBondBase* bond : residue_testing::Drain(graph->GetBonds()))
          if (sideChain(bond->GetBgn()) && sideChain(bond->GetEnd())) graph->DeleteBond(bond);
      }
      const std::unique_ptr<KxMolBase> mc(KxNewMCMolBase(*graph, KxMCMolBaseType::Float));
      ASSERT_TRUE(mc) << file;
      const bool found = KxPerceiveSecondaryStructure(*graph, true);
      EXPECT_EQ(KxPerceiveSecondaryStructure(*mc, true), found) << file;
      const std::vector<int32_t> got = codes(*graph);
      EXPECT_EQ(got, codes(*mc)) << file << (deleting == 1 ? " with a deleted atom" : deleting == 2 ? " with deleted bonds" : "");
      for (const int32_t c : got) coded += c != 0;
    }
  }
  EXPECT_GT(coded, 200u);
}

}  // namespace
}  // namespace KxChem
