#include "chem/records/mol_records.h"

#include <cstring>
#include <string>

#include "binaryio/generic_data_record.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/records_internal.h"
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
  if (!method) return ReadSubRecords<KxMCMolBase>(payload.Stream(), mol, handler);

  // A damaged stream fails the record: what decoded before the damage would
  // read as a complete but truncated molecule.
  std::string plain;
  const bool whole = KxPlatform::KxDecompressBufferLimited(plain, payload.Data(), payload.Size(), method, limit_);
  if (!whole && !partial_) return KxBIncorrectSize;
  if (plain.empty()) return KxBSuccess;
  KxPlatform::kxisstream s;
  s.open(plain.data(), plain.size(), false);
  return ReadSubRecords<KxMCMolBase>(s, mol, handler);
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
