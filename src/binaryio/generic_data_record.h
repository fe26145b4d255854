#pragma once
// The "KxBasePOD" record: an object's generic data in the binary format.
//
// Payload: the integer order flag 1, the floating order mark '?', then one
// entry per item in the object's item order: the item's tag (as a record tag;
// a name "UnknownKxB<n>" with n an unassigned id is written as the byte n;
// the built-in unnamed ids that no other record carries, such as 67, go out
// as "KxBuiltinTag<n>" and read back as n), a one-byte type code and the value (a bool holding
// false too: its presence can mean something). Basic values (numbers, strings, arrays
// and vectors of numbers) have codes of their own; a value of any other class
// is written by the handler's data writer for that class as a "handled block"
// (code 96), which is kept and written back byte for byte by a handler that
// has no reader for it.
//
// Items carry no length, so the reader must know every code: an unknown code
// ends the read with 4 rather than misparsing what follows.
#include <cstdint>
#include <string_view>

#include "binaryio/binary_framing.h"

namespace KxSystem {

// Writes the generic data of `object`. With a non-empty `recordTag` it writes
// a whole record (tag, 32-bit length, payload); with an empty one the payload
// alone. Nothing at all is written (true) when no item is to be written.
// False, nothing written, for an item "UnknownKxB<n>" with n above 127, for a
// payload above 4294967295 bytes and when the output refuses bytes.
bool KxBWriteGenericData(kxostream& out, const KxBase& object, std::string_view recordTag,
                         KxBinaryIOHandlerBase& handler);

// Reads a payload of exactly `length` bytes and appends its items to the
// object's generic data (never replacing an item). 0, or the first failure:
// 4 (payload, marks, value or length short or malformed, unknown type code),
// 6 (unreadable tag), or the code of a handled block's reader (6, 8, 9, 11
// or the reader's own). Items read before a failure stay.
KxBReturn KxBReadGenericData(kxistream& in, KxBase& object, uint64_t length, KxBinaryIOHandlerBase& handler);

// The same with a fresh handler that knows no record, so that every handled
// block is kept as an unknown block.
KxBReturn KxBReadGenericDataWithHandler(kxistream& in, KxBase& object, uint64_t length);

// An object that holds nothing but generic data.
class KxAnnotation : public KxBase {
 public:
  KxAnnotation() = default;
  KxAnnotation(const KxAnnotation&) = default;
  KxAnnotation& operator=(const KxAnnotation&) = default;
  ~KxAnnotation() override;

  uint64_t GetType() const override { return KxTypeHashes::Annotation; }
  bool IsType(uint64_t hash) const override { return hash == KxTypeHashes::Annotation || KxBase::IsType(hash); }
  KxBase* CreateCopy() const override { return new KxAnnotation(*this); }
};

template <>
struct KxTypeHashOf<KxAnnotation> : KxTypeHashIs<KxTypeHashes::Annotation> {};

// Registers the "KxAnnotation" records and the "KxBaseKxAnnotation" pair.
void KxBRegisterAnnotationFunctors(KxBinaryIOHandlerBase& handler);

}  // namespace KxSystem
