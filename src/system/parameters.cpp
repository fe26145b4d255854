/*
 * Implements parameters that keep each value as text and, in the typed classes, as a typed value,
 * and option sets that own parameters and nested sets. Text setters change only the text lists and
 * typed setters change both, while `Sync` rebuilds the typed lists from the texts through
 * `FromText`. Typed additions pass through `Validate`, which checks illegal values and ranges
 * before legal ones. `Write` and `Read` move the typed settings and then the typed defaults
 * through a tagged binary form, and `Read` checks every bound before it changes anything.
 */
#include "system/parameters.h"

#include <list>

#include "system/error_handler.h"
#include "system/iterator_kinds.h"
#include "system/string_util.h"

namespace KxSystem {
namespace {

// Range bound words that `CheckRange` treats as open ends; the comparison is exact and
// case-sensitive.
constexpr char kNegInf[] = "-inf";
constexpr char kPosInf[] = "inf";

template <class C>
KxIterBase<const typename C::value_type>* WalkOf(const C& container) {
  // Allocates an iterator that borrows `container`; the caller deletes it, and it must not outlive
  // any change to the container.
  return new KxSTLIter<C>(container);
}

bool IsInfWord(const std::string& s) { return s == kNegInf || s == kPosInf; }

}  // namespace

// ---- KxParameter ------------------------------------------------------------

KxParameter::KxParameter(const std::string& name) {
  // `name_` stays empty unless the split yields exactly one word, so "-a b" leaves the parameter
  // nameless; when kept, the whole input string is stored.
  std::vector<std::string> words;
  KxSplitAny(words, name, " \t\n", true);
  if (words.size() == 1) name_ = name;
}

KxParameter::~KxParameter() = default;

KxIterBase<const std::string>* KxParameter::GetLegalValues() const { return WalkOf(legal_); }

std::string KxParameter::GetDefaultText(uint32_t i) const {
  // Returns a copy, so an out-of-range index yields an empty string rather than failing.
  return i < defaults_.size() ? defaults_[i] : std::string();
}

bool KxParameter::SetSettingText(const std::string& text) {
  if (!IsValid(text)) return false;
  // `assign(1, text)` replaces the whole list with a single entry; the typed list keeps its old
  // values until `SyncSettings`.
  settings_.assign(1, text);
  return true;
}

bool KxParameter::SetDefaultText(const std::string& text) {
  if (!IsValid(text)) return false;
  defaults_.assign(1, text);
  return true;
}

bool KxParameter::AddSettingText(const std::string& text) {
  if (!IsValid(text)) return false;
  settings_.push_back(text);
  return true;
}

bool KxParameter::AddDefaultText(const std::string& text) {
  if (!IsValid(text)) return false;
  defaults_.push_back(text);
  return true;
}

bool KxParameter::ClearSettings() {
  settings_.clear();
  return true;
}

bool KxParameter::ClearDefaults() {
  defaults_.clear();
  return true;
}

// The base has no value type to parse into, so it always refuses; `KxPODParameter` overrides this.
bool KxParameter::SetFromText(const std::string&) { return false; }

bool KxParameter::AddLegalValue(const std::string& text) {
  if (!IsValid(text)) return false;
  legal_.push_back(text);
  return true;
}

bool KxParameter::AddIllegalValue(const std::string& text) {
  if (!IsValid(text)) return false;
  illegal_.push_back(text);
  return true;
}

bool KxParameter::AddLegalRange(const std::string& a, const std::string& b) {
  // Stored without an `IsValid` check, unlike the illegal range below; an unusable bound only
  // shows up later, when `Validate` reports it.
  legalRanges_.emplace_back(a, b);
  return true;
}

bool KxParameter::AddIllegalRange(const std::string& a, const std::string& b) {
  if (!IsValid(a) || !IsValid(b)) return false;
  illegalRanges_.emplace_back(a, b);
  return true;
}

bool KxParameter::IsLegal(const std::string& text) const {
  // Both the text and each pattern are lowercased. Illegal patterns are tried first, so a text
  // that matches both an illegal and a legal pattern is refused.
  const std::string lower = KxToLower(text);
  for (const std::string& pattern : illegal_)
    if (KxStringMatch(lower, KxToLower(pattern))) return false;
  if (legal_.empty()) return true;
  for (const std::string& pattern : legal_)
    if (KxStringMatch(lower, KxToLower(pattern))) return true;
  return false;
}

bool KxParameter::HasValue(const std::string& text) const {
  // Settings win as a whole: if there is even one setting, the defaults are not searched.
  const std::vector<std::string>& current = settings_.empty() ? defaults_ : settings_;
  for (const std::string& v : current)
    if (v == text) return true;
  return false;
}

bool KxParameter::Sync() {
  // Both results are stored before they are combined, so `SyncDefaults` still runs when
  // `SyncSettings` fails.
  const bool settings = SyncSettings();
  const bool defaults = SyncDefaults();
  return settings && defaults;
}

bool KxParameter::HasValueAt(uint32_t i) const { return HasDefault(i) || HasSetting(i); }

KxIterBase<const std::string>* KxParameter::GetSettingTexts() const { return WalkOf(settings_); }
KxIterBase<const std::string>* KxParameter::GetDefaultTexts() const { return WalkOf(defaults_); }
KxIterBase<const std::string>* KxParameter::GetIllegalValues() const { return WalkOf(illegal_); }
KxIterBase<const KxTextRange>* KxParameter::GetLegalRanges() const { return WalkOf(legalRanges_); }
KxIterBase<const KxTextRange>* KxParameter::GetIllegalRanges() const {
  return WalkOf(illegalRanges_);
}

// ---- bool conversions -------------------------------------------------------

bool KxParameterTraits<bool>::FromText(const std::string& text, bool& out) {
  return KxStringToBool(text, out);
}

std::string KxParameterTraits<bool>::ToText(bool v) { return KxBoolToString(v); }

// ---- KxTypedParameter -------------------------------------------------------

template <class T>
bool KxTypedParameter<T>::ClearSettings() {
  // The virtual override clears the typed list and then the base text list, keeping both lists
  // parallel (both empty).
  typedSettings_.clear();
  return KxParameter::ClearSettings();
}

template <class T>
bool KxTypedParameter<T>::ClearDefaults() {
  typedDefaults_.clear();
  return KxParameter::ClearDefaults();
}

namespace {

template <class T, class P>
bool RebuildTyped(const P& param, const std::vector<std::string>& texts, std::deque<T>& out) {
  // Any earlier typed values are discarded first. On the first text that fails to convert the list
  // is emptied again, so a partial rebuild never survives; ["true", "x"] leaves `out` empty and
  // returns false.
  out.clear();
  for (const std::string& text : texts) {
    T v{};
    if (!param.FromText(text, v)) {
      out.clear();
      return false;
    }
    out.push_back(v);
  }
  return true;
}

}  // namespace

template <class T>
bool KxTypedParameter<T>::SyncSettings() {
  return RebuildTyped(*this, this->settings_, typedSettings_);
}

template <class T>
bool KxTypedParameter<T>::SyncDefaults() {
  return RebuildTyped(*this, this->defaults_, typedDefaults_);
}

template <class T>
bool KxTypedParameter<T>::GetSetting(T& out, uint32_t i) const {
  // On an out-of-range index, `out` keeps whatever the caller put there.
  if (i >= typedSettings_.size()) return false;
  out = typedSettings_[i];
  return true;
}

template <class T>
bool KxTypedParameter<T>::GetDefault(T& out, uint32_t i) const {
  if (i >= typedDefaults_.size()) return false;
  out = typedDefaults_[i];
  return true;
}

template <class T>
bool KxTypedParameter<T>::GetValue(T& out, uint32_t i) const {
  // The fallback is per index. With one setting and three defaults, `GetValue(out, 0)` gives
  // setting 0, while `GetValue(out, 2)` gives default 2.
  return GetSetting(out, i) || GetDefault(out, i);
}

template <class T>
void KxTypedParameter<T>::Append(std::deque<T>& typed, std::vector<std::string>& texts, T v) const {
  std::string text;
  // The text is built before either push, so the typed value and its text are appended together at
  // the same position.
  ToText(text, v);
  typed.push_back(v);
  texts.push_back(std::move(text));
}

template <class T>
bool KxTypedParameter<T>::AddSetting(T v) {
  if (!Validate(v)) return false;
  Append(typedSettings_, this->settings_, v);
  return true;
}

template <class T>
bool KxTypedParameter<T>::AddDefault(T v) {
  if (!Validate(v)) return false;
  Append(typedDefaults_, this->defaults_, v);
  return true;
}

template <class T>
bool KxTypedParameter<T>::SetSetting(T v) {
  if (!Validate(v)) return false;
  // `Validate` runs before the clear, so a refused value leaves the old settings in place.
  ClearSettings();
  Append(typedSettings_, this->settings_, v);
  return true;
}

template <class T>
bool KxTypedParameter<T>::SetDefault(T v) {
  if (!Validate(v)) return false;
  ClearDefaults();
  Append(typedDefaults_, this->defaults_, v);
  return true;
}

template <class T>
KxIterBase<const T>* KxTypedParameter<T>::GetValues() const {
  // The settings iterator is returned when it reports `IsValid`; otherwise it is deleted here and
  // a defaults iterator is returned, so the caller always owns exactly one iterator.
  KxIterBase<const T>* settings = GetSettings();
  if (settings->IsValid()) return settings;
  delete settings;
  return GetDefaults();
}

// ---- KxPODParameter ---------------------------------------------------------

template <class T>
bool KxPODParameter<T>::SetFromText(const std::string& text) {
  // Every word is converted and validated before anything changes, so one bad word in "true, x"
  // leaves the old settings untouched.
  std::list<std::string> words;
  KxSplitAnyToList(words, text, " ,\t\n", true);
  if (words.empty()) return false;
  std::vector<T> values;
  values.reserve(words.size());
  for (const std::string& word : words) {
    T v{};
    if (!FromText(word, v)) return false;
    values.push_back(v);
  }
  for (const T& v : values)
    if (!Validate(v)) return false;
  // The stored texts come from `ToText` on the converted values, not from the input words. Both
  // calls succeed because each value has already passed `Validate`.
  this->SetSetting(values.front());
  for (size_t i = 1; i < values.size(); ++i) this->AddSetting(values[i]);
  return true;
}

template <class T>
bool KxPODParameter<T>::IsLegal(const std::string& text) const {
  // Overrides the base pattern test: legality means the text converts and the value passes every
  // restriction in `Validate`.
  T v{};
  return FromText(text, v) && Validate(v);
}

template <class T>
bool KxPODParameter<T>::HasValue(const std::string& text) const {
  T v{};
  if (!FromText(text, v)) return false;
  // Compares converted values against the typed lists, not the texts, so two texts that convert to
  // the same value count as equal.
  const std::deque<T>& current =
      this->typedSettings_.empty() ? this->typedDefaults_ : this->typedSettings_;
  for (const T& x : current)
    if (x == v) return true;
  return false;
}

template <class T>
typename KxPODParameter<T>::RangeCheck KxPODParameter<T>::CheckRange(const KxTextRange& range,
                                                                     T v) const {
  const std::string& a = range.first;
  const std::string& b = range.second;
  const bool aWord = IsInfWord(a);
  const bool bWord = IsInfWord(b);
  // With both bounds being words, no value text is left to compare against, so the range cannot be
  // used.
  if (aWord && bWord) return RangeCheck::kUnusable;
  T x{};
  if (!FromText(aWord ? b : a, x)) return RangeCheck::kUnusable;
  bool inside;
  if (aWord || bWord) {
    const std::string& word = aWord ? a : b;
    // A single word sets the direction, whichever side it is on. For bool, (false, "inf") holds
    // false and true, and (true, "-inf") holds any v with !(true < v), which is both values.
    inside = word == kPosInf ? !(v < x) : !(x < v);
  } else {
    T y{};
    if (!FromText(b, y)) return RangeCheck::kUnusable;
    // The bounds are sorted with `operator<` alone, so (true, false) and (false, true) describe
    // the same inclusive range.
    const T lo = y < x ? y : x;
    const T hi = y < x ? x : y;
    inside = !(v < lo) && !(hi < v);
  }
  return inside ? RangeCheck::kInside : RangeCheck::kOutside;
}

template <class T>
bool KxPODParameter<T>::Validate(T v) const {
  const std::string& name = this->name_;
  for (const std::string& text : this->illegal_) {
    T x{};
    if (!FromText(text, x)) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "Cannot interpret illegal value %s, of parameter %s",
                            text.c_str(), name.c_str());
      // An illegal value that cannot be converted refuses every v, after the error is reported.
      return false;
    }
    if (x == v) return false;
  }
  for (const KxTextRange& r : this->illegalRanges_) {
    const RangeCheck c = CheckRange(r, v);
    if (c == RangeCheck::kUnusable) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "Invalid illegal range for parameter %s is (%s to %s)",
                            name.c_str(), r.first.c_str(), r.second.c_str());
      return false;
    }
    if (c == RangeCheck::kInside) return false;
  }
  // With no legal values and no legal ranges, anything that passed the illegal checks is accepted.
  if (this->legal_.empty() && this->legalRanges_.empty()) return true;
  for (const std::string& text : this->legal_) {
    T x{};
    if (!FromText(text, x)) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "Cannot interpret legal value %s, of parameter %s",
                            text.c_str(), name.c_str());
      // An unusable legal value is skipped, so later legal values and ranges can still accept v.
      continue;
    }
    if (x == v) return true;
  }
  for (const KxTextRange& r : this->legalRanges_) {
    const RangeCheck c = CheckRange(r, v);
    if (c == RangeCheck::kUnusable) {
      KxErrorHandler::Error(KxGlobalErrorHandler, "Invalid legal range for parameter %s is (%s to %s)",
                            name.c_str(), r.first.c_str(), r.second.c_str());
      // An unusable legal range refuses v, even if a later range would contain it.
      return false;
    }
    if (c == RangeCheck::kInside) return true;
  }
  return false;
}

