// Residue perception on molecules built from SMILES and on real PDB files
// stripped of their residue records. It needs the SMILES reader and writer
// and the PDB read path, so it is tested from here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chem/biopolymer/hydrogen_names.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/biopolymer/residue_sets.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<KxAtomBase*> AtomsOf(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

// "name residue number chain" of an atom, e.g. " CA  ALA 2 A".
std::string Label(const KxAtomBase& a) {
  const KxResidue& r = KxAtomGetResidue(a);
  return std::string(a.GetName()) + " " + r.name + " " + std::to_string(r.residue_number) + " " + r.chain_id;
}

std::vector<std::string> HeavyLabels(const KxMolBase& mol) {
  std::vector<std::string> out;
  for (KxAtomBase* a : AtomsOf(mol))
    if (!a->IsHydrogen()) out.push_back(Label(*a));
  return out;
}

// The hydrogen names on the heavy atom named `heavy` in residue `number`.
std::vector<std::string> HydrogenNames(const KxMolBase& mol, const char* heavy, int number) {
  std::vector<std::string> out;
  for (KxAtomBase* a : AtomsOf(mol)) {
    if (std::strcmp(a->GetName(), heavy) != 0 || KxAtomGetResidue(*a).residue_number != number) continue;
    for (KxAtomBase* h : AtomsOf(mol))
      if (h->IsHydrogen() && h->IsConnected(a)) out.push_back(h->GetName());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::unique_ptr<KxMolBase> Perceived(const std::string& smiles, bool hydrogens = false, unsigned flags = 0) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles)) << smiles;
  if (hydrogens) KxAddExplicitHydrogens(*mol, false, false, false);
  KxPerceiveResidues(*mol, flags);
  return mol;
}

TEST(ResiduePerception, BarePeptideGetsBackboneNamesChainNumbersAndResidues) {
  const auto mol = Perceived("NCC(=O)NC(C)C(=O)NC(CO)C(=O)O");
  EXPECT_EQ(HeavyLabels(*mol), (std::vector<std::string>{
                                   " N   GLY 1 A", " CA  GLY 1 A", " C   GLY 1 A", " O   GLY 1 A",
                                   " N   ALA 2 A", " CA  ALA 2 A", " C   ALA 2 A", " O   ALA 2 A", " CB  ALA 2 A",
                                   " N   SER 3 A", " CA  SER 3 A", " C   SER 3 A", " O   SER 3 A", " CB  SER 3 A",
                                   " OG  SER 3 A", " OXT SER 3 A"}));
  // Atoms of standard residues are not hetero; serials run in the new order.
  int serial = 0;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    EXPECT_FALSE(KxAtomGetResidue(*a).hetero) << Label(*a);
    EXPECT_EQ(KxAtomGetResidue(*a).serial_number, ++serial);
  }
}

TEST(ResiduePerception, EndCaps) {
  struct Case {
    const char* smiles;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"CC(=O)NC(C)C(=O)NC",
       {" C   ACE 0 A", " O   ACE 0 A", " CH3 ACE 0 A", " N   ALA 1 A", " CA  ALA 1 A", " C   ALA 1 A",
        " O   ALA 1 A", " CB  ALA 1 A", " N   NME 2 A", " CH3 NME 2 A"}},
      {"O=CNC(C)C(=O)N",
       {" C   FOR 0 A", " O   FOR 0 A", " N   ALA 1 A", " CA  ALA 1 A", " C   ALA 1 A", " O   ALA 1 A",
        " CB  ALA 1 A", " N   NHE 2 A"}},
  };
  for (const Case& c : cases) EXPECT_EQ(HeavyLabels(*Perceived(c.smiles)), c.labels) << c.smiles;
}

