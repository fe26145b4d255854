/*
 * Walks the holder items of an owner, which KxForEachHolder picks by holder tag and TagData hash,
 * and collects what they hold. The results are a chained item iterator, a vector of text pairs, or
 * a yes/no for any content.
 */
#include "system/generic_data_holder.h"

#include "system/iterator.h"
#include "system/iterator_kinds.h"
#include "system/tag_registry.h"

namespace KxSystem {

KxIterBase<KxBaseData>* KxGetHolderItems(const KxBase& object, uint32_t holder) {
  KxIterBase<KxBaseData>* result = nullptr;
  KxForEachHolder(object, holder, [&](const KxBase& h) {
    KxIterBase<KxBaseData>* items = h.GetDataItems();
    // Each holder's iterator is concatenated behind the earlier ones, so items come holder by
    // holder in item order.
    result = result ? result->Concat(items) : items;
  });
  // With no holder an empty iterator is returned, so callers get a non-null iterator.
  return result ? result : new KxEmptyIter<KxBaseData>();
}

KxIterBase<KxChem::KxSDDataPair>* KxGetHolderPairs(const KxBase& object, uint32_t holder) {
  // Held by unique_ptr until the walk ends, so an exception while collecting frees the partly
  // filled vector.
  auto pairs = std::make_unique<std::vector<KxChem::KxSDDataPair>>();
  KxForEachHolder(object, holder, [&](const KxBase& h) {
    if (!h.GetImpl()) return;
    for (KxBaseData* item : h.GetImpl()->Items()) {
      const char* name = KxGetTagName(item->GetTag());
      if (item->GetType() == KxTypeHashes::String) {
        pairs->push_back({name, generic_data_detail::ValueOf<std::string>(*item)});
      } else {
        KxReportDataTypeMismatch();
        pairs->push_back({name, std::string()});
      }
    }
  });
  return new KxVectorCacheIter<KxChem::KxSDDataPair>(pairs.release(), true);
}

bool KxHasHolderItems(const KxBase& object, uint32_t holder) {
  bool any = false;
  KxForEachHolder(object, holder, [&](const KxBase& h) {
    if (h.GetImpl() && !h.GetImpl()->Items().empty()) any = true;
  });
  return any;
}

}  // namespace KxSystem
