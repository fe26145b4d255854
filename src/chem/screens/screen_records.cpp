/*
 * Binds screens to the binary record handler through a tag lookup, a reader and a writer for a
 * molecule's primary screen nested in its molecule record, and helpers that register these and the
 * stand-alone screen functors. The reader attaches what it reads to the molecule under the primary
 * tag, which is where the writer looks when the record is written again.
 */
#include "chem/screens/screen_records.h"

#include <algorithm>

#include "binaryio/functor_templates.h"
#include "chem/records/chem_registration.h"
#include "system/tag_registry.h"

namespace KxChem {

uint32_t KxPrimarySubSearchScreenTag() {
  // A function-local static, so the tag name is resolved on the first call only and the id is
  // reused afterwards.
  static const uint32_t tag = KxSystem::KxGetTagId("KxPrimarySubSearchScreen");
  return tag;
}

KxBReturn KxPrimarySubSearchScreenReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length,
                                                KxBinaryIOHandlerBase&) {
  if (mol.HasData(tag_)) {
    // The payload is consumed all the same, so the record after it is read
    // from its own first byte.
    for (uint64_t left = length; left > 0;) {
      // Each skip moves at most 2^30 bytes, so the signed argument cannot overflow; a payload of 3
      // × 2^30 + 5 bytes takes four steps.
      const uint64_t step = std::min<uint64_t>(left, uint64_t{1} << 30);
      // A failed skip ends the loop; the result is KxBCheckFailed either way.
      if (!in.skip(static_cast<int64_t>(step))) break;
      left -= step;
    }
    return KxSystem::KxBCheckFailed;
  }
  KxPrimarySubSearchScreen screen;
  // The screen is read into a local first, so a failed read leaves the molecule without primary
  // screen data.
  const KxBReturn r = KxReadSubSearchScreen(in, screen, length);
  if (r != KxSystem::KxBSuccess) return r;
  mol.AddData<KxPrimarySubSearchScreen>(tag_, screen);
  return KxSystem::KxBSuccess;
}

bool KxPrimarySubSearchScreenWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  // Having nothing to write is not a failure, hence true.
  if (!mol.IsValid() || mol.IsType(KxSystem::KxTypeHashes::MCMolBase) || !mol.GetImpl()) return true;
  const KxSystem::KxBaseData* item = mol.GetImpl()->FindData(tag_);
  if (!item) return true;
  if (item->GetType() != KxSystem::KxTypeHashes::PrimarySubSearchScreen) {
    KxSystem::KxReportDataTypeMismatch();
    return KxWriteSubSearchScreen(out, KxDefaultPrimarySubSearchScreen(), "KxPrimarySubSearchScreen");
  }
  // The type check above makes this cast match the stored item.
  const auto& screen = static_cast<const KxSystem::KxBaseDataT<KxPrimarySubSearchScreen>*>(item)->GetValue();
  return KxWriteSubSearchScreen(out, screen, "KxPrimarySubSearchScreen");
}

}  // namespace KxChem

namespace KxSystem {

void KxBAddPrimaryScreenReader(KxBinaryIOHandlerBase& handler) {
  handler.AddReader(KxChem::KxPrimarySubSearchScreenReadFxn(), false);
}

void KxBAddPrimaryScreenWriter(KxCollectWriteFxn<KxChem::KxMolBase>& molWriter) {
  molWriter.AddWriter(KxChem::KxPrimarySubSearchScreenWriteFxn());
}

void KxBRegisterScreenFunctors(KxBinaryIOHandlerBase& handler) {
  handler.AddReader(KxChem::KxSubSearchScreenReadFxn(), false);
  handler.AddWriter(KxChem::KxSubSearchScreenWriteFxn(), false);
  KxBRegisterDataFunctorPair<KxChem::KxSubSearchScreen>(handler, "KxBaseKxSubSearchScreen");
}

}  // namespace KxSystem
