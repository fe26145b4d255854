/*
 * Keeps a holder's flag ids and encoded attribute entries in sorted order, so the stored record
 * form can write them as held. Typed setters and adders check the key's kind through the meta_keys
 * predicates, encode the value with the file-local helpers, and pass it to SetAttributeValue or
 * AppendSorted. Typed removers encode the same way and match id and bytes exactly. Flag adds go
 * through AddFlagUnsorted, which applies the exclusivity mask, and each public flag path sorts
 * once at the end. Merge folds in whole sequences, while AssignStored takes them as given and
 * leaves their order to the caller.
 */
#include "dataflow/meta.h"

#include <algorithm>

#include "dataflow/meta_keys.h"

namespace KxData {

namespace {

// Integers are written as a variable-length integer; the tests show 3 becoming the single byte 3,
// and both entry order and exact-value removal work on these bytes.
KxBytes EncodeInt(int32_t v) {
  KxByteWriter w;
  KxWriteVarInt(w, v);
  return std::move(w.bytes);
}
KxBytes EncodeDouble(double v) {
  KxByteWriter w;
  KxWriteDouble(w, v);
  return std::move(w.bytes);
}
// Strings carry a leading length, which is why "b" ({1,'b'}) sorts before "aa" ({2,'a','a'}).
KxBytes EncodeString(const std::string& v) {
  KxByteWriter w;
  KxWriteString(w, v);
  return std::move(w.bytes);
}

}  // namespace

bool KxMetaAttributeLess(const KxMetaAttribute& a, const KxMetaAttribute& b) {
  if (a.id != b.id) return a.id < b.id;
  // Ties on id fall to byte order. Entries equal in both compare false both ways, so the stable
  // sorts keep such duplicates in insertion order.
  return std::lexicographical_compare(a.value.begin(), a.value.end(), b.value.begin(), b.value.end());
}

bool KxMeta::HasFlag(uint32_t id) const { return std::find(flags_.begin(), flags_.end(), id) != flags_.end(); }

// An exact duplicate returns before any change. With a nonzero mask, every held flag that agrees
// with id on the masked bits is dropped first: a Units key gets mask 0xFF000000, so adding
// 0x08020004 removes 0x08030004, because both mask to 0x08000000. The vector is left unsorted and
// callers sort.
void KxMeta::AddFlagUnsorted(uint32_t id) {
  if (std::find(flags_.begin(), flags_.end(), id) != flags_.end()) return;
  const uint32_t m = KxMetaExclusiveMask(id);
  if (m != 0) std::erase_if(flags_, [&](uint32_t f) { return (f & m) == (id & m); });
  flags_.push_back(id);
}

KxMeta& KxMeta::AddFlag(uint32_t id) {
  AddFlagUnsorted(id);
  std::sort(flags_.begin(), flags_.end());
  return *this;
}

KxMeta& KxMeta::AddFlags(const std::vector<uint32_t>& ids) {
  // An empty list returns without touching or sorting the flags.
  if (ids.empty()) return *this;
  for (uint32_t id : ids) AddFlagUnsorted(id);
  std::sort(flags_.begin(), flags_.end());
  return *this;
}

KxMeta& KxMeta::RemoveFlag(uint32_t id) {
  const auto it = std::find(flags_.begin(), flags_.end(), id);
  if (it != flags_.end()) flags_.erase(it);
  return *this;
}

// Pushes the entry, then stable-sorts the whole vector, so each add costs a full sort and keeps
// the held order valid after every call.
void KxMeta::AppendSorted(uint32_t id, KxBytes encoded) {
  attributes_.push_back({id, std::move(encoded)});
  std::stable_sort(attributes_.begin(), attributes_.end(), KxMetaAttributeLess);
}

// Clears every entry of id before appending, so the id ends with exactly one value. No kind check
// happens here; the typed Set wrappers do that first.
KxMeta& KxMeta::SetAttributeValue(uint32_t id, KxBytes encoded) {
  RemoveAttribute(id);
  AppendSorted(id, std::move(encoded));
  return *this;
}

KxMeta& KxMeta::SetIntAttribute(uint32_t id, const int32_t& value) {
  return KxMetaIsIntKey(id) ? SetAttributeValue(id, EncodeInt(value)) : *this;
}
KxMeta& KxMeta::SetDoubleAttribute(uint32_t id, const double& value) {
  return KxMetaIsDoubleKey(id) ? SetAttributeValue(id, EncodeDouble(value)) : *this;
}
KxMeta& KxMeta::SetStringAttribute(uint32_t id, const std::string& value) {
  return KxMetaIsStringKey(id) ? SetAttributeValue(id, EncodeString(value)) : *this;
}

KxMeta& KxMeta::AddIntAttribute(uint32_t id, const int32_t& value) {
  if (KxMetaIsIntKey(id)) AppendSorted(id, EncodeInt(value));
  return *this;
}
KxMeta& KxMeta::AddDoubleAttribute(uint32_t id, const double& value) {
  if (KxMetaIsDoubleKey(id)) AppendSorted(id, EncodeDouble(value));
  return *this;
}
KxMeta& KxMeta::AddStringAttribute(uint32_t id, const std::string& value) {
  if (KxMetaIsStringKey(id)) AppendSorted(id, EncodeString(value));
  return *this;
}

// True when at least one entry matched. Every entry with that id and those exact bytes goes, so
// two identical adds are removed together.
bool KxMeta::RemoveAttributeValue(uint32_t id, const KxBytes& encoded) {
  return std::erase_if(attributes_, [&](const KxMetaAttribute& a) { return a.id == id && a.value == encoded; }) > 0;
}

KxMeta& KxMeta::RemoveIntAttribute(uint32_t id, const int32_t& value) {
  RemoveAttributeValue(id, EncodeInt(value));
  return *this;
}
KxMeta& KxMeta::RemoveDoubleAttribute(uint32_t id, const double& value) {
  RemoveAttributeValue(id, EncodeDouble(value));
  return *this;
}
KxMeta& KxMeta::RemoveStringAttribute(uint32_t id, const std::string& value) {
  RemoveAttributeValue(id, EncodeString(value));
  return *this;
}

KxMeta& KxMeta::RemoveAttribute(uint32_t id) {
  std::erase_if(attributes_, [&](const KxMetaAttribute& a) { return a.id == id; });
  return *this;
}

// Id 0 returns a copy of the whole vector. No key in the tables has id 0, and KxMetaKeyId uses 0
// for an unknown name.
std::vector<KxMetaAttribute> KxMeta::GetAttributes(uint32_t id) const {
  if (id == 0) return attributes_;
  std::vector<KxMetaAttribute> out;
  for (const KxMetaAttribute& a : attributes_)
    if (a.id == id) out.push_back(a);
  return out;
}

KxMeta& KxMeta::Merge(const KxMeta& other) {
  // A self-merge returns at once; otherwise the clearing pass would erase this holder's entries
  // while they are also the incoming ones.
  if (&other == this) return *this;
  // Flags are added one at a time, so an incoming flag can displace an exclusive flag already held
  // (a held unit is replaced by the other holder's unit). One sort follows.
  for (uint32_t f : other.flags_) AddFlagUnsorted(f);
  std::sort(flags_.begin(), flags_.end());
  // Clearing an id once per incoming entry would keep only the last of
  // several incoming values; clear each id once, then take them all.
  std::vector<uint32_t> cleared;
  for (const KxMetaAttribute& a : other.attributes_) {
    if (std::find(cleared.begin(), cleared.end(), a.id) != cleared.end()) continue;
    RemoveAttribute(a.id);
    cleared.push_back(a.id);
  }
  // All incoming entries are appended after the clearing pass and then re-sorted; entries of ids
  // the other holder lacks are untouched.
  attributes_.insert(attributes_.end(), other.attributes_.begin(), other.attributes_.end());
  std::stable_sort(attributes_.begin(), attributes_.end(), KxMetaAttributeLess);
  return *this;
}

// Moves the vectors in as given, with no dedup, kind check, exclusivity or sort. Later
// AppendSorted calls rely on the stored order already holding.
void KxMeta::AssignStored(std::vector<uint32_t> flags, std::vector<KxMetaAttribute> attributes) {
  flags_ = std::move(flags);
  attributes_ = std::move(attributes);
}

// Runs a linear search in b for each flag and each entry, comparing id and value bytes through the
// defaulted operator==. A duplicate entry in a is satisfied by a single equal entry in b.
bool KxMetaIsSubset(const KxMeta& a, const KxMeta& b) {
  for (uint32_t f : a.Flags())
    if (std::find(b.Flags().begin(), b.Flags().end(), f) == b.Flags().end()) return false;
  for (const KxMetaAttribute& e : a.Attributes())
    if (std::find(b.Attributes().begin(), b.Attributes().end(), e) == b.Attributes().end()) return false;
  return true;
}

}  // namespace KxData
