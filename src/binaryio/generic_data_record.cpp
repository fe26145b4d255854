/*
 * Writes and reads the generic data record of a KxBase: each item of the object's store goes out
 * as its tag, a type code and the value, and comes back as a typed item on the object. Items whose
 * type has no code are written by the handler's data writer for that type into a handled block,
 * which reading hands to the handler's reader of the block's tag, or keeps whole as unknown data
 * so that a later write puts it back. Tag names are chosen so that items return to their ids:
 * unassigned record ids travel as a single byte, and two built-in ids without names travel under a
 * made-up name. The annotation function at the end registers KxAnnotation's record readers and
 * writers with a handler.
 */
#include "binaryio/generic_data_record.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binaryio/binary_functor.h"
#include "binaryio/functor_templates.h"
#include "system/error_handler.h"
#include "system/half_float.h"

namespace KxSystem {

using KxPlatform::KxHalfFloat;

namespace {

// Prefix of a handled block's inner tag; an item tag that carries it is read as a handled block
// whatever code byte follows.
constexpr std::string_view kHandledPrefix = "!HandledKxBTag:";
// Names of items whose tag was a bare unassigned id, as ReadItem builds them and ClassifyItemTag
// recognises them.
constexpr std::string_view kUnknownItemPrefix = "UnknownKxB";
// Code byte that opens a handled block; it equals kHandled in the enum below.
constexpr unsigned char kHandledCode = 0x60;

// The code byte is stored after each item's tag, so the writer's PutCodedValue and the reader's
// switch in ReadItem must use the same values.
enum Code : unsigned char {
  kInt = 1, kBool = 2, kBoolArray = 3, kFloat = 4, kFloatArray = 5, kCharArray = 6, kUCharArray = 7,
  kDouble = 8, kString = 16, kDoubleArray = 17, kHalfArray = 18, kIntArray = 32, kUIntArray = 64,
  kBoolVector = 80, kCharVector = 81, kUCharVector = 82, kShortVector = 83, kUShortVector = 84,
  kIntVector = 85, kUIntVector = 86, kFloatVector = 87, kDoubleVector = 88, kHandled = 96,
  kHalfVector = 97,
};

// Built-in ids below the registry's first run-time id have no name. Most are
// the molecule model's own properties, which records of their own carry; the
// ones here have no such record, so they travel as generic data under the
// name "KxBuiltinTag<id>" and come back to their id: 67, an atom's
// anisotropic factors as the PDB and mmCIF readers attach them; 8, the chiral
// flag of atoms and bonds, which writers read as it stands (the SD writer's
// "either" double bond) and which only the readers' own perception sets.
constexpr std::string_view kBuiltinItemPrefix = "KxBuiltinTag";
// Only these two ids are carried; every other unnamed built-in id is dropped on write.
constexpr uint32_t kChiralId = 8;
constexpr uint32_t kCarriedBuiltinIds[] = {kChiralId, 67};

bool IsCarriedBuiltinId(uint32_t id) {
  for (const uint32_t carried : kCarriedBuiltinIds)
    if (id == carried) return true;
  return false;
}

// The carried id a name of that form stands for; 0 for any other name.
uint32_t BuiltinIdOfName(std::string_view name) {
  // Examples: "KxBuiltinTag67" gives 67; "KxBuiltinTag067" gives 0 for its leading zero, and
  // "KxBuiltinTag5" gives 0 because 5 is not carried. At most four digits keeps the sum small.
  if (!name.starts_with(kBuiltinItemPrefix)) return 0;
  const std::string_view digits = name.substr(kBuiltinItemPrefix.size());
  if (digits.empty() || digits.size() > 4 || digits[0] == '0') return 0;
  uint32_t id = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<uint32_t>(c - '0');
  }
  return IsCarriedBuiltinId(id) ? id : 0;
}

// ------------------------------------------------------------------ writing

// How an item's tag goes out. "UnknownKxB<n>" names the unassigned record id
// n that the reader met; it goes back as that single byte. A name with a
// predefined id stays in long form, since the byte would read back as the
// predefined name.
enum class ItemTag { kName, kIdByte, kRefused };

// Examples: "UnknownKxB12" gives kIdByte with id 12 when 12 has no predefined name; "UnknownKxB"
// alone and "UnknownKxBx" stay kName; "UnknownKxB200" and any suffix of ten or more digits are
// refused, since no id byte up to 127 can hold them.
ItemTag ClassifyItemTag(std::string_view name, unsigned& id) {
  if (name.size() <= kUnknownItemPrefix.size() || name.substr(0, kUnknownItemPrefix.size()) != kUnknownItemPrefix)
    return ItemTag::kName;
  const std::string_view digits = name.substr(kUnknownItemPrefix.size());
  // The nine-digit cap keeps n within unsigned range in the loop below.
  if (digits.size() > 9) return ItemTag::kRefused;
  unsigned n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return ItemTag::kName;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 127) return ItemTag::kRefused;
  // Receives the predefined name of n, empty when n has none.
  char predefined[1024];
  KxBGetPredefinedTagName(predefined, n);
  if (n == 0 || predefined[0] != '\0') return ItemTag::kName;
  id = n;
  return ItemTag::kIdByte;
}

