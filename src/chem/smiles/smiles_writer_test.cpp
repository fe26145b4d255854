#include "chem/smiles/smiles_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/perception/aromaticity.h"
#include "chem/perception/kekule.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;
namespace F = KxChem::KxSmilesFlavor;

// Rings and aromaticity as the stream writers perceive them.
std::unique_ptr<KxMolBase> Mol(const char* text) {
  auto mol = kxtest::BuildMol(text);
  KxChem::KxAssignAromaticFlags(*mol, KxChem::KxAroModel::Quorvel, true, 0, false);
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

std::string Smi(const KxMolBase& mol, unsigned flavour = KxChem::KxSmilesDefaultFlavor) {
  std::string out;
  KxChem::KxGenerateSmiles(out, mol, flavour);
  return out;
}

TEST(SmilesWriter, CanonicalBasics) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"OCC", "CCO"},
      {"CCO", "CCO"},
      {"OC(=O)C", "CC(=O)O"},
      {"C1=CC=CC=C1", "c1ccccc1"},
      {"[NH4+]", "[NH4+]"},
      {"C[O-]", "C[O-]"},
      {"C#N", "C#N"},
      {"C1CC1.C1CCCCC1", "C1CC1.C1CCCCC1"},
  };
  for (const Case& c : cases) {
    auto mol = Mol(c.in);
    EXPECT_EQ(Smi(*mol), c.out) << c.in;
  }
}


// Fully built molecules for the cases the line builder cannot express.
struct Built {
  std::unique_ptr<KxMolBase> mol = kxtest::BuildMol("C");
  Built() { mol->Clear(); }
  KxAtomBase* Atom(unsigned z, unsigned h = 0) {
    KxAtomBase* a = mol->NewAtom(z);
    a->SetImplicitHCount(h);
    return a;
  }
  KxBondBase* Bond(KxAtomBase* a, KxAtomBase* b, unsigned order = 1) {
    KxBondBase* bd = mol->NewBond(a, b, order);
    bd->SetIntType(order);
    return bd;
  }
};

TEST(SmilesWriter, FlavoursAndAtomTexts) {
  struct Case {
    const char* in;
    unsigned flavour;
    const char* out;
  } cases[] = {
      {"C1=CC=CC=C1", F::Canonical | F::Kekule, "C=1C=CC=CC1"},  // the bond stands at the opening
      {"C1=CC=CC=C1", F::Canonical | F::ExplicitBonds, "c:1:c:c:c:c:c1"},
      {"CCO", F::Canonical | F::ExplicitBonds, "C-C-O"},
      {"CCO", F::Canonical | F::BracketHydrogens, "[CH3][CH2][OH]"},
      {"OCC", F::RGroups | F::AtomMaps, "OCC"},  // input order
      {"C1=CNC=C1", KxChem::KxSmilesDefaultFlavor, "c1cc[nH]c1"},
      {"[O-][O-]", F::Canonical, "[O-][O-]"},
      {"C(F)(Cl)(Br)I", F::Canonical, "C(F)(Cl)(Br)I"},
  };
  for (const Case& c : cases) {
    auto mol = Mol(c.in);
    EXPECT_EQ(Smi(*mol, c.flavour), c.out) << c.in << " flavour " << c.flavour;
  }
  // Biphenyl: no '-' on the bond between the rings.
  EXPECT_EQ(Smi(*Mol("C1=CC=C(C=C1)C1=CC=CC=C1")).find('-'), std::string::npos);
}

TEST(SmilesWriter, HydrogensChargesAndWildCards) {
  {
    Built b;
    b.Atom(8)->SetFormalCharge(-2);
    EXPECT_EQ(Smi(*b.mol), "[O-2]");
  }
  {
    Built b;
    b.Atom(6, 12);
    EXPECT_EQ(Smi(*b.mol), "[CH12]");
  }
  {
    Built b;  // molecular hydrogen: the first folds into the second
    b.Bond(b.Atom(1), b.Atom(1));
    EXPECT_EQ(Smi(*b.mol), "[HH]");
  }
  {
    Built b;
    b.Atom(1);
    EXPECT_EQ(Smi(*b.mol), "[H]");
  }
  {
    Built b;  // deuterium on carbon: an atom with isotopes, folded without
    KxAtomBase* d = b.Atom(1);
    d->SetIsotope(2);
    b.Bond(b.Atom(6, 3), d);
    EXPECT_EQ(Smi(*b.mol), "[2H]C");
    EXPECT_EQ(Smi(*b.mol, F::Canonical), "C");
  }
  {
    Built b;
    b.Atom(0)->SetMapIdx(3);
    EXPECT_EQ(Smi(*b.mol, F::Canonical | F::RGroups), "[R3]");
    EXPECT_EQ(Smi(*b.mol, F::Canonical | F::AtomMaps), "[*:3]");
    EXPECT_EQ(Smi(*b.mol, F::Canonical), "*");
  }
  {
    Built b;
    b.Atom(0)->SetName("Lig");
    EXPECT_EQ(Smi(*b.mol, F::AtomNames), "[Lig]");
  }
  EXPECT_EQ(Smi(*Built().mol), "");
}

