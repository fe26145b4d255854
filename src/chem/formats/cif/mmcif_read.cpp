// Macromolecular CIF blocks into molecules with residue records, and bonds
// from the block's connections, its component records and peptide links.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/biopolymer/link_bond.h"
#include "chem/biopolymer/nearest_nbrs.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/stated_bonds.h"
#include "chem/formats/cif/cif_predicates.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/live_items.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/cip.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// The marks' tag ids, looked up once: they are set on most atoms and bonds.
uint32_t SpecBondFlag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__MMCIF_SPEC_BOND_FLAG__");
  return tag;
}
uint32_t ChemCompFlag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__ChemComp_FLAG__");
  return tag;
}
// A bond whose order a component record gave without creating it (the
// created ones carry SpecBondFlag): KxTakeChemCompBondOrders.
uint32_t GivenOrderFlag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__ChemComp_ORDER__");
  return tag;
}

uint32_t StatedNeutralFlag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__CIF_STATED_NEUTRAL__");
  return tag;
}
uint32_t StereoLabelFlag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__CIF_STEREO_LABEL__");
  return tag;
}

// Work allowed to the component and connection bonds of one block, in
// component bonds tried and connection partners tested. Real entries stay
// far below (tens of bonds per residue); a hostile block with one component
// of many bonds over many residues stops here instead of running for hours.
constexpr uint64_t kBondWorkBudget = 100'000'000;

struct WorkBudget {
  uint64_t left = kBondWorkBudget;
  bool warned = false;
  // False once `n` more steps exceed the budget (warning once).
  bool Take(uint64_t n) {
    if (n <= left) {
      left -= n;
      return true;
    }
    left = 0;
    if (!warned)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "MMCIF block too large for its component and connection bonds; the rest are not made");
    warned = true;
    return false;
  }
};

// More atoms of one name in one residue than any set of alternate
// locations gives: bonding every pair of them would only serve a hostile
// file (n names, n squared bonds).
constexpr size_t kMaxAtomsPerName = 64;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Stored residue names carry leading blanks ("  A"); component ids and
// connection partners name them as the file does ("A").
bool SameResidueName(std::string_view stored, std::string_view file) {
  return TrimBlanks(stored) == TrimBlanks(file);
}

// Component records by (trimmed) name, in list order.
using KxChemCompIndex = std::unordered_map<std::string_view, std::vector<size_t>>;

KxChemCompIndex IndexChemComps(const std::vector<KxCIFChemComp>& comps) {
  KxChemCompIndex index;
  for (size_t i = 0; i < comps.size(); ++i) index[TrimBlanks(comps[i].name)].push_back(i);
  return index;
}

// The charges the component records state, by residue name and atom id
// (the first record of a name). An atom site gives its own charge where it
// has one; where it has none ("?"), the record's stands, a stated 0 too.
// But where atom sites of the same residue and atom name state charges, the
// block gives its charges site by site, and a site without one is one
// without a charge (our writer put "?" for 0 in every file it wrote, and
// the record's charge is that of one residue of the name).
class ComponentCharges {
 public:
  using AtomCharges = std::unordered_map<std::string_view, int>;

  ComponentCharges(const KxMMCIFStructure& st, const std::vector<KxCIFChemComp>& comps) {
    std::unordered_set<std::string_view> ids, repeated;
    for (const KxCIFChemComp& comp : comps) {
      if (std::none_of(comp.atoms.begin(), comp.atoms.end(), [](const auto& a) { return a.charge_stated; })) continue;
      // An id that repeats in the record names no one atom.
      ids.clear();
      repeated.clear();
      for (const KxCIFChemCompAtom& atom : comp.atoms)
        if (!ids.insert(TrimBlanks(atom.id)).second) repeated.insert(TrimBlanks(atom.id));
      AtomCharges& charges = by_name_[TrimBlanks(comp.name)];
      for (const KxCIFChemCompAtom& atom : comp.atoms)
        if (atom.charge_stated && repeated.count(TrimBlanks(atom.id)) == 0)
          charges.emplace(TrimBlanks(atom.id), static_cast<int>(atom.charge));
    }
    if (by_name_.empty()) return;
    for (const KxMMCIFResidue& res : st.residues) {
      const auto found = by_name_.find(TrimBlanks(res.name));
      if (found == by_name_.end()) continue;
      for (uint32_t ai = res.atom_begin; ai < res.atom_end && ai < st.atoms.size(); ++ai)
        if (st.atoms[ai].charge_stated) by_site_[found->first].insert(TrimBlanks(st.atoms[ai].name));
    }
  }

