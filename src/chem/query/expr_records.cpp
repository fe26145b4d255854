// Expression, query-expression and bit-vector records.
#include "chem/query/expr_records.h"

#include <cstring>
#include <memory>

#include "system/bit_vector.h"
#include "system/byte_order.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxBitVector;
using KxSystem::KxBScratchOut;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

namespace ET = KxExprType;

// The text is passed as an argument to a "%s" format, so any '%' in it is printed rather than read
// as a format directive.
void Warn(const char* text) { KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", text); }

// One-byte fields keep the low 8 bits; saying so when a value does not fit.
bool PutByte(kxostream& out, int64_t value, bool isSigned) {
  // Signed fields accept -128..127 and unsigned fields accept 0..255. Outside that range a warning
  // is given and the low byte is written: unsigned 300 stores 44, and signed -129 stores 127. The
  // return value reflects only whether the write succeeded.
  const bool fits = isSigned ? (value >= -128 && value <= 127) : (value >= 0 && value <= 255);
  if (!fits)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "expression value %lld does not fit its one-byte KxBinary field; %u is stored",
                            static_cast<long long>(value), static_cast<unsigned>(value & 0xFF));
  const unsigned char b = static_cast<unsigned char>(value & 0xFF);
  return out.write(&b, 1) == 1;
}

// A flag byte of 1 comes before the four bytes, which are in native order. The reader passes this
// byte to `KxBIsForeignOrderFlag` to decide whether to reverse them.
bool PutWord(kxostream& out, uint32_t value) {
  const unsigned char flag = 1;
  return out.write(&flag, 1) == 1 && out.write(&value, 4) == 4;
}

// Operands as complete nested records.
bool PutChild(kxostream& out, const KxExprBase* child, KxBinaryIOHandlerBase& handler) {
  // A null operand fails the whole record.
  return child && KxSystem::KxBinaryWriteObject(out, *child, handler);
}

// The fields after the type byte; false for a class without a record.
bool PutFields(kxostream& s, const KxExprBase& e, KxBinaryIOHandlerBase& handler) {
  // And and Or write their left operand before their right, which is the order `Build` reads them.
  // Const, DefaultEdge, Metal and Halogen have only the type byte.
  switch (e.GetType()) {
    case ET::And: {
      const auto& n = static_cast<const KxAndExpr&>(e);
      return PutChild(s, n.GetLeft(), handler) && PutChild(s, n.GetRight(), handler);
    }
    case ET::Or: {
      const auto& n = static_cast<const KxOrExpr&>(e);
      return PutChild(s, n.GetLeft(), handler) && PutChild(s, n.GetRight(), handler);
    }
    case ET::Not: return PutChild(s, static_cast<const KxNotExpr&>(e).GetOperand(), handler);
    case ET::Const:
    case ET::DefaultEdge:
    case ET::Metal:
    case ET::Halogen: return true;
    case ET::Element: return PutByte(s, static_cast<const KxElementExpr&>(e).GetAtomicNum(), false);
    case ET::AromElem: {
      const auto& n = static_cast<const KxAromElemExpr&>(e);
      return PutByte(s, n.GetAtomicNum(), false) && PutByte(s, n.GetAromatic() ? 1 : 0, false);
    }
    case ET::Aromatic: return PutByte(s, static_cast<const KxAromaticExpr&>(e).GetAromatic() ? 1 : 0, false);
    case ET::Mass: return PutByte(s, static_cast<const KxMassExpr&>(e).GetMass(), false);
    // Only the minimum is stored, and `Build` reads it back as an exact count (h, h). A range
    // therefore draws a warning.
    case ET::HCount: {
      const auto& n = static_cast<const KxHCountExpr&>(e);
      if (n.GetMax() != n.GetMin())
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "hydrogen count range %d..%d stored in KxBinary file as exactly %d", n.GetMin(),
                                n.GetMax(), n.GetMin());
      return PutByte(s, n.GetMin(), false);
    }
    case ET::MinHCount: return PutByte(s, static_cast<const KxMinHCountExpr&>(e).GetValue(), false);
    case ET::Charge: return PutByte(s, static_cast<const KxChargeExpr&>(e).GetValue(), true);
    case ET::Connect: return PutByte(s, static_cast<const KxConnectExpr&>(e).GetValue(), false);
    // HvyDegree shares the Degree type code, so `dynamic_cast` is used to tell it apart. It is
    // written as a plain degree byte.
    case ET::Degree:
      if (const auto* h = dynamic_cast<const KxHvyDegreeExpr*>(&e)) {
        Warn("heavy degree stored in KxBinary file reads back as degree");
        return PutByte(s, h->GetValue(), false);
      }
      return PutByte(s, static_cast<const KxDegreeExpr&>(e).GetValue(), false);
    case ET::MinDegree: return PutByte(s, static_cast<const KxMinDegreeExpr&>(e).GetValue(), false);
    case ET::Implicit: return PutByte(s, static_cast<const KxImplicitExpr&>(e).GetValue(), false);
    case ET::Ring: return PutByte(s, static_cast<const KxRingExpr&>(e).GetInRing() ? 1 : 0, false);
    case ET::Size: {
      const auto& n = static_cast<const KxSizeExpr&>(e);
      // `Build` always rebuilds Size with the smallest-ring flag set, so a size without that flag
      // draws a warning.
      if (!n.GetSmallest()) Warn("ring size stored in KxBinary file reads back as a smallest-ring size");
      return PutByte(s, n.GetSize(), false);
    }
    case ET::RingBondCount: return PutByte(s, static_cast<const KxRingBondCountExpr&>(e).GetValue(), false);
    case ET::Valence: return PutByte(s, static_cast<const KxValenceExpr&>(e).GetValue(), false);
    case ET::Hyb: return PutByte(s, static_cast<const KxHybExpr&>(e).GetValue(), false);
    case ET::Stereo: return PutByte(s, static_cast<const KxStereoExpr&>(e).GetStereo(), false);
    case ET::BondOrder: return PutByte(s, static_cast<const KxBondOrderExpr&>(e).GetOrder(), false);
    case ET::IntType: return PutWord(s, static_cast<const KxIntTypeExpr&>(e).GetIntType());
    case ET::SymClass: return PutWord(s, static_cast<const KxSymClassExpr&>(e).GetSymClass());
    case ET::StringType: {
      const std::string& t = static_cast<const KxStringTypeExpr&>(e).GetStringType();
      return KxSystem::KxBWriteDataLength64(s, t.size()) && KxSystem::KxBWriteBytes(s, t.data(), t.size());
    }
    // Returning false makes `KxExprWriteFxn::Write` produce no record.
    default:
      Warn("attempt to write unknown expression to KxBinary file");
      return false;
  }
}

