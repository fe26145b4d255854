#pragma once
// 3D display settings of a molecule, of some of its atoms or of some of its
// conformers: how atoms, interactions, hydrogens, the protein, a surface, grid
// contours and labels are shown, and how each is coloured.
//
// A `Kx3DMolStyle` is sparse: it holds only the properties that were set; an
// absent property takes its setting from the style below it (the molecule's
// style 0). Colouring is a `Kx3DMolColorer`: a colour scheme, a default
// colour and optional tables from values to colours.
//
//   Kx3DMolStyle style;
//   style.SetValue(KxStyleProperty::AtomStyle, KxAtomStyle::Stick);
//   style.SetColorer(KxStyleProperty::AtomColorer, Kx3DMolColorer(KxColorScheme::Element));
//
// Nothing in the toolkit draws with them: they are stored, copied, merged,
// read and written. Both classes own one private implementation object and
// copy deeply; neither has virtual operations. Moving hands the object over
// without allocating: a moved-from style or colorer may only be assigned to
// or destroyed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "system/bit_vector.h"
#include "system/color.h"

namespace KxChem {

using KxSystem::KxColor;

// Property ids. 0-10 hold an unsigned 32-bit value, 32 and 33 a text, 64-68
// a colorer; every other id is invalid and ignored by the operations below.
namespace KxStyleProperty {
inline constexpr uint32_t AtomStyle = 0;
inline constexpr uint32_t AtomInteraction = 1;
inline constexpr uint32_t HydrogenVis = 2;
inline constexpr uint32_t ProteinStyle = 3;
inline constexpr uint32_t SurfaceType = 4;
inline constexpr uint32_t SurfaceStyle = 5;
inline constexpr uint32_t SurfaceAlpha = 6;
inline constexpr uint32_t LabelType = 7;
inline constexpr uint32_t GridType = 8;
inline constexpr uint32_t ContourStyle = 9;
inline constexpr uint32_t LabelPrecision = 10;
inline constexpr uint32_t LabelText = 32;
inline constexpr uint32_t LabelDataTag = 33;
inline constexpr uint32_t AtomColorer = 64;
inline constexpr uint32_t ProteinColorer = 65;
inline constexpr uint32_t SurfaceColorer = 66;
inline constexpr uint32_t ContourColorer = 67;
inline constexpr uint32_t LabelColorer = 68;

inline constexpr uint32_t kNumValues = 11;
inline constexpr uint32_t kFirstText = 32;
inline constexpr uint32_t kNumTexts = 2;
inline constexpr uint32_t kFirstColorer = 64;
inline constexpr uint32_t kNumColorers = 5;
inline constexpr uint32_t kNumBits = 96;

constexpr bool IsValue(uint32_t id) { return id < kNumValues; }
constexpr bool IsText(uint32_t id) { return id - kFirstText < kNumTexts; }
constexpr bool IsColorer(uint32_t id) { return id - kFirstColorer < kNumColorers; }
constexpr bool IsValid(uint32_t id) { return IsValue(id) || IsText(id) || IsColorer(id); }
}  // namespace KxStyleProperty

// Named values of "atomstyle". A value slot may hold any unsigned number;
// only these have names.
namespace KxAtomStyle {
inline constexpr uint32_t BallAndStick = 1;
inline constexpr uint32_t CPK = 2;
inline constexpr uint32_t Wireframe = 3;
inline constexpr uint32_t Stick = 4;
inline constexpr uint32_t Stars = 5;
inline constexpr uint32_t Hidden = 6;
}  // namespace KxAtomStyle

// Colour scheme ids.
namespace KxColorScheme {
inline constexpr uint32_t None = 0xFFFFFFFFu;  // a default-constructed colorer
inline constexpr uint32_t Solid = 1;
inline constexpr uint32_t GenericData = 2;
inline constexpr uint32_t Amino = 3;
inline constexpr uint32_t BFactor = 4;
inline constexpr uint32_t Chain = 5;
inline constexpr uint32_t Element = 6;
inline constexpr uint32_t FormalCharge = 7;
inline constexpr uint32_t Occupancy = 8;
inline constexpr uint32_t PartialCharge = 9;
inline constexpr uint32_t ProteinSequence = 10;
inline constexpr uint32_t Residue = 11;
inline constexpr uint32_t Shapely = 12;
inline constexpr uint32_t AltLocation = 13;
inline constexpr uint32_t SecondaryStructure = 14;
inline constexpr uint32_t ResidueHydrophobicity = 15;
inline constexpr uint32_t Concavity = 100;
inline constexpr uint32_t Curvature = 101;
inline constexpr uint32_t Distance = 102;
inline constexpr uint32_t Electrostatic = 103;
inline constexpr uint32_t Grid = 104;
inline constexpr uint32_t HBondPotential = 105;
inline constexpr uint32_t Hydrophobicity = 106;
inline constexpr uint32_t SurfacePotential = 107;
inline constexpr uint32_t AtomColor108 = 108;
inline constexpr uint32_t AtomColor = 200;
}  // namespace KxColorScheme

// Kinds of table keys a colorer accepts (a mask).
namespace KxColorValueType {
inline constexpr uint32_t Integer = 1;
inline constexpr uint32_t Double = 2;
inline constexpr uint32_t Text = 4;
inline constexpr uint32_t All = 7;
}  // namespace KxColorValueType

class Kx3DMolColorer {
 public:
  using DoubleTable = std::map<double, KxColor>;
  using IntTable = std::map<int32_t, KxColor>;
  using TextTable = std::map<std::string, KxColor>;