// The id byte stands for the whole tag; ReadItem sees it as a tag with an empty name and that id.
bool WriteItemTag(kxostream& s, std::string_view name, ItemTag kind, unsigned id) {
  if (kind == ItemTag::kIdByte) {
    const unsigned char byte = static_cast<unsigned char>(id);
    return KxBWriteBytes(s, &byte, 1);
  }
  return KxBWriteTag(s, name);
}

bool PutByte(kxostream& s, unsigned char byte) { return KxBWriteBytes(s, &byte, 1); }

template <class T>
bool PutValue(kxostream& s, unsigned char code, const T& value) {
  return PutByte(s, code) && KxBWriteBytes(s, &value, sizeof(T));
}

// Code, optional own order flag, length of the element bytes (or the count
// when `countLength`), then the elements.
template <class E>
bool PutElements(kxostream& s, unsigned char code, const E* data, size_t count, bool ownFlag, bool countLength) {
  if (!PutByte(s, code)) return false;
  if (ownFlag && !PutByte(s, 1)) return false;
  // Example: five ints give a length of 20; with countLength the field holds 5.
  const uint64_t bytes = uint64_t{count} * sizeof(E);
  if (!KxBWriteDataLength64(s, countLength ? count : bytes)) return false;
  return KxBWriteBytes(s, data, static_cast<size_t>(bytes));
}

template <class E>
bool PutBools(kxostream& s, unsigned char code, const E& bools, size_t count) {
  // The length is written in a 32-bit field, so a count above the payload limit is refused before
  // any byte goes out.
  if (count > kKxBMaxPayload) return false;
  if (!PutByte(s, code) || !KxBWriteDataLength(s, static_cast<uint32_t>(count))) return false;
  std::vector<unsigned char> bytes(count);
  // One byte per bool, 0 or 1; E is either a raw bool array or a std::vector<bool>, both indexed
  // the same way.
  for (size_t i = 0; i < count; ++i) bytes[i] = bools[i] ? 1 : 0;
  return KxBWriteBytes(s, bytes.data(), count);
}

template <class T>
const T& ValueOf(const KxBaseData& item) {
  // Unchecked cast: callers choose T from the item's type hash.
  return static_cast<const KxBaseDataT<T>&>(item).GetValue();
}

template <class T>
const KxBaseDataTPtr<T*>& ArrayOf(const KxBaseData& item) {
  return static_cast<const KxBaseDataTPtr<T*>&>(item);
}

template <class T>
bool PutArray(kxostream& s, unsigned char code, const KxBaseData& item, bool ownFlag = false) {
  const auto& a = ArrayOf<T>(item);
  return PutElements(s, code, a.GetArray(), a.GetSize(), ownFlag, false);
}

