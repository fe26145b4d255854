#include "chem/records/mol_records.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "binaryio/generic_data_record.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/records_internal.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "system/generic_data.h"

namespace KxChem {

using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBReadObject;
using KxSystem::KxBSuccess;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Reads sub-records from a memory block into `object` as class T while bytes
// remain and every code so far was 0.
template <class T>
KxBReturn ReadSubRecords(kxistream& s, T& object, KxBinaryIOHandlerBase& handler) {
  KxBReturn result = KxBSuccess;
  while (result == KxBSuccess && !s.Exhausted()) result = KxBReadObject<T>(s, object, handler);
  return result;
}

}  // namespace

KxBReturn KxMolBaseReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) {
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  mol.SetDimension(3);
  return ReadSubRecords<KxMolBase>(payload.Stream(), mol, handler);
}

// ---------------------------------------------------------------- title

KxBReturn KxMolTitleReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  const char* data = reinterpret_cast<const char*>(payload.Data());
  const void* nul = std::memchr(data, 0, payload.Size());
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : payload.Size();
  mol.SetTitle(std::string(data, n));
  return KxBSuccess;
}

bool KxMolTitleWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  const char* title = mol.GetTitle();
  if (!title || !*title) return true;
  if (mol.IsType(KxMolTypeHashes::MCMolBase)) {
    // The conformer's own record carries a title it shares with the molecule.
    const KxConfBase* active = static_cast<const KxMCMolBase&>(mol).GetActive();
    if (active && active->HasTitle()) {
      const char* own = active->GetTitle();
      if (own && std::strcmp(own, title) == 0) return true;
    }
  }
  return KxSystem::KxBWriteRecord(out, "KxMolTitle", title);
}

// ---------------------------------------------------------------- multi-conformer

namespace {

// The writers leave dimension 3 implicit, and a molecule without atoms has
// no conformer-coordinate record to set it (nor a graph record, when nothing
// else is to be said of it). Only once a sub-record is about to be read: a
// payload that holds nothing leaves the molecule as it was.
void StartAtDimensionThree(KxMCMolBase& mol) {
  if (KxConfBase* active = mol.GetActive()) active->SetDimension(3);
}

// A number in the length encoding at `p`, at most `maximum`, quietly:
// false when it runs past `end` (its bytes are not all in yet) or is
// longer or larger than a number may be.
bool ScanNumber(const unsigned char*& p, const unsigned char* end, uint64_t maximum, uint64_t& value) {
  uint64_t v = 0;
  for (int i = 0; i < 10 && p < end; ++i) {
    const unsigned c = *p++;
    v |= uint64_t{c & 0x7Fu} << (7 * i);
    if (c & 0x80) {
      value = v;
      return v <= maximum;
    }
  }
  return false;
}

struct Counted {
  uint64_t size = 0;   // the record's, when its count accounts for it; else 0
  uint64_t known = 0;  // bytes of the record that say so
};

// The sub-record that starts at `data` (n of its `size` bytes at hand),
// when the molecule's atom count accounts for it: a conformer-coordinate
// record whose length is exactly its count of conformers times `atoms`
// atoms. Nothing for any other record, and while its count is not yet in.
Counted CountedBytes(const unsigned char* data, size_t n, uint64_t size, uint32_t atoms) {
  if (n == 0 || atoms == 0) return {};
  uint64_t value = 0;
  switch (data[0]) {  // the predefined ids of the three precisions
    case 16: value = sizeof(float); break;
    case 47: value = sizeof(double); break;
    case 46: value = 2; break;
    default: return {};
  }
  const unsigned char* p = data + 1;
  const unsigned char* const end = data + n;
  uint64_t payload = 0, count = 0, active = 0;
  if (!ScanNumber(p, end, KxSystem::kKxBMaxPayload, payload) || !ScanNumber(p, end, 0xFFFFFFFFu, count) ||
      !ScanNumber(p, end, 0xFFFFFFFFu, active) || p == end)
    return {};
  const uint64_t known = static_cast<uint64_t>(++p - data);  // tag, length, count, active ordinal, order mark
  const uint64_t block = uint64_t{atoms} * 3 * value;      // atoms < 2^32: no overflow
  if (count > (UINT64_MAX - known) / block || known + count * block != size) return {};
  return {size, known};
}

[[gnu::cold]] void WarnInflatesPast(uint64_t bound, uint64_t packed) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "KxMCMolBase record inflates past %llu bytes from %llu bytes",
                          static_cast<unsigned long long>(bound), static_cast<unsigned long long>(packed));
}

}  // namespace

