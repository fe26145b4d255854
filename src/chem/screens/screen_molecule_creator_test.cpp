// The molecule screen: its feature table (texts, bits, registration order)
// and the screens it makes for molecules and queries.
#include "chem/screens/screen_molecule_creator.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/screens/screen_molecule_bit_order.h"
#include "chem/screens/screens_test_util.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using kxtest_screens::Smarts;
using kxtest_screens::Smiles;

// One creator for the whole file, built under a stderr capture so that a
// table SMARTS the parser rejects shows up as its error block.
struct BuiltCreator {
  // Everything written to stderr while the creator was being built; the first table test requires
  // it to be empty, so a table SMARTS the parser rejects fails that test.
  std::string messages;
  std::unique_ptr<KxMoleculeSubSearchScreenCreator> creator;
  BuiltCreator() {
    // Text() is read while the capture is still in scope, so the capture covers the whole
    // constructor call, including every pattern it parses.
    kxtest::StderrCapture err;
    creator = std::make_unique<KxMoleculeSubSearchScreenCreator>();
    messages = err.Text();
  }
};

const BuiltCreator& Built() {
  // A function-local static: built on the first call from any test and then shared by all of them.
  // The tests only reach it through const references.
  static const BuiltCreator built;
  return built;
}
const KxMoleculeSubSearchScreenCreator& Creator() { return *Built().creator; }

// Looks a description up by its exact text. If the lookup fails, the EXPECT reports the text in
// quotes so that leading or trailing blanks show, and the sentinel kKxScreenNoBit is returned.
uint32_t BitOf(const std::string& description) {
  uint32_t bit = kKxScreenNoBit;
  EXPECT_TRUE(Creator().GetBitTable().FindBit(description, bit)) << '"' << description << '"';
  return bit;
}

// The registration number of a description: the bit-order table read back.
uint32_t RegistrationOf(const std::string& description) {
  // Linear search of the bit-order table for the description's bit; the index found is the
  // registration number. For example, "carbon fragment 8" has bit 300 and registration 0, so
  // kKxMoleculeScreenBitOrder[0] holds 300.
  const uint32_t bit = BitOf(description);
  for (uint32_t k = 0; k < kKxMoleculeScreenBitOrder.size(); ++k)
    if (kKxMoleculeScreenBitOrder[k] == bit) return k;
  // The same sentinel comes back when no entry holds the bit, which includes the sentinel returned
  // by a failed lookup.
  return kKxScreenNoBit;
}

// Builds the screen for a molecule given as SMILES; the caller gets a screen of GetSize() bits to
// probe.
KxSubSearchScreen MoleculeScreen(const std::string& smiles) {
  return kxtest_screens::MoleculeScreenOf(Creator(), smiles);
}
// Builds the screen for a query given as SMARTS. Query screens differ from molecule screens in the
// counting overrides tested below.
KxSubSearchScreen QueryScreen(const std::string& smarts) { return kxtest_screens::QueryScreenOf(Creator(), smarts); }

// Converts a feature number to its bit through GetFeatureBit, so tests can name features 0–139
// instead of bit positions.
bool FeatureSet(const KxSubSearchScreen& s, uint32_t feature) { return s.IsSet(Creator().GetFeatureBit(feature)); }

// 768 distinct bits with a largest of 767 means the registrations use exactly the bits 0 to 767,
// with none doubled and none skipped.
TEST(MoleculeScreenTable, RegistersEveryBitOnceWithoutParseErrors) {
  // An empty message string means every SMARTS in the table parsed without a complaint on stderr.
  EXPECT_EQ(Built().messages, "");
  const KxScreenBitTable& table = Creator().GetBitTable();
  EXPECT_EQ(table.GetRegisteredCount(), 768u);
  const auto descriptions = table.GetDescriptions();
  ASSERT_EQ(descriptions.size(), 768u);
  std::set<uint32_t> bits;
  for (const auto& [text, bit] : descriptions) bits.insert(bit);
  EXPECT_EQ(bits.size(), 768u);
  EXPECT_EQ(*bits.rbegin(), 767u);
  EXPECT_EQ(Creator().GetScreenType().GetName(), "Molecule SubSearch Screen");
  EXPECT_EQ(Creator().GetScreenType().GetBitCount(), 768u);
}