namespace {

// The low 5 bits of a tag hold the element code; bit 0x40 marks a count stored most significant
// byte first.
constexpr uint8_t kTagCodeMask = 0x1f;
constexpr uint8_t kTagBigEndianCount = 0x40;

void PutCount(unsigned char* p, uint32_t n) {
  // Writes the count least significant byte first.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(n >> (8 * i));
}

uint32_t GetCount(const unsigned char* p, bool bigEndian) {
  uint32_t n = 0;
  // With `bigEndian` the byte index is mirrored: bytes 01 00 00 00 give 1, or 0x01000000 when the
  // flag is set.
  for (int i = 0; i < 4; ++i) n |= uint32_t{p[bigEndian ? 3 - i : i]} << (8 * i);
  return n;
}

// Where the block at `pos` ends: the offset past its values, or past its tag
// when the tag stops the read (`stopped`). npos when the block is cut short.
constexpr size_t kCutShort = static_cast<size_t>(-1);
size_t BlockEnd(const unsigned char* buffer, size_t size, size_t pos, uint8_t code, bool& stopped) {
  stopped = false;
  if (pos >= size) return kCutShort;
  const uint8_t tag = buffer[pos];
  if ((tag & kTagCodeMask) != code) {
    stopped = true;
    return pos + 1;
  }
  // Because `pos < size` was checked above, these subtractions cannot wrap. The 4 count bytes come
  // first, then the n value bytes; with size 7, pos 0 and a count of 3, only 2 bytes remain, so
  // the block is cut short.
  if (size - pos - 1 < 4) return kCutShort;
  const uint32_t n = GetCount(buffer + pos + 1, (tag & kTagBigEndianCount) != 0);
  if (size - pos - 5 < n) return kCutShort;
  return pos + 5 + n;
}

}  // namespace

