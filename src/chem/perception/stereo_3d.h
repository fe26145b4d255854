#pragma once
// Tetrahedral atom stereo and double-bond cis/trans stereo from coordinates.
// Both run chirality perception first and act only where it found a
// stereocentre or a stereogenic double bond, with one extension: ring atoms
// that are stereogenic only in pairs (the two substituted carbons of
// 1,4-dimethylcyclohexane, the two fusion carbons of decalin) are perceived
// too.
//
//   Kx3DToAtomStereo(mol);            // 3D molecules only
//   Kx3DToBondStereo(mol, nullptr);   // 2D or 3D, all bonds
//
// Each call re-perceives: stereo the geometry does not support is removed.
#include <cstdint>
#include <memory>

#include "chem/molecule/mol_base.h"
#include "system/predicate.h"

namespace KxChem {

// Atom stereo for every centre from the 3D coordinates, stored for the
// neighbours ordered heavy atoms first, hydrogens last, each by ascending
// index. False for a molecule that is not 3D (nothing changed) and when a
// centre is flat (|torsion| of 165 degrees or more): its stereo is removed
// with the warning "Kx3DToAtomStereo is unable to perceive atom stereo from
// a flat geometry on atom %d of molecule '%s'", except for nitrogens that
// may be flat (invertible, or next to unsaturation). Sets
// KxPerceived::AtomStereo; does nothing while it counts as perceived.
bool Kx3DToAtomStereo(KxMolBase& mol);

// Cis (absolute torsion below 30 degrees) or Trans (above 150) for every
// stereogenic double bond whose `bondMask` byte (by bond index) is nonzero,
// or every bond when the mask is null; in between no stereo. Reference
// atoms are the first neighbours of each end making an angle strictly
// between 5 and 175 degrees with the bond. False for a molecule without
// coordinates (dimension 0). Sets KxPerceived::BondStereo; does nothing
// while it counts as perceived.
bool Kx3DToBondStereo(KxMolBase& mol, const unsigned char* bondMask);

// Ring atoms that are stereogenic only together with another such atom of
// the same ring system: an atom with two alike ring neighbours and one or
// two unlike others, with another such atom in its ring system; and the two
// atoms of a fusion bond, each with two alike ring neighbours besides the
// other. A new iterator that the caller deletes.
KxIterBase<KxAtomBase>* KxGetRingPairedStereoCentres(KxMolBase& mol);

// True for atoms a and b when (part[a] is nonzero and equals part[b]) has the
// value of `sense`. Holds its own copy of the part array; indices at or past
// its length count as part 0.
class KxInSamePart : public KxSystem::KxBinaryPredicate<KxAtomBase, KxAtomBase> {
 public:
  KxInSamePart(const unsigned int* parts, uint32_t length, bool sense);
  KxInSamePart(const KxInSamePart& other);
  KxInSamePart& operator=(const KxInSamePart& other);
  ~KxInSamePart() override = default;
  bool operator()(const KxAtomBase& a, const KxAtomBase& b) const override;
  KxInSamePart* CreateCopy() const override { return new KxInSamePart(*this); }

 private:
  unsigned int PartOf(const KxAtomBase& atom) const;
  std::unique_ptr<unsigned int[]> parts_;
  uint32_t length_;
  bool sense_;
};

}  // namespace KxChem
