// Bonds named by LINK records, formed after their checks.
#include <gtest/gtest.h>

#include "chem/biopolymer/link_bond.h"
#include "chem/biopolymer/residue.h"
#include "chem/molecule/graph_mol.h"
#include "system/generic_data.h"

namespace KxChem {
namespace {

// Two atoms on the x axis, a at the origin and b at `distance`. Each gets its own residue record
// (numbers 1 and 2), so the labels and the amino acid tests see separate residues.
struct Pair {
  KxGraphMolecule mol;
  KxAtomBase* a;
  KxAtomBase* b;
  Pair(unsigned za, const char* ra, unsigned zb, const char* rb, double distance) {
    a = Add(za, ra, 1, 0.0);
    b = Add(zb, rb, 2, distance);
  }
  KxAtomBase* Add(unsigned z, const char* residue, int number, double x) {
    KxAtomBase* atom = mol.NewAtom(z);
    const double xyz[3] = {x, 0, 0};
    mol.SetCoords(atom, xyz);
    KxResidue r;
    r.name = residue;
    r.residue_number = number;
    KxAtomSetResidue(*atom, r);
    return atom;
  }
  // Tests only whether the mark is present, not its value.
  bool Marked(const KxBase& o) const { return o.HasData(KxLinkBondFlag); }
};

TEST(LinkBond, DistanceWindow) {
  struct Case {
    double distance;
    bool result;
  };
  // Two carbons: radii sum 1.36, window (0.68, 2.04).
  for (const Case& c : {Case{2.0, true}, Case{2.1, false}, Case{0.6, false}, Case{std::nan(""), false}}) {
    Pair p(6, "LIG", 6, "LIG", c.distance);
    EXPECT_EQ(KxFormLinkBond(p.a, p.b, p.mol), c.result) << c.distance;
    // There is one bond exactly when the pair is accepted; every rejected case, NaN included, must
    // leave the molecule without bonds.
    EXPECT_EQ(p.mol.NumBonds(), c.result ? 1u : 0u) << c.distance;
    EXPECT_EQ(p.Marked(*p.a), c.result);
    if (c.result) {
      const KxBondBase* bond = p.mol.GetBond(p.a, p.b);
      EXPECT_EQ(bond->GetOrder(), 1u);
      EXPECT_TRUE(p.Marked(*bond));
    }
  }
}

TEST(LinkBond, SkippedPairs) {
  // Zinc is a metal, so even at a plausible 2.0 nothing is formed and neither atom is marked.
  Pair metal(30, " ZN", 7, "HIS", 2.0);
  EXPECT_TRUE(KxFormLinkBond(metal.a, metal.b, metal.mol));
  EXPECT_EQ(metal.mol.NumBonds(), 0u);
  EXPECT_FALSE(metal.Marked(*metal.b));

  // ALA and GLY are both standard and not both CYS, so a peptide-length 1.33 is skipped and the
  // call still returns true.
  Pair peptide(6, "ALA", 7, "GLY", 1.33);
  EXPECT_TRUE(KxFormLinkBond(peptide.a, peptide.b, peptide.mol));
  EXPECT_EQ(peptide.mol.NumBonds(), 0u);

  Pair disulfide(16, "CYS", 16, "CYS", 2.05);
  EXPECT_TRUE(KxFormLinkBond(disulfide.a, disulfide.b, disulfide.mol));
  EXPECT_EQ(disulfide.mol.NumBonds(), 1u);

  // NAG is not a standard amino acid, so the pair reaches the distance test and bonds.
  Pair glycan(6, "NAG", 7, "ASN", 1.45);
  EXPECT_TRUE(KxFormLinkBond(glycan.a, glycan.b, glycan.mol));
  EXPECT_EQ(glycan.mol.NumBonds(), 1u);

  EXPECT_TRUE(KxFormLinkBond(nullptr, glycan.b, glycan.mol));
}

TEST(LinkBond, ExistingBondKeptAndMarkedAtoms) {
  Pair p(6, "LIG", 6, "LIG", 1.5);
  // A double bond placed first must survive: both calls report success, neither replaces it, and
  // the second call adds no duplicate.
  p.mol.NewBond(p.a, p.b, 2);
  EXPECT_TRUE(KxFormLinkBond(p.a, p.b, p.mol));
  EXPECT_TRUE(KxFormLinkBond(p.a, p.b, p.mol));
  ASSERT_EQ(p.mol.NumBonds(), 1u);
  const KxBondBase* bond = p.mol.GetBond(p.a, p.b);
  EXPECT_EQ(bond->GetOrder(), 2u);
  // The bond already existed, so it stays unmarked while both atoms are marked.
  EXPECT_FALSE(p.Marked(*bond));
  EXPECT_TRUE(p.Marked(*p.a) && p.Marked(*p.b));
}

}  // namespace
}  // namespace KxChem
