#include "chem/formats/mol2/mol2_valence_rules.h"

#include <cstdint>
#include <utility>

#include "chem/formats/mol2/tripos_types.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/kekule.h"

namespace KxChem::mol2_internal {
namespace {

// The neutral valence of an element that an sp2 type may stand for and
// that can take a double bond; 0 for others.
unsigned NeutralValence(unsigned z) {
  switch (z) {
    case 6: return 4;
    case 7: return 3;
    case 8:
    case 16: return 2;
    default: return 0;
  }
}

// Whether the type calls the atom sp2: C.2, C.ar, N.2, N.ar, O.2, S.2.
bool Sp2Typed(const KxAtomBase& atom) {
  switch (KxGetTriposAtomTypeFromName(atom.GetStringType())) {
    case 4:
    case 6:
    case 17:
    case 21:
    case 24:
    case 28: return true;
    default: return false;
  }
}

// An sp2 atom on file bonds of orders 1 to 3 that sum to one below its
// neutral valence. Aromatic bonds get their orders from the Kekule step.
// The type is looked at last: most atoms are full by their bonds.
bool ShortOfADoubleBond(const KxAtomBase& atom) {
  const unsigned valence = NeutralValence(atom.GetAtomicNum());
  if (valence == 0 || atom.GetFormalCharge() != 0 || atom.GetImplicitHCount() != 0) return false;
  unsigned sum = 0;
  bool plain = true;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const unsigned t = bond->GetIntType();
    plain = plain && t >= 1 && t <= 3;
    sum += t;
  });
  return plain && sum + 1 == valence && Sp2Typed(atom);
}

// Pairs over `bonds` (single bonds between short atoms, `index` mapping
// atom indices to 0..n-1): an atom with one partner left goes first, else
// the first atom in order with the partner that has fewest left. Never
// gives an atom two. The bonds chosen.
std::vector<KxBondBase*> GreedyPairs(const std::vector<KxBondBase*>& bonds, const std::vector<int>& index, size_t n) {
  std::vector<std::vector<std::pair<int, KxBondBase*>>> nbrs(n);
  for (KxBondBase* bond : bonds) {
    const int a = index[bond->GetBgnIdx()], b = index[bond->GetEndIdx()];
    nbrs[static_cast<size_t>(a)].emplace_back(b, bond);
    nbrs[static_cast<size_t>(b)].emplace_back(a, bond);
  }
  std::vector<uint8_t> paired(n, 0);
  std::vector<unsigned> left(n);
  for (size_t i = 0; i < n; ++i) left[i] = static_cast<unsigned>(nbrs[i].size());
  std::vector<size_t> ones;
  for (size_t i = 0; i < n; ++i)
    if (left[i] == 1) ones.push_back(i);
  std::vector<KxBondBase*> chosen;
  const auto take = [&](size_t a) {
    int best = -1;
    KxBondBase* bond = nullptr;
    for (const auto& [b, via] : nbrs[a])
      if (!paired[static_cast<size_t>(b)] && (best < 0 || left[static_cast<size_t>(b)] < left[static_cast<size_t>(best)])) {
        best = b;
        bond = via;
      }
    if (best < 0) return;
    chosen.push_back(bond);
    for (const size_t x : {a, static_cast<size_t>(best)}) {
      paired[x] = 1;
      for (const auto& entry : nbrs[x]) {
        const size_t u = static_cast<size_t>(entry.first);
        if (!paired[u] && --left[u] == 1) ones.push_back(u);
      }
    }
  };
  size_t next = 0;
  for (;;) {
    if (!ones.empty()) {
      const size_t a = ones.back();
      ones.pop_back();
      if (!paired[a] && left[a] > 0) take(a);
      continue;
    }
    while (next < n && (paired[next] || left[next] == 0)) ++next;
    if (next == n) break;
    take(next);
  }
  return chosen;
}

// The pairs the Kekule search gives where every set pairs completely; empty
// where it does not.
std::vector<KxBondBase*> SearchPairs(KxMolBase& mol, const std::vector<KxBondBase*>& bonds,
                                     const std::vector<int>& index) {
  const unsigned numAtoms = mol.GetMaxAtomIdx();
  const unsigned numBonds = mol.GetMaxBondIdx();
  std::vector<KxBondBase*> cand(numBonds, nullptr);
  std::vector<unsigned> need(numAtoms, 1u), fixed(numBonds, 1u);
  std::vector<unsigned char> order(numBonds, 1);
  for (unsigned a = 0; a < numAtoms; ++a)
    if (index[a] >= 0) need[a] = 0;
  for (KxBondBase* bond : bonds) {
    cand[bond->GetIdx()] = bond;
    fixed[bond->GetIdx()] = 0;
  }
  std::vector<KxBondBase*> chosen;
  if (!KxKekuleSearch(cand.data(), need.data(), numAtoms, fixed.data(), numBonds, order.data())) return chosen;
  std::vector<uint8_t> taken(numAtoms, 0);
  for (KxBondBase* bond : bonds) {
    if (order[bond->GetIdx()] != 2) continue;
    if (taken[bond->GetBgnIdx()]++ || taken[bond->GetEndIdx()]++) return {};
    chosen.push_back(bond);
  }
  return chosen;
}

}  // namespace

void PairAtomsShortOfADoubleBond(KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  const unsigned numAtoms = mol.GetMaxAtomIdx();
  std::vector<int> index(numAtoms, -1);
  size_t n = 0;
  for (const KxAtomBase* atom : atoms)
    if (atom->GetIdx() < numAtoms && ShortOfADoubleBond(*atom)) index[atom->GetIdx()] = static_cast<int>(n++);
  if (n < 2) return;
  std::vector<KxBondBase*> bonds;
  for (const KxAtomBase* atom : atoms) {
    if (atom->GetIdx() >= numAtoms || index[atom->GetIdx()] < 0) continue;
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (bond->GetIntType() == 1 && nbr && nbr->GetIdx() > atom->GetIdx() && nbr->GetIdx() < numAtoms &&
          index[nbr->GetIdx()] >= 0 && bond->GetIdx() < mol.GetMaxBondIdx())
        bonds.push_back(bond);
    });
  }
  if (bonds.empty()) return;
  std::vector<KxBondBase*> chosen = SearchPairs(mol, bonds, index);
  std::vector<KxBondBase*> greedy = GreedyPairs(bonds, index, n);
  if (greedy.size() > chosen.size()) chosen.swap(greedy);
  for (KxBondBase* bond : chosen) {
    bond->SetIntType(2);
    bond->SetStringType("2");
  }
}

bool IsTypedNeutralImine(const KxAtomBase& atom) {
  if (!atom.IsNitrogen() || atom.GetFormalCharge() != 0 || atom.GetExplicitDegree() != 2) return false;
  unsigned doubleToCarbon = 0, singles = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (bond->GetIntType() == 2 && bond->GetOrder() == 2 && nbr && nbr->IsCarbon()) ++doubleToCarbon;
    else if (bond->GetIntType() == 1 && bond->GetOrder() == 1) ++singles;
  });
  if (doubleToCarbon != 1 || singles != 1) return false;
  switch (KxGetTriposAtomTypeFromName(atom.GetStringType())) {
    case 18:  // N.3
    case 20:  // N.am
    case 22:  // N.pl3
      return true;
    default:
      return false;
  }
}

}  // namespace KxChem::mol2_internal
