/*
 * Declares every node class of query expression trees, along with the three-valued helpers that
 * combine their answers. KxExprNode gives each class its type code, copying through CreateCopy
 * into the derived copy constructor, and a default answer of false for both atoms and bonds. A
 * class that overrides only its atom overload therefore answers false on any bond. KxAndExpr,
 * KxOrExpr and KxNotExpr evaluate their owned operands and merge the answers with KxTriStateAnd,
 * KxTriStateOr and KxTriStateNot. Every other class compares one or a few item properties with
 * values fixed at construction; among these leaves only KxStereoExpr answers unknown.
 */
#pragma once
// The node classes of query expression trees and their three-valued logic.
// A tree answers true, false or unknown on one atom or bond of an ordinary
// molecule; unknown is what stereo requirements answer, which the
// substructure search decides from its mapping (sub_search.h).
//
//   KxExprBase* e = new KxAndExpr(new KxElementExpr(6), new KxAromaticExpr(true));
//   if (e->IsEquivalent(&atom).Passes()) ...
//   delete e;
//
// Operator nodes own their operands; nodes are never shared between trees.
// Evaluation allocates nothing and writes nothing.
#include <cstdint>
#include <string>

#include "chem/molecule/expr_base.h"
#include "system/bit_vector.h"

namespace KxChem {

// KxRecursExpr holds only a pointer to a search, so a declaration is enough here.
class KxSubSearch;

// Type codes of the node classes. Code 13 is shared by KxDegreeExpr and
// KxHvyDegreeExpr; tell them apart by class.
namespace KxExprType {
// Each class returns its code from GetType through the KxExprNode template argument; the numbering
// has gaps, and for example no class here uses 30 or 32 to 39.
inline constexpr uint32_t And = 1, Or = 2, Not = 3, Const = 4, Element = 5, AromElem = 6, Aromatic = 7, Mass = 8,
                          HCount = 9, MinHCount = 10, Charge = 11, Connect = 12, Degree = 13, MinDegree = 14,
                          Implicit = 15, Ring = 16, Size = 17, RingBondCount = 18, Valence = 19, Hyb = 20,
                          Recurs = 21, Stereo = 22, DefaultEdge = 23, BondOrder = 24, Metal = 25, Halogen = 26,
                          IntType = 27, StringType = 28, SymClass = 29, AllowedElements = 31, RingElem = 40,
                          AromRingElem = 41, ElemMinHCount = 42, ElemCharge = 43, ElemMinDegree = 44,
                          AromElemMinDegree = 45, RingBondOrder = 50, AromBondOrder = 51, AromOrBondOrder = 52,
                          RingDefaultEdge = 53, AromRingBondOrder = 54, HCountChange = 55, FormalChargeChange = 56,
                          AtomParityChange = 57;
}  // namespace KxExprType

// Defined in expr.cpp; each returns a reference to one of KxTriTrue, KxTriFalse or KxTriUnknown
// rather than a new object.
const KxTriState& KxTriStateNot(const KxTriState& a);
const KxTriState& KxTriStateAnd(const KxTriState& a, const KxTriState& b);
const KxTriState& KxTriStateOr(const KxTriState& a, const KxTriState& b);
// States are compared by code, so two equal answers compare equal whichever object returned them.
inline bool KxTriStateEqual(const KxTriState& a, const KxTriState& b) { return a.GetCode() == b.GetCode(); }
inline bool KxTriStateNotEqual(const KxTriState& a, const KxTriState& b) { return a.GetCode() != b.GetCode(); }
// Never yields unknown; leaf classes use it to turn a plain comparison into a state.
inline const KxTriState& KxTriStateOf(bool b) { return b ? KxTriTrue : KxTriFalse; }

// Appends a conjunct: an empty slot takes `expr`, otherwise the slot becomes
// And(old content, expr). Repeated appends give And(And(a, b), c).
void KxAppendAndExpr(KxExprBase*& slot, KxExprBase* expr);

// Shared by the classes below: code, copy by copy-construction, and false on
// both kinds of item unless the class says otherwise.
template <class Derived, uint32_t Code>
class KxExprNode : public KxExprBase {
 public:
  // Both overloads default to false; leaves that override one of them add a using declaration so
  // the base overload stays visible and answers false on the other kind of item.
  const KxTriState& IsEquivalent(const KxBondBase*) const override { return KxTriFalse; }
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriFalse; }
  // The static_cast needs Derived to be the most derived class, and each concrete class here is
  // final; the copy runs that class's copy constructor, which is deep for operator nodes.
  KxExprBase* CreateCopy() const override { return new Derived(static_cast<const Derived&>(*this)); }
  uint32_t GetType() const override { return Code; }
};