  // No scheme, empty tag, opaque black, all value types, empty tables.
  Kx3DMolColorer();
  // A colorer of `scheme` with that scheme's default colour and rows
  // (KxSetDefaultColors) and then its accepted value types
  // (KxSetColorerValueTypes).
  explicit Kx3DMolColorer(uint32_t scheme);
  Kx3DMolColorer(const Kx3DMolColorer& other);
  Kx3DMolColorer(Kx3DMolColorer&& other) noexcept;
  Kx3DMolColorer& operator=(const Kx3DMolColorer& other);
  Kx3DMolColorer& operator=(Kx3DMolColorer&& other) noexcept;
  ~Kx3DMolColorer();

  // Scheme, tag, default colour, value types and the three tables equal.
  bool operator==(const Kx3DMolColorer& other) const;
  bool operator!=(const Kx3DMolColorer& other) const { return !(*this == other); }

  uint32_t GetScheme() const;
  void SetScheme(uint32_t scheme);
  const std::string& GetPropertyTag() const;
  void SetPropertyTag(const std::string& tag);
  const KxColor& GetDefaultColor() const;
  void SetDefaultColor(const KxColor& color);
  uint32_t GetValueTypes() const;
  void SetValueTypes(uint32_t mask);

  // Insert a row, or replace the colour of the row with that key. False, and
  // nothing stored, when the colorer does not accept the key's type. A NaN
  // key is refused too: it has no place in an ordered table.
  bool AddColor(int32_t key, const KxColor& color);
  bool AddColor(double key, const KxColor& color);
  bool AddColor(const std::string& key, const KxColor& color);

  const DoubleTable& GetDoubleTable() const;
  const IntTable& GetIntTable() const;
  const TextTable& GetTextTable() const;
  bool HasTableRows() const;

  // Same scheme, tag, default colour and value types, and this colorer's own
  // tables empty (the other's tables are not looked at): this colorer only
  // names what the other one spells out.
  bool IsPlainMatch(const Kx3DMolColorer& other) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Kx3DMolStyle {
 public:
  // No property set; a 96-bit presence vector, five default colorers.
  Kx3DMolStyle();
  // The bit vector takes the source's size and bits; then every property set
  // in the source is copied (the slots of unset ones are not).
  Kx3DMolStyle(const Kx3DMolStyle& other);
  Kx3DMolStyle(Kx3DMolStyle&& other) noexcept;
  Kx3DMolStyle& operator=(const Kx3DMolStyle& other);
  Kx3DMolStyle& operator=(Kx3DMolStyle&& other) noexcept;
  ~Kx3DMolStyle();

  // Equal presence vectors, and every set property equal.
  bool operator==(const Kx3DMolStyle& other) const;
  bool operator!=(const Kx3DMolStyle& other) const { return !(*this == other); }

  bool HasProperties() const;
  bool HasProperty(uint32_t id) const;
  const KxSystem::KxBitVector& GetPresence() const;

  // Slot contents; meaningful only while the property is set. An id of the
  // wrong kind reads as 0, "" or a default colorer.
  uint32_t GetValue(uint32_t id) const;
  const std::string& GetText(uint32_t id) const;
  const Kx3DMolColorer& GetColorer(uint32_t id) const;

  // Store a value and set the property; false (nothing stored) for an id of
  // another kind.
  bool SetValue(uint32_t id, uint32_t value);
  bool SetText(uint32_t id, const std::string& text);
  bool SetColorer(uint32_t id, const Kx3DMolColorer& colorer);

  // Copies the slot of a valid id from `source` and gives the property the
  // presence it has there; invalid ids are ignored.
  void CopyProperty(uint32_t id, const Kx3DMolStyle& source);
  // Resets the slot of a valid id (0, "", default colorer) and clears it.
  void ClearProperty(uint32_t id);
  // CopyProperty of every property set in `source`, ascending by id.
  void Overlay(const Kx3DMolStyle& source);

  // Completes this style with the settings of `base`: properties set in base
  // and absent here are copied; a colorer set in both is taken from base when
  // this one IsPlainMatch base's. Everything else stays.
  void FillFrom(const Kx3DMolStyle& base);
  // Strips what this style repeats of `base`: with `all`, every property set
  // in base is cleared here; otherwise those set here to an equal value, and
  // colorers that IsPlainMatch base's. Properties base lacks stay.
  void RemoveInherited(const Kx3DMolStyle& base, bool all);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Accepted value types of a scheme: 0 for 1, 108 and 200; 7 for 2; 1 for 3,
// 6, 11, 12, 14 and 105; 4 for 5 and 13; 2 for every other id.
void KxSetColorerValueTypes(Kx3DMolColorer& colorer);

}  // namespace KxChem
