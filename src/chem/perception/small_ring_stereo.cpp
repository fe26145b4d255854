/*
 * Removes cis/trans stereo from ring bonds whose smallest ring has fewer than 7 atoms.
 * KxClearSmallRingBondStereo perceives rings and gathers the bonds that are in a ring and carry
 * bond stereo. For each of those in a smaller ring, it stores stereo value 0 against reference
 * atoms from KxGetBondStereoReferences, which takes the first other neighbour at each bond end.
 */
#include "chem/perception/small_ring_stereo.h"

#include <memory>

#include "chem/perception/mol_graph.h"
#include "chem/perception/predicates.h"
#include "chem/perception/rings.h"

namespace KxChem {

bool KxClearSmallRingBondStereo(KxMolBase& mol) {
  // IsInRing and the smallest ring size below rely on ring perception having run.
  KxFindRingAtomsAndBonds(mol);
  // Gathered first: removing stereo must not run under a live iterator.
  std::vector<KxBondBase*> bonds;
  if (const KxMolStorage* store = perception_internal::KxPlainGraphStorage(mol)) {
    // The storage's bond vector is what GetBonds yields, without an
    // iterator's calls per bond.
    for (KxBondBase* item : store->GetBondVector()) {
      const auto* bond = static_cast<const perception_internal::KxGraphBond*>(item);
      if (bond->HasStereoSpecified(KxBondStereoTag) && bond->IsInRing()) bonds.push_back(item);
    }
  } else {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& bond = it->Current();
      if (bond.HasStereoSpecified(KxBondStereoTag) && bond.IsInRing()) bonds.push_back(&bond);
    }
  }
  std::vector<KxAtomBase*> refs;
  for (KxBondBase* bond : bonds) {
    // Cyclohexene's double bond (smallest ring 6) is cleared; cycloheptene's (smallest ring 7)
    // keeps its stereo.
    if (KxBondGetSmallestRingSize(*bond) >= 7) continue;
    if (KxGetBondStereoReferences(refs, bond)) bond->SetStereo(refs, KxBondStereoTag, 0);
  }
  return true;
}

bool KxGetBondStereoReferences(std::vector<KxAtomBase*>& refs, const KxBondBase* bond) {
  refs.clear();
  if (!bond) return false;
  KxAtomBase* bgn = bond->GetBgn();
  KxAtomBase* end = bond->GetEnd();
  if (!bgn || !end) return false;
  if (KxAtomBase* r = KxGetNbrOtherThan(*bgn, end)) refs.push_back(r);
  if (KxAtomBase* r = KxGetNbrOtherThan(*end, bgn)) refs.push_back(r);
  return refs.size() == 2;
}

}  // namespace KxChem
