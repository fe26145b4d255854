// Registration of the SMARTS screen's bond, charge and atom setters, element
// groups and path patterns: registration numbers 315 to 875, following the
// ring features. The order of the calls is the screen's bit layout; never
// reorder, insert or remove a registration. Texts keep their stored spacing
// ("sulphate  ring", "bond N-  (1X)").
#include <memory>
#include <string>
#include <vector>

#include "chem/screens/screen_bits.h"
#include "chem/screens/screen_element_props.h"
#include "chem/screens/smarts_screen_creator.h"

namespace KxChem {

namespace {

using SmartsList = std::vector<std::string>;
using Thresholds = std::vector<uint32_t>;
using SetterPtr = std::unique_ptr<KxScreenSetterBase>;

// Registers the count bits of `description`, then builds the setter over
// them with `args` before the bits.
template <class Setter, class... Args>
SetterPtr SmartsSetter(KxSubSearchScreenCreatorBase& creator, const std::string& description,
                       const Thresholds& thresholds, const Args&... args) {
  // The bits are taken from the creator before the setter exists, so each call claims its bits at
  // the moment it runs, in call order. The bits then go to the setter's constructor last, after
  // the forwarded `args`.
  const KxScreenThresholdBits bits = KxScreenCreatorAddCountBits(creator, description, thresholds);
  return std::make_unique<Setter>(args..., bits);
}

// An element symbol with its atomic number. The symbol builds texts such as "aliphatic N~*", and
// the number goes to the setter.
struct SmartsElementName {
  const char* symbol;
  uint32_t element;
};
// The loops below pick subsets of these in fixed orders, and those orders are part of the layout.
constexpr SmartsElementName kSmartsN{"N", 7}, kSmartsO{"O", 8}, kSmartsS{"S", 16}, kSmartsP{"P", 15},
    kSmartsC{"C", 6};

// Bond-order features of one element: "bond " + text, counting atoms of
// the element with at least `minBonds` bonds of `order`.
struct SmartsBondOrderRow {
  // `text` is appended to "bond " as written, trailing blank included, so "N- " becomes "bond N-
  // ".
  const char* text;
  Thresholds thresholds;
  // For example {"-N- ", {1, 2}, 7, 1, 2} counts nitrogens that have at least two bonds of order
  // 1, against thresholds 1 and 2.
  uint32_t element, order, minBonds;
};

// A property setter of an element group: the text after the group's base,
// its thresholds, and the setter's kind and value.
enum class SmartsProperty { Aromatic, Aliphatic, Ring, MinValence, Connectivity, HCount, Degree };
// `value` is passed on only by the MinValence, Connectivity, HCount and Degree kinds. The other
// three kinds get 0 in the tables and never forward it.
struct SmartsPropertyRow {
  const char* text;
  Thresholds thresholds;
  SmartsProperty kind;
  uint32_t value;
};

// Joins base and row text with no separator, so spacing lives in the tables. "nitrogen " + "ring"
// gives "nitrogen ring", while "sulphate " + " ring" gives the stored "sulphate  ring". Each kind
// maps to one setter class, and the four kinds with a value pass it after the element.
SetterPtr SmartsPropertySetter(KxSubSearchScreenCreatorBase& creator, const std::string& base, uint32_t element,
                               const SmartsPropertyRow& row) {
  const std::string text = base + row.text;
  switch (row.kind) {
    case SmartsProperty::Aromatic:
      return SmartsSetter<KxScreenAromaticElementSetter>(creator, text, row.thresholds, element);
    case SmartsProperty::Aliphatic:
      return SmartsSetter<KxScreenAliphaticElementSetter>(creator, text, row.thresholds, element);
    case SmartsProperty::Ring:
      return SmartsSetter<KxScreenRingElementSetter>(creator, text, row.thresholds, element);
    case SmartsProperty::MinValence:
      return SmartsSetter<KxScreenMinHvyValenceElementSetter>(creator, text, row.thresholds, element, row.value);
    case SmartsProperty::Connectivity:
      return SmartsSetter<KxScreenConnectionElementSetter>(creator, text, row.thresholds, element, row.value);
    case SmartsProperty::HCount:
      return SmartsSetter<KxScreenHCountElementSetter>(creator, text, row.thresholds, element, row.value);
    case SmartsProperty::Degree:
      return SmartsSetter<KxScreenDegreeElementSetter>(creator, text, row.thresholds, element, row.value);
  }
  return nullptr;
}

// One gated element group: the gate counts atoms of the element.
struct SmartsElementGroupTable {
  // `base` is both the gate's own description and the prefix of every row's text.
  const char* base;
  uint32_t element;
  Thresholds gate;
  std::vector<SmartsPropertyRow> rows;
};

// Built once, on first use, as a function-local static. The four tables fill elementGroups_ slots
// 0 to 3 in this order, and slot 4 is left to the halides, which are built separately.
const std::vector<SmartsElementGroupTable>& SmartsElementGroupTables() {
  using P = SmartsProperty;
  // Row order inside each table is registration order. Nitrogen puts its blank in the base, oxygen
  // and phosphate put it in the rows, and sulphate has both, which gives the double blank.
  // "phosphate" has no trailing blank, so its gate text is plain "phosphate" and its rows read
  // "phosphate aromatic" and so on.
  static const std::vector<SmartsElementGroupTable> tables = {
      {"nitrogen ",
       7,
       {1, 2, 3, 4},
       {{"aromatic", {1, 2, 3, 4}, P::Aromatic, 0},
        {"aliphatic", {1, 2, 3}, P::Aliphatic, 0},
        {"ring", {1, 2, 3, 4}, P::Ring, 0},
        {"min val 2", {1, 2, 3}, P::MinValence, 2},
        {"min val 3", {1, 2, 3}, P::MinValence, 3},
        {"min val 4", {1}, P::MinValence, 4},
        {"[NX1]", {1}, P::Connectivity, 1},
        {"[NX2]", {1}, P::Connectivity, 2},
        {"[NX3]", {1, 2}, P::Connectivity, 3},
        {"[NX4]", {1}, P::Connectivity, 4},
        {"[NH0]", {1}, P::HCount, 0},
        {"[NH1]", {1}, P::HCount, 1},
        {"[NH2]", {1}, P::HCount, 2},
        {"[ND1]", {1}, P::Degree, 1},
        {"[ND2]", {1}, P::Degree, 2},
        {"[ND3]", {1}, P::Degree, 3}}},
      {"oxygen",
       8,
       {1, 2, 3, 4},
       {{" aromatic", {1}, P::Aromatic, 0},
        {" aliphatic", {1, 2}, P::Aliphatic, 0},
        {" ring", {1, 2}, P::Ring, 0},
        {" [OX1]", {1, 2}, P::Connectivity, 1},
        {" [OX2]", {1, 2}, P::Connectivity, 2},
        {" [OH0]", {1, 2}, P::HCount, 0},
        {" [OH1]", {1, 2}, P::HCount, 1},
        {" [OD1]", {1}, P::Degree, 1},
        {" [OD2]", {1}, P::Degree, 2}}},
      {"sulphate ",
       16,
       {1, 2, 3},
       {{" aromatic", {1}, P::Aromatic, 0},
        {" aliphatic", {1, 2}, P::Aliphatic, 0},
        {" ring", {1}, P::Ring, 0},
        {" min val 2", {1, 2}, P::MinValence, 2},
        {" min val 3", {1}, P::MinValence, 3},
        {" min val 4", {1}, P::MinValence, 4},
        {" min val 6", {1}, P::MinValence, 6},
        {" [SX1]", {1}, P::Connectivity, 1},
        {" [SX2]", {1}, P::Connectivity, 2},
        {" [SX4]", {1}, P::Connectivity, 4},
        {" [SH1]", {1}, P::HCount, 1}}},
      {"phosphate",
       15,
       {1, 2},
       {{" aromatic", {1}, P::Aromatic, 0},
        {" aliphatic", {1}, P::Aliphatic, 0},
        {" ring", {1}, P::Ring, 0},
        {" min val 2", {1}, P::MinValence, 2},
        {" min val 3", {1}, P::MinValence, 3},
        {" min val 4", {1}, P::MinValence, 4},
        {" [PX3]", {1}, P::Connectivity, 3},
        {" [PX4]", {1}, P::Connectivity, 4}}},
  };
  return tables;
}

// One element-set group: thresholds of its gate, "min val 2", "~",
// "double", "- exo" and "= exo" features.
struct SmartsElementSetGroupTable {
  // `text` is used as written for the gate's description and as the prefix of the group's five
  // other features, trailing blank included.
  const char* text;
  // A function returning the group's element set. It is called once per group while registering.
  KxBitVector (*set)();
  // One threshold list per feature, in the order the loop registers the features.
  Thresholds gate, minValence, adjacent, doubleBond, singleExo, doubleExo;
};

}  // namespace

// Runs in sequence: bond, charge and carbon setters; the four gated element groups and the
// halides; further elements; the three element-set groups; then numbered path features interleaved
// with pattern lists. Setters and pattern lists claim bits as they run, while AddFeature takes its
// number from the running `feature` counter.
void KxSMARTSSubSearchScreenCreator::RegisterAtomFeatures() {
  // Bonds.
  KxScreenSetterList& bonds = bondSetters_;
  // Setters are pushed into the member lists in the same order in which their bits are registered.
  bonds.push_back(SmartsSetter<KxScreenTripleBondSetter>(*this, "triple", {1, 2}));
  // The three unsigned arguments follow the same scheme as the loops below. First comes the bond
  // order, paired in the texts as 0 with "~", 1 with "-" and 2 with "=". Then comes the element,
  // which is 0 where the text names none. The last is 0.
  bonds.push_back(SmartsSetter<KxScreenAliphaticBondSetter>(*this, "aliphatic double", {1, 2, 3}, 2u, 0u, 0u));
  // Four texts, "aliphatic N~*" to "aliphatic P~*", each with one threshold. The single-bond loop
  // that follows drops P.
  for (const SmartsElementName& e : {kSmartsN, kSmartsO, kSmartsS, kSmartsP})
    bonds.push_back(SmartsSetter<KxScreenAliphaticBondSetter>(*this, std::string("aliphatic ") + e.symbol + "~*",
                                                              {1}, 0u, e.element, 0u));
  for (const SmartsElementName& e : {kSmartsN, kSmartsO, kSmartsS})
    bonds.push_back(SmartsSetter<KxScreenAliphaticBondSetter>(*this, std::string("aliphatic ") + e.symbol + "-*",
                                                              {1}, 1u, e.element, 0u));
  // The double-bond list adds carbon in front and drops phosphorus: "aliphatic C=*", then N, O and
  // S.
  for (const SmartsElementName& e : {kSmartsC, kSmartsN, kSmartsO, kSmartsS})
    bonds.push_back(SmartsSetter<KxScreenAliphaticBondSetter>(*this, std::string("aliphatic ") + e.symbol + "=*",
                                                              {1}, 2u, e.element, 0u));
  // Chain setters take the same three arguments. In SMARTS, "!@" marks a bond outside any ring, as
  // the texts below spell out.
  bonds.push_back(SmartsSetter<KxScreenChainBondSetter>(*this, "chain single", {1}, 1u, 0u, 0u));
  bonds.push_back(SmartsSetter<KxScreenChainBondSetter>(*this, "chain double", {1}, 2u, 0u, 0u));
  for (const SmartsElementName& e : {kSmartsN, kSmartsO, kSmartsS, kSmartsP})
    bonds.push_back(SmartsSetter<KxScreenChainBondSetter>(*this, std::string("chain ") + e.symbol + "~!@*", {1}, 0u,
                                                          e.element, 0u));
  for (const SmartsElementName& e : {kSmartsN, kSmartsO, kSmartsS})
    bonds.push_back(SmartsSetter<KxScreenChainBondSetter>(*this, std::string("chain ") + e.symbol + "-!@*", {1}, 1u,
                                                          e.element, 0u));
  for (const SmartsElementName& e : {kSmartsN, kSmartsO, kSmartsS})
    bonds.push_back(SmartsSetter<KxScreenChainBondSetter>(*this, std::string("chain ") + e.symbol + "=!@*", {1}, 2u,
                                                          e.element, 0u));
  // Fourteen rows, registered in array order. For example {"O= ", {1, 2, 3}, 8, 2, 1} registers
  // "bond O= " with three thresholds, counting oxygens that have at least one bond of order 2.
  static const SmartsBondOrderRow kBondOrders[] = {
      {"C=", {1, 2, 3}, 6, 2, 1},  {"=C=", {1}, 6, 2, 2},     {"C#", {1, 2}, 6, 3, 1},   {"N- ", {1, 2}, 7, 1, 1},
      {"-N- ", {1, 2}, 7, 1, 2},   {"N= ", {1, 2}, 7, 2, 1},  {"=N= ", {1}, 7, 2, 2},    {"N# ", {1}, 7, 3, 1},
      {"O- ", {1, 2}, 8, 1, 1},    {"-O- ", {1, 2}, 8, 1, 2}, {"O= ", {1, 2, 3}, 8, 2, 1}, {"S- ", {1, 2}, 16, 1, 1},
      {"-S- ", {1, 2}, 16, 1, 2},  {"S= ", {1, 2}, 16, 2, 1},
  };
  for (const SmartsBondOrderRow& r : kBondOrders)
    bonds.push_back(SmartsSetter<KxScreenBondOrderElementSetter>(*this, std::string("bond ") + r.text, r.thresholds,
                                                                 r.element, r.order, r.minBonds));

  // Charges.
  chargeSetters_.push_back(SmartsSetter<KxScreenAnyChargeSetter>(*this, "any charge", {1, 2}));
  // The second argument is the charge sign and the third the element. 0 goes with the two texts
  // that name no element, 7 with "[N+]" and 8 with "[O-]".
  chargeSetters_.push_back(SmartsSetter<KxScreenChargeSetter>(*this, "charge (+)", {1}, 1, 0u));
  chargeSetters_.push_back(SmartsSetter<KxScreenChargeSetter>(*this, "charge (-)", {1}, -1, 0u));
  chargeSetters_.push_back(SmartsSetter<KxScreenChargeSetter>(*this, "[N+]", {1}, 1, 7u));
  chargeSetters_.push_back(SmartsSetter<KxScreenChargeSetter>(*this, "[O-]", {1}, -1, 8u));

  // Carbon atoms.
  for (uint32_t h = 0; h <= 3; ++h)
    carbonSetters_.push_back(SmartsSetter<KxScreenHCountElementSetter>(
        *this, "carbon [CH" + std::to_string(h) + "]", {1}, 6u, h));
  // The carbon texts come from the loop counters: [CH0] to [CH3] above, then [CX1] to [CX4], then
  // [CD1] to [CD3]. That makes eleven single-threshold setters, all for element 6.
  for (uint32_t x = 1; x <= 4; ++x)
    carbonSetters_.push_back(SmartsSetter<KxScreenConnectionElementSetter>(
        *this, "carbon [CX" + std::to_string(x) + "]", {1}, 6u, x));
  for (uint32_t d = 1; d <= 3; ++d)
    carbonSetters_.push_back(SmartsSetter<KxScreenDegreeElementSetter>(
        *this, "carbon [CD" + std::to_string(d) + "]", {1}, 6u, d));

  // Gated element groups: nitrogen, oxygen, sulphur, phosphorus, halides.
  for (size_t g = 0; g < SmartsElementGroupTables().size(); ++g) {
    // `g` indexes both the tables and elementGroups_, so table order fixes the slot each element
    // group occupies.
    const SmartsElementGroupTable& t = SmartsElementGroupTables()[g];
    // The gate is registered before its rows, so each group's bits begin with the gate's.
    elementGroups_[g].gate = SmartsSetter<KxScreenElementSetter>(*this, t.base, t.gate, t.element);
    for (const SmartsPropertyRow& row : t.rows)
      elementGroups_[g].setters.push_back(SmartsPropertySetter(*this, t.base, t.element, row));
  }
  // The halides take slot 4, after the four tables. Their gate is a halide setter rather than an
  // element setter, and their members are single elements whose one-letter texts are padded with a
  // blank.
  KxSMARTSScreenGatedSetters& halides = elementGroups_[4];
  halides.gate = SmartsSetter<KxScreenHalideSetter>(*this, "halide", {1, 2, 3});
  halides.setters.push_back(SmartsSetter<KxScreenElementSetter>(*this, "Cl", {1, 2}, 17u));
  halides.setters.push_back(SmartsSetter<KxScreenElementSetter>(*this, "Br", {1, 2}, 35u));
  halides.setters.push_back(SmartsSetter<KxScreenElementSetter>(*this, "F ", {1, 2}, 9u));
  halides.setters.push_back(SmartsSetter<KxScreenElementSetter>(*this, "I ", {1}, 53u));

  // Further elements.
  furtherSetters_.push_back(SmartsSetter<KxScreenElementSetter>(*this, "B ", {1}, 5u));
  // B and Si register one threshold each, with B padded to two characters as the one-letter
  // halides are.
  furtherSetters_.push_back(SmartsSetter<KxScreenElementSetter>(*this, "Si", {1}, 14u));
  // The texts name the sets as SMARTS negations. Each set is built by a call here at registration
  // time and handed to its setter.
  furtherSetters_.push_back(
      SmartsSetter<KxScreenElementSetSetter>(*this, "![H,B,C,N,O,F,P,S,Cl,Br,I]", {1, 2}, KxScreenRareElements()));
  furtherSetters_.push_back(
      SmartsSetter<KxScreenElementSetSetter>(*this, "![H,C,N,O,S]", {1, 2}, KxScreenElementsNotHCNOS()));
  furtherSetters_.push_back(
      SmartsSetter<KxScreenElementSetSetter>(*this, "![H,C,N,O]", {1, 2}, KxScreenElementsNotHCNO()));
  // These two split the metals: Na, Mg, Zn and Fe together, then every other metal on its own
  // feature.
  furtherSetters_.push_back(
      SmartsSetter<KxScreenElementSetSetter>(*this, "[Na,Mg,Zn,Fe]", {1}, KxScreenElementsNaMgFeZn()));
  furtherSetters_.push_back(SmartsSetter<KxScreenElementSetSetter>(*this, "metal and ![Na,Mg,Zn,Fe]", {1},
                                                                   KxScreenMetalElementsNotNaMgFeZn()));

  // Element-set groups.
  static const SmartsElementSetGroupTable kSetGroups[] = {
      {"[N,O] ", &KxScreenElementsNO, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}},
      {"[O,S] ", &KxScreenElementsOS, {1, 2, 3}, {1, 2}, {1, 2}, {1, 2}, {1}, {1, 2}},
      {"[N,O,S] ", &KxScreenElementsNOS, {1, 2, 3, 4}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}},
  };
  // The bound 3 is the row count of kSetGroups, and slot g of elementSetGroups_ takes row g.
  for (size_t g = 0; g < 3; ++g) {
    const SmartsElementSetGroupTable& t = kSetGroups[g];
    // The set is built once per group and passed to each of the group's six setters.
    const KxBitVector set = t.set();
    const std::string text = t.text;
    KxSMARTSScreenGatedSetters& group = elementSetGroups_[g];
    // Six registrations per group, in a fixed order: the gate, then "min val 2", "~", "double", "-
    // exo" and "= exo", each with its own threshold list from the row.
    group.gate = SmartsSetter<KxScreenElementSetSetter>(*this, text, t.gate, set);
    group.setters.push_back(SmartsSetter<KxScreenMinHvyValenceElementSetSetter>(*this, text + "min val 2",
                                                                                t.minValence, set, 2u));
    // The adjacency feature uses the set on both ends. For the first group the text is "[N,O] ~
    // [N,O] ".
    group.setters.push_back(
        SmartsSetter<KxScreenAdjacentElementSetter>(*this, text + "~ " + text, t.adjacent, set, set));
    // Bond order 2 with a minimum of one such bond, as in the bond-order rows above.
    group.setters.push_back(
        SmartsSetter<KxScreenBondOrderElementSetSetter>(*this, text + "double", t.doubleBond, set, 2u, 1u));
    // Exo setters take the bond order: 1 for single here, 2 for double on the next line.
    group.setters.push_back(SmartsSetter<KxScreenExoElementSetSetter>(*this, text + "- exo", t.singleExo, set, 1u));
    group.setters.push_back(SmartsSetter<KxScreenExoElementSetSetter>(*this, text + "= exo", t.doubleExo, set, 2u));
  }

  // Paths of nitrogen, features 143 to 155, then its path patterns.
  uint32_t feature = 143;
  // Numbers come only from the running counter, so adding or removing any description would shift
  // every later feature up to the last one.
  for (const char* d : {
    "N-C-C", "N-C=C", "N-C-N", "N-C=N", "C-N-N", "C-N=N", "C(-C)(-C)-N", "C(=C)(-C)-N", "C(~C)(~C)=N",
    "N(-C)(-C)-C", "C(~C)(~C)~N (in ring)", "C(~C)(~N)~N (in ring)", "N(~C)(~C)~C (in ring)",
       })
    AddFeature(feature++, d);
  // Takes the creator, a text prefix and a member list, so each SMARTS becomes one pattern in
  // nPaths_. Its registrations fall here, between the nitrogen features and the oxygen ones.
  KxScreenCreatorAddPatterns(*this, nPaths_, "N pattern ",
                             {
    "[#6]~[#7](~[#6])~[#6]", "[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6])~[#7]",
    "[#6](~[#7])(~[#7])~[#7]", "[#6]~[#7](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#7])~[#7]~[#7]",
    "[#6]~[#7]~[#7]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#7]", "[#6](~[#6]~[#7]~[#7])~[#7]",
    "[#6](~[#7])~[#7]~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#7]", "[#6]~[#6]~[#7]~[#7]~[#6]",
    "[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6]~[#6]~[#7]~[#7]", "[#6]~[#7]~[#6]~[#7]~[#6]",
    "[#6]~[#6](~[#7])~[#7]~[#6]", "[#6](~[#6]~[#6]~[#7]~[#6])", "[#6]~[#6](~[#6]~[#7])~[#7]",
    "[#6](~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#6]~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]",
    "[#6]~[#6]~[#7]~[#6]~[#6]", "[#6]~[#6]~[#6](~[#6])~[#7]", "[#6]~[#7](~[#6]~[#7])~[#7]",
    "[#6]~[#7](~[#6])(~[#6])~[#6]", "[#6]~[#6](~[#6])(~[#6])~[#7]", "[#6]~[#7]~[#7](~[#6])~[#6]",
    "[#6]~[#6]~[#7](~[#6])~[#7]", "[#6](~[#6](~[#7])~[#7])~[#7]", "[#6]~[#6]~[#7]~[#7]~[#7]",
    "[#6]~[#6](~[#6])~[#6](~[#6])~[#7]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#7]~[#6]",
    "[#6]~[#6]~[#6](~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#7]", "[#6]~[#6]~[#6]~[#6](~[#6])~[#7]",
    "[#6]~[#6](~[#6]~[#6]~[#7])~[#7]", "[#6](~[#6]~[#6]~[#7])~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#7]",
    "[#6]~[#6](~[#6]~[#7])~[#7]~[#6]", "[#6]~[#6](~[#6]~[#7]~[#6])~[#7]", "[#6]~[#7](~[#6])~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6]~[#6]~[#7]",
    "[#6]~[#6](~[#6])~[#7](~[#6])~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#7]", "[#6]~[#6]~[#7](~[#6])~[#6]~[#6]",
    "[#6]~[#6]~[#6]~[#7](~[#6])~[#6]", "[#6]~[#7]~[#6]~[#7](~[#6])~[#6]", "[#6](~[#6]~[#7]~[#6]~[#7])~[#7]",
    "[#6]~[#6](~[#7]~[#6])~[#7]~[#6]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#7]", "[#6]~[#6](~[#6]~[#7])~[#6]~[#7]",
    "[#6]~[#6]~[#6](~[#7])~[#7]~[#6]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#7]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#7]",
                             });
  // Oxygen, features 156 to 168.
  for (const char* d : {
    "O-C-C", "O-C=C", "O-C-O", "O-C=O", "O=C-C=C", "O-C-C-O", "O=C-C=O", "O=C~C~C~C=O", "C(-C)(-C)-O",
    "C(-C)(-C)=O", "C(=C)(-C)-O", "C(-C)(=O)-O", "C(~C)(~C)~O (in ring)",
       })
    AddFeature(feature++, d);
  // The oxygen patterns sit between the oxygen features and the sulphur features, and that
  // position is part of the layout.
  KxScreenCreatorAddPatterns(*this, oPaths_, "O pattern ",
                             {
    "[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#8]",
    "[#6]~[#6](~[#8])~[#8]~[#6]", "[#6]~[#6]~[#8]~[#6]~[#6]", "[#6](~[#6]~[#8])~[#6]~[#8]",
    "[#6]~[#6](~[#6])~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6]~[#6](~[#8])~[#8]",
    "[#6]~[#6]~[#6](~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6]~[#8]",
    "[#6]~[#8]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#8]", "[#8]~[#6]~[#6]~[#8]~[#6]~[#8]",
    "[#6](~[#6](~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6]~[#6](~[#6])(~[#8])~[#8]",
    "[#6]~[#6]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#6])~[#8]", "[#6]~[#6]~[#6]~[#6]~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6])(~[#6])~[#8]", "[#6](~[#6](~[#6]~[#8])~[#8])~[#8]", "[#6]~[#6](~[#6])(~[#6])~[#6]~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#6]~[#8]", "[#6]~[#6](~[#6])~[#8]~[#6]~[#8]", "[#6]~[#6](~[#6])~[#6](~[#8])~[#8]",
    "[#6]~[#6](~[#6]~[#8])~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#8]",
    "[#6]~[#6](~[#6](~[#6])~[#8])~[#8]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#6](~[#8])~[#8]~[#6]",
    "[#6]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#6]~[#6]~[#8]~[#6](~[#6])~[#8]", "[#6](~[#6]~[#6]~[#8])~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#8]", "[#6]~[#6](~[#6])~[#6]~[#8]~[#6]",
    "[#6]~[#6]~[#8]~[#6](~[#6])~[#6]", "[#6]~[#6]~[#6]~[#8]~[#6]~[#6]", "[#6]~[#6](~[#6])~[#6](~[#6])~[#8]",
    "[#6]~[#6]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#6](~[#6])~[#6]~[#6]~[#8]",
                             });
  // Sulphur, features 169 and 170 (two blanks after "pattern" in the second).
  AddFeature(feature++, "S pattern S~C~S");
  AddFeature(feature++, "S pattern  C(-C)(-C)-S");
  // Every pattern here contains [#16], and they share the "S pattern " prefix with the two
  // features above.
  KxScreenCreatorAddPatterns(*this, sPaths_, "S pattern ",
                             {
    "[#16]~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]",
    "[#16]~[#6]~[#6]~[#6]~[#6]", "[#16]~[#6]~[#6](~[#6])~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]",
    "[#16]~[#6]~[#6]~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#6]~[#6]", "[#16](~[#6]~[#6])~[#6]~[#6]~[#6]",
    "[#16]~[#6](~[#6]~[#6])~[#6]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#6]~[#6]", "[#16](~[#6])~[#6]~[#6]~[#6]~[#6]",
                             });
  // Nitrogen and oxygen, features 171 to 180.
  for (const char* d : {
    "N-C-O", "N-C=O", "N=C=O", "O=N-O", "O-N-C", "O=N-C", "C(-N)(=O)-O", "C(-C)(=O)-N", "N(-C)(=O)-O",
    "C(-N)(-N)=O",
       })
    AddFeature(feature++, d);
  // The N and O patterns follow their ten features directly. The NS, OS, PO, NOS and halide lists
  // that come next have no numbered features between them.
  KxScreenCreatorAddPatterns(*this, noPaths_, "NO pattern ",
                             {
    "[#6]~[#7](~[#8])~[#8]", "[#6](~[#7])(~[#8])~[#8]", "[#6]~[#6](~[#7])~[#8]", "[#6](~[#7])(~[#7])~[#8]",
    "[#7]~[#6]~[#6]~[#8]~[#6]~[#8]", "[#8]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#6]~[#6]~[#8]~[#6]~[#7]",
    "[#6]~[#6](~[#7]~[#7])~[#8]", "[#6]~[#7]~[#6]~[#8]~[#6]", "[#6]~[#7](~[#6])~[#6]~[#8]",
    "[#6]~[#7]~[#6](~[#8])~[#8]", "[#6]~[#7]~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#7]~[#8]",
    "[#6]~[#6](~[#6])~[#7]~[#8]", "[#6]~[#6](~[#6]~[#7])~[#8]", "[#6]~[#6](~[#6]~[#8])~[#7]",
    "[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#7]~[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]~[#6]~[#8]",
    "[#6]~[#6]~[#6](~[#7])~[#8]", "[#6](~[#6]~[#7])~[#6]~[#8]", "[#6](~[#6](~[#7])~[#8])~[#8]",
    "[#6]~[#6](~[#7])~[#8]~[#6]", "[#6](~[#7]~[#6]~[#8])~[#8]", "[#6](~[#7])~[#7]~[#6]~[#8]",
    "[#6](~[#6](~[#7])~[#8])~[#7]", "[#6]~[#8]~[#6]~[#6]~[#7]", "[#6](~[#6]~[#8])~[#7]~[#8]",
    "[#6](~[#6]~[#8])~[#7]~[#7]", "[#6](~[#6]~[#7]~[#8])~[#7]", "[#6]~[#7]~[#6]~[#6]~[#6]~[#8]",
    "[#6](~[#6]~[#6]~[#8])~[#6]~[#7]", "[#6]~[#6](~[#6](~[#6])~[#8])~[#7]", "[#6]~[#7]~[#6]~[#6](~[#7])~[#8]",
    "[#6]~[#7]~[#6](~[#6]~[#7])~[#8]", "[#6](~[#6]~[#7]~[#6]~[#8])~[#7]", "[#6]~[#6]~[#8]~[#6]~[#6]~[#7]",
    "[#6](~[#6]~[#8])~[#7]~[#6]~[#8]", "[#6]~[#6](~[#7](~[#6])~[#6])~[#8]", "[#6]~[#6](~[#6])~[#6](~[#7])~[#8]",
    "[#6]~[#7]~[#6]~[#6]~[#8]~[#6]", "[#6]~[#8]~[#6]~[#6]~[#6]~[#7]", "[#6]~[#6]~[#6](~[#6]~[#7])~[#8]",
    "[#6]~[#6](~[#6]~[#7])~[#6]~[#8]", "[#6]~[#6](~[#6]~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#6]~[#7])~[#8]",
    "[#6]~[#6](~[#6]~[#7]~[#6])~[#8]", "[#6]~[#6]~[#6](~[#6]~[#8])~[#7]", "[#6]~[#6](~[#6]~[#8])~[#7]~[#6]",
    "[#6]~[#7](~[#6])~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6])~[#7]~[#6]~[#8]", "[#6]~[#6]~[#6]~[#6](~[#7])~[#8]",
    "[#6]~[#6]~[#6](~[#7]~[#6])~[#8]", "[#6]~[#6]~[#7]~[#6](~[#6])~[#8]", "[#6]~[#6]~[#6]~[#7]~[#6]~[#8]",
    "[#6]~[#6]~[#7]~[#6]~[#6]~[#8]", "[#6]~[#6](~[#6]~[#8]~[#6])~[#7]", "[#6]~[#6](~[#6](~[#8])~[#8])~[#7]",
    "[#6](~[#6]~[#7])~[#6](~[#7])~[#8]", "[#6]~[#7]~[#6]~[#6](~[#8])~[#8]", "[#6]~[#6](~[#6](~[#7])~[#8])~[#7]",
                             });
  KxScreenCreatorAddPatterns(*this, nsPaths_, "NS pattern ",
                             {
    "[#16]~[#6](~[#7])~[#7]", "[#16](~[#6])~[#6]~[#7]", "[#16]~[#6](~[#6])~[#7]", "[#16]~[#7](~[#6])~[#6]",
    "[#16](~[#6])~[#6](~[#7])~[#7]", "[#16]~[#6]~[#6](~[#6])~[#7]", "[#16](~[#6]~[#6]~[#7]~[#6])",
    "[#16]~[#6]~[#7]~[#6]~[#6]", "[#16](~[#6]~[#6])~[#7]~[#6]", "[#16](~[#6])~[#6](~[#6])~[#7]",
    "[#16]~[#6]~[#7](~[#6])~[#6]", "[#16]~[#6](~[#6])~[#7]~[#6]", "[#16](~[#6](~[#6])~[#6])~[#7]",
    "[#16](~[#6])~[#6]~[#7]~[#6]", "[#16]~[#6](~[#6])~[#6]~[#7]", "[#16]~[#6]~[#6]~[#6]~[#7]",
    "[#16](~[#6])~[#6]~[#6]~[#7]", "[#16]~[#7]~[#6](~[#6])~[#6]", "[#16]~[#6](~[#6]~[#6])~[#7]",
    "[#16]~[#7]~[#6]~[#6]~[#6]",
                             });
  KxScreenCreatorAddPatterns(*this, osPaths_, "OS pattern ",
                             {
    "[#16](~[#8])(~[#8])~[#8]", "[#16](~[#6])(~[#8])~[#8]", "[#16](~[#6])~[#6]~[#6]~[#8]",
    "[#16](~[#6](~[#6])~[#6])~[#8]", "[#16]~[#6]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#6])~[#8]",
    "[#16](~[#6])(~[#6])~[#8]", "[#16]~[#6](~[#6])~[#6]~[#8]", "[#16]~[#6](~[#6]~[#7])~[#7]",
                             });
  // A single pattern still goes through the same call, so it takes its own place in the sequence.
  KxScreenCreatorAddPatterns(*this, poPaths_, "PO pattern ", {"[#15](~[#8])(~[#8])~[#8]"});
  KxScreenCreatorAddPatterns(*this, nosPaths_, "NOS pattern ",
                             {
    "[#16](~[#7])(~[#8])~[#8]", "[#16](~[#6])(~[#7])~[#8]", "[#7](~[#8])(~[#8])~[#16]",
    "[#16]~[#6]~[#7]~[#6]~[#8]", "[#16](~[#7]~[#6]~[#6])~[#8]", "[#16](~[#6]~[#6])(~[#7])~[#8]",
    "[#16]~[#7]~[#6]~[#6]~[#8]", "[#16]~[#6]~[#6](~[#7])~[#8]", "[#16](~[#7](~[#6])~[#6])~[#8]",
    "[#16]~[#6]~[#6]~[#7]~[#6]~[#8]", "[#16]~[#6]~[#6]~[#7]~[#6]~[#7]", "[#16]~[#6]~[#7]~[#6]~[#6]~[#8]",
    "[#7]~[#6]~[#16]~[#6]~[#6]~[#7]",
                             });
  // Patterns of fluorine, chlorine and bromine only; no iodine ([#53]) appears in this list.
  KxScreenCreatorAddPatterns(*this, halidePaths_, "halide pattern ",
                             {
    "[#6]~[#6](~[#6])~[#9]", "[#6]~[#6](~[#9])~[#9]", "[#6](~[#9])(~[#9])~[#9]", "[#6]~[#6]~[#6]~[#6]~[#9]",
    "[#6]~[#6](~[#6])~[#6]~[#9]", "[#6]~[#6]~[#6](~[#6])~[#9]", "[#6]~[#6](~[#9])(~[#9])~[#9]",
    "[#6]~[#6]~[#6](~[#9])~[#9]", "[#6]~[#7]~[#6]~[#6]~[#9]", "[#17]~[#6](~[#6])~[#6]", "[#17]~[#6](~[#6])(~[#7])",
    "[#17]~[#6]~[#7]~[#6]~[#6]", "[#17]~[#6]~[#6]~[#6]~[#6]", "[#17]~[#6]~[#6]~[#6]~[#7]",
    "[#17]~[#6]~[#6](~[#6])~[#6]", "[#17]~[#6]~[#6]~[#7]~[#6]", "[#17]~[#6](~[#6]~[#6])~[#6]~[#6]",
    "[#35]~[#6](~[#6])~[#6]", "[#35]~[#6]~[#6]~[#6]~[#6]", "[#35]~[#6](~[#6])~[#6]~[#6]",
    "[#35]~[#6](~[#6])~[#6]~[#7]", "[#35]~[#6]~[#6](~[#6])~[#7]",
                             });

  // Three atoms, with the 'propane' uncommon and rare features 181 and 182.
  KxScreenCreatorAddPatterns(*this, threeAtoms_, "'propane' ",
                             {
    "[#6]~[#6]~[#6]", "[#6]~[#6]~[#8]", "[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]", "[#6]~[#8]~[#6]", "[#6](~[#8])~[#8]",
    "[#6](~[#7])~[#8]", "[#6](~[#7])~[#7]", "[#16]~[#6]~[#6]", "[#17]~[#6]~[#6]", "[#16](~[#6])~[#6]",
    "[#6]~[#6]~[#9]", "[#6]~[#7]~[#7]", "[#16](~[#8])~[#8]", "[#16](~[#6])~[#8]", "[#16]~[#6]~[#7]",
    "[#6]~[#7]~[#8]", "[#16](~[#7])~[#8]", "[#16](~[#6])~[#7]", "[#16]~[#7]~[#6]", "[#7](~[#8])~[#8]",
    "[#6](~[#9])~[#9]", "[#15](~[#8])~[#8]", "[#6]~[#8]~[#7]", "[#7]~[#7]~[#7]", "[#35]~[#6]~[#6]",
                             });
  // Unlike the calls around it, this one takes neither the creator nor a text prefix. The two
  // features that follow take the counter's next numbers, 181 and 182.
  KxScreenMakePatterns(uncommonThreeAtoms_, {
    "[#15](~[#6])~[#8]", "[#16]~[#6]~[#8]", "[#15]~[#8]~[#6]", "[#16]~[#6]~[#16]", "[#15]~[#6]~[#6]",
    "[#17]~[#6]~[#7]", "[#16]~[#8]~[#6]", "[#16](~[#7])~[#7]", "[#53]~[#6]~[#6]", "[#16]~[#16]~[#6]",
    "[#6](~[#8])~[#9]", "[#15]~[#6]~[#7]", "[#15]~[#6]~[#15]", "[#15]~[#6]~[#8]", "[#15](~[#6])~[#6]",
    "[#6]~[#8]~[#78]", "[#78](~[#8])~[#8]", "[#15]~[#7]~[#6]", "[#14](~[#6])~[#6]", "[#15](~[#7])~[#8]",
    "[#16]~[#6]~[#9]", "[#14]~[#6]~[#6]", "[#7]~[#7]~[#8]", "[#16]~[#6]~[#17]", "[#16]~[#7]~[#7]",
    "[#17]~[#6]~[#17]", "[#15](~[#7])~[#7]", "[#15](~[#16])~[#8]", "[#6]~[#6]~[#80]", "[#20]~[#8]~[#6]",
    "[#20](~[#8])~[#8]", "[#33]~[#6]~[#6]", "[#13](~[#8])~[#8]", "[#6]~[#80]~[#8]", "[#15]~[#8]~[#15]",
    "[#26](~[#8])~[#8]",
                                            });
  AddFeature(feature++, "'propane' uncommon");
  // After this call `feature` is 183 and is not read again. The 'butane' list below is the last
  // registration of the method, and each KxScreenRecursiveSmarts entry in it is a single list
  // entry however many paths it joins.
  AddFeature(feature++, "'propane' rare");

  // Four atoms; several are one recursive SMARTS over a list of paths.
  KxScreenCreatorAddPatterns(*this, fourAtoms_, "'butane' ",
                             {
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#7]~[#6]", "[#6]~[#6]~[#6]~[#7]"}),
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#8]~[#6]", "[#6]~[#6]~[#6]~[#8]"}),
    "[#7]~[#6]~[#6]~[#8]",
    KxScreenRecursiveSmarts({"[#6]~[#7]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#7]"}),
    "[#7]~[#6]~[#6]~[#7]",
    "[#8]~[#6]~[#6]~[#8]",
    "[#8]~[#6]~[#8]~[#6]",
    "[#7]~[#6]~[#7]~[#6]",
    "[#6]~[#6]~[#6]~[#17]",
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#16]~[#6]", "[#6]~[#6]~[#6]~[#16]"}),
    "[#16]~[#6]~[#6]~[#7]",
    "[#6]~[#6]~[#6]~[#9]",
    KxScreenRecursiveSmarts({"[#6]~[#7]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#7]"}),
    KxScreenRecursiveSmarts({"[#6]~[#8]~[#16]~[#8]", "[#6]~[#6]~[#16]~[#8]", "[#16]~[#6]~[#16]~[#8]"}),
    KxScreenRecursiveSmarts({"[#6]~[#16]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#16]"}),
    KxScreenRecursiveSmarts({"[#6]~[#8]~[#7]~[#6]", "[#6]~[#6]~[#7]~[#8]", "[#6]~[#6]~[#8]~[#7]"}),
    "[#7]~[#7]~[#6]~[#7]",
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#7]~[#16]", "[#6]~[#7]~[#16]~[#6]", "[#6]~[#6]~[#16]~[#7]"}),
    "[#6]~[#7]~[#16]~[#8]",
    "[#7]~[#7]~[#6]~[#8]",
    "[#16]~[#6]~[#6]~[#8]",
    KxScreenRecursiveSmarts({"[#17]~[#6]~[#6]~[#7]", "[#6]~[#7]~[#6]~[#17]"}),
    KxScreenRecursiveSmarts({"[#17]~[#6]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#17]"}),
    KxScreenRecursiveSmarts({"[#6]~[#8]~[#15]~[#8]", "[#6]~[#6]~[#8]~[#15]", "[#6]~[#6]~[#15]~[#8]", "[#8]~[#6]~[#15]~[#8]", "[#15]~[#6]~[#15]~[#8]", "[#6]~[#8]~[#15]~[#6]"}),
    "[#7]~[#6]~[#7]~[#16]",
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#6]~[#35]", "[#35]~[#6]~[#6]~[#8]", "[#35]~[#6]~[#6]~[#7]"}),
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#6]~[#53]", "[#53]~[#6]~[#6]~[#8]", "[#53]~[#7]~[#6]~[#8]"}),
    KxScreenRecursiveSmarts({"[#9]~[#6]~[#6]~[#7]", "[#9]~[#6]~[#7]~[#6]"}),
    KxScreenRecursiveSmarts({"[#9]~[#6]~[#6]~[#8]", "[#9]~[#6]~[#8]~[#6]"}),
    "[#8]~[#7]~[#6]~[#8]",
    "[#17]~[#6]~[#6]~[#17]",
    KxScreenRecursiveSmarts({"[#6]~[#16]~[#6]~[#8]", "[#6]~[#8]~[#6]~[#16]", "[#6]~[#6]~[#8]~[#16]"}),
    "[#16]~[#7]~[#6]~[#8]",
    KxScreenRecursiveSmarts({"[#7]~[#7]~[#7]~[#6]", "[#7]~[#7]~[#7]~[#7]"}),
    "[#7]~[#6]~[#7]~[#8]",
    KxScreenRecursiveSmarts({"[#7]~[#7]~[#8]~[#16]", "[#6]~[#7]~[#16]~[#7]"}),
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#16]~[#16]", "[#6]~[#16]~[#16]~[#6]"}),
    "[#7]~[#6]~[#16]~[#8]",
    "[#17]~[#6]~[#6]~[#16]",
    KxScreenRecursiveSmarts({"[#6]~[#16]~[#6]~[#16]", "[#16]~[#6]~[#6]~[#16]"}),
    KxScreenRecursiveSmarts({"[#9]~[#6]~[#6]~[#9]", "[#17]~[#6]~[#6]~[#9]"}),
    KxScreenRecursiveSmarts({"[#6]~[#7]~[#15]~[#8]", "[#7]~[#6]~[#15]~[#8]"}),
    KxScreenRecursiveSmarts({"[#6]~[#7]~[#15]~[#7]", "[#6]~[#7]~[#6]~[#15]", "[#6]~[#6]~[#7]~[#15]"}),
    KxScreenRecursiveSmarts({"[#6]~[#7]~[#7]~[#8]", "[#7]~[#6]~[#8]~[#7]", "[#8]~[#6]~[#8]~[#7]"}),
    KxScreenRecursiveSmarts({"[#7]~[#6]~[#16]~[#7]", "[#16]~[#6]~[#16]~[#7]"}),
    KxScreenRecursiveSmarts({"[#6]~[#6]~[#15]~[#6]", "[#6]~[#6]~[#6]~[#15]", "[#6]~[#8]~[#15]~[#16]"}),
                             });
}

}  // namespace KxChem