template <class T>
size_t KxPODParameter<T>::Write(unsigned char* buffer) const {
  using Traits = KxParameterTraits<T>;
  // `Write` always emits the plain element code with no 0x40 flag, a little-endian count and one
  // byte per value via `Put`. That makes 5 + count bytes per block, matching `BinarySize`.
  size_t pos = 0;
  for (const std::deque<T>* list : {&this->typedSettings_, &this->typedDefaults_}) {
    buffer[pos++] = Traits::kElementCode;
    PutCount(buffer + pos, static_cast<uint32_t>(list->size()));
    pos += 4;
    for (const T& v : *list) Traits::Put(buffer + pos++, v);
  }
  return pos;
}

template <class T>
void KxPODParameter<T>::ReadBlock(const unsigned char* buffer, size_t& pos, std::deque<T>& out) {
  // Relies on `BlockEnd` having already checked this block, so the count and all its bytes lie
  // inside the buffer.
  const uint8_t tag = buffer[pos];
  const uint32_t n = GetCount(buffer + pos + 1, (tag & kTagBigEndianCount) != 0);
  pos += 5;
  out.clear();
  for (uint32_t i = 0; i < n; ++i) out.push_back(KxParameterTraits<T>::Get(buffer + pos++));
}

template <class T>
size_t KxPODParameter<T>::Read(const unsigned char* buffer, size_t size) {
  const uint8_t code = KxParameterTraits<T>::kElementCode;
  // Check the whole form before touching either list, so that a cut-short
  // buffer changes nothing.
  bool stopped = false;
  // If the first tag stops the read, the result is 1 and neither list changes.
  const size_t end1 = BlockEnd(buffer, size, 0, code, stopped);
  if (end1 == kCutShort) return 0;
  if (stopped) return end1;
  bool stopped2 = false;
  const size_t end2 = BlockEnd(buffer, size, end1, code, stopped2);
  if (end2 == kCutShort) return 0;
  size_t pos = 0;
  ReadBlock(buffer, pos, this->typedSettings_);
  // If the second tag stops the read, only the settings are replaced. A 2-value settings block
  // ends at 7, so the result is 8 and the defaults keep their old values.
  if (stopped2) return end2;
  ReadBlock(buffer, pos, this->typedDefaults_);
  return pos;
}