// One field byte; all bits set when the payload has ended (as the format
// reads a missing byte).
uint32_t GetByte(kxistream& in) {
  // A missing byte gives 0xFFFFFFFF, and `Build` passes that value straight into constructors. A
  // truncated Element record thus has atomic number 0xFFFFFFFF.
  const int c = in.get();
  return c < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(c);
}
// The byte is sign-extended through `int8_t`, so 0xFF becomes -1 and 0x7F becomes 127. A missing
// byte also gives -1.
int32_t GetSignedByte(kxistream& in) {
  const int c = in.get();
  return c < 0 ? -1 : static_cast<int32_t>(static_cast<int8_t>(c));
}
// Because a missing byte reads as all bits set, a truncated flag comes back true.
bool GetFlag(kxistream& in) { return GetByte(in) != 0; }

// `ok` is set only when both the flag byte and all four bytes were read. The bytes are reversed
// only when the flag marks a foreign byte order.
uint32_t GetWord(kxistream& in, bool& ok) {
  const int flag = in.get();
  uint32_t v = 0;
  ok = flag >= 0 && in.read(&v, 4) == 4;
  if (ok && KxSystem::KxBIsForeignOrderFlag(static_cast<unsigned char>(flag))) KxSystem::KxBReverseElements(&v, 4, 1);
  return v;
}

// The result code of `KxBinaryReadObject` is dropped here, so callers see only whether a child was
// produced.
KxExprBase* GetChild(kxistream& in, KxBinaryIOHandlerBase& handler) {
  KxExprBase* child = nullptr;
  KxSystem::KxBinaryReadObject(in, child, handler);
  return child;
}

