/*
 * Fills a Kx3DMolColorer with built-in colours for the scheme it already has. The fallback colour
 * is set first, then each row of one constant table is added through the AddColor overload for the
 * table's key type: integer, double or text. Residue replaces the fallback with its own. Shapely
 * takes only the first kShapelyRows rows of the residue table. Schemes with no case get only the
 * fallback.
 */
#include "chem/styles/default_colors.h"

#include <cstdint>
#include <span>

namespace KxChem {

namespace {

// Channels are 0-255 bytes passed straight to KxColor.
struct Rgb {
  uint8_t r, g, b;
};

// One key-colour pair. The key type decides which AddRows overload, and so which AddColor
// overload, receives it.
template <class K>
struct Row {
  K key;
  Rgb color;
};

using IntRow = Row<int32_t>;
using DoubleRow = Row<double>;
using TextRow = Row<const char*>;

// The default for every scheme except Residue, which sets kResidueFallback after it.
constexpr Rgb kFallback{255, 0, 128};
constexpr Rgb kResidueFallback{255, 0, 255};

// Keys rise from 0.0 to 1.0. The numeric tables below likewise list their keys in ascending order.
constexpr DoubleRow kGenericData[] = {{0.0, {255, 0, 0}}, {0.5, {255, 255, 255}}, {1.0, {0, 0, 255}}};

// Keys are residue indices: 1-20 the standard amino acids ALA ... VAL, 35-40
// the nucleotides A, C, G, I, T, U.
constexpr IntRow kAmino[] = {
    {1, {200, 200, 200}}, {2, {20, 90, 255}},   {3, {0, 220, 200}},   {4, {230, 10, 10}},
    {5, {230, 230, 0}},   {6, {0, 220, 200}},   {7, {230, 10, 10}},   {8, {235, 235, 235}},
    {9, {130, 130, 210}}, {10, {15, 130, 15}},  {11, {15, 130, 15}},  {12, {20, 90, 255}},
    {13, {230, 230, 0}},  {14, {50, 50, 170}},  {15, {220, 150, 130}}, {16, {250, 150, 0}},
    {17, {250, 150, 0}},  {18, {180, 90, 180}}, {19, {50, 50, 170}},  {20, {15, 130, 15}},
};

constexpr DoubleRow kBFactor[] = {{0.0, {0, 0, 255}},    {15.0, {0, 255, 255}}, {30.0, {255, 255, 255}},
                                  {35.0, {255, 255, 0}}, {40.0, {255, 0, 0}},   {50.0, {255, 0, 255}}};

// Chain identifiers A to N, plus a blank identifier " ".
constexpr TextRow kChain[] = {
    {"A", {183, 227, 192}}, {"B", {248, 240, 135}}, {"C", {104, 208, 221}}, {"D", {219, 186, 229}},
    {"E", {230, 136, 115}}, {"F", {217, 191, 138}}, {"G", {196, 137, 140}}, {"H", {140, 116, 134}},
    {"I", {101, 106, 120}}, {"J", {198, 217, 159}}, {"K", {222, 185, 146}}, {"L", {217, 214, 158}},
    {"M", {164, 189, 157}}, {"N", {136, 179, 161}}, {" ", {0, 255, 255}},
};

// Keyed by atomic number; unlisted elements take the default colour.
constexpr IntRow kElement[] = {
    {0, {255, 140, 255}}, {1, {255, 255, 255}}, {5, {0, 128, 128}}, {6, {180, 180, 180}},
    {7, {0, 0, 255}},     {8, {255, 0, 0}},     {9, {0, 255, 0}},   {15, {192, 0, 192}},
    {16, {255, 255, 0}},  {17, {170, 255, 0}},  {35, {170, 0, 0}},
    // alkali metals
    {3, {0, 255, 255}}, {11, {0, 255, 255}}, {19, {0, 255, 255}}, {37, {0, 255, 255}}, {55, {0, 255, 255}},
    {87, {0, 255, 255}},
    // alkaline earths
    {4, {160, 160, 255}}, {12, {160, 160, 255}}, {20, {160, 160, 255}}, {38, {160, 160, 255}},
    {56, {160, 160, 255}}, {88, {160, 160, 255}},
    // metalloids and post-transition metals
    {13, {160, 0, 66}}, {14, {160, 0, 66}}, {31, {160, 0, 66}}, {32, {160, 0, 66}}, {33, {160, 0, 66}},
    {49, {160, 0, 66}}, {50, {160, 0, 66}}, {51, {160, 0, 66}}, {52, {160, 0, 66}}, {81, {160, 0, 66}},
    {82, {160, 0, 66}}, {83, {160, 0, 66}}, {84, {160, 0, 66}},
    // transition metals
    {21, {170, 0, 255}}, {22, {170, 0, 255}}, {23, {170, 0, 255}}, {24, {170, 0, 255}}, {25, {170, 0, 255}},
    {26, {170, 0, 255}}, {27, {170, 0, 255}}, {28, {170, 0, 255}}, {29, {170, 0, 255}}, {30, {170, 0, 255}},
    {39, {170, 0, 255}}, {40, {170, 0, 255}}, {41, {170, 0, 255}}, {42, {170, 0, 255}}, {43, {170, 0, 255}},
};

constexpr DoubleRow kFormalCharge[] = {{-4.0, {0, 0, 255}}, {0.0, {255, 255, 255}}, {4.0, {255, 0, 0}}};
constexpr DoubleRow kOccupancy[] = {{0.0, {255, 255, 255}}, {1.0, {0, 0, 255}}};
constexpr DoubleRow kPartialCharge[] = {{-1.0, {255, 0, 0}}, {0.0, {255, 255, 255}}, {1.0, {0, 0, 255}}};
constexpr DoubleRow kProteinSequence[] = {
    {0.0, {0, 0, 255}}, {0.33, {0, 255, 0}}, {0.5, {255, 255, 0}}, {1.0, {255, 0, 0}}};

// The first 20 rows (amino acids) are also the "shapely" table.
constexpr IntRow kResidue[] = {
    {1, {140, 255, 140}}, {2, {0, 0, 128}},     {3, {255, 124, 112}}, {4, {160, 0, 66}},
    {5, {255, 255, 112}}, {6, {255, 76, 76}},   {7, {102, 0, 0}},     {8, {255, 255, 255}},
    {9, {112, 112, 255}}, {10, {0, 128, 0}},    {11, {69, 94, 69}},   {12, {71, 71, 184}},
    {13, {184, 160, 66}}, {14, {83, 76, 66}},   {15, {64, 64, 64}},   {16, {255, 112, 66}},
    {17, {170, 85, 0}},   {18, {79, 70, 0}},    {19, {140, 112, 76}}, {20, {255, 140, 255}},
    {35, {160, 160, 255}}, {36, {255, 140, 75}}, {37, {255, 112, 112}}, {39, {160, 255, 160}},
    {40, {160, 255, 160}},
};
// Shapely uses kResidue's first 20 rows, the amino acids. Reordering or inserting rows before them
// changes Shapely too.
constexpr size_t kShapelyRows = 20;

constexpr TextRow kAltLocation[] = {{"A", {255, 0, 0}},   {"B", {0, 255, 0}},   {"C", {0, 0, 255}},
                                    {"D", {255, 255, 0}}, {"E", {192, 0, 192}}, {"F", {0, 255, 255}}};

// Keyed by the secondary-structure code of the residue record.
constexpr IntRow kSecondaryStructure[] = {{8, {255, 0, 0}}, {16, {160, 160, 255}}, {32, {255, 255, 0}}};

constexpr DoubleRow kResidueHydrophobicity[] = {
    {-2.5, {0, 0, 255}}, {0.0, {255, 255, 255}}, {2.5, {100, 50, 0}}};

constexpr DoubleRow kElectrostatic[] = {{-7.0, {255, 0, 0}}, {0.0, {255, 255, 255}}, {10.0, {0, 0, 255}}};

KxColor ToColor(const Rgb& c) { return KxColor(c.r, c.g, c.b); }

// Each row goes to AddColor in table order.
void AddRows(Kx3DMolColorer& colorer, std::span<const IntRow> rows) {
  for (const IntRow& row : rows) colorer.AddColor(row.key, ToColor(row.color));
}
void AddRows(Kx3DMolColorer& colorer, std::span<const DoubleRow> rows) {
  for (const DoubleRow& row : rows) colorer.AddColor(row.key, ToColor(row.color));
}
void AddRows(Kx3DMolColorer& colorer, std::span<const TextRow> rows) {
  // Each text key is copied into a std::string for AddColor.
  for (const TextRow& row : rows) colorer.AddColor(std::string(row.key), ToColor(row.color));
}

}  // namespace

// SetDefaultColor runs before the switch, so the Residue case can replace the fallback.
void KxSetDefaultColors(Kx3DMolColorer& colorer) {
  namespace S = KxColorScheme;
  colorer.SetDefaultColor(ToColor(kFallback));
  switch (colorer.GetScheme()) {
    case S::GenericData: AddRows(colorer, kGenericData); break;
    case S::Amino: AddRows(colorer, kAmino); break;
    case S::BFactor: AddRows(colorer, kBFactor); break;
    case S::Chain: AddRows(colorer, kChain); break;
    case S::Element: AddRows(colorer, kElement); break;
    case S::FormalCharge: AddRows(colorer, kFormalCharge); break;
    case S::Occupancy: AddRows(colorer, kOccupancy); break;
    case S::PartialCharge: AddRows(colorer, kPartialCharge); break;
    case S::ProteinSequence: AddRows(colorer, kProteinSequence); break;
    case S::Residue:
      colorer.SetDefaultColor(ToColor(kResidueFallback));
      AddRows(colorer, kResidue);
      break;
    // A span over the first kShapelyRows rows of kResidue, not a separate table.
    case S::Shapely: AddRows(colorer, std::span<const IntRow>(kResidue, kShapelyRows)); break;
    case S::AltLocation: AddRows(colorer, kAltLocation); break;
    case S::SecondaryStructure: AddRows(colorer, kSecondaryStructure); break;
    case S::ResidueHydrophobicity: AddRows(colorer, kResidueHydrophobicity); break;
    case S::Electrostatic: AddRows(colorer, kElectrostatic); break;
    // Any other scheme adds no rows and keeps kFallback as its only colour.
    default: break;
  }
}

}  // namespace KxChem