template <class T>
bool PutVector(kxostream& s, unsigned char code, const KxBaseData& item, bool ownFlag = false,
               bool countLength = false) {
  const auto& v = ValueOf<std::vector<T>>(item);
  return PutElements(s, code, v.data(), v.size(), ownFlag, countLength);
}

// Whether the item's value has a type code of its own.
bool HasCode(const KxBaseData& item) {
  switch (item.GetType()) {
    case KxTypeHashes::Bool: case KxTypeHashes::Int: case KxTypeHashes::BoolArray: case KxTypeHashes::Float:
    case KxTypeHashes::FloatArray: case KxTypeHashes::CharArray: case KxTypeHashes::UCharArray:
    case KxTypeHashes::Double: case KxTypeHashes::String: case KxTypeHashes::DoubleArray:
    case KxTypeHashes::HalfFloatArray: case KxTypeHashes::IntArray: case KxTypeHashes::UIntArray:
    case KxTypeHashes::BoolVector: case KxTypeHashes::CharVector: case KxTypeHashes::UCharVector:
    case KxTypeHashes::ShortVector: case KxTypeHashes::UShortVector: case KxTypeHashes::IntVector:
    case KxTypeHashes::UIntVector: case KxTypeHashes::FloatVector: case KxTypeHashes::DoubleVector:
    case KxTypeHashes::HalfFloatVector:
      return true;
    default:
      return false;
  }
}

// The code byte and the value of an item for which HasCode holds; false when
// the stream refused bytes or a count does not fit its field.
bool PutCodedValue(kxostream& s, const KxBaseData& item) {
  // Stays false for a type without a case, which KxBWriteGenericData takes as a failed write.
  bool ok = false;
  switch (item.GetType()) {
    case KxTypeHashes::Int: ok = PutValue(s, kInt, ValueOf<int>(item)); break;
    // A false one is written too: readers take the item's presence as
    // meaning (the SD chiral flag 0 is an item holding false).
    case KxTypeHashes::Bool: ok = PutByte(s, kBool) && PutByte(s, ValueOf<bool>(item) ? 1 : 0); break;
    case KxTypeHashes::BoolArray: {
      const auto& a = ArrayOf<bool>(item);
      ok = PutBools(s, kBoolArray, a.GetArray(), a.GetSize());
      break;
    }
    case KxTypeHashes::Float: ok = PutValue(s, kFloat, ValueOf<float>(item)); break;
    case KxTypeHashes::FloatArray: ok = PutArray<float>(s, kFloatArray, item); break;
    case KxTypeHashes::CharArray: ok = PutArray<char>(s, kCharArray, item); break;
    case KxTypeHashes::UCharArray: ok = PutArray<unsigned char>(s, kUCharArray, item); break;
    case KxTypeHashes::Double: ok = PutValue(s, kDouble, ValueOf<double>(item)); break;
    case KxTypeHashes::String: {
      const std::string& text = ValueOf<std::string>(item);
      ok = PutElements(s, kString, text.data(), text.size(), false, false);
      break;
    }
    case KxTypeHashes::DoubleArray: ok = PutArray<double>(s, kDoubleArray, item); break;
    // Half floats carry their own order flag, so reading swaps them by that flag and not by the
    // record's float mark.
    case KxTypeHashes::HalfFloatArray: ok = PutArray<KxHalfFloat>(s, kHalfArray, item, true); break;
    case KxTypeHashes::IntArray: ok = PutArray<int>(s, kIntArray, item); break;
    case KxTypeHashes::UIntArray: ok = PutArray<unsigned int>(s, kUIntArray, item); break;
    case KxTypeHashes::BoolVector: {
      const auto& v = ValueOf<std::vector<bool>>(item);
      ok = PutBools(s, kBoolVector, v, v.size());
      break;
    }
    case KxTypeHashes::CharVector: {
      const auto& v = ValueOf<std::vector<char>>(item);
      // The char vector writes its count as the length, which for one-byte elements equals the
      // byte count; the size check keeps it within the reader's payload limit.
      ok = v.size() <= kKxBMaxPayload && PutElements(s, kCharVector, v.data(), v.size(), false, true);
      break;
    }
    case KxTypeHashes::UCharVector: ok = PutVector<unsigned char>(s, kUCharVector, item); break;
    // Short vectors, like half floats, carry their own order flag and are read back by
    // ReadFlaggedVector.
    case KxTypeHashes::ShortVector: ok = PutVector<short>(s, kShortVector, item, true); break;
    case KxTypeHashes::UShortVector: ok = PutVector<unsigned short>(s, kUShortVector, item, true); break;
    case KxTypeHashes::IntVector: ok = PutVector<int>(s, kIntVector, item); break;
    case KxTypeHashes::UIntVector: ok = PutVector<unsigned int>(s, kUIntVector, item); break;
    case KxTypeHashes::FloatVector: ok = PutVector<float>(s, kFloatVector, item); break;
    case KxTypeHashes::DoubleVector: ok = PutVector<double>(s, kDoubleVector, item); break;
    case KxTypeHashes::HalfFloatVector: ok = PutVector<KxHalfFloat>(s, kHalfVector, item, true); break;
    default: break;
  }
  return ok;
}