// Explicit instantiations for bool, matching the `extern template` declarations in the header.
template class KxTypedParameter<bool>;
template class KxPODParameter<bool>;

// ---- KxBoolParameter --------------------------------------------------------

KxBoolParameter::KxBoolParameter(const std::string& name, bool defaultValue)
    : KxPODParameter<bool>(name) {
  // Fills both lists directly and in parallel rather than through the virtual setters; a refused
  // default leaves the parameter with no default.
  if (Validate(defaultValue)) {
    ClearDefaults();
    typedDefaults_.push_back(defaultValue);
    defaults_.push_back(KxParameterTraits<bool>::ToText(defaultValue));
  }
}

// These iterate over the typed deques, so they see values restored by `Read` even before `Sync`
// rebuilds the texts.
KxIterBase<const bool>* KxBoolParameter::GetSettings() const { return WalkOf(typedSettings_); }
KxIterBase<const bool>* KxBoolParameter::GetDefaults() const { return WalkOf(typedDefaults_); }

// ---- KxOptions --------------------------------------------------------------

KxOptions::KxOptions(const std::string& title, size_t parameterCount, size_t nestedCount)
    : params_(parameterCount, nullptr), nested_(nestedCount, nullptr), title_(title) {}

KxOptions::KxOptions(const KxOptions& other)
    : title_(other.title_),
      extra_(other.extra_),
      extraTexts_(other.extraTexts_),
      extraField_(other.extraField_) {
  // Owners until the lists hold them all, so a failing copy leaks nothing.
  std::vector<std::unique_ptr<KxParameter>> params;
  // Each copy is held by a `unique_ptr` until all are made, so an exception from any `CreateCopy`
  // frees the earlier copies.
  params.reserve(other.params_.size());
  for (const KxParameter* p : other.params_) params.emplace_back(p ? p->CreateCopy() : nullptr);
  std::vector<std::unique_ptr<KxOptions>> nested;
  nested.reserve(other.nested_.size());
  for (const KxOptions* o : other.nested_) nested.emplace_back(o ? o->CreateCopy() : nullptr);
  // Reserving before the releases means the `push_back` calls do not reallocate, so no released
  // pointer can be lost to a throwing growth.
  params_.reserve(params.size());
  nested_.reserve(nested.size());
  for (auto& p : params) params_.push_back(p.release());
  for (auto& o : nested) nested_.push_back(o.release());
}

KxOptions::~KxOptions() {
  // The set owns every non-null place; deleting an empty (null) place does nothing.
  for (KxParameter* p : params_) delete p;
  for (KxOptions* o : nested_) delete o;
}

KxParameter* KxOptions::FindParameter(const std::string& name) const {
  // Empty places are skipped. Because a refused constructor name leaves a parameter with an empty
  // name, `FindParameter("")` can return such a parameter.
  for (KxParameter* p : params_)
    if (p && p->GetName() == name) return p;
  return nullptr;
}

bool KxOptions::SetParameter(size_t i, std::unique_ptr<KxParameter> p) {
  if (i >= params_.size()) return false;
  // The old occupant is deleted before the new one is stored. On an out-of-range index, `p` goes
  // out of scope and deletes its parameter.
  delete params_[i];
  params_[i] = p.release();
  return true;
}

bool KxOptions::SetNested(size_t i, std::unique_ptr<KxOptions> o) {
  if (i >= nested_.size()) return false;
  delete nested_[i];
  nested_[i] = o.release();
  return true;
}

}  // namespace KxSystem