  // The record charges of residue `name`; null when none.
  const AtomCharges* ForResidue(std::string_view name) const {
    if (by_name_.empty()) return nullptr;
    const auto found = by_name_.find(TrimBlanks(name));
    return found == by_name_.end() ? nullptr : &found->second;
  }

  // The charge that the block states for the atom `atom` of residue
  // `residue` (whose ForResidue is `charges`) without a charge of its own,
  // if any.
  bool Find(std::string_view residue, const AtomCharges& charges, std::string_view atom, int& charge) const {
    const auto found = charges.find(TrimBlanks(atom));
    if (found == charges.end()) return false;
    charge = found->second;
    if (charge != 0) {
      const auto sites = by_site_.find(TrimBlanks(residue));
      if (sites != by_site_.end() && sites->second.count(found->first) != 0) charge = 0;
    }
    return true;
  }

 private:
  std::unordered_map<std::string_view, AtomCharges> by_name_;
  std::unordered_map<std::string_view, std::unordered_set<std::string_view>> by_site_;
};

unsigned int OrderOf(KxCIFBondType type) {
  switch (type) {
    case KxCIFBondType::Single: return 1;
    case KxCIFBondType::Double: return 2;
    case KxCIFBondType::Triple: return 3;
    default: return 0;
  }
}

using NameIndex = std::vector<std::pair<std::string_view, uint32_t>>;

// The order of std::string_view (bytes as unsigned char, a prefix first),
// compared in place: atom names are a few bytes, where a call of memcmp for
// each comparison of the sort and the searches cost more than the bytes.
bool NameBefore(const NameIndex::value_type& a, const NameIndex::value_type& b) {
  const size_t n = std::min(a.first.size(), b.first.size());
  for (size_t i = 0; i < n; ++i)
    if (a.first[i] != b.first[i])
      return static_cast<unsigned char>(a.first[i]) < static_cast<unsigned char>(b.first[i]);
  return a.first.size() < b.first.size();
}

// The component bonds of `records` between `atoms` (one residue). `names`
// is scratch space, kept by the caller across residues. With `markOrders`
// a bond that existed before gets the mark of a given order too (a created
// one has SpecBondFlag), for KxTakeChemCompBondOrders.
void ApplyChemComps(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms, const std::vector<KxCIFChemComp>& comps,
                    const std::vector<size_t>& records, NameIndex& names, WorkBudget& budget, bool markOrders) {
  if (atoms.empty() || records.empty()) return;
  uint64_t work = 0;
  for (size_t record : records) work += comps[record].bonds.size();
  if (!budget.Take(work + atoms.size())) return;
  // Atom positions sorted by trimmed name; a stable sort keeps atom order
  // within a name, so the pairs below come in set order.
  names.clear();
  for (uint32_t i = 0; i < atoms.size(); ++i) names.emplace_back(TrimBlanks(atoms[i]->GetName()), i);
  std::stable_sort(names.begin(), names.end(), NameBefore);
  const auto range = [&names](const std::string& name) {
    return std::equal_range(names.begin(), names.end(), std::pair<std::string_view, uint32_t>(name, 0), NameBefore);
  };
  for (size_t record : records) {
    for (const KxCIFChemCompBond& bond : comps[record].bonds) {
      const unsigned int order = OrderOf(bond.type);
      if (order == 0) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Incorrect bond type from input file.");
        continue;
      }
      const auto first = range(bond.atom1);
      const auto second = range(bond.atom2);
      if (first.first == first.second || second.first == second.second) continue;
      if (static_cast<size_t>(first.second - first.first) > kMaxAtomsPerName ||
          static_cast<size_t>(second.second - second.first) > kMaxAtomsPerName) {
        KxErrorHandler::Debug(KxGlobalErrorHandler, "Too many atoms named %s or %s in one residue",
                              bond.atom1.c_str(), bond.atom2.c_str());
        continue;
      }
      for (auto p = first.first; p != first.second; ++p) {
        KxAtomBase* a1 = atoms[p->second];
        for (auto q = second.first; q != second.second; ++q) {
          KxAtomBase* a2 = atoms[q->second];
          // A row naming one atom twice must not bond it to itself.
          if (a1 == a2 || !KxSameAlternateLocation(*a1, *a2, true)) continue;
          KxBondBase* b = mol.GetBond(a1, a2);
          if (b) {
            b->SetOrder(order);
            if (markOrders) KxMarkChemCompBondOrder(*b);
          } else {
            b = mol.NewBond(a1, a2, order);
            if (!b) continue;
            b->SetData<bool>(SpecBondFlag(), true);
          }
          b->SetAromatic(bond.aromatic);
          a1->SetData<bool>(ChemCompFlag(), true);
          a2->SetData<bool>(ChemCompFlag(), true);
        }
      }
    }
  }
}

