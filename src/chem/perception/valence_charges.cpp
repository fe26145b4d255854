/*
 * Assigns formal charges to atoms from their element and valence. ChargeFromValence holds a
 * per-element switch; for bond-free atoms of other elements it falls back to a metal-ion table
 * keyed by residue name, then to the atom's partial charge. KxAssignFormalChargeFromValence
 * applies that rule to one uncharged atom and collects its trivalent carbons.
 * KxMergeAdjacentCarbanions runs it over the molecule, then turns bonded pairs of -1 carbons into
 * a double bond, marking merged atoms in a scratch array so each carbon pairs at most once.
 * Valences are read as the atom reports them, so implicit hydrogens must already be set.
 */
#include "chem/perception/valence_charges.h"

#include <cstdint>
#include <span>

#include "chem/biopolymer/residue_names.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/mol_graph.h"

namespace KxChem {
namespace {

using perception_internal::KxFindNbr;
using perception_internal::KxScratchArena;
using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

// Partial charges come from files. NaN, infinities and values no formal
// charge can hold (atoms keep 16 bits) count as none: converting them would
// be undefined or would wrap to a wrong charge.
int TruncatedPartialCharge(const KxAtomBase& atom) {
  const double q = atom.GetPartialCharge();
  // The negated range test also rejects NaN, since every comparison with NaN is false; the bounds
  // let values such as -32768.9 and 32767.9 through, which truncate to the 16-bit limits.
  if (!(q > -32769.0 && q < 32768.0)) return 0;
  // The cast truncates toward zero: -1.6 gives -1, and 2.7 gives 2.
  return static_cast<int>(q);
}

// One residue name of a metal ion and the charge it stands for.
struct IonName {
  const char* name;  // three-character right-justified PDB field
  int charge;
};

struct MetalIonRule {
  unsigned int atomicNum;
  // Residue names tried in order; a null name marks an unused slot.
  IonName names[2];
  // Charge used when there is no nonzero partial charge and no listed residue name matches.
  int otherwise;
};

// Consulted only for atoms of valence 0 whose element has no case in ChargeFromValence's switch.
// For example, iron named " FE" gets +3, and iron under any other or no residue name gets +2.
constexpr MetalIonRule kMetalIonRules[] = {
    {25, {{" MN", 2}, {"MN3", 3}}, 2},  {26, {{" FE", 3}, {nullptr, 0}}, 2}, {27, {{" CO", 2}, {"CO3", 3}}, 2},
    {28, {{" NI", 2}, {"3NI", 3}}, 2},  {29, {{"CU1", 1}, {" CU", 2}}, 1},    {39, {{" Y1", 2}, {nullptr, 0}}, 3},
    {42, {{"4MO", 4}, {"6MO", 6}}, 4},  {63, {{" EU", 2}, {"EU3", 3}}, 2},    {70, {{" YB", 3}, {"YB2", 2}}, 3},
    {76, {{"OS4", 4}, {" OS", 3}}, 4},  {77, {{"IR3", 3}, {" IR", 4}}, 3},    {78, {{" PT", 2}, {"PT4", 4}}, 2},
    {79, {{" AU", 1}, {nullptr, 0}}, 3},
};

// Linear scan over the table; returns null for elements it does not list.
const MetalIonRule* FindMetalIonRule(unsigned int z) {
  for (const MetalIonRule& rule : kMetalIonRules)
    if (rule.atomicNum == z) return &rule;
  return nullptr;
}

int MetalIonCharge(const KxAtomBase& atom, const MetalIonRule& rule) {
  // A nonzero partial charge overrides the residue name: iron named " FE" with partial charge 2.7
  // gets +2.
  const int partial = TruncatedPartialCharge(atom);
  if (partial != 0) return partial;
  const KxResidueIndex residue = KxGetAtomResidueIndex(atom);
  // A residue index of 0 skips the name lookup and goes straight to the rule's default.
  if (residue != 0)
    for (const IonName& ion : rule.names)
      if (ion.name && KxGetResidueIndexFromName(ion.name) == residue) return ion.charge;
  return rule.otherwise;
}

bool HasNbrOtherThanIron(const KxAtomBase& atom) {
  return KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return nbr.GetAtomicNum() != 26; }) !=
         nullptr;
}

bool HasNitrogenOxygenOrSulfurNbr(const KxAtomBase& atom) {
  return KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) {
           return nbr.IsNitrogen() || nbr.IsOxygen() || nbr.IsSulfur();
         }) != nullptr;
}