// The first registration of every step (and the last of all): each step
// registers exactly the number of descriptions its range allows.
TEST(MoleculeScreenTable, EachStepStartsAtItsRegistrationNumber) {
  // k is the registration number, that is, the index in kKxMoleculeScreenBitOrder at which the
  // description's bit appears.
  struct Case {
    uint32_t k;
    const char* description;
  };
  const Case cases[] = {
      {0, "carbon fragment 8"},
      {5, "saturated carbon fragment 4"},
      {12, "carbon ring fragment 8"},
      {17, "saturated fragment 8"},
      {24, "4 min neighbors (radius 1) (1X)"},
      {42, "min 10 atoms ring system"},
      {46, "fused ring atoms (1X)"},
      {49, "bridge head atom"},
      {50, "fused ring *1~*~*~*2~*~1~*~*~*~2"},
      {53, "fused ring *1~*~*~*2~*~1~*~*~*~*~2 (1X)"},
      {57, "ring framework *1~*~*~*~*~1~*2~*~*~*~*~2"},
      {71, "3-membered ring "},
      {75, "5-membered ring *1~*~*~*~*~1 (1X)"},
      {78, "5-membered ring N1~C~C~C~C~1"},
      {86, "5-membered ring uncommon"},
      {88, "5-membered ring min 1 hetero (1X)"},
      {96, "5-membered aromatic ring a1:a:a:a:a:1 (1X)"},
      {98, "5-membered aromatic ring n1:c:c:c:c:1"},
      {105, "5-membered aromatic ring uncommon"},
      {107, "5-membered saturated ring *1-*-*-*-*-1 (1X)"},
      {109, "5-membered saturated ring N1-C-C-C-C-1"},
      {112, "5-membered saturated ring uncommon"},
      {114, "6-membered ring *1~*~*~*~*~*~1 (1X)"},
      {118, "6-membered ring C1~C~C~C~C~C~1"},
      {124, "6-membered ring uncommon"},
      {126, "6-membered ring min 1 hetero (1X)"},
      {134, "6-membered aromatic ring a1:a:a:a:a:a:1 (1X)"},
      {137, "6-membered aromatic ring c1:c:c:c:c:c:1 (1X)"},
      {143, "6-membered aromatic ring uncommon"},
      {145, "6-membered saturated ring *1-*-*-*-*-*-1 (1X)"},
      {147, "6-membered saturated ring C1-C-C-C-C-C-1"},
      {152, "6-membered saturated ring uncommon"},
      {154, "6-membered aliphatic A1=A-A-A-A-A-1"},
      {157, "7-membered ring"},
      {164, "5-membered orto *1~*~*(~*)~*(~*)~*~1 (1X)"},
      {179, "5-membered meta *1~*(~*)~*~*(~*)~*~1 (1X)"},
      {191, "6-membered orto *1~*~*(~*)~*(~*)~*~*~1 (1X)"},
      {209, "6-membered meta *1~*~*(~*)~*~*(~*)~*~1 (1X)"},
      {227, "6-membered para *1~*(~*)~*~*~*(~*)~*~1 (1X)"},
      {244, "ring exo *1~*~*~*~*~1-C (1X)"},
      {348, "triple (1X)"},
      {350, "aliphatic double (1X)"},
      {353, "aliphatic N~*"},
      {364, "charge (+)"},
      {368, "halide (1X)"},
      {371, "Cl"},
      {375, "B "},
      {383, "C pattern C(=C)(-C)-C"},
      {385, "C pattern C~C~C(~C)~C"},
      {398, "N pattern N-C=C"},
      {409, "N pattern C~N(~C)~C"},
      {467, "O pattern O-C-C"},
      {480, "O pattern C~C(~O)~O"},
      {525, "S pattern S~C~S"},
      {527, "S pattern S~C(~C)~C"},
      {539, "NO pattern N-C-O"},
      {544, "NO pattern C~N(~O)~O"},
      {605, "NS pattern S~C(~N)~N"},
      {625, "OS pattern S(~O)(~O)~O"},
      {634, "PO pattern P(~O)(~O)~O"},
      {635, "NOS pattern S(~N)(~O)~O"},
      {648, "halide pattern C~C(~C)~F"},
      {670, "tertiary pattern: C(~*)(~*)~*~N"},
      {682, "tertiary uncommon"},
      {684, "quertenary_patterns: *(~*)(~*)(~*)~*~N"},
      {690, "quaternary uncommon"},
      {692, "'ethane' uncommon"},
      {694, "'propane' C~C~C"},
      {720, "'propane' uncommon"},
      {722, "'butane' [$(C~C~N~C),$(C~C~C~N)]"},
      {767, "'butane' [$(C~C~P~C),$(C~C~C~P),$(C~O~P~S)]"},
      {41, "9 min neighbors (radius 2) (2X)"},
      {45, "min 16 atoms ring system"},
      {48, "fused ring atoms (5X)"},
      {95, "5-membered ring min 1 S"},
      {163, "20-30-membered ring"},
      {171, "5-membered orto rate"},
      {178, "5-membered orto atom *~1*~*~N~*~1~S"},
      {231, "6-membered para: *1~*(~C)~*~*~*(~C)~*~1"},
      {243, "6-membered para atom *~1*~O~*~*~*~1~O"},
      {347, "ring exo [!r0](~[!r0])(~[!r0])~*~*~*~*~[!#6;!#7;!#8;!F;!#16;!Cl;!Br;!I] (1X)"},
      {363, "aliphatic S=*"},
      {374, "I "},
      {382, "metal and ![Na,Mg,Zn,Fe]"},
      {526, "S pattern  C(-C)(-C)-S"},
      {689, "quertenary_patterns: *(~*)(~*)(~*)~*~*~*~O"},
  };
  // The cases are listed out of order at the end, so each entry stands alone. A registration
  // inserted or removed anywhere in the constructor shifts every later k and fails here.
  for (const Case& c : cases) EXPECT_EQ(RegistrationOf(c.description), c.k) << '"' << c.description << '"';
}