// Anisotropic factor in its stored form: times 10000 in single precision,
// rounded half away from zero, clamped to 32 bits.
uint32_t StoredAniso(float u) {
  const float scaled = u * 10000.0f;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0f) return static_cast<uint32_t>(INT32_MAX);
  if (scaled <= -2147483648.0f) return static_cast<uint32_t>(INT32_MIN);
  return static_cast<uint32_t>(static_cast<int32_t>(std::lround(scaled)));
}

std::string PaddedName(const std::string& name) {
  return name.size() >= 3 ? name : std::string(3 - name.size(), ' ') + name;
}

// What the first model's atoms came from, for the bond steps.
struct AtomSource {
  KxAtomBase* atom;
  uint32_t residue;  // index into the structure's residues
  uint32_t chain;    // index into its chains
  char altloc;       // blank when none
};

class StructureConverter {
 public:
  StructureConverter(const KxMMCIFStructure& st, unsigned int flavor, const std::vector<KxCIFChemComp>& comps)
      : st_(st), flavor_(flavor), charges_(st, comps) {}

  // The atoms of model `m` into `mol`; `sources` gets one entry per atom
  // when not null.
  void Convert(const KxMMCIFModel& model, KxMolBase& mol, std::vector<AtomSource>* sources) {
    mol.SetDimension(3);
    mol.SetTitle(st_.name);
    KxResidue r;
    r.model_number = model.number;
    r.secondary_structure = 0;
    for (uint32_t c = model.chain_begin; c < model.chain_end && c < st_.chains.size(); ++c) {
      const KxMMCIFChain& chain = st_.chains[c];
      r.chain_id = chain.name;
      for (uint32_t ri = chain.residue_begin; ri < chain.residue_end && ri < st_.residues.size(); ++ri) {
        const KxMMCIFResidue& res = st_.residues[ri];
        r.name = PaddedName(res.name);
        r.residue_number = res.has_number ? res.number : 0;
        r.insertion_code = res.icode;
        r.hetero = res.het_flag == 'H';
        r.sequence_index = res.has_label_seq ? res.label_seq : -1;
        r.subchain_id = res.subchain;
        r.entity_id = res.entity_id;
        r.fragment_number = Fragment(chain.name, res.entity_id);
        const ComponentCharges::AtomCharges* recordCharges = charges_.ForResidue(res.name);
        for (uint32_t ai = res.atom_begin; ai < res.atom_end && ai < st_.atoms.size(); ++ai) {
          const KxMMCIFAtom& a = st_.atoms[ai];
          if (!(flavor_ & KxIFlavor::MMCIF::AllAltLocs) && a.altloc != '\0' && a.altloc != ' ' && a.altloc != 'A' &&
              a.altloc != '!')
            continue;
          KxAtomBase* atom = mol.NewAtom(static_cast<unsigned int>(a.atomic_number));
          if (!atom) continue;
          KxSetPDBAlignedAtomName(*atom, a.name);
          double xyz[3];
          for (int k = 0; k < 3; ++k) xyz[k] = std::isfinite(a.xyz[k]) ? a.xyz[k] : 0.0;
          mol.SetCoords(atom, xyz);
          int charge = a.charge;
          if (a.charge_stated || (recordCharges && charges_.Find(res.name, *recordCharges, a.name, charge))) {
            atom->SetFormalCharge(charge);
            if (charge == 0) KxMarkStatedNeutral(*atom);
          }
          const float trace = a.aniso[0] + a.aniso[1] + a.aniso[2];
          if (trace != 0.0f && !std::isnan(trace))
            KxSetAnisou(*atom, StoredAniso(a.aniso[0]), StoredAniso(a.aniso[1]), StoredAniso(a.aniso[2]),
                        StoredAniso(a.aniso[3]), StoredAniso(a.aniso[4]), StoredAniso(a.aniso[5]));
          r.occupancy = a.occupancy;
          r.bfactor = a.b_iso;
          r.serial_number = a.serial;
          r.alternate_location = a.altloc ? a.altloc : ' ';
          KxAtomSetResidue(*atom, r);
          if (sources) sources->push_back({atom, ri, c, r.alternate_location});
        }
      }
    }
  }

