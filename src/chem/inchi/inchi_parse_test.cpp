/*
 * Exercises KxParseInChI, mostly through the MolFromInChI helper, and checks the molecule that
 * comes back: atoms in InChI numbering with implicit hydrogen counts, a title or AuxInfo taken
 * from the rest of the line, isotopes, atom and bond stereo, and relative or racemic stereo
 * groups. Failure tests parse directly into a molecule so they can check its state afterwards, and
 * they read the warnings written to stderr. Other tests check that KxInChITextIsSafe turns away
 * malformed text before the library sees it and that charge-separated groups round-trip through
 * InChI unchanged.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_internal.h"
#include "chem/inchi/inchi_test_util.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;
using kxtest::InChIOf;
using kxtest::MolFromInChI;

// An empty graph molecule for tests that call KxParseInChI themselves, because MolFromInChI
// returns null on failure and the molecule could not be inspected afterwards.
std::unique_ptr<KxMolBase> NewParseMol() { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); }

// Canonical SMILES with aromatic rings (the library gives Kekule bonds).
std::string Canonical(KxMolBase& mol) {
  // Aromatic flags are set before writing, so two molecules whose Kekule double bonds sit in
  // different places still give the same string; the molecule passed in is changed.
  KxAssignAromaticFlags(mol, 2, true, 0, false);
  return KxGenerateSmiles(mol, KxSmilesDefaultFlavor);
}

// Atoms follow the connection-table numbering: atom 1 (carbon) comes first and atom 2 (oxygen)
// second, and hydrogens stay implicit counts taken from /h.
TEST(InChIParse, MethanolAtomsAndHydrogens) {
  auto mol = MolFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3");
  ASSERT_TRUE(mol);
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 6u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 8u);
  EXPECT_EQ(atoms[1]->GetImplicitHCount(), 1u);
  EXPECT_EQ(mol->NumBonds(), 1u);
  // Text that is only the InChI leaves the title empty and adds no AuxInfo data.
  EXPECT_STREQ(mol->GetTitle(), "");
  EXPECT_FALSE(mol->HasData("InChIAuxInfo"));
}

TEST(InChIParse, MethaneAndCharges) {
  auto methane = MolFromInChI("InChI=1S/CH4/h1H4");
  ASSERT_TRUE(methane);
  ASSERT_EQ(methane->NumAtoms(), 1u);
  EXPECT_EQ(AtomsOf(*methane)[0]->GetImplicitHCount(), 4u);
  EXPECT_EQ(methane->NumBonds(), 0u);

  // The /p-1 layer removes one proton from the neutral formula, so the formal charges of the atoms
  // sum to -1 and the same InChI is written back.
  auto acetate = MolFromInChI("InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1");
  ASSERT_TRUE(acetate);
  int charge = 0;
  for (KxAtomBase* a : AtomsOf(*acetate)) charge += a->GetFormalCharge();
  EXPECT_EQ(charge, -1);
  EXPECT_EQ(InChIOf(*acetate), "InChI=1S/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1");
}

TEST(InChIParse, TitleAfterBlankOrTab) {
  struct Case {
    const char* text;
    const char* title;
  };
  // The title is what follows the first blank or tab, up to the end of that line; both CRLF and LF
  // end it, and the text after the line break is dropped.
  for (const Case& c : {Case{"InChI=1S/CH4O/c1-2/h2H,1H3 methanol", "methanol"},
                        Case{"InChI=1S/CH4O/c1-2/h2H,1H3\twood alcohol", "wood alcohol"},
                        Case{"InChI=1S/CH4O/c1-2/h2H,1H3 first\r\nsecond", "first"},
                        Case{"InChI=1S/CH4O/c1-2/h2H,1H3 a\nb", "a"}}) {
    auto mol = MolFromInChI(c.text);
    ASSERT_TRUE(mol) << c.text;
    EXPECT_STREQ(mol->GetTitle(), c.title);
    EXPECT_EQ(mol->NumAtoms(), 2u);
  }
}

TEST(InChIParse, AuxInfoOnTheSameLineIsKept) {
  const std::string aux = "AuxInfo=1/0/N:1,2/rA:2CO/rB:s1;/rC:;;";
  auto mol = MolFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3 " + aux);
  ASSERT_TRUE(mol);
  // Text that starts with "AuxInfo=" is stored as string data under the InChIAuxInfo tag, not as
  // the title, whether it follows a blank or the next line.
  EXPECT_EQ(mol->GetData<std::string>(KxSystem::KxGetTagId("InChIAuxInfo")), aux);
  EXPECT_EQ(mol->NumAtoms(), 2u);
  EXPECT_STREQ(mol->GetTitle(), "");
  // The AuxInfo from generation, on the line after the InChI.
  auto back = MolFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3\n" + aux);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetData<std::string>(KxSystem::KxGetTagId("InChIAuxInfo")), aux);
}

TEST(InChIParse, Isotopes) {
  // Deuterium on a carbon stays an explicit atom after hydrogen suppression.
  auto d = MolFromInChI("InChI=1S/CH4/h1H4/i1D");
  ASSERT_TRUE(d);
  const auto atoms = AtomsOf(*d);
  // Two atoms: the carbon keeps three implicit hydrogens and the fourth hydrogen becomes an
  // explicit atom with isotope 2.
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 1u);
  EXPECT_EQ(atoms[1]->GetIsotope(), 2u);
  EXPECT_TRUE(atoms[0]->IsConnected(atoms[1]));
  EXPECT_EQ(InChIOf(*d), "InChI=1S/CH4/h1H4/i1D");

  // Exchangeable tritium and deuterium, one of each (HTO).
  auto hto = MolFromInChI("InChI=1S/H2O/h1H2/i/hTD");
  ASSERT_TRUE(hto);
  std::vector<unsigned int> isotopes;
  for (const KxAtomBase* a : AtomsOf(*hto)) isotopes.push_back(a->GetIsotope());
  // Oxygen comes first with no isotope, then the exchangeable deuterium (2) and tritium (3) as
  // explicit atoms.
  EXPECT_EQ(isotopes, (std::vector<unsigned int>{0, 2, 3}));
  EXPECT_EQ(InChIOf(*hto), "InChI=1S/H2O/h1H2/i/hTD");

  // Shift notation: 12 + 1.
  auto c13 = MolFromInChI("InChI=1S/CH4/h1H4/i1+1");
  ASSERT_TRUE(c13);
  EXPECT_EQ(AtomsOf(*c13)[0]->GetIsotope(), 13u);
  auto cl37 = MolFromInChI("InChI=1S/ClH/h1H/i1+2");
  ASSERT_TRUE(cl37);
  EXPECT_EQ(AtomsOf(*cl37)[0]->GetIsotope(), 37u);
  // The table is indexed by atomic number, and index 0 holds 0.
  EXPECT_EQ(KxInChIAverageMass[0], 0u);
  EXPECT_EQ(KxInChIAverageMass[6], 12u);
  EXPECT_EQ(KxInChIAverageMass[118], 294u);
}

TEST(InChIParse, AtomAndBondStereoComeBack) {
  // Both enantiomers of the amino acid, cis and trans but-2-ene, and a diol with two centres; each
  // must be written back as exactly the same InChI, with atom stereo marked as perceived.
  for (const char* inchi : {"InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
                            "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m1/s1",
                            "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-", "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+",
                            "InChI=1S/C4H10O2/c1-3(5)4(2)6/h3-6H,1-2H3/t3-,4-/m1/s1"}) {
    auto mol = MolFromInChI(inchi);
    ASSERT_TRUE(mol) << inchi;
    EXPECT_EQ(InChIOf(*mol), inchi);
    EXPECT_TRUE(mol->HasPerceived(KxPerceived::AtomStereo));
  }
  auto cis = MolFromInChI("InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-");
  const auto atoms = AtomsOf(*cis);
  // The double bond is between atoms 2 and 3, and its two methyls (atoms 0 and 1) are the
  // reference neighbours whose relation is expected to be Cis.
  EXPECT_EQ(cis->GetBond(atoms[2], atoms[3])->GetStereo({atoms[0], atoms[1]}, KxStereo::CisTrans), KxStereo::Cis);
}

TEST(InChIParse, RelativeAndRacemicStereoGroups) {
  auto diol = kxtest::BuildMol("CC(O)C(C)O");
  const auto atoms = AtomsOf(*diol);
  // Both stereocentres of the diol get the same handedness over their neighbours, in bond order.
  for (KxAtomBase* centre : {atoms[1], atoms[3]}) {
    std::vector<KxAtomBase*> nbrs;
    KxForEachLiveBond(*centre, [&](KxBondBase* b) { nbrs.push_back(b->GetNbr(centre)); });
    ASSERT_TRUE(centre->SetStereo(nbrs, KxStereo::Tetra, KxStereo::Right));
  }
  struct Case {
    unsigned char flavor;
    const char* layer;
    unsigned int groupType;
  };
  // Each writer flavor must give the stated /s layer; reading that InChI back must give one group
  // of the matching type holding both centres, and writing it again must give the same text.
  for (const Case& c : {Case{0x22, "/s2", 2}, Case{0x42, "/s3", 3}}) {
    const std::string inchi = InChIOf(*diol, c.flavor);
    ASSERT_NE(inchi.find(c.layer), std::string::npos) << inchi;
    auto mol = MolFromInChI(inchi);
    ASSERT_TRUE(mol) << inchi;
    ASSERT_EQ(mol->NumGroups(), 1u) << inchi;
    std::unique_ptr<KxIterBase<KxGroupBase>> groups(mol->GetGroups());
    EXPECT_EQ(groups->Current().GetGroupType(), c.groupType);
    EXPECT_EQ(groups->Current().NumAtoms(), 2u);
    EXPECT_EQ(InChIOf(*mol, c.flavor), inchi);
  }
  // Absolute stereo makes no group.
  auto abs = MolFromInChI(InChIOf(*diol));
  ASSERT_TRUE(abs);
  EXPECT_EQ(abs->NumGroups(), 0u);
}

TEST(InChIParse, AlleneStereoIsReportedOnceAndFails) {
  auto mol = NewParseMol();
  kxtest::StderrCapture err;
  // Parsing fails, yet the five atoms are already in the molecule and there is exactly one
  // warning.
  EXPECT_FALSE(KxParseInChI(*mol, "InChI=1S/C5H8/c1-3-5-4-2/h3-4H,1-2H3/t5-/m0/s1"));
  EXPECT_EQ(mol->NumAtoms(), 5u);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Ignoring unsupported allene and cumulene stereochemistry"});
}

TEST(InChIParse, UnreadableTextFailsWithTheLibraryMessage) {
  auto mol = NewParseMol();
  kxtest::StderrCapture err;
  // The library accepts this text but then fails to convert it; "name" after the blank becomes the
  // title.
  EXPECT_FALSE(KxParseInChI(*mol, "InChI=1S/CH4/h1H4/i1+1/t1- name"));
  EXPECT_FALSE(KxParseInChI(*mol, "InChI=1S/garbage"));
  EXPECT_FALSE(KxParseInChI(*mol, ""));
  // No atoms are left after the failures, and the later failed calls do not clear the title.
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_STREQ(mol->GetTitle(), "name");
  // The library's message, then its log (several lines) as they come.
  const std::vector<std::string> lines = err.Lines();
  ASSERT_GE(lines.size(), 4u);
  // The failure message quotes the text without its title, and the library's own log follows it.
  EXPECT_EQ(lines[0], "Warning: KxParseInChI failed on 'InChI=1S/CH4/h1H4/i1+1/t1-'");
  EXPECT_EQ(lines[1], "Warning: LibInChI: *Conversion failed on component(s) 1(CH4)");
  EXPECT_EQ(lines[2].rfind("Warning: LibInChI: ", 0), 0u);
  EXPECT_EQ(err.CountStartingWith("Warning: KxParseInChI failed on 'InChI=1S/garbage'"), 1);
  // Empty text also fails, with empty quotes in the warning.
  EXPECT_EQ(lines.back(), "Warning: KxParseInChI failed on ''");
}

// Text the library's decoder would read out of bounds on never reaches it.
TEST(InChIParse, MalformedLayersAreRefusedBeforeTheLibrary) {
  const char* bad[] = {
      "InChI=1S/C4H10O2/c13",                          // atom 13 of a six-atom formula
      "InChI=1S/C2H4O2/c4/h1H3,(H,4,,(H,4,4)/p-1",     // broken mobile-hydrogen group
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t4-",         // stereo atom past the formula
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3;1H",          // more groups than components
      "InChI=1S/C2H6O/c1-2-3/b1-",                      // half a stereo bond
      "InChI=1S/C2H6O/c1-(2-3",                         // unclosed branch
      "InChI=1S/Xx2/c1-2",                              // no such element
      "InChI=1S/C2H6O/c1-2-3/z",                        // unknown layer
      "InChI=1S/C2H6O/c01-2-3",                         // leading zero
      "InChI=1S/C2000H4002/c1-2",                       // too many atoms
      "InChI=1S/",
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i4+1",
      // Bond 11-14 named twice: with the stereo layer the library overwrote
      // its stack and the process died.
      "InChI=1S/C14H14O/c15-14(11-9-5-2-6-10-13)11-12-7-3-1-4-8-12/h1-10,14-15H,11H2/t14-/m1/s1",
      "InChI=1S/C3H8O/c1-2(3)4-2/h2,4H,1H3",  // 2-4 again, by a ring closure
      "InChI=1S/C2H6O/c1-2(3)3",              // 2-3 again, after a branch
  };
  // Each bad text is refused by the check, and the parse gives a single warning and no atoms,
  // which shows the library was never called.
  for (const char* text : bad) {
    EXPECT_FALSE(KxInChITextIsSafe(text)) << text;
    auto mol = NewParseMol();
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxParseInChI(*mol, text)) << text;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxParseInChI failed on '" + std::string(text) + "'"});
    EXPECT_EQ(mol->NumAtoms(), 0u);
  }
  // Texts that must pass the check: multipliers such as "2*" and "3*", a non-standard InChI with a
  // fixed-hydrogen layer, a bare /i, and ring closures.
  const char* good[] = {
      "InChI=1S/CH4O/c1-2/h2H,1H3",
      "InChI=1S/C5H5N5O/c6-5-9-3-2(4(11)10-5)7-1-8-3/h1H,(H4,6,7,8,9,10,11)/i6+1,11+0",
      ("InChI=1S/C20H27N3O5/c1-3-10-23(11-9-14-7-5-4-6-8-14)19(25)18-17(22-13(2)24)15(21)12-16(28-18)20(26)27/"
       "h4-8,12,15,17-18H,3,9-11,21H2,1-2H3,(H,22,24)(H,26,27)/t15-,17+,18+/m0/s1"),
      "InChI=1S/2C6H8/c2*1-3-5-6-4-2/h2*3-4H,1-2H3/b2*4-3-",
      "InChI=1S/3CH8N6/c3*1-4-7(5-2)6-3/h3*2,4,6H,3H2,1H3/p+3/i2*3+1;2+1",
      "InChI=1/C2H4O2/c1-2(3)4/h1H3,(H,3,4)/p-1/fC2H3O2/h1H3/q-1",
      "InChI=1S/CH4/h1H4/i1D",
      "InChI=1S/H2O/h1H2/i/hTD",  // exchangeable isotopes of two kinds
      "InChI=1S/C6H12/c1-2-4-6-5-3-1/h1-6H2",  // a ring closure is no repeated bond
      "InChI=1S/C10H8/c1-2-6-10-8-4-3-7-9(10)5-1/h1-8H",
  };
  for (const char* text : good) EXPECT_TRUE(KxInChITextIsSafe(text)) << text;
}

// Standard InChI leaves out the charges of a charge-separated group; the
// library decodes nitro groups, N-oxides, azides and the like with a
// nitrogen of four or five bonds. Each comes back as written, every atom
// one that can exist; S=O, P=O and a nitroxide radical stay as they are.
TEST(InChIParse, ChargeSeparatedGroupsComeBackAsDrawn) {
  const char* const smiles[] = {
      "c1ccc(cc1)[N+](=O)[O-]",     "c1cc[n+](cc1)[O-]",     "C[N+](C)(C)[O-]",
      "c1c[n+](c[n+](c1)[O-])[O-]", "[N+](=O)([O-])[O-].[Na+]", "CN=[N+]=[N-]",
      "C=[N+]=[N-]",                "C[N+]#[C-]",             "CC=[N+](C)[O-]",
      "C#[N+][O-]",                 "[BH3-][NH3+]",           "C(CN=[N+]=[N-])N=[N+]=[N-]",
      "CS(=O)C",                    "CP(=O)(C)C",             "CC1(CCCC(N1[O])(C)C)C",
      "C(=[NH2+])(N)N",             "CCN=C=O",                "CN(C)N=O",
  };
  // Round trip: SMILES to InChI to molecule. The result must have the same aromatic canonical
  // SMILES, an allowed valence on every atom, and the same InChI.
  for (const char* s : smiles) {
    auto mol = kxtest::MolFromSmiles(s);
    ASSERT_TRUE(mol) << s;
    const std::string inchi = InChIOf(*mol);
    auto back = MolFromInChI(inchi);
    ASSERT_TRUE(back) << inchi;
    EXPECT_EQ(Canonical(*back), Canonical(*mol)) << inchi;
    for (const KxAtomBase* a : AtomsOf(*back)) EXPECT_TRUE(KxHasAllowedValence(*a)) << inchi;
    EXPECT_EQ(InChIOf(*back), inchi);
  }

  // Another program's InChIs of a nitro compound and an N-oxide.
  const std::string path = kxtest::DataPath("../../../shared/review-inputs/w7-writers/nitro_noxide.inchi");
  // The data file is optional, and the rest of the test is skipped when it is absent.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no review inputs beside the repository";
  const char* const expected[] = {"c1ccc(cc1)[N+](=O)[O-]", "c1cc[n+](cc1)[O-]", "CS(=O)C"};
  std::istringstream lines(kxtest::ReadFileBytes(path));
  std::string line;
  size_t n = 0;
  for (; std::getline(lines, line); ++n) {
    auto mol = MolFromInChI(line);
    ASSERT_TRUE(mol) << line;
    // The index is checked before expected[n] is read, so an extra line fails the test instead of
    // reading past the array; the final count must be exactly three.
    ASSERT_LT(n, std::size(expected));
    auto want = kxtest::MolFromSmiles(expected[n]);
    EXPECT_EQ(Canonical(*mol), Canonical(*want)) << line;
  }
  EXPECT_EQ(n, std::size(expected));
}

TEST(InChIParse, InChIKeyOfReadMoleculeMatches) {
  auto mol = MolFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3");
  ASSERT_TRUE(mol);
  // The key is computed from the molecule as read from the InChI, with the default flavor.
  EXPECT_EQ(kxtest::InChIKeyOf(*mol), "OKKJLVBELUTLKV-UHFFFAOYSA-N");
}

}  // namespace
}  // namespace KxChem
