#pragma once
// Named options of readers and writers: parameters and option sets.
//
// A parameter has a one-word name in command-line form ("-perceive_entity"),
// a help text, default values, values set by the user (settings, which win
// over defaults) and optional restrictions: legal and illegal values, legal
// and illegal ranges. Values are kept as text and, in the typed classes, also
// as typed values; `Sync` rebuilds the typed lists from the texts.
//
//   KxBoolParameter p("-perceive_entity", false);
//   p.SetSetting(true);
//   bool v = false;
//   p.GetValue(v, 0);  // true
//
// Only bool values exist in the toolkit; the typed classes are generic in T
// through `KxParameterTraits<T>`, which only bool specialises.
//
// Setters report a refusal with false and leave every list unchanged. Only
// `Validate` prints, when a restriction text is unusable, at error level
// (fatal under the handler's fixed settings): restrictions are set by program
// logic, never from data. Not thread-safe: one thread at a time per object.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "system/iterator.h"

namespace KxSystem {

using KxTextRange = std::pair<std::string, std::string>;

class KxParameter {
 public:
  // The name is kept only when it is one word (no blank, TAB or LF between
  // two non-empty words); otherwise the parameter has an empty name.
  explicit KxParameter(const std::string& name);
  KxParameter(const KxParameter&) = default;
  KxParameter& operator=(const KxParameter&) = delete;
  virtual ~KxParameter();

  // New iterator over the legal value texts; the caller deletes it.
  virtual KxIterBase<const std::string>* GetLegalValues() const;
  // Copy of default text i, "" when i is out of range.
  virtual std::string GetDefaultText(uint32_t i) const;
  // Each of these four first asks `IsValid(text)` and changes nothing when it
  // says no; the result is that answer. The typed lists are not touched: they
  // follow at the next `Sync`.
  virtual bool SetSettingText(const std::string& text);  // settings = [text]
  virtual bool SetDefaultText(const std::string& text);  // defaults = [text]
  virtual bool AddSettingText(const std::string& text);
  virtual bool AddDefaultText(const std::string& text);
  // Empty the settings (defaults); the typed classes empty both the typed and
  // the text lists. True.
  virtual bool ClearSettings();
  virtual bool ClearDefaults();
  // Parses a list of values; false here, see KxPODParameter.
  virtual bool SetFromText(const std::string& text);
  // Restrictions. Values and illegal ranges must be valid texts; legal ranges
  // are stored as given. KxBoolParameter refuses all four.
  virtual bool AddLegalValue(const std::string& text);
  virtual bool AddIllegalValue(const std::string& text);
  virtual bool AddLegalRange(const std::string& a, const std::string& b);
  virtual bool AddIllegalRange(const std::string& a, const std::string& b);
  // False when the text matches an illegal value; else true when there are no
  // legal values or it matches one. Values are name patterns (up to two '*')
  // and the test ignores the case of 'A'-'Z'.
  virtual bool IsLegal(const std::string& text) const;
  // Whether the text equals, byte for byte, one of the current values: the
  // settings when there are any, else the defaults.
  virtual bool HasValue(const std::string& text) const;
  // `SyncSettings` then `SyncDefaults`; true when both succeed.
  virtual bool Sync();
  virtual bool SyncSettings() = 0;
  virtual bool SyncDefaults() = 0;
  // `HasDefault(i) || HasSetting(i)`.
  virtual bool HasValueAt(uint32_t i) const;
  virtual bool HasSetting(uint32_t i) const = 0;
  virtual bool HasDefault(uint32_t i) const = 0;
  // 64-bit constant naming the value type.
  virtual uint64_t GetValueTypeId() const = 0;
  virtual std::string GetTypeName() const = 0;
  // Binary form of the typed values into `buffer`, which must hold
  // `BinarySize()` bytes; returns the bytes written.
  virtual size_t Write(unsigned char* buffer) const = 0;
  // Reads the binary form from the `size` bytes at `buffer`; returns the
  // bytes consumed (see KxPODParameter); 0, with nothing changed, when the
  // form is cut short.
  virtual size_t Read(const unsigned char* buffer, size_t size) = 0;
  virtual size_t BinarySize() const = 0;
  // A new deep copy; the caller owns it.
  virtual KxParameter* CreateCopy() const = 0;
  // Whether the text converts to a value of the parameter's type.
  virtual bool IsValid(const std::string& text) const = 0;

  std::string GetName() const { return name_; }
  bool SetBrief(const std::string& text) {
    brief_ = text;
    return true;
  }
  const std::string& GetBrief() const { return brief_; }

  // New iterators over the stored texts; the caller deletes them. They borrow
  // the lists: any change to the parameter ends their use.
  KxIterBase<const std::string>* GetSettingTexts() const;
  KxIterBase<const std::string>* GetDefaultTexts() const;
  KxIterBase<const std::string>* GetIllegalValues() const;
  KxIterBase<const KxTextRange>* GetLegalRanges() const;
  KxIterBase<const KxTextRange>* GetIllegalRanges() const;

