#pragma once
// Metadata holders: a set of flag ids and a list of attribute entries, all
// keys of the vocabulary in meta_keys.h. Attribute values are kept encoded
// (integer, double or string form of value_codec.h), and both sequences are
// kept sorted because the stored record form writes them as held.
//
// Nothing here reports an error: a value for a key of another kind, an
// absent flag or entry, an empty id list are ignored. Every operation
// returns the holder so that calls chain.
#include <cstdint>
#include <string>
#include <vector>

#include "dataflow/value_codec.h"

namespace KxData {

struct KxMetaAttribute {
  uint32_t id = 0;
  KxBytes value;
  bool operator==(const KxMetaAttribute&) const = default;
};

// By id, then by value bytes (unsigned, a prefix first).
bool KxMetaAttributeLess(const KxMetaAttribute& a, const KxMetaAttribute& b);

class KxMeta {
 public:
  KxMeta() = default;
  KxMeta(const KxMeta&) = default;
  KxMeta& operator=(const KxMeta&) = default;
  virtual ~KxMeta() = default;

  // A flag excluding others (one unit per holder) removes them first.
  virtual KxMeta& AddFlag(uint32_t id);
  // As AddFlag for each id in turn (a later id replaces an earlier one it
  // excludes), with one sort at the end.
  virtual KxMeta& AddFlags(const std::vector<uint32_t>& ids);
  virtual KxMeta& RemoveFlag(uint32_t id);
  // Set: the id keeps exactly this one value. Only for keys of that kind.
  virtual KxMeta& SetIntAttribute(uint32_t id, const int32_t& value);
  virtual KxMeta& SetDoubleAttribute(uint32_t id, const double& value);
  virtual KxMeta& SetStringAttribute(uint32_t id, const std::string& value);
  // Add: one more entry, held in the order of the encoded bytes.
  virtual KxMeta& AddIntAttribute(uint32_t id, const int32_t& value);
  virtual KxMeta& AddDoubleAttribute(uint32_t id, const double& value);
  virtual KxMeta& AddStringAttribute(uint32_t id, const std::string& value);
  // Remove every entry of the id with that exact value (no kind test).
  virtual KxMeta& RemoveIntAttribute(uint32_t id, const int32_t& value);
  virtual KxMeta& RemoveDoubleAttribute(uint32_t id, const double& value);
  virtual KxMeta& RemoveStringAttribute(uint32_t id, const std::string& value);
  virtual KxMeta& RemoveAttribute(uint32_t id);

  // Copies of the entries of `id` in held order; id 0 gives all of them.
  std::vector<KxMetaAttribute> GetAttributes(uint32_t id) const;
  KxMeta& SetAttributeValue(uint32_t id, KxBytes encoded);
  bool RemoveAttributeValue(uint32_t id, const KxBytes& encoded);
  // Folds another holder in: its flags through AddFlag; for each id it has
  // attributes of, this holder's entries of that id are replaced by all of
  // the other's entries of that id (several incoming values all stay).
  KxMeta& Merge(const KxMeta& other);

  const std::vector<uint32_t>& Flags() const { return flags_; }
  const std::vector<KxMetaAttribute>& Attributes() const { return attributes_; }
  bool Empty() const { return flags_.empty() && attributes_.empty(); }
  bool HasFlag(uint32_t id) const;

  // Entries taken as stored (record reading): flags and attributes are put
  // in held order without vocabulary checks.
  void AssignStored(std::vector<uint32_t> flags, std::vector<KxMetaAttribute> attributes);

 private:
  void AddFlagUnsorted(uint32_t id);
  void AppendSorted(uint32_t id, KxBytes encoded);

  std::vector<uint32_t> flags_;
  std::vector<KxMetaAttribute> attributes_;
};

// Every flag of `a` is a flag of `b` and every entry of `a` has an equal
// entry (id and bytes) in `b`. An empty holder is a subset of all.
bool KxMetaIsSubset(const KxMeta& a, const KxMeta& b);

// Holders of one field and of one record: the same operations, returning
// their own type.
#define KX_META_OVERRIDES(T)                                                                                        \
  T& AddFlag(uint32_t id) override { return static_cast<T&>(KxMeta::AddFlag(id)); }                                \
  T& AddFlags(const std::vector<uint32_t>& ids) override { return static_cast<T&>(KxMeta::AddFlags(ids)); }        \
  T& RemoveFlag(uint32_t id) override { return static_cast<T&>(KxMeta::RemoveFlag(id)); }                          \
  T& SetIntAttribute(uint32_t id, const int32_t& v) override {                                                     \
    return static_cast<T&>(KxMeta::SetIntAttribute(id, v));                                                        \
  }                                                                                                                \
  T& SetDoubleAttribute(uint32_t id, const double& v) override {                                                   \
    return static_cast<T&>(KxMeta::SetDoubleAttribute(id, v));                                                     \
  }                                                                                                                \
  T& SetStringAttribute(uint32_t id, const std::string& v) override {                                              \
    return static_cast<T&>(KxMeta::SetStringAttribute(id, v));                                                     \
  }                                                                                                                \
  T& AddIntAttribute(uint32_t id, const int32_t& v) override {                                                     \
    return static_cast<T&>(KxMeta::AddIntAttribute(id, v));                                                        \
  }                                                                                                                \
  T& AddDoubleAttribute(uint32_t id, const double& v) override {                                                   \
    return static_cast<T&>(KxMeta::AddDoubleAttribute(id, v));                                                     \
  }                                                                                                                \
  T& AddStringAttribute(uint32_t id, const std::string& v) override {                                              \
    return static_cast<T&>(KxMeta::AddStringAttribute(id, v));                                                     \
  }                                                                                                                \
  T& RemoveIntAttribute(uint32_t id, const int32_t& v) override {                                                  \
    return static_cast<T&>(KxMeta::RemoveIntAttribute(id, v));                                                     \
  }                                                                                                                \
  T& RemoveDoubleAttribute(uint32_t id, const double& v) override {                                                \
    return static_cast<T&>(KxMeta::RemoveDoubleAttribute(id, v));                                                  \
  }                                                                                                                \
  T& RemoveStringAttribute(uint32_t id, const std::string& v) override {                                           \
    return static_cast<T&>(KxMeta::RemoveStringAttribute(id, v));                                                  \
  }                                                                                                                \
  T& RemoveAttribute(uint32_t id) override { return static_cast<T&>(KxMeta::RemoveAttribute(id)); }

class KxFieldMeta : public KxMeta {
 public:
  KxFieldMeta() = default;
  explicit KxFieldMeta(const KxMeta& meta) : KxMeta(meta) {}
  KX_META_OVERRIDES(KxFieldMeta)
};

class KxRecordMeta : public KxMeta {
 public:
  KxRecordMeta() = default;
  explicit KxRecordMeta(const KxMeta& meta) : KxMeta(meta) {}
  KX_META_OVERRIDES(KxRecordMeta)
};

#undef KX_META_OVERRIDES

}  // namespace KxData