// And and Or: two owned operands. Copies are deep (right copied first).
template <class Derived, uint32_t Code>
class KxBinaryExpr : public KxExprNode<Derived, Code> {
 public:
  // Takes ownership of both pointers without a null check; Eval dereferences both, so each must be
  // set before the node is evaluated.
  KxBinaryExpr(KxExprBase* left, KxExprBase* right) : left_(left), right_(right) {}
  // A null operand stays null in the copy.
  KxBinaryExpr(const KxBinaryExpr& other) : KxExprNode<Derived, Code>(), left_(nullptr), right_(nullptr) {
    right_ = other.right_ ? other.right_->CreateCopy() : nullptr;
    left_ = other.left_ ? other.left_->CreateCopy() : nullptr;
  }
  // Assignment is deleted because a member-wise copy would leave two nodes owning and deleting the
  // same operands.
  KxBinaryExpr& operator=(const KxBinaryExpr&) = delete;
  // Each node deletes its own subtree, which is why one node must never sit in two trees.
  ~KxBinaryExpr() override {
    delete left_;
    delete right_;
  }
  const KxExprBase* GetLeft() const { return left_; }
  const KxExprBase* GetRight() const { return right_; }
  KxExprBase* GetLeft() { return left_; }
  KxExprBase* GetRight() { return right_; }
  // Replace an operand, deleting the old one; takes ownership.
  void SetLeft(KxExprBase* e) {
    // The equality check keeps SetLeft(GetLeft()) from deleting the node it is about to store;
    // SetRight follows the same rule.
    if (e == left_) return;
    delete left_;
    left_ = e;
  }
  void SetRight(KxExprBase* e) {
    if (e == right_) return;
    delete right_;
    right_ = e;
  }
  // Gives up both operands without deleting them.
  void Release() { left_ = right_ = nullptr; }

 protected:
  // Owned operands; they are null only after Release or when built or copied from null.
  KxExprBase* left_;
  KxExprBase* right_;
};

// Left first; false or unknown ends it (And(unknown, x) is unknown).
class KxAndExpr final : public KxBinaryExpr<KxAndExpr, KxExprType::And> {
 public:
  using KxBinaryExpr::KxBinaryExpr;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return Eval(b); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return Eval(a); }

 private:
  // One template serves atoms and bonds, since only the IsEquivalent overload it calls differs.
  // When the left answer is not true, the right operand is never evaluated; when it is true,
  // KxTriStateAnd(true, r) is simply r.
  template <class T>
  const KxTriState& Eval(const T* item) const {
    const KxTriState& l = left_->IsEquivalent(item);
    if (!l.IsTrue()) return l;
    return KxTriStateAnd(l, right_->IsEquivalent(item));
  }
};

// Left first; true ends it.
class KxOrExpr final : public KxBinaryExpr<KxOrExpr, KxExprType::Or> {
 public:
  using KxBinaryExpr::KxBinaryExpr;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return Eval(b); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return Eval(a); }

 private:
  // Unlike And, an unknown left answer still evaluates the right, so Or(unknown, true) gives true
  // and Or(unknown, false) stays unknown through KxTriStateOr.
  template <class T>
  const KxTriState& Eval(const T* item) const {
    const KxTriState& l = left_->IsEquivalent(item);
    if (l.IsTrue()) return l;
    return KxTriStateOr(l, right_->IsEquivalent(item));
  }
};

// Swaps true and false and keeps unknown, so Not over a KxStereoExpr is still unknown; the operand
// is dereferenced unchecked, so it must be non-null when evaluated.
class KxNotExpr final : public KxExprNode<KxNotExpr, KxExprType::Not> {
 public:
  explicit KxNotExpr(KxExprBase* operand) : operand_(operand) {}
  KxNotExpr(const KxNotExpr& other) : KxExprNode(), operand_(other.operand_ ? other.operand_->CreateCopy() : nullptr) {}
  KxNotExpr& operator=(const KxNotExpr&) = delete;
  ~KxNotExpr() override { delete operand_; }
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return KxTriStateNot(operand_->IsEquivalent(b)); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateNot(operand_->IsEquivalent(a)); }
  const KxExprBase* GetOperand() const { return operand_; }

 private:
  KxExprBase* operand_;
};