// Item tag, 0x60, the inner tag, 'Q', the block length and the block.
bool PutHandledBlock(kxostream& s, std::string_view name, ItemTag kind, unsigned id, std::string_view block) {
  // A block over the payload limit is refused before any byte is written, so no partial item is
  // left in the stream.
  if (block.size() > kKxBMaxPayload) return false;
  std::string inner;
  inner.reserve(kHandledPrefix.size() + name.size());
  inner.append(kHandledPrefix).append(name);
  // The inner tag is the handled prefix followed by the item's name, which is what ReadItem
  // recognises as a handled block.
  return WriteItemTag(s, name, kind, id) && PutByte(s, kHandledCode) && KxBWriteTag(s, inner) && PutByte(s, 'Q') &&
         KxBWriteDataLength64(s, block.size()) && KxBWriteBytes(s, block.data(), block.size());
}

// Only warns; the caller skips the item and goes on with the rest.
[[gnu::cold]] void DataWriteFailed(const char* name) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Warning: Failed to write KxBase data for tag %s.  Skipping...",
                          name);
}

// ------------------------------------------------------------------ reading

size_t Remaining(kxistream& s) { return static_cast<size_t>(s.BufferEnd() - s.BufferCursor()); }

// Reads a length and checks that the payload still holds that many bytes.
bool ReadLength(kxistream& s, uint64_t& length) {
  // Rejects a length past the payload limit or past the bytes left, so ReadBools and the string
  // case can read straight from the buffer cursor.
  return KxBReadDataLengthChecked(s, kKxBMaxPayload, length) && length <= Remaining(s);
}

bool ReadRaw(kxistream& s, void* to, size_t n) { return s.read(to, n) == n; }

template <class T>
KxBReturn ReadScalar(kxistream& s, KxBase& object, uint32_t tag, bool swap) {
  T value;
  if (!ReadRaw(s, &value, sizeof(T))) return KxBIncorrectSize;
  // Reverses the bytes of the one value when the record was written in the other order.
  if (swap) KxBReverseElements(&value, sizeof(T), 1);
  object.Store().AdoptData(std::make_unique<KxBaseDataT<T>>(tag, value));
  return KxBSuccess;
}

// An owned array of the whole elements in `length` bytes; the bytes of a
// last partial element are consumed and dropped.
template <class T>
KxBReturn ReadArray(kxistream& s, KxBase& object, uint32_t tag, bool swap) {
  uint64_t length = 0;
  if (!ReadLength(s, length)) return KxBIncorrectSize;
  // Example: a float array with length 10 has 2 elements; the 2 leftover bytes are skipped below
  // so the next item starts in place.
  const auto count = static_cast<uint32_t>(length / sizeof(T));
  auto item = std::make_unique<KxBaseDataTPtr<T*>>(tag, nullptr, count);
  // With zero elements nothing is read into the array.
  if (count && !ReadRaw(s, item->GetArray(), count * sizeof(T))) return KxBIncorrectSize;
  if (!s.skip(static_cast<int64_t>(length % sizeof(T)))) return KxBIncorrectSize;
  if (swap) KxBReverseElements(item->GetArray(), sizeof(T), count);
  object.Store().AdoptData(std::move(item));
  return KxBSuccess;
}

