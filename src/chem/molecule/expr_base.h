#pragma once
// What the molecule model needs of query expressions: the abstract node that
// query atoms and bonds own, the seam through which a query molecule's
// expressions are built from its own atoms and bonds, and the predicate that
// picks the MDL stereo groups.
//
//   qmol.BuildExpressions(0x240, 0);   // element and explicit degree
//
// The node classes, their evaluation and the meaning of the option bits
// belong to the query-expression code, which provides KxBuildAtomExpr and
// KxBuildBondExpr.
#include "chem/molecule/mol_base.h"

namespace KxChem {

// A three-valued answer: code 0 false, 1 true, 2 unknown. Evaluation hands
// out references to the three constants below; compare codes, not addresses.
class KxTriState {
 public:
  constexpr explicit KxTriState(uint32_t code) : code_(code) {}
  constexpr uint32_t GetCode() const { return code_; }
  constexpr bool IsFalse() const { return code_ == 0; }
  constexpr bool IsTrue() const { return code_ == 1; }
  constexpr bool IsUnknown() const { return code_ == 2; }
  // As a condition, true and unknown both pass.
  constexpr bool Passes() const { return code_ != 0; }

 private:
  uint32_t code_;
};
inline constexpr KxTriState KxTriFalse{0};
inline constexpr KxTriState KxTriTrue{1};
inline constexpr KxTriState KxTriUnknown{2};

// A node of a query expression tree on atoms or bonds. A query atom or bond
// owns its tree through a plain pointer; destroying a node destroys its whole
// subtree. Any node may be copied or destroyed at any time.
class KxExprBase {
 public:
  virtual ~KxExprBase() = default;
  // The node's verdict on a bond (an atom); one of the three constants.
  virtual const KxTriState& IsEquivalent(const KxBondBase* bond) const = 0;
  virtual const KxTriState& IsEquivalent(const KxAtomBase* atom) const = 0;
  // A separately owned deep copy of the tree; the caller owns it.
  virtual KxExprBase* CreateCopy() const = 0;
  // The node's class code (query/expr.h, KxExprType).
  virtual uint32_t GetType() const = 0;

 protected:
  KxExprBase() = default;
  KxExprBase(const KxExprBase&) = default;
  KxExprBase& operator=(const KxExprBase&) = default;
};

// The expression that a query atom's (bond's) own properties call for under
// the option mask; a new tree the caller owns, or null when the options ask
// for none. Called by KxQMolBase::BuildExpressions for every atom and bond.
KxExprBase* KxBuildAtomExpr(const KxQAtomBase& atom, unsigned int options);
KxExprBase* KxBuildBondExpr(const KxQBondBase& bond, unsigned int options);

// Id of the "__query_source" tag: an unsigned value on a query molecule
// telling how it was made (1 built from a molecule, 3 parsed from SMARTS).
uint32_t KxQuerySourceTag();

// True for the MDL enhanced-stereo groups: group types 1 (abs), 2 (or) and
// 3 (and).
class KxIsMDLStereoGroup : public KxUnaryPredicate<KxGroupBase> {
 public:
  KxIsMDLStereoGroup() = default;
  bool operator()(const KxGroupBase& group) const override;
  KxIsMDLStereoGroup* CreateCopy() const override { return new KxIsMDLStereoGroup(); }
};

}  // namespace KxChem
