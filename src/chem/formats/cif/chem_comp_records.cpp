// Component records from a molecule's residues and their CIF loops.
#include "chem/formats/cif/chem_comp_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/cif_metadata.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/cip.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxTrim;

namespace {

std::vector<KxAtomBase*> AllAtoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  out.reserve(mol.NumAtoms());
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it && it->IsValid(); it->Next())
    out.push_back(&it->Current());
  return out;
}

// The record that represents each residue name.
std::map<std::string, KxResidue> Representatives(const std::vector<KxAtomBase*>& atoms) {
  struct Run {
    KxResidue residue;
    size_t count;
  };
  std::vector<Run> runs;
  for (KxAtomBase* atom : atoms) {
    const KxResidue& r = KxAtomGetResidue(*atom);
    if (!runs.empty() && runs.back().residue == r) ++runs.back().count;
    else runs.push_back({r, 1});
  }
  // A run of default records counts with the run that follows it.
  const KxResidue& none = KxGetDefaultResidue();
  std::vector<Run> merged;
  size_t carried = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].residue == none && i + 1 < runs.size()) {
      carried += runs[i].count;
      continue;
    }
    merged.push_back({runs[i].residue, runs[i].count + carried});
    carried = 0;
  }
  std::map<std::string, std::pair<KxResidue, size_t>> best;
  for (const Run& run : merged) {
    auto found = best.find(run.residue.name);
    if (found == best.end()) best.emplace(run.residue.name, std::make_pair(run.residue, run.count));
    else if (run.count > found->second.second) found->second = {run.residue, run.count};
  }
  std::map<std::string, KxResidue> out;
  for (auto& [name, entry] : best) out.emplace(name, std::move(entry.first));
  return out;
}

KxCIFBondType TypeOfOrder(unsigned int order) {
  switch (order) {
    case 1: return KxCIFBondType::Single;
    case 2: return KxCIFBondType::Double;
    case 3: return KxCIFBondType::Triple;
    default: return KxCIFBondType::Unspec;
  }
}

// 'R' or 'S' for a stereocentre with stored stereo that the CIP ranking
// orders, else 0.
char StereoLabel(const KxMolBase& mol, KxAtomBase& atom) {
  if (!atom.HasStereoSpecified(KxAtomStereoTag)) return 0;
  std::vector<KxAtomBase*> ordered;
  bool flip = false;
  // The ranking reads the molecule but takes it as it may change it.
  if (!KxGetCIPNeighbourOrder(const_cast<KxMolBase&>(mol), atom, ordered, flip)) return 0;
  unsigned int value = atom.GetStereo(ordered, KxAtomStereoTag);
  if (value != KxStereo::Left && value != KxStereo::Right) return 0;
  if (flip) value = value == KxStereo::Left ? KxStereo::Right : KxStereo::Left;
  return value == KxStereo::Left ? 'S' : 'R';
}