 protected:
  std::string name_;
  std::string brief_;
  std::vector<std::string> settings_;
  std::vector<std::string> defaults_;
  // Carried and copied; no operation of the toolkit reads them.
  uint32_t attr0_ = 0;
  uint32_t attr1_ = 0;
  uint32_t attr2_ = 1;
  bool flag_ = false;
  std::vector<std::string> extraTexts_;
  std::vector<std::string> legal_;
  std::vector<std::string> illegal_;
  std::vector<KxTextRange> legalRanges_;
  std::vector<KxTextRange> illegalRanges_;
  // Carried and copied; no operation of the toolkit reads them.
  std::vector<std::string> moreTexts_;
  std::string extra1_;
  std::string extra2_;
  const void* extraPtr_ = nullptr;
};

// Conversions and binary layout per value type. Only bool is defined.
template <class T>
struct KxParameterTraits;

template <>
struct KxParameterTraits<bool> {
  static constexpr uint64_t kValueTypeId = 0x22F2F78C9F426605ull;
  static constexpr uint8_t kElementCode = 1;  // one byte per element
  static const char* TypeName() { return "bool"; }
  // KxStringToBool; `out` is unchanged on failure.
  static bool FromText(const std::string& text, bool& out);
  // "true" or "false".
  static std::string ToText(bool v);
  static void Put(unsigned char* p, bool v) { *p = v ? 1 : 0; }
  static bool Get(const unsigned char* p) { return *p != 0; }
};

// Typed lists kept parallel to the text lists.
template <class T>
class KxTypedParameter : public KxParameter {
 public:
  explicit KxTypedParameter(const std::string& name) : KxParameter(name) {}
  KxTypedParameter(const KxTypedParameter&) = default;

  bool ClearSettings() override;
  bool ClearDefaults() override;
  // Rebuild the typed settings (defaults) from the texts by `FromText`; on a
  // failure the typed list is left empty and the result is false.
  bool SyncSettings() override;
  bool SyncDefaults() override;
  bool HasSetting(uint32_t i) const override { return i < typedSettings_.size(); }
  bool HasDefault(uint32_t i) const override { return i < typedDefaults_.size(); }
  uint64_t GetValueTypeId() const override { return KxParameterTraits<T>::kValueTypeId; }

  // Typed setting (default) i; false when out of range, `out` unchanged.
  virtual bool GetSetting(T& out, uint32_t i) const;
  virtual bool GetDefault(T& out, uint32_t i) const;
  // Setting i, else default i.
  virtual bool GetValue(T& out, uint32_t i) const;
  // When `Validate(v)` accepts: appended to the typed list and, as text, to
  // the text list; the Set forms first clear both. False when refused.
  virtual bool AddSetting(T v);
  virtual bool AddDefault(T v);
  virtual bool SetSetting(T v);
  virtual bool SetDefault(T v);
  // New iterators over the typed values; the caller deletes them.
  virtual KxIterBase<const T>* GetSettings() const = 0;
  virtual KxIterBase<const T>* GetDefaults() const = 0;
  // The settings when there is one, else the defaults.
  virtual KxIterBase<const T>* GetValues() const;
  virtual bool Validate(T v) const = 0;
  virtual bool FromText(const std::string& text, T& out) const = 0;
  virtual bool ToText(std::string& out, T v) const = 0;

  size_t SettingCount() const { return typedSettings_.size(); }
  size_t DefaultCount() const { return typedDefaults_.size(); }

 protected:
  std::deque<T> typedSettings_;
  std::deque<T> typedDefaults_;

 private:
  // Appends v and its text, without validation.
  void Append(std::deque<T>& typed, std::vector<std::string>& texts, T v) const;
};

// Conversions, validation against the restrictions, value-list parsing and
// the binary form.
//
// Binary form, little-endian: for the settings and then the defaults, a tag
// byte (element code in the low 5 bits, 1 for one-byte elements; bit 0x40
// means the count is stored most significant byte first), a 4-byte count and
// one byte per value. `BinarySize()` is 10 plus both counts.
template <class T>
class KxPODParameter : public KxTypedParameter<T> {
 public:
  explicit KxPODParameter(const std::string& name) : KxTypedParameter<T>(name) {}
  KxPODParameter(const KxPODParameter&) = default;

