/*
 * Decides, for each connected part of a molecule, whether its file listed every hydrogen as an
 * atom, and zeroes the implicit hydrogen counts of the parts that did. Shortfall measures how far
 * an atom's bonds fall below its next allowed valence, and KxCarbonLacksHydrogens uses it to judge
 * one carbon. KxClearHydrogensOfListedParts walks the atoms three times: once to stop early when
 * there is no hydrogen atom, once to gather flags per part, and once to clear counts. The parts
 * come from the caller's KxMolParts when it covers every atom index, and are found again
 * otherwise.
 */
#include "chem/perception/listed_hydrogens.h"

#include <cstdint>
#include <span>

#include "chem/perception/allowed_valence.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/mol_graph.h"
#include "chem/perception/rings.h"

namespace KxChem {

using perception_internal::KxFindNbr;
using perception_internal::KxScratchArena;
using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

namespace {

// How far the atom's bonds fall short of its next closed shell.
int Shortfall(const KxAtomBase& atom) {
  const unsigned int v = atom.GetExplicitValence();
  const int next = KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), v);
  // A next valence at or below v gives 0, so an atom is never short by a negative amount; a carbon
  // with explicit valence 3 and next allowed valence 4 is short by 1.
  return next > static_cast<int>(v) ? next - static_cast<int>(v) : 0;
}

}  // namespace

bool KxCarbonLacksHydrogens(const KxAtomBase& carbon, bool ordersStated) {
  const int shortBy = Shortfall(carbon);
  if (shortBy == 0) return false;
  // A carbon short by exactly 1 and with unstated orders lacks hydrogens only when no neighbour
  // that is neither hydrogen nor carbon is also short; such a pair is read as a single bond that
  // stands for a double one.
  if (shortBy > 1 || ordersStated) return true;
  bool shortHetero = false;
  KxWalkNbrs(carbon, [&](const KxBondBase&, const KxAtomBase& nbr) {
    shortHetero = shortHetero || (!nbr.IsHydrogen() && !nbr.IsCarbon() && Shortfall(nbr) > 0);
  });
  return !shortHetero;
}

const KxMolParts& KxMolPartsOf(const KxMolBase& mol, const KxMolParts& found, KxMolParts& scratch) {
  const unsigned int bound = mol.GetMaxAtomIdx();
  // Any size at least the bound is accepted, so an empty `found` forces a fresh search unless the
  // molecule has no indices; the returned reference may point into `scratch`, which must outlive
  // its use.
  if (found.of.size() >= bound) return found;
  scratch.of.assign(bound, 0);
  scratch.count = KxDetermineComponents(mol, scratch.of.data());
  return scratch;
}

// With empty parts, KxMolPartsOf finds the parts here, and orders count as not stated.
bool KxClearHydrogensOfListedParts(KxMolBase& mol) { return KxClearHydrogensOfListedParts(mol, KxMolParts{}); }

bool KxClearHydrogensOfListedParts(KxMolBase& mol, const KxMolParts& found, bool ordersStated) {
  bool anyHydrogen = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) { anyHydrogen |= atom.IsHydrogen(); });
  if (!anyHydrogen) return false;
  const unsigned int bound = mol.GetMaxAtomIdx();
  KxScratchArena arena;
  KxMolParts scratch;
  const KxMolParts& all = KxMolPartsOf(mol, found, scratch);
  // KxMolPartsOf guarantees at least `bound` entries, so this view is in range for every index
  // below the bound.
  const std::span<const unsigned int> parts(all.of.data(), bound);
  const unsigned int n = all.count;
  // Per part: bit 0 some hydrogen atom, bit 1 some carbon short of
  // hydrogens, bit 2 some carbon with a hydrogen atom (a file of polar
  // hydrogens only lists none on carbon), bit 3 some carbon.
  const std::span<uint8_t> state = arena.Array<uint8_t>(n + 1, 0);
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    const unsigned int idx = atom.GetIdx();
    // Indices at or past the bound have no part entry and are skipped.
    if (idx >= bound) return;
    uint8_t& s = state[parts[idx]];
    if (atom.IsHydrogen()) {
      s |= 1;
    } else if (atom.IsCarbon()) {
      s |= 8;
      if (KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return nbr.IsHydrogen(); })) s |= 4;
      if (KxCarbonLacksHydrogens(atom, ordersStated)) s |= 2;
    }
  });
  for (uint8_t& s : state) {
    // (s & 7) == 5 means some hydrogen atom, some carbon bearing one, and no carbon lacking any;
    // for s = 13 that gives 5 and the part is listed. For s = 15 it gives 7, and the polar rule
    // then also fails because a carbon lacks hydrogens. Each entry is overwritten with 1 or 0 for
    // the walk below.
    const bool listed = (s & 7) == 5 || KxListsEveryPolarHydrogen(s & 1, s & 8, s & 2, ordersStated);
    s = listed ? 1 : 0;
  }
  bool changed = false;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    const unsigned int idx = atom.GetIdx();
    // Atoms that already have a count of 0 are not counted as changes, so a second call on the
    // same molecule returns false.
    if (idx >= bound || !state[parts[idx]] || atom.GetImplicitHCount() == 0) return;
    atom.SetImplicitHCount(0);
    changed = true;
  });
  return changed;
}

}  // namespace KxChem
