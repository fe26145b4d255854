/*
 * Implements the colorer and the sparse style behind private Impl structs. A colorer's Impl holds
 * the scheme, tag, default colour, accepted-key mask and three ordered tables; AddColor checks the
 * mask before inserting, and the scheme constructor adds the default rows before it narrows the
 * mask. A style's Impl keeps fixed arrays of value, text and colorer slots beside a presence bit
 * vector. The bits alone decide what is set, and slots of unset properties may hold stale
 * contents; copying, equality and the merges ignore those slots by walking only set bits. Overlay,
 * FillFrom and RemoveInherited each go id by id through ForEachSet with CopyProperty,
 * ClearProperty or SlotEqual.
 */
#include "chem/styles/mol_style.h"

#include <array>
#include <cmath>
#include <utility>

#include "chem/styles/default_colors.h"
#include "system/generic_data.h"

namespace KxChem {

namespace P = KxStyleProperty;

// ---------------------------------------------------------------------------
// Colorer.

struct Kx3DMolColorer::Impl {
  uint32_t scheme = KxColorScheme::None;
  std::string tag;
  KxColor default_color{0, 0, 0};
  // All at first, so KxSetDefaultColors can add rows of any key type before KxSetColorerValueTypes
  // narrows the mask.
  uint32_t value_types = KxColorValueType::All;
  DoubleTable doubles;
  IntTable ints;
  TextTable texts;

