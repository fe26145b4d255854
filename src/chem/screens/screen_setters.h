#pragma once
// Screen setters: one feature counted once on a molecule (exactly) or on a
// query (what its expressions force), turned into threshold bits: a bit is
// set when the count reaches its threshold.
//
//   KxScreenElementSetter nitrogen(7, KxScreenCreatorAddCountBits(c, "N", {1, 2}));
//   nitrogen.SetMoleculeBits(screen, mol);
//
// A screen with many setters reads the molecule once into a summary and
// gives every setter the summary (SetSummaryBits): the same count from flat
// arrays.
//
// Setters are built by the creators and never change afterwards, so one
// setter may serve several threads, each with its own screen.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/screens/screen_summary.h"
#include "system/bit_vector.h"
#include "system/predicate.h"

namespace KxChem {

using KxSystem::KxBitVector;

struct KxScreenThresholdBit {
  uint32_t bit;
  uint32_t threshold;
  std::string description;  // the registered feature text, for reference
};
using KxScreenThresholdBits = std::vector<KxScreenThresholdBit>;

class KxScreenSetterBase {
 public:
  explicit KxScreenSetterBase(const KxScreenThresholdBits& bits) : bits_(bits) {}
  KxScreenSetterBase(const KxScreenSetterBase&) = delete;
  KxScreenSetterBase& operator=(const KxScreenSetterBase&) = delete;
  virtual ~KxScreenSetterBase();

  virtual uint32_t CountInMolecule(const KxMolBase& mol) const = 0;
  virtual uint32_t CountInQuery(const KxQMolBase& query) const = 0;
  // CountInMolecule of the summary's molecule, from a usable summary.
  virtual uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const = 0;

  // Counts once, sets every bit whose threshold the count reaches (bits
  // beyond the screen lengthen it) and returns the count.
  uint32_t SetMoleculeBits(KxBitVector& screen, const KxMolBase& mol) const;
  // The same from the summary, or from its molecule when the summary is not
  // usable.
  uint32_t SetSummaryBits(KxBitVector& screen, const KxScreenMoleculeSummary& summary) const;
  uint32_t SetQueryBits(KxBitVector& screen, const KxQMolBase& query) const;

  const KxScreenThresholdBits& GetBits() const { return bits_; }

 private:
  uint32_t SetBits(KxBitVector& screen, uint32_t count) const;
  KxScreenThresholdBits bits_;
};

// Non-aromatic bonds of `order` (0: any) joining the two elements (0: any).
class KxScreenAliphaticBondSetter final : public KxScreenSetterBase {
 public:
  KxScreenAliphaticBondSetter(uint32_t order, uint32_t first, uint32_t second, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), order_(order), first_(first), second_(second) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t order_, first_, second_;
};

// Atoms of the set with at least `minBonds` bonds of exactly `order`.
class KxScreenBondOrderElementSetSetter final : public KxScreenSetterBase {
 public:
  KxScreenBondOrderElementSetSetter(const KxBitVector& set, uint32_t order, uint32_t minBonds,
                                    const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), set_(set), order_(order), minBonds_(minBonds) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  KxBitVector set_;
  uint32_t order_, minBonds_;
};

class KxScreenBondOrderElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenBondOrderElementSetter(uint32_t element, uint32_t order, uint32_t minBonds,
                                 const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element), order_(order), minBonds_(minBonds) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_, order_, minBonds_;
};

// Bonds outside rings of `order` (0: any) joining the two elements (0: any).
class KxScreenChainBondSetter final : public KxScreenSetterBase {
 public:
  KxScreenChainBondSetter(uint32_t order, uint32_t first, uint32_t second, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), order_(order), first_(first), second_(second) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t order_, first_, second_;
};

class KxScreenTripleBondSetter final : public KxScreenSetterBase {
 public:
  explicit KxScreenTripleBondSetter(const KxScreenThresholdBits& bits) : KxScreenSetterBase(bits) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;
};

// Atoms with a formal charge other than 0.
class KxScreenAnyChargeSetter final : public KxScreenSetterBase {
 public:
  explicit KxScreenAnyChargeSetter(const KxScreenThresholdBits& bits) : KxScreenSetterBase(bits) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;
};

