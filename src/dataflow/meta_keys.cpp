/*
 * Builds the fixed key-name vocabulary and answers questions about ids: their names, kinds and
 * exclusivity. BuildKeyTable expands a list of groups, each a 16-bit group id, a dotted prefix and
 * a list of words, into a map from id to full name. KxMetaKeyTable and KxRecordFlagKeyTable hold
 * their maps as function-local statics. Name and id lookups ask the key table before the record
 * flag table. Kind and mask answers use only the id's bit patterns, not the tables, so an id
 * absent from both tables can still have a kind.
 */
#include "dataflow/meta_keys.h"

#include <array>
#include <initializer_list>
#include <string_view>

namespace KxData {

namespace {

// One group of the vocabulary. Each word becomes a key whose index is firstIndex plus the word's
// position, or, when firstIndex is 0, the entry of kRelationIndices at that position.
struct KeyGroup {
  uint32_t group;           // upper 16 bits of the group id
  std::string_view prefix;  // dotted, with the trailing dot
  std::initializer_list<std::string_view> words;
  uint16_t firstIndex = 1;
};

// Indices of "Relations." where the vocabulary leaves gaps (1, 6 and 11).
constexpr std::array<uint16_t, 13> kRelationIndices = {2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16};

// Example: "Hints.Chem." has group 0x0501 and SMILES is its second word, so its index is 1 + 1 = 2
// and its id is 0x0501 << 16 | 2 = 0x05010002. Relations words take kRelationIndices in order, so
// the thirteenth word, SplitFrom, gets 16 and id 0x07000010. The group's 13 words match the
// array's 13 entries, and k must never pass them.
std::map<uint32_t, std::string> BuildKeyTable() {
  static const KeyGroup groups[] = {
      {0x0200, "Annotation.", {"Description", "Author", "Comments"}},
      {0x0300, "Source.", {"ID", "JobID", "ServiceID", "Version", "Query"}},
      {0x0400,
       "Flags.",
       {"ID", "Deprecated", "Range", "Categorical", "Ordinal", "Invalid", "Readonly", "DoNotSave", "Independent",
        "Experimental", "Calculated", "SDData", "GenericData", "PDBData", "UserCreated", "Optional", "Predicted"}},
      {0x0500,
       "Hints.",
       {"Image", "Image_SVG", "Image_PNG", "Image_JPG", "Date", "URL", "ImageURL", "LargerValuesBetter",
        "SmallerValuesBetter", "ShardID"}},
      {0x0501,
       "Hints.Chem.",
       {"PrimaryMol", "SMILES", "SMARTS", "Protein", "Receptor", "Conformer", "Reaction", "Markush", "FingerPrint",
        "SelectivityTarget", "PrimaryTarget", "Ligand", "Query", "MolReference", "ProteinSequence", "DNASequence",
        "RNASequence", "InChi", "InChiKey", "CalvettaMolURL", "ChemicalName", "RotorOffsetCompression", "GraphMol",
        "Virtual", "VirtualID", "CXSMILES"}},
      {0x0600,
       "Display.",
       {"Hidden", "AsMean", "AsRange", "Precision1", "Precision2", "Precision3", "Precision4", "PreferLog",
        "ColorBy", "MarkerBy", "SizeBy", "XAxis", "YAxis", "Rating", "HiddenFrom3D", "HiddenFromSpreadsheet",
        "HiddenFromPlot", "HiddenFromTileView", "HiddenByDefault"}},
      {0x0601, "Display.Chem.", {"AsDepiction"}},
      {0x0602, "Display.Values.", {"Priority", "Precision"}},
      {0x0700,
       "Relations.",
       {"ErrorsFor", "ChildOf", "UnitsFor", "DetailsFor", "MeanFor", "GroupID", "ReplacedBy", "AppliesTo",
        "CommentFor", "MeasurementUpperLimitFor", "MeasurementLowerLimitFor", "QualifierFor", "SplitFrom"},
       0},  // indices from kRelationIndices
      {0x0701,
       "Relations.Chem.",
       {"MolDataFor", "ConfDataFor", "AtomDataFor", "BondDataFor", "LigandFor", "ReceptorFor", "QueryFor"}},
      {0x0801, "Units.Concentration.", {"M", "mM", "uM", "nM", "mg_per_kg", "ng_per_ml", "ppm", "ppb"}},
      {0x0802, "Units.Energy.", {"Cal", "kCal", "J", "kJ", "Hartree", "eV", "kCal_per_mol", "kJ_per_mol", "kT", "RT"}},
      {0x0803, "Units.Length.", {"m", "mm", "um", "nm", "Ang", "Bohr"}},
      {0x0804, "Units.Time.", {"s", "ms", "us", "ns", "ps", "fs", "days", "min", "hours"}},
      {0x0805, "Units.Mass.", {"kg", "g", "mg", "ug", "ng", "Da"}},
      {0x0806, "Units.Volume.", {"l", "ml", "ul", "nl", "A3"}},
      {0x0807, "Units.Frequency.", {"Hz", "kHz", "MHz", "GHz", "THz", "Recip_cm"}},
      {0x0808, "Units.Temp.", {"C", "F", "K"}},
      {0x0809, "Units.Entropy.", {"kCal_per_mol_K", "kJ_per_mol_K"}},
      {0x080A, "Units.Velocity.", {"m_per_s", "A_per_ps"}},
      {0x080B, "Units.Density.", {"e_per_A3", "n_per_A3", "item_per_m3", "item_per_cm3"}},
      {0x080C, "Units.Amount.", {"Mol", "Item"}},
      {0x080D, "Units.Charge.", {"Coulomb", "PlanckCharge"}},
      {0x080E, "Units.Angle.", {"rad", "deg"}},
      {0x080F,
       "Units.Force.",
       {"N", "dyn", "H_per_Bohr", "eV_per_A", "kJ_per_mol_rad", "kJ_per_mol_nm", "kJ_per_mol_A", "kCal_per_mol_rad",
        "kCal_per_mol_nm", "kCal_per_mol_A"}},
      {0x0810, "Units.Power.", {"W"}},
      {0x0811, "Units.Current.", {"A", "mA", "uA"}},
      {0x0812, "Units.ElectricalPotential.", {"V"}},
      {0x0813, "Units.MagneticField.", {"T", "G"}},
      {0x0814, "Units.Pressure.", {"Pa", "kPa", "bar", "atm", "mmHg", "tor"}},
      {0x0815, "Units.DipoleMoment.", {"D", "statCm"}},
      {0x0900, "Limits.", {"Lower", "Upper"}},
      {0x0A00, "Constraints.", {"AllowedValues", "Limits"}},
  };
  std::map<uint32_t, std::string> table;
  for (const KeyGroup& g : groups) {
    uint32_t k = 0;
    for (std::string_view word : g.words) {
      const uint32_t index = g.firstIndex == 0 ? kRelationIndices[k] : g.firstIndex + k;
      ++k;
      std::string name(g.prefix);
      name += word;
      table.emplace(g.group << 16 | index, std::move(name));  // an id already present keeps its first name
    }
  }
  return table;
}

// The first pass tests exact matches, so a key that is itself a bare family id, such as
// 0x08000000, yields the full mask rather than the family mask. The second pass compares id's top
// byte with the keys, which can only hit keys that are zero below the top byte. For example,
// 0x08020004 masks to 0x08000000 and gets 0xFF000000, while 0x05010002 masks to 0x05000000, equals
// neither record key, and gets 0.
uint32_t ExclusiveMask(uint32_t id, std::initializer_list<uint32_t> keys) {
  for (uint32_t k : keys)
    if (k == id) return 0xFFFFFFFFu;
  for (uint32_t k : keys)
    if (k == (id & 0xFF000000u)) return 0xFF000000u;
  return 0;
}

// Compares only the upper 16 bits of id and of each group. Every index in a group therefore shares
// the group's kind, including indices the table leaves out, such as the Relations gaps.
bool InGroups(uint32_t id, std::initializer_list<uint32_t> groups) {
  for (uint32_t g : groups)
    if ((id & 0xFFFF0000u) == (g & 0xFFFF0000u)) return true;
  return false;
}

}  // namespace

// Built on the first call. The language serializes concurrent first calls to a function-local
// static, and later calls only read it.
const std::map<uint32_t, std::string>& KxMetaKeyTable() {
  static const std::map<uint32_t, std::string> table = BuildKeyTable();
  return table;
}

const std::map<uint32_t, std::string>& KxRecordFlagKeyTable() {
  static const std::map<uint32_t, std::string> table = {
      {0x01000001u, "Flags.ID"}, {0x01000002u, "Flags.Annotation"}, {0x01000003u, "Flags.IsSchema"}};
  return table;
}

// Uses a map lookup in each table in turn and returns the first hit.
std::string KxMetaKeyName(uint32_t id) {
  for (const auto* table : {&KxMetaKeyTable(), &KxRecordFlagKeyTable()}) {
    const auto it = table->find(id);
    if (it != table->end()) return it->second;
  }
  return {};
}

// Scans each map linearly in id order. Because "Flags.ID" appears in both tables, this returns
// 0x04000001 for that name and never 0x01000001.
uint32_t KxMetaKeyId(const std::string& name) {
  for (const auto* table : {&KxMetaKeyTable(), &KxRecordFlagKeyTable()})
    for (const auto& [id, text] : *table)
      if (text == name) return id;
  return 0;
}

uint32_t KxMetaExclusiveMask(uint32_t id) { return ExclusiveMask(id, {0x08000000u}); }

// Both keys are full ids, so only exact matches get a mask; every other id in families 5 and 4
// gets 0.
uint32_t KxRecordExclusiveMask(uint32_t id) { return ExclusiveMask(id, {0x05010001u, 0x04000001u}); }

// Int is the Display.Values group (Priority, Precision), double is the Limits group, and string is
// Annotation, Source, Relations, Relations.Chem and the record flag group 0x0100. Ids of any other
// group, such as Constraints, Hints, Display or Units, have no kind, so every typed Set or Add
// ignores them.
bool KxMetaIsIntKey(uint32_t id) { return InGroups(id, {0x06020000u}); }
bool KxMetaIsDoubleKey(uint32_t id) { return InGroups(id, {0x09000000u}); }
bool KxMetaIsStringKey(uint32_t id) {
  return InGroups(id, {0x02000000u, 0x03000000u, 0x07000000u, 0x07010000u, 0x01000000u});
}

}  // namespace KxData
