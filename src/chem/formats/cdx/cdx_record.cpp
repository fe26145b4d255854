#include "chem/formats/cdx/cdx_record.h"

#include "chem/formats/cdx/cdx_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "system/error_handler.h"

namespace KxChem {

using namespace cdx_internal;
using KxPlatform::kxistream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace cdx_internal {

[[gnu::cold]] bool CDXReadFailed(int64_t position) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Error: %s failed at position: %d", "ReadData",
                          static_cast<int>(position));
  return false;
}

// A little-endian integer, with the read warning on failure.
namespace {
template <class T>
bool ReadLE(kxistream& in, T& v) {
  const int64_t at = static_cast<int64_t>(in.tell());
  unsigned char b[sizeof(T)];
  if (in.read(b, sizeof b) != sizeof b) return CDXReadFailed(at);
  v = 0;
  for (size_t i = sizeof b; i-- > 0;) v = static_cast<T>((static_cast<uint64_t>(v) << 8) | b[i]);
  return true;
}
}  // namespace

bool ReadU16(kxistream& in, uint16_t& v) { return ReadLE(in, v); }
bool ReadU32(kxistream& in, uint32_t& v) { return ReadLE(in, v); }

// A property's length (after its tag).
bool ReadPropertyLength(kxistream& in, uint32_t& length) {
  uint16_t shortLength = 0;
  if (!ReadU16(in, shortLength)) return false;
  if (shortLength != 0xFFFF) {
    length = shortLength;
    return true;
  }
  return ReadU32(in, length);
}

// Skips one object after its tag: its id, properties and nested objects down
// to its closing tag. Iterative, so deep nesting cannot exhaust the stack.
bool SkipCDXObject(kxistream& in) {
  uint32_t id = 0;
  if (!ReadU32(in, id)) return false;
  uint64_t depth = 1;
  while (depth > 0) {
    uint16_t tag = 0;
    if (!ReadU16(in, tag)) return false;
    if (tag == 0) {
      --depth;
    } else if (tag & 0x8000) {
      if (!ReadU32(in, id)) return false;
      ++depth;
    } else {
      uint32_t length = 0;
      if (!ReadPropertyLength(in, length) || !in.skip(length)) return false;
    }
  }
  return true;
}

// A CDX string of `length` bytes: a UINT16 count of 12-byte style runs, the
// runs, then the characters.
bool ReadCDXPropertyString(kxistream& in, uint32_t length, std::string& text) {
  text.clear();
  if (length < 2) return in.skip(length);
  uint16_t runs = 0;
  if (!ReadU16(in, runs)) return false;
  const uint64_t styled = 2 + 12ull * runs;
  if (length <= styled) return in.skip(length - 2);
  if (!in.skip(static_cast<int64_t>(styled - 2))) return false;
  const size_t n = length - styled;
  return in.readstring(text, n) == n;
}

bool ReadCDXHeader(kxistream& in) {
  unsigned char header[kCDXHeaderSize];
  const size_t got = in.read(header, kCDXHeaderSize);
  if (got < kCDXHeaderSize) {
    // Files often end in a few zero bytes of padding after the last
    // document: that is the end of the input, not a cut header.
    const bool padding = std::all_of(header, header + got, [](unsigned char c) { return c == 0; });
    if (!padding || !in.Exhausted())
      KxErrorHandler::Warning(KxGlobalErrorHandler, "CDX file header truncated!");
    return false;
  }
  if (std::memcmp(header, "VjCD", 4) != 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Incorrect CDX file magic number");
    return false;
  }
  if (std::memcmp(header + 4, "0100", 4) != 0)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unrecognized CDX file version number\n");
  return true;
}

