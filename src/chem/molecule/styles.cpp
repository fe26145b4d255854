/*
 * Looks up each style tag id once, through a function-local static. The molecule code reaches the
 * style merge only through a function pointer installed by KxSetCopyStylesHook. The pointer is
 * atomic, stored with release and loaded with acquire ordering, and KxCopyStyles does nothing
 * while it is null.
 */
#include "chem/molecule/styles.h"

#include <atomic>

#include "system/tag_registry.h"

namespace KxChem {

namespace {

// Set by a static initialiser of the same library, before any caller can
// append a molecule.
std::atomic<KxCopyStylesFn> g_copy_styles{nullptr};

}  // namespace

uint32_t KxStyleListTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxStyleList2");
  return tag;
}

uint32_t KxStyleAtomIDTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxStyleAtomID");
  return tag;
}

void KxClearStyles(KxSystem::KxBase& object) { object.DeleteData(KxStyleListTag()); }

void KxSetCopyStylesHook(KxCopyStylesFn fn) { g_copy_styles.store(fn, std::memory_order_release); }

void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap, uint32_t mapSize) {
  if (KxCopyStylesFn fn = g_copy_styles.load(std::memory_order_acquire)) fn(target, source, atomMap, mapSize);
}

void KxCopyStyles(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap) {
  // The map size defaults to the source's maximum atom index.
  KxCopyStyles(target, source, atomMap, source.GetMaxAtomIdx());
}

}  // namespace KxChem
