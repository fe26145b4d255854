/*
 * Writes scalar and skew grids as JSON grid documents and reads them back, and supplies the
 * handlers that carry grids held as generic data through their owners' documents. The writers open
 * an object with "type":"grid" and add "version" and a skew grid's "unitcell". WriteCommonMembers
 * then adds the rest in a fixed order. Reading parses the text and checks "type" first.
 * ReadMembers then fills a grid without clearing it, checking the size of "values" before it
 * allocates, and a skew grid's cell is applied last, once its dimensions are set. Both handlers
 * are registered during static initialisation.
 */
#include "grid/grid_json.h"

#include <cstring>
#include <vector>

#include "grid/multi_grid.h"
#include "system/error_handler.h"

namespace KxSystem {

// Passed with its count of 10 to both generic-data calls, so a change to this list must keep that
// count in step.
const char* const KxGridJSONReservedKeys[10] = {"center", "dimensions", "gridtype", "kxhint", "resolution",
                                                "title",  "type",       "unitcell", "values", "version"};

namespace {

// A name's position is its code for both encodeGridType and decodeGridType, so reordering changes
// the codes that documents name.
constexpr const char* kGridTypeNames[] = {"Generic", "Electrostatic", "Tolv", "RegularMap", "DifferenceMap", "ET"};
constexpr int kScale5 = 100000;
constexpr int kScale8 = 100000000;

void RoundedDouble(KxJSONWriter& w, float value, int scale) {
  w.Double(KxRoundToScale(static_cast<double>(value), scale));
}

// The members both grid kinds share, from "title" to "values" (or the end),
// then the generic data.
template <class G>
void WriteCommonMembers(KxJSONWriter& w, const G& grid, const float* values, uint32_t flags) {
  // The title is copied, so escaping for kKxJSONEscapeMarkup never touches the grid's own title.
  if (grid.HasTitle()) {
    std::string title = grid.GetTitle();
    if (flags & kKxJSONEscapeMarkup) KxJSONEscape(title);
    w.Key("title");
    w.String(title.data(), static_cast<rapidjson::SizeType>(title.size()));
  }
  // Type 0 is left out; a reader that finds no "gridtype" does not call SetGridType.
  if (grid.GetGridType() != 0) {
    w.Key("gridtype");
    w.String(encodeGridType(grid.GetGridType()));
  }
  w.Key("center");
  w.StartArray();
  RoundedDouble(w, grid.GetXMid(), kScale5);
  RoundedDouble(w, grid.GetYMid(), kScale5);
  RoundedDouble(w, grid.GetZMid(), kScale5);
  w.EndArray();
  w.Key("dimensions");
  w.StartArray();
  w.Uint(grid.GetXDim());
  w.Uint(grid.GetYDim());
  w.Uint(grid.GetZDim());
  w.EndArray();
  w.Key("resolution");
  RoundedDouble(w, grid.GetSpacing(), kScale5);
  // A null values pointer leaves the member out; otherwise GetSize entries are read from it.
  if (values) {
    w.Key("values");
    w.StartArray();
    for (uint32_t i = 0, n = grid.GetSize(); i < n; ++i) RoundedDouble(w, values[i], kScale8);
    w.EndArray();
  }
  // Generic data come after every grid member, and only with kKxGridJSONGenericData.
  if (flags & kKxGridJSONGenericData) KxWriteGenericDataJSON(w, grid, KxGridJSONReservedKeys, 10, flags);
}

// A required array of exactly `n` entries, checked before anything is
// allocated for it.
const rapidjson::Value* SizedArray(const rapidjson::Value& object, const char* key, unsigned n, bool withCount) {
  // The member is required, so absence counts as an error; withCount picks whether the warning
  // also names the size found, which the unsigned-integer reader leaves out.
  const auto found = KxJSONGetArray(object, key, true);
  if (found.error || !found.value) return nullptr;
  const unsigned size = found.value->Size();
  if (size == n) return found.value;
  if (withCount)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "grid.%s must be an array of size %u, got %u instead", key, n, size);
  else
    KxErrorHandler::Warning(KxGlobalErrorHandler, "grid.%s must be an array of size %u", key, n);
  return nullptr;
}

// The scalar grid's SetValues takes a signed count and the skew grid's an unsigned one; these
// overloads let ReadMembers call either kind alike.
bool SetValuesOf(KxScalarGrid& grid, const float* values, unsigned n) {
  return grid.SetValues(values, static_cast<int>(n));
}
bool SetValuesOf(KxSkewGrid& grid, const float* values, unsigned n) { return grid.SetValues(values, n); }

template <class G>
bool ReadMembers(G& grid, const rapidjson::Value& doc, bool readGenericData) {
  // Members are read in this order and the first failure returns at once: version (required and
  // checked), optional title and gridtype, then required resolution, center, dimensions and
  // values.
  const auto version = KxJSONGetString(doc, "version", true);
  if (version.error || !KxJSONCheckVersion(version.value)) return false;
  const auto title = KxJSONGetString(doc, "title", false);
  if (title.error) return false;
  if (title.found) grid.SetTitle(title.value);
  const auto type = KxJSONGetString(doc, "gridtype", false);
  if (type.error) return false;
  // An unknown type name only warns and sets code 0; the read goes on.
  if (type.found) grid.SetGridType(decodeGridType(type.value));
  const auto resolution = KxJSONGetDouble(doc, "resolution", true);
  if (resolution.error) return false;
  float mid[3];
  unsigned dims[3];
  if (!KxJSONGetFloatArray(doc, "center", mid, 3) || !KxJSONGetUIntArray(doc, "dimensions", dims, 3)) return false;
  // The count of values the document must hold: dimensions [2, 1, 1] need 2.
  const unsigned n = dims[0] * dims[1] * dims[2];
  if (!SizedArray(doc, "values", n, true)) return false;  // before the buffer is made
  std::vector<float> values(n);
  if (!KxJSONGetFloatArray(doc, "values", values.data(), n)) return false;
  // Setters run only after every member has been read and checked, mid and dimensions before
  // spacing and values; a failing setter leaves the grid partly changed.
  if (!grid.SetMid(mid[0], mid[1], mid[2]) || !grid.SetDimensions(dims[0], dims[1], dims[2]) ||
      !grid.SetSpacing(static_cast<float>(resolution.value)) || !SetValuesOf(grid, values.data(), n))
    return false;
  return !readGenericData || KxReadGenericDataJSON(grid, doc, KxGridJSONReservedKeys, 10);
}

// The cell of a skew document, applied with the grid's dimensions as the
// interval counts.
bool ReadUnitCell(KxSkewGrid& grid, const rapidjson::Value& doc) {
  // Takes the grid's dimensions, so it must follow ReadMembers, which set them from the same
  // document.
  float cell[6];
  if (!KxJSONGetFloatArray(doc, "unitcell", cell, 6)) return false;
  return grid.SetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], grid.GetXDim(), grid.GetYDim(),
                          grid.GetZDim());
}