// The record of the residue `rep` made of `members`, its atoms. With
// `labels` (or coordinates asked for and all 0) the stereocentres state
// their R/S labels.
KxCIFChemComp RecordOf(const KxMolBase& mol, const std::vector<KxAtomBase*>& members, const KxResidue& rep,
                       bool withCoordinates, bool labels) {
  KxCIFChemComp comp;
  comp.name = KxTrim(rep.name);
  const std::string label = KxGetResidueLabel(rep, " ");
  for (KxAtomBase* atom : members) {
    KxCIFChemCompAtom a;
    a.id = KxTrim(atom->GetName());
    a.alt_id = " ";
    const char* symbol = KxGetAtomicSymbol(atom->GetAtomicNum());
    a.symbol = symbol ? symbol : "";
    a.atomic_number = static_cast<int>(atom->GetAtomicNum());
    a.charge = static_cast<float>(atom->GetFormalCharge());
    if (withCoordinates) {
      mol.GetCoords(atom, a.xyz);
      bool nonFinite = false;  // the writers warn
      for (double& c : a.xyz) c = KxFiniteCoordinate(c, nonFinite);
      if (a.xyz[0] != 0.0 || a.xyz[1] != 0.0 || a.xyz[2] != 0.0) comp.has_coordinates = true;
    }
    comp.atoms.push_back(std::move(a));
  }
  // A record of a molecule without coordinates has no geometry to read
  // stereo from: its centres state their R/S labels, ranked as the reader
  // ranks them (KxSetStereoFromCIP).
  if (labels || (withCoordinates && !comp.has_coordinates))
    for (size_t i = 0; i < members.size(); ++i) comp.atoms[i].stereo = StereoLabel(mol, *members[i]);
  // Bond rows name atoms by name alone: a name that two atoms of the record
  // share, other than as alternate locations of one atom, would wire its
  // bonds to either atom on reading (bonds of 3 to 8 angstrom, charges
  // made up). Those bonds stay out, with a word, and reading perceives
  // them from the coordinates.
  std::set<std::string> repeated;
  {
    std::set<std::pair<std::string, char>> seen;
    for (KxAtomBase* atom : members) {
      const char alt = KxAtomGetResidue(*atom).alternate_location;
      std::string name = KxTrim(atom->GetName());
      if (!seen.emplace(name, alt).second && repeated.insert(name).second)
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Atom name %s repeats in residue %s: its bonds are left out of the component record",
                                name.c_str(), comp.name.c_str());
    }
  }
  std::set<std::pair<std::string, std::string>> taken;
  for (KxAtomBase* atom : members) {
    const std::string first = KxTrim(atom->GetName());
    if (repeated.count(first) != 0) continue;
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(atom->GetBonds()); it && it->IsValid(); it->Next()) {
      KxBondBase& bond = it->Current();
      KxAtomBase* nbr = bond.GetNbr(atom);
      if (!nbr || KxGetResidueLabel(KxAtomGetResidue(*nbr), " ") != label) continue;
      const std::string second = KxTrim(nbr->GetName());
      if (repeated.count(second) != 0) continue;
      if (taken.count({first, second}) || taken.count({second, first})) continue;
      taken.insert({first, second});
      KxCIFChemCompBond b;
      b.atom1 = first;
      b.atom2 = second;
      b.type = TypeOfOrder(bond.GetOrder());
      b.aromatic = bond.IsAromatic();
      b.distance = KxGetDistance(mol, atom, nbr);
      comp.bonds.push_back(std::move(b));
    }
  }
  return comp;
}

KxCIFChemComp MakeRecord(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, const KxResidue& rep,
                         bool withCoordinates) {
  std::vector<KxAtomBase*> members;
  for (KxAtomBase* atom : atoms) {
    // Called once per residue name over all atoms: the residue number rules
    // out nearly every other residue before the whole record is compared.
    if (!KxHasResidue(*atom)) continue;
    const KxResidue& own = KxAtomGetResidue(*atom);
    if (own.residue_number != rep.residue_number || !(own == rep)) continue;
    members.push_back(atom);
  }
  return RecordOf(mol, members, rep, withCoordinates, false);
}

// The loop of `block` whose first tag is `first`, made with `tags` when the
// block has none.
KxCIFTextItem& Loop(KxCIFTextBlock& block, const std::vector<std::string>& tags) {
  for (KxCIFTextItem& item : block.items)
    if (item.is_loop && item.tags == tags) return item;
  KxCIFTextItem loop;
  loop.is_loop = true;
  loop.tags = tags;
  block.items.push_back(std::move(loop));
  return block.items.back();
}

void Append(KxCIFTextItem& loop, std::string value) {
  KxFormatCIFValue(value, KxCIFValueWidth);
  loop.values.push_back(std::move(value));
}