  // Defaulted member-wise equality compares every field, including the three maps; the colorer's
  // operator== forwards to it.
  bool operator==(const Impl&) const = default;
};

Kx3DMolColorer::Kx3DMolColorer() : impl_(std::make_unique<Impl>()) {}

Kx3DMolColorer::Kx3DMolColorer(uint32_t scheme) : impl_(std::make_unique<Impl>()) {
  impl_->scheme = scheme;
  KxSetDefaultColors(*this);  // while every value type is still accepted
  // The tag is cleared after the defaults are added, so whatever KxSetDefaultColors leaves in it
  // does not survive construction.
  impl_->tag.clear();
  // Narrowing comes last because, with the mask set first, AddColor would refuse rows of key types
  // the scheme does not accept. Rows already in the tables are kept.
  KxSetColorerValueTypes(*this);
}

Kx3DMolColorer::Kx3DMolColorer(const Kx3DMolColorer& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Kx3DMolColorer::Kx3DMolColorer(Kx3DMolColorer&& other) noexcept = default;
Kx3DMolColorer& Kx3DMolColorer::operator=(Kx3DMolColorer&& other) noexcept = default;
Kx3DMolColorer::~Kx3DMolColorer() = default;

// Reuses the existing Impl when there is one. A moved-from colorer has a null impl_ and gets a
// fresh copy instead.
Kx3DMolColorer& Kx3DMolColorer::operator=(const Kx3DMolColorer& other) {
  if (this == &other) return *this;
  if (impl_)
    *impl_ = *other.impl_;
  else
    impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}

// Double keys compare numerically through std::map's own equality; NaN never
// enters a table.
bool Kx3DMolColorer::operator==(const Kx3DMolColorer& other) const { return *impl_ == *other.impl_; }

uint32_t Kx3DMolColorer::GetScheme() const { return impl_->scheme; }
void Kx3DMolColorer::SetScheme(uint32_t scheme) { impl_->scheme = scheme; }
const std::string& Kx3DMolColorer::GetPropertyTag() const { return impl_->tag; }
void Kx3DMolColorer::SetPropertyTag(const std::string& tag) { impl_->tag = tag; }
const KxColor& Kx3DMolColorer::GetDefaultColor() const { return impl_->default_color; }
void Kx3DMolColorer::SetDefaultColor(const KxColor& color) { impl_->default_color = color; }
uint32_t Kx3DMolColorer::GetValueTypes() const { return impl_->value_types; }
void Kx3DMolColorer::SetValueTypes(uint32_t mask) { impl_->value_types = mask; }

bool Kx3DMolColorer::AddColor(int32_t key, const KxColor& color) {
  if (!(impl_->value_types & KxColorValueType::Integer)) return false;
  impl_->ints.insert_or_assign(key, color);
  return true;
}

bool Kx3DMolColorer::AddColor(double key, const KxColor& color) {
  if (!(impl_->value_types & KxColorValueType::Double) || std::isnan(key)) return false;
  impl_->doubles.insert_or_assign(key, color);
  return true;
}

bool Kx3DMolColorer::AddColor(const std::string& key, const KxColor& color) {
  if (!(impl_->value_types & KxColorValueType::Text)) return false;
  impl_->texts.insert_or_assign(key, color);
  return true;
}

const Kx3DMolColorer::DoubleTable& Kx3DMolColorer::GetDoubleTable() const { return impl_->doubles; }
const Kx3DMolColorer::IntTable& Kx3DMolColorer::GetIntTable() const { return impl_->ints; }
const Kx3DMolColorer::TextTable& Kx3DMolColorer::GetTextTable() const { return impl_->texts; }

bool Kx3DMolColorer::HasTableRows() const {
  return !impl_->doubles.empty() || !impl_->ints.empty() || !impl_->texts.empty();
}

// FillFrom uses this to adopt base's richer colorer, and RemoveInherited uses it to drop a colorer
// that only names base's settings.
bool Kx3DMolColorer::IsPlainMatch(const Kx3DMolColorer& other) const {
  const Impl& a = *impl_;
  const Impl& b = *other.impl_;
  return a.scheme == b.scheme && a.tag == b.tag && a.default_color == b.default_color &&
         a.value_types == b.value_types && !HasTableRows();
}

// The mask starts at Double, and the default branch leaves it there. SetValueTypes only overwrites
// the mask, so calling this again after rows exist removes none of them.
void KxSetColorerValueTypes(Kx3DMolColorer& colorer) {
  namespace S = KxColorScheme;
  namespace V = KxColorValueType;
  uint32_t mask = V::Double;
  switch (colorer.GetScheme()) {
    case S::Solid:
    case S::AtomColor108:
    case S::AtomColor: mask = 0; break;
    case S::GenericData: mask = V::All; break;
    case S::Amino:
    case S::Element:
    case S::Residue:
    case S::Shapely:
    case S::SecondaryStructure:
    case S::HBondPotential: mask = V::Integer; break;
    case S::Chain:
    case S::AltLocation: mask = V::Text; break;
    default: break;
  }
  colorer.SetValueTypes(mask);
}

// ---------------------------------------------------------------------------
// Style.

struct Kx3DMolStyle::Impl {
  // Value slots are indexed directly by id (0-10) and start at 0.
  std::array<uint32_t, P::kNumValues> values{};
  // Text and colorer slots are indexed by id minus their first id; for example, LabelColorer 68
  // maps to colorers[4].
  std::array<std::string, P::kNumTexts> texts;
  std::array<Kx3DMolColorer, P::kNumColorers> colorers;
  // A set bit means the property is set, whatever its slot contains.
  KxSystem::KxBitVector present{P::kNumBits};

  // Copies the slot of `id` (valid) from `from`.
  void CopySlot(uint32_t id, const Impl& from) {
    // Any id that is neither a value nor a text falls to the colorer branch, so callers must pass
    // a valid id.
    if (P::IsValue(id))
      values[id] = from.values[id];
    else if (P::IsText(id))
      texts[id - P::kFirstText] = from.texts[id - P::kFirstText];
    else
      colorers[id - P::kFirstColorer] = from.colorers[id - P::kFirstColorer];
  }
  // An id outside every range returns true, so an unknown set bit is judged by presence alone,
  // which operator== has already compared.
  bool SlotEqual(uint32_t id, const Impl& other) const {
    if (P::IsValue(id)) return values[id] == other.values[id];
    if (P::IsText(id)) return texts[id - P::kFirstText] == other.texts[id - P::kFirstText];
    if (P::IsColorer(id)) return colorers[id - P::kFirstColorer] == other.colorers[id - P::kFirstColorer];
    return true;  // a bit without a slot (only from a foreign vector): presence alone
  }
  void ResetSlot(uint32_t id) {
    if (P::IsValue(id))
      values[id] = 0;
    else if (P::IsText(id))
      texts[id - P::kFirstText].clear();
    else
      colorers[id - P::kFirstColorer] = Kx3DMolColorer();
  }
  // The slots of the properties set in `from`, after taking over its bits.
  void AssignFrom(const Impl& from) {
    // The presence vector is assigned wholesale, size included. Only slots of valid set bits are
    // copied, so slots of unset properties keep their old contents here: stale, but never read as
    // set.
    present = from.present;
    for (int id = from.present.FirstBit(); id >= 0; id = from.present.NextBit(static_cast<uint32_t>(id)))
      if (P::IsValid(static_cast<uint32_t>(id))) CopySlot(static_cast<uint32_t>(id), from);
  }
};

namespace {

// Ids of the set bits of `bits`, ascending; a snapshot, so that the walk may
// change the vector it came from.
template <class Fn>
void ForEachSet(const KxSystem::KxBitVector& bits, Fn fn) {
  for (int id = bits.FirstBit(); id >= 0; id = bits.NextBit(static_cast<uint32_t>(id))) fn(static_cast<uint32_t>(id));
}

// A shared default colorer, returned for non-colorer ids so GetColorer can hand out a reference
// without a slot.
const Kx3DMolColorer& DefaultColorer() {
  static const Kx3DMolColorer colorer;
  return colorer;
}

}  // namespace

Kx3DMolStyle::Kx3DMolStyle() : impl_(std::make_unique<Impl>()) {}

// Starts from an empty Impl and copies only set slots, so unlike assignment no stale contents come
// across.
Kx3DMolStyle::Kx3DMolStyle(const Kx3DMolStyle& other) : impl_(std::make_unique<Impl>()) {
  impl_->AssignFrom(*other.impl_);
}

Kx3DMolStyle::Kx3DMolStyle(Kx3DMolStyle&& other) noexcept = default;
Kx3DMolStyle& Kx3DMolStyle::operator=(Kx3DMolStyle&& other) noexcept = default;
Kx3DMolStyle::~Kx3DMolStyle() = default;

Kx3DMolStyle& Kx3DMolStyle::operator=(const Kx3DMolStyle& other) {
  if (this == &other) return *this;
  // A moved-from style has a null impl_; assignment recreates it before copying.
  if (!impl_) impl_ = std::make_unique<Impl>();
  impl_->AssignFrom(*other.impl_);
  return *this;
}

bool Kx3DMolStyle::operator==(const Kx3DMolStyle& other) const {
  // Presence is compared first, including vector size; then each set id's slot is compared. Stale
  // slots of unset properties therefore never make two styles unequal.
  if (!(impl_->present == other.impl_->present)) return false;
  bool equal = true;
  ForEachSet(impl_->present, [&](uint32_t id) { equal = equal && impl_->SlotEqual(id, *other.impl_); });
  return equal;
}

// FirstBit is negative when no bit is set, which is also how the id walks end.
bool Kx3DMolStyle::HasProperties() const { return impl_->present.FirstBit() >= 0; }
bool Kx3DMolStyle::HasProperty(uint32_t id) const { return impl_->present.IsSet(id); }
const KxSystem::KxBitVector& Kx3DMolStyle::GetPresence() const { return impl_->present; }

uint32_t Kx3DMolStyle::GetValue(uint32_t id) const { return P::IsValue(id) ? impl_->values[id] : 0; }

// IsText works by unsigned subtraction: an id below 32 wraps to a huge number and fails the range
// test.
const std::string& Kx3DMolStyle::GetText(uint32_t id) const {
  return P::IsText(id) ? impl_->texts[id - P::kFirstText] : KxSystem::KxGetEmptyString();
}

const Kx3DMolColorer& Kx3DMolStyle::GetColorer(uint32_t id) const {
  return P::IsColorer(id) ? impl_->colorers[id - P::kFirstColorer] : DefaultColorer();
}

bool Kx3DMolStyle::SetValue(uint32_t id, uint32_t value) {
  if (!P::IsValue(id)) return false;
  impl_->values[id] = value;
  impl_->present.SetBit(id);
  return true;
}

bool Kx3DMolStyle::SetText(uint32_t id, const std::string& text) {
  if (!P::IsText(id)) return false;
  impl_->texts[id - P::kFirstText] = text;
  impl_->present.SetBit(id);
  return true;
}

bool Kx3DMolStyle::SetColorer(uint32_t id, const Kx3DMolColorer& colorer) {
  if (!P::IsColorer(id)) return false;
  impl_->colorers[id - P::kFirstColorer] = colorer;
  impl_->present.SetBit(id);
  return true;
}

// The slot is copied even when the source's bit is clear; the property then holds the source's
// slot contents and loses its bit.
void Kx3DMolStyle::CopyProperty(uint32_t id, const Kx3DMolStyle& source) {
  if (!P::IsValid(id) || &source == this) return;
  impl_->CopySlot(id, *source.impl_);
  if (source.impl_->present.IsSet(id))
    impl_->present.SetBit(id);
  else
    impl_->present.ClearBit(id);
}

void Kx3DMolStyle::ClearProperty(uint32_t id) {
  if (!P::IsValid(id)) return;
  impl_->ResetSlot(id);
  impl_->present.ClearBit(id);
}

// Every id reached is set in source, so CopyProperty sets it here. Properties absent from source
// keep this style's values.
void Kx3DMolStyle::Overlay(const Kx3DMolStyle& source) {
  if (&source == this) return;
  ForEachSet(source.impl_->present, [&](uint32_t id) { CopyProperty(id, source); });
}

void Kx3DMolStyle::FillFrom(const Kx3DMolStyle& base) {
  if (&base == this) return;
  // Invalid base bits are skipped, and absent properties are copied with their bit. For a colorer
  // set in both styles, base's replaces this one only on a plain match. Values and texts already
  // set here are never overwritten.
  ForEachSet(base.impl_->present, [&](uint32_t id) {
    if (!P::IsValid(id)) return;
    if (!HasProperty(id)) {
      CopyProperty(id, base);
    } else if (P::IsColorer(id)) {
      Kx3DMolColorer& own = impl_->colorers[id - P::kFirstColorer];
      const Kx3DMolColorer& theirs = base.impl_->colorers[id - P::kFirstColorer];
      if (own.IsPlainMatch(theirs)) own = theirs;
    }
  });
}

void Kx3DMolStyle::RemoveInherited(const Kx3DMolStyle& base, bool all) {
  // A copy of the base, so that a style stripped against itself still sees
  // what it held.
  const KxSystem::KxBitVector bits = base.impl_->present;
  // When stripping against itself, `from` points at a copy taken before any clearing; otherwise
  // ClearProperty would reset the very slots still to be compared.
  const Kx3DMolStyle* from = &base;
  Kx3DMolStyle self;
  if (&base == this) {
    self = base;
    from = &self;
  }
  ForEachSet(bits, [&](uint32_t id) {
    if (!P::IsValid(id) || !HasProperty(id)) return;
    // With all, every property set in both styles is cleared. Otherwise an equal slot clears the
    // property, and an unequal colorer still clears on a plain match; for example, a row-less
    // Concavity colorer is cleared against base's Concavity colorer that has rows.
    bool clear = all || impl_->SlotEqual(id, *from->impl_);
    if (!clear && P::IsColorer(id))
      clear = impl_->colorers[id - P::kFirstColorer].IsPlainMatch(from->impl_->colorers[id - P::kFirstColorer]);
    if (clear) ClearProperty(id);
  });
}

}  // namespace KxChem