// Fixed bits for a sample of texts, and exact-text lookups, which must keep working for screens
// stored earlier.
TEST(MoleculeScreenTable, ListedBitsAndExactTexts) {
  struct Case {
    const char* description;
    uint32_t bit;
  };
  const Case cases[] = {
      {"carbon fragment 8", 300},
      {"carbon fragment 10", 233},
      {"bridge head atom", 666},
      {"5-membered ring N1~C~C~C~C~1", 248},
      {"5-membered orto rate", 546},
      {"ring exo *1~*~*~*~*~1-C (1X)", 493},
      {"triple (1X)", 538},
      {"C pattern C(=C)(-C)-C", 520},
      {"tertiary uncommon", 148},
      {"'propane' C~C~C", 604},
      {"'butane' [$(C~C~P~C),$(C~C~C~P),$(C~O~P~S)]", 727},
  };
  // These bits come from the bit-order table, not from the order of the cases.
  for (const Case& c : cases) EXPECT_EQ(BitOf(c.description), c.bit) << c.description;

  // Blanks, misspellings and rewrites are part of the texts.
  for (const char* text : {"3-membered ring ", "4-membered ring ", "F ", "I ", "B ", "7-membered ring",
                           "S pattern  C(-C)(-C)-S", "'propane' P(~O)~O", "6-membered meta rare",
                           "6-membered para rate", "quaternary uncommon", "'ethane' rare",
                           "ring exo [!r0](~[!r0])(~[!r0])~[!#6;!#7;!#8;!F;!#16;!Cl;!Br;!I] (1X)",
                           "ring exo [!r0](~[!r0])(~[!r0])~[F,Cl,Br,I] (3X)", "aliphatic C=*"}) {
    // FindBit needs an out parameter; only whether it finds the text matters here.
    uint32_t bit = 0;
    EXPECT_TRUE(Creator().GetBitTable().FindBit(text, bit)) << '"' << text << '"';
  }
  // Near misses must not be found. The lookup is by exact text, so adding or dropping a blank, or
  // changing a spelling, gives a key the table does not hold.
  for (const char* text : {"3-membered ring", "F", "I", "B", "7-membered ring ", "S pattern C(-C)(-C)-S",
                           "6-membered meta rate", "quaternary_patterns: *(~*)(~*)(~*)~*~N"}) {
    uint32_t bit = 0;
    EXPECT_FALSE(Creator().GetBitTable().FindBit(text, bit)) << '"' << text << '"';
  }
}