KxMCMolInflateBudget::KxMCMolInflateBudget(uint64_t packed, uint64_t limit)
    : limit_(limit), packed_(std::min(limit, KxPlatform::KxInflateBound(packed))) {}

// A molecule has one coordinate record: only the first that counts is
// accounted for, or a stream of small ones could each add their size.
uint64_t KxMCMolInflateBudget::Note(const unsigned char* data, size_t n, uint64_t size, uint32_t atoms) {
  if (counted_ != 0) return 0;
  const Counted c = CountedBytes(data, n < size ? n : static_cast<size_t>(size), size, atoms);
  counted_ = c.size;
  return c.known;
}

bool KxMCMolPayloadInflatesWithin(std::string_view plain, uint64_t packed, uint32_t atoms, uint64_t limit) {
  KxMCMolInflateBudget budget(packed, limit);
  const auto* data = reinterpret_cast<const unsigned char*>(plain.data());
  uint32_t known_atoms = 0;  // the reader knows them once it has read the graph
  uint64_t at = 0;
  while (at < plain.size()) {
    const size_t left = plain.size() - static_cast<size_t>(at);
    uint64_t size = 0;
    if (KxSystem::KxBScanRecordHead(data + at, left, size) != KxSystem::KxBHead::Whole || size > left) break;
    const uint64_t before = budget.Bound();
    const uint64_t known = budget.Note(data + at, left, size, known_atoms);
    if (known != 0 && at + known - 1 > before) return false;
    if (data[at] == 10) known_atoms = atoms;  // "KxMolBase"
    at += size;
    if (at > budget.Bound()) return false;
  }
  return plain.size() <= budget.Bound();
}

bool KxMCMolCollectWriteFxn::Emit(kxostream& out, const KxMCMolBase& mol, std::string_view payload) {
  if (!compress_ || payload.empty()) return KxSystem::KxBEmitCompound(out, tag_.c_str(), payload, compress_, method_);
  std::string packed;
  if (!KxPlatform::KxCompressBuffer(packed, payload.data(), payload.size(), method_.c_str())) return false;
  if (KxMCMolPayloadInflatesWithin(payload, packed.size(), mol.NumAtoms()))
    return KxSystem::KxBWriteRecord(out, tag_.c_str(), packed);
  return KxSystem::KxBWriteRecord(out, "KxMCMolBase", payload);
}

KxBReturn KxMCMolBaseReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                   KxBinaryIOHandlerBase& handler) {
  KxBPayload payload(in, length);
  if (!payload.Complete()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Missing data for KxMCMolBase record, %lu bytes read, expected %lu bytes",
                            static_cast<unsigned long>(payload.Size()), static_cast<unsigned long>(length));
    return KxBIncorrectSize;
  }
  const char* method = nullptr;
  if (std::strcmp(tag_, "zKxMCMolBase") == 0) method = "gz";
  else if (std::strcmp(tag_, "zstdKxMCMolBase") == 0) method = "zstd";
  if (!method) {
    if (payload.Size() != 0) StartAtDimensionThree(mol);
    return ReadSubRecords<KxMCMolBase>(payload.Stream(), mol, handler);
  }

  return ReadInflated(payload, method, mol, handler);
}