// Accepts every atom and bond; the builder tests show it wherever an option adds no restriction.
class KxConstExpr final : public KxExprNode<KxConstExpr, KxExprType::Const> {
 public:
  const KxTriState& IsEquivalent(const KxBondBase*) const override { return KxTriTrue; }
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriTrue; }
};

// Compares the atomic number only; on bonds it answers false through the base.
class KxElementExpr final : public KxExprNode<KxElementExpr, KxExprType::Element> {
 public:
  explicit KxElementExpr(uint32_t atomicNum) : num_(atomicNum) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetAtomicNum() == num_); }
  uint32_t GetAtomicNum() const { return num_; }

 private:
  uint32_t num_;
};

// Both the element and the aromatic flag must match, and the element is compared first.
class KxAromElemExpr final : public KxExprNode<KxAromElemExpr, KxExprType::AromElem> {
 public:
  KxAromElemExpr(bool aromatic, uint32_t atomicNum) : arom_(aromatic), num_(atomicNum) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->IsAromatic() == arom_);
  }
  bool GetAromatic() const { return arom_; }
  uint32_t GetAtomicNum() const { return num_; }

 private:
  bool arom_;
  uint32_t num_;
};

// Defined for both kinds of item: it compares the item's aromatic flag with the stored one.
class KxAromaticExpr final : public KxExprNode<KxAromaticExpr, KxExprType::Aromatic> {
 public:
  explicit KxAromaticExpr(bool aromatic) : arom_(aromatic) {}
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return KxTriStateOf(b->IsAromatic() == arom_); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->IsAromatic() == arom_); }
  bool GetAromatic() const { return arom_; }

 private:
  bool arom_;
};

// A mass of 0 or more must equal the isotope; -m accepts isotope m or none.
class KxMassExpr final : public KxExprNode<KxMassExpr, KxExprType::Mass> {
 public:
  explicit KxMassExpr(int32_t mass) : mass_(mass) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  int32_t GetMass() const { return mass_; }

 private:
  int32_t mass_;
};

// Total hydrogens between the bounds; a negative bound is open, both open
// means exactly one.
class KxHCountExpr final : public KxExprNode<KxHCountExpr, KxExprType::HCount> {
 public:
  // For (2, -1) the test is at least two hydrogens, for (-1, 3) at most three, and for (1, 2) one
  // or two.
  KxHCountExpr(int32_t minimum, int32_t maximum) : min_(minimum), max_(maximum) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  int32_t GetMin() const { return min_; }
  int32_t GetMax() const { return max_; }

 private:
  int32_t min_;
  int32_t max_;
};

// The classes that compare one unsigned (or signed) atom property.
template <class Derived, uint32_t Code, class V>
class KxAtomValueExpr : public KxExprNode<Derived, Code> {
 public:
  // Stores the compared value; each subclass compares it with one atom property by equality or by
  // >=, and inherits false for bonds.
  explicit KxAtomValueExpr(V value) : value_(value) {}
  V GetValue() const { return value_; }

 protected:
  V value_;
};

class KxMinHCountExpr final : public KxAtomValueExpr<KxMinHCountExpr, KxExprType::MinHCount, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  // A lower bound on the total hydrogen count, so value 2 accepts atoms with two or more
  // hydrogens.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetTotalHCount() >= value_); }
};

class KxChargeExpr final : public KxAtomValueExpr<KxChargeExpr, KxExprType::Charge, int32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetFormalCharge() == value_); }
};

// Degree counting implicit hydrogens.
class KxConnectExpr final : public KxAtomValueExpr<KxConnectExpr, KxExprType::Connect, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  // Compares GetDegree, unlike KxDegreeExpr, which compares the explicit degree.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetDegree() == value_); }
};

class KxHvyDegreeExpr final : public KxAtomValueExpr<KxHvyDegreeExpr, KxExprType::Degree, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetHvyDegree() == value_); }
};

