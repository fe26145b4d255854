/*
 * Implements the grid field handlers by converting between grids and GRD file bytes through
 * in-memory streams, and between grids and the grid JSON document. Overloaded helpers choose the
 * scalar or skew call for each step. Templates over the grid type build the single and sequence
 * conversions from those helpers, so each handler method only forwards. Sequences reuse the shared
 * optional-sequence encoding, with each element's grid file bytes as its payload. Failures come
 * back as false, empty bytes or empty text, and allocation failure while streaming is caught and
 * reported as false.
 */
#include "dataflow/grid_field_types.h"

#include "dataflow/dataflow_internal.h"
#include "grid/formats/grid_file.h"
#include "grid/grid_json.h"

namespace KxData {

using namespace KxSystem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

namespace {

// The grid-kind dependent calls, by overload: reading and writing the GRD
// file, and the JSON document both ways.
bool ReadGrid(kxistream& in, KxScalarGrid& g) { return KxReadSkewGridFile(in, g, KxGridFileType::GRD); }
bool ReadGrid(kxistream& in, KxSkewGrid& g) { return KxReadGridFileInto(in, g, KxGridFileType::GRD); }
bool WriteGrid(kxostream& out, const KxScalarGrid& g) { return KxWriteSkewGridFile(out, g, KxGridFileType::GRD); }
bool WriteGrid(kxostream& out, const KxSkewGrid& g) { return KxWriteGridFileFrom(out, g, KxGridFileType::GRD); }
std::string GridJSON(const KxScalarGrid& g) { return KxScalarGridToJSON(g, kKxGridJSONWriteFlags); }
std::string GridJSON(const KxSkewGrid& g) { return KxSkewGridToJSON(g, kKxGridJSONWriteFlags); }
bool GridFromJSON(KxScalarGrid& g, const std::string& t) { return KxScalarGridFromJSON(g, t); }
bool GridFromJSON(KxSkewGrid& g, const std::string& t) { return KxSkewGridFromJSON(g, t); }

// Out is assigned only after the whole grid has been written, so a failed write leaves it as it
// was.
template <class G>
bool WriteGridBytes(const G& grid, std::string& out) {
  try {
    kxosstream stream;
    if (!WriteGrid(stream, grid)) return false;
    out = stream.str();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

template <class G>
bool ReadGridBytes(const std::string& bytes, G& grid) {
  try {
    kxisstream stream;
    return stream.open(bytes) && ReadGrid(stream, grid);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Serves as the element reader when a sequence is decoded, so a bad grid file inside a well-formed
// sequence gives an absent element instead of failing the whole decode.
template <class G>
std::optional<G> ReadGridElement(const std::string& bytes) {
  G grid;
  if (!ReadGridBytes(bytes, grid)) return std::nullopt;  // an unreadable element is absent
  return grid;
}

template <class G>
KxBytes SingleValueToBytes(const void* value) {
  std::string out;
  return WriteGridBytes(*static_cast<const G*>(value), out) ? KxBytesOf(out) : KxBytes{};
}

// Empty bytes skip the read, so the result is the JSON of a default-constructed grid.
template <class G>
std::string SingleBytesToJSON(const KxBytes& bytes) {
  G grid;
  if (!bytes.empty()) ReadGridBytes(KxStringOf(bytes), grid);  // the JSON shows what the read left
  return GridJSON(grid);
}

template <class G>
KxBytes SingleJSONToBytes(const std::string& text) {
  G grid;
  // The stored form is the GRD file written from the parsed grid, not the JSON text; text that
  // does not parse gives empty bytes.
  if (!GridFromJSON(grid, text)) return {};
  return SingleValueToBytes<G>(&grid);
}

template <class G>
KxBytes SequenceValueToBytes(const void* value) {
  return KxEncodeOptionalSequence(*static_cast<const std::vector<std::optional<G>>*>(value),
                                  [](const G& g, std::string& out) { return WriteGridBytes(g, out); });
}

// For three stored elements whose second is the null marker or an unreadable file, the result is
// "[g1,null,g3]", with each g being that grid's JSON; a malformed sequence gives empty text.
template <class G>
std::string SequenceBytesToJSON(const KxBytes& bytes) {
  std::vector<std::optional<G>> grids;
  if (!KxDecodeOptionalSequence(bytes, grids, ReadGridElement<G>)) return {};
  return KxOptionalSequenceJSON(grids, [](const G& g) { return GridJSON(g); });
}

template <class G>
KxBytes SequenceJSONToBytes(const std::string& text) {
  std::vector<std::string> elements;
  if (!KxJSONValueArrayElements(text, elements)) return {};
  std::vector<std::optional<G>> grids;
  grids.reserve(elements.size());
  // Every element is pushed as present, so a JSON null is stored as a default grid rather than the
  // null marker, unless writing that grid fails.
  for (const std::string& e : elements) {
    G grid;
    GridFromJSON(grid, e);  // a null or non-grid element stays a default grid
    grids.emplace_back(std::move(grid));
  }
  return SequenceValueToBytes<G>(&grids);
}

}  // namespace

// Each handler method forwards to the template for its kind; the template parameter selects the
// scalar or skew overloads above.
std::string KxFieldType<KxScalarGrid>::BytesToJSON(const KxBytes& b) const { return SingleBytesToJSON<KxScalarGrid>(b); }
KxBytes KxFieldType<KxScalarGrid>::JSONToBytes(const std::string& t) const { return SingleJSONToBytes<KxScalarGrid>(t); }
KxBytes KxFieldType<KxScalarGrid>::ValueToBytes(const void* v) const { return SingleValueToBytes<KxScalarGrid>(v); }
std::string KxFieldType<KxSkewGrid>::BytesToJSON(const KxBytes& b) const { return SingleBytesToJSON<KxSkewGrid>(b); }
KxBytes KxFieldType<KxSkewGrid>::JSONToBytes(const std::string& t) const { return SingleJSONToBytes<KxSkewGrid>(t); }
KxBytes KxFieldType<KxSkewGrid>::ValueToBytes(const void* v) const { return SingleValueToBytes<KxSkewGrid>(v); }

std::string KxVectorFieldType<KxScalarGrid>::BytesToJSON(const KxBytes& b) const {
  return SequenceBytesToJSON<KxScalarGrid>(b);
}
KxBytes KxVectorFieldType<KxScalarGrid>::JSONToBytes(const std::string& t) const {
  return SequenceJSONToBytes<KxScalarGrid>(t);
}
KxBytes KxVectorFieldType<KxScalarGrid>::ValueToBytes(const void* v) const {
  return SequenceValueToBytes<KxScalarGrid>(v);
}
std::string KxVectorFieldType<KxSkewGrid>::BytesToJSON(const KxBytes& b) const {
  return SequenceBytesToJSON<KxSkewGrid>(b);
}
KxBytes KxVectorFieldType<KxSkewGrid>::JSONToBytes(const std::string& t) const {
  return SequenceJSONToBytes<KxSkewGrid>(t);
}
KxBytes KxVectorFieldType<KxSkewGrid>::ValueToBytes(const void* v) const {
  return SequenceValueToBytes<KxSkewGrid>(v);
}

// Empty bytes fail at once here, whereas BytesToJSON turns them into a default grid.
bool KxGridFromFieldBytes(const KxBytes& bytes, KxScalarGrid& grid) {
  return !bytes.empty() && ReadGridBytes(KxStringOf(bytes), grid);
}
bool KxGridFromFieldBytes(const KxBytes& bytes, KxSkewGrid& grid) {
  return !bytes.empty() && ReadGridBytes(KxStringOf(bytes), grid);
}
// The caller's vector is replaced only when the whole sequence decodes.
bool KxGridsFromFieldBytes(const KxBytes& bytes, KxScalarGridVec& grids) {
  return KxDecodeOptionalSequence(bytes, grids, ReadGridElement<KxScalarGrid>);
}
bool KxGridsFromFieldBytes(const KxBytes& bytes, KxSkewGridVec& grids) {
  return KxDecodeOptionalSequence(bytes, grids, ReadGridElement<KxSkewGrid>);
}

}  // namespace KxData