 private:
  int32_t Fragment(const std::string& chain, const std::string& entity) {
    key_.assign(chain).push_back('\0');
    key_.append(entity);
    auto found = fragments_.find(key_);
    if (found != fragments_.end()) return found->second;
    const auto number = static_cast<int32_t>(fragments_.size() + 1);
    fragments_.emplace(key_, number);
    return number;
  }

  const KxMMCIFStructure& st_;
  unsigned int flavor_;
  ComponentCharges charges_;
  std::unordered_map<std::string, int32_t> fragments_;
  std::string key_;
};

// Atoms of one model by (chain, number), for the partner lookup of
// connections: one map by label sequence number, one by author number.
class PartnerIndex {
 public:
  PartnerIndex(const KxMMCIFStructure& st, const std::vector<AtomSource>& sources) {
    for (uint32_t i = 0; i < sources.size(); ++i) {
      const KxMMCIFResidue& res = st.residues[sources[i].residue];
      const std::string& chain = st.chains[sources[i].chain].name;
      by_label_[Key(chain, res.has_label_seq ? res.label_seq : -1)].push_back(i);
      by_number_[Key(chain, res.has_number ? res.number : 0)].push_back(i);
    }
  }

  // Positions that may match `p`, ascending.
  void Candidates(const KxMMCIFPartner& p, std::vector<uint32_t>& out) const {
    if (p.residue.has_label_seq) Add(by_label_, Key(p.chain, p.residue.label_seq), out);
    if (p.residue.has_number) Add(by_number_, Key(p.chain, p.residue.number), out);
  }

 private:
  using Map = std::unordered_map<std::string, std::vector<uint32_t>>;
  static std::string Key(const std::string& chain, int32_t number) {
    std::string key = chain;
    key.push_back('\0');
    key.append(std::to_string(number));
    return key;
  }
  static void Add(const Map& map, const std::string& key, std::vector<uint32_t>& out) {
    const auto found = map.find(key);
    if (found != map.end()) out.insert(out.end(), found->second.begin(), found->second.end());
  }
  Map by_label_;
  Map by_number_;
};

bool IsPartner(const KxMMCIFStructure& st, const AtomSource& s, const KxMMCIFPartner& p) {
  if (!p.has_atom || s.altloc != p.altloc) return false;
  const KxMMCIFResidue& res = st.residues[s.residue];
  if (st.chains[s.chain].name != p.chain || !SameResidueName(res.name, p.residue.name)) return false;
  const int32_t labelSeq = res.has_label_seq ? res.label_seq : -1;
  const bool byLabel = p.residue.has_label_seq && labelSeq == p.residue.label_seq;
  const bool byNumber = p.residue.has_number && (res.has_number ? res.number : 0) == p.residue.number &&
                        res.icode == p.residue.icode;
  return (byLabel || byNumber) && KxHasPDBAlignedAtomName(*s.atom, p.atom_name);
}

// A connection between the C and N of two standard amino acids (the bond
// that closes a cyclic peptide, which the rule for consecutive residues
// does not make) is made as that rule makes its bonds: single, within 1.5
// angstrom. True when the pair is such a link, made or not.
bool StatedPeptideLink(KxMolBase& mol, KxAtomBase& a, KxAtomBase& b) {
  const KxPDBAtomIndex ia = KxGetPDBAtomIndex(a), ib = KxGetPDBAtomIndex(b);
  if (!((ia == 1 && ib == 3) || (ia == 3 && ib == 1))) return false;
  if (!KxIsStandardAminoAcid(KxAtomGetResidue(a)) || !KxIsStandardAminoAcid(KxAtomGetResidue(b))) return false;
  if (mol.GetBond(&a, &b) != nullptr) return true;
  float p[3], q[3];
  if (!mol.GetCoords(&a, p) || !mol.GetCoords(&b, q)) return true;
  double d2 = 0.0;
  for (int k = 0; k < 3; ++k) d2 += (static_cast<double>(p[k]) - q[k]) * (static_cast<double>(p[k]) - q[k]);
  if (d2 <= 1.5 * 1.5) mol.NewBond(&a, &b, 1);
  return true;
}