class KxDegreeExpr final : public KxAtomValueExpr<KxDegreeExpr, KxExprType::Degree, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    // The explicit degree is what the tests show as D1 for a carbon of ethane under the
    // ExplicitDegree option.
    return KxTriStateOf(a->GetExplicitDegree() == value_);
  }
};

class KxMinDegreeExpr final : public KxAtomValueExpr<KxMinDegreeExpr, KxExprType::MinDegree, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    // Same count as KxDegreeExpr, but used as a lower bound.
    return KxTriStateOf(a->GetExplicitDegree() >= value_);
  }
};

class KxImplicitExpr final : public KxAtomValueExpr<KxImplicitExpr, KxExprType::Implicit, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    // Only implicit hydrogens count here, unlike KxHCountExpr and KxMinHCountExpr, which use the
    // total.
    return KxTriStateOf(a->GetImplicitHCount() == value_);
  }
};

// Defined for atoms and bonds; KxRingExpr(false) accepts chain items, and the builder tests show
// it as R0.
class KxRingExpr final : public KxExprNode<KxRingExpr, KxExprType::Ring> {
 public:
  explicit KxRingExpr(bool inRing) : ring_(inRing) {}
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return KxTriStateOf(b->IsInRing() == ring_); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->IsInRing() == ring_); }
  bool GetInRing() const { return ring_; }

 private:
  bool ring_;
};

// Ring size 0xFFFFFFFF: any ring atom; 0: chain atoms; 1 and 2: nothing;
// otherwise the smallest ring (flag set) or some ring (flag clear) of that
// size.
class KxSizeExpr final : public KxExprNode<KxSizeExpr, KxExprType::Size> {
 public:
  // size is an exact ring size or one of the sentinels above; SetSmallest switches between the
  // smallest-ring and any-ring tests after construction.
  KxSizeExpr(uint32_t size, bool smallest) : size_(size), smallest_(smallest) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  uint32_t GetSize() const { return size_; }
  bool GetSmallest() const { return smallest_; }
  void SetSmallest(bool smallest) { smallest_ = smallest; }

 private:
  uint32_t size_;
  bool smallest_;
};

class KxRingBondCountExpr final : public KxAtomValueExpr<KxRingBondCountExpr, KxExprType::RingBondCount, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  // Defined in expr.cpp; value 0 means not in a ring, and any other value requires exactly value_
  // ring bonds.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
};

class KxValenceExpr final : public KxAtomValueExpr<KxValenceExpr, KxExprType::Valence, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetValence() == value_); }
};

class KxHybExpr final : public KxAtomValueExpr<KxHybExpr, KxExprType::Hyb, uint32_t> {
 public:
  using KxAtomValueExpr::KxAtomValueExpr;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetHyb() == value_); }
};

// A recursive pattern: true when the owned search matches with its first
// atom on the atom. The node owns the search.
class KxRecursExpr final : public KxExprNode<KxRecursExpr, KxExprType::Recurs> {
 public:
  // Takes ownership of `search` (may be null: then nothing matches).
  explicit KxRecursExpr(KxSubSearch* search) : search_(search) {}
  // The copy's search is a copy whose hydrogen-state warnings are off.
  KxRecursExpr(const KxRecursExpr& other);
  // Assignment is deleted so two nodes never own and delete the same search.
  KxRecursExpr& operator=(const KxRecursExpr&) = delete;
  ~KxRecursExpr() override;
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  const KxSubSearch* GetSearch() const { return search_; }
  // The inner query, or null without a search.
  const KxQMolBase* GetPattern() const;

 private:
  KxSubSearch* search_;
};

// Decided by the search from its mapping; unknown to plain evaluation.
class KxStereoExpr final : public KxExprNode<KxStereoExpr, KxExprType::Stereo> {
 public:
  // stereo_ is only stored here; evaluation ignores it and answers unknown on both kinds, which
  // And, Or and Not pass on so the search can decide.
  explicit KxStereoExpr(uint32_t stereo) : stereo_(stereo) {}
  const KxTriState& IsEquivalent(const KxBondBase*) const override { return KxTriUnknown; }
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriUnknown; }
  uint32_t GetStereo() const { return stereo_; }
  // Changes the stored code in place without rebuilding the tree.
  void SetStereo(uint32_t stereo) { stereo_ = stereo; }

 private:
  uint32_t stereo_;
};