// Builds the expression of `type` from the rest of the payload; null when
// nothing is built.
KxExprBase* Build(uint32_t type, kxistream& in, KxBinaryIOHandlerBase& handler, KxBReturn& code) {
  // For an unknown type, or for a field that is missing, null is returned and `code` keeps its
  // success value. `code` changes only for Recurs and for an oversized string.
  switch (type) {
    case ET::And:
    case ET::Or: {
      // Both operands are read even when the left one failed. A lone survivor is freed by its
      // `unique_ptr` when the other is null.
      std::unique_ptr<KxExprBase> left(GetChild(in, handler));
      std::unique_ptr<KxExprBase> right(GetChild(in, handler));
      if (!left || !right) return nullptr;
      if (type == ET::And) return new KxAndExpr(left.release(), right.release());
      return new KxOrExpr(left.release(), right.release());
    }
    case ET::Not: {
      KxExprBase* operand = GetChild(in, handler);
      return operand ? new KxNotExpr(operand) : nullptr;
    }
    case ET::Const: return new KxConstExpr();
    case ET::Element: return new KxElementExpr(GetByte(in));
    case ET::AromElem: {
      // The atomic number is read into a local first, because the order in which constructor
      // arguments are evaluated is unspecified. The byte order has to match the number-then-flag
      // order that `PutFields` writes.
      const uint32_t num = GetByte(in);
      return new KxAromElemExpr(GetFlag(in), num);
    }
    case ET::Aromatic: return new KxAromaticExpr(GetFlag(in));
    case ET::Mass: return new KxMassExpr(static_cast<int32_t>(GetByte(in)));
    case ET::HCount: {
      const int32_t h = static_cast<int32_t>(GetByte(in));
      return new KxHCountExpr(h, h);
    }
    case ET::MinHCount: return new KxMinHCountExpr(GetByte(in));
    case ET::Charge: return new KxChargeExpr(GetSignedByte(in));
    case ET::Connect: return new KxConnectExpr(GetByte(in));
    case ET::Degree: return new KxDegreeExpr(GetByte(in));
    case ET::MinDegree: return new KxMinDegreeExpr(GetByte(in));
    case ET::Implicit: return new KxImplicitExpr(GetByte(in));
    case ET::Ring: return new KxRingExpr(GetFlag(in));
    case ET::Size: return new KxSizeExpr(GetByte(in), true);
    case ET::RingBondCount: return new KxRingBondCountExpr(GetByte(in));
    case ET::Valence: return new KxValenceExpr(GetByte(in));
    case ET::Hyb: return new KxHybExpr(GetByte(in));
    case ET::Recurs:
      // Decided from data, so a warning and a failed record, never an exit.
      Warn("Recurs not implemented yet, dammit!");
      // `KxBCheckFailed` reaches the caller through `Read` with `expr` left null.
      code = KxSystem::KxBCheckFailed;
      return nullptr;
    case ET::Stereo: return new KxStereoExpr(GetByte(in));
    case ET::DefaultEdge: return new KxDefaultEdgeExpr();
    case ET::BondOrder: return new KxBondOrderExpr(GetByte(in));
    case ET::Metal: return new KxMetalExpr();
    case ET::Halogen: return new KxHalogenExpr();
    case ET::IntType:
    case ET::SymClass: {
      bool ok = false;
      const uint32_t v = GetWord(in, ok);
      if (!ok) return nullptr;
      if (type == ET::IntType) return new KxIntTypeExpr(v);
      return new KxSymClassExpr(v);
    }
    case ET::StringType: {
      uint64_t length = 0;
      // A zero length builds no expression.
      if (!KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, length) || length == 0) return nullptr;
      // A text longer than what is left would run past the payload.
      if (length > static_cast<uint64_t>(in.BufferEnd() - in.BufferCursor())) {
        code = KxSystem::KxBIncorrectSize;
        return nullptr;
      }
      const char* text = reinterpret_cast<const char*>(in.BufferCursor());
      // `strnlen` stops at the first NUL inside `length`, but the cursor still moves by the full
      // length. For the five bytes "ab\0cd", the name is "ab" and the cursor advances 5.
      std::string name(text, strnlen(text, static_cast<size_t>(length)));
      in.SetBufferCursor(in.BufferCursor() + length);
      return new KxStringTypeExpr(std::move(name));
    }
    default: return nullptr;
  }
}

}  // namespace

// An empty payload returns success without assigning `expr`. Otherwise `expr` receives whatever
// `Build` made, which may be null, together with the code it set.
KxBReturn KxExprReadFxn::Read(kxistream& in, KxExprBase*& expr, uint64_t, KxBinaryIOHandlerBase& handler) {
  const int type = in.get();
  if (type < 0) return KxSystem::KxBSuccess;
  KxBReturn code = KxSystem::KxBSuccess;
  expr = Build(static_cast<uint32_t>(type), in, handler, code);
  return code;
}

bool KxExprWriteFxn::Write(kxostream& out, const KxExprBase& expr, KxBinaryIOHandlerBase& handler) {
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  // The type code is cut to one byte, so only codes below 256 round-trip through `Read`.
  const unsigned char type = static_cast<unsigned char>(expr.GetType());
  if (s.write(&type, 1) != 1 || !PutFields(s, expr, handler)) return false;
  return KxSystem::KxBWriteRecord(out, "KxExprBase", payload.Bytes());
}

