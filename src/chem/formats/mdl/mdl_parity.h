#pragma once
// What a molfile says about tetrahedral stereo besides its wedges, kept on
// the molecule between reading and writing: the per-atom parity field
// ("MDLAtomParity", unsigned: 0 none, 1 clockwise, 2 anticlockwise, 3 either
// or unmarked), the counts-line chiral flag ("MDLParity", bool on the
// molecule) and the enhanced-stereo groups (molecule groups of type 1 "abs",
// 2 "or", 3 "and").
//
// Parity reads neighbours in file order with hydrogens last: seen with the
// last one pointing away, 1 means the others run clockwise. For the
// neighbours listed heavy atoms first then hydrogens, each by file place,
// atom stereo Right is parity 1 and Left is parity 2.
#include <set>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/generic_data.h"

namespace KxChem {

// Tag ids, registered on first use. (KxMDLParityTag, for "MDLParity", lives
// with the generic data.)
uint32_t KxMDLAtomParityTag();
const char* KxMDLParityName();
const char* KxMDLAtomParityName();

// Stores the parity on the atom and, when that worked, "MDLParity" = true on
// its molecule. False for a null atom.
bool KxSetMDLAtomParity(KxAtomBase* atom, unsigned value);
// The atom's stored parity; 0 without one.
unsigned KxGetMDLAtomParity(const KxAtomBase& atom);
// Removes every atom parity and the molecule's "MDLParity" item.
void KxClearMDLParity(KxMolBase& mol);

void KxSetMDLParityFlag(KxMolBase& mol, bool value);
// Whether the molecule carries an "MDLParity" item at all, whatever its value.
bool KxMDLParityFlag(const KxMolBase& mol);

// The chiral flag to write: the "MDLParity" value when there is one; else
// false without MDL stereo groups; else true unless the only MDL stereo group
// is a single "and" group.
bool KxHasMDLParity(const KxMolBase& mol);

// The same on the active conformer; false (nothing done) without conformers.
bool KxMCMolSetMDLParityFlag(KxMCMolBase& mol, bool value);
bool KxMCMolMDLParityFlag(const KxMCMolBase& mol);
bool KxMCMolHasMDLParity(const KxMCMolBase& mol);

// Parities for writing, on every atom (0 included): 3 for a chiral atom, 1 or
// 2 from its atom stereo for the neighbours ordered as the writers print them.
// Then "MDLParity" = true when some parity is nonzero (an existing item is
// kept), else false.
void KxPerceiveMDLParity(KxMolBase& mol);

// Whether the writer must compute parities: true without an "MDLParity"
// item; false when some atom parity is nonzero; otherwise true when a bond
// carries a Hash or Wedge mark, else exactly when the molecule is 3D.
bool KxApplyMDLParity(const KxMolBase& mol);

// Atom stereo from stored parities 1 and 2 (atoms with 3 or 4 neighbours,
// ordered heavy atoms first then hydrogens, each by atom index); marks atom
// stereo as perceived whatever it found.
void KxMDLParityToStereo(KxMolBase& mol);

// Members of MDL stereo groups (`grouped`; an atom met in a second group warns
// "Overlapping stereo collection basis found: %s" with the title) and the
// stereocentres outside every group, in molecule order (`ungrouped`): with
// `parityOnly` those with stored parity 1 or 2, else those with tetrahedral
// stereo for their own neighbour order. Both are cleared first; true when
// either is non-empty.
bool KxGetStereoCollectionBasis(const KxMolBase& mol, std::set<const KxAtomBase*>& grouped,
                                std::vector<KxAtomBase*>& ungrouped, bool parityOnly);

// Puts the ungrouped stereocentres into one new group, "abs" when
// KxHasMDLParity holds, else "and". False when there were none, or with the
// warning "Cannot create stereo group!" when the molecule refuses the group.
bool KxAddMissingMDLStereoGroup(KxMolBase& mol, bool parityOnly);

// Group types of the MDL stereo groups.
namespace KxMDLStereoGroupType {
inline constexpr uint32_t Abs = 1;
inline constexpr uint32_t Or = 2;
inline constexpr uint32_t And = 3;
}  // namespace KxMDLStereoGroupType

// Groups of one given type.
class KxHasGroupType : public KxUnaryPredicate<KxGroupBase> {
 public:
  explicit KxHasGroupType(uint32_t type) : type_(type) {}
  bool operator()(const KxGroupBase& group) const override { return group.GetGroupType() == type_; }
  KxHasGroupType* CreateCopy() const override { return new KxHasGroupType(type_); }

 private:
  uint32_t type_;
};

}  // namespace KxChem