std::string Number(double v, const char* format) {
  if (!std::isfinite(v)) return "?";
  char text[48];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

unsigned int RecordOrderOf(KxCIFBondType type) {
  switch (type) {
    case KxCIFBondType::Single: return 1;
    case KxCIFBondType::Double: return 2;
    case KxCIFBondType::Triple: return 3;
    default: return 0;
  }
}

using NamePair = std::pair<std::string, std::string>;

NamePair Ordered(const std::string& a, const std::string& b) { return a < b ? NamePair(a, b) : NamePair(b, a); }

// The record bonds whose order one residue of the record's name (a run of
// atoms with equal records) does not have, or which it lacks: the record
// would give the residue another molecule on reading.
void FindDisagreeing(const std::vector<KxAtomBase*>& run, const std::map<NamePair, unsigned int>& recordOrders,
                     std::set<NamePair>& disagreeing) {
  std::map<std::string, KxAtomBase*> byName;
  for (KxAtomBase* atom : run)
    if (!byName.emplace(KxTrim(atom->GetName()), atom).second) return;  // alternate locations: left as they are
  for (const auto& [pair, order] : recordOrders) {
    if (disagreeing.count(pair) != 0) continue;
    const auto a = byName.find(pair.first);
    const auto b = byName.find(pair.second);
    if (a == byName.end() || b == byName.end()) continue;
    const KxBondBase* bond = a->second->GetBond(b->second);
    if (bond == nullptr || bond->GetOrder() != order) disagreeing.insert(pair);
  }
}

// The runs of consecutive atoms with equal residue records, in atom order.
std::vector<std::vector<KxAtomBase*>> ResidueRuns(const std::vector<KxAtomBase*>& atoms) {
  std::vector<std::vector<KxAtomBase*>> runs;
  for (KxAtomBase* atom : atoms) {
    if (!KxHasResidue(*atom)) continue;
    if (runs.empty() || !(KxAtomGetResidue(*runs.back().front()) == KxAtomGetResidue(*atom))) runs.emplace_back();
    runs.back().push_back(atom);
  }
  return runs;
}

// The atom's name without surrounding blanks and tabs, as KxTrim gives it,
// without a copy.
std::string_view Trimmed(const KxAtomBase& atom) {
  std::string_view name = atom.GetName();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

// The atoms of the other residues of each record's name that its residue
// lacks (by name), with their bonds, and a record for a name that only
// residues equal to the default record hold (which Representatives counts
// with the run after them): a residue whose atoms the records did not
// hold got none of their bonds on reading, and their orders and charges
// were left to perception (a ligand cut into two residues of one name, the
// second of other atoms, read back as another molecule). Bonds between
// names that the record's residue holds stay its own: FitRecords leaves
// out those the residues disagree on.
void AddAtomsOfOtherResidues(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms,
                             std::map<std::string, KxResidue>& reps, std::map<std::string, KxCIFChemComp>& records,
                             bool withCoordinates) {
  std::map<std::string, std::set<std::string, std::less<>>> ids;
  for (const auto& [name, record] : records)
    for (const KxCIFChemCompAtom& a : record.atoms) ids[name].insert(a.id);
  for (const std::vector<KxAtomBase*>& run : ResidueRuns(atoms)) {
    const KxResidue& residue = KxAtomGetResidue(*run.front());
    const auto rep = reps.find(residue.name);
    if (rep == reps.end()) {
      reps.emplace(residue.name, residue);
      KxCIFChemComp& made = records[residue.name] = RecordOf(mol, run, residue, withCoordinates, false);
      for (const KxCIFChemCompAtom& a : made.atoms) ids[residue.name].insert(a.id);
      continue;
    }
    if (residue == rep->second) continue;
    std::set<std::string, std::less<>>& known = ids[residue.name];
    if (std::all_of(run.begin(), run.end(), [&](const KxAtomBase* a) { return known.count(Trimmed(*a)) != 0; }))
      continue;
    const KxCIFChemComp other = RecordOf(mol, run, residue, withCoordinates, false);
    KxCIFChemComp& into = records[residue.name];
    std::set<std::string> added;
    for (const KxCIFChemCompAtom& a : other.atoms)
      if (known.insert(a.id).second) {
        added.insert(a.id);
        into.atoms.push_back(a);
        into.has_coordinates = into.has_coordinates || other.has_coordinates;
      }
    for (const KxCIFChemCompBond& b : other.bonds)
      if (added.count(b.atom1) != 0 || added.count(b.atom2) != 0) into.bonds.push_back(b);
  }
}

std::vector<KxCIFChemComp> MakeRecords(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms,
                                       bool withCoordinates) {
  std::vector<KxCIFChemComp> out;
  std::map<std::string, KxResidue> reps = Representatives(atoms);
  if (reps.empty()) {
    out.emplace_back();
    out.back().name = KxGetDefaultResidue().name;
    return out;
  }
  std::map<std::string, KxCIFChemComp> byName;
  for (const auto& [name, rep] : reps) byName.emplace(name, MakeRecord(mol, atoms, rep, withCoordinates));
  AddAtomsOfOtherResidues(mol, atoms, reps, byName, withCoordinates);
  out.reserve(byName.size());
  for (auto& entry : byName) out.push_back(std::move(entry.second));
  return out;
}

}  // namespace

std::vector<KxCIFChemComp> KxMolToChemCompRecords(const KxMolBase& mol, bool withCoordinates) {
  return MakeRecords(mol, AllAtoms(mol), withCoordinates);
}

namespace {

// Leaves out of `records` each bond that some residue of its name (a run of
// `atoms` with equal records) lacks or has with another order.
void FitRecords(const std::vector<KxAtomBase*>& atoms, std::vector<KxCIFChemComp>& records) {
  std::map<std::string, size_t> byName;
  std::vector<std::map<NamePair, unsigned int>> orders(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    byName.emplace(records[i].name, i);
    for (const KxCIFChemCompBond& b : records[i].bonds) orders[i][Ordered(b.atom1, b.atom2)] = RecordOrderOf(b.type);
  }
  std::vector<std::set<NamePair>> disagreeing(records.size());
  std::vector<KxAtomBase*> run;
  auto fit = [&] {
    if (run.empty() || !KxHasResidue(*run.front())) return;
    const auto found = byName.find(KxTrim(KxAtomGetResidue(*run.front()).name));
    if (found != byName.end()) FindDisagreeing(run, orders[found->second], disagreeing[found->second]);
  };
  for (KxAtomBase* atom : atoms) {
    if (!run.empty() && !(KxAtomGetResidue(*run.front()) == KxAtomGetResidue(*atom))) {
      fit();
      run.clear();
    }
    run.push_back(atom);
  }
  fit();
  // A bond on which the residues of a name disagree (which oxygen of a
  // phosphate or carboxylate carries the double bond, which nitrogen of a
  // guanidinium) is no part of what the name says: each residue then has
  // it from its coordinates and charges, as it had when it was read.
  for (size_t i = 0; i < records.size(); ++i) {
    if (disagreeing[i].empty()) continue;
    std::vector<KxCIFChemCompBond>& bonds = records[i].bonds;
    bonds.erase(std::remove_if(bonds.begin(), bonds.end(),
                               [&](const KxCIFChemCompBond& b) {
                                 return disagreeing[i].count(Ordered(b.atom1, b.atom2)) != 0;
                               }),
                bonds.end());
  }
}

// `from`, a record of one residue, merged into `into`, the record of its
// name: atoms and bonds that `into` lacks are added; a stereo label or a
// bond order on which the two differ is marked in `conflicts` and `split`.
void MergeRecord(KxCIFChemComp& into, const KxCIFChemComp& from, std::set<std::string>& conflicts,
                 std::set<NamePair>& split) {
  std::map<std::string, size_t> atomAt;
  for (size_t i = 0; i < into.atoms.size(); ++i) atomAt.emplace(into.atoms[i].id, i);
  for (const KxCIFChemCompAtom& a : from.atoms) {
    const auto found = atomAt.find(a.id);
    if (found == atomAt.end()) {
      atomAt.emplace(a.id, into.atoms.size());
      into.atoms.push_back(a);
    } else if (into.atoms[found->second].stereo != a.stereo) {
      conflicts.insert(a.id);
    }
  }
  std::map<NamePair, size_t> bondAt;
  for (size_t i = 0; i < into.bonds.size(); ++i) bondAt.emplace(Ordered(into.bonds[i].atom1, into.bonds[i].atom2), i);
  for (const KxCIFChemCompBond& b : from.bonds) {
    const NamePair pair = Ordered(b.atom1, b.atom2);
    const auto found = bondAt.find(pair);
    if (found == bondAt.end()) {
      bondAt.emplace(pair, into.bonds.size());
      into.bonds.push_back(b);
    } else if (into.bonds[found->second].type != b.type) {
      split.insert(pair);
    }
  }
}

}  // namespace

std::vector<KxCIFChemComp> KxMolToFittedChemCompRecords(const KxMolBase& mol, bool withCoordinates) {
  const std::vector<KxAtomBase*> atoms = AllAtoms(mol);
  std::vector<KxCIFChemComp> records = MakeRecords(mol, atoms, withCoordinates);
  FitRecords(atoms, records);
  return records;
}

std::vector<KxCIFChemComp> KxMolToDrawingChemCompRecords(const KxMolBase& mol, bool labels) {
  const std::vector<KxAtomBase*> atoms = AllAtoms(mol);
  std::map<std::string, KxCIFChemComp> byName;  // stored names, in byte order as MakeRecords has them
  std::map<std::string, std::set<std::string>> conflicts;
  std::map<std::string, std::set<NamePair>> split;
  for (const std::vector<KxAtomBase*>& run : ResidueRuns(atoms)) {
    const KxResidue& residue = KxAtomGetResidue(*run.front());
    KxCIFChemComp record = RecordOf(mol, run, residue, false, labels);
    const auto made = byName.try_emplace(residue.name);
    if (made.second) made.first->second = std::move(record);
    else MergeRecord(made.first->second, record, conflicts[residue.name], split[residue.name]);
  }
  std::vector<KxCIFChemComp> records;
  if (byName.empty()) return MakeRecords(mol, atoms, false);
  for (auto& [name, record] : byName) {
    for (const std::string& id : conflicts[name]) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Residues %s differ in the stereo of atom %s: its label is left out of the component "
                              "record",
                              record.name.c_str(), id.c_str());
      for (KxCIFChemCompAtom& a : record.atoms)
        if (a.id == id) a.stereo = 0;
    }
    const std::set<NamePair>& differing = split[name];
    record.bonds.erase(std::remove_if(record.bonds.begin(), record.bonds.end(),
                                      [&](const KxCIFChemCompBond& b) {
                                        return differing.count(Ordered(b.atom1, b.atom2)) != 0;
                                      }),
                       record.bonds.end());
    records.push_back(std::move(record));
  }
  FitRecords(atoms, records);
  return records;
}