template <class T>
KxBReturn ReadVector(kxistream& s, KxBase& object, uint32_t tag, bool swap) {
  uint64_t length = 0;
  // Unlike arrays, vectors reject a length that is not a whole number of elements.
  if (!ReadLength(s, length) || length % sizeof(T) != 0) return KxBIncorrectSize;
  std::vector<T> values(static_cast<size_t>(length / sizeof(T)));
  if (!ReadRaw(s, values.data(), static_cast<size_t>(length))) return KxBIncorrectSize;
  if (swap) KxBReverseElements(values.data(), sizeof(T), values.size());
  object.Store().AdoptData(std::make_unique<KxBaseDataT<std::vector<T>>>(tag, std::move(values)));
  return KxBSuccess;
}

// Bytes of 0 and non-zero into an array or vector of bool.
template <class Holder>
KxBReturn ReadBools(kxistream& s, KxBase& object, uint32_t tag) {
  uint64_t count = 0;
  if (!ReadLength(s, count)) return KxBIncorrectSize;
  // Reads straight from the buffer; ReadLength has checked that count bytes remain.
  const unsigned char* p = s.BufferCursor();
  std::unique_ptr<Holder> item;
  if constexpr (std::is_same_v<Holder, KxBaseDataTPtr<bool*>>) {
    item = std::make_unique<Holder>(tag, nullptr, static_cast<uint32_t>(count));
    for (uint64_t i = 0; i < count; ++i) item->GetArray()[i] = p[i] != 0;
  } else {
    std::vector<bool> values(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) values[i] = p[i] != 0;
    item = std::make_unique<Holder>(tag, std::move(values));
  }
  // Steps past the count bytes read through the pointer.
  s.SetBufferCursor(p + count);
  object.Store().AdoptData(std::move(item));
  return KxBSuccess;
}

// Owns a vector holder whose own order flag leads its value.
template <class T>
KxBReturn ReadFlaggedVector(kxistream& s, KxBase& object, uint32_t tag) {
  // The flag byte comes before the length; a missing byte is a size error.
  const int flag = s.get();
  if (flag < 0) return KxBIncorrectSize;
  return ReadVector<T>(s, object, tag, KxBIsForeignOrderFlag(static_cast<unsigned char>(flag)));
}

// One record of a handled block, read by the handler's reader of its tag for
// KxBase, or kept whole as an unknown block under the item's name.
KxBReturn ReadHandledBlock(KxBPayload& block, KxBase& object, uint32_t itemTag, KxBinaryIOHandlerBase& handler) {
  kxistream& b = block.Stream();
  char name[1024];
  uint8_t id = 0;
  if (!KxBReadTag(b, name, id)) return KxBReadTagFailed;
  uint64_t length = 0;
  KxBReadDataLengthChecked(b, kKxBMaxPayload, length);
  // A zero length ends the block: at its end this reports end of file, and otherwise a bad length.
  if (length == 0) return b.peek() < 0 ? KxBEndOfFile : KxBReadLengthFailed;
  // A reader registered for this tag and KxBase reads its payload straight into the object.
  if (KxReadFxnBase* reader = handler.FindReader(name, KxTypeHashes::Base)) {
    KxBPayload payload(b, length);
    // A payload shorter than its stated length fails.
    if (!payload.Complete()) return KxBIncorrectSize;
    return reader->Read(payload.Stream(), static_cast<void*>(&object), length, handler);
  }
  char itemName[1024];
  uint8_t itemId = 0;
  // With no reader, the rest must start with a tag; then the whole block, the record tag just read
  // included, is kept as unknown data under the item's id, and KxBWriteGenericData writes it back
  // unchanged as a handled block.
  if (!KxBReadTag(b, itemName, itemId)) return KxBIncorrectHandlerType;
  std::vector<unsigned char> bytes(block.Data(), block.Data() + block.Size());
  object.SetData<KxUnknownKxBData>(itemTag, KxUnknownKxBData(std::move(bytes), KxTypeHashes::Base, name, id));
  return KxBSuccess;
}