// The unmarked SMARTS bond: single or aromatic.
class KxDefaultEdgeExpr final : public KxExprNode<KxDefaultEdgeExpr, KxExprType::DefaultEdge> {
 public:
  using KxExprNode::IsEquivalent;
  // An aromatic bond passes whatever its order, while a non-aromatic bond passes only with order
  // 1.
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    return KxTriStateOf(b->GetOrder() == 1 || b->IsAromatic());
  }
};

class KxBondOrderExpr final : public KxExprNode<KxBondOrderExpr, KxExprType::BondOrder> {
 public:
  explicit KxBondOrderExpr(uint32_t order) : order_(order) {}
  using KxExprNode::IsEquivalent;
  // Compares GetOrder only and ignores the aromatic flag; the builder tests pair it with an
  // aromaticity leaf, as in And(A0,B1).
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return KxTriStateOf(b->GetOrder() == order_); }
  uint32_t GetOrder() const { return order_; }

 private:
  uint32_t order_;
};

// Every element but 0, 1, 2, 5-10, 14-18, 33-36, 52-54, 85 and 86.
class KxMetalExpr final : public KxExprNode<KxMetalExpr, KxExprType::Metal> {
 public:
  using KxExprNode::IsEquivalent;
  // Defined in expr.cpp: atomic numbers above 86 answer true before the excluded ranges are
  // checked.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
};

class KxHalogenExpr final : public KxExprNode<KxHalogenExpr, KxExprType::Halogen> {
 public:
  using KxExprNode::IsEquivalent;
  // Defined in expr.cpp: true for atomic numbers 9, 17, 35, 53 and 85 only.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
};

class KxIntTypeExpr final : public KxExprNode<KxIntTypeExpr, KxExprType::IntType> {
 public:
  explicit KxIntTypeExpr(uint32_t type) : type_(type) {}
  // Compares the integer type and is defined for atoms and bonds alike.
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return KxTriStateOf(b->GetIntType() == type_); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return KxTriStateOf(a->GetIntType() == type_); }
  uint32_t GetIntType() const { return type_; }

 private:
  uint32_t type_;
};

class KxStringTypeExpr final : public KxExprNode<KxStringTypeExpr, KxExprType::StringType> {
 public:
  // Takes the type by value and moves it into the member.
  explicit KxStringTypeExpr(std::string type) : type_(std::move(type)) {}
  const KxTriState& IsEquivalent(const KxBondBase* b) const override { return Same(b->GetStringType()); }
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override { return Same(a->GetStringType()); }
  const std::string& GetStringType() const { return type_; }

 private:
  // Compares length and bytes, treating a null string from the item as empty.
  const KxTriState& Same(const char* s) const;
  std::string type_;
};

class KxSymClassExpr final : public KxExprNode<KxSymClassExpr, KxExprType::SymClass> {
 public:
  explicit KxSymClassExpr(uint32_t cls) : cls_(cls) {}
  // Warns: symmetry classes belong to atoms.
  const KxTriState& IsEquivalent(const KxBondBase* b) const override;
  // Exact equality with the atom's symmetry class.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetSymmetryClass() == cls_);
  }
  uint32_t GetSymClass() const { return cls_; }

 private:
  uint32_t cls_;
};

// An atom whose element is in the set (bit n for element n).
class KxAllowedElementsExpr final : public KxExprNode<KxAllowedElementsExpr, KxExprType::AllowedElements> {
 public:
  explicit KxAllowedElementsExpr(const KxSystem::KxBitVector& allowed) : allowed_(allowed) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  const KxSystem::KxBitVector& GetAllowed() const { return allowed_; }

 private:
  KxSystem::KxBitVector allowed_;
};

// The compound atom classes that fusion makes: the atomic number is tested
// first.
class KxRingElemExpr final : public KxExprNode<KxRingElemExpr, KxExprType::RingElem> {
 public:
  KxRingElemExpr(uint32_t atomicNum, bool inRing) : num_(atomicNum), ring_(inRing) {}
  using KxExprNode::IsEquivalent;
  // Both must hold; for example, (6, true) accepts ring carbons and rejects chain carbons and ring
  // nitrogens.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->IsInRing() == ring_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  bool GetInRing() const { return ring_; }