TEST(ResiduePerception, SideChainPatternsAndFallbacks) {
  struct Case {
    const char* smiles;  // the second residue is tested
    const char* residue;
    std::vector<std::string> sideChain;  // its atoms other than N, CA, C, O, OXT
  };
  const Case cases[] = {
      {"NCC(=O)NC(CC(C)C)C(=O)O", "LEU", {" CB ", " CG ", " CD1", " CD2"}},
      // An extra carbon on one methyl: the plain methyl is CD1, and the extra
      // atom is left to the later passes.
      {"NCC(=O)NC(CC(CC)C)C(=O)O", "LEU", {" CB ", " CG ", " CD1", " CD2"}},
      {"NCC(=O)NC(CCl)C(=O)O", "ALA", {" CB "}},
      {"NCC(=O)NC(C(C)C)C(=O)O", "VAL", {" CB ", " CG1", " CG2"}},
      {"NCC(=O)NC(C(C)CC)C(=O)O", "ILE", {" CB ", " CG1", " CG2", " CD1"}},
      {"NCC(=O)NC(Cc1ccc(O)cc1)C(=O)O", "TYR", {" CB ", " CG ", " CD1", " CD2", " CE1", " CE2", " CZ ", " OH "}},
      {"NCC(=O)NC(Cc1c[nH]c2ccccc12)C(=O)O", "TRP",
       {" CB ", " CG ", " CD1", " CD2", " NE1", " CE2", " CE3", " CZ2", " CZ3", " CH2"}},
      {"NCC(=O)NC(CCCNC(N)=N)C(=O)O", "ARG", {" CB ", " CG ", " CD ", " NE ", " CZ ", " NH1", " NH2"}},
      {"NCC(=O)NC(CCSC)C(=O)O", "MET", {" CB ", " CG ", " SD ", " CE "}},
      {"NCC(=O)NC(CC[Se]C)C(=O)O", "MSE", {" CB ", " CG ", "SE  ", " CE "}},
      {"NCC(=O)NC(COP(=O)(O)O)C(=O)O", "SEP", {" CB ", " OG ", " P  ", " O1P", " O2P", " O3P"}},
      {"NCC(=O)NC(Cc1cnc[nH]1)C(=O)O", "HIS", {" CB ", " CG ", " ND1", " CD2", " CE1", " NE2"}},
      {"NCC(=O)N1C(CCC1)C(=O)O", "PRO", {" CB ", " CG ", " CD "}},
      {"NCC(=O)NC(CCCCNC)C(=O)O", "LYS", {" CB ", " CG ", " CD ", " CE ", " NZ "}},
      // A C-terminal aldehyde and the serine CB both fit the one-oxygen
      // carbonyl role; the double bond to the oxygen decides.
      {"NCC(=O)NC(CO)C=O", "SER", {" CB ", " OG "}},
  };
  for (const Case& c : cases) {
    const auto mol = Perceived(c.smiles);
    std::vector<std::string> side;
    for (KxAtomBase* a : AtomsOf(*mol)) {
      const KxResidue& r = KxAtomGetResidue(*a);
      const std::string name = a->GetName();
      if (r.residue_number != 2 || a->IsHydrogen() || r.name != c.residue) continue;
      if (name != " N  " && name != " CA " && name != " C  " && name != " O  " && name != " OXT") side.push_back(name);
    }
    EXPECT_EQ(side, c.sideChain) << c.smiles;
  }
  // A side chain that matches nothing beyond the alpha carbon falls back to
  // GLY; the unmatched atoms join the residue as UNK with element-and-number
  // names.
  std::vector<std::string> unk;
  const auto unknown = Perceived("NCC(=O)NC(C(Cl)Cl)C(=O)O");
  for (KxAtomBase* a : AtomsOf(*unknown))
    if (KxAtomGetResidue(*a).residue_number == 2 && !a->IsHydrogen()) unk.push_back(Label(*a));
  EXPECT_EQ(unk, (std::vector<std::string>{" N   GLY 2 A", " CA  GLY 2 A", " C   GLY 2 A", " O   GLY 2 A",
                                           " OXT GLY 2 A", " C1  UNK 2 A", "CL2  UNK 2 A", "CL3  UNK 2 A"}));
  // The phosphate oxygens are named by ascending atom index: O3P first.
  const auto sep = Perceived("NCC(=O)NC(COP(=O)(O)O)C(=O)O");
  std::vector<std::pair<unsigned, std::string>> oxygens;
  for (KxAtomBase* a : AtomsOf(*sep))
    if (std::string(a->GetName()).substr(2, 2) == "P" || std::string(a->GetName()).substr(3, 1) == "P")
      if (a->IsOxygen()) oxygens.emplace_back(a->GetIdx(), a->GetName());
  std::sort(oxygens.begin(), oxygens.end());
  ASSERT_EQ(oxygens.size(), 3u);
  EXPECT_EQ(oxygens[0].second, " O3P");
  EXPECT_EQ(oxygens[2].second, " O1P");
}

// The backbone roles and side-chain patterns see elements and heavy
// connections only; a residue stands where its atoms are its template's,
// orders too. An aromatic N-C-C(=O) is no glycine (the read would saturate
// its N and CA), nor a pyrrole a proline, nor an iminol a peptide bond:
// those atoms form one ligand. Tautomers and charge forms of a residue stay
// that residue.
TEST(ResiduePerception, AtomsUnlikeTheTemplateFormNoStandardResidue) {
  struct Case {
    const char* smiles;
    std::set<std::string> residues;
  };
  const Case cases[] = {
      {"Cn1cnc(C(N)=O)c1C", {"UNL"}},
      {"NC(=O)c1ncn2c1CC=Cc1ccccc12", {"UNL"}},
      {"OC(=O)C1=CC=CN1", {"UNL"}},
      {"NC(=O)C1=NCN(C)C1", {"UNL"}},
      {"C(C(=NCC(=O)[O-])O)[NH3+]", {"UNL"}},
      {"NCC(=O)NC(Cc1c[nH]cn1)C(=O)O", {"GLY", "HIS"}},
      {"NCC(=O)NC(Cc1c[nH+]c[nH]1)C(=O)[O-]", {"GLY", "HIS"}},
      {"NCC(=O)NC(CCCN=C(N)N)C(=O)O", {"GLY", "ARG"}},
      {"[NH3+]CC(=O)NC(CC([O-])=O)C([O-])=O", {"GLY", "ASP"}},
      {"CC(=O)NC(C)C(=O)NC", {"ACE", "ALA", "NME"}},
      {"NC(CC1=CC=CC=C1)C(=O)O", {"PHE"}},
      // Reduced and esterified forms: an amino alcohol's CH2-OH, a serine
      // ester's CB, a hemiaminal's CH(OH) are no carbonyl, a cyclohexyl
      // ring no phenyl.
      {"CC(C)C(N)CO", {"UNL"}},
      {"NC(CO)CO", {"UNL"}},
      {"NC(CO)C(=O)OC", {"UNL"}},
      {"NC(CC[Se]C)CO", {"UNL"}},
      {"NC(CC1CCCCC1)C(=O)O", {"UNL"}},
      {"CC(O)NC(C)C(=O)O", {"ALA", "UNK"}},
  };
  for (const Case& c : cases) {
    const auto mol = Perceived(c.smiles);
    std::set<std::string> residues;
    for (KxAtomBase* a : AtomsOf(*mol)) residues.insert(KxAtomGetResidue(*a).name);
    EXPECT_EQ(residues, c.residues) << c.smiles;
  }
}