// Attachment atoms become `&` bonds; a map index too large for the
// two-digit form is written as a bracket atom that reads back.
TEST(SmilesWriter, AttachmentBonds) {
  const unsigned flavour = F::Canonical | F::AttachmentBonds;
  for (unsigned map : {7u, 42u, 99u, 100u, 123u}) {
    Built b;
    KxAtomBase* r = b.Atom(0);
    r->SetMapIdx(map);
    b.Bond(b.Atom(6, 3), r);
    const std::string want = map < 10    ? "C&" + std::to_string(map)
                             : map < 100 ? "C&%" + std::to_string(map)
                                         : "[*:" + std::to_string(map) + "]C";
    EXPECT_EQ(Smi(*b.mol, flavour), want) << map;
  }
}

// An aromatic halogen written in the organic subset would read back as
// another element (c, b) or not at all (f, i).
TEST(SmilesWriter, AromaticHalogensInBrackets) {
  for (unsigned z : {9u, 17u, 35u, 53u}) {
    Built b;
    KxAtomBase* x = b.Atom(z);
    x->SetAromatic(true);
    b.Bond(b.Atom(6, 3), x);
    const std::string sym = z == 9 ? "F" : z == 17 ? "Cl" : z == 35 ? "Br" : "I";
    EXPECT_EQ(Smi(*b.mol), "C[" + sym + "]") << z;
  }
}

TEST(SmilesWriter, RingClosureDigits) {
  // Complete graphs: the first atom opens n - 2 ring bonds at once.
  auto complete = [](unsigned n) {
    Built b;
    std::vector<KxAtomBase*> atoms;
    for (unsigned i = 0; i < n; ++i) atoms.push_back(b.Atom(6));
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = i + 1; j < n; ++j) b.Bond(atoms[i], atoms[j]);
    KxChem::KxFindRingAtomsAndBonds(*b.mol);
    return std::move(b.mol);
  };
  const std::string ten = Smi(*complete(12), F::Canonical);
  EXPECT_EQ(ten.rfind("C123456789%10", 0), 0u) << ten;
  auto big = complete(102);
  big->SetTitle("k102");
  kxtest::StderrCapture err;
  EXPECT_EQ(Smi(*big, F::Canonical), "");
  EXPECT_EQ(err.CountStartingWith("Warning: Structure has more than 99 ring closures open at once."), 1) << err.Text();
  EXPECT_NE(err.Text().find("Problem has been detected during SMILES generation for molecule `k102`."),
            std::string::npos);
}

TEST(SmilesWriter, Reactions) {
  struct Case {
    std::vector<unsigned> roles;  // one atom per component: C, N, O, S
    const char* out;
  } cases[] = {
      {{1, 1}, "C.N>>"},
      {{1, 2}, "C>N>"},
      {{3}, ">>C"},
      {{1, 3}, "C>>N"},
      {{1, 2, 3}, "C>N>O"},
      {{1, 2, 4, 3}, "C>N.O>S"},  // a catalyst is written among the agents
      {{3, 1}, "N>>C"},          // roles sort before elements
  };
  const unsigned elements[] = {6, 7, 8, 16}, hydrogens[] = {4, 3, 2, 2};
  for (const Case& c : cases) {
    Built b;
    b.mol->SetRxn(true);
    for (size_t i = 0; i < c.roles.size(); ++i) b.Atom(elements[i], hydrogens[i])->SetRxnRole(c.roles[i]);
    std::string got = Smi(*b.mol);
    EXPECT_EQ(got, c.out);
  }
}

