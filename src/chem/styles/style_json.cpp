/*
 * Converts a molecule's display styles to and from JSON. Name tables map scheme, property and
 * property-value ids to the words used in the text; they are built once into the KxStyleNames
 * returned by KxGetStyleNames and shared by both directions. Writing groups atom and conformer
 * numbers by style id, then emits each style's present properties and colorers. Reading parses the
 * whole style list first, so the style ids in the atom and conformer maps are checked against the
 * styles that were kept; it then stores the list and assigns style ids to atoms before reading
 * conformers.
 */
#include "chem/styles/style_json.h"

#include <cctype>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>

#include "system/error_handler.h"
#include "system/iterator.h"
#include "system/number_text.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxJSONWriter;
using rapidjson::Value;

// ---------------------------------------------------------------------------
// Names.

namespace {

struct IdName {
  uint32_t id;
  const char* name;
};

// Scheme ids with their words; the ids are not contiguous, so the tables are turned into maps
// rather than indexed as arrays.
constexpr IdName kSchemeNames[] = {
    {1, "solid"},        {2, "genericdata"},         {3, "amino"},           {4, "bfactor"},
    {5, "chain"},        {6, "element"},             {7, "formalcharge"},    {8, "occupancy"},
    {9, "partialcharge"}, {10, "proteinsequence"},   {11, "residue"},        {12, "shapely"},
    {13, "altlocation"}, {14, "secondarystructure"}, {15, "residuehydrophobicity"},
    {100, "concavity"},  {101, "curvature"},         {102, "distance"},      {103, "electrostatic"},
    {104, "grid"},       {105, "hbondpotential"},    {106, "hydrophobicity"}, {107, "surfacepotential"},
    {108, "atomcolor"},  {200, "atomcolor"},
};

// Property words, looked up by id when a style is written and by id range when one is read.
constexpr IdName kPropertyNames[] = {
    {0, "atomstyle"},     {1, "atominteraction"}, {2, "hydrogenvis"},     {3, "proteinstyle"},
    {4, "surfacetype"},   {5, "surfacestyle"},    {6, "surfacealpha"},    {7, "labeltype"},
    {8, "gridtype"},      {9, "contourstyle"},    {10, "labelprecision"}, {32, "labeltext"},
    {33, "labeldatatag"}, {64, "atomcolorer"},    {65, "proteincolorer"}, {66, "surfacecolorer"},
    {67, "contourcolorer"}, {68, "labelcolorer"},
};

// Word tables for the properties whose numbers have names; any value without a word is written and
// read as decimal text.
constexpr IdName kAtomStyleValues[] = {{1, "ballandstick"}, {2, "cpk"},   {3, "wireframe"},
                                       {4, "stick"},        {5, "stars"}, {6, "hidden"}};
// These ids are single bits, so a combined value such as 3 has no word and is written as "3".
constexpr IdName kInteractionValues[] = {
    {0, "off"}, {1, "interhbonds"}, {2, "intrahbonds"}, {4, "unsathbonds"}, {8, "bumps"}};
constexpr IdName kHydrogenValues[] = {{0, "off"}, {1, "polar"}, {2, "all"}};
constexpr IdName kProteinValues[] = {{0, "off"}, {1, "ribbons"}, {2, "calpha"}, {3, "backbone"}};
constexpr IdName kSurfaceTypeValues[] = {{0, "off"}, {1, "molecular"}, {2, "accessible"}, {3, "vdw"}};
constexpr IdName kSurfaceStyleValues[] = {{1, "solid"}, {2, "mesh"}, {3, "points"}};
constexpr IdName kLabelTypeValues[] = {
    {0, "off"},           {1, "index"},          {2, "element"},      {3, "isotope"},
    {4, "type"},          {5, "integertype"},    {6, "mmfftype"},     {7, "implicithcount"},
    {8, "mapidx"},        {9, "partialcharge"},  {10, "formalcharge"}, {11, "radius"},
    {12, "residueinfo"},  {13, "residueinfoca"}, {14, "altlocation"}, {15, "bfactor"},
    {16, "occupancy"},    {17, "degree"},        {18, "chiral"},      {19, "chirality"},
    {20, "hybridization"}, {21, "symmetry"},     {22, "stereo"},      {23, "ring"},
    {24, "kxchemidx"},    {25, "genericdata"},   {26, "user"},        {27, "name"},
    {28, "moltitle"},
};
constexpr IdName kGridTypeValues[] = {{1, "electrostatic"}};
constexpr IdName kContourValues[] = {{0, "hidden"}, {1, "solid"}, {2, "mesh"}, {3, "cloud"}};

// Fills both lookup maps from one table; a repeated id keeps the last name given, and `ids` is
// derived from `names` only after all rows are in.
template <size_t N>
void Fill(std::map<uint32_t, std::string>& names, std::map<std::string, uint32_t>& ids, const IdName (&table)[N]) {
  for (const IdName& row : table) names[row.id] = row.name;
  // Walking ascending ids with later ones replacing earlier: "atomcolor" is 200.
  for (const auto& [id, name] : names) ids[name] = id;
}

template <class Map, class Key>
const typename Map::mapped_type* Find(const Map& map, const Key& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Value tables are keyed by property id, so HasValueNames is true only for the nine properties
// filled here.
KxStyleNames::KxStyleNames() {
  Fill(scheme_names_, scheme_ids_, kSchemeNames);
  Fill(property_names_, property_ids_, kPropertyNames);
  namespace P = KxStyleProperty;
  Fill(value_names_[P::AtomStyle], value_ids_[P::AtomStyle], kAtomStyleValues);
  Fill(value_names_[P::AtomInteraction], value_ids_[P::AtomInteraction], kInteractionValues);
  Fill(value_names_[P::HydrogenVis], value_ids_[P::HydrogenVis], kHydrogenValues);
  Fill(value_names_[P::ProteinStyle], value_ids_[P::ProteinStyle], kProteinValues);
  Fill(value_names_[P::SurfaceType], value_ids_[P::SurfaceType], kSurfaceTypeValues);
  Fill(value_names_[P::SurfaceStyle], value_ids_[P::SurfaceStyle], kSurfaceStyleValues);
  Fill(value_names_[P::LabelType], value_ids_[P::LabelType], kLabelTypeValues);
  Fill(value_names_[P::GridType], value_ids_[P::GridType], kGridTypeValues);
  Fill(value_names_[P::ContourStyle], value_ids_[P::ContourStyle], kContourValues);
}

const char* KxStyleNames::SchemeName(uint32_t scheme) const {
  const std::string* name = Find(scheme_names_, scheme);
  return name ? name->c_str() : nullptr;
}

const char* KxStyleNames::PropertyName(uint32_t property) const {
  const std::string* name = Find(property_names_, property);
  return name ? name->c_str() : nullptr;
}

// Two lookups, first the property's table and then the value in it; a property with no table gives
// null for every value.
const char* KxStyleNames::ValueName(uint32_t property, uint32_t value) const {
  const auto* names = Find(value_names_, property);
  const std::string* name = names ? Find(*names, value) : nullptr;
  return name ? name->c_str() : nullptr;
}

// `scheme` is written only when the name is found, so the caller's initial value is kept for an
// unknown name.
bool KxStyleNames::SchemeId(const std::string& name, uint32_t& scheme) const {
  const uint32_t* id = Find(scheme_ids_, name);
  if (id) scheme = *id;
  return id != nullptr;
}

bool KxStyleNames::PropertyId(const std::string& name, uint32_t& property) const {
  const uint32_t* id = Find(property_ids_, name);
  if (id) property = *id;
  return id != nullptr;
}

bool KxStyleNames::ValueId(uint32_t property, const std::string& name, uint32_t& value) const {
  const auto* ids = Find(value_ids_, property);
  const uint32_t* id = ids ? Find(*ids, name) : nullptr;
  if (id) value = *id;
  return id != nullptr;
}

bool KxStyleNames::HasValueNames(uint32_t property) const { return value_names_.count(property) != 0; }

// A function-local static is constructed on the first call, and the language guarantees a single
// construction even when first calls are concurrent.
const KxStyleNames& KxGetStyleNames() {
  static const KxStyleNames names;
  return names;
}

// ---------------------------------------------------------------------------
// Writing.

namespace {

// Passes the length explicitly, so the whole std::string is written without relying on a
// terminating NUL.
void WriteText(KxJSONWriter& writer, const std::string& text) {
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void WriteColor(KxJSONWriter& writer, const KxColor& color) { WriteText(writer, color.GetText(true)); }

// One {"valuetype", "value", "color"} row; `value` writes the key.
template <class WriteValue>
void WriteRow(KxJSONWriter& writer, const char* type, WriteValue value, const KxColor& color) {
  writer.StartObject();
  writer.Key("valuetype");
  writer.String(type);
  writer.Key("value");
  // The caller's lambda writes the key in its own JSON type, number or string, so one row writer
  // serves all three tables.
  value();
  writer.Key("color");
  WriteColor(writer, color);
  writer.EndObject();
}

// {"styleid": id, key: [numbers]} for every id but 0 that has numbers.
void WriteIdMap(KxJSONWriter& writer, const char* mapKey, const char* listKey,
                const std::vector<std::vector<uint32_t>>& byId) {
  // Example: byId = {{}, {0, 2}, {}} writes [{"styleid":1,<listKey>:[0,2]}]; slot 0 is skipped as
  // the default style, and empty slots produce no entry.
  writer.Key(mapKey);
  writer.StartArray();
  for (size_t id = 1; id < byId.size(); ++id) {
    if (byId[id].empty()) continue;
    writer.StartObject();
    writer.Key("styleid");
    writer.Uint(static_cast<unsigned>(id));
    writer.Key(listKey);
    writer.StartArray();
    for (uint32_t n : byId[id]) writer.Uint(n);
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
}

// Adds `number` to the list of the style id of `object`; an id that names no
// style counts as 0. True when it went to a style other than 0.
bool Group(std::vector<std::vector<uint32_t>>& byId, const KxSystem::KxBase& object, uint32_t number) {
  // With three styles, byId has size 3: ids 1 and 2 are collected, while 0 and 5 both return false
  // and put the number in no list.
  const uint32_t id = KxGetStyleID(object);
  if (id == 0 || id >= byId.size()) return false;
  byId[id].push_back(number);
  return true;
}

}  // namespace

void KxWriteColorerJSON(const Kx3DMolColorer& colorer, KxJSONWriter& writer) {
  namespace V = KxColorValueType;
  // Each table is guarded by its value-type flag, so a non-empty table is still skipped when its
  // flag is off.
  const uint32_t types = colorer.GetValueTypes();
  writer.StartObject();
  writer.Key("colorscheme");
  // A scheme without a word is written as its decimal id text, e.g. "42".
  if (const char* name = KxGetStyleNames().SchemeName(colorer.GetScheme()))
    writer.String(name);
  else
    WriteText(writer, KxSystem::KxUnsignedToString(colorer.GetScheme()));
  // Only the generic-data scheme carries a property tag; reading requires the tag in exactly that
  // case.
  if (colorer.GetScheme() == KxColorScheme::GenericData) {
    writer.Key("propertytag");
    WriteText(writer, colorer.GetPropertyTag());
  }
  writer.Key("defaultcolor");
  WriteColor(writer, colorer.GetDefaultColor());

  const bool doubles = (types & V::Double) && !colorer.GetDoubleTable().empty();
  const bool ints = (types & V::Integer) && !colorer.GetIntTable().empty();
  const bool texts = (types & V::Text) && !colorer.GetTextTable().empty();
  // Rows of a type the colorer no longer accepts are not written; an empty
  // "colormap" would make the whole style unreadable.
  if (doubles || ints || texts) {
    writer.Key("colormap");
    writer.StartArray();
    // Rows are written grouped by type, doubles first, each group in its table's own iteration
    // order.
    if (doubles)
      for (const auto& row : colorer.GetDoubleTable())
        WriteRow(writer, "double", [&] { writer.Double(row.first); }, row.second);
    if (ints)
      for (const auto& row : colorer.GetIntTable())
        WriteRow(writer, "integer", [&] { writer.Int(row.first); }, row.second);
    if (texts)
      for (const auto& row : colorer.GetTextTable())
        WriteRow(writer, "string", [&] { WriteText(writer, row.first); }, row.second);
    writer.EndArray();
  }
  writer.EndObject();
}

void KxWriteStyleJSON(const Kx3DMolStyle& style, KxJSONWriter& writer) {
  namespace P = KxStyleProperty;
  const KxStyleNames& names = KxGetStyleNames();
  const KxSystem::KxBitVector& bits = style.GetPresence();
  writer.StartObject();
  // Walks only the set presence bits, so absent properties produce no key; the loop ends when the
  // bit functions return a negative number.
  for (int bit = bits.FirstBit(); bit >= 0; bit = bits.NextBit(static_cast<uint32_t>(bit))) {
    const uint32_t id = static_cast<uint32_t>(bit);
    const char* key = names.PropertyName(id);
    // A property without a word is left out of the output rather than written under a number key.
    if (!key) continue;
    writer.Key(key);
    // A number property writes its word when there is one, otherwise decimal text, which ReadValue
    // accepts back: label type 28 writes "moltitle", an interaction of 3 writes "3".
    if (P::IsValue(id)) {
      if (const char* name = names.ValueName(id, style.GetValue(id)))
        writer.String(name);
      else
        WriteText(writer, KxSystem::KxUnsignedToString(style.GetValue(id)));
    } else if (P::IsText(id)) {
      WriteText(writer, style.GetText(id));
    } else {
      // Any present property that is neither a value nor a text is written as a colorer.
      KxWriteColorerJSON(style.GetColorer(id), writer);
    }
  }
  writer.EndObject();
}

void KxWriteStylesJSON(const KxMolBase& mol, KxJSONWriter& writer) {
  if (!KxHasStyles(mol)) return;
  const std::vector<Kx3DMolStyle>& list = KxGetStyleList(mol);
  writer.StartObject();

  // One list per style index; atoms and then conformers are grouped into this same vector.
  std::vector<std::vector<uint32_t>> byId(list.size());
  bool styled = false;
  {
    // The inner scope frees the atom iterator before the conformers are walked.
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    // `styled` stays false when every atom is style 0 or out of range, and then "atomstylemap" is
    // omitted entirely.
    for (; it->IsValid(); it->Next()) styled |= Group(byId, it->Current(), it->Current().GetIdx());
  }
  if (styled) WriteIdMap(writer, "atomstylemap", "atoms", byId);

  if (mol.IsType(KxMolTypeHashes::MCMolBase)) {
    // Clearing keeps byId's size of one slot per style for the conformer pass.
    for (auto& numbers : byId) numbers.clear();
    styled = false;
    // Conformers are numbered by their position in the iteration, starting from 0, not by their
    // own index.
    uint32_t number = 0;
    std::unique_ptr<KxIterBase<KxConfBase>> it(static_cast<const KxMCMolBase&>(mol).GetConfs());
    for (; it->IsValid(); it->Next()) styled |= Group(byId, it->Current(), number++);
    if (styled) WriteIdMap(writer, "confstylemap", "conformers", byId);
  }

  writer.Key("stylelist");
  writer.StartArray();
  for (const Kx3DMolStyle& style : list) KxWriteStyleJSON(style, writer);
  writer.EndArray();
  writer.EndObject();
}

// The early return skips building a buffer and writer when there is nothing to write.
std::string KxStyleListToJSONText(const KxMolBase& mol) {
  if (!KxHasStyles(mol)) return std::string();
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  KxWriteStylesJSON(mol, writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// ---------------------------------------------------------------------------
// Reading.

namespace {

// "#" and six or eight hexadecimal digits: the only texts the colour parser
// takes without complaint.
bool IsHtmlColor(const std::string& text) {
  // "#1a2B3c" passes; "#abc" fails on its length of 4, and "1a2b3c4" fails for lacking the leading
  // '#'.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The colour of `text` for the member `key` of the colorer `property`.
[[nodiscard]] bool ReadColor(const std::string& text, const char* property, const char* key, KxColor& color) {
  // The shape check warns with the property and member names; TrySetText then makes the final
  // decision.
  if (!IsHtmlColor(text)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s.%s invalid html hexadecimal color", property, key);
    return false;
  }
  return color.TrySetText(text);
}

// An "integer" row value: a JSON integer that fits 32 bits, unsigned as
// written by older files or signed as the writer puts negative keys; either
// way the signed key with the same bits.
[[nodiscard]] bool ReadIntKey(const Value& entry, int32_t& key) {
  // Example: -5 is an int and is taken directly; 4294967295 is not an int, so the unsigned getter
  // reads it and the cast gives -1.
  const auto member = entry.FindMember("value");
  if (member != entry.MemberEnd() && member->value.IsInt()) {
    key = member->value.GetInt();
    return true;
  }
  const KxSystem::KxJSONResult<uint32_t> value = KxSystem::KxJSONGetUnsigned(entry, "value", true);
  if (value.error) return false;
  key = static_cast<int32_t>(value.value);
  return true;
}

// One "colormap" row added to `colorer`; rows of another "valuetype", and
// rows the colorer does not accept, are passed over.
[[nodiscard]] bool ReadColorRow(const Value& entry, const char* property, Kx3DMolColorer& colorer) {
  // Both "valuetype" and "color" are required before the type is examined, so a row of an unknown
  // type still fails when either is missing.
  const auto type = KxSystem::KxJSONGetString(entry, "valuetype", true);
  if (type.error) return false;
  const auto text = KxSystem::KxJSONGetString(entry, "color", true);
  if (text.error) return false;
  KxColor color;
  // The colour is parsed only for a known type, so a row of an unknown type is passed over
  // whatever its "color" text holds.
  if (type.value == "double") {
    const auto value = KxSystem::KxJSONGetDouble(entry, "value", true);
    if (value.error || !ReadColor(text.value, property, "color", color)) return false;
    colorer.AddColor(value.value, color);
  } else if (type.value == "integer") {
    int32_t key = 0;
    if (!ReadIntKey(entry, key) || !ReadColor(text.value, property, "color", color)) return false;
    colorer.AddColor(key, color);
  } else if (type.value == "string") {
    const auto value = KxSystem::KxJSONGetString(entry, "value", true);
    if (value.error || !ReadColor(text.value, property, "color", color)) return false;
    colorer.AddColor(value.value, color);
  }
  return true;
}

// The value of the number property `id` (named `key`); false after the
// warning when the member is not a string, names no value and is no decimal
// number, or is the reserved all-ones value.
[[nodiscard]] bool ReadValue(const Value& object, uint32_t id, const char* key, Kx3DMolStyle& style) {
  // The member is optional: when it is absent the style's value is untouched and the read
  // succeeds; a present member that is not a string is an error from the getter.
  const auto text = KxSystem::KxJSONGetString(object, key, false);
  if (text.error) return false;
  if (!text.found) return true;
  uint32_t value = 0;
  // For atomstyle, "stick" gives 4 through the word table and "12" gives 12 as a decimal number,
  // while "4294967295" and "thick" both warn and fail.
  if (!KxGetStyleNames().ValueId(id, text.value, value) &&
      (!KxSystem::KxStringToUInt(text.value, value, 10) || value == std::numeric_limits<uint32_t>::max())) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s.%s has an invalid value", "stylelist", key);
    return false;
  }
  style.SetValue(id, value);
  return true;
}

// How an id map treats numbers at or beyond its slots: atom numbers beyond
// the molecule name no atom and are passed over; conformer numbers must name
// a conformer.
enum class Beyond { Skip, Fail };

// Numbers of an id map entry: `key` (an array of unsigned 32-bit integers)
// recorded with the entry's style id in `ids`, a later entry winning. False
// after a warning naming the offending member.
[[nodiscard]] bool ReadIdMapEntry(const Value& entry, const char* mapKey, int index, const char* key, size_t styles,
                                  Beyond beyond, std::vector<uint32_t>& ids) {
  // `styles` counts the styles kept, so with four styles in the file and one of them dropped, a
  // styleid of 3 is rejected.
  const auto styleId = KxSystem::KxJSONGetUnsigned(entry, "styleid", true);
  if (styleId.error) return false;
  if (styleId.value >= styles) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s is not a valid style index", mapKey, index,
                            "styleid");
    return false;
  }
  const auto numbers = KxSystem::KxJSONGetArray(entry, key, true);
  if (numbers.error) return false;
  // Any element that is not an unsigned integer fails the entry, and the slots set by earlier
  // elements keep their new ids.
  for (const Value& n : numbers.value->GetArray()) {
    if (!n.IsUint()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s must be an array of unsigned ints", mapKey,
                              index, key);
      return false;
    }
    const uint32_t number = n.GetUint();
    // Numbers index `ids`, which is sized by the molecule's maximum atom index for atoms and by
    // the conformer count for conformers.
    if (number >= ids.size()) {
      if (beyond == Beyond::Skip) continue;
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has an invalid conformer index", mapKey,
                              index, key);
      return false;
    }
    ids[number] = styleId.value;
  }
  return true;
}

// An id map slot that no entry named; never a style index, since an index is
// below the number of styles.
constexpr uint32_t kNoId = std::numeric_limits<uint32_t>::max();

// All entries of the optional id map `mapKey` into `ids` (one slot per
// number); false on a getter failure or a bad entry.

[[nodiscard]] bool ReadIdMap(const Value& object, const char* mapKey, const char* key, size_t styles,
                             Beyond beyond, std::vector<uint32_t>& ids, bool& found) {
  // `found` is set before the error check, so the caller learns whether the member existed even
  // when the read fails.
  const auto map = KxSystem::KxJSONGetArray(object, mapKey, false);
  found = map.found;
  if (map.error) return false;
  if (!map.found) return true;
  int index = 0;
  for (const Value& entry : map.value->GetArray()) {
    // Entries are numbered from 0 for the messages; the first bad entry stops the read, and slots
    // filled by earlier entries stay filled.
    if (!ReadIdMapEntry(entry, mapKey, index++, key, styles, beyond, ids)) return false;
  }
  return true;
}

}  // namespace

bool KxReadColorerJSON(const Value& object, const char* property, Kx3DMolColorer& colorer) {
  // The scheme word is required, but an unknown word only warns and falls back to the element
  // scheme instead of failing.
  const auto schemeName = KxSystem::KxJSONGetString(object, "colorscheme", true);
  if (schemeName.error) return false;
  uint32_t scheme = KxColorScheme::Element;
  if (!KxGetStyleNames().SchemeId(schemeName.value, scheme)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s.%s has incorrect value %s, setting to atomcolorer.element",
                            property, "colorscheme", schemeName.value.c_str());
    scheme = KxColorScheme::Element;
  }
  // Everything is built in a local colorer, so a failure below leaves the caller's colorer as it
  // was.
  Kx3DMolColorer read(scheme);

  // The tag is required only for the generic-data scheme; for any other scheme a tag that is
  // present is still stored.
  const auto tag = KxSystem::KxJSONGetString(object, "propertytag", scheme == KxColorScheme::GenericData);
  if (tag.error) return false;
  if (tag.found) read.SetPropertyTag(tag.value);

  const auto defaultColor = KxSystem::KxJSONGetString(object, "defaultcolor", false);
  if (defaultColor.error) return false;
  if (defaultColor.found) {
    KxColor color;
    if (!ReadColor(defaultColor.value, property, "defaultcolor", color)) return false;
    read.SetDefaultColor(color);
  }

  const auto map = KxSystem::KxJSONGetArray(object, "colormap", false);
  if (map.error) return false;
  if (map.found) {
    // An empty colormap is refused; the writer leaves the key out rather than writing [].
    if (map.value->Empty()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s.%s must have at least one entry", property, "colormap");
      return false;
    }
    for (const Value& entry : map.value->GetArray())
      if (!ReadColorRow(entry, property, read)) return false;
  }
  colorer = std::move(read);
  return true;
}

bool KxReadStyleJSON(Kx3DMolStyle& style, const Value& object) {
  namespace P = KxStyleProperty;
  const KxStyleNames& names = KxGetStyleNames();
  // Three passes by property kind: numbers, then texts, then colorers. The first failure returns
  // false with the earlier properties already set in `style`.
  for (uint32_t id = 0; id < P::kNumValues; ++id)
    if (!ReadValue(object, id, names.PropertyName(id), style)) return false;
  for (uint32_t id = P::kFirstText; id < P::kFirstText + P::kNumTexts; ++id) {
    const auto text = KxSystem::KxJSONGetString(object, names.PropertyName(id), false);
    if (text.error) return false;
    if (text.found) style.SetText(id, text.value);
  }
  for (uint32_t id = P::kFirstColorer; id < P::kFirstColorer + P::kNumColorers; ++id) {
    const char* key = names.PropertyName(id);
    const auto member = KxSystem::KxJSONGetObject(object, key, false);
    if (member.error) return false;
    if (!member.found) continue;
    // A fresh colorer for each property, so nothing carries over from another member.
    Kx3DMolColorer colorer;
    if (!KxReadColorerJSON(*member.value, key, colorer)) return false;
    style.SetColorer(id, colorer);
  }
  return true;
}

bool KxReadStylesJSON(KxMolBase& mol, const Value& value) {
  const auto list = KxSystem::KxJSONGetArray(value, "stylelist", true);
  if (list.error) return false;
  // An empty list warns and fails before anything in the molecule changes.
  if (list.value->Empty()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "no styles were defined");
    return false;
  }
  std::vector<Kx3DMolStyle> styles;
  styles.reserve(list.value->Size());
  for (const Value& entry : list.value->GetArray()) {
    // A non-object entry is skipped with a warning, and a style that fails to read is dropped;
    // either one shifts the later styles down one index.
    if (!entry.IsObject()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: must be an object type, key: %s", "stylelist");
      continue;
    }
    Kx3DMolStyle style;
    if (KxReadStyleJSON(style, entry)) styles.push_back(std::move(style));
  }