// Of a carboxyl's two oxygens (and an arginine's NH1 and NH2) the walk and
// the patterns see no difference; the names do: " O  ", " OD1", " OE1" are
// the C=O and " NH2" the C=N, whichever comes first in the molecule, so that
// a reader taking the residue's double bonds from the names finds the
// charges and hydrogens where they can be.
TEST(ResiduePerception, TwinAtomsAreNamedByTheirBonds) {
  struct Case {
    const char* smiles;
    std::vector<std::string> charged;  // the names of the charged atoms, sorted
  };
  const Case cases[] = {
      {"[NH3+]C(C)C([O-])=O", {" N  ", " OXT"}},
      {"[NH3+]C(C)C(=O)[O-]", {" N  ", " OXT"}},
      {"[NH3+]C(CC([O-])=O)C([O-])=O", {" N  ", " OD2", " OXT"}},
      {"[NH3+]C(CC(=O)[O-])C(=O)[O-]", {" N  ", " OD2", " OXT"}},
      {"[NH3+]C(CCC([O-])=O)C([O-])=O", {" N  ", " OE2", " OXT"}},
      {"[NH3+]C(CCC(=O)[O-])C(=O)[O-]", {" N  ", " OE2", " OXT"}},
      {"[NH3+]C(CCCNC(=[NH2+])N)C([O-])=O", {" N  ", " NH2", " OXT"}},
      {"[NH3+]C(CCCNC(N)=[NH2+])C([O-])=O", {" N  ", " NH2", " OXT"}},
  };
  for (const Case& c : cases) {
    const auto mol = Perceived(c.smiles);
    std::vector<std::string> charged;
    for (KxAtomBase* a : AtomsOf(*mol))
      if (a->GetFormalCharge() != 0) charged.push_back(a->GetName());
    std::sort(charged.begin(), charged.end());
    EXPECT_EQ(charged, c.charged) << c.smiles;
  }
  // The acids' hydrogens sit on " OXT" and " OD2".
  const auto acid = Perceived("NC(CC(O)=O)C(O)=O", true);
  EXPECT_EQ(HydrogenNames(*acid, " OXT", 1), std::vector<std::string>{" HXT"});
  EXPECT_EQ(HydrogenNames(*acid, " OD2", 1), std::vector<std::string>{" HD2"});
  EXPECT_TRUE(HydrogenNames(*acid, " O  ", 1).empty());
  EXPECT_TRUE(HydrogenNames(*acid, " OD1", 1).empty());
}

TEST(ResiduePerception, DisulfideBridgedCysteinesStayCys) {
  const auto mol = Perceived("NC(CSSCC(N)C(=O)O)C(=O)O");
  std::set<std::string> residues;
  int sg = 0;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    residues.insert(KxAtomGetResidue(*a).name);
    sg += std::strcmp(a->GetName(), " SG ") == 0;
  }
  EXPECT_EQ(residues, (std::set<std::string>{"CYS"}));
  EXPECT_EQ(sg, 2);
}

