#pragma once
// The byte-level helpers that cutting CDX records and reading CDX documents
// share: little-endian fields with the read warning, property lengths,
// skipping whole objects, CDX strings and the file header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/byte_stream.h"

namespace KxChem::cdx_internal {

inline constexpr size_t kCDXHeaderSize = 28;
inline constexpr uint16_t kCDXDocumentTag = 0x8000;
inline constexpr uint16_t kCDXNameTag = 0x0008;

// Warns "Error: ReadData failed at position: %d"; false.
bool CDXReadFailed(int64_t position);

// Little-endian fields; on a short read the warning above and false.
bool ReadU16(KxPlatform::kxistream& in, uint16_t& v);
bool ReadU32(KxPlatform::kxistream& in, uint32_t& v);

// A property's length after its tag (0xFFFF: a UINT32 length follows).
bool ReadPropertyLength(KxPlatform::kxistream& in, uint32_t& length);

// Skips one object after its tag: its id, properties and nested objects
// down to its closing tag. Iterative, so nesting depth costs no stack.
bool SkipCDXObject(KxPlatform::kxistream& in);

// A CDX string value of `length` bytes: a UINT16 count of 12-byte style
// runs, the runs (passed over), then the characters. A length of at most
// 2 + 12 n gives the empty string.
bool ReadCDXPropertyString(KxPlatform::kxistream& in, uint32_t length, std::string& text);

// The 28-byte header: false at the end of input (quietly, also when only
// zero bytes of padding remain), for a short
// header ("CDX file header truncated!") or a wrong magic number ("Incorrect
// CDX file magic number"); another version warns and is accepted.
bool ReadCDXHeader(KxPlatform::kxistream& in);

// The next document's bytes into `doc`: the bytes `carried` over from the
// previous cut, of which the document starts at offset `from` (the first
// `from` bytes were read already; those before `checked` are known to hold
// no document start), then those of `in` up to the next
// document start (the magic number of a header, at any offset after the
// first; damage to the rest of a header does not hide a document), which
// stays for the next cut. A magic number inside one of the document's items
// (a name, a binary value) is no start when the document's items, walked
// by their tags and lengths, carry on across it to the document's closing
// tag. Framing by the header rather than by the objects' lengths alone
// keeps a damaged document from reading into the documents after it. A
// start that crosses the end of the stream's buffer leaves its first bytes
// in `carried` instead. Returns the offset in `doc` before which no
// document start lies (the first magic number the document's items cross,
// else the document's end).
size_t CutCDXDocument(KxPlatform::kxistream& in, std::string& carried, size_t from, size_t checked,
                      std::string& doc);

// Where in `doc`, at or after `from`, a document header spoiled by damage
// seems to begin: four bytes in a row of the header's signature (the magic
// number, the version "0100", the byte-order mark; not the version alone),
// the start moved back to the magic number's first byte when it stands
// before them, within twice the signature bytes missing; or the magic
// number's first byte, some more bytes of the signature in order and six
// zero bytes (a cut through the signature). npos when none. Damage that
// spoils a header almost always leaves such a piece of it, so that a
// damaged document need not take the next one with it.
size_t FindSpoiledCDXHeader(const std::string& doc, size_t from);

// Where the last bytes of `doc` (after `from`) are the first one to three
// bytes of a header's signature after a zero byte; npos when they are not.
// (They may also be the last bytes of a damaged document: taking them for a
// cut document costs an extra warning at worst, never a silent loss.)
size_t CDXHeaderStartAtEnd(const std::string& doc, size_t from);

// A byte that may pad a document's end: zero, or white space (a line end
// that a file took on as text, a blank). No object or property of a
// document is made of these alone, so a run of them after a document's
// closing tag is no damage.
inline bool IsCDXPaddingByte(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// The bytes of `doc` from `from` on are padding (or none).
bool IsCDXPadding(const std::string& doc, size_t from);

// The document bytes the reader has parsed on this thread, every document
// counted from its own start (a measure of the work that damaged input
// costs, for tests).
uint64_t& CDXParsedBytes();

}  // namespace KxChem::cdx_internal