  // One slot per atom index, holding kNoId wherever no entry names the atom; numbers at or beyond
  // GetMaxAtomIdx are skipped.
  std::vector<uint32_t> atomIds(mol.GetMaxAtomIdx(), kNoId);
  bool found = false;
  // The atom map is read before the style list is stored, so a bad atom map fails with the
  // molecule's styles untouched.
  if (!ReadIdMap(value, "atomstylemap", "atoms", styles.size(), Beyond::Skip, atomIds, found)) return false;
  if (found) {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const uint32_t id = atomIds[it->Current().GetIdx()];
      // Atoms that no entry names keep their current style id.
      if (id != kNoId) KxSetStyleID(it->Current(), id);
    }
  }
  // Stored after the atom ids are set and before the conformer map is read, so a bad conformer map
  // fails with this list already in place.
  KxSetStyleList(mol, styles);

  if (!mol.IsType(KxMolTypeHashes::MCMolBase)) return true;
  KxMCMolBase& mc = static_cast<KxMCMolBase&>(mol);
  // Conformer numbers must be below NumConfs; a larger one fails the read, unlike an atom number.
  std::vector<uint32_t> confIds(mc.NumConfs(), kNoId);
  if (!ReadIdMap(value, "confstylemap", "conformers", styles.size(), Beyond::Fail, confIds, found)) return false;
  if (found) {
    std::unique_ptr<KxIterBase<KxConfBase>> it(mc.GetConfs());
    for (; it->IsValid(); it->Next()) {
      // Slots are matched by the conformer's own index, and the bound check passes over indices at
      // or beyond NumConfs.
      const uint32_t idx = it->Current().GetIdx();
      if (idx < confIds.size() && confIds[idx] != kNoId) KxSetStyleID(it->Current(), confIds[idx]);
    }
  }
  return true;
}

bool KxStyleListFromJSONText(KxMolBase& mol, const std::string& text, bool clearFirst) {
  rapidjson::Document document;
  const rapidjson::ParseResult parsed = KxSystem::KxJSONParse(document, text.data(), text.size());
  if (parsed.IsError()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON parse error offset %d: %s",
                            static_cast<int>(parsed.Offset()), rapidjson::GetParseError_En(parsed.Code()));
    return false;
  }
  // Clearing beforehand is optional, but a failed read always clears the style data, even when
  // clearFirst is false.
  if (clearFirst) KxClearStyleData(mol);
  if (!KxReadStylesJSON(mol, document)) {
    KxClearStyleData(mol);
    return false;
  }
  return true;
}

}  // namespace KxChem
