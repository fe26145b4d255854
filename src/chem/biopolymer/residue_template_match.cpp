// Residues that perception named but whose atoms do not form them. The
// backbone roles and side-chain patterns look at elements and heavy
// connections only, so a ligand's aromatic N-C-C(=O) reads as a glycine, a
// valinol's CH2-OH as valine's C and O, a serine ester's CB as the C of a
// glycine; a reader of the written file then takes that residue's
// chemistry (its N and CA saturated, its C=O), and the molecule comes back
// another. A residue stands only where its atoms are the template's: each
// name once, of its element, bonded as the template bonds them and no
// more, with single bonds wherever the template has an atom that no
// multiple bond reaches, a multiple bond on every carbon that has one in
// the template (the carbonyl C, the carbons of rings and of amide,
// carboxyl and guanidine groups: a reduced form is another molecule), and
// single bonds to every atom outside it (the next residue's N, a
// substituent). Residues without a template (the modified amino acids) and
// the acetyl and formyl caps stand only with their carbonyl.
#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_perception_internal.h"
#include "chem/biopolymer/residue_templates.h"
#include "chem/molecule/atom_bond.h"

namespace KxChem {
namespace residue_perception_internal {

namespace {

constexpr uint32_t kNIndex = 1, kCIndex = 3, kOxtIndex = 44;  // N, C, OXT
constexpr unsigned int kGlyTemplate = 7;  // the backbone alone, for "UNK"
constexpr unsigned int kAminoAcidTemplates = 20;
constexpr KxResidueIndex kUnkIndex = 21;
constexpr size_t kNoPlace = SIZE_MAX;

// Which bonds a template lets take a second order: those between atoms
// that a multiple bond reaches, in the template or through a heteroatom
// beside one (a histidine's other ring nitrogen, an arginine's NE, an
// amide's N: tautomers and charge forms of the same residue); and which
// atoms must take one: the carbons a multiple bond of the template
// reaches, which every tautomer and charge form of the residue keeps.
struct TemplateShape {
  KxResidueTemplate t;
  std::array<bool, 16> unsaturated{};
  std::array<bool, 16> needsMultiple{};
};

TemplateShape Shape(unsigned int number) {
  TemplateShape s{KxGetResidueTemplate(number)};
  std::array<bool, 16> multiple{};
  for (const KxTemplateBond& b : s.t.bonds)
    if (b.order > 1) multiple[b.first] = multiple[b.second] = true;
  for (size_t k = 0; k < s.t.atoms.size(); ++k) s.needsMultiple[k] = multiple[k] && s.t.atoms[k].atomic_number == 6;
  s.unsaturated = multiple;
  for (const KxTemplateBond& b : s.t.bonds) {
    const auto hetero = [&](uint32_t i) { return s.t.atoms[i].atomic_number != 6; };
    if (multiple[b.first] && hetero(b.second)) s.unsaturated[b.second] = true;
    if (multiple[b.second] && hetero(b.first)) s.unsaturated[b.first] = true;
  }
  return s;
}

bool Multiple(const KxBondBase& b) { return b.GetOrder() >= 2 || b.IsAromatic(); }

size_t PlaceOf(const TemplateShape& s, const char* atomName) {
  for (size_t k = 0; k < s.t.atoms.size(); ++k)
    if (std::strncmp(s.t.atoms[k].name, atomName, 4) == 0) return k;
  return kNoPlace;
}

bool TemplateBonds(const TemplateShape& s, size_t a, size_t b) {
  return std::any_of(s.t.bonds.begin(), s.t.bonds.end(), [&](const KxTemplateBond& t) {
    return (t.first == a && t.second == b) || (t.first == b && t.second == a);
  });
}

// Whether the named atoms `group` (of one residue) are the template's.
// Atoms outside it may hang on any of them (substituents join the residue
// later, as "UNK"), by single bonds: the residue's multiple bonds are its
// own.
bool FormsTemplate(const ResidueWork& w, const std::vector<uint32_t>& group, const TemplateShape& s) {
  // The group's atoms and their template places (kNoPlace for OXT), in
  // group order: a residue has a few atoms, searched in place.
  constexpr size_t kMaxAtoms = 16;
  if (group.size() > kMaxAtoms) return false;
  std::array<size_t, kMaxAtoms> placeOf{};
  std::array<bool, kMaxAtoms> filled{};
  for (size_t g = 0; g < group.size(); ++g) {
    const KxResidueWorkRecord& r = w.rec[group[g]];
    placeOf[g] = kNoPlace;
    if (r.pdbIndex == kOxtIndex) continue;
    const size_t k = PlaceOf(s, r.atomName);
    if (k == kNoPlace || filled[k]) return false;
    const uint8_t z = s.t.atoms[k].atomic_number;
    if (z != 0 && z != r.atomicNum) return false;
    filled[k] = true;
    placeOf[g] = k;
  }
  for (size_t k = 0; k < s.t.atoms.size(); ++k)
    if (!filled[k]) return false;
  const auto find = [&](uint32_t atom) {
    return static_cast<size_t>(std::find(group.begin(), group.end(), atom) - group.begin());
  };
  size_t bondsMet = 0;
  for (size_t g = 0; g < group.size(); ++g) {
    const uint32_t i = group[g];
    const size_t k = placeOf[g];
    bool fits = true, hasMultiple = false;
    KxForEachLiveBond(*w.byIdx[i], [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(w.byIdx[i]);
      if (!fits || !nbr || bond->GetOrder() == 0) return;
      const bool multiple = Multiple(*bond);
      hasMultiple = hasMultiple || multiple;
      if (multiple && k != kNoPlace && !s.unsaturated[k]) fits = false;
      const size_t other = find(nbr->GetIdx());
      if (other == group.size()) {
        fits = fits && !multiple;
        return;
      }
      const size_t m = placeOf[other];
      if (k == kNoPlace || m == kNoPlace) {
        fits = fits && w.rec[k == kNoPlace ? nbr->GetIdx() : i].pdbIndex == kCIndex;  // OXT on C
        return;
      }
      if (!TemplateBonds(s, k, m)) fits = false;
      ++bondsMet;
    });
    // A multiple bond to an atom outside has failed already.
    if (!fits || (k != kNoPlace && s.needsMultiple[k] && !hasMultiple)) return false;
  }
  return bondsMet == 2 * s.t.bonds.size();
}

// The group's " C  ", where it has one, bonded to an oxygen of the group by
// a multiple bond: a CH2-OH or a hemiaminal's CH-OH is no carbonyl.
bool HasItsCarbonyl(const ResidueWork& w, const std::vector<uint32_t>& group) {
  for (const uint32_t i : group) {
    if (w.rec[i].pdbIndex != kCIndex) continue;
    bool carbonyl = false;
    KxForEachLiveBond(*w.byIdx[i], [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(w.byIdx[i]);
      carbonyl = carbonyl || (nbr && nbr->GetAtomicNum() == 8 && Multiple(*bond) &&
                              std::find(group.begin(), group.end(), nbr->GetIdx()) != group.end());
    });
    if (!carbonyl) return false;
  }
  return true;
}

void Demote(ResidueWork& w, const std::vector<uint32_t>& group) {
  for (const uint32_t i : group) {
    const uint8_t z = w.rec[i].atomicNum;
    w.rec[i] = KxResidueWorkRecord{};
    w.rec[i].atomicNum = z;
  }
}

bool IsCap(const char* name) {
  return std::strcmp(name, "ACE") == 0 || std::strcmp(name, "FOR") == 0 || std::strcmp(name, "NME") == 0 ||
         std::strcmp(name, "NHE") == 0;
}

}  // namespace

void KxDropResiduesUnlikeTheirTemplates(ResidueWork& w) {
  // The named atoms of each residue (chain, number, name), in molecule order.
  std::unordered_map<uint64_t, std::vector<uint32_t>> residues;
  std::vector<uint64_t> order;
  auto key = [](const KxResidueWorkRecord& r) {
    uint32_t name = 0;
    std::memcpy(&name, r.residueName, 3);
    return static_cast<uint64_t>(r.chain) << 56 ^ static_cast<uint64_t>(name) << 32 ^
           static_cast<uint32_t>(r.residueNumber);
  };
  for (KxAtomBase* atom : w.atoms) {
    const KxResidueWorkRecord& r = w.rec[atom->GetIdx()];
    if (r.chain == 0 || r.pdbIndex == 0) continue;
    auto [it, added] = residues.try_emplace(key(r));
    if (added) order.push_back(it->first);
    it->second.push_back(atom->GetIdx());
  }
  std::array<TemplateShape, kAminoAcidTemplates> shapes;
  std::array<bool, kAminoAcidTemplates> shaped{};
  bool dropped = false;
  for (const uint64_t k : order) {
    const std::vector<uint32_t>& group = residues[k];
    const KxResidueIndex index = KxGetResidueIndexFromName(w.rec[group.front()].residueName);
    if (index < 1 || index > kUnkIndex) {
      if (HasItsCarbonyl(w, group)) continue;
    } else {
      const unsigned int number = index == kUnkIndex ? kGlyTemplate : index - 1;
      if (!shaped[number]) {
        shapes[number] = Shape(number);
        shaped[number] = true;
      }
      if (FormsTemplate(w, group, shapes[number])) continue;
    }
    Demote(w, group);
    dropped = true;
  }
  if (!dropped) return;
  // A cap stays only on a residue that stays: ACE and FOR by their C's
  // nitrogen, NME and NHE by their N's carbonyl.
  for (const uint64_t k : order) {
    const std::vector<uint32_t>& group = residues[k];
    if (w.rec[group.front()].chain == 0 || !IsCap(w.rec[group.front()].residueName)) continue;
    bool held = false;
    for (const uint32_t i : group) {
      const uint32_t partner = w.rec[i].pdbIndex == kCIndex ? 7 : w.rec[i].pdbIndex == kNIndex ? 6 : 0;
      if (partner == 0) continue;
      for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n) {
        const KxResidueWorkRecord& r = w.rec[n->idx];
        held |= r.atomicNum == partner && r.chain != 0 && !IsCap(r.residueName);
      }
    }
    if (!held) Demote(w, group);
  }
}

}  // namespace residue_perception_internal
}  // namespace KxChem
