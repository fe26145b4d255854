/*
 * Stores and reads three kinds of generic data: PDB header records and a CIF block, each kept in a
 * molecule holder keyed by a tag id, and six anisotropic factors kept as an unsigned array on an
 * atom. Every holder function goes through the cached tag accessors. Copies delete the
 * destination's holder before copying, so its content is replaced. Factors are signed integers
 * stored bit for bit in unsigned slots, with conversions to and from the scaled double form.
 */
#include "chem/formats/cif/pdb_cif_data.h"

#include <cmath>
#include <cstdint>

#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

uint32_t KxGetPDBDataTag() {
  // A function-local static, so the name is resolved on the first call only, and C++ makes that
  // initialization thread-safe.
  static const uint32_t tag = KxSystem::KxGetTagId("PDBTagData");
  return tag;
}

bool KxAddPDBData(KxBase& object, const std::string& key, const std::string& text) {
  // The record name becomes a tag id, so a repeated name such as "TITLE " maps to the same id each
  // time it is added.
  return KxAddSDData(object, KxSystem::KxGetTagId(key), text, KxGetPDBDataTag());
}

bool KxClearPDBData(KxBase& object) { return object.DeleteData(KxGetPDBDataTag()); }

namespace {

// The holder tag's copy appends to what the destination holds; a copy must
// replace it, or the destination's first (old) block keeps being the one read.
bool ReplaceHolder(KxBase& destination, const KxBase& source, uint32_t holder) {
  // Without this check, DeleteData would remove the very holder that is then to be copied.
  if (&destination == &source) return false;
  destination.DeleteData(holder);
  return KxCopyTagDataHolder(destination, source, holder);
}

}  // namespace

bool KxCopyPDBData(KxBase& destination, const KxBase& source) {
  return ReplaceHolder(destination, source, KxGetPDBDataTag());
}

KxIterBase<KxBaseData>* KxGetPDBDataPairs(const KxBase& object) {
  return KxSystem::KxGetHolderItems(object, KxGetPDBDataTag());
}

KxIterBase<KxSDDataPair>* KxGetPDBDataList(const KxBase& object) {
  return KxSystem::KxGetHolderPairs(object, KxGetPDBDataTag());
}

bool KxHasPDBData(const KxBase& object) { return KxSystem::KxHasHolderItems(object, KxGetPDBDataTag()); }

// ---------------------------------------------------------------------------

uint32_t KxGetCIFBlockTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("CIFBlockTagData");
  return tag;
}

std::string KxGetCIFBlock(const KxBase& object) {
  const uint32_t tag = KxGetCIFBlockTag();
  // The block is one pair whose key is the holder's own tag, so the same id is passed as both key
  // and holder.
  return KxGetSDData(object, tag, tag);
}

bool KxSetCIFBlock(KxBase& object, const std::string& text) {
  const uint32_t tag = KxGetCIFBlockTag();
  return KxSetSDData(object, tag, text, tag);
}

bool KxAppendCIFBlock(KxBase& object, const std::string& text) {
  const uint32_t tag = KxGetCIFBlockTag();
  // A reader appends to a fresh molecule: no copy of a block there is not.
  if (!KxHasCIFBlock(object)) return KxSetSDData(object, tag, text, tag);
  // Reads the whole present text and writes it back with `text` after it, so every append copies
  // the block: "A" followed by "B" gives "AB".
  return KxSetSDData(object, tag, KxGetSDData(object, tag, tag) + text, tag);
}

bool KxClearCIFBlock(KxBase& object) { return object.DeleteData(KxGetCIFBlockTag()); }

bool KxCopyCIFBlock(KxBase& destination, const KxBase& source) {
  return ReplaceHolder(destination, source, KxGetCIFBlockTag());
}

KxIterBase<KxBaseData>* KxGetCIFBlockPairs(const KxBase& object) {
  return KxSystem::KxGetHolderItems(object, KxGetCIFBlockTag());
}

bool KxHasCIFBlock(const KxBase& object) { return KxSystem::KxHasHolderItems(object, KxGetCIFBlockTag()); }

// ---------------------------------------------------------------------------

bool KxSetAnisou(KxAtomBase& atom, uint32_t u11, uint32_t u22, uint32_t u33, uint32_t u12, uint32_t u13,
                 uint32_t u23) {
  const unsigned int values[6] = {u11, u22, u33, u12, u13, u23};
  return KxSystem::KxSetUIntArrayData(atom, KxAnisouDataTag, values, 6);
}

uint32_t KxAnisouToStored(double factor) {
  const double scaled = factor * 10000.0;
  if (std::isnan(scaled)) return 0;
  // Clamps to the int32 range before converting, because casting an out-of-range double to an
  // integer is undefined; 1e9 gives 2147483647.
  if (scaled >= 2147483647.0) return static_cast<uint32_t>(INT32_MAX);
  if (scaled <= -2147483648.0) return static_cast<uint32_t>(INT32_MIN);
  // Rounds to int32 first and then reinterprets the result as uint32, so -0.0012 becomes -12,
  // which is stored as 4294967284.
  return static_cast<uint32_t>(static_cast<int32_t>(std::lround(scaled)));
}

// An int divided by a double gives a double: -12 gives -0.0012.
double KxAnisouFromStored(int stored) { return stored / 10000.0; }

bool KxGetAnisouArray(int out[6], const KxAtomBase& atom) {
  // Zeroing first means every false return leaves six zeros in `out`.
  for (int i = 0; i < 6; ++i) out[i] = 0;
  const KxSystem::KxBaseImpl* store = atom.GetImpl();
  const KxBaseData* item = store ? store->FindData(KxAnisouDataTag) : nullptr;
  if (!item) return false;
  if (item->GetType() != KxSystem::KxTypeHashes::UIntArray) return KxSystem::KxReportDataTypeMismatch();
  const auto& array = static_cast<const KxSystem::KxBaseDataTPtr<unsigned int*>&>(*item);
  // A short array is as good as none: never read past what was stored.
  if (!array.GetArray() || array.GetSize() < 6) return false;
  // Each unsigned value goes back to int, so a stored 4294967284 reads as -12.
  for (int i = 0; i < 6; ++i) out[i] = static_cast<int>(array.GetArray()[i]);
  return true;
}

bool KxGetAnisou(const KxAtomBase& atom, int& u11, int& u22, int& u33, int& u12, int& u13, int& u23) {
  int v[6];
  const bool found = KxGetAnisouArray(v, atom);
  // The outputs are assigned even when nothing was found, because KxGetAnisouArray has already
  // zeroed `v`.
  u11 = v[0], u22 = v[1], u33 = v[2], u12 = v[3], u13 = v[4], u23 = v[5];
  return found;
}

}  // namespace KxChem
