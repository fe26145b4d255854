/*
 * Encodes and decodes the little-endian byte forms of integers, doubles, strings, byte vectors and
 * named sections. Writers append to a KxByteWriter's vector, and readers advance a KxByteReader's
 * cursor without ever stepping past its end. Strings, byte vectors and sections all reuse the
 * integer form as their length prefix, so KxReadBytes decodes what KxWriteString and KxWriteBytes
 * produce. Read failures show up as a flag, a false return or, for a byte-vector length that is
 * too large, a std::length_error.
 */
#include "dataflow/value_codec.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace KxData {

namespace {

// KxReadBytes refuses byte-vector lengths above 2^43 before anything is allocated or copied.
constexpr uint64_t kMaxByteVectorLength = uint64_t{1} << 43;

}  // namespace

// Negative values always take the long form, because their cast to uint64_t is above 127. Worked:
// 300 has bit_width 9, so n is 2 and the bytes are 0x82 0x2C 0x01. For -128 the magnitude is 128,
// n is 2, and the bytes are 0x82 0x80 0xFF.
void KxWriteVarInt(KxByteWriter& writer, int64_t value) {
  const uint64_t u = static_cast<uint64_t>(value);
  if (u <= 127) {
    writer.bytes.push_back(static_cast<uint8_t>(u));
    return;
  }
  // |v| of INT64_MIN has 64 significant bits; 0 - u gives exactly that.
  const uint64_t magnitude = value < 0 ? uint64_t{0} - u : u;
  // Dividing by 8 and adding one leaves room for the sign bit. For example, 128 has bit_width 8
  // and so needs n = 2, which gives it a top byte of 0x00 that reads back as positive.
  const int n = static_cast<int>(std::bit_width(magnitude)) / 8 + 1;
  writer.bytes.push_back(static_cast<uint8_t>(0x80 + n));
  uint64_t rest = u;
  for (int i = 0; i < n; ++i) {
    writer.bytes.push_back(static_cast<uint8_t>(rest & 0xFF));
    rest = i < 7 ? rest >> 8 : 0;  // a shift by 64 is undefined: byte 9 is 0
  }
}

void KxWriteVarInt(KxByteWriter& writer, int32_t value) { KxWriteVarInt(writer, static_cast<int64_t>(value)); }
void KxWriteVarInt(KxByteWriter& writer, uint32_t value) { KxWriteVarInt(writer, static_cast<int64_t>(value)); }
void KxWriteVarInt(KxByteWriter& writer, const int64_t* value) { KxWriteVarInt(writer, *value); }

void KxWriteNullMarker(KxByteWriter& writer) { writer.bytes.push_back(0x80); }

void KxWriteDouble(KxByteWriter& writer, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i, bits >>= 8) writer.bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
}

void KxWriteString(KxByteWriter& writer, std::string_view text) {
  KxWriteVarInt(writer, static_cast<int64_t>(text.size()));
  writer.bytes.insert(writer.bytes.end(), text.begin(), text.end());
}

void KxWriteBytes(KxByteWriter& writer, const KxBytes& bytes) {
  KxWriteVarInt(writer, static_cast<int64_t>(bytes.size()));
  KxAppendBytes(writer, bytes);
}

void KxAppendBytes(KxByteWriter& writer, const KxBytes& bytes) {
  writer.bytes.insert(writer.bytes.end(), bytes.begin(), bytes.end());
}

void KxWriteByte(KxByteWriter& writer, uint8_t value) { writer.bytes.push_back(value); }

void KxWriteSection(const KxByteWriter& section, KxByteWriter& target, bool force) {
  if (section.bytes.empty() && !force) return;
  KxWriteString(target, section.name);
  KxWriteBytes(target, section.bytes);
}

// The target vector is swapped into a temporary writer and then swapped back, so the section is
// appended in place without copying the target.
void KxWriteSection(const KxByteWriter& section, KxBytes& target, bool force) {
  KxByteWriter out;
  out.bytes.swap(target);
  KxWriteSection(section, out, force);
  out.bytes.swap(target);
}

int64_t KxReadVarIntChecked(KxByteReader& reader, bool& flag) {
  flag = false;
  if (reader.cursor >= reader.end) {
    flag = true;
    return 0;
  }
  const uint8_t b = *reader.cursor++;
  if (b < 0x80) return b;
  // The low seven bits give the byte count; the byte 0x80 alone, with n = 0, is the null marker.
  const size_t n = b & 0x7F;
  if (n == 0) {
    flag = true;
    return 0;
  }
  // If a count of 1..8 runs past the end, the cursor moves to the end. A count of 9 or more leaves
  // the cursor just after the length byte.
  if (n > reader.Left()) {
    // Cut short: the form cannot be completed from this buffer.
    if (n <= 8) reader.cursor = reader.end;
    flag = true;
    return 0;
  }
  if (n == 9) {
    // The writer's form of INT64_MIN: eight bytes 00..00 80, then 00.
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{reader.cursor[i]} << (8 * i);
    if (v == uint64_t{1} << 63 && reader.cursor[8] == 0x00) {
      reader.cursor += 9;
      return INT64_MIN;
    }
    flag = true;
    return 0;
  }
  if (n > 9) {
    flag = true;
    return 0;
  }
  // The top bit of the last byte gives the sign. For a negative number v starts as all ones, so
  // the bytes above n stay 0xFF. Worked: 0x81 0x80 gives -128, and the longer form 0x82 0x05 0x00
  // still gives 5.
  const bool negative = (reader.cursor[n - 1] & 0x80) != 0;
  uint64_t v = negative ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < n; ++i) {
    v &= ~(uint64_t{0xFF} << (8 * i));
    v |= uint64_t{*reader.cursor++} << (8 * i);
  }
  return static_cast<int64_t>(v);
}

int64_t KxReadVarInt(KxByteReader& reader) {
  bool flag = false;
  return KxReadVarIntChecked(reader, flag);
}

KxBytes KxReadBytes(KxByteReader& reader, bool& isNull) {
  isNull = false;
  const int64_t length = KxReadVarIntChecked(reader, isNull);
  if (isNull) return {};
  // A negative length cast to uint64_t is far above the cap, so the first test alone already
  // refuses it.
  if (static_cast<uint64_t>(length) > kMaxByteVectorLength || length < 0 ||
      static_cast<uint64_t>(length) > reader.Left())
    throw std::length_error("byte vector length exceeds the bytes left");
  KxBytes out(reader.cursor, reader.cursor + length);
  reader.cursor += length;
  return out;
}

bool KxReadOptionalBytes(KxByteReader& reader, KxBytes& out, bool& isNull) {
  isNull = false;
  if (reader.AtEnd()) return false;
  // The marker byte is peeked and consumed here; if it reached KxReadBytes it would only be
  // reported through the null flag.
  if (*reader.cursor == 0x80) {
    ++reader.cursor;
    isNull = true;
    out.clear();
    return true;
  }
  bool bad = false;
  out = KxReadBytes(reader, bad);
  return !bad;
}

bool KxReadDouble(KxByteReader& reader, double& value) {
  if (reader.Left() < 8) {
    reader.cursor = reader.end;
    return false;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t{reader.cursor[i]} << (8 * i);
  reader.cursor += 8;
  value = std::bit_cast<double>(bits);
  return true;
}

}  // namespace KxData