// The bonds of the connections between the atoms of model `model` (its
// position in the structure), with the partners found in that model.
void BondConnections(KxMolBase& mol, const KxMMCIFStructure& st, size_t model, const std::vector<AtomSource>& sources,
                     WorkBudget& budget) {
  if (st.connections.empty()) return;
  const unsigned int before = mol.NumBonds();
  const PartnerIndex index(st, sources);
  std::vector<uint32_t> candidates;
  // A drawing's distances say nothing of its bonds: a connection that
  // states its order is a bond as stated, where a structure's is judged by
  // the partners' distance.
  const bool drawing = KxHasDrawingCoordinates(mol);
  for (const KxMMCIFConnection& conn : st.connections) {
    const KxMMCIFPartner* partner = model == 0 ? conn.partner : nullptr;
    if (model > 0 && model <= conn.later.size()) partner = conn.later[model - 1].data();
    if (partner == nullptr || !partner[0].found || !partner[1].found) continue;
    if (conn.type == KxMMCIFConnType::MetalC) {
      KxErrorHandler::Debug(KxGlobalErrorHandler, "Ignoring metal bond link record");
      continue;
    }
    if (conn.type == KxMMCIFConnType::Hydrog) {
      KxErrorHandler::Debug(KxGlobalErrorHandler, "Ignoring hydrogen bond link record");
      continue;
    }
    // Only atoms of the partners' residues can match: walking those in
    // atom order is the walk over every atom.
    candidates.clear();
    index.Candidates(partner[0], candidates);
    index.Candidates(partner[1], candidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    if (!budget.Take(candidates.size() + 1)) break;
    KxAtomBase* found[2] = {nullptr, nullptr};
    for (uint32_t i : candidates) {
      if (found[0] && found[1]) break;
      const AtomSource& s = sources[i];
      if (IsPartner(st, s, partner[0])) found[0] = s.atom;
      else if (IsPartner(st, s, partner[1])) found[1] = s.atom;
    }
    if (found[0] && found[1] && drawing && conn.order != 0) {
      KxBondBase* bond = mol.GetBond(found[0], found[1]);
      if (bond == nullptr) bond = mol.NewBond(found[0], found[1], conn.order);
      if (bond != nullptr) bond->SetOrder(conn.order);
      continue;
    }
    if (found[0] && found[1] && StatedPeptideLink(mol, *found[0], *found[1])) continue;
    if (found[0] && found[1] && KxFormLinkBond(found[0], found[1], mol)) continue;
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Failed to find atoms matching LINK %s", conn.name.c_str());
  }
  if (mol.NumBonds() > before)
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Generated %i bonds from LINK records",
                          static_cast<int>(mol.NumBonds() - before));
}

void BondChemComps(KxMolBase& mol, const std::vector<KxCIFChemComp>& comps, const std::vector<AtomSource>& sources,
                   WorkBudget& budget) {
  if (comps.empty() || sources.empty()) return;
  const unsigned int before = mol.NumBonds();
  const KxChemCompIndex index = IndexChemComps(comps);
  std::vector<KxAtomBase*> group;
  NameIndex names;
  const KxResidue* groupResidue = nullptr;
  KxResidue current;
  const auto flush = [&]() {
    if (group.empty()) return;
    const auto found = index.find(TrimBlanks(groupResidue->name));
    if (found != index.end()) ApplyChemComps(mol, group, comps, found->second, names, budget, true);
    group.clear();
  };
  uint32_t lastResidue = UINT32_MAX;
  for (const AtomSource& s : sources) {
    // Atoms of one structure residue share their record; only a change of
    // structure residue can end a group.
    if (s.residue != lastResidue) {
      const KxResidue& r = KxAtomGetResidue(*s.atom);
      if (!groupResidue || !(r == current)) {
        flush();
        current = r;
        groupResidue = &current;
      }
      lastResidue = s.residue;
    }
    group.push_back(s.atom);
  }
  flush();
  if (mol.NumBonds() > before)
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Generated %i bonds from chem_comp_bond records",
                          static_cast<int>(mol.NumBonds() - before));
}

