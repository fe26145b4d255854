/*
 * Out-of-line helpers of the functor templates: emitting a compound record's collected payload,
 * compressed or not, and writing back the unknown records an object keeps for one class.
 */
#include "binaryio/functor_templates.h"

#include "system/compress.h"

namespace KxSystem {

bool KxBEmitCompound(kxostream& out, const char* tag, std::string_view payload, bool compress,
                     const std::string& method) {
  // Nothing collected means no sub-writer wrote, so no empty record goes out.
  if (payload.empty()) return true;
  if (!compress) return KxBWriteRecord(out, tag, payload);
  std::string packed;
  if (!KxPlatform::KxCompressBuffer(packed, payload.data(), payload.size(), method.c_str())) return false;
  return KxBWriteRecord(out, tag, packed);
}

bool KxBWriteUnknownRecords(kxostream& out, const KxBase& object, uint64_t type) {
  const KxBaseImpl* impl = object.GetImpl();
  if (!impl) return true;
  const uint32_t tag = KxGetUnknownDataTag();
  bool ok = true;
  for (const KxBaseData* item : impl->Items()) {
    if (item->GetTag() != tag || item->GetType() != KxTypeHashes::UnknownKxBData) continue;
    const auto& record = static_cast<const KxBaseDataT<KxUnknownKxBData>*>(item)->GetValue();
    // Records kept for another class are left for that class's writer.
    if (record.GetType() != type) continue;
    const auto& bytes = record.GetData();
    if (bytes.size() > kKxBMaxPayload) {
      ok = false;
      continue;
    }
    // Built in scratch first, so a record failing part way writes nothing to out while the rest
    // still go.
    KxBScratchOut one;
    if (!KxBWriteTagWithId(one.Stream(), record.GetTagName().c_str(), record.GetTagId()) ||
        !KxBWriteDataLength64(one.Stream(), bytes.size()) || !KxBWriteBytes(one.Stream(), bytes.data(), bytes.size())) {
      ok = false;
      continue;
    }
    const std::string_view all = one.Bytes();
    if (!KxBWriteBytes(out, all.data(), all.size())) ok = false;
  }
  return ok;
}

}  // namespace KxSystem
