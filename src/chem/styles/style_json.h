#pragma once
// The JSON form of a molecule's display styles: one object with the style
// list and the styles of single atoms and conformers,
//
//   {"atomstylemap":[{"styleid":1,"atoms":[0,2]}],
//    "stylelist":[{},{"atomstyle":"stick","atomcolorer":{"colorscheme":"element",...}}]}
//
// It is the "styles" member of the JSON molecule document and, as compact
// text, the payload of the binary molecule record "KxStyleList2".
//
// Style JSON comes from files, so every problem in it is a warning: a bad
// style is dropped, a bad map fails the read, and the process never ends.
// Messages that concern the style text itself have no "JSON: " prefix, as
// they always had ("no styles were defined", "stylelist.%s has an invalid
// value"); those of the generic getters have it.
#include <cstdint>
#include <map>
#include <string>

#include "chem/styles/style_list.h"
#include "system/json_data.h"

namespace KxChem {

// The names of schemes, properties and property values, built once per
// process on first use and read-only afterwards.
class KxStyleNames {
 public:
  KxStyleNames();

  // Name of a scheme, property or value; null when it has none.
  const char* SchemeName(uint32_t scheme) const;
  const char* PropertyName(uint32_t property) const;
  const char* ValueName(uint32_t property, uint32_t value) const;

  // Id of a name; false when the name is not known. Two schemes are named
  // "atomcolor": the name gives 200.
  bool SchemeId(const std::string& name, uint32_t& scheme) const;
  bool PropertyId(const std::string& name, uint32_t& property) const;
  // Only properties 0-5 and 7-9 have value names.
  bool ValueId(uint32_t property, const std::string& name, uint32_t& value) const;
  bool HasValueNames(uint32_t property) const;

 private:
  std::map<uint32_t, std::string> scheme_names_;
  std::map<std::string, uint32_t> scheme_ids_;
  std::map<uint32_t, std::string> property_names_;
  std::map<std::string, uint32_t> property_ids_;
  std::map<uint32_t, std::map<uint32_t, std::string>> value_names_;
  std::map<uint32_t, std::map<std::string, uint32_t>> value_ids_;
};

// The process-wide names.
const KxStyleNames& KxGetStyleNames();

// Writes the styles object of `mol` as the writer's next value; a molecule
// without a style list gets nothing written (callers write the "styles" key
// only when KxHasStyles is true). Atoms and conformers whose id names no
// style count as style 0.
void KxWriteStylesJSON(const KxMolBase& mol, KxSystem::KxJSONWriter& writer);

// Reads the styles object `value` into `mol`: true when the styles were read
// and stored. Styles that fail to read are dropped (later ones move up);
// no "stylelist", an empty one, or an invalid "atomstylemap" fails with the
// molecule's styles unchanged; an invalid "confstylemap" fails after the list
// and atom ids were stored.
bool KxReadStylesJSON(KxMolBase& mol, const rapidjson::Value& value);

// The styles of `mol` as compact JSON text; "" without a style list.
std::string KxStyleListToJSONText(const KxMolBase& mol);

// Parses `text` and reads it with KxReadStylesJSON (after KxClearStyleData
// when `clearFirst`). Text that is not JSON warns "JSON parse error offset
// %d: %s" and leaves the molecule unchanged; styles that cannot be read
// remove all style data of the molecule. False in both cases.
bool KxStyleListFromJSONText(KxMolBase& mol, const std::string& text, bool clearFirst);

// One style object: false (with a warning) when a property has an invalid
// value or a colorer fails; members of other names are ignored.
bool KxReadStyleJSON(Kx3DMolStyle& style, const rapidjson::Value& object);
void KxWriteStyleJSON(const Kx3DMolStyle& style, KxSystem::KxJSONWriter& writer);

// One colorer object read under the property name `property` (used in the
// messages); `colorer` is replaced only on success.
bool KxReadColorerJSON(const rapidjson::Value& object, const char* property, Kx3DMolColorer& colorer);
void KxWriteColorerJSON(const Kx3DMolColorer& colorer, KxSystem::KxJSONWriter& writer);

}  // namespace KxChem