// Feature numbers are the creator's own indices, separate from registration order. Feature 50
// points at registration 71, for example.
TEST(MoleculeScreenTable, FeatureNumbersPointAtTheirTexts) {
  struct Case {
    uint32_t feature;
    const char* description;
  };
  const Case cases[] = {{0, "carbon fragment 8"}, {16, "carbon ring fragment 16"}, {41, "9 min neighbors (radius 2) (2X)"},
                        {50, "3-membered ring "}, {59, "5-membered saturated ring rare"},
                        {61, "5-membered ring min 1 hetero (2X)"}, {81, "6-membered ring min 1 S"},
                        {88, "20-30-membered ring"}, {98, "6-membered para rate"},
                        {100, "C pattern C(~C)(~C)(C)~C (in ring)"}, {119, "O pattern O=C~C~C~C=O"},
                        {126, "S pattern  C(-C)(-C)-S"}, {131, "NO pattern C(-N)(-N)=O"}, {139, "'propane' rare"}};
  // Compares the feature's bit with the bit of the text it was registered under.
  for (const Case& c : cases) EXPECT_EQ(Creator().GetFeatureBit(c.feature), BitOf(c.description)) << c.feature;
  // Feature 140 is never registered, so it keeps the 0 that fills featureBits_ at construction.
  EXPECT_EQ(Creator().GetFeatureBit(140), 0u);
}

// ------------------------------------------------------------- making

TEST(MoleculeScreenMaking, BenzeneSetsItsRingBitsAndNoUncommonOnes) {
  // A six-membered aromatic ring should set some ring bits and leave its uncommon and rare bits
  // clear.
  const KxSubSearchScreen s = MoleculeScreen("c1ccccc1");
  EXPECT_EQ(s.GetSize(), 768u);
  // These bit positions are fixed by the bit-order table.
  for (uint32_t bit : {575u, 531u, 528u, 530u}) EXPECT_TRUE(s.IsSet(bit)) << bit;
  for (uint32_t bit : {553u, 558u}) EXPECT_FALSE(s.IsSet(bit)) << bit;
  // Kekulé input gives the same screen once prepared.
  const KxSubSearchScreen kekule = MoleculeScreen("C1=CC=CC=C1");
  // Every one of the 768 bits must agree, not just the ring bits listed above.
  for (uint32_t bit = 0; bit < 768; ++bit) EXPECT_EQ(kekule.IsSet(bit), s.IsSet(bit)) << bit;
}

// Features 17–41 are the saturated-fragment and neighbourhood registrations. They hold bits that
// neither molecule nor query screens ever set, whatever the input: chains, spiro rings,
// charged-free polar molecules or heavily halogenated ones.
TEST(MoleculeScreenMaking, SaturatedFragmentAndNeighbourBitsStayClear) {
  for (const char* smiles : {"c1ccccc1", "CCCCCCCCCCCCCCCCCCCCCC", "C1CCC2(CC1)CCCCC2", "CN1C=NC2=C1C(=O)N(C(=O)N2C)C",
                             "OC(=O)C(N)(C(F)(F)F)C(Cl)(Br)C(O)(O)O"}) {
    const KxSubSearchScreen s = MoleculeScreen(smiles);
    for (uint32_t f = 17; f <= 41; ++f) EXPECT_FALSE(FeatureSet(s, f)) << smiles << " feature " << f;
  }
  for (const char* smarts : {"c1:c:c:c:c:c:1", "C-C-C-C-C-C-C-C-C-C-C-C", "N(-C)(-C)(-C)-C", "C1-C-C-C2(-C-C-1)-C-C-C-C-C-2"}) {
    const KxSubSearchScreen s = QueryScreen(smarts);
    for (uint32_t f = 17; f <= 41; ++f) EXPECT_FALSE(FeatureSet(s, f)) << smarts << " feature " << f;
  }
}

