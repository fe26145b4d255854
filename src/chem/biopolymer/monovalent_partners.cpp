#include "chem/biopolymer/monovalent_partners.h"

#include <algorithm>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/perception/allowed_valence.h"

namespace KxChem::connectivity_internal {

using bond_orders_internal::KxBondList;

namespace {

struct Claim {
  KxAtomBase* atom;     // the hydrogen or fluorine
  KxAtomBase* partner;  // a heavier atom
  KxBondBase* bond;
  double length2;
  bool stated;
};

bool IsMonovalent(const KxAtomBase& atom) { return atom.IsHydrogen() || atom.GetAtomicNum() == 9; }

}  // namespace

bool KxCanHoldBonds(unsigned int z, unsigned int bonds) {
  for (int charge = -1; charge <= 1; ++charge)
    if (KxIsAllowedValence(z, charge, bonds)) return true;
  return false;
}

double KxBondLength2(const KxMolBase& mol, const KxBondBase* bond) {
  float a[3] = {0, 0, 0};
  float b[3] = {0, 0, 0};
  mol.GetCoords(bond->GetBgn(), a);
  mol.GetCoords(bond->GetEnd(), b);
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy + static_cast<double>(dz) * dz;
}

void KxKeepOneMonovalentBond(KxMolBase& mol, const std::vector<KxAtomBase*>& contested, uint32_t firstNew) {
  if (contested.empty()) return;
  std::vector<uint8_t> isContested(mol.GetMaxAtomIdx(), 0);
  for (const KxAtomBase* atom : contested) isContested[atom->GetIdx()] = 1;
  // A bond the distances found to another hydrogen or fluorine is no claim
  // (see the header). An atom with such partners only is left to the walk
  // below.
  auto isClaim = [&](const KxBondBase* bond, const KxAtomBase* partner) {
    return bond->GetIdx() < firstNew || !IsMonovalent(*partner);
  };
  // Claims to the other atoms, in each atom's bond-list order.
  std::vector<Claim> claims;
  for (KxAtomBase* atom : contested)
    for (KxBondBase* bond : KxBondList(*atom)) {
      KxAtomBase* partner = bond->GetNbr(atom);
      if (isClaim(bond, partner))
        claims.push_back({atom, partner, bond, KxBondLength2(mol, bond), bond->GetIdx() < firstNew});
    }
  std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
    if (a.stated != b.stated) return a.stated;
    return a.length2 < b.length2;
  });
  // A partner's bonds to atoms not contested stand whatever the claims give.
  std::vector<int> load(mol.GetMaxAtomIdx(), -1);
  auto loadOf = [&](const KxAtomBase* partner) -> int& {
    int& n = load[partner->GetIdx()];
    if (n < 0) {
      n = 0;
      for (const KxBondBase* bond : KxBondList(*partner)) n += !isContested[bond->GetNbr(partner)->GetIdx()];
    }
    return n;
  };
  std::vector<KxBondBase*> kept(mol.GetMaxAtomIdx(), nullptr);
  std::vector<uint8_t> decided(mol.GetMaxAtomIdx(), 0);
  for (const Claim& c : claims) {
    if (decided[c.atom->GetIdx()]) continue;
    int& n = loadOf(c.partner);
    if (!c.stated && !c.partner->IsMetal() && !KxCanHoldBonds(c.partner->GetAtomicNum(), static_cast<unsigned int>(n) + 1))
      continue;
    ++n;
    kept[c.atom->GetIdx()] = c.bond;
    decided[c.atom->GetIdx()] = 1;
  }
  for (KxAtomBase* atom : contested) {
    bool claimed = false;
    for (const KxBondBase* bond : KxBondList(*atom)) claimed = claimed || isClaim(bond, bond->GetNbr(atom));
    if (!claimed) continue;
    for (KxBondBase* bond : KxBondList(*atom))
      if (bond != kept[atom->GetIdx()]) mol.DeleteBond(bond);
  }
  // Bonds between hydrogens and fluorines only: the shorter stays.
  for (KxAtomBase* atom : contested) {
    if (atom->GetExplicitDegree() < 2) continue;
    std::vector<KxBondBase*> bonds = KxBondList(*atom);
    KxBondBase* choice = bonds[0];
    for (size_t i = 1; i < bonds.size(); ++i) {
      KxBondBase* b = bonds[i];
      if (KxBondLength2(mol, b) < KxBondLength2(mol, choice)) std::swap(choice, b);
      mol.DeleteBond(b);
    }
  }
}

}  // namespace KxChem::connectivity_internal
