// The feature table of the molecule screen: 768 registrations in their fixed
// order. A registration's position gives its bit through the bit-order
// table, so nothing here may be reordered, renamed or dropped without
// changing the meaning of stored screens.
#include <string>
#include <string_view>

#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_molecule_bit_order.h"
#include "chem/screens/screen_molecule_creator.h"

namespace KxChem {

// Builds neighbourhood texts; for example (4, 1, 1) gives "4 min neighbors (radius 1) (1X)". The
// result must match the registered text character for character, because bits are found by text.
std::string KxScreenNeighbourDescription(unsigned a, unsigned radius, unsigned count) {
  return std::to_string(a) + " min neighbors (radius " + std::to_string(radius) + ") (" + std::to_string(count) +
         "X)";
}

// Stores in featureBits_ whatever bit GetBitTable().GetBit returns for the description. The
// feature number is only an index into featureBits_, a vector of 768 entries, while the bit
// follows from the registration order.
void KxMoleculeSubSearchScreenCreator::RegisterFeature(uint32_t feature, const std::string& description) {
  featureBits_[feature] = GetBitTable().GetBit(description);
}

// Registers the general multi-pattern, one registration per threshold, then one registration per
// named pattern. The uncommon list is only parsed into family.uncommon and takes no registration.
// For the five-membered family this gives 75–77 and 78–85; callers register the uncommon and rare
// features next, at 86 and 87.
void KxMoleculeSubSearchScreenCreator::RegisterRingFamily(RingFamily& family, const std::string& prefix,
                                                          const std::string& general,
                                                          const std::vector<uint32_t>& thresholds,
                                                          const std::vector<std::string>& patterns,
                                                          const std::vector<std::string>& uncommon) {
  // Thresholds {1, 2, 3} give three texts ending "(1X)", "(2X)" and "(3X)", such as "5-membered
  // ring *1~*~*~*~*~1 (1X)".
  KxScreenCreatorAddSmartsMultiPattern(*this, family.general, general, prefix, thresholds);
  // Each text is the prefix plus the SMARTS with element symbols; "[#7]1~[#6]~[#6]~[#6]~[#6]~1"
  // becomes "5-membered ring N1~C~C~C~C~1".
  KxScreenCreatorAddPatterns(*this, family.patterns, prefix, patterns);
  // No *this is passed here, so these patterns get no bits and no registration numbers.
  KxScreenMakePatterns(family.uncommon, uncommon);
}

// Registers, in this order: the general multi-pattern, the named patterns, the uncommon feature,
// the rare feature, then the atom patterns. For the five-membered orto family this gives
// registrations 164–166, 167–169, 170, 171 and 172–178.
void KxMoleculeSubSearchScreenCreator::RegisterSubstitutionFamily(
    SubstitutionFamily& family, const std::string& prefix, const std::string& general,
    const std::vector<uint32_t>& thresholds, const std::string& patternPrefix,
    const std::vector<std::string>& patterns, const std::vector<std::string>& uncommon, uint32_t uncommonFeature,
    const std::string& uncommonText, const std::string& rareText, const std::vector<std::string>& atoms) {
  KxScreenCreatorAddSmartsMultiPattern(*this, family.general, general, prefix, thresholds);
  // patternPrefix can differ from prefix. Only the para family passes a different one, "6-membered
  // para: ", so its pattern texts carry a colon that its general and atom texts lack.
  KxScreenCreatorAddPatterns(*this, family.patterns, patternPrefix, patterns);
  KxScreenMakePatterns(family.uncommon, uncommon);
  // The family keeps only the uncommon feature number; its rare feature is always the next number.
  // Each family therefore needs two consecutive free feature numbers: 89/90, 91/92, 93/94, 95/96
  // and 97/98.
  family.uncommonFeature = uncommonFeature;
  RegisterFeature(uncommonFeature, uncommonText);
  RegisterFeature(uncommonFeature + 1, rareText);
  // Atom texts get "atom " after the prefix, for example "5-membered orto atom *~1*~*~N~*~1~S".
  KxScreenCreatorAddPatterns(*this, family.atoms, prefix + "atom ", atoms);
}

// Registers the description under the feature number and appends the values that decide it to
// tests. Both happen in every call, so each list grows in feature order.
void KxMoleculeSubSearchScreenCreator::RegisterChainTest(std::vector<ChainTest>& tests, uint32_t feature,
                                                         const std::string& description, bool isPath,
                                                         uint32_t centre, const KxScreenNumberList& numbers,
                                                         bool ringOnly) {
  RegisterFeature(feature, description);
  // The number lists mirror their texts. For a path, the list alternates element and bond:
  // {7,1,6,2,6} for "N-C=C". For a neighbour test, centre holds the element and the list holds
  // bond–element pairs: {2,6,1,6,1,6} for "C(=C)(-C)-C". A 0 bond stands where the text has "~".
  tests.push_back({feature, isPath, centre, numbers, ringOnly});
}

// The base receives the type id, the 768-bit size, the bit-order table and the screen name that
// appears in warnings and in GetScreenType(). featureBits_ starts as 768 zeros, so unregistered
// feature numbers read back 0. Each registration below takes the next registration number, and
// that number picks its bit from the bit-order table, so every call must stay in this order.
KxMoleculeSubSearchScreenCreator::KxMoleculeSubSearchScreenCreator()
    : KxSubSearchScreenCreatorBase(KxMoleculeScreenTypeId, 768, 0, 0, kKxMoleculeScreenBitOrder.data(),
                                   "Molecule SubSearch Screen", "0.9.0"),
      featureBits_(768, 0) {
  // Fragment sizes: the largest connected carbon piece, the same over single
  // bonds, over ring bonds; the saturated fragments and the neighbourhood
  // texts hold their bits but are never set.
  for (uint32_t i = 0; i <= 4; ++i) RegisterFeature(i, "carbon fragment " + std::to_string(2 * i + 8));
  // For i = 5 to 11, 2i−6 gives sizes 4 to 16 in steps of 2.
  for (uint32_t i = 5; i <= 11; ++i) RegisterFeature(i, "saturated carbon fragment " + std::to_string(2 * i - 6));
  // For i = 12 to 16, 2i−16 gives ring-fragment sizes 8 to 16.
  for (uint32_t i = 12; i <= 16; ++i) RegisterFeature(i, "carbon ring fragment " + std::to_string(2 * i - 16));
  // For i = 17 to 23, 2i−26 gives 8 to 20. These features, and the neighbourhood features 24–41,
  // hold bits that are never set.
  for (uint32_t i = 17; i <= 23; ++i) RegisterFeature(i, "saturated fragment " + std::to_string(2 * i - 26));
  {
    // Each row gives the atom count, the radius, and the first and last multiplicity; a row
    // registers last−first+1 texts.
    struct Neighbourhood {
      unsigned atoms, radius, first, last;
    };
    // The rows give 2+4+6+4+2 = 18 texts, features 24–41. For example, {6,2,5,8} gives "6 min
    // neighbors (radius 2) (5X)" through "(8X)".
    static constexpr Neighbourhood kNeighbourhoods[] = {{4, 1, 1, 2}, {6, 2, 5, 8}, {7, 2, 1, 6}, {8, 2, 1, 4}, {9, 2, 1, 2}};
    // The counter runs on across rows and ends at 42, where the ring-system features start with
    // fixed numbers. A longer range here would reach numbers that are registered again later, and
    // the later registration would replace the earlier one in featureBits_.
    uint32_t feature = 24;
    for (const Neighbourhood& n : kNeighbourhoods)
      for (unsigned c = n.first; c <= n.last; ++c)
        RegisterFeature(feature++, KxScreenNeighbourDescription(n.atoms, n.radius, c));
  }

  // Ring systems.
  for (uint32_t i = 42; i <= 45; ++i) RegisterFeature(i, "min " + std::to_string(2 * i - 74) + " atoms ring system");
  // 2i−91 gives multiplicities 1, 3 and 5 for features 46–48.
  for (uint32_t i = 46; i <= 48; ++i) RegisterFeature(i, "fused ring atoms (" + std::to_string(2 * i - 91) + "X)");
  RegisterFeature(49, "bridge head atom");
  // fusedRing_ has no feature numbers; its three plain patterns are registrations 50–52.
  KxScreenCreatorAddPatterns(*this, fusedRing_, "fused ring ", {"*1~*~*~*2~*~1~*~*~*~2", "*1~*~*~*2~*~1~*~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~*~2"});
  // Each of these two lines appends two counted texts, "(1X)" and "(2X)", to fusedRing_, taking
  // registrations 53–56.
  KxScreenCreatorAddMultiPattern(*this, fusedRing_, "*1~*~*~*2~*~1~*~*~*~*~2", "fused ring ", {1, 2});
  KxScreenCreatorAddMultiPattern(*this, fusedRing_, "*1~*~*~*~*2~*~1~*~*~*~*~2", "fused ring ", {1, 2});
  // Fourteen ring frameworks, registrations 57–70, with no feature numbers.
  KxScreenCreatorAddPatterns(*this, ringFramework_, "ring framework ", {"*1~*~*~*~*~1~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2"});

  // Small rings.
  RegisterFeature(50, "3-membered ring ");
  // The 3- and 4-membered ring texts for features 50–53 take registrations 71–74. The texts
  // without "min 1 hetero" end in a blank, which the lookup treats as part of the key.
  RegisterFeature(51, "3-membered ring min 1 hetero");
  RegisterFeature(52, "4-membered ring ");
  RegisterFeature(53, "4-membered ring min 1 hetero");

  // Five-membered rings.
  RegisterRingFamily(fiveRing_, "5-membered ring ", "*1~*~*~*~*~1", {1, 2, 3}, {"[#7]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#7]~[#6]~[#6]~1", "[#7]1~[#6]~[#7]~[#7]~[#6]~1", "[#6]1~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#6]~[#6]~1", "[#16]1~[#6]~[#6]~[#6]~[#6]~1"},
                     {"[#7]1~[#6]~[#8]~[#6]~[#6]~1", "[#7]1~[#7]~[#7]~[#7]~[#6]~1", "[#7]1~[#7]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#8]~[#6]~[#6]~1", "[#8]1~[#7]~[#6]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#7]~[#6]~1"});
  // These are registered right after the family, so they take registrations 86 and 87.
  RegisterFeature(54, "5-membered ring uncommon");
  RegisterFeature(55, "5-membered ring rare");
  {
    // Feature numbers and registration order part here. These eight are features 60–67 but
    // registrations 88–95, because features 56–59 belong to the aromatic and saturated families
    // registered afterwards.
    static const char* const kFiveHetero[] = {"5-membered ring min 1 hetero (1X)", "5-membered ring min 1 hetero (2X)", "5-membered ring min 2 hetero", "5-membered ring min 3 hetero", "5-membered ring min 1 N", "5-membered ring min 2 N", "5-membered ring min 1 O", "5-membered ring min 1 S"};
    for (uint32_t i = 0; i < 8; ++i) RegisterFeature(60 + i, kFiveHetero[i]);
  }
  // The aromatic five-membered family takes registrations 96–97 (general) and 98–104 (patterns),
  // then 105 and 106 for features 56 and 57.
  RegisterRingFamily(aromaticFiveRing_, "5-membered aromatic ring ", "a1:a:a:a:a:1", {1, 2}, {"n1:c:c:c:c:1", "n1:n:c:c:c:1", "n1:c:n:c:c:1", "n1:c:n:n:c:1", "o1:c:c:c:c:1", "s1:c:c:c:c:1", "s1:c:n:c:c:1"},
                     {"n1:c:o:c:c:1", "n1:o:c:n:c:1", "n1:n:n:n:c:1", "n1:n:n:c:c:1", "o1:n:c:c:c:1", "s1:c:n:n:c:1"});
  RegisterFeature(56, "5-membered aromatic ring uncommon");
  RegisterFeature(57, "5-membered aromatic ring rare");
  // The saturated five-membered family takes registrations 107–108 and 109–111, then 112 and 113
  // for features 58 and 59.
  RegisterRingFamily(saturatedFiveRing_, "5-membered saturated ring ", "*1-*-*-*-*-1", {1, 2}, {"[#7]1-[#6]-[#6]-[#6]-[#6]-1", "[#6]1-[#6]-[#6]-[#6]-[#6]-1", "[#8]1-[#6]-[#6]-[#6]-[#6]-1"},
                     {"[#7]1-[#6]-[#7]-[#6]-[#6]-1", "[#8]1-[#6]-[#8]-[#6]-[#6]-1", "[#16]1-[#6]-[#7]-[#6]-[#6]-1", "[#16]1-[#6]-[#6]-[#6]-[#6]-1"});
  RegisterFeature(58, "5-membered saturated ring uncommon");
  RegisterFeature(59, "5-membered saturated ring rare");

  // Six-membered rings; the counted benzene pattern leads the aromatic list.
  RegisterRingFamily(sixRing_, "6-membered ring ", "*1~*~*~*~*~*~1", {1, 2, 3, 4}, {"[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#7]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#7]~[#6]~[#6]~1"},
                     {"[#7]1~[#7]~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#8]~[#6]~[#6]~1", "[#16]1~[#6]~[#6]~[#7]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#6]~[#6]~[#6]~1"});
  // Registrations 124 and 125; the family before them took 114–117 and 118–123.
  RegisterFeature(68, "6-membered ring uncommon");
  RegisterFeature(69, "6-membered ring rare");
  {
    static const char* const kSixHetero[] = {"6-membered ring min 1 hetero (1X)", "6-membered ring min 1 hetero (2X)", "6-membered ring min 2 hetero (1X)", "6-membered ring min 3 hetero (1X)", "6-membered ring min 1 N", "6-membered ring min 2 N", "6-membered ring min 1 O", "6-membered ring min 1 S"};
    // Features 74–81, registrations 126–133; features 70–73 are registered further down.
    for (uint32_t i = 0; i < 8; ++i) RegisterFeature(74 + i, kSixHetero[i]);
  }
  // Built by hand instead of through RegisterRingFamily, so that a counted benzene pattern can
  // lead the pattern list. The general pattern takes registrations 134–136.
  KxScreenCreatorAddSmartsMultiPattern(*this, aromaticSixRing_.general, "a1:a:a:a:a:a:1", "6-membered aromatic ring ",
                                       {1, 2, 3});
  // Three counted texts, 137–139, such as "6-membered aromatic ring c1:c:c:c:c:c:1 (1X)". They are
  // placed in patterns ahead of the plain patterns.
  KxScreenCreatorAddMultiPattern(*this, aromaticSixRing_.patterns, "c1:c:c:c:c:c:1", "6-membered aromatic ring ",
                                 {1, 2, 3});
  // Registrations 140–142.
  KxScreenCreatorAddPatterns(*this, aromaticSixRing_.patterns, "6-membered aromatic ring ", {"n1:c:c:c:c:c:1", "n1:c:n:c:c:c:1", "n1:c:c:n:c:c:1"});
  // Uncommon patterns take no bits, as in RegisterRingFamily.
  KxScreenMakePatterns(aromaticSixRing_.uncommon, {"o1:c:c:c:c:c:1", "n1:c:c:o:c:c:1", "n1:n:c:c:c:c:1", "o1:c:c:o:c:c:1", "s1:c:c:n:c:c:1", "s1:c:n:c:c:c:1"});
  // Registrations 143 and 144.
  RegisterFeature(70, "6-membered aromatic ring uncommon");
  RegisterFeature(71, "6-membered aromatic ring rare");
  // Registrations 145–146 (general) and 147–151 (patterns).
  RegisterRingFamily(saturatedSixRing_, "6-membered saturated ring ", "*1-*-*-*-*-*-1", {1, 2}, {"[#6]1-[#6]-[#6]-[#6]-[#6]-[#6]-1", "[#7]1-[#6]-[#6]-[#6]-[#6]-[#6]-1", "[#8]1-[#6]-[#6]-[#6]-[#6]-[#6]-1", "[#7]1-[#6]-[#6]-[#7]-[#6]-[#6]-1", "[#8]1-[#6]-[#6]-[#7]-[#6]-[#6]-1"},
                     {"[#7]1-[#6]-[#7]-[#6]-[#6]-[#6]-1", "[#7]1-[#7]-[#6]-[#6]-[#6]-[#6]-1", "[#8]1-[#6]-[#6]-[#8]-[#6]-[#6]-1", "[#16]1-[#6]-[#6]-[#7]-[#6]-[#6]-1", "[#16]1-[#6]-[#7]-[#6]-[#6]-[#6]-1"});
  // Registrations 152 and 153.
  RegisterFeature(72, "6-membered saturated ring uncommon");
  RegisterFeature(73, "6-membered saturated ring rare");
  // sixAliphatic_ takes registrations 154–156 and has no feature numbers.
  KxScreenCreatorAddPatterns(*this, sixAliphatic_, "6-membered aliphatic ", {"A1=A-A-A-A-A-1", "A1=A-A=A-A-A-1", "A1=A-A-A=A-A-1"});

  // Larger rings.
  {
    // Unlike the 3- and 4-membered texts, these texts have no trailing blank, and the tests
    // require exactly that.
    static const char* const kLarge[] = {"7-membered ring", "8-membered ring", "9-membered ring", "10-12-membered ring", "13-15-membered ring", "16-19-membered ring", "20-30-membered ring"};
    // Features 82–88, registrations 157–163.
    for (uint32_t i = 0; i < 7; ++i) RegisterFeature(82 + i, kLarge[i]);
  }

  // Ring substitution: neighbouring and 1,3 / 1,4 substituents.
  RegisterSubstitutionFamily(fiveOrto_, "5-membered orto ", "*1~*~*(~*)~*(~*)~*~1", {1, 2, 3}, "5-membered orto ",
                             {"*1~*~*(~[#6])~*(~[#6])~*~1", "*1~*~*(~[#8])~*(~[#6])~*~1", "*1~*~*(~[#7])~*(~[#6])~*~1"},
                             {"*1~*~*(~[#8])~*(~[#8])~*~1", "*1~*~*(~[#8])~*(~[#7])~*~1", "*1~*~*(~[#6])~*(~[#16])~*~1"}, 89,
                             "5-membered orto uncommon", "5-membered orto rate",
                             {"*~1*~*~[#7]~*~1~[#6]", "*~1*~*~[#8]~*~1~[#6]", "*~1*~*~[#7]~*~1~[#7]", "*~1*~*~[#7]~*~1~[#8]", "*~1*~*~[#16]~*~1~[#6]", "*~1*~*~[#16]~*~1~[#7]", "*~1*~*~[#7]~*~1~[#16]"});
  // Registrations 179–190, with features 91 and 92.
  RegisterSubstitutionFamily(fiveMeta_, "5-membered meta ", "*1~*(~*)~*~*(~*)~*~1", {1, 2, 3}, "5-membered meta ",
                             {"*1~*(~[#6])~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*(~[#6])~*~1"},
                             {"*1~*(~[#8])~*~*(~[#8])~*~1", "*1~*(~[#8])~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*(~[#16])~*~1"}, 91,
                             "5-membered meta uncommon", "5-membered meta rate",
                             {"*~1*~[#7]~*~*(~[#6])~1", "*~1*~[#8]~*~*(~[#6])~1", "*~1*~[#16]~*~*(~[#6])~1", "*~1*~[#7]~*~*(~[#7])~1"});
  // Registrations 191–208, with features 93 and 94.
  RegisterSubstitutionFamily(sixOrto_, "6-membered orto ", "*1~*~*(~*)~*(~*)~*~*~1", {1, 2, 3, 4}, "6-membered orto ",
                             {"*1~*~*(~[#6])~*(~[#6])~*~*~1", "*1~*~*(~[#8])~*(~[#6])~*~*~1", "*1~*~*(~[#7])~*(~[#6])~*~*~1", "*1~*~*(~[#8])~*(~[#8])~*~*~1", "*1~*~*(~[#8])~*(~[#7])~*~*~1", "*1~*~*(~[#7])~*(~[#7])~*~*~1", "*1~*~*(~[#6])~*(~[#16])~*~*~1"},
                             {"*1~*~*(~[#6])~*(~[#17])~*~*~1", "*1~*~*(~[#9])~*(~[#6])~*~*~1", "*1~*~*(~[#7])~*(~[#16])~*~*~1"}, 93,
                             "6-membered orto uncommon", "6-membered orto rate",
                             {"*~1*~*~*~[#7]~*~1~[#6]", "*~1*~*~*~[#8]~*~1~[#6]", "*~1*~*~*~[#7]~*~1~[#7]", "*~1*~*~*~[#8]~*~1~[#8]", "*~1*~*~*~[#7]~*~1~[#8]"});
  // Registrations 209–226, with features 95 and 96. This family's rare text ends in "rare",
  // whereas the other four families end theirs in "rate"; each text is a lookup key exactly as
  // written.
  RegisterSubstitutionFamily(sixMeta_, "6-membered meta ", "*1~*~*(~*)~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered meta ",
                             {"*1~*~*(~[#6])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#6])~*~1", "*1~*~*(~[#7])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#8])~*~1", "*1~*~*(~[#8])~*~*(~[#7])~*~1", "*1~*~*(~[#7])~*~*(~[#7])~*~1", "*1~*~*(~[#6])~*~*(~[#16])~*~1"},
                             {"*1~*~*(~[#6])~*~*(~[#17])~*~1", "*1~*~*(~[#9])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#16])~*~1", "*1~*~*(~[#7])~*~*(~[#17])~*~1", "*1~*~*(~[#7])~*~*(~[#16])~*~1", "*1~*~*(~[#6])~*~*(~[#35])~*~1", "*1~*~*(~[#9])~*~*(~[#7])~*~1"}, 95,
                             "6-membered meta uncommon", "6-membered meta rare",
                             {"*~1*~*~[#7]~*~*~1~[#6]", "*~1*~*~[#7]~*~*~1~[#7]", "*~1*~*~[#8]~*~*~1~[#6]", "*~1*~*~[#7]~*~*~1~[#8]", "*~1*~*~[#8]~*~*~1~[#8]"});
  // Registrations 227–243, with features 97 and 98.
  RegisterSubstitutionFamily(sixPara_, "6-membered para ", "*1~*(~*)~*~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered para: ",
                             {"*1~*(~[#6])~*~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*~*(~[#8])~*~1", "*1~*(~[#8])~*~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*~*(~[#16])~*~1"},
                             {"*1~*(~[#6])~*~*~*(~[#17])~*~1", "*1~*(~[#9])~*~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*~*(~[#7])~*~1", "*1~*(~[#9])~*~*~*(~[#7])~*~1", "*1~*(~[#7])~*~*~*(~[#16])~*~1"}, 97,
                             "6-membered para uncommon", "6-membered para rate",
                             {"*~1*~[#7]~*~*~*~1~[#6]", "*~1*~[#7]~*~*~*~1~[#8]", "*~1*~[#7]~*~*~*~1~[#7]", "*~1*~[#8]~*~*~*~1~[#6]", "*~1*~[#8]~*~*~*~1~[#8]"});

  // Exocyclic bonds and atoms a few bonds out of a ring.
  {
    // A SMARTS and its count thresholds; each threshold becomes one registration.
    struct Exo {
      const char* smarts;
      std::vector<uint32_t> thresholds;
    };
    // The table yields registrations 244–347 in table order, each text being "ring exo " plus the
    // pattern and its count.
    static const Exo kExocyclic[] = {{"*1~*~*~*~*~1-C", {1, 2, 3}}, {"*1~*~*~*~*~1=C", {1}}, {"*1~*~*~*~*~1:c", {1, 2, 3}}, {"*1~*~*~*~*~*~1-C", {1, 2, 3}}, {"*1~*~*~*~*~*~1=C", {1}}, {"*1~*~*~*~*~*~1:c", {1, 2, 3}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])-C", {1, 2, 3}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])=C", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0]):c", {1}}, {"*1~*~*~*~*~1-N", {1, 2}}, {"*1~*~*~*~*~1:n", {1}}, {"*1~*~*~*~*~*~1-N", {1, 2, 3}}, {"*1~*~*~*~*~*~1:n", {1, 2, 3}}, {"[r5,r6](~[!r0])(~[!r0])=N", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])-N", {1, 2}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])=N", {1}}, {"*1~*~*~*~*~1-O", {1, 2}}, {"*1~*~*~*~*~1=O", {1, 2}}, {"*1~*~*~*~*~*~1-O", {1, 2, 3}}, {"*1~*~*~*~*~*~1=O", {1, 2}}, {"[!r0](~[!r0])(~[!r0]):o", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])-O", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])=O", {1}}, {"*1~*~*~*~*~1-S", {1}}, {"*1~*~*~*~*~*~1-S", {1}}, {"[!r0](~[!r0])(~[!r0])-S", {1, 2}}, {"[!r0](~[!r0])(~[!r0])=S", {1}}, {"[!r0](~[!r0])(~[!r0]):s", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#16]", {1}}, {"[!r0](~[!r0])(~[!r0])~[#9,#17,#35,#53]", {1, 2, 3}}, {"[!r0](~[!r0])(~[!r0])~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", {1, 2}}, {"*1~*~*~*~*~1~*~[#7]", {1}}, {"*1~*~*~*~*~1~*~*~[#7]", {1}}, {"*1~*~*~*~*~1~*~*~*~[#7]", {1}}, {"*1~*~*~*~*~1~*~*~*~*~[#7]", {1}}, {"*1~*~*~*~*~*~1~*~[#7]", {1}}, {"*1~*~*~*~*~*~1~*~*~[#7]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~[#7]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~*~[#7]", {1}}, {"*1~*~*~*~*~1~*~[#8]", {1}}, {"*1~*~*~*~*~1~*~*~[#8]", {1}}, {"*1~*~*~*~*~1~*~*~*~[#8]", {1}}, {"*1~*~*~*~*~1~*~*~*~*~[#8]", {1}}, {"*1~*~*~*~*~*~1~*~[#8]", {1}}, {"*1~*~*~*~*~*~1~*~*~[#8]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~[#8]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~*~[#8]", {1}}, {"*1~*~*~*~*~1~*~[#16]", {1}}, {"*1~*~*~*~*~1~*~*~[#16]", {1}}, {"*1~*~*~*~*~1~*~*~*~[#16]", {1}}, {"*1~*~*~*~*~1~*~*~*~*~[#16]", {1}}, {"*1~*~*~*~*~*~1~*~[#16]", {1}}, {"*1~*~*~*~*~*~1~*~*~[#16]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~[#16]", {1}}, {"*1~*~*~*~*~*~1~*~*~*~*~[#16]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[#7]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~[#7]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~[#7]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~*~[#7]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[#8]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~[#8]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~[#8]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~*~[#8]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[#16]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~[#16]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~[#16]", {1}}, {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~*~[#16]", {1}}, {"[!r0](~[!r0])(~[!r0])~*~[#9,#17,#35,#53]", {1, 2}}, {"[!r0](~[!r0])(~[!r0])~*~*~[#9,#17,#35,#53]", {1, 2}}, {"[!r0](~[!r0])(~[!r0])~*~*~*~[#9,#17,#35,#53]", {1, 2}}, {"[!r0](~[!r0])(~[!r0])~*~*~*~*~[#9,#17,#35,#53]", {1, 2}}, {"[!r0](~[!r0])(~[!r0])~*~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", {1}}, {"[!r0](~[!r0])(~[!r0])~*~*~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", {1}}, {"[!r0](~[!r0])(~[!r0])~*~*~*~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", {1}}, {"[!r0](~[!r0])(~[!r0])~*~*~*~*~[!#6;!#7;!#8;!#9;!#16;!#17;!#35;!#53]", {1}}};
    for (const Exo& e : kExocyclic) {
      // All entries go into exocyclic_, one multi-pattern per entry.
      KxScreenCreatorAddMultiPattern(*this, exocyclic_, e.smarts, "ring exo ", e.thresholds);
      // One flag per table entry rather than per threshold, so it lines up with the entries of
      // exocyclic_. The flag is set when the SMARTS starts with "[r3,r4,r7,r8]"; rfind(…, 0) == 0
      // is a starts-with test.
      exocyclicOddRing_.push_back(std::string_view(e.smarts).rfind("[r3,r4,r7,r8]", 0) == 0);
    }
  }

  // Bonds, charges and elements.
  bondSetters_.push_back(std::make_unique<KxScreenTripleBondSetter>(KxScreenCreatorAddCountBits(*this, "triple", {1, 2})));
  // Registrations 350–352 for "aliphatic double" with three thresholds, and a setter built with
  // bond order 2.
  bondSetters_.push_back(std::make_unique<KxScreenAliphaticBondSetter>(
      2, 0, 0, KxScreenCreatorAddCountBits(*this, "aliphatic double", {1, 2, 3})));
  {
    // Bond order, atomic number, and the SMARTS tail after the number.
    struct Bond {
      uint32_t order, element;
      const char* tail;
    };
    // The tail's leading "]" closes the "[#n" bracket, and orders 0, 1 and 2 come with "~", "-"
    // and "=". The eleven entries are registrations 353–363.
    static constexpr Bond kBonds[] = {{0, 7, "]~*"},  {0, 8, "]~*"},  {0, 16, "]~*"}, {0, 15, "]~*"},
                                      {1, 7, "]-*"},  {1, 8, "]-*"},  {1, 16, "]-*"}, {2, 6, "]=*"},
                                      {2, 7, "]=*"},  {2, 8, "]=*"},  {2, 16, "]=*"}};
    for (const Bond& b : kBonds) {
      // For example, {0, 7, "]~*"} gives "[#7]~*", whose description is "aliphatic N~*"; {2, 16,
      // "]=*"} gives "aliphatic S=*".
      const std::string text =
          "aliphatic " + KxScreenSmartsDescription("[#" + std::to_string(b.element) + b.tail);
      bondSetters_.push_back(std::make_unique<KxScreenAliphaticBondSetter>(
          b.order, b.element, 0, KxScreenCreatorAddCountBits(*this, text, {1})));
    }
  }
  // Charge and atomic number go to each setter; the four texts are registrations 364–367.
  chargeSetters_.push_back(std::make_unique<KxScreenChargeSetter>(1, 0, KxScreenCreatorAddCountBits(*this, "charge (+)", {1})));
  chargeSetters_.push_back(std::make_unique<KxScreenChargeSetter>(-1, 0, KxScreenCreatorAddCountBits(*this, "charge (-)", {1})));
  chargeSetters_.push_back(std::make_unique<KxScreenChargeSetter>(1, 7, KxScreenCreatorAddCountBits(*this, "[N+]", {1})));
  chargeSetters_.push_back(std::make_unique<KxScreenChargeSetter>(-1, 8, KxScreenCreatorAddCountBits(*this, "[O-]", {1})));
  // Registrations 368–370. This setter is kept on its own, outside the halogen list.
  halideSetter_ = std::make_unique<KxScreenHalideSetter>(KxScreenCreatorAddCountBits(*this, "halide", {1, 2, 3}));
  halogenSetters_.push_back(std::make_unique<KxScreenElementSetter>(17, KxScreenCreatorAddCountBits(*this, "Cl", {1})));
  halogenSetters_.push_back(std::make_unique<KxScreenElementSetter>(35, KxScreenCreatorAddCountBits(*this, "Br", {1})));
  halogenSetters_.push_back(std::make_unique<KxScreenElementSetter>(9, KxScreenCreatorAddCountBits(*this, "F ", {1})));
  halogenSetters_.push_back(std::make_unique<KxScreenElementSetter>(53, KxScreenCreatorAddCountBits(*this, "I ", {1})));
  // "B " is 375 and "Si" is 376.
  elementSetters_.push_back(std::make_unique<KxScreenElementSetter>(5, KxScreenCreatorAddCountBits(*this, "B ", {1})));
  elementSetters_.push_back(std::make_unique<KxScreenElementSetter>(14, KxScreenCreatorAddCountBits(*this, "Si", {1})));
  // These texts are labels; the element sets come from the KxScreen… functions. This entry takes
  // 377 and 378, the next three take 379–381, and the last takes 382.
  elementSetters_.push_back(std::make_unique<KxScreenElementSetSetter>(
      KxScreenRareElements(), KxScreenCreatorAddCountBits(*this, "![H,B,C,N,O,F,P,S,Cl,Br,I]", {1, 2})));
  elementSetters_.push_back(std::make_unique<KxScreenElementSetSetter>(
      KxScreenElementsNotHCNOS(), KxScreenCreatorAddCountBits(*this, "![H,C,N,O,S]", {1})));
  elementSetters_.push_back(std::make_unique<KxScreenElementSetSetter>(
      KxScreenElementsNotHCNO(), KxScreenCreatorAddCountBits(*this, "![H,C,N,O]", {1})));
  elementSetters_.push_back(std::make_unique<KxScreenElementSetSetter>(
      KxScreenElementsNaMgFeZn(), KxScreenCreatorAddCountBits(*this, "[Na,Mg,Zn,Fe]", {1})));
  elementSetters_.push_back(std::make_unique<KxScreenElementSetSetter>(
      KxScreenMetalElementsNotNaMgFeZn(), KxScreenCreatorAddCountBits(*this, "metal and ![Na,Mg,Zn,Fe]", {1})));

  // Chain patterns around carbon, nitrogen, oxygen and sulphur: named
  // features decided by a path or a neighbour test, then SMARTS patterns.
  RegisterChainTest(carbonTests_, 99, "C pattern C(=C)(-C)-C", false, 6, {2, 6, 1, 6, 1, 6}, false);
  // Features 99 and 100 are registrations 383 and 384. ringOnly is true exactly for the texts
  // marked "(in ring)".
  RegisterChainTest(carbonTests_, 100, "C pattern C(~C)(~C)(C)~C (in ring)", false, 6, {0, 6, 0, 6, 0, 6, 0, 6}, true);
  // Thirteen carbon patterns, registrations 385–397, with no feature numbers.
  KxScreenCreatorAddPatterns(*this, carbon_, "C pattern ", {"[#6]~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#6]~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])~[#6]~[#6]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#6]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#6]~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#6]~[#6]"});
  // Features 101–111 are registrations 398–408. The first five are paths, written from their first
  // atom.
  RegisterChainTest(nitrogenTests_, 101, "N pattern N-C=C", true, 0, {7, 1, 6, 2, 6}, false);
  RegisterChainTest(nitrogenTests_, 102, "N pattern N-C-N", true, 0, {7, 1, 6, 1, 7}, false);
  RegisterChainTest(nitrogenTests_, 103, "N pattern N-C=N", true, 0, {7, 1, 6, 2, 7}, false);
  RegisterChainTest(nitrogenTests_, 104, "N pattern C-N-N", true, 0, {6, 1, 7, 1, 7}, false);
  RegisterChainTest(nitrogenTests_, 105, "N pattern C-N=N", true, 0, {6, 1, 7, 2, 7}, false);
  // A neighbour test centred on carbon: single bond to C, single bond to C, single bond to N.
  RegisterChainTest(nitrogenTests_, 106, "N pattern C(-C)(-C)-N", false, 6, {1, 6, 1, 6, 1, 7}, false);
  RegisterChainTest(nitrogenTests_, 107, "N pattern C(=C)(-C)-N", false, 6, {2, 6, 1, 6, 1, 7}, false);
  RegisterChainTest(nitrogenTests_, 108, "N pattern C(~C)(~C)=N", false, 6, {0, 6, 0, 6, 2, 7}, false);
  RegisterChainTest(nitrogenTests_, 109, "N pattern C(~C)(~C)~N (in ring)", false, 6, {0, 6, 0, 6, 0, 7}, true);
  RegisterChainTest(nitrogenTests_, 110, "N pattern C(~C)(~N)~N (in ring)", false, 6, {0, 6, 0, 7, 0, 7}, true);
  RegisterChainTest(nitrogenTests_, 111, "N pattern N(~C)(~C)~C (in ring)", false, 7, {0, 6, 0, 6, 0, 6}, true);
  // 58 nitrogen patterns, registrations 409–466.
  KxScreenCreatorAddPatterns(*this, nitrogen_, "N pattern ", {"[#6]~[#7](~[#6])~[#6]", "[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6])~[#7]", "[#6](~[#7])(~[#7])~[#7]", "[#6]~[#7](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#7])~[#7]~[#7]", "[#6]~[#7]~[#7]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#7]", "[#6](~[#6]~[#7]~[#7])~[#7]", "[#6](~[#7])~[#7]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#7]", "[#6]~[#6]~[#7]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6]~[#6]~[#7]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#6]", "[#6]~[#6](~[#7])~[#7]~[#6]", "[#6](~[#6]~[#6]~[#7]~[#6])", "[#6]~[#6](~[#6]~[#7])~[#7]", "[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6]~[#7])~[#7]", "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#7]", "[#6]~[#7]~[#7](~[#6])~[#6]", "[#6]~[#6]~[#7](~[#6])~[#7]", "[#6](~[#6](~[#7])~[#7])~[#7]", "[#6]~[#6]~[#7]~[#7]~[#7]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#7]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#7]", "[#6]~[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6]~[#6]~[#7])~[#7]", "[#6](~[#6]~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#7]", "[#6]~[#6](~[#6]~[#7])~[#7]~[#6]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#7]", "[#6]~[#7](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#6]~[#7](~[#6])~[#6]~[#6]", "[#6]~[#6]~[#6]~[#7](~[#6])~[#6]", "[#6]~[#7]~[#6]~[#7](~[#6])~[#6]", "[#6](~[#6]~[#7]~[#6]~[#7])~[#7]", "[#6]~[#6](~[#7]~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#7])~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#7]"});
  // Features 112–124 are registrations 467–479.
  RegisterChainTest(oxygenTests_, 112, "O pattern O-C-C", true, 0, {8, 1, 6, 1, 6}, false);
  RegisterChainTest(oxygenTests_, 113, "O pattern O-C=C", true, 0, {8, 1, 6, 2, 6}, false);
  RegisterChainTest(oxygenTests_, 114, "O pattern O-C-O", true, 0, {8, 1, 6, 1, 8}, false);
  RegisterChainTest(oxygenTests_, 115, "O pattern O-C=O", true, 0, {8, 1, 6, 2, 8}, false);
  RegisterChainTest(oxygenTests_, 116, "O pattern O=C-C=C", true, 0, {8, 2, 6, 1, 6, 2, 6}, false);
  RegisterChainTest(oxygenTests_, 117, "O pattern O-C-C-O", true, 0, {8, 1, 6, 1, 6, 1, 8}, false);
  RegisterChainTest(oxygenTests_, 118, "O pattern O=C-C=O", true, 0, {8, 2, 6, 1, 6, 2, 8}, false);
  // The longest list, 11 numbers: six atoms joined by five bonds, with "~" written as 0.
  RegisterChainTest(oxygenTests_, 119, "O pattern O=C~C~C~C=O", true, 0, {8, 2, 6, 0, 6, 0, 6, 0, 6, 2, 8}, false);
  RegisterChainTest(oxygenTests_, 120, "O pattern C(-C)(-C)-O", false, 6, {1, 6, 1, 6, 1, 8}, false);
  RegisterChainTest(oxygenTests_, 121, "O pattern C(-C)(-C)=O", false, 6, {1, 6, 1, 6, 2, 8}, false);
  RegisterChainTest(oxygenTests_, 122, "O pattern C(=C)(-C)-O", false, 6, {2, 6, 1, 6, 1, 8}, false);
  RegisterChainTest(oxygenTests_, 123, "O pattern C(-C)(=O)-O", false, 6, {1, 6, 2, 8, 1, 8}, false);
  RegisterChainTest(oxygenTests_, 124, "O pattern C(~C)(~C)~O (in ring)", false, 6, {0, 6, 0, 6, 0, 8}, true);
  // 45 oxygen patterns, registrations 480–524.
  KxScreenCreatorAddPatterns(*this, oxygen_, "O pattern ", {"[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6](~[#8])~[#8]~[#6]", "[#6]~[#6]~[#8]~[#6]~[#6]", "[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#8]", "[#8]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6](~[#6](~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6]~[#6](~[#6])(~[#8])~[#8]", "[#6]~[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#8]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6](~[#6](~[#6]~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]~[#8]", "[#6]~[#6](~[#6])~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#8]", "[#6]~[#6](~[#6](~[#6])~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#8])~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6]~[#8]~[#6](~[#6])~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]~[#6]", "[#6]~[#6]~[#8]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#8]"});
  // Features 125 and 126 are registrations 525 and 526.
  RegisterChainTest(sulphurTests_, 125, "S pattern S~C~S", true, 0, {16, 0, 6, 0, 16}, false);
  // This text has two blanks after "S pattern", and the tests look it up with both.
  RegisterChainTest(sulphurTests_, 126, "S pattern  C(-C)(-C)-S", false, 6, {1, 6, 1, 6, 1, 16}, false);
  // Registrations 527–538.
  KxScreenCreatorAddPatterns(*this, sulphur_, "S pattern ", {"[#16]~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]", "[#16]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]~[#6]", "[#16]~[#6](~[#6]~[#6])~[#6]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]~[#6]"});
  // Features 127–131 are registrations 539–543.
  RegisterChainTest(nitrogenOxygenTests_, 127, "NO pattern N-C-O", true, 0, {7, 1, 6, 1, 8}, false);
  RegisterChainTest(nitrogenOxygenTests_, 128, "NO pattern N-C=O", true, 0, {7, 1, 6, 2, 8}, false);
  RegisterChainTest(nitrogenOxygenTests_, 129, "NO pattern O-N-C", true, 0, {8, 1, 7, 1, 6}, false);
  RegisterChainTest(nitrogenOxygenTests_, 130, "NO pattern C(-C)(=O)-N", false, 6, {1, 6, 2, 8, 1, 7}, false);
  RegisterChainTest(nitrogenOxygenTests_, 131, "NO pattern C(-N)(-N)=O", false, 6, {1, 7, 1, 7, 2, 8}, false);
  // 61 patterns, registrations 544–604.
  KxScreenCreatorAddPatterns(*this, nitrogenOxygen_, "NO pattern ", {"[#6]~[#7](~[#8])~[#8]", "[#6](~[#7])(~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]", "[#6](~[#7])(~[#7])~[#8]", "[#7]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#8]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#6]~[#6]~[#8]~[#6]~[#7]", "[#6]~[#6](~[#7]~[#7])~[#8]", "[#6]~[#7]~[#6]~[#8]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#8]", "[#6]~[#7]~[#6](~[#8])~[#8]", "[#6]~[#7]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#7]~[#8]", "[#6]~[#6](~[#6])~[#7]~[#8]", "[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#7]", "[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#7])~[#8]", "[#6](~[#6]~[#7])~[#6]~[#8]", "[#6](~[#6](~[#7])~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]~[#6]", "[#6](~[#7]~[#6]~[#8])~[#8]", "[#6](~[#7])~[#7]~[#6]~[#8]", "[#6](~[#6](~[#7])~[#8])~[#7]", "[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#8]", "[#6](~[#6]~[#8])~[#7]~[#7]", "[#6](~[#6]~[#7]~[#8])~[#7]", "[#6]~[#7]~[#6]~[#6]~[#6]~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#7]", "[#6]~[#6](~[#6](~[#6])~[#8])~[#7]", "[#6]~[#7]~[#6]~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6](~[#6]~[#7])~[#8]", "[#6](~[#6]~[#7]~[#6]~[#8])~[#7]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#6]~[#8]", "[#6]~[#6](~[#7](~[#6])~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#8])~[#7]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#8]", "[#6]~[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#7]", "[#6]~[#6](~[#6](~[#8])~[#8])~[#7]", "[#6](~[#6]~[#7])~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6](~[#7])~[#8])~[#7]"});
  // Registrations 605–624.
  KxScreenCreatorAddPatterns(*this, nitrogenSulphur_, "NS pattern ", {"[#16]~[#6](~[#7])~[#7]", "[#16](~[#6])~[#6]~[#7]", "[#16]~[#6](~[#6])~[#7]", "[#16]~[#7](~[#6])~[#6]", "[#16](~[#6])~[#6](~[#7])~[#7]", "[#16]~[#6]~[#6](~[#6])~[#7]", "[#16](~[#6]~[#6]~[#7]~[#6])", "[#16]~[#6]~[#7]~[#6]~[#6]", "[#16](~[#6]~[#6])~[#7]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#7]", "[#16]~[#6]~[#7](~[#6])~[#6]", "[#16]~[#6](~[#6])~[#7]~[#6]", "[#16](~[#6](~[#6])~[#6])~[#7]", "[#16](~[#6])~[#6]~[#7]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#7]", "[#16]~[#6]~[#6]~[#6]~[#7]", "[#16](~[#6])~[#6]~[#6]~[#7]", "[#16]~[#7]~[#6](~[#6])~[#6]", "[#16]~[#6](~[#6]~[#6])~[#7]", "[#16]~[#7]~[#6]~[#6]~[#6]"});
  // Registrations 625–633.
  KxScreenCreatorAddPatterns(*this, oxygenSulphur_, "OS pattern ", {"[#16](~[#8])(~[#8])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#16](~[#6])~[#6]~[#6]~[#8]", "[#16](~[#6](~[#6])~[#6])~[#8]", "[#16]~[#6]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#6])~[#8]", "[#16](~[#6])(~[#6])~[#8]", "[#16]~[#6](~[#6])~[#6]~[#8]", "[#16]~[#6](~[#6]~[#7])~[#7]"});
  // Registration 634.
  KxScreenCreatorAddPatterns(*this, phosphorusOxygen_, "PO pattern ", {"[#15](~[#8])(~[#8])~[#8]"});
  // Registrations 635–647.
  KxScreenCreatorAddPatterns(*this, nitrogenOxygenSulphur_, "NOS pattern ", {"[#16](~[#7])(~[#8])~[#8]", "[#16](~[#6])(~[#7])~[#8]", "[#7](~[#8])(~[#8])~[#16]", "[#16]~[#6]~[#7]~[#6]~[#8]", "[#16](~[#7]~[#6]~[#6])~[#8]", "[#16](~[#6]~[#6])(~[#7])~[#8]", "[#16]~[#7]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#7])~[#8]", "[#16](~[#7](~[#6])~[#6])~[#8]", "[#16]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#16]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#16]~[#6]~[#7]~[#6]~[#6]~[#8]", "[#7]~[#6]~[#16]~[#6]~[#6]~[#7]"});
  // Registrations 648–669.
  KxScreenCreatorAddPatterns(*this, halide_, "halide pattern ", {"[#6]~[#6](~[#6])~[#9]", "[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]", "[#6]~[#6]~[#6]~[#6]~[#9]", "[#6]~[#6](~[#6])~[#6]~[#9]", "[#6]~[#6]~[#6](~[#6])~[#9]", "[#6]~[#6](~[#9])(~[#9])~[#9]", "[#6]~[#6]~[#6](~[#9])~[#9]", "[#6]~[#7]~[#6]~[#6]~[#9]", "[#17]~[#6](~[#6])~[#6]", "[#17]~[#6](~[#6])(~[#7])", "[#17]~[#6]~[#7]~[#6]~[#6]", "[#17]~[#6]~[#6]~[#6]~[#6]", "[#17]~[#6]~[#6]~[#6]~[#7]", "[#17]~[#6]~[#6](~[#6])~[#6]", "[#17]~[#6]~[#6]~[#7]~[#6]", "[#17]~[#6](~[#6]~[#6])~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]", "[#35]~[#6]~[#6]~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#7]", "[#35]~[#6]~[#6](~[#6])~[#7]"});

  // Branching: tertiary and quaternary atoms with a nitrogen or an oxygen a
  // few bonds away, each template with its first placeholder replaced.
  for (const char* first : {"[#6]", "[#7]"})
    for (const char* second : {"[#7]", "[#8]"})
      for (const char* tmpl : {"[?1](~*)(~*)~*~[?2]", "[?1](~*)(~*)~*~*~[?2]", "[?1](~*)(~*)~*~*~*~[?2]"}) {
        // The loops give 2 × 2 × 3 = 12 patterns, registrations 670–681, with the template varying
        // fastest. First comes "[#6](~*)(~*)~*~[#7]", described as "tertiary pattern:
        // C(~*)(~*)~*~N".
        std::string smarts = tmpl;
        // The 4 is the length of "[?1]"; each template contains the placeholder exactly once.
        smarts.replace(smarts.find("[?1]"), 4, first);
        smarts.replace(smarts.find("[?2]"), 4, second);
        // One call per pattern, so each pattern takes the next registration in loop order.
        KxScreenCreatorAddPatterns(*this, tertiary_, "tertiary pattern: ", {smarts});
      }
  // Registrations 682 and 683.
  RegisterFeature(132, "tertiary uncommon");
  RegisterFeature(133, "tertiary rare");
  // The common and uncommon lists take no registrations.
  KxScreenMakePatterns(tertiaryCommon_, {"[#6]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6])~[#6]", "[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]", "[#16]~[#6](~[#6])~[#6]", "[#17]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#7])~[#7]", "[#6](~[#7])(~[#7])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#6]~[#6](~[#6])~[#9]", "[#6](~[#7])(~[#7])~[#7]", "[#16](~[#7])(~[#8])~[#8]", "[#16](~[#6])(~[#7])~[#8]", "[#16]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6])~[#7]", "[#6](~[#7])(~[#8])~[#8]", "[#16]~[#6](~[#7])~[#7]", "[#16]~[#7](~[#6])~[#6]", "[#35]~[#6](~[#6])~[#6]", "[#6]~[#7](~[#8])~[#8]"});
  KxScreenMakePatterns(tertiaryUncommon_, {"[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]", "[#16](~[#8])(~[#8])~[#8]", "[#15](~[#8])(~[#8])~[#8]", "[#16](~[#6])(~[#6])~[#8]", "[#53]~[#6](~[#6])~[#6]", "[#15](~[#6])(~[#8])~[#8]", "[#6]~[#7](~[#6])~[#8]", "[#16]~[#6](~[#16])~[#7]"});
  for (const char* element : {"[#7]", "[#8]"})
    for (const char* tmpl : {"*(~*)(~*)(~*)~*~[?]", "*(~*)(~*)(~*)~*~*~[?]", "*(~*)(~*)(~*)~*~*~*~[?]"}) {
      // The 3 is the length of "[?]". Six patterns, registrations 684–689, all with the prefix
      // "quertenary_patterns: " exactly as written here.
      std::string smarts = tmpl;
      smarts.replace(smarts.find("[?]"), 3, element);
      KxScreenCreatorAddPatterns(*this, quaternary_, "quertenary_patterns: ", {smarts});
    }
  // Registrations 690 and 691.
  RegisterFeature(134, "quaternary uncommon");
  RegisterFeature(135, "quaternary rare");
  KxScreenMakePatterns(quaternaryCommon_, {"[#6]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#8]", "[#16](~[#6])(~[#7])(~[#8])~[#8]", "[#6]~[#6](~[#9])(~[#9])~[#9]"});
  KxScreenMakePatterns(quaternaryUncommon_, {"[#6]~[#6](~[#6])(~[#6])~[#7]", "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#8])~[#8]", "[#16](~[#6])(~[#8])(~[#8])~[#8]", "[#15](~[#8])(~[#8])(~[#8])~[#8]", "[#16]~[#6](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#9]", "[#16](~[#6])(~[#6])(~[#8])~[#8]", "[#15](~[#6])(~[#8])(~[#8])~[#8]"});

  // Two-, three- and four-atom patterns.
  KxScreenMakePatterns(ethaneCommon_, {"[#6]~[#6]", "[#6]~[#7]", "[#6]~[#8]", "[#6]~[#9]", "[#6]~[#15]", "[#6]~[#16]", "[#6]~[#17]", "[#6]~[#35]", "[#6]~[#53]", "[#7]~[#7]", "[#7]~[#8]", "[#7]~[#16]", "[#8]~[#15]", "[#8]~[#16]"});
  // The two-atom patterns get no bits of their own; only features 136 and 137 (registrations 692
  // and 693) represent them.
  KxScreenMakePatterns(ethaneUncommon_, {"[#6]~[#5]", "[#6]~[#14]", "[#7]~[#15]", "[#8]~[#8]", "[#15]~[#16]", "[#16]~[#16]"});
  RegisterFeature(136, "'ethane' uncommon");
  RegisterFeature(137, "'ethane' rare");
  // 26 patterns, registrations 694–719.
  KxScreenCreatorAddPatterns(*this, propane_, "'propane' ", {"[#6]~[#6]~[#6]", "[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]", "[#6]~[#8]~[#6]", "[#6](~[#8])~[#8]", "[#6](~[#7])~[#8]", "[#6](~[#7])~[#7]", "[#16]~[#6]~[#6]", "[#17]~[#6]~[#6]", "[#16](~[#6])~[#6]", "[#6]~[#6]~[#9]", "[#6]~[#7]~[#7]", "[#16](~[#8])~[#8]", "[#16](~[#6])~[#8]", "[#16]~[#6]~[#7]", "[#6]~[#7]~[#8]", "[#16](~[#7])~[#8]", "[#16](~[#6])~[#7]", "[#16]~[#7]~[#6]", "[#7](~[#8])~[#8]", "[#6](~[#9])~[#9]", "[#15](~[#8])~[#8]", "[#6]~[#8]~[#7]", "[#7]~[#7]~[#7]", "[#35]~[#6]~[#6]"});
  KxScreenMakePatterns(propaneUncommon_, {"[#15](~[#6])~[#8]", "[#16]~[#6]~[#8]", "[#15]~[#8]~[#6]", "[#16]~[#6]~[#16]", "[#15]~[#6]~[#6]", "[#17]~[#6]~[#7]", "[#16]~[#8]~[#6]", "[#16](~[#7])~[#7]", "[#53]~[#6]~[#6]", "[#16]~[#16]~[#6]", "[#6](~[#8])~[#9]", "[#15]~[#6]~[#7]", "[#15]~[#6]~[#15]", "[#15]~[#6]~[#8]", "[#15](~[#6])~[#6]", "[#6]~[#8]~[#78]", "[#78](~[#8])~[#8]", "[#15]~[#7]~[#6]", "[#14](~[#6])~[#6]", "[#15](~[#7])~[#8]", "[#16]~[#6]~[#9]", "[#14]~[#6]~[#6]", "[#7]~[#7]~[#8]", "[#16]~[#6]~[#17]", "[#16]~[#7]~[#7]", "[#17]~[#6]~[#17]", "[#15](~[#7])~[#7]", "[#15](~[#16])~[#8]", "[#6]~[#6]~[#80]", "[#20]~[#8]~[#6]", "[#20](~[#8])~[#8]", "[#33]~[#6]~[#6]", "[#13](~[#8])~[#8]", "[#6]~[#80]~[#8]", "[#15]~[#8]~[#15]", "[#26](~[#8])~[#8]"});
  // Registrations 720 and 721.
  RegisterFeature(138, "'propane' uncommon");
  RegisterFeature(139, "'propane' rare");
  // 46 patterns, registrations 722–767. The last one brings the total to the 768 bits given to the
  // base and to featureBits_.
  KxScreenCreatorAddPatterns(*this, butane_, "'butane' ", {"[$([#6]~[#6]~[#7]~[#6]),$([#6]~[#6]~[#6]~[#7])]", "[$([#6]~[#6]~[#8]~[#6]),$([#6]~[#6]~[#6]~[#8])]", "[#7]~[#6]~[#6]~[#8]", "[$([#6]~[#7]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#7])]", "[#7]~[#6]~[#6]~[#7]", "[#8]~[#6]~[#6]~[#8]", "[#8]~[#6]~[#8]~[#6]", "[#7]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6]~[#17]", "[$([#6]~[#6]~[#16]~[#6]),$([#6]~[#6]~[#6]~[#16])]", "[#16]~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6]~[#9]", "[$([#6]~[#7]~[#7]~[#6]),$([#6]~[#6]~[#7]~[#7])]", "[$([#6]~[#8]~[#16]~[#8]),$([#6]~[#6]~[#16]~[#8]),$([#16]~[#6]~[#16]~[#8])]", "[$([#6]~[#16]~[#6]~[#7]),$([#6]~[#7]~[#6]~[#16])]", "[$([#6]~[#8]~[#7]~[#6]),$([#6]~[#6]~[#7]~[#8]),$([#6]~[#6]~[#8]~[#7])]", "[#7]~[#7]~[#6]~[#7]", "[$([#6]~[#6]~[#7]~[#16]),$([#6]~[#7]~[#16]~[#6]),$([#6]~[#6]~[#16]~[#7])]", "[#6]~[#7]~[#16]~[#8]", "[#7]~[#7]~[#6]~[#8]", "[#16]~[#6]~[#6]~[#8]", "[$([#17]~[#6]~[#6]~[#7]),$([#6]~[#7]~[#6]~[#17])]", "[$([#17]~[#6]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#17])]", "[$([#6]~[#8]~[#15]~[#8]),$([#6]~[#6]~[#8]~[#15]),$([#6]~[#6]~[#15]~[#8]),$([#8]~[#6]~[#15]~[#8]),$([#15]~[#6]~[#15]~[#8]),$([#6]~[#8]~[#15]~[#6])]", "[#7]~[#6]~[#7]~[#16]", "[$([#6]~[#6]~[#6]~[#35]),$([#35]~[#6]~[#6]~[#8]),$([#35]~[#6]~[#6]~[#7])]", "[$([#6]~[#6]~[#6]~[#53]),$([#53]~[#6]~[#6]~[#8]),$([#53]~[#7]~[#6]~[#8])]", "[$([#9]~[#6]~[#6]~[#7]),$([#9]~[#6]~[#7]~[#6])]", "[$([#9]~[#6]~[#6]~[#8]),$([#9]~[#6]~[#8]~[#6])]", "[#8]~[#7]~[#6]~[#8]", "[#17]~[#6]~[#6]~[#17]", "[$([#6]~[#16]~[#6]~[#8]),$([#6]~[#8]~[#6]~[#16]),$([#6]~[#6]~[#8]~[#16])]", "[#16]~[#7]~[#6]~[#8]", "[$([#7]~[#7]~[#7]~[#6]),$([#7]~[#7]~[#7]~[#7])]", "[#7]~[#6]~[#7]~[#8]", "[$([#7]~[#7]~[#8]~[#16]),$([#6]~[#7]~[#16]~[#7])]", "[$([#6]~[#6]~[#16]~[#16]),$([#6]~[#16]~[#16]~[#6])]", "[#7]~[#6]~[#16]~[#8]", "[#17]~[#6]~[#6]~[#16]", "[$([#6]~[#16]~[#6]~[#16]),$([#16]~[#6]~[#6]~[#16])]", "[$([#9]~[#6]~[#6]~[#9]),$([#17]~[#6]~[#6]~[#9])]", "[$([#6]~[#7]~[#15]~[#8]),$([#7]~[#6]~[#15]~[#8])]", "[$([#6]~[#7]~[#15]~[#7]),$([#6]~[#7]~[#6]~[#15]),$([#6]~[#6]~[#7]~[#15])]", "[$([#6]~[#7]~[#7]~[#8]),$([#7]~[#6]~[#8]~[#7]),$([#8]~[#6]~[#8]~[#7])]", "[$([#7]~[#6]~[#16]~[#7]),$([#16]~[#6]~[#16]~[#7])]", "[$([#6]~[#6]~[#15]~[#6]),$([#6]~[#6]~[#6]~[#15]),$([#6]~[#8]~[#15]~[#16])]"});
}

// The defaulted destructor destroys the setters held through unique_ptr in the setter lists and in
// halideSetter_.
KxMoleculeSubSearchScreenCreator::~KxMoleculeSubSearchScreenCreator() = default;

}  // namespace KxChem
