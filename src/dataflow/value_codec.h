#pragma once
// The byte codec of typed data records: a growable output buffer, a read
// cursor, and the byte forms every record value, metadata attribute and
// nested record is kept in. Little-endian and byte exact (a wire format).
//
// Integers: 0..127 are one byte; every other value is 0x80 + n followed by
// the low n bytes of its two's complement, n = bitlen(|v|) / 8 + 1. The lone
// byte 0x80 is the null marker. Strings and byte vectors are an integer
// length and the bytes; a section is a name string, an integer length and
// the content.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KxData {

using KxBytes = std::vector<uint8_t>;

struct KxByteWriter {
  KxBytes bytes;
  std::string name;  // used only when the buffer is written as a section

  KxByteWriter() = default;
  explicit KxByteWriter(std::string sectionName) : name(std::move(sectionName)) {}
};

// A cursor over bytes it does not own; the bytes must outlive it. Made over
// an empty vector it is already at its end.
struct KxByteReader {
  const uint8_t* cursor = nullptr;
  const uint8_t* end = nullptr;

  KxByteReader() = default;
  explicit KxByteReader(const KxBytes& bytes) : cursor(bytes.data()), end(bytes.data() + bytes.size()) {}
  KxByteReader(const uint8_t* data, size_t size) : cursor(data), end(data + size) {}
  size_t Left() const { return static_cast<size_t>(end - cursor); }
  bool AtEnd() const { return cursor == end; }
};

void KxWriteVarInt(KxByteWriter& writer, int64_t value);
void KxWriteVarInt(KxByteWriter& writer, int32_t value);
// Widened with zeros: ids of 2^31 and more are written as positive numbers.
void KxWriteVarInt(KxByteWriter& writer, uint32_t value);
void KxWriteVarInt(KxByteWriter& writer, const int64_t* value);
void KxWriteNullMarker(KxByteWriter& writer);
void KxWriteDouble(KxByteWriter& writer, double value);
void KxWriteString(KxByteWriter& writer, std::string_view text);
void KxWriteBytes(KxByteWriter& writer, const KxBytes& bytes);
void KxAppendBytes(KxByteWriter& writer, const KxBytes& bytes);
void KxWriteByte(KxByteWriter& writer, uint8_t value);
// Name string, content length, content. An empty section is left out unless
// `force`, when it is its name and the length byte 0x00.
void KxWriteSection(const KxByteWriter& section, KxByteWriter& target, bool force);
void KxWriteSection(const KxByteWriter& section, KxBytes& target, bool force);

// One integer form. The null marker and the invalid length bytes 0x89..0xFF
// read as 0 (the checked reader sets `flag`), consuming one byte — except the
// nine-byte form 0x89 <8 bytes> 0x00 that the writer gives -2^63: it reads as
// INT64_MIN and is consumed whole, so later reads stay in step. A form that
// the buffer cuts short reads as 0 with the flag set and leaves the cursor at
// the end; nothing is ever read past the end. An exhausted reader gives 0
// with the flag set.
int64_t KxReadVarInt(KxByteReader& reader);
int64_t KxReadVarIntChecked(KxByteReader& reader, bool& flag);

// One byte-vector form. A null or invalid length gives an empty vector with
// `isNull` set. A length that is negative, above 2^43 or above the bytes
// left throws std::length_error with the cursor after the length prefix.
KxBytes KxReadBytes(KxByteReader& reader, bool& isNull);
// A byte vector or the null marker in its place: false when the bytes end
// before it or its length is invalid or cut short (KxReadBytes would read
// these as null too); else `isNull` tells the marker. Throws as KxReadBytes.
bool KxReadOptionalBytes(KxByteReader& reader, KxBytes& out, bool& isNull);

// A double's 8 bytes; false (cursor at the end) when fewer are left.
bool KxReadDouble(KxByteReader& reader, double& value);

}  // namespace KxData