// Parses `text` and checks "type"; false with the warnings otherwise.
bool ParseGridDocument(rapidjson::Document& doc, const std::string& text) {
  // "type" is required and must be exactly "grid"; any other value warns and fails.
  if (!KxJSONReportParseError(doc, text)) return false;
  const auto type = KxJSONGetString(doc, "type", true);
  if (type.error) return false;
  if (type.value != "grid") {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Top level document must be \"type\":\"%s\"", "grid");
    return false;
  }
  return true;
}

template <class G>
std::string ToText(const G& grid, uint32_t flags, void (*write)(KxJSONWriter&, const G&, uint32_t)) {
  // The buffer's length is passed with its pointer, so the whole text is copied.
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  write(writer, grid, flags);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

const char* encodeGridType(unsigned code) {
  // Codes 0 to 5 name a type; 6 or more warns and writes "Generic", the name of code 0.
  if (code < std::size(kGridTypeNames)) return kGridTypeNames[code];
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: encodeGridType: %d is not a valid value, ignored",
                          static_cast<int>(code));
  return kGridTypeNames[0];
}

unsigned decodeGridType(const std::string& name) {
  // An exact, case-sensitive match: "generic" is not found, so it warns and gives 0.
  for (unsigned code = 0; code < std::size(kGridTypeNames); ++code)
    if (name == kGridTypeNames[code]) return code;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: decodeGridType: %s is not a valid value, ignored",
                          name.c_str());
  return 0;
}

bool KxJSONGetFloatArray(const rapidjson::Value& object, const char* key, float* out, unsigned n) {
  const rapidjson::Value* array = SizedArray(object, key, n, true);
  if (!array) return false;
  // Stops at the first element that is not a number, with earlier entries of out already written;
  // integer numbers are accepted and narrowed through double.
  for (unsigned i = 0; i < n; ++i) {
    const rapidjson::Value& v = (*array)[i];
    if (!v.IsNumber()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "grid.%s[%d] must be a number", key, static_cast<int>(i));
      return false;
    }
    out[i] = static_cast<float>(v.GetDouble());
  }
  return true;
}

bool KxJSONGetUIntArray(const rapidjson::Value& object, const char* key, unsigned* out, unsigned n) {
  const rapidjson::Value* array = SizedArray(object, key, n, false);
  if (!array) return false;
  for (unsigned i = 0; i < n; ++i) {
    const rapidjson::Value& v = (*array)[i];
    // IsUint rejects negative, fractional and too-large values, so a dimension of -1 or 2.5 fails
    // here.
    if (!v.IsUint()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "grid.%s[%d] must be an unsigned integer", key,
                              static_cast<int>(i));
      return false;
    }
    out[i] = v.GetUint();
  }
  return true;
}