// Sub-records are read as soon as their bytes are in, so a payload whose
// start is garbage is refused after its first piece; and the payload stops
// at its budget (KxMCMolInflateBudget), so a small record cannot claim
// gigabytes of anything but the coordinates of conformers it says it has.
// The budget is looked at once the sub-records of each piece are read and
// the head of the next one seen: a count that arrives with a piece covers it.
KxBReturn KxMCMolBaseReadFxn::ReadInflated(const KxBPayload& payload, const char* method, KxMCMolBase& mol,
                                           KxBinaryIOHandlerBase& handler) const {
  KxMCMolInflateBudget budget(payload.Size(), limit_);
  KxPlatform::KxInflater inflater(payload.Data(), payload.Size(), method, budget.Bound());
  std::string plain;      // inflated, not yet read
  uint64_t inflated = 0;  // bytes inflated in all
  uint64_t taken = 0;     // of those, the ones read (before plain's first)
  bool more = true;
  bool cut = false;      // the data ended damaged or past the budget
  bool started = false;  // the first sub-record's bytes are in
  KxPlatform::kxisstream s;
  for (;;) {
    if (!started && !plain.empty()) {
      StartAtDimensionThree(mol);
      started = true;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(plain.data());
    size_t used = 0;
    uint64_t awaited = 0;  // size of a large record still coming in, for one allocation
    while (used < plain.size()) {
      const size_t left = plain.size() - used;
      uint64_t size = 0;
      const KxSystem::KxBHead head = KxSystem::KxBScanRecordHead(data + used, left, size);
      const bool counts = head == KxSystem::KxBHead::Whole && budget.Note(data + used, left, size, mol.NumAtoms()) != 0;
      if (more && head != KxSystem::KxBHead::Bad && (head == KxSystem::KxBHead::Short || size > left)) {
        if (counts && taken + used + size <= budget.Bound()) awaited = size;
        break;
      }
      if (head != KxSystem::KxBHead::Whole || size > left) size = left;  // its reader tells what is wrong
      if (taken + used + size > budget.Bound()) break;                   // refused below
      s.open(data + used, static_cast<size_t>(size), false);
      const KxBReturn result = ReadSubRecords<KxMCMolBase>(s, mol, handler);
      if (result != KxBSuccess) return result;
      used += static_cast<size_t>(size);
    }
    plain.erase(0, used);
    taken += used;
    if (!cut && inflated > budget.Bound()) {
      WarnInflatesPast(budget.Bound(), payload.Size());
      plain.resize(plain.size() - static_cast<size_t>(inflated - budget.Bound()));
      more = false;
      cut = true;
      if (!partial_) return KxBIncorrectSize;
      continue;  // what lies within the budget is read
    }
    if (!more) break;
    if (awaited > plain.capacity()) plain.reserve(static_cast<size_t>(awaited));
    inflater.Allow(budget.Bound());
    const size_t before = plain.size();
    more = inflater.Next(plain);
    inflated += plain.size() - before;
    if (inflater.OverLimit() != 0) WarnInflatesPast(inflater.OverLimit(), payload.Size());
    cut = !more && inflater.Failed();
    // A damaged payload fails the record: what decoded before the damage
    // would read as a complete but truncated molecule.
    if (cut && !partial_) return KxBIncorrectSize;
  }
  return KxBSuccess;
}

KxBReturn KxMCMolConfPODReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                      KxBinaryIOHandlerBase& handler) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  const uint64_t before = s.tell();
  uint64_t ordinal = 0;
  if (!KxSystem::KxBReadDataLengthChecked(s, 0xFFFFFFFFu, ordinal)) return KxBIncorrectSize;
  const uint64_t used = s.tell() - before;
  KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(static_cast<uint32_t>(ordinal)));
  if (!conf) return KxBNoParentClass;
  return KxSystem::KxBReadGenericData(s, *conf, length - used, handler);
}

}  // namespace KxChem