TEST(ResiduePerception, NucleotidesAndTheirDnaAndRnaNames) {
  struct Case {
    const char* smiles;
    std::vector<std::string> residues;  // in residue order
  };
  const Case cases[] = {
      // 5'-phosphorylated adenosine, then deoxythymidine.
      {"OP(=O)(O)OCC1OC(n2cnc3c(N)ncnc23)C(O)C1OP(=O)(O)OCC1OC(N2C=C(C)C(=O)NC2=O)CC1O", {"  A", "  T"}},
      {"OCC1OC(n2cnc3c(N)ncnc23)CC1OP(=O)(O)OCC1OC(N2C=C(C)C(=O)NC2=O)C(O)C1O", {" DA", "5MU"}},
      {"OCC1OC(N2C=CC(N)=NC2=O)C(OC)C1O", {"OMC"}},
      {"OCC1OC(n2cnc3c2nc(N)[nH]c3=O)CC1O", {" DG"}},
      {"OCC1OC(C2=CNC(=O)NC2=O)C(O)C1O", {"PSU"}},
      {"OCC1OC(n2cnc3c(N)[n+](C)cnc23)C(O)C1O", {"1MA"}},
      // A base that matches no pattern keeps UNK.
      {"OCC1OC(n2cccc2)CC1O", {"UNK"}},
  };
  for (const Case& c : cases) {
    const auto mol = Perceived(c.smiles);
    std::vector<std::string> residues;
    for (KxAtomBase* a : AtomsOf(*mol)) {
      const KxResidue& r = KxAtomGetResidue(*a);
      if (std::strcmp(a->GetName(), " C1'") == 0 || (r.name == "UNK" && residues.empty()))
        residues.push_back(r.name);
    }
    EXPECT_EQ(residues, c.residues) << c.smiles;
  }
  // The fused rings are named the same whichever way the walk goes round.
  for (const char* smiles : {"OCC1OC(n2cnc3c2nc(N)[nH]c3=O)CC1O", "OCC1OC(n2cnc3c(=O)[nH]c(N)nc23)CC1O"}) {
    const auto dg = Perceived(smiles);
    std::map<std::string, KxAtomBase*> at;
    for (KxAtomBase* a : AtomsOf(*dg)) at[a->GetName()] = a;
    for (const char* bond : {" O6  C6 ", " N9  C4 ", " N9  C8 ", " N2  C2 ", " C4  C5 ", " N1  C6 ", " N3  C4 "}) {
      const std::string b(bond);
      ASSERT_TRUE(at.count(b.substr(0, 4)) && at.count(b.substr(4, 4))) << smiles << bond;
      EXPECT_TRUE(at[b.substr(0, 4)]->IsConnected(at[b.substr(4, 4)])) << smiles << bond;
    }
  }
  // The 5' phosphate's free oxygens and the 2'-O-methyl carbon.
  const auto omc = Perceived("OP(=O)(O)OCC1OC(N2C=CC(N)=NC2=O)C(OC)C1O");
  std::set<std::string> names;
  for (KxAtomBase* a : AtomsOf(*omc)) names.insert(a->GetName());
  for (const char* n : {" P  ", " O1P", " O2P", " O3P", " O5'", " O2'", " C2A", " N4 "})
    EXPECT_TRUE(names.count(n)) << n;
}

TEST(ResiduePerception, HydrogenNamesFollowTheHeavyAtoms) {
  const auto mol = Perceived("NCC(=O)NC(CC(=O)N)C(=O)NC(C)C(=O)O", true);
  using V = std::vector<std::string>;
  EXPECT_EQ(HydrogenNames(*mol, " N  ", 1), (V{" H1 ", " H2 "}));
  EXPECT_EQ(HydrogenNames(*mol, " CA ", 1), (V{" HA2", " HA3"}));
  EXPECT_EQ(HydrogenNames(*mol, " N  ", 2), (V{" H  "}));
  EXPECT_EQ(HydrogenNames(*mol, " CA ", 2), (V{" HA "}));
  EXPECT_EQ(HydrogenNames(*mol, " CB ", 2), (V{" HB2", " HB3"}));
  EXPECT_EQ(HydrogenNames(*mol, " ND2", 2), (V{"HD21", "HD22"}));
  EXPECT_EQ(HydrogenNames(*mol, " CB ", 3), (V{" HB1", " HB2", " HB3"}));
  EXPECT_EQ(HydrogenNames(*mol, " OXT", 3), (V{" HXT"}));
  // Every hydrogen carries its heavy atom's residue.
  for (KxAtomBase* h : AtomsOf(*mol)) {
    if (!h->IsHydrogen()) continue;
    for (KxAtomBase* heavy : AtomsOf(*mol)) {
      if (heavy->IsConnected(h)) {
        EXPECT_TRUE(KxAtomGetResidue(*h) == KxAtomGetResidue(*heavy)) << h->GetName();
      }
    }
  }
}