 private:
  uint32_t num_;
  bool ring_;
};

class KxAromRingElemExpr final : public KxExprNode<KxAromRingElemExpr, KxExprType::AromRingElem> {
 public:
  KxAromRingElemExpr(uint32_t atomicNum, bool aromatic, bool inRing) : num_(atomicNum), arom_(aromatic), ring_(inRing) {}
  using KxExprNode::IsEquivalent;
  // For example, (7, true, true) accepts aromatic ring nitrogens, while a non-aromatic ring
  // nitrogen fails on the aromatic flag.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->IsAromatic() == arom_ && a->IsInRing() == ring_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  bool GetAromatic() const { return arom_; }
  bool GetInRing() const { return ring_; }

 private:
  uint32_t num_;
  bool arom_;
  bool ring_;
};

class KxElemMinHCountExpr final : public KxExprNode<KxElemMinHCountExpr, KxExprType::ElemMinHCount> {
 public:
  KxElemMinHCountExpr(uint32_t atomicNum, uint32_t minimum) : num_(atomicNum), min_(minimum) {}
  using KxExprNode::IsEquivalent;
  // An element plus a lower bound on total hydrogens; for example, (8, 1) accepts oxygens with one
  // or more hydrogens.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->GetTotalHCount() >= min_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  uint32_t GetMin() const { return min_; }

 private:
  uint32_t num_;
  uint32_t min_;
};

class KxElemChargeExpr final : public KxExprNode<KxElemChargeExpr, KxExprType::ElemCharge> {
 public:
  KxElemChargeExpr(uint32_t atomicNum, int32_t charge) : num_(atomicNum), charge_(charge) {}
  using KxExprNode::IsEquivalent;
  // An element plus an exact signed formal charge; (8, -1) rejects a neutral oxygen.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->GetFormalCharge() == charge_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  int32_t GetCharge() const { return charge_; }

 private:
  uint32_t num_;
  int32_t charge_;
};

class KxElemMinDegreeExpr final : public KxExprNode<KxElemMinDegreeExpr, KxExprType::ElemMinDegree> {
 public:
  KxElemMinDegreeExpr(uint32_t atomicNum, uint32_t minimum) : num_(atomicNum), min_(minimum) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    // The lower bound applies to the explicit degree, not to GetDegree.
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->GetExplicitDegree() >= min_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  uint32_t GetMin() const { return min_; }

 private:
  uint32_t num_;
  uint32_t min_;
};

class KxAromElemMinDegreeExpr final : public KxExprNode<KxAromElemMinDegreeExpr, KxExprType::AromElemMinDegree> {
 public:
  KxAromElemMinDegreeExpr(uint32_t atomicNum, bool aromatic, uint32_t minimum)
      : num_(atomicNum), arom_(aromatic), min_(minimum) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override {
    // All three must hold; for example, (6, true, 3) accepts aromatic carbons with three or more
    // explicit neighbours.
    return KxTriStateOf(a->GetAtomicNum() == num_ && a->IsAromatic() == arom_ && a->GetExplicitDegree() >= min_);
  }
  uint32_t GetAtomicNum() const { return num_; }
  bool GetAromatic() const { return arom_; }
  uint32_t GetMin() const { return min_; }

 private:
  uint32_t num_;
  bool arom_;
  uint32_t min_;
};

// The compound bond classes: the order is tested first, except in
// KxAromRingBondOrderExpr, which tests the aromatic flag first.
class KxRingBondOrderExpr final : public KxExprNode<KxRingBondOrderExpr, KxExprType::RingBondOrder> {
 public:
  KxRingBondOrderExpr(uint32_t order, bool inRing) : order_(order), ring_(inRing) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    // For example, (1, false) accepts single chain bonds and rejects single ring bonds.
    return KxTriStateOf(b->GetOrder() == order_ && b->IsInRing() == ring_);
  }
  uint32_t GetOrder() const { return order_; }
  bool GetInRing() const { return ring_; }

 private:
  uint32_t order_;
  bool ring_;
};