// Marks the atoms whose bonds within their residue the component records
// state (KxMarkStatedBonds): those of a residue whose name has a record
// with bonds, named once in the records of that name and in a bond row of
// them (an atom of no bond row is left to the coordinates); as their
// residue's own when no other residue of the name in the model holds
// their name.
void MarkStatedAtoms(const std::vector<KxCIFChemComp>& comps, const std::vector<AtomSource>& sources) {
  using Uses = std::unordered_map<std::string_view, uint32_t>;
  std::unordered_map<std::string_view, Uses> ids;  // record atom ids by residue name
  for (const KxCIFChemComp& comp : comps)
    if (!comp.bonds.empty()) ids.try_emplace(TrimBlanks(comp.name));
  if (ids.empty() || sources.empty()) return;
  for (const KxCIFChemComp& comp : comps) {
    const auto found = ids.find(TrimBlanks(comp.name));
    if (found != ids.end())
      for (const KxCIFChemCompAtom& atom : comp.atoms) ++found->second[TrimBlanks(atom.id)];
  }
  // A count of 1 becomes 0 for a name of a bond row: the atoms marked.
  for (const KxCIFChemComp& comp : comps) {
    const auto found = ids.find(TrimBlanks(comp.name));
    if (found == ids.end()) continue;
    for (const KxCIFChemCompBond& bond : comp.bonds)
      for (const std::string* name : {&bond.atom1, &bond.atom2}) {
        const auto id = found->second.find(TrimBlanks(*name));
        if (id != found->second.end() && id->second == 1) id->second = 0;
      }
  }
  // The residues (runs of atoms with equal records) of the named ones, and
  // how many residues of each name hold each atom name.
  struct Run {
    size_t begin, end;
    Uses* ids;
    Uses* holders;
  };
  std::vector<Run> runs;
  std::unordered_map<std::string_view, Uses> holders;
  std::vector<std::string_view> names;
  for (size_t i = 0; i < sources.size();) {
    const KxResidue& r = KxAtomGetResidue(*sources[i].atom);
    size_t end = i + 1;
    while (end < sources.size() &&
           (sources[end].residue == sources[end - 1].residue || KxAtomGetResidue(*sources[end].atom) == r))
      ++end;
    const auto found = ids.find(TrimBlanks(r.name));
    if (found != ids.end()) {
      Uses& held = holders[found->first];
      names.clear();
      for (size_t k = i; k < end; ++k) names.push_back(TrimBlanks(sources[k].atom->GetName()));
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
      for (std::string_view name : names) ++held[name];
      runs.push_back({i, end, &found->second, &held});
    }
    i = end;
  }
  for (const Run& run : runs)
    for (size_t k = run.begin; k < run.end; ++k) {
      KxAtomBase& atom = *sources[k].atom;
      const std::string_view name = TrimBlanks(atom.GetName());
      const auto id = run.ids->find(name);
      if (id == run.ids->end() || id->second != 0) continue;
      KxMarkStatedBonds(atom, (*run.holders)[name] == 1);
    }
}

