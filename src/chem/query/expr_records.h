#pragma once
// The binary records of query expressions and bit vectors:
// - "KxExprBase": one expression tree, a type byte and its fields, with the
//   operands of And, Or and Not nested as records of the same kind;
// - "KxQMolExprs": one "KxExprBase" record per query atom, then per query
//   bond (the expressions part of a query molecule's compound record);
// - "KxBitVector": a big-endian bit count and the bit words as stored.
//
//   KxBinaryIOHandler handler;
//   KxRegisterExprRecordFunctors(handler);
//   KxBinaryWriteObject(out, expr, handler);
//
// The format is lossy: one-byte fields keep their low 8 bits, hydrogen-count
// ranges keep their minimum, heavy degree reads back as degree, and
// recursive and fused expressions have no record. Writers warn when they
// lose something and refuse (false) what they cannot store.
#include "binaryio/binary_functor.h"
#include "chem/query/expr.h"

namespace KxSystem {
namespace KxTypeHashes {
inline constexpr uint64_t ExprPtr = 0xefcb78e199672544ull;  // KxExprBase*
}
template <>
struct KxBClassHash<KxChem::KxExprBase*> : KxTypeHashIs<KxTypeHashes::ExprPtr> {};
template <>
struct KxBClassHash<KxChem::KxExprBase> : KxTypeHashIs<KxTypeHashes::ExprPtr> {};
}  // namespace KxSystem

namespace KxChem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;
using KxSystem::KxBinaryIOHandlerBase;
using KxSystem::KxBReturn;

// Reads one expression: on return `expr` holds a new tree owned by the
// caller, or stays null. 0 also when nothing could be built (unknown type,
// a missing operand); 2 with a warning for a recursive expression, which has
// no record; 4 when the payload is short.
class KxExprReadFxn : public KxSystem::KxReadFxn<KxExprBase*> {
 public:
  const char* GetTagName() const override { return "KxExprBase"; }
  KxExprReadFxn* CreateCopy() const override { return new KxExprReadFxn; }
  KxBReturn Read(kxistream& in, KxExprBase*& expr, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// Writes one expression record with its operands; false, nothing written,
// for a class that has no record (with the warning "attempt to write unknown
// expression to KxBinary file") or when the output fails.
class KxExprWriteFxn : public KxSystem::KxWriteFxn<KxExprBase> {
 public:
  const char* GetTagName() const override { return "KxExprBase"; }
  KxExprWriteFxn* CreateCopy() const override { return new KxExprWriteFxn; }
  bool Write(kxostream& out, const KxExprBase& expr, KxBinaryIOHandlerBase& handler) override;
};

// The expressions of a query molecule's atoms, then bonds, in iteration
// order. Reading gives each atom and bond a copy of what was read (nothing
// clears its expression); 4 when the records run out first.
class KxQMolExprReadFxn : public KxSystem::KxReadFxn<KxQMolBase> {
 public:
  const char* GetTagName() const override { return "KxQMolExprs"; }
  KxQMolExprReadFxn* CreateCopy() const override { return new KxQMolExprReadFxn; }
  KxBReturn Read(kxistream& in, KxQMolBase& query, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// False, nothing written, when an atom or bond lacks its expression or an
// expression cannot be written.
class KxQMolExprWriteFxn : public KxSystem::KxWriteFxn<KxQMolBase> {
 public:
  const char* GetTagName() const override { return "KxQMolExprs"; }
  KxQMolExprWriteFxn* CreateCopy() const override { return new KxQMolExprWriteFxn; }
  bool Write(kxostream& out, const KxQMolBase& query, KxBinaryIOHandlerBase& handler) override;
};

// A bit count of 2^31 or more warns "Max size for an KxBitVector is
// INT_MAX" and gives 4; so do words shorter than the count needs. The vector
// is then unchanged.
class KxBitVectorReadFxn : public KxSystem::KxReadFxn<KxSystem::KxBitVector> {
 public:
  const char* GetTagName() const override { return "KxBitVector"; }
  KxBitVectorReadFxn* CreateCopy() const override { return new KxBitVectorReadFxn; }
  KxBReturn Read(kxistream& in, KxSystem::KxBitVector& bits, uint64_t length,
                 KxBinaryIOHandlerBase& handler) override;
};

class KxBitVectorWriteFxn : public KxSystem::KxWriteFxn<KxSystem::KxBitVector> {
 public:
  const char* GetTagName() const override { return "KxBitVector"; }
  KxBitVectorWriteFxn* CreateCopy() const override { return new KxBitVectorWriteFxn; }
  bool Write(kxostream& out, const KxSystem::KxBitVector& bits, KxBinaryIOHandlerBase& handler) override;
};

// Adds the expression and bit-vector functors. The query-molecule pair is
// not added: it is a part of the query molecule's compound record and is
// added by whoever registers that record.
bool KxRegisterExprRecordFunctors(KxSystem::KxBinaryIOHandler& handler);

}  // namespace KxChem