// Reads one item: its tag, its code byte and the value, which is adopted into the object's store
// under the tag's id.
KxBReturn ReadItem(kxistream& s, KxBase& object, bool swapInt, bool swapFloat, KxBinaryIOHandlerBase& handler) {
  char name[1024];
  uint8_t id = 0;
  if (!KxBReadTag(s, name, id)) return KxBReadTagFailed;
  // A bare id byte from 1 to 127 gets the name "UnknownKxB<id>", which ClassifyItemTag turns back
  // into the same byte on write; any other id fails.
  if (name[0] == '\0') {
    if (id < 1 || id > 127) return KxBReadTagFailed;
    std::snprintf(name, sizeof name, "UnknownKxB%d", id);
  }
  int code = s.get();
  if (code < 0) return KxBIncorrectSize;
  // A name with the handled prefix is read as a handled block whatever code byte followed, and no
  // inner tag or 'Q' is expected after it.
  const bool innerRead = std::string_view(name).substr(0, kHandledPrefix.size()) == kHandledPrefix;
  if (innerRead) code = kHandled;
  const uint32_t builtinId = BuiltinIdOfName(name);
  // Carried built-in names go back to their own id; every other name gets its id from the
  // registry.
  const uint32_t tag = builtinId ? builtinId : KxGetTagId(name);
  switch (code) {
    case kInt: return ReadScalar<int>(s, object, tag, swapInt);
    case kBool: {
      // Any non-zero byte reads as true.
      const int b = s.get();
      if (b < 0) return KxBIncorrectSize;
      object.Store().AdoptData(std::make_unique<KxBaseDataT<bool>>(tag, b != 0));
      return KxBSuccess;
    }
    case kBoolArray: return ReadBools<KxBaseDataTPtr<bool*>>(s, object, tag);
    case kFloat: return ReadScalar<float>(s, object, tag, swapFloat);
    case kFloatArray: return ReadArray<float>(s, object, tag, swapFloat);
    case kCharArray: return ReadArray<char>(s, object, tag, false);
    case kUCharArray: return ReadArray<unsigned char>(s, object, tag, false);
    case kDouble: return ReadScalar<double>(s, object, tag, swapFloat);
    case kString: {
      uint64_t length = 0;
      if (!ReadLength(s, length)) return KxBIncorrectSize;
      // Builds the text straight from the buffer after ReadLength's check, then steps past it.
      std::string text(reinterpret_cast<const char*>(s.BufferCursor()), static_cast<size_t>(length));
      s.SetBufferCursor(s.BufferCursor() + length);
      object.Store().AdoptData(std::make_unique<KxBaseDataT<std::string>>(tag, std::move(text)));
      return KxBSuccess;
    }
    case kDoubleArray: return ReadArray<double>(s, object, tag, swapFloat);
    case kHalfArray: {
      // Half arrays carry their own order flag before the length, as PutArray wrote with ownFlag
      // set.
      const int flag = s.get();
      if (flag < 0) return KxBIncorrectSize;
      return ReadArray<KxHalfFloat>(s, object, tag, KxBIsForeignOrderFlag(static_cast<unsigned char>(flag)));
    }
    case kIntArray: return ReadArray<int>(s, object, tag, swapInt);
    case kUIntArray: return ReadArray<unsigned int>(s, object, tag, swapInt);
    case kBoolVector: return ReadBools<KxBaseDataT<std::vector<bool>>>(s, object, tag);
    case kCharVector: return ReadVector<char>(s, object, tag, false);
    case kUCharVector: return ReadVector<unsigned char>(s, object, tag, false);
    case kShortVector: return ReadFlaggedVector<short>(s, object, tag);
    case kUShortVector: return ReadFlaggedVector<unsigned short>(s, object, tag);
    case kIntVector: return ReadVector<int>(s, object, tag, swapInt);
    case kUIntVector: return ReadVector<unsigned int>(s, object, tag, swapInt);
    case kFloatVector: return ReadVector<float>(s, object, tag, swapFloat);
    case kDoubleVector: return ReadVector<double>(s, object, tag, swapFloat);
    case kHalfVector: return ReadFlaggedVector<KxHalfFloat>(s, object, tag);
    case kHandled: {
      // The inner tag is read and dropped, and a 'Q' must follow it; the item's tag has already
      // given the name.
      if (!innerRead) {
        char inner[1024];
        uint8_t innerId = 0;
        if (!KxBReadTag(s, inner, innerId) || s.get() != 'Q') return KxBReadTagFailed;
      }
      uint64_t length = 0;
      if (!ReadLength(s, length)) return KxBIncorrectSize;
      // An empty block holds no record and fails.
      if (length == 0) return KxBReadTagFailed;
      KxBPayload block(s, length);
      return ReadHandledBlock(block, object, tag, handler);
    }
    default:
      // Items carry no length: what follows an unknown code cannot be found.
      return KxBIncorrectSize;
  }
}

}  // namespace