void BondAmides(KxMolBase& mol) {
  const unsigned int before = mol.NumBonds();
  // Only backbone N and C atoms can pair: the others get no coordinates for
  // the search, which then has far fewer atoms to sort (the pairs it finds
  // are the same, in the same order).
  std::vector<float> coords(3 * static_cast<size_t>(mol.GetMaxAtomIdx()) + 3);
  if (!mol.GetCoords(coords.data())) return;
  bool any = false;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms()); atoms->IsValid(); atoms->Next()) {
    const KxPDBAtomIndex index = KxGetPDBAtomIndex(atoms->Current());
    if (index == 1 || index == 3) {
      any = true;
      continue;
    }
    const size_t i = 3 * static_cast<size_t>(atoms->Current().GetIdx());
    if (i + 2 < coords.size()) coords[i] = coords[i + 1] = coords[i + 2] = std::numeric_limits<float>::quiet_NaN();
  }
  if (!any) return;
  std::unique_ptr<KxIterBase<KxNbrs>> it(KxGetNearestNbrsFromCoords(mol, coords.data(), 1.5, 0));
  for (; it && it->IsValid(); it->Next()) {
    KxAtomBase* a = it->Current().first;
    KxAtomBase* b = it->Current().second;
    if (!a || !b) continue;
    const KxPDBAtomIndex ia = KxGetPDBAtomIndex(*a);
    const KxPDBAtomIndex ib = KxGetPDBAtomIndex(*b);
    if (!((ia == 1 && ib == 3) || (ia == 3 && ib == 1))) continue;
    if (mol.GetBond(a, b)) continue;
    const int64_t diff = static_cast<int64_t>(KxAtomGetResidue(*a).residue_number) -
                         static_cast<int64_t>(KxAtomGetResidue(*b).residue_number);
    if (diff == 1 || diff == -1) mol.NewBond(a, b, 1);
  }
  if (mol.NumBonds() > before)
    KxErrorHandler::Debug(KxGlobalErrorHandler, "Generated %i amide bonds",
                          static_cast<int>(mol.NumBonds() - before));
}

// The R/S labels the component records state, by residue name and atom id
// (the first record of a name; an id that repeats in it names no one atom).
class ComponentLabels {
 public:
  explicit ComponentLabels(const std::vector<KxCIFChemComp>& comps) {
    std::unordered_set<std::string_view> ids, repeated;
    for (const KxCIFChemComp& comp : comps) {
      if (std::none_of(comp.atoms.begin(), comp.atoms.end(), [](const auto& a) { return a.stereo != 0; })) continue;
      const auto made = by_name_.try_emplace(TrimBlanks(comp.name));
      if (!made.second) continue;
      ids.clear();
      repeated.clear();
      for (const KxCIFChemCompAtom& atom : comp.atoms)
        if (!ids.insert(TrimBlanks(atom.id)).second) repeated.insert(TrimBlanks(atom.id));
      for (const KxCIFChemCompAtom& atom : comp.atoms)
        if (atom.stereo != 0 && repeated.count(TrimBlanks(atom.id)) == 0)
          made.first->second.emplace(TrimBlanks(atom.id), atom.stereo);
    }
  }

  // Marks the atoms of `sources` with the labels of their residues' records
  // (KxMarkStereoLabel), for a model whose atoms give no geometry to read
  // stereo from.
  void Mark(const KxMMCIFStructure& st, const std::vector<AtomSource>& sources) const {
    if (by_name_.empty()) return;
    for (const AtomSource& s : sources) {
      const auto record = by_name_.find(TrimBlanks(st.residues[s.residue].name));
      if (record == by_name_.end()) continue;
      const auto label = record->second.find(TrimBlanks(s.atom->GetName()));
      if (label != record->second.end()) KxMarkStereoLabel(*s.atom, label->second);
    }
  }

 private:
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, char>> by_name_;
};

}  // namespace

void KxMMCIFWarning(const std::string& text) { KxErrorHandler::WarningText(KxGlobalErrorHandler, text); }

void KxSetBondOrdersFromChemComp(KxMolBase& mol, const KxAtomBondSet& atoms, const std::vector<KxCIFChemComp>& comps,
                                 const KxResidue& residue) {
  std::vector<KxAtomBase*> live;
  live.reserve(atoms.Atoms().size());
  for (KxAtomBase* atom : atoms.Atoms())
    if (atom) live.push_back(atom);
  if (live.empty()) return;
  std::vector<size_t> records;
  for (size_t i = 0; i < comps.size(); ++i)
    if (SameResidueName(residue.name, comps[i].name)) records.push_back(i);
  NameIndex names;
  WorkBudget budget;
  ApplyChemComps(mol, live, comps, records, names, budget, false);
}

void KxMarkChemCompBondOrder(KxBondBase& bond) { bond.SetData<bool>(GivenOrderFlag(), true); }

void KxMarkStatedNeutral(KxAtomBase& atom) { atom.SetData<bool>(StatedNeutralFlag(), true); }