namespace {

constexpr size_t kSignatureSize = 12;  // "VjCD", 4 version bytes, byte-order mark
// The signature as this and every known writer writes it, and the length of
// a run of it that stands for a spoiled header.
constexpr char kSignature[] = "VjCD0100\x04\x03\x02\x01";
constexpr size_t kPiece = 4;
constexpr size_t kVersionAt = 4;

// The magic number alone: a header whose byte-order mark or version damage
// spoiled still starts a document, so that a damaged document before it
// cannot read on into it.
bool IsDocumentStart(const unsigned char* p) { return std::memcmp(p, "VjCD", 4) == 0; }

// The first document start at an offset of at least `from` in [p, p + n)
// with room for a signature after it in the range; n when none. (A magic
// number among the last bytes of the input is a document cut inside its
// header, no start.)
size_t FindDocumentStart(const unsigned char* p, size_t n, size_t from) {
  while (from + kSignatureSize <= n) {
    const void* v = std::memchr(p + from, 'V', n - kSignatureSize + 1 - from);
    if (!v) return n;
    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(v) - p);
    if (IsDocumentStart(p + at)) return at;
    from = at + 1;
  }
  return n;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

namespace {

// Appends to `doc` the bytes of `carried`, then those of `in` up to the next
// document start at an offset of at least `checked`, which stays in `in` (or,
// when it crosses the end of the stream's buffer, has its first bytes left in
// `carried`).
void TakeToNextStart(kxistream& in, std::string& carried, std::string& doc, size_t checked) {
  if (doc.empty()) {
    doc.swap(carried);
  } else {
    doc += carried;
    carried.clear();
  }
  for (;;) {
    if (in.peek() < 0) return;
    const unsigned char* chunk = in.BufferCursor();
    const size_t n = static_cast<size_t>(in.BufferEnd() - chunk);
    const size_t old = doc.size();
    // A start among the last bytes taken, completed by this buffer's first.
    if (checked < old) {
      const size_t k = std::min(n, kSignatureSize - 1);
      doc.append(reinterpret_cast<const char*>(chunk), k);
      const size_t at = FindDocumentStart(Bytes(doc), doc.size(), checked);
      doc.resize(old);
      if (at < old) {
        carried.assign(doc, at, std::string::npos);
        doc.resize(at);
        return;
      }
    }
    const size_t first = checked > old ? checked - old : 0;
    const size_t at = FindDocumentStart(chunk, n, first);
    if (at < n) {
      doc.append(reinterpret_cast<const char*>(chunk), at);
      in.SetBufferCursor(chunk + at);
      return;
    }
    doc.append(reinterpret_cast<const char*>(chunk), n);
    in.SetBufferCursor(chunk + n);
    if (old + n + 1 > kSignatureSize) checked = std::max(checked, old + n + 1 - kSignatureSize);
  }
}

// A document's items walked by their tags and lengths, as the reader takes
// them, over the bytes that have arrived: `next` is where the next item
// starts (beyond the bytes when one reaches past them), `end` where the
// document's closing tag ends once it is found.
struct DocumentWalk {
  size_t next;
  size_t end = std::string::npos;
  uint64_t depth = 0;

  explicit DocumentWalk(size_t start) : next(start + kCDXHeaderSize) {}
  bool Ended() const { return end != std::string::npos; }

