#pragma once
// Query molecules cut from real molecules: for each of the first molecules,
// each ring system (ring bonds only) and each heteroatom with its heavy
// neighbours (a functional group), made into queries with BuildExpressions
// (element, charge and aromaticity; bond order and aromaticity) and kept
// once per distinct shape. Each comes with a short text naming its origin.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/query_mol.h"
#include "chem/perception/rings.h"
#include "chem/query/build_exprs.h"

namespace kxbench {

// A query of the given atoms of `mol` and the bonds among them (ring bonds
// only when `ringBondsOnly`), with expressions.
inline std::unique_ptr<KxChem::KxQMolBase> FragmentQuery(const KxChem::KxMolBase& mol,
                                                         const std::vector<KxChem::KxAtomBase*>& atoms,
                                                         bool ringBondsOnly) {
  using namespace KxChem;
  auto q = std::make_unique<KxQueryMolecule>();
  std::map<const KxAtomBase*, KxAtomBase*> copy;
  for (KxAtomBase* a : atoms) copy[a] = q->NewAtom(*a);
  std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxBondBase& b = bonds->Current();
    auto x = copy.find(b.GetBgn());
    auto y = copy.find(b.GetEnd());
    if (x == copy.end() || y == copy.end() || (ringBondsOnly && !b.IsInRing())) continue;
    KxBondBase* nb = q->NewBond(x->second, y->second, b.GetOrder());
    nb->SetAromatic(b.IsAromatic());
    nb->SetInRing(b.IsInRing());
  }
  q->BuildExpressions(KxExprOpts::DefaultAtoms, KxExprOpts::DefaultBonds);
  return q;
}

// A key telling fragments apart well enough to drop repeats.
inline std::string FragmentKey(const KxChem::KxQMolBase& q) {
  std::multiset<std::string> atoms;
  std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(q.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxChem::KxAtomBase& a = it->Current();
    atoms.insert(std::to_string(a.GetAtomicNum()) + (a.IsAromatic() ? "a" : "") + std::to_string(a.GetFormalCharge()) +
                 "/" + std::to_string(a.GetExplicitDegree()));
  }
  std::string key = std::to_string(q.NumBonds()) + ":";
  for (const std::string& s : atoms) key += s + ",";
  return key;
}

inline std::vector<std::pair<std::string, std::unique_ptr<KxChem::KxQMolBase>>> FragmentQueries(
    const std::vector<std::unique_ptr<KxChem::KxMolBase>>& mols, size_t count) {
  using namespace KxChem;
  std::vector<std::pair<std::string, std::unique_ptr<KxQMolBase>>> out;
  std::set<std::string> seen;
  auto add = [&](std::unique_ptr<KxQMolBase> q, std::string what) {
    if (q->NumAtoms() < 2 || !seen.insert(FragmentKey(*q)).second) return;
    out.emplace_back(std::move(what), std::move(q));
  };
  for (size_t k = 0; k < count && k < mols.size(); ++k) {
    const KxMolBase& mol = *mols[k];
    std::vector<unsigned int> systems(mol.GetMaxAtomIdx() + 1, 0);
    const unsigned n = KxDetermineRingSystems(mol, systems.data());
    std::vector<std::vector<KxAtomBase*>> ringAtoms(n + 1);
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* a = it->CurrentPtr();
      if (systems[a->GetIdx()]) ringAtoms[systems[a->GetIdx()]].push_back(a);
      if (a->GetAtomicNum() == 6 || a->GetAtomicNum() == 1) continue;
      std::vector<KxAtomBase*> group{a};
      std::unique_ptr<KxIterBase<KxAtomBase>> nbrs(a->GetAtoms());
      for (; nbrs->IsValid(); nbrs->Next())
        if (nbrs->Current().GetAtomicNum() != 1) group.push_back(nbrs->CurrentPtr());
      add(FragmentQuery(mol, group, false),
          "record " + std::to_string(k + 1) + " group at atom " + std::to_string(a->GetIdx()));
    }
    for (unsigned s = 1; s <= n; ++s)
      add(FragmentQuery(mol, ringAtoms[s], true), "record " + std::to_string(k + 1) + " ring system " + std::to_string(s));
  }
  return out;
}

}  // namespace kxbench