// ---------------------------------------------------------------- writing

void KxWriteScalarGridJSONMembers(KxJSONWriter& w, const KxScalarGrid& grid, uint32_t flags) {
  // "version" always comes first after "type", and ReadMembers requires it.
  w.Key("version");
  w.String(kKxJSONVersion);
  WriteCommonMembers(w, grid, grid.GetValues(), flags);
}

void KxWriteUnitCellJSON(const KxSkewGrid& grid, KxJSONWriter& w) {
  float cell[6] = {0, 0, 0, 0, 0, 0};
  grid.GetUnitCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
  w.Key("unitcell");
  w.StartArray();
  for (float v : cell) RoundedDouble(w, v, kScale5);
  w.EndArray();
}

void KxWriteSkewGridJSONMembers(KxJSONWriter& w, const KxSkewGrid& grid, uint32_t flags) {
  w.Key("version");
  w.String(kKxJSONVersion);
  // The cell goes right after "version", before the common members.
  KxWriteUnitCellJSON(grid, w);
  // Always the values, also of a 1 x 1 x 1 grid, so that the document reads
  // back ("values" is required).
  WriteCommonMembers(w, grid, grid.GetZarbGrid().GetFloatGrids().GetValues(), flags);
}

void KxWriteScalarGridJSON(KxJSONWriter& w, const KxScalarGrid& grid, uint32_t flags) {
  w.StartObject();
  w.Key("type");
  w.String("grid");
  KxWriteScalarGridJSONMembers(w, grid, flags);
  w.EndObject();
}

void KxWriteSkewGridJSON(KxJSONWriter& w, const KxSkewGrid& grid, uint32_t flags) {
  w.StartObject();
  w.Key("type");
  w.String("grid");
  KxWriteSkewGridJSONMembers(w, grid, flags);
  w.EndObject();
}

std::string KxScalarGridToJSON(const KxScalarGrid& grid, uint32_t flags) {
  return ToText(grid, flags, &KxWriteScalarGridJSON);
}

std::string KxSkewGridToJSON(const KxSkewGrid& grid, uint32_t flags) {
  return ToText(grid, flags, &KxWriteSkewGridJSON);
}

// ---------------------------------------------------------------- reading

bool KxReadScalarGridJSON(KxScalarGrid& grid, const rapidjson::Value& document, bool readGenericData) {
  return ReadMembers(grid, document, readGenericData);
}

bool KxReadSkewGridJSON(KxSkewGrid& grid, const rapidjson::Value& document, bool readGenericData) {
  return ReadMembers(grid, document, readGenericData);
}

bool KxScalarGridFromJSON(KxScalarGrid& grid, const std::string& text) {
  rapidjson::Document doc;
  if (!ParseGridDocument(doc, text)) return false;
  // An optional lookup: a document with "unitcell" is refused before the grid is cleared, so that
  // failure leaves the grid untouched.
  const auto cell = KxJSONGetArray(doc, "unitcell", false);
  if (cell.error) return false;
  if (cell.found) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Object not a scalargrid, has a unitcell key");
    return false;
  }
  // The grid is cleared only now; a later failure leaves it cleared and partly filled.
  grid.Clear();
  return KxReadScalarGridJSON(grid, doc, true);
}

bool KxSkewGridFromJSON(KxSkewGrid& grid, const std::string& text) {
  rapidjson::Document doc;
  if (!ParseGridDocument(doc, text)) return false;
  // Required here, so a document without a cell fails before the grid is cleared.
  const auto cell = KxJSONGetArray(doc, "unitcell", true);
  if (cell.error) return false;
  grid.Clear();
  // The cell comes after the members, since ReadUnitCell takes the dimensions from the grid.
  return KxReadSkewGridJSON(grid, doc, true) && ReadUnitCell(grid, doc);
}

// ---------------------------------------------------------------- handlers

bool KxScalarGridJSONHandler::Read(KxBase&, const std::string&, const rapidjson::Value&) {
  // Reading goes to the skew grid handler, which also builds scalar grids, so this one only warns.
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Internal error, scalargrid Read handler called");
  return false;
}

bool KxScalarGridJSONHandler::ReadVector(KxBase&, const std::string&, const rapidjson::Value&, bool) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Internal error, scalargrid VRead handler called");
  return false;
}

void KxScalarGridJSONHandler::Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  // The item is cast to the holder of a KxScalarGrid, the type GetType reports for this handler.
  KxWriteScalarGridJSON(writer, static_cast<const KxBaseDataT<KxScalarGrid>&>(item).GetValue(), flags);
}