  // Splits at blank, comma, TAB and LF; every word must convert and pass
  // `Validate`, else false and nothing changed. The first value becomes the
  // only setting and the others follow in order. No word: false.
  bool SetFromText(const std::string& text) override;
  // The text converts and `Validate` accepts the value.
  bool IsLegal(const std::string& text) const override;
  // The text converts and the value is among the current typed values (the
  // settings when there are any, else the defaults).
  bool HasValue(const std::string& text) const override;
  size_t Write(unsigned char* buffer) const override;
  // Per block: a tag whose low 5 bits are not the element code stops the
  // read, and the result is the bytes consumed so far plus one. Otherwise the
  // typed list is replaced by the values read. A form cut short (a count
  // beyond the bytes left, a missing tag or count) gives 0 and changes
  // nothing, so a hostile count never reads past the buffer. Only the typed
  // lists are restored; the texts follow at the next `Sync`.
  size_t Read(const unsigned char* buffer, size_t size) override;
  size_t BinarySize() const override {
    return 10 + this->typedSettings_.size() + this->typedDefaults_.size();
  }
  bool IsValid(const std::string& text) const override {
    T v{};
    return FromText(text, v);
  }
  // Restrictions, in order: illegal values, illegal ranges; accepted when
  // there are neither legal values nor legal ranges; else accepted when equal
  // to a legal value or inside a legal range. A range bound is a value text,
  // "-inf" or "inf"; (x, "inf") is every value >= x, (x, "-inf") every value
  // <= x (either order), (x, y) from min to max inclusive. A restriction text
  // that does not convert, and a range with two words, are reported at error
  // level: "Cannot interpret illegal value %s, of parameter %s", "Invalid
  // illegal range for parameter %s is (%s to %s)", "Cannot interpret legal
  // value %s, of parameter %s", "Invalid legal range for parameter %s is (%s
  // to %s)". An unusable illegal value or range, or legal range, refuses v;
  // an unusable legal value only fails to accept it.
  bool Validate(T v) const override;
  bool FromText(const std::string& text, T& out) const override {
    return KxParameterTraits<T>::FromText(text, out);
  }
  bool ToText(std::string& out, T v) const override {
    out = KxParameterTraits<T>::ToText(v);
    return true;
  }

 private:
  enum class RangeCheck { kInside, kOutside, kUnusable };
  RangeCheck CheckRange(const KxTextRange& range, T v) const;
  // Replaces `out` with the block at `pos`, already checked; moves `pos` past it.
  void ReadBlock(const unsigned char* buffer, size_t& pos, std::deque<T>& out);
};

// The on/off parameter. It takes no restrictions.
class KxBoolParameter : public KxPODParameter<bool> {
 public:
  static constexpr uint64_t kClassId = 0x644C1361C208B29Bull;

  // The parameter with `defaultValue` as its only default.
  KxBoolParameter(const std::string& name, bool defaultValue);
  KxBoolParameter(const KxBoolParameter&) = default;

  bool AddLegalValue(const std::string&) override { return false; }
  bool AddIllegalValue(const std::string&) override { return false; }
  bool AddLegalRange(const std::string&, const std::string&) override { return false; }
  bool AddIllegalRange(const std::string&, const std::string&) override { return false; }
  std::string GetTypeName() const override { return KxParameterTraits<bool>::TypeName(); }
  KxParameter* CreateCopy() const override { return new KxBoolParameter(*this); }
  KxIterBase<const bool>* GetSettings() const override;
  KxIterBase<const bool>* GetDefaults() const override;
  virtual uint64_t GetClassId() const { return kClassId; }
};

extern template class KxTypedParameter<bool>;
extern template class KxPODParameter<bool>;

// A titled set of parameters and nested sets, all owned. A concrete set
// fills the places its constructor asked for; copies are deep.
class KxOptions {
 public:
  // `parameterCount` and `nestedCount` empty places.
  KxOptions(const std::string& title, size_t parameterCount, size_t nestedCount);
  // Copies the title and the carried fields, and a `CreateCopy` of every
  // parameter and nested set (empty places stay empty).
  KxOptions(const KxOptions& other);
  KxOptions& operator=(const KxOptions&) = delete;
  virtual ~KxOptions();

  // Consistency hook of a concrete set; every set of the toolkit agrees.
  virtual bool IsConsistent() const { return true; }
  virtual KxOptions* CreateCopy() const = 0;

  const std::string& GetTitle() const { return title_; }
  size_t GetParameterCount() const { return params_.size(); }
  size_t GetNestedCount() const { return nested_.size(); }
  // The parameter (nested set) at place i; null when empty or out of range.
  KxParameter* GetParameter(size_t i) const { return i < params_.size() ? params_[i] : nullptr; }
  KxOptions* GetNested(size_t i) const { return i < nested_.size() ? nested_[i] : nullptr; }
  // The first parameter with this name; null when none.
  KxParameter* FindParameter(const std::string& name) const;

 protected:
  // Puts `p` at place i, deleting what was there. False (and `p` deleted)
  // when i is out of range.
  bool SetParameter(size_t i, std::unique_ptr<KxParameter> p);
  bool SetNested(size_t i, std::unique_ptr<KxOptions> o);

 private:
  std::vector<KxParameter*> params_;
  std::vector<KxOptions*> nested_;
  std::string title_;
  // Carried and copied; no operation of the toolkit reads them.
  std::string extra_;
  std::vector<std::string> extraTexts_;
  uint32_t extraField_ = 0;
};

}  // namespace KxSystem