bool KxMolToChemComp(KxCIFTextBlock& block, const KxMolBase& mol, bool withCoordinates) {
  return KxChemCompRecordsToBlock(block, KxMolToChemCompRecords(mol, withCoordinates));
}

bool KxChemCompRecordsToBlock(KxCIFTextBlock& block, const std::vector<KxCIFChemComp>& records) {
  bool coordinates = false;
  for (const KxCIFChemComp& r : records) coordinates = coordinates || r.has_coordinates;
  std::vector<std::string> atomTags = {"_chem_comp_atom.comp_id", "_chem_comp_atom.atom_id",
                                       "_chem_comp_atom.alt_atom_id", "_chem_comp_atom.type_symbol",
                                       "_chem_comp_atom.charge"};
  bool labels = false;
  for (const KxCIFChemComp& r : records)
    for (const KxCIFChemCompAtom& a : r.atoms) labels = labels || a.stereo != 0;
  if (labels) atomTags.push_back("_chem_comp_atom.pdbx_stereo_config");
  if (coordinates)
    for (const char* axis : {"x", "y", "z"}) atomTags.push_back(std::string("_chem_comp_atom.model_Cartn_") + axis);
  bool anyAtom = false, anyBond = false;
  for (const KxCIFChemComp& r : records) {
    anyAtom = anyAtom || !r.atoms.empty();
    anyBond = anyBond || !r.bonds.empty();
  }
  if (anyAtom) {
    KxCIFTextItem& loop = Loop(block, atomTags);
    for (const KxCIFChemComp& r : records)
      for (const KxCIFChemCompAtom& a : r.atoms) {
        Append(loop, r.name);
        Append(loop, a.id);
        Append(loop, a.alt_id);
        Append(loop, a.symbol);
        Append(loop, Number(a.charge, "%.0f"));
        if (labels) Append(loop, a.stereo != 0 ? std::string(1, a.stereo) : std::string("N"));
        if (coordinates)
          for (double v : a.xyz) Append(loop, r.has_coordinates ? Number(v, "%.3f") : "?");
      }
  }
  if (anyBond) {
    KxCIFTextItem& loop =
        Loop(block, {"_chem_comp_bond.comp_id", "_chem_comp_bond.atom_id_1", "_chem_comp_bond.atom_id_2",
                     "_chem_comp_bond.value_order", "_chem_comp_bond.pdbx_aromatic_flag",
                     "_chem_comp_bond.pdbx_stereo_config", "_chem_comp_bond.value_dist",
                     "_chem_comp_bond.value_dist_esd"});
    for (const KxCIFChemComp& r : records)
      for (const KxCIFChemCompBond& b : r.bonds) {
        Append(loop, r.name);
        Append(loop, b.atom1);
        Append(loop, b.atom2);
        Append(loop, b.type == KxCIFBondType::Unspec ? "." : KxCIFBondTypeWord(b.type));
        Append(loop, b.aromatic ? "Y" : "N");
        Append(loop, "N");
        Append(loop, Number(b.distance, "%.3f"));
        Append(loop, "0.000");
      }
  }
  return true;
}

}  // namespace KxChem