// The uncommon and rare counting overrides apply to molecules only. The features listed cover
// tertiary, quaternary and 'propane' uncommon/rare, and features 89–98 cover the orto, meta and
// para uncommon/rare pairs.
TEST(MoleculeScreenMaking, CountingOverridesAreMoleculeSideOnly) {
  // A three-membered ring: tertiary, quaternary and propane uncommon/rare.
  const std::vector<uint32_t> branch = {132, 133, 134, 135, 138, 139};
  // A cyclopropyl molecule sets all six branch features.
  const KxSubSearchScreen cyclopropyl = MoleculeScreen("NCC1CC1");
  for (uint32_t f : branch) EXPECT_TRUE(FeatureSet(cyclopropyl, f)) << f;
  const KxSubSearchScreen threeRingQuery = QueryScreen("C1-C-C-1");
  // A query made of the same three-membered ring sets none of them.
  for (uint32_t f : branch) EXPECT_FALSE(FeatureSet(threeRingQuery, f)) << f;
  // A bridged system (norbornane) or a ring atom of heavy degree five or
  // more: all ten orto, meta and para uncommon/rare bits.
  for (const char* smiles : {"C1CC2CCC1C2", "FS1(F)(F)(F)CCCC1"}) {
    const KxSubSearchScreen s = MoleculeScreen(smiles);
    for (uint32_t f = 89; f <= 98; ++f) EXPECT_TRUE(FeatureSet(s, f)) << smiles << ' ' << f;
  }
  // The bridged ring written as a query leaves features 89–98 clear.
  const KxSubSearchScreen bridgedQuery = QueryScreen("C1-C-C2-C-C-1-C-2");
  for (uint32_t f = 89; f <= 98; ++f) EXPECT_FALSE(FeatureSet(bridgedQuery, f)) << f;
}

// An acyclic molecule must set no ring feature.
TEST(MoleculeScreenMaking, ChainMoleculesSetNoRingBits) {
  const KxSubSearchScreen s = MoleculeScreen("CC(C)(C)CC(=O)OCC(N)C(F)(F)F");
  // Features 42–98 run from the ring-system sizes through the para rare feature.
  for (uint32_t f = 42; f <= 98; ++f) EXPECT_FALSE(FeatureSet(s, f)) << f;
  // Ring patterns that have no feature number are checked by the prefix of their text instead.
  for (const auto& [text, bit] : Creator().GetBitTable().GetDescriptions())
    for (const char* prefix : {"fused ring ", "ring framework ", "5-membered", "6-membered", "ring exo "}) {
      // rfind(prefix, 0) == 0 is a starts-with test.
      EXPECT_FALSE(text.rfind(prefix, 0) == 0 && s.IsSet(bit)) << text;
    }
  // What the chain does have.
  for (const char* text : {"saturated carbon fragment 6", "tertiary pattern: C(~*)(~*)~*~O", "O pattern C(-C)(=O)-O",
                           "halide (3X)", "F ", "C pattern C~C(~C)(~C)~C"})
    EXPECT_TRUE(s.IsSet(BitOf(text))) << text;
}