TEST(HydrogenNames, DigitLastAndDigitFirstSchemes) {
  struct Case {
    const char* heavyName;
    const char* residue;
    unsigned element;
    unsigned hydrogens;
    std::vector<std::string> digitLast, digitFirst;
  };
  const Case cases[] = {
      {" CA ", "ALA", 6, 1, {" HA "}, {" HA "}},
      {" CA ", "GLY", 6, 2, {" HA2", " HA3"}, {"1HA ", "2HA "}},
      {" CB ", "ALA", 6, 3, {" HB1", " HB2", " HB3"}, {"1HB ", "2HB ", "3HB "}},
      {" N  ", "ALA", 7, 3, {" H1 ", " H2 ", " H3 "}, {"1H  ", "2H  ", "3H  "}},
      {" N  ", "PRO", 7, 2, {" H2 ", " H3 "}, {"1H  ", "2H  "}},
      {" ND2", "ASN", 7, 2, {"HD21", "HD22"}, {"1HD2", "2HD2"}},
      {" CD1", "LEU", 6, 3, {"HD11", "HD12", "HD13"}, {"1HD1", "2HD1", "3HD1"}},
      {" NZ ", "LYS", 7, 3, {" HZ1", " HZ2", " HZ3"}, {"1HZ ", "2HZ ", "3HZ "}},
      {" C5'", "  A", 6, 2, {"H5'2", "H5'3"}, {"1H5'", "2H5'"}},
      {"", "HOH", 8, 2, {" H1 ", " H2 "}, {"1H  ", "2H  "}},
  };
  for (const Case& c : cases)
    for (unsigned scheme : {KxHydrogenNamesDigitLast, KxHydrogenNamesDigitFirst}) {
      std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
      KxAtomBase* heavy = mol->NewAtom(c.element);
      heavy->SetName(c.heavyName);
      KxResidue r;
      r.name = c.residue;
      KxAtomSetResidue(*heavy, r);
      std::vector<std::string> names;
      std::vector<KxAtomBase*> hs;
      for (unsigned i = 0; i < c.hydrogens; ++i) mol->NewBond(heavy, hs.emplace_back(mol->NewAtom(1u)), 1);
      KxAssignHydrogenPDBNames(*heavy, scheme);
      for (KxAtomBase* h : hs) names.push_back(h->GetName());
      EXPECT_EQ(names, scheme == KxHydrogenNamesDigitLast ? c.digitLast : c.digitFirst)
          << c.heavyName << " " << c.residue << " scheme " << scheme;
    }
}

TEST(HydrogenNames, DeuteriumOccupancyBFactorAndUnlNames) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* ca = mol->NewAtom(6u);
  ca->SetName(" CA ");
  KxResidue r;
  r.name = "ALA";
  r.bfactor = 33.0f;
  r.occupancy = 0.75f;
  KxAtomSetResidue(*ca, r);
  KxAtomBase* d = mol->NewAtom(1u);
  d->SetIsotope(2);
  mol->NewBond(ca, d, 1);
  KxResidue own;
  own.occupancy = 0.5f;
  own.bfactor = 0.0f;
  own.serial_number = 7;
  KxAtomSetResidue(*d, own);
  KxAssignHydrogenPDBNames(*ca, KxHydrogenNamesDigitLast);
  EXPECT_STREQ(d->GetName(), " DA ");
  EXPECT_EQ(KxAtomGetResidue(*d).occupancy, 0.5f);
  EXPECT_EQ(KxAtomGetResidue(*d).bfactor, 33.0f);
  EXPECT_EQ(KxAtomGetResidue(*d).serial_number, 7);
  EXPECT_EQ(KxAtomGetResidue(*d).name, "ALA");

  // In an UNL residue a named hydrogen keeps its name, an unnamed one gets
  // its element and index.
  std::unique_ptr<KxMolBase> unl(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* c = unl->NewAtom(6u);
  KxAtomSetResidue(*c, KxResidue());
  KxAtomBase* named = unl->NewAtom(1u);
  named->SetName("HXYZW");
  KxAtomBase* bare = unl->NewAtom(1u);
  unl->NewBond(c, named, 1);
  unl->NewBond(c, bare, 1);
  KxAssignHydrogenPDBNames(*c, KxHydrogenNamesDigitLast);
  EXPECT_STREQ(named->GetName(), "HXYZ");
  EXPECT_STREQ(bare->GetName(), " H3 ");
}

// Hydrogens made explicit on an atom with a residue record are named at once.
TEST(HydrogenNames, AddedHydrogensAreNamedAfterTheirAtom) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* cb = mol->NewAtom(6u);
  cb->SetName(" CB ");
  KxResidue r;
  r.name = "ALA";
  KxAtomSetResidue(*cb, r);
  cb->SetImplicitHCount(3);
  KxAtomBase* plain = mol->NewAtom(6u);
  plain->SetImplicitHCount(1);
  KxAddAtomHydrogens(*mol, *cb);
  KxAddAtomHydrogens(*mol, *plain);
  std::vector<std::string> names;
  for (KxAtomBase* a : AtomsOf(*mol))
    if (a->IsHydrogen()) names.push_back(a->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{" HB1", " HB2", " HB3", ""}));
}

TEST(HydrogenNames, ElementAndNumberNames) {
  struct Case {
    unsigned element;
    unsigned number;
    const char* name;
  };
  for (const Case& c : {Case{26, 7, "FE7 "}, Case{26, 12, "FE12"}, Case{26, 123, "FE12"}, Case{6, 7, " C7 "},
                        Case{6, 12, " C12"}, Case{6, 123, "C123"}, Case{6, 1234, "C123"}, Case{0, 5, " UNK"}}) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    char name[5];
    KxMakeElementAtomName(*mol->NewAtom(c.element), name, c.number);
    EXPECT_STREQ(name, c.name) << c.element << " " << c.number;
  }
}

