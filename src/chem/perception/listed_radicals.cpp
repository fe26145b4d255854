#include "chem/perception/listed_radicals.h"

#include <span>

#include "chem/perception/allowed_valence.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/mol_graph.h"

namespace KxChem {

using perception_internal::KxFindNbr;
using perception_internal::KxScratchArena;
using perception_internal::KxWalkAtoms;

namespace {

// Short of the next closed shell by the bonds and listed hydrogens alone.
bool ShortByBonds(const KxAtomBase& atom) {
  const unsigned int v = atom.GetExplicitValence();
  return KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), v) > static_cast<int>(v);
}

bool HoldsListedHydrogen(const KxAtomBase& atom) {
  return KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return nbr.IsHydrogen(); }) != nullptr;
}

// A carbon whose hydrogens the file lists and that is still short.
bool DrawnRadicalCarbon(const KxAtomBase& atom) {
  return atom.IsCarbon() && ShortByBonds(atom) && HoldsListedHydrogen(atom);
}

}  // namespace

bool KxKeepRadicalsOfListedParts(KxMolBase& mol, const KxMolParts& found, std::vector<uint8_t>& keep) {
  bool any = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) { any = any || DrawnRadicalCarbon(atom); });
  if (!any) return false;
  const unsigned int bound = mol.GetMaxAtomIdx();
  KxScratchArena arena;
  KxMolParts scratch;
  const KxMolParts& all = KxMolPartsOf(mol, found, scratch);
  const std::span<const unsigned int> parts(all.of.data(), bound);
  const unsigned int n = all.count;
  // Per part, short carbons with listed hydrogens less those without: a
  // drawing that lists the hydrogens of some atoms only (a stereo centre's,
  // or a methyl's two of three) leaves more carbons short without any.
  // A radical drawing draws them bonded (a ring of them); one alone is
  // rather a carbon whose file lists some of its hydrogens (a CH2D).
  const std::span<int> balance = arena.Array<int>(n + 1, 0);
  const std::span<uint8_t> bonded = arena.Array<uint8_t>(n + 1, 0);
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (atom.GetIdx() >= bound || !atom.IsCarbon() || !ShortByBonds(atom)) return;
    const bool drawn = HoldsListedHydrogen(atom);
    balance[parts[atom.GetIdx()]] += drawn ? 1 : -1;
    if (drawn && KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return DrawnRadicalCarbon(nbr); }))
      bonded[parts[atom.GetIdx()]] = 1;
  });
  bool flagged = false;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    const unsigned int idx = atom.GetIdx();
    if (idx >= bound || balance[parts[idx]] <= 0 || !bonded[parts[idx]]) return;
    atom.SetImplicitHCount(0);
    if (atom.GetFormalCharge() != 0 || !ShortByBonds(atom)) return;
    if (keep.size() < bound) keep.resize(bound, 0);
    keep[idx] = 1;
    flagged = true;
  });
  return flagged;
}

}  // namespace KxChem
