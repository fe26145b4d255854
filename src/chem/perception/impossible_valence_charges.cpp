#include "chem/perception/impossible_valence_charges.h"

#include "chem/molecule/atom_bond.h"
#include "chem/perception/allowed_valence.h"

namespace KxChem {
namespace {

// The fragments of a molecule (atoms joined by bonds) and the net formal
// charge of each, found once and kept up to date as charges are set.
class FragmentCharges {
 public:
  explicit FragmentCharges(const std::vector<KxAtomBase*>& atoms) : atoms_(atoms) {}

  int Net(const KxAtomBase& atom) {
    Label();
    return atom.GetIdx() < fragment_.size() ? net_[fragment_[atom.GetIdx()]] : 0;
  }

  void Charge(KxAtomBase& atom, int charge) {
    Label();
    if (atom.GetIdx() < fragment_.size()) net_[fragment_[atom.GetIdx()]] += charge - atom.GetFormalCharge();
    atom.SetFormalCharge(charge);
  }

 private:
  void Label() {
    if (atoms_.empty() || !fragment_.empty()) return;
    const unsigned bound = atoms_.front()->GetParent()->GetMaxAtomIdx();
    fragment_.assign(bound, kNone);
    std::vector<const KxAtomBase*> stack;
    for (const KxAtomBase* first : atoms_) {
      if (first->GetIdx() >= bound || fragment_[first->GetIdx()] != kNone) continue;
      const unsigned label = static_cast<unsigned>(net_.size());
      net_.push_back(0);
      fragment_[first->GetIdx()] = label;
      stack.push_back(first);
      while (!stack.empty()) {
        const KxAtomBase* a = stack.back();
        stack.pop_back();
        net_[label] += a->GetFormalCharge();
        KxForEachLiveBond(*a, [&](KxBondBase* bond) {
          const KxAtomBase* nbr = bond->GetNbr(a);
          if (!nbr || nbr->GetIdx() >= bound || fragment_[nbr->GetIdx()] != kNone) return;
          fragment_[nbr->GetIdx()] = label;
          stack.push_back(nbr);
        });
      }
    }
  }

  static constexpr unsigned kNone = ~0u;
  const std::vector<KxAtomBase*>& atoms_;
  std::vector<unsigned> fragment_;
  std::vector<int> net_;
};

// A halogen bonded to halogens only: the centre of a polyhalide anion
// (triiodide), where one bonded to carbon is a halonium.
bool PolyhalideCentre(const KxAtomBase& atom) {
  if (!atom.IsHalogen()) return false;
  bool only = true;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    only = only && nbr && nbr->IsHalogen();
  });
  return only;
}

}  // namespace

void KxChargeAtomsThatCannotExist(const std::vector<KxAtomBase*>& atoms) {
  FragmentCharges fragments(atoms);
  for (KxAtomBase* atom : atoms) {
    // No charge makes a hydrogen or carbon of too many bonds possible.
    const unsigned z = atom->GetAtomicNum();
    if (z == 1 || z == 6 || atom->GetFormalCharge() != 0 || KxHasAllowedValence(*atom)) continue;
    const unsigned valence = atom->GetValence();
    const bool cation = KxIsAllowedValence(z, 1, valence);
    const bool anion = KxIsAllowedValence(z, -1, valence);
    if (!cation && !anion) continue;
    const bool anionFirst = anion && (fragments.Net(*atom) > 0 || PolyhalideCentre(*atom));
    fragments.Charge(*atom, cation && !anionFirst ? 1 : -1);
  }
}

}  // namespace KxChem