// CheckQuery returns whether a screen can be made for a query. The label only affects what is
// written to stderr.
TEST(MoleculeScreenMaking, QueryChecks) {
  struct Case {
    const char* smarts;
    bool accepted;
    // The exact stderr text expected with the label "q"; empty when the query is accepted.
    const char* warning;  // with the label "q"
  };
  const Case cases[] = {
      {"C-C(=O)-N", true, ""},
      {"CC", false, "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query with undefined bond order!\n"},
      {"c1:c:c:n:c:c:1", true, ""},
      {"c:c", true, ""},  // an aromatic bond needs no order
      {"[H]C", false, "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query with explicit hydrogen!\n"},
      {"[#6,#7]-C", false,
       "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query with undefined atomic number!\n"},
      {"*-C", false,
       "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query with undefined atomic number!\n"},
      {"C~N", false, "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query with undefined bond order!\n"},
      {"[#6;r5]-C", false, "Warning: Molecule SubSearch Screen : 'q' can not be generated for a query!\n"},
  };
  // Each case is checked twice: once with a label, expecting the warning, and once with a null
  // label, expecting the same answer and no output.
  for (const Case& c : cases) {
    {
      kxtest::StderrCapture err;
      EXPECT_EQ(Creator().CheckQuery(*Smarts(c.smarts), "q"), c.accepted) << c.smarts;
      EXPECT_EQ(err.Text(), c.warning) << c.smarts;
    }
    kxtest::StderrCapture quiet;
    // A null label suppresses the warning entirely.
    EXPECT_EQ(Creator().CheckQuery(*Smarts(c.smarts), nullptr), c.accepted) << c.smarts;
    EXPECT_EQ(quiet.Text(), "") << c.smarts;
  }
  // An empty query is invalid; here the label comes first.
  KxQMolHolder empty;
  KxMakeQMol(empty, 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(Creator().CheckQuery(*empty, "q"));
  EXPECT_EQ(err.Text(), "Warning: q : 'Molecule SubSearch Screen' invalid query molecule!\n");
}

// Patterns matched on a query graph see only the elements its atoms store; a
// SMARTS query stores none, so the uncommon and rare rule, which compares
// element-pattern sums with a total, is not run on it.
TEST(MoleculeScreenMaking, UncommonRuleNeedsStoredElements) {
  // Features 136–139 are the 'ethane' and 'propane' uncommon/rare features.
  const KxSubSearchScreen molecule = MoleculeScreen("C=CC=O");
  const KxSubSearchScreen smarts = QueryScreen("C=C-C=O");
  // Third route: a query built from a parsed molecule rather than from SMARTS, so its atoms store
  // their elements.
  const KxSubSearchScreen fromMolecule = [] {
    KxSubSearchScreen s;
    EXPECT_TRUE(KxMakeQueryScreenOf(Creator(), s, *kxtest_screens::MolQuery("C=CC=O"), nullptr));
    return s;
  }();
  for (uint32_t f : {136u, 137u, 138u, 139u}) {
    EXPECT_FALSE(FeatureSet(molecule, f)) << f;
    EXPECT_FALSE(FeatureSet(smarts, f)) << f;
    EXPECT_FALSE(FeatureSet(fromMolecule, f)) << f;
  }
  // A selenium-carbon bond is no common pair: every side calls it uncommon.
  EXPECT_TRUE(FeatureSet(MoleculeScreen("C[Se]C"), 136));
  KxSubSearchScreen rare;
  // A query built from a molecule with C[Se] sets feature 136, because its atoms store their
  // elements.
  ASSERT_TRUE(KxMakeQueryScreenOf(Creator(), rare, *kxtest_screens::MolQuery("C[Se]"), nullptr));
  EXPECT_TRUE(FeatureSet(rare, 136));
  // The same bond written as SMARTS does not set feature 136.
  EXPECT_FALSE(FeatureSet(QueryScreen("C-[Se]"), 136));
}

// A SMARTS query keeps its elements in its expressions only. Its screen
// patterns must see those elements: on its own graph the exocyclic pattern
// "ring atom bonded to an element other than C, N, O, F, S, Cl, Br, I"
// matched every atom, and the query screen held bits its hits lack.
TEST(MoleculeScreenMaking, SmartsQueryScreenHoldsOnlyBitsOfItsHits) {
  // Each pair is a SMARTS query and a SMILES molecule it matches.
  const std::pair<const char*, const char*> cases[] = {
      {"c:1:c:c:c:c:c:1-C", "Cc1ccccc1"},
      {"Br-c1:c:c:c:c:c:1", "Brc1ccccc1"},
      {"O=C(-O-C-C)-c1:c:c:c:o:1", "CCOC(=O)c1ccco1"},
      {"C-C1-C-C-C-C-C-1", "CC1CCCCC1"},
      {"[Se]-c1:c:c:c:c:c:1", "[Se]c1ccccc1"},
  };
  for (const auto& [smarts, smiles] : cases) {
    const KxSubSearchScreen query = QueryScreen(smarts);
    const KxSubSearchScreen molecule = MoleculeScreen(smiles);
    // The match is asserted first, so any bit that is set in the query screen but missing from the
    // molecule screen would wrongly screen out a true hit.
    ASSERT_TRUE(KxSubSearch(*Smarts(smarts)).SingleMatch(*Smiles(smiles))) << smarts;
    uint32_t set = 0;
    // Counts the query's set bits while checking, bit by bit, that each one is also set in the
    // molecule.
    for (uint32_t b = 0; b < query.GetSize(); ++b) {
      set += query.IsSet(b);
      EXPECT_FALSE(query.IsSet(b) && !molecule.IsSet(b)) << smarts << " vs " << smiles << ": bit " << b;
    }
    // Guards against an empty query screen, which would pass the containment check trivially.
    EXPECT_GT(set, 0u) << smarts;
  }
  // The pattern still sees a foreign element the query requires.
  EXPECT_TRUE(QueryScreen("[Se]-c1:c:c:c:c:c:1").IsSet(BitOf("ring exo [!r0](~[!r0])(~[!r0])~[!#6;!#7;!#8;!F;!#16;!Cl;!Br;!I] (1X)")));
}

}  // namespace