// More than nine hydrogens on one atom come from data: a warning, the rest
// keep fallback names, and the process goes on.
TEST(HydrogenNames, MoreThanNineHydrogensWarnAndKeepFallbackNames) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* c = mol->NewAtom(6u);
  for (int i = 0; i < 11; ++i) mol->NewBond(c, mol->NewAtom(1u), 1);
  kxtest::StderrCapture err;
  KxPerceiveResidues(*mol, 0);
  EXPECT_EQ(err.CountStartingWith("Warning: Can't create PDB name when there are more than 9 hydrogens on an atom."),
            1);
  std::set<std::string> names;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    EXPECT_EQ(KxAtomGetResidue(*a).name, "CH4");
    EXPECT_EQ(std::strlen(a->GetName()), 4u);
    names.insert(a->GetName());
  }
  EXPECT_EQ(names.size(), 12u);
}

TEST(ResiduePerception, LigandsIonsAndWater) {
  // Glycerol by its key: names by the table, hydrogens in the same residue.
  const auto gol = Perceived("OCC(O)CO", true);
  std::map<std::string, KxAtomBase*> byName;
  for (KxAtomBase* a : AtomsOf(*gol)) {
    EXPECT_EQ(KxAtomGetResidue(*a).name, "GOL") << a->GetName();
    EXPECT_TRUE(KxAtomGetResidue(*a).hetero);
    byName[a->GetName()] = a;
  }
  for (const char* pair : {" C1  O1 ", " C2  O2 ", " C3  O3 ", " C1  C2 ", " C2  C3 "}) {
    const std::string p(pair);
    ASSERT_TRUE(byName.count(p.substr(0, 4)) && byName.count(p.substr(4, 4))) << pair;
    EXPECT_TRUE(byName[p.substr(0, 4)]->IsConnected(byName[p.substr(4, 4)])) << pair;
  }
  // Waters after ions, each its own residue; an isolated sodium "NA  ".
  EXPECT_EQ(HeavyLabels(*Perceived("O.O.[Na+]")),
            (std::vector<std::string>{"NA    NA 1  ", " O   HOH 2  ", " O   HOH 3  "}));
  const auto water = Perceived("O", true);
  EXPECT_EQ(HydrogenNames(*water, " O  ", 1), (std::vector<std::string>{" H1 ", " H2 "}));
  // Lone atoms by element; a double bond in sulfate does not matter.
  EXPECT_EQ(HeavyLabels(*Perceived("[H+].C.[U].[Cl-].[K+].[*]")),
            (std::vector<std::string>{" C   CH4 2  ", " U    U1 3  ", "CL    CL 4  ", " K     K 5  ", " UNK UNK 6  "}));
  const auto proton = Perceived("[H+]");
  EXPECT_EQ(KxAtomGetResidue(*AtomsOf(*proton)[0]).name, "  H");
  EXPECT_EQ(KxAtomGetResidue(*AtomsOf(*Perceived("OS(=O)(=O)O"))[0]).name, "SO4");
  // Too big to look up: 60 heavy atoms become one UNL residue.
  const auto big = Perceived(std::string(59, 'C') + "O");
  for (KxAtomBase* a : AtomsOf(*big)) EXPECT_EQ(KxAtomGetResidue(*a).name, "UNL");
}

// Each table key is our own canonical SMILES of the skeleton it describes,
// byte for byte, and a molecule with that skeleton gets the entry's names.
TEST(ResiduePerception, KnownLigandKeysAreOurCanonicalSmiles) {
  for (const KxKnownLigand& entry : KxKnownLigandTable) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    ASSERT_TRUE(KxSmilesToMol(*mol, entry.key)) << entry.name;
    // The skeleton as perception builds it: atomic numbers and single bonds.
    std::unique_ptr<KxMolBase> skeleton(KxNewMolBase(KxMolBaseType::Graph));
    std::map<const KxAtomBase*, KxAtomBase*> copy;
    for (KxAtomBase* a : AtomsOf(*mol)) copy[a] = skeleton->NewAtom(a->GetAtomicNum());
    for (std::unique_ptr<KxIterBase<KxBondBase>> b(mol->GetBonds()); b->IsValid(); b->Next())
      skeleton->NewBond(copy[b->Current().GetBgn()], copy[b->Current().GetEnd()], 1);
    KxFindRingAtomsAndBonds(*skeleton);
    EXPECT_EQ(KxGenerateSmiles(*skeleton, KxSmilesFlavor::Canonical), entry.key) << entry.name;

    KxPerceiveResidues(*mol, 0);
    std::multiset<std::string> names, expected;
    for (KxAtomBase* a : AtomsOf(*mol)) {
      if (a->IsHydrogen()) continue;
      EXPECT_EQ(KxAtomGetResidue(*a).name, entry.name);
      names.insert(a->GetName());
    }
    for (size_t k = 0; k + 4 <= std::strlen(entry.atomNames); k += 4) expected.insert(std::string(entry.atomNames + k, 4));
    EXPECT_EQ(names, expected) << entry.name;
  }
}