class KxAromBondOrderExpr final : public KxExprNode<KxAromBondOrderExpr, KxExprType::AromBondOrder> {
 public:
  KxAromBondOrderExpr(uint32_t order, bool aromatic) : order_(order), arom_(aromatic) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    // Both must match, so (1, false) rejects a bond that is aromatic even when its order is 1.
    return KxTriStateOf(b->GetOrder() == order_ && b->IsAromatic() == arom_);
  }
  uint32_t GetOrder() const { return order_; }
  bool GetAromatic() const { return arom_; }

 private:
  uint32_t order_;
  bool arom_;
};

// Nothing builds it; it reads as "aromatic, or of this order".
class KxAromOrBondOrderExpr final : public KxExprNode<KxAromOrBondOrderExpr, KxExprType::AromOrBondOrder> {
 public:
  KxAromOrBondOrderExpr(uint32_t order, bool aromatic) : order_(order), arom_(aromatic) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    // Either test is enough: with (2, false) every non-aromatic bond passes whatever its order,
    // and an aromatic double bond passes through the order.
    return KxTriStateOf(b->IsAromatic() == arom_ || b->GetOrder() == order_);
  }
  uint32_t GetOrder() const { return order_; }
  bool GetAromatic() const { return arom_; }

 private:
  uint32_t order_;
  bool arom_;
};

class KxRingDefaultEdgeExpr final : public KxExprNode<KxRingDefaultEdgeExpr, KxExprType::RingDefaultEdge> {
 public:
  explicit KxRingDefaultEdgeExpr(bool inRing) : ring_(inRing) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    // Aromatic bonds pass whatever their ring flag; any other bond must be single with the given
    // ring membership, so false accepts single chain bonds.
    return KxTriStateOf(b->IsAromatic() || (b->GetOrder() == 1 && b->IsInRing() == ring_));
  }
  bool GetInRing() const { return ring_; }

 private:
  bool ring_;
};

class KxAromRingBondOrderExpr final : public KxExprNode<KxAromRingBondOrderExpr, KxExprType::AromRingBondOrder> {
 public:
  KxAromRingBondOrderExpr(uint32_t order, bool aromatic, bool inRing) : order_(order), arom_(aromatic), ring_(inRing) {}
  using KxExprNode::IsEquivalent;
  const KxTriState& IsEquivalent(const KxBondBase* b) const override {
    // All three must match; for example, (2, false, true) accepts non-aromatic double bonds in
    // rings only.
    return KxTriStateOf(b->IsAromatic() == arom_ && b->GetOrder() == order_ && b->IsInRing() == ring_);
  }
  uint32_t GetOrder() const { return order_; }
  bool GetAromatic() const { return arom_; }
  bool GetInRing() const { return ring_; }

 private:
  uint32_t order_;
  bool arom_;
  bool ring_;
};

// Product-side annotations of reaction queries: accept every atom, except
// that a known hydrogen count before the change is checked.
class KxHCountChangeExpr final : public KxExprNode<KxHCountChangeExpr, KxExprType::HCountChange> {
 public:
  KxHCountChangeExpr(int32_t before, int32_t change) : before_(before), change_(change) {}
  using KxExprNode::IsEquivalent;
  // Defined in expr.cpp; before 2 with change -1 requires one hydrogen, and a negative before
  // accepts every atom.
  const KxTriState& IsEquivalent(const KxAtomBase* a) const override;
  int32_t GetBefore() const { return before_; }
  int32_t GetChange() const { return change_; }

 private:
  int32_t before_;
  int32_t change_;
};

class KxFormalChargeChangeExpr final : public KxExprNode<KxFormalChargeChangeExpr, KxExprType::FormalChargeChange> {
 public:
  explicit KxFormalChargeChangeExpr(int32_t change) : change_(change) {}
  using KxExprNode::IsEquivalent;
  // change_ plays no part in evaluation; it is only read back through GetChange.
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriTrue; }
  int32_t GetChange() const { return change_; }

 private:
  int32_t change_;
};

class KxAtomParityChangeExpr final : public KxExprNode<KxAtomParityChangeExpr, KxExprType::AtomParityChange> {
 public:
  explicit KxAtomParityChangeExpr(uint32_t change) : change_(change) {}
  using KxExprNode::IsEquivalent;
  // As with the charge change, the stored change is only read back and never tested against the
  // atom.
  const KxTriState& IsEquivalent(const KxAtomBase*) const override { return KxTriTrue; }
  uint32_t GetChange() const { return change_; }

 private:
  uint32_t change_;
};

}  // namespace KxChem
