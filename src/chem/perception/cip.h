#pragma once
// CIP priorities of a stereocentre's neighbours, and atom stereo from an R/S
// label (formats that state a centre only by its label keep it as 1 for S
// and 2 for R).
//
// The surroundings of the centre are built into a hierarchical tree one
// sphere at a time: multiple bonds add duplicate atoms, ring closures end in
// a leaf. After each sphere the root's branches are sorted by atomic number;
// branches told apart from both neighbours are resolved and neither expanded
// nor sorted again. When the atoms run out, mass numbers decide. The tree is
// bounded: past KxCIPNodeLimit nodes the ranking gives up with a warning.
//
//   if (KxSetStereoFromCIP(mol, atom, 2)) ...   // R
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// One node of the tree; allocated with malloc, freed by KxFreeCIPTree.
struct KxCIPNode {
  KxAtomBase* atom;       // null for an implicit hydrogen
  uint32_t index;         // the atom's index; 0xFFFFFFFF for an implicit hydrogen
  uint32_t atomicNumber;  // 1 for an implicit hydrogen
  KxCIPNode* parent;      // null for the root
  KxCIPNode* next;        // next sibling
  KxCIPNode* firstChild;
  uint8_t resolved;       // on a child of the root: told apart from both neighbours
};

// Largest node count allowed before another sphere is expanded. Within one
// sphere the tree may grow to eight times this before the build gives up, so
// a hub of many multiple bonds cannot exhaust memory either; and the tree
// sizes summed over all spheres may reach 128 times this, so a tie along two
// long identical chains cannot take minutes. Each case gives the node-limit
// warning.
inline constexpr uint32_t KxCIPNodeLimit = 131072;
inline constexpr int KxCIPAtomicNumberRule = 1;
inline constexpr int KxCIPMassRule = 2;

// Label 1 (S) or 2 (R) becomes Left or Right for the neighbours in priority
// order. False, the atom's stereo unchanged, for any other label, a centre
// without 3 or 4 explicit bonds (nitrogen and phosphorus may count implicit
// hydrogens), an unresolved tie, the node limit, or when the stereo cannot
// be stored (fewer than three explicit neighbours).
bool KxSetStereoFromCIP(KxMolBase& mol, KxAtomBase& atom, unsigned label);

// The centre's explicit neighbours from highest to lowest priority into
// `ordered` (appended); `flip` is toggled when an implicit hydrogen stood at
// place 0 or 2, since stored stereo takes a missing neighbour as the last.
bool KxGetCIPNeighbourOrder(KxMolBase& mol, KxAtomBase& atom, std::vector<KxAtomBase*>& ordered, bool& flip);

// Expands the tree under `root` sphere by sphere (`parentIndex` -1): 0 when
// the root's children end fully ranked, nonzero on a tie or an error.
unsigned KxBuildCIPTree(KxCIPNode* root, int parentIndex);
// Sorts a sibling list and, below unresolved nodes, their children, from
// highest to lowest priority (stable); returns the new first node.
KxCIPNode* KxSortCIPTree(KxCIPNode* first, int rule);
// Whether two adjacent children of the root still compare equal; marks the
// children told apart from both neighbours as resolved.
bool KxHasCIPTies(KxCIPNode* root, int rule);
// 1 when a ranks higher, -1 lower, 0 equal; a missing node ranks lowest.
int KxCompareCIPNodes(const KxCIPNode* a, const KxCIPNode* b, int rule);
// Sorted sibling lists at depth `depth`: +depth, -depth, 0, or a result
// carried from an earlier pair (`previous`); a difference in a shallower
// sphere wins over one found deeper.
int KxCompareCIPLists(const KxCIPNode* a, const KxCIPNode* b, int rule, int depth, int previous);
// Greater than 0 when branch a ranks higher than branch b.
int KxCompareCIPBranches(const KxCIPNode* a, const KxCIPNode* b, int rule);
// Frees `node`, its later siblings and all their descendants.
void KxFreeCIPTree(KxCIPNode* node);

}  // namespace KxChem