// An object with no items, or whose items are all skipped, writes nothing and succeeds. Items go
// into a scratch stream first because the record's length must come before them.
bool KxBWriteGenericData(kxostream& out, const KxBase& object, std::string_view recordTag,
                         KxBinaryIOHandlerBase& handler) {
  const KxBaseImpl* impl = object.GetImpl();
  if (!impl || impl->Items().empty()) return true;
  KxBScratchOut items;
  kxostream& s = items.Stream();
  char builtin[32];
  for (const KxBaseData* item : impl->Items()) {
    const char* name = KxGetTagName(item->GetTag());
    // A tag id with no name at all is skipped.
    if (!name) continue;
    // An empty name marks a built-in id; only the carried ids go out, under the KxBuiltinTag name.
    if (!*name) {
      if (!IsCarriedBuiltinId(item->GetTag())) continue;
      // An unset chiral flag reads as one absent; leaving it out keeps
      // perceived molecules from growing an item on every atom and bond.
      if (item->GetTag() == kChiralId && !(item->GetType() == KxTypeHashes::Bool && ValueOf<bool>(*item))) continue;
      // Example: id 67 becomes "KxBuiltinTag67".
      std::snprintf(builtin, sizeof builtin, "%.*s%u", static_cast<int>(kBuiltinItemPrefix.size()),
                    kBuiltinItemPrefix.data(), item->GetTag());
      name = builtin;
    }
    const std::string_view tagName(name);
    unsigned id = 0;
    const ItemTag kind = ClassifyItemTag(tagName, id);
    if (item->GetType() == KxTypeHashes::UnknownKxBData) {
      // Records kept by the record reader go back through the unknown-data
      // writer; anything else is a handled block kept from an earlier read.
      if (tagName.starts_with("KxUnknownKxB")) continue;
      // A name that no tag form can carry fails the whole write.
      if (kind == ItemTag::kRefused) return false;
      const auto& kept = ValueOf<KxUnknownKxBData>(*item).GetData();
      if (!PutHandledBlock(s, tagName, kind, id,
                           {reinterpret_cast<const char*>(kept.data()), kept.size()}))
        return false;
      continue;
    }
    if (HasCode(*item)) {
      if (kind == ItemTag::kRefused) return false;
      if (!WriteItemTag(s, tagName, kind, id) || !PutCodedValue(s, *item)) return false;
      continue;
    }
    // Other types go through the handler's data writer for their type; a type without one is
    // skipped without a warning.
    KxWriteFxnBase* writer = handler.FindDataWriter(item->GetType());
    if (!writer) continue;
    if (kind == ItemTag::kRefused) return false;
    KxBScratchOut value;
    // A failing writer, an inner tag that would pass the tag length limit, or a value over the
    // payload limit is warned about and skips only this item.
    if (!writer->Write(value.Stream(), item, handler) || tagName.size() + kHandledPrefix.size() > kKxBMaxTagLength ||
        value.Size() > kKxBMaxPayload) {
      DataWriteFailed(name);
      continue;
    }
    if (!PutHandledBlock(s, tagName, kind, id, value.Bytes())) return false;
  }
  // All items were skipped, so not even the tag is written.
  if (items.Size() == 0) return true;
  // The two order bytes count toward the payload length.
  if (items.Size() + 2 > kKxBMaxPayload) return false;
  const std::string_view bytes = items.Bytes();
  // With an empty record tag only the order bytes and items are written, with no tag or length
  // before them.
  if (!recordTag.empty() &&
      (!KxBWriteTag(out, recordTag) || !KxBWriteDataLength(out, static_cast<uint32_t>(bytes.size() + 2))))
    return false;
  // Flag byte 1 and the native float order mark; KxBReadGenericData derives its int and float
  // swaps from these two bytes.
  const unsigned char marks[2] = {1, KxBNativeOrderMark()};
  return KxBWriteBytes(out, marks, 2) && KxBWriteBytes(out, bytes.data(), bytes.size());
}