TEST(SmilesWriter, StereoMarks) {
  // Tetrahedral: F, Cl, Br, I around a carbon.
  auto centre = [](unsigned value) {
    auto mol = Mol("C(F)(Cl)(Br)I");
    std::vector<KxAtomBase*> a = kxtest::AtomsOf(*mol);
    a[0]->SetStereo({a[1], a[2], a[3], a[4]}, KxChem::KxStereo::Tetra, value);
    return mol;
  };
  const std::string r = Smi(*centre(KxChem::KxStereo::Right));
  const std::string l = Smi(*centre(KxChem::KxStereo::Left));
  EXPECT_NE(r, l);
  EXPECT_EQ(r.find("[C@"), 0u) << r;
  EXPECT_EQ(Smi(*centre(KxChem::KxStereo::Right), F::Canonical), "C(F)(Cl)(Br)I");
  // (E) and (Z) 1,2-difluoroethene differ only in their direction marks.
  auto ethene = [](unsigned value) {
    auto mol = Mol("FC=CF");
    std::vector<KxAtomBase*> a = kxtest::AtomsOf(*mol);
    mol->GetBond(a[1], a[2])->SetStereo({a[0], a[3]}, KxChem::KxStereo::CisTrans, value);
    return mol;
  };
  EXPECT_EQ(Smi(*ethene(KxChem::KxStereo::Trans)), "C(=C/F)\\F");  // F/C=C/F
  EXPECT_EQ(Smi(*ethene(KxChem::KxStereo::Cis)), "C(=C\\F)\\F");  // F/C=C\\F
  // A centre with two hydrogens carries no mark.
  auto ch2 = Mol("C(F)Cl");
  std::vector<KxAtomBase*> a = kxtest::AtomsOf(*ch2);
  a[0]->SetImplicitHCount(1);
  KxAtomBase* h = ch2->NewAtom(1);
  ch2->NewBond(a[0], h, 1);
  a[0]->SetStereo({a[1], a[2], h}, KxChem::KxStereo::Tetra, KxChem::KxStereo::Right);
  EXPECT_EQ(Smi(*ch2).find('@'), std::string::npos);
}

// A stereo double bond in a ring of seven atoms or fewer gets no marks; in
// a ring of eight it does.
TEST(SmilesWriter, RingDoubleBondDirections) {
  for (const char* ring : {"C1=CCCCCC1", "C1=CCCCCCC1"}) {
    auto mol = Mol(ring);
    std::vector<KxAtomBase*> a = kxtest::AtomsOf(*mol);
    const size_t n = a.size();
    mol->GetBond(a[0], a[1])->SetStereo({a[n - 1], a[2]}, KxChem::KxStereo::CisTrans, KxChem::KxStereo::Cis);
    const std::string smi = Smi(*mol);
    EXPECT_EQ(smi.find_first_of("/\\") != std::string::npos, n >= 8) << smi;
  }
}

TEST(SmilesWriter, StereoGroupField) {
  auto mol = Mol("CC(O)C(C)N");
  std::vector<KxAtomBase*> a = kxtest::AtomsOf(*mol);
  a[1]->SetStereo({a[0], a[2], a[3]}, KxChem::KxStereo::Tetra, KxChem::KxStereo::Right);
  a[3]->SetStereo({a[1], a[4], a[5]}, KxChem::KxStereo::Tetra, KxChem::KxStereo::Left);
  mol->NewGroup(2, std::vector<KxAtomBase*>{a[1]});
  mol->NewGroup(3, std::vector<KxAtomBase*>{a[3]});
  const std::string smi = Smi(*mol, 0x107D);
  EXPECT_NE(smi.find(" |o1:"), std::string::npos) << smi;
  EXPECT_NE(smi.find(",&1:"), std::string::npos) << smi;
  EXPECT_EQ(smi.back(), '|');
  EXPECT_EQ(Smi(*mol).find('|'), std::string::npos);
  // A caller's order array is filled whatever the flavour.
  std::vector<KxChem::KxSmilesWriteOrder> order(mol->GetMaxAtomIdx());
  std::string out;
  KxChem::KxGenerateSmiles(out, *mol, F::Canonical, order.data());
  EXPECT_EQ(order[0].from, nullptr);
  EXPECT_NE(order[0].atom, nullptr);
  EXPECT_EQ(order[1].from, order[0].atom);
}

}  // namespace
namespace {

// A stored tetrahedral value that no written neighbour order can express
// leaves the atom unmarked: neither a centre with more than six written
// bonds, nor one still carrying the ambiguity marker after a labelling
// search that gave up (here on a chain too long to walk).
TEST(SmilesWriter, UnexpressibleStereoWritesNoMark) {
  {
    Built b;
    KxAtomBase* s = b.Atom(16);
    for (int i = 0; i < 7; ++i) b.Bond(s, b.Atom(9));
    ASSERT_TRUE(s->SetData<unsigned>(KxChem::KxAtomStereoTag, KxChem::KxStereo::Right));
    EXPECT_EQ(Smi(*b.mol), "FS(F)(F)(F)(F)(F)F");
  }
  {
    Built b;
    KxAtomBase* s = b.Atom(16);
    for (int i = 0; i < 5; ++i) b.Bond(s, b.Atom(9));
    KxAtomBase* prev = s;
    for (int i = 0; i < 5000; ++i) {
      KxAtomBase* c = b.Atom(6, 2);
      b.Bond(prev, c);
      prev = c;
    }
    prev->SetImplicitHCount(3);
    ASSERT_TRUE(s->SetData<unsigned>(KxChem::KxAtomStereoTag, KxChem::KxStereo::Right));
    const std::string smi = Smi(*b.mol);
    EXPECT_EQ(smi.find('@'), std::string::npos);
    EXPECT_EQ(smi.size(), 5000u + std::string("S(F)(F)(F)(F)F").size());
  }
}

}  // namespace
