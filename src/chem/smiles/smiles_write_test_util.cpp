/*
 * Helpers for the SMILES writer's tests and benchmarks: the ring and aromaticity perception done
 * before writing, seed-determined stereo values put on flagged atoms and double bonds, and the
 * copying of those values onto a renumbered copy. In this file every stereo value is read or set
 * against an explicit neighbour list. For atoms that list is the atom's iterator order
 * (Neighbours). For double bonds it is the first other neighbour at each end (OtherNeighbour).
 * CopyStereo maps that same list through the image, so a value keeps its meaning on the copy.
 */
#include "chem/smiles/smiles_write_test_util.h"

#include <memory>

#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "system/iterator.h"

namespace kxtest {
namespace {

using KxChem::KxAtomBase;
using KxChem::KxBondBase;
using KxChem::KxMolBase;

// Neighbours in the atom's own iterator order; stereo values are relative to this order, so both
// ends of a copy must build the list the same way.
std::vector<KxAtomBase*> Neighbours(const KxAtomBase& atom) {
  std::vector<KxAtomBase*> out;
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// First neighbour that is not `not_this`; null when the atom has no other neighbour, e.g. a
// double-bond end with no substituent.
KxAtomBase* OtherNeighbour(const KxAtomBase& atom, const KxAtomBase* not_this) {
  for (KxAtomBase* n : Neighbours(atom))
    if (n != not_this) return n;
  return nullptr;
}

}  // namespace

void PrepareForSmiles(KxMolBase& mol) {
  KxChem::KxAssignAromaticFlags(mol, KxChem::KxAroModel::Quorvel, true, 0, false);
  KxChem::KxFindRingAtomsAndBonds(mol);
}

// Chirality perception runs first because the loops below only touch atoms and bonds it flags. The
// bits come from a multiply-add of the seed followed by xorshift steps, so the same seed always
// gives the same stereo on the same molecule.
unsigned AssignDrawnStereo(KxMolBase& mol, uint64_t seed) {
  KxChem::KxPerceiveChirality(mol, false);
  uint64_t x = seed * 0x9e3779b97f4a7c15ull + 7;
  auto bit = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return (x >> 11) & 1;
  };
  unsigned n = 0;
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase& a = it->Current();
      const std::vector<KxAtomBase*> nbrs = Neighbours(a);
      // Tetrahedral values are set only with three or four neighbours.
      if (!a.IsChiral() || nbrs.size() < 3 || nbrs.size() > 4) continue;
      // Only settings that SetStereo accepts are counted in the returned total.
      if (a.SetStereo(nbrs, KxChem::KxStereo::Tetra, bit() ? KxChem::KxStereo::Right : KxChem::KxStereo::Left)) ++n;
    }
  }
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    KxBondBase& b = it->Current();
    if (!b.IsChiral() || b.GetOrder() != 2) continue;
    KxAtomBase* r1 = OtherNeighbour(*b.GetBgn(), b.GetEnd());
    KxAtomBase* r2 = OtherNeighbour(*b.GetEnd(), b.GetBgn());
    // A double-bond end without a substituent gives no reference atom, so the bond is skipped.
    if (!r1 || !r2) continue;
    if (b.SetStereo({r1, r2}, KxChem::KxStereo::CisTrans, bit() ? KxChem::KxStereo::Cis : KxChem::KxStereo::Trans))
      ++n;
  }
  return n;
}

// Reads each value against the source neighbour list and sets it against the images of those
// neighbours, in the same order, so it survives any renumbering.
void CopyStereo(const KxMolBase& src, KxMolBase& /*dst*/, const std::vector<KxAtomBase*>& image) {
  {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(src.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& a = it->Current();
      if (!a.HasStereoSpecified(KxChem::KxAtomStereoTag)) continue;
      const std::vector<KxAtomBase*> nbrs = Neighbours(a);
      const unsigned v = a.GetStereo(nbrs, KxChem::KxStereo::Tetra);
      std::vector<KxAtomBase*> mapped;
      for (KxAtomBase* n : nbrs) mapped.push_back(image[n->GetIdx()]);
      image[a.GetIdx()]->SetStereo(mapped, KxChem::KxStereo::Tetra, v);
    }
  }
  const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(src.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& b = it->Current();
    if (!b.HasStereoSpecified(KxChem::KxBondStereoTag)) continue;
    KxAtomBase* r1 = OtherNeighbour(*b.GetBgn(), b.GetEnd());
    KxAtomBase* r2 = OtherNeighbour(*b.GetEnd(), b.GetBgn());
    const unsigned v = b.GetStereo({r1, r2}, KxChem::KxStereo::CisTrans);
    // The bond in the copy is found from the images of its two ends; when none joins them nothing
    // is set.
    KxBondBase* c = image[b.GetBgnIdx()]->GetBond(image[b.GetEndIdx()]);
    if (c) c->SetStereo({image[r1->GetIdx()], image[r2->GetIdx()]}, KxChem::KxStereo::CisTrans, v);
  }
}

}  // namespace kxtest
