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

// Bytes of the sub-record that starts at `data` (n of them in, `size` in
// all) that the molecule's atom count accounts for: a conformer-coordinate
// record whose length is exactly its count of conformers times `atoms`
// atoms. Such a record legitimately inflates far beyond any ratio (many
// like conformers pack to almost nothing), and its own count says how far.
// 0 for any other record, and while its count is not yet in.
uint64_t CountedBytes(const unsigned char* data, size_t n, uint64_t size, uint32_t atoms) {
  if (n == 0 || atoms == 0) return 0;
  uint64_t value = 0;
  switch (data[0]) {  // the predefined ids of the three precisions
    case 16: value = sizeof(float); break;
    case 47: value = sizeof(double); break;
    case 46: value = 2; break;
    default: return 0;
  }
  KxPlatform::kxisstream s;
  s.open(data + 1, n - 1, false);
  uint64_t payload = 0, count = 0, active = 0;
  if (!KxSystem::KxBReadDataLengthChecked(s, KxSystem::kKxBMaxPayload, payload)) return 0;
  const uint64_t head = 1 + s.tell();
  if (!records_detail::ReadNumber32(s, count) || !records_detail::ReadNumber32(s, active) || s.get() < 0) return 0;
  const uint64_t block = uint64_t{atoms} * 3 * value;  // atoms < 2^32: no overflow
  const uint64_t fixed = 1 + s.tell() - head;           // count, active ordinal, order mark
  if (count > (UINT64_MAX - fixed - head) / block) return 0;
  return head + fixed + count * block == size ? size : 0;
}

}  // namespace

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
// at what its compressed size justifies plus what the molecule's counts
// account for, so a small record cannot claim gigabytes of anything but
// the coordinates of conformers it says it has.
KxBReturn KxMCMolBaseReadFxn::ReadInflated(const KxBPayload& payload, const char* method, KxMCMolBase& mol,
                                           KxBinaryIOHandlerBase& handler) const {
  const uint64_t packed_bound = std::min(limit_, KxPlatform::KxInflateBound(payload.Size()));
  // A molecule has one coordinate record: only the first is accounted for,
  // or a stream of small ones could each add their size.
  uint64_t counted = 0;
  uint64_t bound = packed_bound;
  KxPlatform::KxInflater inflater(payload.Data(), payload.Size(), method, packed_bound);
  std::string plain;  // inflated, not yet read
  uint64_t inflated = 0;
  bool more = true;
  bool cut = false;  // the data ended damaged or past the bound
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
      if (more && head != KxSystem::KxBHead::Bad && (head == KxSystem::KxBHead::Short || size > left)) {
        const uint64_t pending =
            head == KxSystem::KxBHead::Whole && counted == 0 ? CountedBytes(data + used, left, size, mol.NumAtoms()) : 0;
        bound = std::min(limit_, packed_bound + counted + pending);
        if (pending != 0 && pending <= bound) awaited = pending;
        break;
      }
      if (head != KxSystem::KxBHead::Whole || size > left) size = left;  // its reader tells what is wrong
      if (counted == 0) counted = CountedBytes(data + used, static_cast<size_t>(size), size, mol.NumAtoms());
      bound = std::min(limit_, packed_bound + counted);
      s.open(data + used, static_cast<size_t>(size), false);
      const KxBReturn result = ReadSubRecords<KxMCMolBase>(s, mol, handler);
      if (result != KxBSuccess) return result;
      used += static_cast<size_t>(size);
    }
    plain.erase(0, used);
    if (awaited > plain.capacity()) plain.reserve(static_cast<size_t>(awaited));
    if (!more) break;
    const size_t before = plain.size();
    more = inflater.Next(plain);
    inflated += plain.size() - before;
    if (inflated > bound || inflater.OverLimit() != 0) {
      const uint64_t past = inflated > bound ? bound : inflater.OverLimit();
      KxErrorHandler::Warning(KxGlobalErrorHandler, "KxMCMolBase record inflates past %llu bytes from %llu bytes",
                              static_cast<unsigned long long>(past), static_cast<unsigned long long>(payload.Size()));
      if (inflated > bound) plain.resize(plain.size() - static_cast<size_t>(inflated - bound));
      more = false;
      cut = true;
    } else if (!more && inflater.Failed()) {
      cut = true;
    }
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