  void Advance(const std::string& doc) {
    const unsigned char* p = Bytes(doc);
    const size_t n = doc.size();
    const auto u16 = [p](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
    while (!Ended() && next + 2 <= n) {
      const uint16_t tag = u16(next);
      if (tag == 0) {
        if (depth == 0) end = next + 2;
        else --depth;
        next += 2;
      } else if (tag & 0x8000) {
        // The document object's own tag opens no level: its closing tag
        // ends the document, as the reader takes it.
        if (tag != kCDXDocumentTag || depth != 0) ++depth;
        next += 6;
      } else {
        if (next + 4 > n) return;
        uint64_t length = u16(next + 2);
        size_t field = 4;
        if (length == 0xFFFF) {
          if (next + 8 > n) return;
          length = u16(next + 4) | (static_cast<uint64_t>(u16(next + 6)) << 16);
          field = 8;
        }
        next += field + static_cast<size_t>(length);
      }
    }
  }
};

// How many document starts one document's items may be found to cross (each
// one costs the bytes up to it being taken and walked again by the next
// document when the walk fails).
constexpr unsigned kMaxCrossedStarts = 64;
constexpr size_t kByteOrderAt = 8;
// Zero bytes as many as the header's reserved bytes keep after a cut
// through the signature (ten, before the document object's tag, which some
// writers put into the header's last six bytes).
constexpr size_t kReservedRun = 6;

// Whether the document start that the next cut begins with (its first bytes
// in `carried`, the rest in the stream's buffer) has a header's shape beyond
// its magic number: the byte-order mark, or a run of the zero bytes that
// fill a header's reserved bytes (which damage to the byte-order mark
// leaves). A name or a binary value that holds the magic number has neither.
bool HeaderShapeAhead(kxistream& in, const std::string& carried) {
  char head[kCDXHeaderSize];
  size_t got = std::min(carried.size(), kCDXHeaderSize);
  std::memcpy(head, carried.data(), got);
  if (got < kCDXHeaderSize && in.peek() >= 0) {
    const size_t k = std::min(kCDXHeaderSize - got, static_cast<size_t>(in.BufferEnd() - in.BufferCursor()));
    std::memcpy(head + got, in.BufferCursor(), k);
    got += k;
  }
  if (got >= kSignatureSize &&
      std::memcmp(head + kByteOrderAt, kSignature + kByteOrderAt, kSignatureSize - kByteOrderAt) == 0)
    return true;
  // The run starts where the reserved bytes do, give or take the bytes
  // damage put in or took out.
  const size_t last = std::min(got, kSignatureSize + kPiece + kReservedRun);
  size_t zeros = 0;
  for (size_t i = kByteOrderAt; i < last && zeros < kReservedRun; ++i) zeros = head[i] == '\0' ? zeros + 1 : 0;
  return zeros == kReservedRun;
}

}  // namespace

size_t CutCDXDocument(kxistream& in, std::string& carried, size_t from, size_t checked, std::string& doc) {
  doc.clear();
  TakeToNextStart(in, carried, doc, std::max(from + 1, checked));
  // A start the cut before found already (the bytes before it handed on):
  // the walk that judged it need not be repeated over them.
  if (doc.size() <= checked) return doc.size();
  const auto more = [&] { return !carried.empty() || in.peek() >= 0; };
  // The start found ends the document unless it lies inside one of the
  // document's items (a name that holds the magic number, a binary value
  // that does by chance), has no header's shape beyond the magic number,
  // and the items carry on across it to the document's closing tag, with
  // only padding after that. A damaged document, whose walk does not get
  // there, ends at the first start; a header's shape always starts a
  // document, since a damaged walk may fall into step with the next
  // document's items.
  if (!more() || HeaderShapeAhead(in, carried)) return doc.size();
  DocumentWalk walk(from);
  walk.Advance(doc);
  const auto ends = [&] { return walk.next == doc.size() || HeaderShapeAhead(in, carried); };
  if (walk.Ended() || walk.next == doc.size()) return doc.size();
  const size_t firstStart = doc.size();
  for (unsigned crossed = 1; crossed <= kMaxCrossedStarts && more(); ++crossed) {
    TakeToNextStart(in, carried, doc, doc.size() + 1);
    walk.Advance(doc);
    if (walk.Ended()) {
      if (IsCDXPadding(doc, walk.end)) return firstStart;
      break;
    }
    if (more() && ends()) break;
  }
  carried.insert(0, doc, firstStart, std::string::npos);
  doc.resize(firstStart);
  return doc.size();
}

size_t CDXHeaderStartAtEnd(const std::string& doc, size_t from) {
  // After the closing tags of the document before.
  for (size_t k = kPiece - 1; k > 0; --k)
    if (doc.size() > from + k && doc[doc.size() - k - 1] == '\0' && doc.compare(doc.size() - k, k, kSignature, k) == 0)
      return doc.size() - k;
  return std::string::npos;
}

namespace {


bool ZeroRun(const std::string& doc, size_t at, size_t length) {
  return at + length <= doc.size() &&
         std::all_of(doc.begin() + static_cast<std::ptrdiff_t>(at),
                     doc.begin() + static_cast<std::ptrdiff_t>(at + length), [](char c) { return c == '\0'; });
}

}  // namespace

size_t FindSpoiledCDXHeader(const std::string& doc, size_t from) {
  const size_t n = doc.size();
  for (size_t p = from; p < n; ++p) {
    for (size_t j = 0; p + kPiece <= n && j + kPiece <= kSignatureSize; ++j) {
      // The version alone is too common a text ("01:00").
      if (j == kVersionAt || std::memcmp(doc.data() + p, kSignature + j, kPiece) != 0) continue;
      // The signature's first j bytes, and up to as many stray ones, stand
      // before the piece unless damage took them: the header starts at the
      // magic number's first byte when that is there.
      for (size_t q = p; q > from && p - q < 2 * j; --q)
        if (doc[q - 1] == 'V') return q - 1;
      return p;
    }
    // The magic number's first byte, what a cut left of the rest of the
    // signature (bytes of it in order), then the reserved bytes.
    if (doc[p] != 'V') continue;
    for (size_t k = p + 1, j = 1; k < n; ++k, ++j) {
      while (j < kSignatureSize && kSignature[j] != doc[k]) ++j;
      if (j == kSignatureSize) break;
      if (ZeroRun(doc, k + 1, kReservedRun)) return p;
    }
  }
  return std::string::npos;
}

uint64_t& CDXParsedBytes() {
  thread_local uint64_t parsed = 0;
  return parsed;
}

bool IsCDXPadding(const std::string& doc, size_t from) {
  return std::all_of(doc.begin() + static_cast<std::ptrdiff_t>(std::min(from, doc.size())), doc.end(),
                     IsCDXPaddingByte);
}

}  // namespace cdx_internal

std::string* KxReadCDXRecordText(kxistream& in, std::string& carried) {
  if (carried.empty() && in.peek() < 0) return nullptr;
  auto record = std::make_unique<std::string>();
  CutCDXDocument(in, carried, 0, 0, *record);
  // Padding after the last document is not a record.
  if (carried.empty() && in.peek() < 0 && IsCDXPadding(*record, 0)) return nullptr;
  return record.release();
}

bool KxReadCDXTitle(kxistream& in, std::string& title) {
  if (!ReadCDXHeader(in)) return false;
  for (;;) {
    uint16_t tag = 0;
    if (!ReadU16(in, tag) || tag == 0) return true;
    if (tag == kCDXDocumentTag) {
      uint32_t id = 0;
      if (!ReadU32(in, id)) return true;
    } else if (tag & 0x8000) {
      if (!SkipCDXObject(in)) return true;
    } else {
      uint32_t length = 0;
      if (!ReadPropertyLength(in, length)) return true;
      if (tag == kCDXNameTag) {
        if (!ReadCDXPropertyString(in, length, title)) return true;
      } else if (!in.skip(length)) {
        return true;
      }
    }
  }
}

}  // namespace KxChem