void KxScalarGridJSONHandler::WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  writer.StartArray();
  // Each element of the one JSON array is a complete grid object with its own "type".
  for (const KxScalarGrid& g : static_cast<const KxBaseDataT<std::vector<KxScalarGrid>>&>(item).GetValue())
    KxWriteScalarGridJSON(writer, g, flags);
  writer.EndArray();
}

void KxSkewGridJSONHandler::Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  KxWriteSkewGridJSON(writer, static_cast<const KxBaseDataT<KxSkewGrid>&>(item).GetValue(), flags);
}

void KxSkewGridJSONHandler::WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  writer.StartArray();
  for (const KxSkewGrid& g : static_cast<const KxBaseDataT<std::vector<KxSkewGrid>>&>(item).GetValue())
    KxWriteSkewGridJSON(writer, g, flags);
  writer.EndArray();
}

bool KxSkewGridJSONHandler::Read(KxBase& target, const std::string& key, const rapidjson::Value& value) {
  // A cell decides the kind: with it the object becomes a KxSkewGrid and without it a
  // KxScalarGrid, each stored under the tag of key.
  const auto cell = KxJSONGetArray(value, "unitcell", false);
  if (cell.error) return false;
  const uint32_t tag = KxGetTagId(key);
  if (cell.found) {
    KxSkewGrid grid;
    if (!KxReadSkewGridJSON(grid, value, true) || !ReadUnitCell(grid, value)) return false;
    return target.SetData<KxSkewGrid>(tag, std::move(grid));
  }
  KxScalarGrid grid;
  if (!KxReadScalarGridJSON(grid, value, true)) return false;
  return target.SetData<KxScalarGrid>(tag, std::move(grid));
}

namespace {

// Stores one grid of an array: the first set under the tag, later ones
// appended (several items), or into the vector (one item).
template <class G>
void StoreElement(KxBase& target, uint32_t tag, const G& grid, bool multi, bool first, std::vector<G>& all) {
  // With several items each grid goes straight to the target, the first replacing what the tag
  // held and the rest appended; otherwise it is gathered into all for one vector item.
  if (!multi)
    all.push_back(grid);
  else if (first)
    target.SetData<G>(tag, grid);
  else
    target.AddData<G>(tag, grid);
}

}  // namespace

bool KxSkewGridJSONHandler::ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array,
                                       bool multi) {
  // A first pass only checks the elements: one "unitcell" anywhere makes every element a skew
  // grid, and a malformed cell member fails before anything is stored.
  bool skew = false;
  for (const auto& element : array.GetArray()) {
    const auto cell = KxJSONGetArray(element, "unitcell", false);
    if (cell.error) return false;
    skew = skew || cell.found;
  }
  const uint32_t tag = KxGetTagId(key);
  bool first = true;
  if (!skew) {
    std::vector<KxScalarGrid> grids;
    // Reserved only when the grids are gathered into one vector.
    if (!multi) grids.reserve(array.Size());
    for (const auto& element : array.GetArray()) {
      KxScalarGrid grid;
      if (!KxReadScalarGridJSON(grid, element, true)) return false;
      StoreElement(target, tag, grid, multi, first, grids);
      first = false;
    }
    // With several items the grids are already stored, so the result is true.
    return multi || target.SetData<std::vector<KxScalarGrid>>(tag, std::move(grids));
  }
  // One working grid serves every element, as documents of several maps of
  // one cell rely on.
  KxSkewGrid working;
  std::vector<KxSkewGrid> grids;
  for (const auto& element : array.GetArray()) {
    if (KxJSONGetArray(element, "unitcell", false).found) {
      // ReadSkewGridJSON does not clear working, so a title or grid type that a later element
      // omits keeps the earlier element's value.
      if (!KxReadSkewGridJSON(working, element, true) || !ReadUnitCell(working, element)) return false;
    } else {
      KxScalarGrid grid;
      if (!KxReadScalarGridJSON(grid, element, true)) return false;
      // A scalar element replaces working through assignment from a scalar grid.
      working = grid;
    }
    // Stores working as it stands after this element.
    StoreElement(target, tag, working, multi, first, grids);
    first = false;
  }
  return multi || target.SetData<std::vector<KxSkewGrid>>(tag, std::move(grids));
}

namespace {

// Registered once while the library loads, the scalar grid handler first;
// they live as long as the library.
KxScalarGridJSONHandler scalar_grid_handler;
KxSkewGridJSONHandler skew_grid_handler;
// With &&, the skew handler is registered only when the scalar one was; the flag's value is never
// read.
[[maybe_unused]] const bool grid_handlers_registered =
    KxRegisterJSONHandler(&scalar_grid_handler) && KxRegisterJSONHandler(&skew_grid_handler);

}  // namespace

}  // namespace KxSystem
