#include "chem/inchi/inchi_charge_separation.h"

#include "chem/molecule/atom_bond.h"
#include "chem/perception/allowed_valence.h"

namespace KxChem {
namespace {

bool ClosedShell(const KxAtomBase& a, int charge, unsigned int valence) {
  return KxNextAllowedValence(a.GetAtomicNum(), charge, valence) == static_cast<int>(valence);
}

// Uncharged and short of a closed shell: a radical's valence, which the
// library gives an azide's end or an isocyanide's carbon.
bool Short(const KxAtomBase& a) {
  const unsigned int v = a.GetValence();
  return a.GetFormalCharge() == 0 && KxNextAllowedValence(a.GetAtomicNum(), 0, v) > static_cast<int>(v);
}

bool Impossible(const KxAtomBase& a) { return a.GetFormalCharge() == 0 && !KxHasAllowedValence(a); }

// Opposite charges on `a` and a neighbour that cannot hold a closed shell
// uncharged either, bonds as they are.
bool PairWithoutBondChange(KxAtomBase& a) {
  const unsigned int v = a.GetValence();
  KxAtomBase* partner = nullptr;
  int charge = 0;
  KxForEachLiveBond(a, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&a);
    if (partner || !nbr || !(Impossible(*nbr) || Short(*nbr))) return;
    const unsigned int nv = nbr->GetValence();
    for (const int q : {1, -1})
      if (ClosedShell(a, q, v) && ClosedShell(*nbr, -q, nv)) {
        partner = nbr;
        charge = q;
        return;
      }
  });
  if (!partner) return false;
  a.SetFormalCharge(charge);
  partner->SetFormalCharge(-charge);
  return true;
}

// The rank of a neighbour that takes the anion's charge over a multiple
// bond: a one-bond neighbour before others, an O or S before an N or C.
int AnionRank(const KxAtomBase& nbr) {
  const unsigned int z = nbr.GetAtomicNum();
  const bool chalcogen = z == 8 || z == 16 || z == 34 || z == 52;
  return (nbr.GetExplicitDegree() == 1 ? 2 : 0) + (chalcogen ? 1 : 0);
}

// `a` a cation with one order less of a multiple bond, its neighbour there
// the anion.
bool SeparateMultipleBond(KxAtomBase& a) {
  const unsigned int v = a.GetValence();
  if (v == 0 || !ClosedShell(a, 1, v - 1)) return false;
  KxBondBase* best = nullptr;
  int bestRank = -1;
  KxForEachLiveBond(a, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&a);
    if (bond->GetOrder() < 2 || bond->GetOrder() > 3 || !nbr || nbr->GetFormalCharge() != 0) return;
    if (!ClosedShell(*nbr, -1, nbr->GetValence() - 1)) return;
    const int rank = AnionRank(*nbr);
    if (rank > bestRank) {
      best = bond;
      bestRank = rank;
    }
  });
  if (!best) return false;
  best->SetOrder(best->GetOrder() - 1);
  a.SetFormalCharge(1);
  best->GetNbr(&a)->SetFormalCharge(-1);
  return true;
}

}  // namespace

void KxSeparateDecodedCharges(const std::vector<KxAtomBase*>& atoms) {
  for (KxAtomBase* a : atoms)
    if (a && Impossible(*a) && !PairWithoutBondChange(*a)) SeparateMultipleBond(*a);
}

}  // namespace KxChem
