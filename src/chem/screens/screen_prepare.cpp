/*
 * Decides whether a query can be screened by checking that its atoms and bonds carry expressions
 * and that every expression type used lies in an allowed set, and prepares a molecule for
 * screening. Preparation runs in a fixed order: hydrogens are folded into implicit counts on their
 * neighbours, then rings, aromaticity, hybridisation and atom and bond stereo are perceived, and
 * each stereo step is skipped once its perceived flag is set. Deleting the hydrogens leaves gaps
 * in the atom indices, so KxScreenSweptMolecule can hand back a compacted copy and leave the
 * caller's molecule as it was.
 */
#include "chem/screens/screen_prepare.h"

#include <vector>

#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/hybridization.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"
#include "chem/query/expr_analysis.h"
#include "chem/screens/screens_internal.h"
#include "system/tag_registry.h"

namespace KxChem {

using screens_internal::ForEach;

namespace {

// An empty `used` returns true, so each caller decides on its own what an empty type set means.
bool AllIn(const KxExprTypeSet& used, const std::set<uint32_t>& allowed) {
  for (uint32_t t : used)
    if (!allowed.count(t)) return false;
  return true;
}

constexpr uint32_t kAtomStereoPerceived = 4;
constexpr uint32_t kBondStereoPerceived = 8;
constexpr uint32_t kBondStereoTag = 55;  // "KxBondStereo"

bool HasWedgeMarks(const KxMolBase& mol) {
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next())
    if (it->Current().HasData(kBondStereoTag)) return true;
  return false;
}

}  // namespace

bool KxQueryAtomExprTypesAllowed(const KxQMolBase& query, const std::set<uint32_t>& allowed) {
  if (query.NumAtoms() == 0) return false;
  KxExprTypeSet used;
  KxCollectQueryAtomExprTypes(query, used);
  // Needing at least one type found makes a query whose atoms all lack expressions fail, even when
  // `allowed` holds every type.
  return !used.empty() && AllIn(used, allowed);
}

bool KxQueryBondExprTypesAllowed(const KxQMolBase& query, const std::set<uint32_t>& allowed) {
  KxExprTypeSet used;
  KxCollectQueryBondExprTypes(query, used);
  // The two emptiness tests must agree. With bonds but no types, the bonds lack expressions and
  // the check fails. A bond-free query such as "[#6]" finds no types and passes even with an empty
  // `allowed`.
  if (used.empty() != (query.NumBonds() == 0)) return false;
  return AllIn(used, allowed);
}

bool KxQueryHasAllExprs(const KxQMolBase& query) {
  if (query.NumAtoms() == 0) return false;
  bool all = true;
  // The `all &&` short-circuits, so once an atom or bond without an expression is met, the result
  // stays false for every later item.
  ForEach(query.GetQAtoms(), [&](const KxQAtomBase& a) { all = all && a.GetExpr(); });
  ForEach(query.GetQBonds(), [&](const KxQBondBase& b) { all = all && b.GetExpr(); });
  return all;
}

void KxScreenMakeHydrogensImplicit(KxMolBase& mol) {
  KxAddExplicitHydrogens(mol, false, false, false);
  // Hydrogens are collected before any deletion, so the atom iteration runs over an unchanged
  // molecule.
  std::vector<KxAtomBase*> hydrogens;
  ForEach(mol.GetAtoms(), [&](KxAtomBase& a) {
    if (a.GetAtomicNum() == 1) hydrogens.push_back(&a);
  });
  for (KxAtomBase* h : hydrogens) {
    // An atom already marked deleted is skipped, so no entry is deleted twice.
    if (h->IsDeleted()) continue;
    // In "[H][H]" each hydrogen is the other's neighbour and gains a count, but both are deleted,
    // so no atoms remain.
    ForEach(h->GetAtoms(), [](KxAtomBase& nbr) { nbr.SetImplicitHCount(nbr.GetImplicitHCount() + 1); });
    mol.DeleteAtom(h);
  }
}

bool KxHasMDLAtomParity(const KxMolBase& mol) {
  // The tag id is looked up once and kept in the static for later calls.
  static const uint32_t tag = KxSystem::KxGetTagId(KxMDLAtomParityName());
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const int parity = it->Current().GetData<int>(tag);
    if (parity == 1 || parity == 2) return true;
  }
  return false;
}

void KxScreenPerceiveMolecule(KxMolBase& mol) {
  KxFindRingAtomsAndBonds(mol);
  // Aromaticity is reassigned only when the recorded model differs. A recorded Quorvel model is
  // kept even if the atoms' aromatic flags were changed afterwards.
  if (mol.GetData<int>(KxAroModelTag) != static_cast<int>(KxAroModel::Quorvel))
    KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  KxAssignHybridization(mol);
  // Sources are tried in order: 3D coordinates, then wedge marks, then MDL parities. With none of
  // them, the flag is set here so that later calls skip this step.
  if (!mol.HasPerceived(kAtomStereoPerceived)) {
    if (mol.GetDimension() == 3) Kx3DToAtomStereo(mol);
    else if (HasWedgeMarks(mol)) KxStereoFromWedges(mol, false);
    else if (KxHasMDLAtomParity(mol)) KxMDLParityToStereo(mol);
    else mol.SetPerceived(kAtomStereoPerceived, true);
  }
  if (!mol.HasPerceived(kBondStereoPerceived)) {
    // Only 2D or 3D coordinates give bond stereo. Otherwise the bond step is marked done.
    if (mol.GetDimension() == 2 || mol.GetDimension() == 3) Kx3DToBondStereo(mol, nullptr);
    else mol.SetPerceived(kBondStereoPerceived, true);
  }
}

bool KxScreenPrepareMolecule(KxMolBase& mol) {
  KxScreenMakeHydrogensImplicit(mol);
  KxScreenPerceiveMolecule(mol);
  return true;
}

const KxMolBase& KxScreenSweptMolecule(const KxMolBase& mol, std::unique_ptr<KxMolBase>& holder) {
  // Comparing the counts with the maximum indices detects gaps: equal values mean nothing is
  // deleted, so the molecule itself is returned.
  if (mol.GetType() != KxMolTypeHashes::GraphMol ||
      (mol.NumAtoms() == mol.GetMaxAtomIdx() && mol.NumBonds() == mol.GetMaxBondIdx()))
    return mol;
  holder.reset(mol.CreateMolCopy());
  // If the copy could not be made, the unswept original is returned instead. The returned copy
  // lives as long as `holder`.
  if (!holder) return mol;
  holder->Sweep();
  return *holder;
}

}  // namespace KxChem
