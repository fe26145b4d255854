/*
 * Moves a double bond onto listed nitrogen cations after bond-order perception. Each listed +1
 * nitrogen with only single bonds, and room for one more bond order, looks for a carbon neighbour
 * that is double-bonded to an uncharged, unlisted nitrogen. It then shifts that double bond onto
 * its own bond to the carbon. Index-keyed flag vectors mark the stated bonds and listed atoms, and
 * neither kind of bond is moved.
 */
#include "chem/biopolymer/bond_order_stated_charges.h"

#include <cstdint>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/allowed_valence.h"

namespace KxChem {
namespace {

// Also true for an atom with no live bonds, since the flag starts true.
bool AllSingle(const KxAtomBase& atom) {
  bool single = true;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { single = single && bond->GetOrder() == 1; });
  return single;
}

}  // namespace

bool KxGiveStatedCationsTheirDoubleBonds(KxMolBase& mol, const std::vector<KxAtomBase*>& cations,
                                         const std::vector<const KxBondBase*>& statedBonds) {
  if (cations.empty()) return false;
  // Indices beyond the molecule's bounds are never flagged, and the lambdas below read them as
  // unflagged.
  std::vector<uint8_t> statedBond(mol.GetMaxBondIdx(), 0), listedAtom(mol.GetMaxAtomIdx(), 0);
  for (const KxBondBase* b : statedBonds)
    if (b && b->GetIdx() < statedBond.size()) statedBond[b->GetIdx()] = 1;
  for (const KxAtomBase* a : cations)
    if (a && a->GetIdx() < listedAtom.size()) listedAtom[a->GetIdx()] = 1;
  const auto stated = [&](const KxBondBase* b) { return b->GetIdx() < statedBond.size() && statedBond[b->GetIdx()]; };
  const auto listed = [&](const KxAtomBase* a) { return a->GetIdx() < listedAtom.size() && listedAtom[a->GetIdx()]; };
  bool changed = false;
  for (KxAtomBase* cation : cations) {
    if (!cation || !cation->IsNitrogen() || cation->GetFormalCharge() != 1 || !AllSingle(*cation)) continue;
    // Hydrogen atoms the file lists count: an [NH3+] listed so is full.
    const unsigned int v = cation->GetExplicitValence();
    // The swap raises the cation's bond order sum by one, so valence v+1 must be allowed at charge
    // +1.
    if (!KxIsAllowedValence(cation->GetAtomicNum(), 1, v + 1)) continue;
    KxBondBase* toCarbon = nullptr;
    KxBondBase* toPartner = nullptr;
    KxForEachLiveBond(*cation, [&](KxBondBase* bond) {
      KxAtomBase* carbon = bond->GetNbr(cation);
      // Once a pair is found, later bonds are skipped, so the first qualifying carbon in bond
      // order wins.
      if (toPartner || !carbon || !carbon->IsCarbon() || stated(bond)) return;
      KxForEachLiveBond(*carbon, [&](KxBondBase* other) {
        const KxAtomBase* partner = other->GetNbr(carbon);
        if (toPartner || other->GetOrder() != 2 || !partner || partner == cation || !partner->IsNitrogen() ||
            partner->GetFormalCharge() != 0 || listed(partner) || stated(other))
          return;
        toCarbon = bond;
        toPartner = other;
      });
    });
    if (!toPartner) continue;
    // The carbon's valence stays the same: it gains one order toward the cation and loses one
    // toward the partner.
    toCarbon->SetOrder(2);
    toPartner->SetOrder(1);
    changed = true;
  }
  return changed;
}

}  // namespace KxChem