TEST(ResiduePerception, ChainLettersGoOnPastZ) {
  std::string smiles;
  for (int i = 0; i < 28; ++i) smiles += (i ? "." : "") + std::string("NCC(=O)NCC(=O)O");
  std::vector<std::string> chains;
  const auto mol = Perceived(smiles);
  for (KxAtomBase* a : AtomsOf(*mol))
    if (std::strcmp(a->GetName(), " N  ") == 0 && KxAtomGetResidue(*a).residue_number == 1)
      chains.push_back(KxAtomGetResidue(*a).chain_id);
  ASSERT_EQ(chains.size(), 28u);
  EXPECT_EQ(chains[0], "A");
  EXPECT_EQ(chains[25], "Z");
  EXPECT_EQ(chains[26], "a");
  EXPECT_EQ(chains[27], "b");
}

TEST(ResiduePerception, FlagsKeepNamesAndRecords) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxSmilesToMol(*mol, "NCC(=O)O"));
  std::vector<KxAtomBase*> atoms = AtomsOf(*mol);
  atoms[0]->SetName("NX  ");
  KxResidue old;
  old.name = "XYZ";
  old.chain_id = "Q";
  old.residue_number = 42;
  KxAtomSetResidue(*atoms[0], old);
  KxPerceiveResidues(*mol, 0);
  EXPECT_STREQ(atoms[0]->GetName(), " N  ");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, "GLY");

  atoms[0]->SetName("NX  ");
  KxAtomSetResidue(*atoms[0], old);
  KxPerceiveResidues(*mol, KxPerceiveResiduesAll);
  EXPECT_STREQ(atoms[0]->GetName(), "NX  ");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, "XYZ");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).chain_id, "Q");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).residue_number, 42);

  std::unique_ptr<KxMolBase> empty(KxNewMolBase(KxMolBaseType::Graph));
  KxPerceiveResidues(*empty, 0);
  EXPECT_EQ(empty->NumAtoms(), 0u);
}

TEST(ResiduePerception, LongChainsNeedNoRecursion) {
  // 20,000 glycines: walks, floods and relaxation run on explicit stacks.
  constexpr int kResidues = 20000;
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* previousC = nullptr;
  for (int i = 0; i < kResidues; ++i) {
    KxAtomBase* n = mol->NewAtom(7u);
    KxAtomBase* ca = mol->NewAtom(6u);
    KxAtomBase* c = mol->NewAtom(6u);
    mol->NewBond(n, ca, 1);
    mol->NewBond(ca, c, 1);
    mol->NewBond(c, mol->NewAtom(8u), 2);
    if (previousC) mol->NewBond(previousC, n, 1);
    previousC = c;
  }
  mol->NewBond(previousC, mol->NewAtom(8u), 1);
  KxPerceiveResidues(*mol, 0);
  const std::vector<KxAtomBase*> atoms = AtomsOf(*mol);
  EXPECT_EQ(Label(*atoms.front()), " N   GLY 1 A");
  EXPECT_EQ(Label(*atoms.back()), " OXT GLY " + std::to_string(kResidues) + " A");
}

// ---- real files: residue records removed, found again

struct Recovery {
  size_t atoms = 0, same = 0;
};

// Heavy atoms of standard residues and water whose residue name, number and
// chain come back. Each perceived chain is compared through the file chain
// and number offset most of its atoms agree on (a gap in the file's chain
// starts a new perceived chain); each water must come back alone. An amino
// acid whose " C  " the read leaves without its C=O is, as read, another
// molecule and not expected back (the last residue before a gap in the
// chain can read as an amino alcohol).
Recovery RecoverResidues(const std::string& file) {
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath(file).c_str())) << file;
  KxGraphMol mol;
  EXPECT_TRUE(KxReadMolecule(in, *mol)) << file;
  struct Original {
    KxResidue r;
    bool water;
  };
  const auto residueKey = [](const KxResidue& r) { return r.chain_id + std::to_string(r.residue_number) + r.name; };
  std::set<std::string> withoutCarbonyl;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    if (std::strcmp(a->GetName(), " C  ") != 0) continue;
    bool carbonyl = false;
    KxForEachLiveBond(*a, [&](KxBondBase* bond) {
      const KxAtomBase* o = bond->GetNbr(a);
      carbonyl = carbonyl || (o && o->IsOxygen() && bond->GetOrder() == 2);
    });
    if (!carbonyl) withoutCarbonyl.insert(residueKey(KxAtomGetResidue(*a)));
  }
  std::map<KxAtomBase*, Original> original;
  for (KxAtomBase* a : AtomsOf(*mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    const KxResidueIndex i = KxGetResidueIndex(r);
    if (withoutCarbonyl.count(residueKey(r)) != 0) continue;
    if (!a->IsHydrogen() && (i == 113 || KxIsStandardAminoAcidIndex(i) || (i >= 35 && i <= 46)))
      original[a] = {r, i == 113};
  }
  KxClearResidues(*mol);
  for (KxAtomBase* a : AtomsOf(*mol)) a->SetName("");
  KxPerceiveResidues(*mol, 0);

  std::map<std::string, std::map<std::pair<std::string, int32_t>, int>> votes;
  std::map<int32_t, std::set<int32_t>> waterFileNumbers;  // perceived -> file
  for (const auto& [a, o] : original) {
    const KxResidue& r = KxAtomGetResidue(*a);
    if (o.water)
      waterFileNumbers[r.residue_number].insert(o.r.residue_number);
    else
      votes[r.chain_id][{o.r.chain_id, r.residue_number - o.r.residue_number}]++;
  }
  Recovery out;
  for (const auto& [a, o] : original) {
    const KxResidue& r = KxAtomGetResidue(*a);
    const KxResidueIndex mine = KxGetResidueIndex(r), theirs = KxGetResidueIndex(o.r);
    // Old files name deoxynucleotides like ribonucleotides; compare bases.
    bool same = mine >= 35 && mine <= 46 ? r.name.back() == o.r.name.back() : mine == theirs;
    if (o.water) {
      same = same && waterFileNumbers[r.residue_number].size() == 1;
    } else {
      const auto& v = votes[r.chain_id];
      const auto best = std::max_element(v.begin(), v.end(), [](auto& x, auto& y) { return x.second < y.second; });
      same = same && best->first == std::make_pair(o.r.chain_id, r.residue_number - o.r.residue_number);
    }
    ++out.atoms;
    out.same += same;
  }
  return out;
}