// The charge an uncharged atom of valence `v` gets; 0 for none.
int ChargeFromValence(const KxAtomBase& atom, unsigned int v) {
  const unsigned int z = atom.GetAtomicNum();
  switch (z) {
    case 1:
      // Any hydrogen valence but 1, including a bare proton at 0 or a bridging hydrogen at 2,
      // gives +1.
      return v != 1 ? 1 : 0;
    case 3: case 11: case 19: case 37: case 55: case 87: case 47: case 81: case 113:
      return v == 0 ? 1 : 0;
    case 4:
      return v == 0 ? 2 : v == 3 ? -1 : 0;
    case 5:
      return v == 4 ? -1 : 0;
    case 6:
      if (v != 3) return 0;
      // A trivalent carbon gets +1 only if it is bonded to N, O or S and its degree is not 1. A
      // terminal carbon such as the C of [C]#N therefore gets -1 even though it sits beside
      // nitrogen.
      return HasNitrogenOxygenOrSulfurNbr(atom) && atom.GetDegree() != 1 ? 1 : -1;
    case 7: case 15:
      return v == 2 ? -1 : v == 4 ? 1 : 0;
    case 8:
      return v == 1 ? -1 : v == 3 ? 1 : 0;
    case 9: case 35: case 53:
      return v == 0 ? -1 : 0;
    case 12: case 20: case 30: case 38: case 46: case 48: case 56: case 82: case 88: case 114:
      return v == 0 ? 2 : 0;
    case 13:
      return v == 0 ? 3 : v == 4 ? -1 : 0;
    case 16:
      if (v == 1) return -1;
      if (v == 3) return HasNbrOtherThanIron(atom) ? 1 : 0;  // iron-sulfur clusters stay neutral
      // Valence 4 at degree 4 (four single bonds) gives +2; valence 4 at degree 3, which means one
      // double bond, stays 0.
      if (v == 4) return atom.GetDegree() == 4 ? 2 : 0;
      return v == 5 ? -1 : 0;
    case 17:
      return v == 0 ? -1 : v == 4 ? 3 : 0;
    case 22: case 40: case 90: case 94:
      return v == 0 ? 4 : 0;
    case 23: {
      if (v != 0) return 0;
      // Residue index of the name "  V", looked up once and cached in a function-local static.
      static const KxResidueIndex kVanadium = KxGetResidueIndexFromName("  V");
      // Vanadium in residue "  V" is +3, and any other bond-free vanadium is +5.
      return KxGetAtomResidueIndex(atom) == kVanadium ? 3 : 5;
    }
    case 24: case 31: case 44: case 45: case 49: case 51: case 57: case 58: case 59: case 62: case 64: case 65:
    case 66: case 68: case 71: case 83: case 95: case 96: case 98: case 115:
      return v == 0 ? 3 : 0;
    case 74:
      return v == 0 ? 6 : 0;
    case 75:
      return v == 0 ? 7 : 0;
    case 80:
      // Mercury takes +2 only when its truncated partial charge is exactly 2 (2.4 qualifies, 1.9
      // does not); otherwise it takes +1.
      return v == 0 ? (TruncatedPartialCharge(atom) == 2 ? 2 : 1) : 0;
    default:
      break;
  }
  // Elements without a case get a charge only when bond-free, and the metal table is checked
  // before the raw partial charge.
  if (v != 0) return 0;
  if (const MetalIonRule* rule = FindMetalIonRule(z)) return MetalIonCharge(atom, *rule);
  // Any other bond-free atom, including unknown atomic numbers, carries its truncated partial
  // charge, or 0 if it has none.
  return TruncatedPartialCharge(atom);
}

}  // namespace

int KxChargeFromValence(const KxAtomBase& atom) { return ChargeFromValence(atom, atom.GetValence()); }

void KxAssignFormalChargeFromValence(KxAtomBase* atom, std::vector<KxAtomBase*>& candidates) {
  // Atoms that already carry a charge are neither changed nor collected as candidates.
  if (!atom || atom->GetFormalCharge() != 0) return;
  const unsigned int v = atom->GetValence();
  const int charge = ChargeFromValence(*atom, v);
  if (charge != 0) atom->SetFormalCharge(charge);
  // Every trivalent carbon is collected whatever charge it got, +1 or -1; the merge step keeps
  // only the -1 ones.
  if (atom->IsCarbon() && v == 3) candidates.push_back(atom);
}

void KxMergeAdjacentCarbanions(KxMolBase& mol, const std::vector<uint8_t>& keep) {
  std::vector<KxAtomBase*> candidates;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    // A keep vector shorter than the atom indices leaves the remaining atoms unprotected.
    if (atom.GetIdx() < keep.size() && keep[atom.GetIdx()]) return;
    KxAssignFormalChargeFromValence(&atom, candidates);
  });
  // A merge needs at least two candidates.
  if (candidates.size() < 2) return;
  KxScratchArena arena;
  const unsigned int bound = mol.GetMaxAtomIdx();
  // Zero-initialised flags, one per atom index below GetMaxAtomIdx, marking carbons that already
  // received a double bond.
  const std::span<uint8_t> merged = arena.Array<uint8_t>(bound, 0);
  for (KxAtomBase* c : candidates) {
    // Candidates are visited in atom order, so the lowest-index carbon chooses first. Carbons set
    // to 0 by an earlier merge also fail the -1 test.
    if (c->GetIdx() >= bound || merged[c->GetIdx()] || c->GetFormalCharge() != -1) continue;
    // One partner per carbon: a second merge would give it five bonds.
    KxBondBase* bond = nullptr;
    KxAtomBase* partner = nullptr;
    // Takes the first neighbour, in neighbour order, that is a -1 carbon; later matches are
    // ignored.
    KxWalkNbrs(*c, [&](KxBondBase& b, KxAtomBase& nbr) {
      if (!partner && nbr.IsCarbon() && nbr.GetFormalCharge() == -1 && nbr.GetIdx() < bound) {
        partner = &nbr;
        bond = &b;
      }
    });
    if (!partner) continue;
    // Example: in C[C](C)[C](C)C atoms 1 and 3 are both -1, so bond 1-3 becomes double and both
    // charges return to 0.
    bond->SetOrder(2);
    c->SetFormalCharge(0);
    partner->SetFormalCharge(0);
    merged[c->GetIdx()] = 1;
    merged[partner->GetIdx()] = 1;
  }
}

}  // namespace KxChem
