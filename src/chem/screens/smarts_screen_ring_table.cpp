// Registration of the SMARTS screen's fragment, neighbourhood, ring,
// substitution and exocyclic features: registration numbers 0 to 314. The
// order of the calls is the screen's bit layout; never reorder, insert or
// remove a registration.
#include <string>
#include <vector>

#include "chem/screens/smarts_screen_creator.h"
#include "chem/screens/smarts_screen_counters.h"

namespace KxChem {

namespace {

using SmartsList = std::vector<std::string>;
using Thresholds = std::vector<uint32_t>;

// "A min neighbors (radius R) (NX)".
std::string SmartsNeighbourDescription(uint32_t atoms, uint32_t radius, uint32_t n) {
  // Joins the three numbers into the description the bit table is asked for: atoms 7, radius 2,
  // count 3 give "7 min neighbors (radius 2) (3X)".
  return std::to_string(atoms) + " min neighbors (radius " + std::to_string(radius) + ") (" + std::to_string(n) +
         "X)";
}

// One ring-substitution group as registered; `rareWord` is "rate" in every
// group but 6-membered meta, and the para group's element prefix has a colon.
struct SmartsSubstitutionTable {
  // Start of the description of the general, uncommon, rare and atom features; the atom patterns
  // get this with "atom " appended.
  const char* prefix;
  // Registered as a multi-pattern with `thresholds`, one pattern per group.
  const char* general;
  // Counts handed with `general` to the multi-pattern registration.
  Thresholds thresholds;
  // Description prefix of the element patterns; it equals `prefix` except in the para group.
  const char* elementPrefix;
  // Appended to `prefix` for the group's second own feature, so the meta group's is "6-membered
  // meta rare" and the others' end in "rate".
  const char* rareWord;
  // Registered patterns, each with its own bits under `elementPrefix`.
  SmartsList elements;
  // Only made, never registered, so they get no bits of their own.
  SmartsList uncommon;
  // Registered under `prefix` plus "atom ".
  SmartsList atoms;
};

// The group order here is the order `substitution_` is indexed by, and so part of the bit layout.
const std::vector<SmartsSubstitutionTable>& SmartsSubstitutionTables() {
  // A function-local static: built on the first call and kept, so every later call returns the
  // same vector.
  static const std::vector<SmartsSubstitutionTable> tables = {
      {"5-membered orto ", "*1~*~*(~*)~*(~*)~*~1", {1, 2, 3}, "5-membered orto ", "rate",
       {
    "*1~*~*(~[#6])~*(~[#6])~*~1", "*1~*~*(~[#8])~*(~[#6])~*~1", "*1~*~*(~[#7])~*(~[#6])~*~1",
       },
       {
    "*1~*~*(~[#8])~*(~[#8])~*~1", "*1~*~*(~[#8])~*(~[#7])~*~1", "*1~*~*(~[#6])~*(~[#16])~*~1",
       },
       {
    "*~1*~*~[#7]~*~1~[#6]", "*~1*~*~[#8]~*~1~[#6]", "*~1*~*~[#7]~*~1~[#7]", "*~1*~*~[#7]~*~1~[#8]",
    "*~1*~*~[#16]~*~1~[#6]", "*~1*~*~[#16]~*~1~[#7]", "*~1*~*~[#7]~*~1~[#16]",
       }},
      {"5-membered meta ", "*1~*(~*)~*~*(~*)~*~1", {1, 2, 3}, "5-membered meta ", "rate",
       {
    "*1~*(~[#6])~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*(~[#6])~*~1",
       },
       {
    "*1~*(~[#8])~*~*(~[#8])~*~1", "*1~*(~[#8])~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*(~[#16])~*~1",
       },
       {
    "*~1*~[#7]~*~*(~[#6])~1", "*~1*~[#8]~*~*(~[#6])~1", "*~1*~[#16]~*~*(~[#6])~1", "*~1*~[#7]~*~*(~[#7])~1",
       }},
      {"6-membered orto ", "*1~*~*(~*)~*(~*)~*~*~1", {1, 2, 3, 4}, "6-membered orto ", "rate",
       {
    "*1~*~*(~[#6])~*(~[#6])~*~*~1", "*1~*~*(~[#8])~*(~[#6])~*~*~1", "*1~*~*(~[#7])~*(~[#6])~*~*~1",
    "*1~*~*(~[#8])~*(~[#8])~*~*~1", "*1~*~*(~[#8])~*(~[#7])~*~*~1", "*1~*~*(~[#7])~*(~[#7])~*~*~1",
    "*1~*~*(~[#6])~*(~[#16])~*~*~1",
       },
       {
    "*1~*~*(~[#6])~*(~[#17])~*~*~1", "*1~*~*(~[#9])~*(~[#6])~*~*~1", "*1~*~*(~[#7])~*(~[#16])~*~*~1",
       },
       {
    "*~1*~*~*~[#7]~*~1~[#6]", "*~1*~*~*~[#8]~*~1~[#6]", "*~1*~*~*~[#7]~*~1~[#7]", "*~1*~*~*~[#8]~*~1~[#8]",
    "*~1*~*~*~[#7]~*~1~[#8]",
       }},
      {"6-membered meta ", "*1~*~*(~*)~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered meta ", "rare",
       {
    "*1~*~*(~[#6])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#6])~*~1", "*1~*~*(~[#7])~*~*(~[#6])~*~1",
    "*1~*~*(~[#8])~*~*(~[#8])~*~1", "*1~*~*(~[#8])~*~*(~[#7])~*~1", "*1~*~*(~[#7])~*~*(~[#7])~*~1",
    "*1~*~*(~[#6])~*~*(~[#16])~*~1",
       },
       {
    "*1~*~*(~[#6])~*~*(~[#17])~*~1", "*1~*~*(~[#9])~*~*(~[#6])~*~1", "*1~*~*(~[#8])~*~*(~[#16])~*~1",
    "*1~*~*(~[#7])~*~*(~[#17])~*~1", "*1~*~*(~[#7])~*~*(~[#16])~*~1", "*1~*~*(~[#6])~*~*(~[#35])~*~1",
    "*1~*~*(~[#9])~*~*(~[#7])~*~1",
       },
       {
    "*~1*~*~[#7]~*~*~1~[#6]", "*~1*~*~[#7]~*~*~1~[#7]", "*~1*~*~[#8]~*~*~1~[#6]", "*~1*~*~[#7]~*~*~1~[#8]",
    "*~1*~*~[#8]~*~*~1~[#8]",
       }},
      {"6-membered para ", "*1~*(~*)~*~*~*(~*)~*~1", {1, 2, 3, 4}, "6-membered para: ", "rate",
       {
    "*1~*(~[#6])~*~*~*(~[#6])~*~1", "*1~*(~[#8])~*~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*~*(~[#6])~*~1",
    "*1~*(~[#8])~*~*~*(~[#8])~*~1", "*1~*(~[#8])~*~*~*(~[#7])~*~1", "*1~*(~[#6])~*~*~*(~[#16])~*~1",
       },
       {
    "*1~*(~[#6])~*~*~*(~[#17])~*~1", "*1~*(~[#9])~*~*~*(~[#6])~*~1", "*1~*(~[#7])~*~*~*(~[#7])~*~1",
    "*1~*(~[#9])~*~*~*(~[#7])~*~1", "*1~*(~[#7])~*~*~*(~[#16])~*~1",
       },
       {
    "*~1*~[#7]~*~*~*~1~[#6]", "*~1*~[#7]~*~*~*~1~[#8]", "*~1*~[#7]~*~*~*~1~[#7]", "*~1*~[#8]~*~*~*~1~[#6]",
    "*~1*~[#8]~*~*~*~1~[#8]",
       }},
  };
  // A reference to the static, never a copy.
  return tables;
}

// A SMARTS string with the counts passed with it to the multi-pattern registration.
struct SmartsCountedPattern {
  const char* smarts;
  Thresholds thresholds;
};

// Exocyclic patterns of the first run.
const std::vector<SmartsCountedPattern>& SmartsRingExoFirstRun() {
  // 28 entries; their order is part of the bit layout like every other run below.
  static const std::vector<SmartsCountedPattern> patterns = {
    {"*1~*~*~*~*~1-[#6]", {1}},
    {"*1~*~*~*~*~1=[#6]", {1}},
    {"*1~*~*~*~*~1~[#6]", {1, 2, 3}},
    {"*1~*~*~*~*~*~1-[#6]", {1}},
    {"*1~*~*~*~*~*~1=[#6]", {1}},
    {"*1~*~*~*~*~*~1~[#6]", {1, 2, 3}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])-[#6]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])=[#6]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#6]", {1}},
    {"*1~*~*~*~*~1-[#7]", {1}},
    {"*1~*~*~*~*~1=[#7]", {1}},
    {"*1~*~*~*~*~1~[#7]", {1}},
    {"*1~*~*~*~*~*~1-[#7]", {1}},
    {"*1~*~*~*~*~*~1=[#7]", {1}},
    {"*1~*~*~*~*~*~1~[#7]", {1, 2}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#7]", {1}},
    {"*1~*~*~*~*~1-[#8]", {1}},
    {"*1~*~*~*~*~1=[#8]", {1}},
    {"*1~*~*~*~*~1~[#8]", {1, 2}},
    {"*1~*~*~*~*~*~1-[#8]", {1}},
    {"*1~*~*~*~*~*~1=[#8]", {1}},
    {"*1~*~*~*~*~*~1~[#8]", {1, 2}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#8]", {1}},
    {"*1~*~*~*~*~1~[#16]", {1}},
    {"*1~*~*~*~*~*~1~[#16]", {1}},
    {"[!r0](~[!r0])(~[!r0])~[#16]", {1}},
    {"[r3,r4,r7,r8](~[!r0])(~[!r0])~[#16]", {1}},
    {"[!r0](~[!r0])(~[!r0])~[#9,#17,#35,#53]", {1, 2, 3}},
  };
  // A reference to the static, valid for the rest of the program.
  return patterns;
}

// The shapes of a substitution group's patterns in the order the group
// keeps them; none when a pattern is not of the kind the group expects.
std::vector<std::optional<KxSMARTSScreenRingShape>> SmartsSubstitutionShapes(
    const KxSMARTSScreenSubstitutionGroup& group) {
  // An empty result means no shapes for the group at all; the uncommon list is not type-checked
  // here, only the general, element and atom patterns.
  if (!dynamic_cast<const KxMultiScreenPattern*>(group.general.get())) return {};
  for (const KxScreenPatternList* list : {&group.elements, &group.atoms})
    for (const auto& p : *list)
      if (!dynamic_cast<const KxScreenPattern*>(p.get())) return {};
  // Entry 0 is the general pattern, then the element, uncommon and atom lists in that order, so
  // the 5-membered orto group gives 1 + 3 + 3 + 7 = 14 entries.
  std::vector<std::optional<KxSMARTSScreenRingShape>> shapes;
  // A general pattern that failed to parse has no shape rather than one taken from its text.
  shapes.push_back(group.general->IsFailed() ? std::nullopt : KxSMARTSScreenRingShapeOf(group.general->GetSmarts()));
  for (const KxScreenPatternList* list : {&group.elements, &group.uncommon, &group.atoms})
    for (auto& shape : KxSMARTSScreenRingShapesOf(*list)) shapes.push_back(shape);
  return shapes;
}

// A copy of `pattern` with its one "[?]" replaced by `element`.
std::string SmartsWithElement(std::string pattern, const std::string& element) {
  // Only the first "[?]" is replaced; a template without one comes back unchanged, so
  // "*1~*~*~*~*~1~*~[?]" with "[#7]" becomes "*1~*~*~*~*~1~*~[#7]".
  const size_t at = pattern.find("[?]");
  if (at != std::string::npos) pattern.replace(at, 3, element);
  return pattern;
}

}  // namespace

// Stores at feature number `index` the bit the creator's bit table gives for `description`, so a
// changed description means a different lookup for that feature.
void KxSMARTSSubSearchScreenCreator::AddFeature(uint32_t index, const std::string& description) {
  featureBits_[index] = GetBitTable().GetBit(description);
}

// `feature` counts up through every AddFeature call, so each call's place in this method fixes its
// feature number; the pattern helpers do not advance it.
void KxSMARTSSubSearchScreenCreator::RegisterRingFeatures() {
  // Fragment sizes, features 0 to 23.
  uint32_t feature = 0;
  // n = 8, 10, 12, 14, 16 gives features 0 to 4.
  for (uint32_t n = 8; n <= 16; n += 2) AddFeature(feature++, "carbon fragment " + std::to_string(n));
  // n = 4 to 16 gives seven features, 5 to 11.
  for (uint32_t n = 4; n <= 16; n += 2) AddFeature(feature++, "saturated carbon fragment " + std::to_string(n));
  // Five more, features 12 to 16.
  for (uint32_t n = 8; n <= 16; n += 2) AddFeature(feature++, "carbon ring fragment " + std::to_string(n));
  // n = 6 to 18 gives features 17 to 23, closing the fragment block at 24 features.
  for (uint32_t n = 6; n <= 18; n += 2) AddFeature(feature++, "saturated fragment " + std::to_string(n));

  // Crowded neighbourhoods, features 24 to 39: (atoms, radius, counts).
  static const struct {
    // Each count in `counts` is one feature, so the rows give 2 + 2 + 6 + 4 + 2 = 16 features, 24
    // to 39.
    uint32_t atoms, radius;
    Thresholds counts;
  } kNeighbourhoods[] = {{4, 1, {1, 2}}, {6, 2, {5, 6}}, {7, 2, {1, 2, 3, 4, 5, 6}}, {8, 2, {1, 2, 3, 4}}, {9, 2, {1, 2}}};
  // Rows in order, then counts in order: the row {4, 1, {1, 2}} takes features 24 and 25.
  for (const auto& n : kNeighbourhoods)
    for (uint32_t count : n.counts) AddFeature(feature++, SmartsNeighbourDescription(n.atoms, n.radius, count));

  // Ring systems, features 40 to 46.
  for (uint32_t n = 10; n <= 14; n += 2) AddFeature(feature++, "min " + std::to_string(n) + " atoms ring system");
  // n = 1, 3, 5, written as "(1X)", "(3X)", "(5X)"; with the three ring-system sizes above and the
  // bridge head this is features 40 to 46.
  for (uint32_t n = 1; n <= 5; n += 2) AddFeature(feature++, "fused ring atoms (" + std::to_string(n) + "X)");
  AddFeature(feature++, "bridge head atom");

  // These go into `fusedRings_` through the pattern helper, not into `featureBits_`, so `feature`
  // stays at 47.
  KxScreenCreatorAddPatterns(*this, fusedRings_, "fused ring ",
                             {
    "*1~*~*~*2~*~1~*~*~*~2", "*1~*~*~*2~*~1~*~*~*~*~*~2", "*1~*~*~*~*2~*~1~*~*~*~*~*~2",
                             });
  // The two multi-patterns follow the three single ones, so their place in `fusedRings_` is after
  // them.
  KxScreenCreatorAddMultiPattern(*this, fusedRings_, "*1~*~*~*2~*~1~*~*~*~*~2", "fused ring ", {1, 2});
  KxScreenCreatorAddMultiPattern(*this, fusedRings_, "*1~*~*~*~*2~*~1~*~*~*~*~2", "fused ring ", {1, 2});
  // Fourteen two-ring patterns, five- and six-membered rings joined by chains of zero to five
  // atoms, kept in `ringFrameworks_`.
  KxScreenCreatorAddPatterns(*this, ringFrameworks_, "ring framework ",
                             {
    "*1~*~*~*~*~1~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*2~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~2", "*1~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~1~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*2~*~*~*~*~*~2",
    "*1~*~*~*~*~*~1~*~*~*~*2~*~*~*~*~*~2", "*1~*~*~*~*~*~1~*~*~*~*~*2~*~*~*~*~*~2",
                             });

  // Rings of 3 to 6 atoms, features 47 to 116; each size's common rings
  // count matches for its "uncommon" feature and register nothing.
  static const SmartsList kRing3 = {
    "3-membered ring", "3-membered ring min 1 hetero", "3-membered C~C~C", "3-membered O~C~C", "3-membered N~C~C",
    "3-membered uncommon",
  };
  static const SmartsList kRing4 = {
    "4-membered ring", "4-membered ring min 1 hetero", "4-membered C~C~C~C", "4-membered O~C~C~C",
    "4-membered N~C~C~C", "4-membered uncommon",
  };
  static const SmartsList kRing5 = {
    "5-membered ring (1X)", "5-membered ring (2X)", "5-membered ring min 1 hetero (1X)",
    "5-membered ring min 1 hetero (2X)", "5-membered ring min 2 hetero", "5-membered ring min 3 hetero",
    "5-membered ring min 4 carbons", "5-membered ring min 1 N", "5-membered ring min 2 N",
    "5-membered ring min 1 O", "5-membered ring min 1 S", "5-membered aromatic ring",
    "5-membered aromatic ring exactly 1 N", "5-membered aromatic ring min 1 N", "5-membered aromatic ring min 1 O",
    "5-membered aromatic ring min 1 S", "5-membered saturated ring", "5-membered saturated ring min 1 N",
    "5-membered saturated ring min 1 O", "5-membered carbon ring", "5-membered C~C~C~C~C", "5-membered N~C~C~C~C",
    "5-membered N~N~C~C~C", "5-membered N~C~N~C~C", "5-membered O~C~C~C~C", "5-membered O~C~O~C~C",
    "5-membered S~C~C~C~C", "5-membered S~C~N~C~C", "5-membered uncommon",
  };
  static const SmartsList kRing6 = {
    "6-membered ring (1X)", "6-membered ring (2X)", "6-membered ring (3X)", "6-membered ring min 1 hetero (1X)",
    "6-membered ring min 1 hetero (2X)", "6-membered ring min 2 hetero (1X)", "6-membered ring min 3 hetero (1X)",
    "6-membered ring min 5 carbons", "6-membered ring min 1 N", "6-membered ring min 2 N",
    "6-membered ring min 1 O", "6-membered ring min 1 S", "6-membered aromatic ring (1X)",
    "6-membered aromatic ring (2X)", "6-membered aromatic ring min 1 N", "6-membered aromatic ring min 1 O",
    "6-membered aromatic ring min 1 S", "6-membered saturated ring", "6-membered saturated ring min 1 N",
    "6-membered saturated ring min 1 O", "6-membered carbon ring (1X)", "6-membered carbon ring (2X)",
    "6-membered C~C~C~C~C~C", "6-membered N~C~C~C~C~C", "6-membered N~N~C~C~C~C", "6-membered N~C~N~C~C~C",
    "6-membered N~C~C~N~C~C", "6-membered O~C~C~C~C~C", "6-membered uncommon",
  };
  // Six features, 47 to 52.
  for (const std::string& d : kRing3) AddFeature(feature++, d);
  // Made but not registered: these three rings are the common 3-membered ones whose matches count
  // against "3-membered uncommon"; `commonRings_[i]` holds rings of i + 3 atoms.
  KxScreenMakePatterns(commonRings_[0], {
    "[#6]1~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~1",
                                        });
  // Features 53 to 58.
  for (const std::string& d : kRing4) AddFeature(feature++, d);
  KxScreenMakePatterns(commonRings_[1], {
    "[#6]1~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~1",
                                        });
  // Twenty-nine features, 59 to 87.
  for (const std::string& d : kRing5) AddFeature(feature++, d);
  KxScreenMakePatterns(commonRings_[2], {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~1", "[#8]1~[#6]~[#8]~[#6]~[#6]~1",
    "[#16]1~[#6]~[#8]~[#6]~[#6]~1", "[#16]1~[#6]~[#7]~[#6]~[#6]~1",
                                        });
  // Twenty-nine features, 88 to 116, ending the 3- to 6-membered block at 70 features.
  for (const std::string& d : kRing6) AddFeature(feature++, d);
  KxScreenMakePatterns(commonRings_[3], {
    "[#6]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#6]~[#6]~[#6]~1", "[#7]1~[#7]~[#6]~[#6]~[#6]~[#6]~1",
    "[#7]1~[#6]~[#7]~[#6]~[#6]~[#6]~1", "[#7]1~[#6]~[#6]~[#7]~[#6]~[#6]~1", "[#8]1~[#6]~[#6]~[#6]~[#6]~[#6]~1",
                                        });

  // Runs only after all four common lists exist, so shape list i lines up with `commonRings_[i]`.
  for (size_t i = 0; i < commonRings_.size(); ++i) commonRingShapes_[i] = KxSMARTSScreenRingShapesOf(commonRings_[i]);

  // Rings of 7 to 9 atoms and larger ring bands, features 117 to 132.
  for (const char* d : {
    "7-membered ring", "7-membered ring min 1 hetero", "7-membered ring min 2 hetero", "7-membered aromatic ring",
    "7-membered saturated ring", "8-membered ring", "8-membered ring min 1 hetero", "8-membered ring min 2 hetero",
    "9-membered ring", "9-membered ring min 1 hetero", "9-membered ring min 2 hetero",
       })
    AddFeature(feature++, d);
  // Eleven fixed-size features plus these five bands make features 117 to 132.
  for (const char* d : {
    "10-12-membered ring", "13-15-membered ring", "16-19-membered ring", "20-24-membered ring",
    "25-30-membered ring",
       })
    AddFeature(feature++, d);

  // Ring substitution, with the uncommon and rare features 133 to 142.
  for (size_t g = 0; g < kSubstitutionGroups; ++g) {
    // The table and `substitution_` share index g, so table order decides which group is which.
    const SmartsSubstitutionTable& t = SmartsSubstitutionTables()[g];
    KxSMARTSScreenSubstitutionGroup& group = substitution_[g];
    // The general pattern is registered first, before the group's elements, and keeps its own
    // bits.
    KxScreenCreatorAddSmartsMultiPattern(*this, group.general, t.general, t.prefix, t.thresholds);
    KxScreenCreatorAddPatterns(*this, group.elements, t.elementPrefix, t.elements);
    // Made without bits, like the common rings above.
    KxScreenMakePatterns(group.uncommon, t.uncommon);
    // The group keeps its two feature numbers so later code can set them; the first group gets 133
    // and 134.
    group.uncommonFeature = feature;
    AddFeature(feature++, std::string(t.prefix) + "uncommon");
    group.rareFeature = feature;
    // Two features per group, added between the element and atom patterns.
    AddFeature(feature++, std::string(t.prefix) + t.rareWord);
    // The atom patterns come after the two features, with prefixes such as "5-membered orto atom
    // ".
    KxScreenCreatorAddPatterns(*this, group.atoms, std::string(t.prefix) + "atom ", t.atoms);
    // Needs every list of the group already made, so it stays the last step of each group.
    group.shapes = SmartsSubstitutionShapes(group);
  }

  // Exocyclic patterns, in four runs.
  for (const SmartsCountedPattern& p : SmartsRingExoFirstRun())
    KxScreenCreatorAddMultiPattern(*this, ringExo_, p.smarts, "ring exo ", p.thresholds);
  // The outer loop over these is element-first, so all eight [#7] chains come before any [#8] one.
  static const char* const kExoElements[] = {"[#7]", "[#8]", "[#16]"};
  for (const char* element : kExoElements)
    for (const char* t : {"*1~*~*~*~*~1~*~[?]", "*1~*~*~*~*~1~*~*~[?]", "*1~*~*~*~*~1~*~*~*~[?]",
                          "*1~*~*~*~*~1~*~*~*~*~[?]", "*1~*~*~*~*~*~1~*~[?]", "*1~*~*~*~*~*~1~*~*~[?]",
                          "*1~*~*~*~*~*~1~*~*~*~[?]", "*1~*~*~*~*~*~1~*~*~*~*~[?]"})
      KxScreenCreatorAddMultiPattern(*this, ringExo_, SmartsWithElement(t, element), "ring exo ", {1});
  // Three elements times four chain lengths: twelve patterns, each starting "[r3,r4,r7,r8]".
  for (const char* element : kExoElements)
    for (const char* t : {"[r3,r4,r7,r8](~[!r0])(~[!r0])~*~[?]", "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~[?]",
                          "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~[?]", "[r3,r4,r7,r8](~[!r0])(~[!r0])~*~*~*~*~[?]"})
      KxScreenCreatorAddMultiPattern(*this, ringExo_, SmartsWithElement(t, element), "ring exo ", {1});
  // Four halogen chains, each counted to 1 and 2.
  for (const char* smarts :
       {"[!r0](~[!r0])(~[!r0])~*~[#9,#17,#35,#53]", "[!r0](~[!r0])(~[!r0])~*~*~[#9,#17,#35,#53]",
        "[!r0](~[!r0])(~[!r0])~*~*~*~[#9,#17,#35,#53]", "[!r0](~[!r0])(~[!r0])~*~*~*~*~[#9,#17,#35,#53]"})
    KxScreenCreatorAddMultiPattern(*this, ringExo_, smarts, "ring exo ", {1, 2});
  // One flag per `ringExo_` entry, in the same order, true when the SMARTS starts with
  // "[r3,r4,r7,r8]"; it must run after all four runs, which add 28 + 24 + 12 + 4 = 68 patterns, 6
  // of the first run and all 12 of the third being flagged.
  for (const auto& p : ringExo_) ringExoNeedsOddRing_.push_back(p->GetSmarts().rfind("[r3,r4,r7,r8]", 0) == 0);
}

}  // namespace KxChem