// Reads length bytes as generic data: the two order bytes, then items until the payload is used
// up; the first failing item ends the read with its code, and items read before it stay on the
// object.
KxBReturn KxBReadGenericData(kxistream& in, KxBase& object, uint64_t length, KxBinaryIOHandlerBase& handler) {
  // Handled blocks call other readers that can reach this function again; past the guard's depth
  // the read fails.
  KxBNestingGuard level;
  if (level.TooDeep()) return KxBIncorrectSize;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  const int flag = s.get();
  const int mark = s.get();
  // Only the second byte is checked; had the first been missing, the second would be missing too.
  if (mark < 0) return KxBIncorrectSize;
  const bool swapInt = KxBIsForeignOrderFlag(static_cast<unsigned char>(flag));
  // The first byte decides the swap of ints, the second that of floats and doubles.
  const bool swapFloat = KxBIsForeignOrder(static_cast<unsigned char>(mark));
  while (!s.Exhausted())
    if (const KxBReturn r = ReadItem(s, object, swapInt, swapFloat, handler)) return r;
  return KxBSuccess;
}

// The handler is made here for this one call, so handled blocks find only the readers it holds,
// and a block without one is kept as unknown data.
KxBReturn KxBReadGenericDataWithHandler(kxistream& in, KxBase& object, uint64_t length) {
  KxBinaryIOHandler handler;
  return KxBReadGenericData(in, object, length, handler);
}

// ------------------------------------------------------------------ annotations

KxAnnotation::~KxAnnotation() = default;

namespace {
// Shared by the group reader and the collecting writer, so annotation records read back.
constexpr const char* kAnnotationTag = "KxAnnotation";
}

// Registers the group and base readers for the record, a collecting writer holding the base
// writer, and the reader and writer pair that stores an annotation as an item under
// "KxBaseKxAnnotation".
void KxBRegisterAnnotationFunctors(KxBinaryIOHandlerBase& handler) {
  handler.AddReader(KxGroupReadFxn<KxAnnotation, KxAnnotation>(kAnnotationTag), false);
  handler.AddReader(KxBasePODReadFxn<KxAnnotation>(), false);
  // The false flag leaves the record's payload uncompressed, as with the container writer.
  KxCollectWriteFxn<KxAnnotation> writer(kAnnotationTag, false, "gz");
  writer.AddWriter(KxBaseWriteFxn<KxAnnotation>());
  handler.AddWriter(writer, false);
  KxBRegisterDataFunctorPair<KxAnnotation>(handler, "KxBaseKxAnnotation");
}

}  // namespace KxSystem
