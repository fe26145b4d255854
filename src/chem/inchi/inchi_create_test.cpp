/*
 * Tests InChI generation and the helpers around it: flavour bytes and their option text, InChI and
 * InChIKey creation, the inputs that give an empty string with a named warning, the handling of
 * the library's answer record, and the building of tetrahedral and cis/trans stereo records.
 * Molecules come from SMILES, from the test builder, or are put together atom by atom. Many cases
 * read the InChI back, or create it again, and compare the two. StderrCapture collects the
 * warnings written during each case, so a case fails if a warning's wording or count changes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_internal.h"
#include "chem/inchi/inchi_test_util.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/perception/stereo_3d.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;
using kxtest::InChIKeyOf;
using kxtest::InChIOf;

// Each test gets its own graph molecule, owned by the returned pointer, so it is freed when the
// test ends.
std::unique_ptr<KxMolBase> NewMol() { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); }

// A chain of `n` carbons, each with the hydrogens of an alkane.
std::unique_ptr<KxMolBase> Alkane(unsigned int n) {
  auto mol = NewMol();
  KxAtomBase* prev = nullptr;
  for (unsigned int i = 0; i < n; ++i) {
    KxAtomBase* c = mol->NewAtom(6u);
    // A lone carbon gets 4 hydrogens, chain ends get 3 and inner carbons get 2. For n = 3 that is
    // 3, 2, 3, which is C3H8. In general the chain is C(n)H(2n+2), so 1023 carbons give the
    // C1023H2048 checked below.
    c->SetImplicitHCount(n == 1 ? 4 : (i == 0 || i + 1 == n) ? 3 : 2);
    // Each carbon after the first is bonded to the one before it, so the atoms form an unbranched
    // chain in creation order.
    if (prev) mol->NewBond(prev, c, 1);
    prev = c;
  }
  return mol;
}

// `centre`'s neighbours in its bond order.
std::vector<KxAtomBase*> NbrsOf(const KxAtomBase& centre) {
  std::vector<KxAtomBase*> nbrs;
  // The order follows the centre's live bonds. It is the list handed to SetStereo, and the stereo
  // record test compares record neighbours against it by position.
  KxForEachLiveBond(centre, [&](KxBondBase* b) { nbrs.push_back(b->GetNbr(&centre)); });
  return nbrs;
}

TEST(InChIOptions, FlavourBitsAndOptionText) {
  struct Case {
    unsigned char flavor;
    const char* text;
    bool stereo, chirality;
  };
  // Each flavour byte fixes the option text and the two switches. In these cases every byte with
  // bit 0x01 set lacks /DoNotAddH. 0x21 and 0x61 both give /SRel, so when the 0x40 bit, which
  // alone gives /SRac, is also set, /SRel is kept.
  const Case cases[] = {
      {0x82, " /DoNotAddH /W60", true, false},
      {0x00, " /DoNotAddH /SNon /W60", false, false},
      {0x21, " /SRel /W60", false, false},
      {0x61, " /SRel /W60", false, false},  // SRel wins over SRac
      {0x40, " /DoNotAddH /SRac /W60", false, false},
      {0x1E, " /DoNotAddH /FixedH /RecMet /W60", true, true},
      {0xFF, " /SRel /FixedH /RecMet /W60", true, true},
  };
  for (const Case& c : cases) {
    const KxInChIOptions options(c.flavor);
    EXPECT_EQ(KxInChIBuildOptionString(options), c.text) << int{c.flavor};
    EXPECT_EQ(options.GetStereo(), c.stereo) << int{c.flavor};
    EXPECT_EQ(options.GetChiralityPerception(), c.chirality) << int{c.flavor};
    // No byte in the table turns on any of these flags, so they must be switched on with Set.
    for (auto f : {KxInChIOptions::InChIKey, KxInChIOptions::AuxInfo, KxInChIOptions::SUU, KxInChIOptions::SLUUD,
                   KxInChIOptions::NPZz})
      EXPECT_FALSE(options.Get(f)) << int{c.flavor} << " " << f;
    // The timeout is 60 for every flavour here, which is the /W60 at the end of each text.
    EXPECT_EQ(options.GetTimeout(), 60u);
  }
  KxInChIOptions all(0x83);
  for (auto f : {KxInChIOptions::SUU, KxInChIOptions::SLUUD, KxInChIOptions::FixedH, KxInChIOptions::RecMet,
                 KxInChIOptions::NPZz})
    all.Set(f, true);
  // A zero timeout drops the /W option altogether, as the expected text without /W shows.
  all.SetTimeout(0);
  EXPECT_EQ(KxInChIBuildOptionString(all), " /SUU /SLUUD /FixedH /RecMet /NPZz");
}

TEST(InChICreate, FromSmiles) {
  auto methanol = kxtest::MolFromSmiles("CO");
  ASSERT_TRUE(methanol);
  EXPECT_EQ(InChIOf(*methanol), "InChI=1S/CH4O/c1-2/h2H,1H3");
  EXPECT_EQ(InChIKeyOf(*methanol), "OKKJLVBELUTLKV-UHFFFAOYSA-N");
  // Round trip: the InChI read back must give the same two heavy atoms with their hydrogens
  // implicit, carbon with 3 and oxygen with 1.
  auto back = kxtest::MolFromInChI(InChIOf(*methanol));
  ASSERT_TRUE(back);
  const auto atoms = AtomsOf(*back);
  ASSERT_EQ(atoms.size(), 2u);
  EXPECT_EQ(atoms[0]->GetAtomicNum(), 6u);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  EXPECT_EQ(atoms[1]->GetAtomicNum(), 8u);
  EXPECT_EQ(atoms[1]->GetImplicitHCount(), 1u);

  // The text after the SMILES becomes the title quoted in the warning. The wildcard atom has
  // atomic number 0, which stops creation.
  auto star = kxtest::MolFromSmiles("*C wildcard");
  ASSERT_TRUE(star);
  kxtest::StderrCapture err;
  EXPECT_EQ(InChIOf(*star), "");
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: Unable to create InChI from molecule 'wildcard' with wild "
                                                  "card atoms: KxAtomBase::GetAtomicNum() == 0."});

  // L-alanine written with its stereo.
  auto ala = kxtest::MolFromSmiles("N[C@@H](C)C(=O)O");
  ASSERT_TRUE(ala);
  // The stereo layer ends in /t2-/m0/s1. The wedge test below shows that the other hand of alanine
  // gives /m1.
  EXPECT_EQ(InChIOf(*ala), "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1");
}

TEST(InChICreate, MethanolInChIAndKey) {
  auto mol = BuildMol("CO");
  EXPECT_EQ(InChIOf(*mol), "InChI=1S/CH4O/c1-2/h2H,1H3");
  EXPECT_EQ(InChIKeyOf(*mol), "OKKJLVBELUTLKV-UHFFFAOYSA-N");
  // The key alone without AuxInfo; the caller's hydrogens stay implicit.
  EXPECT_EQ(mol->NumAtoms(), 2u);
  // Creating the InChI must not make the caller's hydrogens explicit: the molecule still has 2
  // atoms, and the carbon keeps its 3 implicit hydrogens.
  EXPECT_EQ(AtomsOf(*mol)[0]->GetImplicitHCount(), 3u);
}

TEST(InChICreate, AuxInfoFollowsOnItsOwnLine) {
  auto mol = BuildMol("CO");
  KxInChIOptions options(0x82);
  options.Set(KxInChIOptions::AuxInfo, true);
  std::string out;
  KxCreateInChI(out, *mol, options);
  // rfind with start position 0 tests for a prefix: the InChI or key, a newline, then the AuxInfo
  // line.
  EXPECT_EQ(out.rfind("InChI=1S/CH4O/c1-2/h2H,1H3\nAuxInfo=1/", 0), 0u) << out;
  KxCreateInChIKey(out, *mol, options);
  EXPECT_EQ(out.rfind("OKKJLVBELUTLKV-UHFFFAOYSA-N\nAuxInfo=1/", 0), 0u) << out;
}

TEST(InChICreate, AtomCountLimits) {
  kxtest::StderrCapture err;
  auto empty = NewMol();
  EXPECT_EQ(InChIOf(*empty), "");
  // 1023 carbons is accepted. The empty molecule above gives the first of the two expected
  // warnings.
  EXPECT_EQ(InChIOf(*Alkane(1023)).rfind("InChI=1S/C1023H2048/", 0), 0u);

  // 1023 atoms, but the stereocentre's hydrogen makes it 1024.
  auto big = Alkane(1022);
  // The second chain carbon gets a methyl branch and one implicit hydrogen, which makes it a
  // stereocentre. The molecule has 1022 + 1 = 1023 atoms, and the centre's hydrogen would be the
  // 1024th.
  KxAtomBase* centre = AtomsOf(*big)[1];
  KxAtomBase* methyl = big->NewAtom(6u);
  methyl->SetImplicitHCount(3);
  big->NewBond(centre, methyl, 1);
  centre->SetImplicitHCount(1);
  ASSERT_TRUE(centre->SetStereo(NbrsOf(*centre), KxStereo::Tetra, KxStereo::Right));
  EXPECT_EQ(big->NumAtoms(), 1023u);
  EXPECT_EQ(InChIOf(*big), "");
  // After the failed call the caller's molecule is still at 1023 atoms, so no hydrogen was added
  // to it.
  EXPECT_EQ(big->NumAtoms(), 1023u);
  const std::string msg =
      "Warning: KxCreateInChI: InChI only supports molecules with between 1 and 1023 atoms! (note: large "
      "molecule support is experimental)";
  // One warning comes from the empty molecule and one from the stereocentre case. The 1023-carbon
  // alkane passes without a warning.
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{msg, msg}));
}

TEST(InChICreate, HydrogenIsotopes) {
  for (unsigned int isotope : {2u, 3u, 4u}) {
    auto mol = NewMol();
    KxAtomBase* c = mol->NewAtom(6u);
    c->SetImplicitHCount(3);
    KxAtomBase* h = mol->NewAtom(1u);
    h->SetIsotope(isotope);
    mol->NewBond(c, h, 1);
    kxtest::StderrCapture err;
    const std::string inchi = InChIOf(*mol);
    // Deuterium and tritium are written in the isotope layer as i1D and i1T. Mass 4 is refused
    // with its own warning.
    if (isotope == 4) {
      EXPECT_EQ(inchi, "");
      EXPECT_EQ(err.Lines(),
                std::vector<std::string>{"Warning: KxCreateInChI: InChI does not support hydrogen isotopes beyond [3H]!"});
    } else {
      EXPECT_EQ(inchi, isotope == 2 ? "InChI=1S/CH4/h1H4/i1D" : "InChI=1S/CH4/h1H4/i1T");
    }
  }
}

TEST(InChICreate, WildCardAtomGivesNothingAndWarns) {
  auto mol = NewMol();
  mol->SetTitle("star");
  KxAtomBase* star = mol->NewAtom(0u);
  KxAtomBase* c = mol->NewAtom(6u);
  c->SetImplicitHCount(3);
  mol->NewBond(star, c, 1);
  kxtest::StderrCapture err;
  EXPECT_EQ(InChIOf(*mol), "");
  EXPECT_EQ(InChIKeyOf(*mol), "");
  const std::string msg =
      "Warning: Unable to create InChI from molecule 'star' with wild card atoms: KxAtomBase::GetAtomicNum() == 0.";
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{msg, msg}));
}

TEST(InChICreate, MoreThanTwentyNeighboursRefused) {
  auto mol = NewMol();
  KxAtomBase* c = mol->NewAtom(6u);
  // Twenty-one fluorines on one carbon go one over the limit of 20 bonds.
  for (int i = 0; i < 21; ++i) mol->NewBond(c, mol->NewAtom(9u), 1);
  kxtest::StderrCapture err;
  EXPECT_EQ(InChIOf(*mol), "");
  EXPECT_EQ(err.Lines(), std::vector<std::string>{
                             "Warning: Unable to create InChI from molecule '' with >20 atom neighbors (C)"});
}

TEST(InChICreate, StereoCentreNeedsThreeOrFourNeighbours) {
  // The atom at index 1 has 2 neighbours in the ether and 5 in the phosphorus pentafluoride, and
  // both counts are outside the 3 or 4 allowed.
  for (const char* text : {"COC", "FP(F)(F)(F)F"}) {
    auto mol = BuildMol(text);
    // Tetrahedral stereo is stored on the centre directly, without handing SetStereo a neighbour
    // list, so the refusal comes from InChI creation.
    AtomsOf(*mol)[1]->SetData<unsigned int>(KxStereo::Tetra, KxStereo::Right);
    kxtest::StderrCapture err;
    EXPECT_EQ(InChIOf(*mol), "") << text;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{
                               "Warning: InChI library can only handle Tetrahedral atom stereo with 3 or 4 neighbors"})
        << text;
  }
}

TEST(InChICreate, OutOfRangeValuesAreNamed) {
  auto mol = BuildMol("CC");
  // Each bad value is reset before the next one is tried, so each failed call reports exactly one
  // field.
  AtomsOf(*mol)[0]->SetFormalCharge(200);
  kxtest::StderrCapture err;
  EXPECT_EQ(InChIOf(*mol), "");
  AtomsOf(*mol)[0]->SetFormalCharge(0);
  AtomsOf(*mol)[0]->SetIsotope(40000);
  EXPECT_EQ(InChIOf(*mol), "");
  AtomsOf(*mol)[0]->SetIsotope(0);
  AtomsOf(*mol)[0]->SetFormalCharge(-200);
  EXPECT_EQ(InChIOf(*mol), "");
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: Unable to create InChI because of invalid formal charge: (int)200 is greater "
                             "than the maximum (signed char)127",
                             "Warning: Unable to create InChI because of invalid isotope: (unsigned int)40000 is "
                             "greater than the maximum (short)32767",
                             "Warning: Unable to create InChI because of invalid formal charge: (int)-200 is less "
                             "than the minimum (signed char)-128"}));
  // On success the narrowing writes the target. The later failures with 128 and 40000 leave the
  // 127 and 32767 stored here untouched.
  signed char c8 = 0;
  short s16 = 0;
  EXPECT_TRUE(KxInChINarrow(127u, c8, "bond order"));
  EXPECT_TRUE(KxInChINarrow(32767ul, s16, "num stereo"));
  {
    kxtest::StderrCapture more;
    EXPECT_FALSE(KxInChINarrow(128u, c8, "implicit H count"));
    EXPECT_FALSE(KxInChINarrow(40000ul, s16, "num stereo"));
    EXPECT_EQ(more.Lines(), (std::vector<std::string>{
                                "Warning: Unable to create InChI because of invalid implicit H count: (unsigned "
                                "int)128 is greater than the maximum (signed char)127",
                                "Warning: Unable to create InChI because of invalid num stereo: (unsigned "
                                "long)40000 is greater than the maximum (short)32767"}));
  }
  EXPECT_EQ(c8, 127);
  EXPECT_EQ(s16, 32767);
}

// Library answers with an error status may still carry text: it is not used.
TEST(InChIAnswer, ErrorStatusTextIsNotUsed) {
  // This built answer has text in every field, so only the status and the options decide what
  // reaches the output.
  char inchi[] = "InChI=1S/CH4O/c1-2/h2H,1H3";
  char aux[] = "AuxInfo=1/0/N:1,2/rA:2CO/rB:s1;/rC:;;";
  char message[] = "Unusual valence";
  inchi_Output answer{inchi, aux, message, nullptr};
  const KxInChIOptions plain(0x82);
  KxInChIOptions withAux(0x82);
  withAux.Set(KxInChIOptions::AuxInfo, true);
  std::string out;
  {
    kxtest::StderrCapture err;
    // For each failing status the stale output is cleared, and the library message is passed on as
    // a warning, followed by the no-InChI warning: 5 of each.
    for (int status : {inchi_Ret_ERROR, inchi_Ret_FATAL, inchi_Ret_UNKNOWN, inchi_Ret_BUSY, inchi_Ret_EOF}) {
      out = "stale";
      EXPECT_FALSE(KxInChITakeAnswer(status, answer, plain, out)) << status;
      EXPECT_EQ(out, "") << status;
    }
    EXPECT_EQ(err.CountStartingWith("Warning: Unusual valence"), 5);
    EXPECT_EQ(err.CountStartingWith("Warning: KxCreateInChI: No InChI string generated!"), 5);
  }
  {
    kxtest::StderrCapture err;
    // A warning status still yields the InChI. When AuxInfo is asked for, the aux text follows
    // after a newline, and no warning is written.
    EXPECT_TRUE(KxInChITakeAnswer(inchi_Ret_WARNING, answer, withAux, out));
    EXPECT_EQ(out, std::string(inchi) + "\n" + aux);
    EXPECT_EQ(err.Text(), "");  // a library warning goes at debug level
    EXPECT_TRUE(KxInChITakeAnswer(inchi_Ret_OKAY, answer, plain, out));
    EXPECT_EQ(out, inchi);
    // Without InChI text even an OK status fails, with just the one no-InChI warning.
    answer.szInChI = nullptr;
    EXPECT_FALSE(KxInChITakeAnswer(inchi_Ret_OKAY, answer, plain, out));
    EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: KxCreateInChI: No InChI string generated!"});
  }
}

TEST(InChIAnswer, RefusedKeyGivesNothing) {
  kxtest::StderrCapture err;
  std::string key = "stale";
  EXPECT_FALSE(KxInChIKeyFromInChI("not an InChI", key));
  EXPECT_EQ(key, "");
  EXPECT_EQ(err.CountStartingWith("Warning: KxCreateInChIKey: Unable to create InChIKey (status "), 1);
  char inchi[] = "InChI=1S/";
  inchi_Output answer{inchi, nullptr, nullptr, nullptr};
  KxInChIOptions keyOnly(0x82);
  keyOnly.Set(KxInChIOptions::InChIKey, true);
  std::string out = "stale";
  // When the key is asked for and the library refuses to make it from this InChI, the output is
  // emptied even though the status is OK.
  EXPECT_FALSE(KxInChITakeAnswer(inchi_Ret_OKAY, answer, keyOnly, out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(KxInChIKeyFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3", key));
  EXPECT_EQ(key, "OKKJLVBELUTLKV-UHFFFAOYSA-N");
}

// A stereocentre whose lone pair is its fourth neighbour: a sulfoxide sulfur
// is handed over with itself first and the parity inverted; any other
// three-neighbour centre with itself in the missing fourth place.
TEST(InChIStereoRecord, ThreeNeighbourCentresListThemselves) {
  struct Case {
    const char* text;
    unsigned int centre;
    bool flipped;
  };
  // The sulfoxide and sulfonium sulfurs put the centre first and flip the parity. The phosphine
  // phosphorus and the amine nitrogen put it last.
  for (const Case& c : {Case{"CS(=O)c1ccccc1", 1, true}, Case{"C[S+](CC)c1ccccc1", 1, true},
                        Case{"CP(CC)c1ccccc1", 1, false}, Case{"CN(CC)c1ccccc1", 1, false}}) {
    auto mol = BuildMol(c.text);
    const KxAtomBase& centre = *AtomsOf(*mol)[c.centre];
    const std::vector<KxAtomBase*> nbrs = NbrsOf(centre);
    ASSERT_EQ(nbrs.size(), 3u) << c.text;
    for (unsigned int value : {KxStereo::Right, KxStereo::Left}) {
      AtomsOf(*mol)[c.centre]->SetStereo(nbrs, KxStereo::Tetra, value);
      std::vector<inchi_Stereo0D> records;
      ASSERT_TRUE(KxInChIAddAtomStereo(records, centre)) << c.text;
      ASSERT_EQ(records.size(), 1u);
      const inchi_Stereo0D& r = records[0];
      // The records use the atoms' own indices, narrowed to short to match the record's neighbour
      // fields.
      const short self = static_cast<short>(centre.GetIdx());
      const std::vector<short> expected =
          c.flipped ? std::vector<short>{self, short(nbrs[0]->GetIdx()), short(nbrs[1]->GetIdx()), short(nbrs[2]->GetIdx())}
                    : std::vector<short>{short(nbrs[0]->GetIdx()), short(nbrs[1]->GetIdx()), short(nbrs[2]->GetIdx()), self};
      EXPECT_EQ(std::vector<short>(r.neighbor, r.neighbor + 4), expected) << c.text;
      EXPECT_EQ(r.central_atom, self);
      EXPECT_EQ(r.type, INCHI_StereoType_Tetrahedral);
      // Right gives even and Left gives odd, and each is inverted in the flipped cases. For
      // example, Right on the sulfoxide gives odd.
      const bool even = (value == KxStereo::Right) != c.flipped;
      EXPECT_EQ(r.parity, even ? INCHI_PARITY_EVEN : INCHI_PARITY_ODD) << c.text;
    }
  }
}

// The two hands of one centre give the two InChI hands, and each reads back
// to the same InChI.
TEST(InChICreate, BothHandsOfThreeAndFourNeighbourCentres) {
  for (const char* text : {"CS(=O)c1ccccc1", "CP(CC)c1ccccc1", "NC(C)C(=O)O", "C[S+](CC)c1ccccc1"}) {
    std::string hands[2];
    for (int h = 0; h < 2; ++h) {
      auto mol = BuildMol(text);
      KxAtomBase* centre = AtomsOf(*mol)[1];
      ASSERT_TRUE(centre->SetStereo(NbrsOf(*centre), KxStereo::Tetra, h == 0 ? KxStereo::Right : KxStereo::Left));
      hands[h] = InChIOf(*mol);
      // Each hand must give a /t layer without an undefined '?' mark, and the InChI read back must
      // produce exactly the same text.
      EXPECT_NE(hands[h].find("/t"), std::string::npos) << hands[h];
      EXPECT_EQ(hands[h].find('?'), std::string::npos) << hands[h];
      auto back = kxtest::MolFromInChI(hands[h]);
      ASSERT_TRUE(back) << hands[h];
      EXPECT_EQ(InChIOf(*back), hands[h]);
    }
    // The two hands of one centre must give different InChIs.
    EXPECT_NE(hands[0], hands[1]) << text;
  }
}

TEST(InChICreate, DoubleBondStereo) {
  for (unsigned int value : {KxStereo::Cis, KxStereo::Trans}) {
    auto mol = BuildMol("CC=CC");
    const auto atoms = AtomsOf(*mol);
    KxBondBase* db = mol->GetBond(atoms[1], atoms[2]);
    ASSERT_TRUE(db->SetStereo({atoms[0], atoms[3]}, KxStereo::CisTrans, value));
    // For but-2-ene, cis gives /b4-3- and trans gives /b4-3+.
    EXPECT_EQ(InChIOf(*mol), value == KxStereo::Cis ? "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3-"
                                                    : "InChI=1S/C4H8/c1-3-4-2/h3-4H,1-2H3/b4-3+");
  }
  // One end without another neighbour: no record and no message.
  auto mol = BuildMol("C=CC");
  const auto atoms = AtomsOf(*mol);
  // The first carbon of propene has no neighbour besides the other end, so no double-bond record
  // is made and the InChI has no /b layer.
  mol->GetBond(atoms[0], atoms[1])->SetData<unsigned int>(KxStereo::CisTrans, KxStereo::Cis);
  kxtest::StderrCapture err;
  EXPECT_EQ(InChIOf(*mol), "InChI=1S/C3H6/c1-3-2/h3H,1H2,2H3");
  EXPECT_EQ(err.Text(), "");
}

TEST(InChICreate, WedgesAndCoordinatesReachTheLibrary) {
  // L-alanine drawn in 2D with a wedge on the C-N bond.
  auto mol = BuildMol("NC(C)C(=O)O");
  // Three coordinates per atom, in atom order. z is 0 throughout, matching the dimension of 2 set
  // below.
  const double xyz[] = {0.0, 1.5, 0.0, 0.0, 0.0, 0.0, -1.3, -0.75, 0.0, 1.3, -0.75, 0.0, 2.6, 0.0, 0.0, 1.3, -2.25, 0.0};
  mol->SetCoords(xyz);
  mol->SetDimension(2);
  const auto atoms = AtomsOf(*mol);
  KxBondBase* cn = mol->GetBond(atoms[1], atoms[0]);
  ASSERT_EQ(cn->GetBgn(), atoms[0]);
  // After the swap the bond begins at the centre, atom 1, which puts the wedge's narrow end on the
  // stereocentre.
  cn->SwapEnds();  // the narrow end on the centre
  std::string hands[2];
  for (int h = 0; h < 2; ++h) {
    // The two values stored on the bond give opposite hands: 2 yields /m1 and 1 yields /m0.
    cn->SetData<unsigned int>(55u, h == 0 ? 2u : 1u);
    hands[h] = InChIOf(*mol);
  }
  EXPECT_EQ(hands[0].substr(hands[0].find("/t")), "/t2-/m1/s1");
  EXPECT_EQ(hands[1].substr(hands[1].find("/t")), "/t2-/m0/s1");
}

// Stereo perceived from 3D coordinates, handed to the library as parities
// without coordinates, gives the InChI the library itself finds from the 3D
// structure, and the reference InChI of the file.
TEST(InChIRealFiles, LigandStereoFrom3DMatchesReference) {
  for (const char* file : {"obabel_10gs_vww.sdf", "obabel_1a4q_dpc.sdf"}) {
    const std::string sdf = kxtest::ReadFileBytes(kxtest::DataPath(std::string("inchi/") + file));
    auto mols = kxtest::ReadInChITestRecords(sdf);
    ASSERT_EQ(mols.size(), 1u) << file;
    KxMolBase& mol = *mols[0];
    const std::string reference = kxtest::SdfDataValue(sdf, "InChI");
    EXPECT_EQ(InChIOf(mol), reference) << file;
    EXPECT_EQ(InChIKeyOf(mol), kxtest::SdfDataValue(sdf, "InChIKey")) << file;
    // Stereo is perceived from the 3D coordinates into atom and bond stereo. The coordinates are
    // then cleared, so only the parity records reach the library, and the InChI must still equal
    // the reference.
    ASSERT_TRUE(Kx3DToAtomStereo(mol));
    Kx3DToBondStereo(mol, nullptr);
    mol.ClearCoords();
    EXPECT_EQ(InChIOf(mol), reference) << file;
  }
}

}  // namespace
}  // namespace KxChem