TEST(ResiduePerception, RealFilesGetTheirResiduesBack) {
  for (const char* file : {"pdb/rdkit_1CRN.pdb", "pdb/obabel_1ubq.pdb.gz", "pdb/rdkit_4BNA.pdb"}) {
    const Recovery r = RecoverResidues(file);
    ASSERT_GT(r.atoms, 300u) << file;
    EXPECT_GE(static_cast<double>(r.same) / r.atoms, 0.99) << file << ": " << r.same << " of " << r.atoms;
  }
}

// The writers' review inputs: amino-acid zwitterions, and molecules whose
// CH2-OH looked like a residue's C and O (valinol, a serine ester). Every
// standard residue perceived has its C=O as " C  " and " O  ", and in the
// written PDB no charge stands on an oxygen that a residue's names make
// the C=O.
TEST(ResiduePerception, WriterReviewInputsKeepTheirCarbonyls) {
  const std::string dir = kxtest::DataPath("") + "../../../shared/review-inputs/w8-writers/";
  for (const char* file : {"zwitterion_set.sdf", "pick_allH.sdf"}) {
    kxmolistream in;
    if (!in.open((dir + file).c_str())) GTEST_SKIP() << "no review inputs beside the repository";
    size_t records = 0, residues = 0;
    while (true) {
      KxGraphMol mol;
      if (!KxReadMolecule(in, *mol)) break;
      ++records;
      KxPerceiveResidues(*mol, KxPerceiveResiduesAll);
      // The atoms of each standard residue by name; chain, number and
      // residue name tell the residues apart here.
      std::map<std::string, std::map<std::string, KxAtomBase*>> standard;
      for (KxAtomBase* a : AtomsOf(*mol)) {
        const KxResidue& r = KxAtomGetResidue(*a);
        if (KxIsStandardAminoAcidIndex(KxGetResidueIndex(r)))
          standard[r.chain_id + std::to_string(r.residue_number) + r.name][a->GetName()] = a;
      }
      for (const auto& [residue, atoms] : standard) {
        const auto c = atoms.find(" C  "), o = atoms.find(" O  ");
        ASSERT_TRUE(c != atoms.end() && o != atoms.end()) << mol->GetTitle() << ": " << residue;
        const KxBondBase* bond = mol->GetBond(c->second, o->second);
        EXPECT_TRUE(bond && bond->GetOrder() == 2) << mol->GetTitle() << ": " << residue;
        ++residues;
      }
      kxmolostream out;
      ASSERT_TRUE(out.openstring(false));
      out.SetFormat(KxFormat::PDB);
      ASSERT_EQ(KxWriteMolecule(out, *mol), 0);
      std::string text, line;
      out.GetString(text);
      std::istringstream lines(text);
      while (std::getline(lines, line)) {
        if ((line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0) || line.size() < 80) continue;
        const std::string name = line.substr(12, 4);
        if (name == " O  " || name == " OD1" || name == " OE1") {
          EXPECT_EQ(line.substr(78, 2), "  ") << mol->GetTitle() << ": " << line;
        }
      }
    }
    EXPECT_GT(records, 0u) << file;
    EXPECT_GT(residues, 0u) << file;
  }
}

// Perceived, written as PDB, read back: the same residues and names.
TEST(ResiduePerception, WrittenAndReadBackAsPdb) {
  const auto mol = Perceived("CC(=O)NC(CO)C(=O)NC(Cc1ccccc1)C(=O)NC.O");
  kxmolostream out;
  ASSERT_TRUE(out.openstring(false));
  out.SetFormat(KxFormat::PDB);
  ASSERT_EQ(KxWriteMolecule(out, *mol), 0);
  std::string text;
  out.GetString(text);
  kxmolistream in;
  ASSERT_TRUE(in.openstring(text));
  in.SetFormat(KxFormat::PDB);
  KxGraphMol back;
  ASSERT_TRUE(KxReadMolecule(in, *back));
  EXPECT_EQ(HeavyLabels(*back), HeavyLabels(*mol));
}

}  // namespace
}  // namespace KxChem