std::vector<uint8_t> KxTakeStatedNeutralAtoms(KxMolBase& mol) {
  std::vector<uint8_t> stated;
  const uint32_t tag = StatedNeutralFlag();
  for (KxAtomBase* atom : KxListLiveAtoms(mol)) {
    // A null check for an atom without items (most atoms of most files).
    if (!atom->HasData(tag) || !atom->DeleteData(tag)) continue;
    if (stated.empty()) stated.resize(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
    if (atom->GetIdx() < stated.size()) stated[atom->GetIdx()] = 1;
  }
  return stated;
}

void KxMarkStereoLabel(KxAtomBase& atom, char label) {
  if (label == 'S' || label == 'R') atom.SetData<unsigned int>(StereoLabelFlag(), label == 'S' ? 1u : 2u);
}

void KxApplyStereoLabels(KxMolBase& mol) {
  const uint32_t tag = StereoLabelFlag();
  for (KxAtomBase* atom : KxListLiveAtoms(mol)) {
    if (!atom->HasData(tag)) continue;
    const unsigned int label = atom->GetData<unsigned int>(tag);
    atom->DeleteData(tag);
    KxSetStereoFromCIP(mol, *atom, label);
  }
}

std::vector<KxGivenBondOrder> KxTakeChemCompBondOrders(KxMolBase& mol) {
  std::vector<KxGivenBondOrder> given;
  const uint32_t spec = SpecBondFlag();
  const uint32_t mark = GivenOrderFlag();
  for (KxBondBase* bond : KxListLiveBonds(mol)) {
    // A null check for a bond without items, a scan of one or two for a
    // component bond; deleting is dearer, and rarely needed.
    const bool marked = bond->HasData(mark) && bond->DeleteData(mark);
    if (marked || bond->HasData(spec)) given.push_back({bond, bond->GetOrder()});
  }
  return given;
}

void KxStructureToMol(kxmolistream& in, KxMolBase& mol, const KxMMCIFStructure& structure, unsigned int flavor,
                      const std::vector<KxCIFChemComp>& comps, const std::string& text) {
  if (structure.models.empty()) return;
  StructureConverter converter(structure, flavor, comps);
  std::vector<AtomSource> sources;
  sources.reserve(std::min<size_t>(structure.atoms.size(), structure.atoms.size() / structure.models.size() + 1));
  // The first model is built in the target itself: the same molecule as a
  // copy would give, without copying every atom's record. Every model gets
  // the bonds of the first (a later model read without them lost every
  // bond the block names); only the first keeps the block text.
  mol.Clear();
  WorkBudget budget;
  const ComponentLabels labels(comps);
  for (size_t m = 0; m < structure.models.size(); ++m) {
    std::unique_ptr<KxMolBase> later;
    if (m > 0) later.reset(KxNewMolBase(KxMolBaseType::Graph));
    KxMolBase& target = m == 0 ? mol : *later;
    sources.clear();
    converter.Convert(structure.models[m], target, &sources);
    if (m == 0) KxAppendCIFBlock(mol, text);
    BondConnections(target, structure, m, sources, budget);
    BondChemComps(target, comps, sources, budget);
    MarkStatedAtoms(comps, sources);
    // Atoms without places (a molecule written without coordinates) are
    // all within a peptide bond of each other, and have no dimension: their
    // stereo is what the records' labels state, as in a component block.
    if (KxAtomsInOnePlace(target)) {
      target.SetDimension(0);
      labels.Mark(structure, sources);
    } else {
      BondAmides(target);
    }
    if (later) in.PushPending(later.release(), 0);
  }
}

bool KxReadMMCIFDataBlock(kxmolistream& in, KxMolBase& mol, const std::string& name, const std::string& text,
                          unsigned int flavor) {
  KxErrorHandler::Debug(KxGlobalErrorHandler, "Reading datablock: %s", name.c_str());
  KxMMCIFStructure structure;
  std::vector<KxCIFChemComp> comps;
  KxCIFParseFault fault;
  std::string error;
  if (!KxParseMMCIFBlock(text, structure, comps, fault, error)) {
    if (fault == KxCIFParseFault::Syntax)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Failed to parse MMCIF file, header data is potentially incomplete or corrupted: %s",
                              error.c_str());
    else
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Failed to parse MMCIF file, file is potentially incomplete or corrupted: %s",
                              error.c_str());
    return false;
  }
  KxStructureToMol(in, mol, structure, flavor, comps, text);
  return true;
}

}  // namespace KxChem