// Atoms with the charge, of the element unless it is 0.
class KxScreenChargeSetter final : public KxScreenSetterBase {
 public:
  KxScreenChargeSetter(int32_t charge, uint32_t element, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), charge_(charge), element_(element) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  int32_t charge_;
  uint32_t element_;
};

class KxScreenAliphaticElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenAliphaticElementSetter(uint32_t element, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_;
};

class KxScreenAromaticElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenAromaticElementSetter(uint32_t element, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_;
};

// Atoms whose atomic number is a member of the set.
class KxScreenElementSetSetter final : public KxScreenSetterBase {
 public:
  KxScreenElementSetSetter(const KxBitVector& set, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), set_(set) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  KxBitVector set_;
};

class KxScreenElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenElementSetter(uint32_t element, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_;
};

// Halogen atoms (F, Cl, Br, I, At).
class KxScreenHalideSetter final : public KxScreenSetterBase {
 public:
  explicit KxScreenHalideSetter(const KxScreenThresholdBits& bits) : KxScreenSetterBase(bits) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;
};

class KxScreenRingElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenRingElementSetter(uint32_t element, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), element_(element) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  uint32_t element_;
};

// Bonded pairs of atoms of the two sets (KxScreenCountAdjacentElements).
class KxScreenAdjacentElementSetter final : public KxScreenSetterBase {
 public:
  KxScreenAdjacentElementSetter(const KxBitVector& first, const KxBitVector& second,
                                const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), first_(first), second_(second) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  KxBitVector first_, second_;
};

// Atoms of the set joined to a ring by a bond of `order` outside that ring.
class KxScreenExoElementSetSetter final : public KxScreenSetterBase {
 public:
  KxScreenExoElementSetSetter(const KxBitVector& set, uint32_t order, const KxScreenThresholdBits& bits)
      : KxScreenSetterBase(bits), set_(set), order_(order) {}
  uint32_t CountInMolecule(const KxMolBase& mol) const override;
  uint32_t CountInQuery(const KxQMolBase& query) const override;
  uint32_t CountInSummary(const KxScreenMoleculeSummary& summary) const override;

 private:
  KxBitVector set_;
  uint32_t order_;
};

// Predicates of the counters.
class KxBondIsInChain : public KxSystem::KxUnaryPredicate<KxBondBase> {
 public:
  bool operator()(const KxBondBase& b) const override { return !b.IsInRing(); }
  KxBondIsInChain* CreateCopy() const override { return new KxBondIsInChain; }
};
class KxHasFormalCharge : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxHasFormalCharge(int32_t charge) : charge_(charge) {}
  bool operator()(const KxAtomBase& a) const override { return a.GetFormalCharge() == charge_; }
  KxHasFormalCharge* CreateCopy() const override { return new KxHasFormalCharge(charge_); }

 private:
  int32_t charge_;
};
class KxIsAromaticAtom : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& a) const override { return a.IsAromatic(); }
  KxIsAromaticAtom* CreateCopy() const override { return new KxIsAromaticAtom; }
};
class KxIsHalide : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& a) const override { return a.IsHalogen(); }
  KxIsHalide* CreateCopy() const override { return new KxIsHalide; }
};
class KxHasHvyDegree : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxHasHvyDegree(uint32_t degree) : degree_(degree) {}
  bool operator()(const KxAtomBase& a) const override { return a.GetHvyDegree() == degree_; }
  KxHasHvyDegree* CreateCopy() const override { return new KxHasHvyDegree(degree_); }

 private:
  uint32_t degree_;
};
class KxIsAromaticBond : public KxSystem::KxUnaryPredicate<KxBondBase> {
 public:
  bool operator()(const KxBondBase& b) const override { return b.IsAromatic(); }
  KxIsAromaticBond* CreateCopy() const override { return new KxIsAromaticBond; }
};
class KxIsHetero : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& a) const override { return !a.IsCarbon() && !a.IsHydrogen(); }
  KxIsHetero* CreateCopy() const override { return new KxIsHetero; }
};

}  // namespace KxChem