// One nested expression is read for each atom and then for each bond, which is the order the
// writer uses. A payload that ends before an item gives `KxBIncorrectSize`. On any failure, the
// items already read keep their new expressions.
KxBReturn KxQMolExprReadFxn::Read(kxistream& in, KxQMolBase& query, uint64_t, KxBinaryIOHandlerBase& handler) {
  auto assign = [&](KxQBase& item) -> KxBReturn {
    if (in.peek() < 0) return KxSystem::KxBIncorrectSize;
    KxExprBase* expr = nullptr;
    const KxBReturn code = KxSystem::KxBinaryReadObject(in, expr, handler);
    // `own` frees the expression that was read once `SetExpr` has been called, and also on the
    // failure return.
    std::unique_ptr<KxExprBase> own(expr);
    if (code != KxSystem::KxBSuccess) return code;
    item.SetExpr(own.get());
    return KxSystem::KxBSuccess;
  };
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(query.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (const KxBReturn code = assign(atoms->Current())) return code;
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(query.GetQBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (const KxBReturn code = assign(bonds->Current())) return code;
  return KxSystem::KxBSuccess;
}

bool KxQMolExprWriteFxn::Write(kxostream& out, const KxQMolBase& query, KxBinaryIOHandlerBase& handler) {
  // Every atom and bond is checked before anything is written, so a missing expression leaves no
  // partial record.
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(query.GetQAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (!atoms->Current().GetExpr()) {
      Warn("unable to write KxQMolBase -- missing atom expression");
      return false;
    }
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(query.GetQBonds());
  for (; bonds->IsValid(); bonds->Next())
    if (!bonds->Current().GetExpr()) {
      Warn("unable to write KxQMolBase -- mising bond expression");
      return false;
    }
  KxBScratchOut payload;
  // `SeekFirst` rewinds the iterators that the checks above ran to the end.
  for (atoms->SeekFirst(); atoms->IsValid(); atoms->Next())
    if (!KxSystem::KxBinaryWriteObject(payload.Stream(), *atoms->Current().GetExpr(), handler)) return false;
  for (bonds->SeekFirst(); bonds->IsValid(); bonds->Next())
    if (!KxSystem::KxBinaryWriteObject(payload.Stream(), *bonds->Current().GetExpr(), handler)) return false;
  return KxSystem::KxBWriteRecord(out, "KxQMolExprs", payload.Bytes());
}

KxBReturn KxBitVectorReadFxn::Read(kxistream& in, KxBitVector& bits, uint64_t, KxBinaryIOHandlerBase&) {
  uint32_t n = 0;
  // The count is read through `KxReadSwapped` and the words are copied raw. The writer puts the
  // count through `KxWriteSwapped`.
  if (KxPlatform::KxReadSwapped(in, &n, 4, 1) != 4) return KxSystem::KxBIncorrectSize;
  if (n > KxBitVector::kMaxSize) {
    Warn("Max size for an KxBitVector is INT_MAX");
    return KxSystem::KxBIncorrectSize;
  }
  // The words must all be there before the vector grows to hold them.
  const uint64_t bytes = KxBitVector::StorageBytes(n);
  // The bytes must be present in the payload before `TrySetSize` runs. Otherwise a count near the
  // limit would allocate storage for data that is not there.
  if (bytes > static_cast<uint64_t>(in.BufferEnd() - in.BufferCursor())) return KxSystem::KxBIncorrectSize;
  KxBitVector read;
  if (!read.TrySetSize(n)) return KxSystem::KxBIncorrectSize;
  // `(n + 7) / 8` bytes are copied, but the cursor moves by `StorageBytes(n)`, which is the amount
  // the writer emits.
  if (n) std::memcpy(read.Words(), in.BufferCursor(), (n + 7) / 8);
  // Bits beyond the count stay clear in memory, whatever the file held.
  if (n % 32) read.Words()[(n - 1) / 32] &= (1u << (n % 32)) - 1;
  in.SetBufferCursor(in.BufferCursor() + bytes);
  // `bits` is assigned only after every check has passed, so a failed read leaves it unchanged.
  bits = read;
  return KxSystem::KxBSuccess;
}

bool KxBitVectorWriteFxn::Write(kxostream& out, const KxBitVector& bits, KxBinaryIOHandlerBase&) {
  // The size is stored as 32 bits. The `kMaxSize` check in the reader rejects counts above that
  // limit.
  const uint32_t n = static_cast<uint32_t>(bits.GetSize());
  KxBScratchOut payload;
  kxostream& s = payload.Stream();
  if (KxPlatform::KxWriteSwapped(s, &n, 4, 1) != 4) return false;
  if (!KxSystem::KxBWriteBytes(s, bits.Words(), static_cast<size_t>(KxBitVector::StorageBytes(n)))) return false;
  return KxSystem::KxBWriteRecord(out, "KxBitVector", payload.Bytes());
}

// This registers the reader and writer for single expressions and for bit vectors, and it always
// returns true.
bool KxRegisterExprRecordFunctors(KxSystem::KxBinaryIOHandler& handler) {
  handler.AddReader(KxExprReadFxn(), false);
  handler.AddWriter(KxExprWriteFxn(), false);
  handler.AddReader(KxBitVectorReadFxn(), false);
  handler.AddWriter(KxBitVectorWriteFxn(), false);
  return true;
}

}  // namespace KxChem
