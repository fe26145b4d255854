#pragma once
// Counters and setters of element properties: connectivity, explicit
// degree, hydrogen count and heavy valence of the atoms of one element (or
// element set), on molecules exactly and on queries as forced by their
// expressions (framed as in screen_counters.h where noted).
#include <cstdint>

#include "chem/screens/screen_setters.h"

namespace KxChem {

// Atoms of the element whose degree (bonds plus implicit hydrogens) is
// `value`; whose total hydrogen count is, or is at least, `value`; ring
// atoms with at least `value` hydrogens; atoms whose heavy valence is at
// least `value`.
uint32_t KxScreenCountElementConnectivity(const KxMolBase& mol, uint32_t element, uint32_t value);
uint32_t KxScreenCountElementHCount(const KxMolBase& mol, uint32_t element, uint32_t value);
uint32_t KxScreenCountElementMinHCount(const KxMolBase& mol, uint32_t element, uint32_t value);
uint32_t KxScreenCountRingElementMinHCount(const KxMolBase& mol, uint32_t element, uint32_t value);
uint32_t KxScreenCountElementMinHvyValence(const KxMolBase& mol, uint32_t element, uint32_t value);

// The bond-order sum the heavy-valence features compare on the molecule
// side: the orders of all the atom's bonds, those to hydrogen atoms too. A
// prepared molecule holds no hydrogen atoms, so this is its heavy valence;
// where hydrogens are atoms (a molecule screened as the caller holds it)
// they count, as the query side counts the bond to an `A` or `*` neighbour
// that a search may match to one.
uint32_t KxScreenAtomBondOrderSum(const KxAtomBase& atom);

// Framed.
uint32_t KxScreenQueryCountElementConnectivity(const KxQMolBase& query, uint32_t element, uint32_t value);
uint32_t KxScreenQueryCountElementDegree(const KxQMolBase& query, uint32_t element, uint32_t value);
// An atom counts only when its hydrogen count is one value (a bare "H" is
// 1); a range such as H{1,3} promises no exact count.
uint32_t KxScreenQueryCountElementHCount(const KxQMolBase& query, uint32_t element, uint32_t value);
// Not framed; expressions with a node of type 32 never count.
uint32_t KxScreenQueryCountElementMinHCount(const KxQMolBase& query, uint32_t element, uint32_t value);
uint32_t KxScreenQueryCountRingElementMinHCount(const KxQMolBase& query, uint32_t element, uint32_t value);
// Framed. The bond-order sum adds each bond's required order, 1 where the
// order is open, and nothing for a bond to a hydrogen atom of the query
// (molecules are screened with their hydrogens implicit, which the heavy
// valence leaves out).
uint32_t KxScreenQueryCountElementMinHvyValence(const KxQMolBase& query, uint32_t element, uint32_t value);
uint32_t KxScreenQueryCountElementSetMinHvyValence(const KxQMolBase& query, const KxBitVector& set,
                                                   uint32_t value);

class KxScreenConnectionElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenConnectionElementSetter(uint32_t element, uint32_t connectivity, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element), value_(connectivity) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_, value_;
};

// Explicit degree (bonds only).
class KxScreenDegreeElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenDegreeElementSetter(uint32_t element, uint32_t degree, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element), value_(degree) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_, value_;
};

class KxScreenHCountElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenHCountElementSetter(uint32_t element, uint32_t count, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element), value_(count) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_, value_;
};

class KxScreenMinHvyValenceElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenMinHvyValenceElementSetter(uint32_t element, uint32_t minimum, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element), value_(minimum) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_, value_;
};

class KxScreenMinHvyValenceElementSetSetter final : public KxScreenSetterBase {
 public:
  KxScreenMinHvyValenceElementSetSetter(const KxBitVector& set, uint32_t minimum, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), set_(set), value_(minimum) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  KxBitVector set_;
  uint32_t value_;
};

}  // namespace KxChem
