#pragma once
// Shared by the JSON molecule reader and writer: the member names that are
// not generic data, per object kind, sorted by bytes for binary search.
#include <cstddef>
#include <memory>

#include "chem/molecule/mol_base.h"

namespace KxChem::json_mol {

inline constexpr const char* kMolReserved[] = {
    "atomdefaults", "atoms",  "bonddefaults", "bonds", "conformers", "kxhint", "perceived", "residues",
    "rxn",          "sddata", "smiles",       "styles", "title",     "type",   "version",
};
inline constexpr const char* kAtomReserved[] = {
    "alternatelocation", "anisou",   "atno",       "bfactor",   "chain",        "chiral",   "formalcharge",
    "fragment",          "hetero",   "imphcount",  "insert",    "isotope",      "kxhint",   "mapidx",
    "model",             "name",     "occupancy",  "partialcharge", "resindex", "resname",  "resnumber",
    "rxnrole",           "secondary", "serialnumber", "stereo",
};
inline constexpr const char* kBondReserved[] = {"aromatic", "atoms", "chiral", "kxhint", "order", "ring", "stereo"};
inline constexpr const char* kConfReserved[] = {"active", "coords", "dimension", "groups", "kxhint", "sddata", "title"};

inline constexpr size_t kMolReservedCount = sizeof(kMolReserved) / sizeof(kMolReserved[0]);
inline constexpr size_t kAtomReservedCount = sizeof(kAtomReserved) / sizeof(kAtomReserved[0]);
inline constexpr size_t kBondReservedCount = sizeof(kBondReserved) / sizeof(kBondReserved[0]);
inline constexpr size_t kConfReservedCount = sizeof(kConfReserved) / sizeof(kConfReserved[0]);

// The "perceived" flag names and their bits, in writing order.
struct PerceivedName {
  const char* name;
  unsigned bit;
};
inline constexpr PerceivedName kPerceivedNames[] = {
    {"atombondrings", 0x1}, {"aromaticity", 0x2}, {"atomstereo", 0x4},
    {"bondstereo", 0x8},    {"chiral", 0x10},     {"secondarystructure", 0x200},
};

// Built-in member defaults and ranges.
inline constexpr unsigned kMaxAtno = 119;
inline constexpr unsigned kMaxIsotope = 512;
inline constexpr unsigned kMaxImpH = 9;
inline constexpr int kMaxCharge = 32;
inline constexpr double kMaxPartialCharge = 32.0;
inline constexpr unsigned kMaxBondOrder = 4;
inline constexpr unsigned kInvalidStereo = 65;
inline constexpr int kCoordScale = 100000;  // coordinates, occupancy, B-factor: 5 decimals

// Generic-data tag "KxBondStereo": wedge, hash, wavy and either-double marks.
inline constexpr unsigned kBondMarkTag = 55;

// The reference atom of one end of a double bond: among the neighbours of
// `atom` other than `partner`, heavy atoms before hydrogens, then the lowest
// index; null when there is none.
inline KxAtomBase* BondReference(const KxAtomBase& atom, const KxAtomBase* partner) {
  KxAtomBase* best = nullptr;
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* n = it->CurrentPtr();
    if (n == partner) continue;
    if (!best) {
      best = n;
      continue;
    }
    const bool nh = n->GetAtomicNum() == 1, bh = best->GetAtomicNum() == 1;
    if (nh != bh ? !nh : n->GetIdx() < best->GetIdx()) best = n;
  }
  return best;
}

}  // namespace KxChem::json_mol
