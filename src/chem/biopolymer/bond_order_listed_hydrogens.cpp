#include "chem/biopolymer/bond_order_listed_hydrogens.h"

#include <cstdint>
#include <span>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/mol_graph.h"
#include "chem/perception/rings.h"

namespace KxChem {

using bond_orders_internal::KxLiveBonds;
using perception_internal::KxScratchArena;
using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

namespace {

// How far the atom's bonds (its listed hydrogens among them) fall short of
// its next closed shell; 0 for atoms without a bound (metals).
unsigned int Shortfall(const KxAtomBase& atom) {
  const unsigned int v = atom.GetExplicitValence();
  const int next = KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), v);
  return next > static_cast<int>(v) ? static_cast<unsigned int>(next) - v : 0;
}

// Heavy atoms of bound elements first by electronegativity: carbon takes a
// nitrogen's double bond before an oxygen does, so an unstated charge
// falls on the oxygen.
int Rank(const KxAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    case 6: return 0;
    case 7: return 1;
    default: return 2;
  }
}

class Fitter {
 public:
  Fitter(KxMolBase& mol, const std::vector<const KxBondBase*>& stated, std::span<const unsigned int> parts)
      : mol_(mol), stated_(mol.GetMaxBondIdx(), 0), parts_(parts) {
    for (const KxBondBase* b : stated)
      if (b && b->GetIdx() < stated_.size()) stated_[b->GetIdx()] = 1;
  }

  // Pairs short atoms over their bonds until no two short atoms are bonded.
  void Pair(std::vector<KxAtomBase*>& shortAtoms) {
    for (;;) {
      KxAtomBase* pick = nullptr;
      KxBondBase* pickBond = nullptr;
      unsigned int pickCount = 0;
      for (KxAtomBase* a : shortAtoms) {
        if (Shortfall(*a) == 0) continue;
        unsigned int count = 0;
        KxBondBase* nearest = nullptr;
        double nearestD2 = 0.0;
        for (KxBondBase* b : KxLiveBonds(*a)) {
          const KxAtomBase* nbr = Open(b, *a);
          if (!nbr || Shortfall(*nbr) == 0) continue;
          ++count;
          const double d2 = KxGetDistance2(mol_, a, nbr);
          if (!nearest || d2 < nearestD2) {
            nearest = b;
            nearestD2 = d2;
          }
        }
        if (nearest && (!pick || count < pickCount)) {
          pick = a;
          pickBond = nearest;
          pickCount = count;
        }
      }
      if (!pick) return;
      Raise(*pickBond);
    }
  }

  // An atom short by one takes the double bond to its nearest uncharged
  // nitrogen that can hold it as +1.
  void ChargeNitrogens(const std::vector<KxAtomBase*>& shortAtoms) {
    for (int rank = 0; rank < 3; ++rank)
      for (KxAtomBase* a : shortAtoms) {
        if (Rank(*a) != rank || Shortfall(*a) != 1) continue;
        KxBondBase* nearest = nullptr;
        double nearestD2 = 0.0;
        for (KxBondBase* b : KxLiveBonds(*a)) {
          const KxAtomBase* nbr = Open(b, *a);
          if (!nbr || nbr->GetAtomicNum() != 7 || nbr->GetFormalCharge() != 0 || Shortfall(*nbr) != 0 ||
              !KxIsAllowedValence(7, 1, nbr->GetExplicitValence() + 1))
            continue;
          const double d2 = KxGetDistance2(mol_, a, nbr);
          if (!nearest || d2 < nearestD2) {
            nearest = b;
            nearestD2 = d2;
          }
        }
        if (!nearest) continue;
        KxAtomBase* n = nearest->GetNbr(a);
        charges_.push_back({n, n->GetFormalCharge()});
        n->SetFormalCharge(1);
        Raise(*nearest);
      }
  }

  // Undoes every change made in a part marked in `failed`; true when some
  // change stays.
  bool Keep(std::span<const uint8_t> failed) {
    bool kept = false;
    for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) {
      if (failed[Part(*it->bond->GetBgn())]) it->bond->SetOrder(it->order);
      else kept = true;
    }
    for (auto it = charges_.rbegin(); it != charges_.rend(); ++it)
      if (failed[Part(*it->atom)]) it->atom->SetFormalCharge(it->charge);
    return kept;
  }

  unsigned int Part(const KxAtomBase& a) const { return parts_[a.GetIdx()]; }

 private:
  // The neighbour over `b` when the bond may take a higher order.
  KxAtomBase* Open(KxBondBase* b, const KxAtomBase& a) const {
    if (b->GetOrder() < 1 || b->GetOrder() >= 3 || (b->GetIdx() < stated_.size() && stated_[b->GetIdx()]))
      return nullptr;
    KxAtomBase* nbr = b->GetNbr(&a);
    return nbr && !nbr->IsHydrogen() ? nbr : nullptr;
  }

  void Raise(KxBondBase& b) {
    orders_.push_back({&b, b.GetOrder()});
    b.SetOrder(b.GetOrder() + 1);
  }

  struct OrderChange {
    KxBondBase* bond;
    unsigned int order;
  };
  struct ChargeChange {
    KxAtomBase* atom;
    int charge;
  };

  KxMolBase& mol_;
  std::vector<uint8_t> stated_;
  std::span<const unsigned int> parts_;
  std::vector<OrderChange> orders_;
  std::vector<ChargeChange> charges_;
};

}  // namespace

bool KxFitOrdersToListedHydrogens(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                                  KxMolParts* found) {
  // Cheap way out for the usual file, which lists no hydrogen on carbon:
  // one look at each atom's element.
  bool listed = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (listed || !atom.IsHydrogen()) return;
    KxWalkNbrs(atom, [&](const KxBondBase&, const KxAtomBase& nbr) { listed |= nbr.IsCarbon(); });
  });
  if (!listed) return false;
  const unsigned int bound = mol.GetMaxAtomIdx();
  KxScratchArena arena;
  KxMolParts own;
  KxMolParts& kept = found ? *found : own;
  kept.of.assign(bound, 0);
  const unsigned int n = kept.count = KxDetermineComponents(mol, kept.of.data());
  const std::span<const unsigned int> parts(kept.of);
  const std::span<uint8_t> listsHydrogens = arena.Array<uint8_t>(n + 1, 0);
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (atom.IsCarbon() && atom.GetIdx() < bound && atom.GetExplicitHCount() > 0) listsHydrogens[parts[atom.GetIdx()]] = 1;
  });
  std::vector<KxAtomBase*> shortAtoms;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    if (!atom.IsHydrogen() && atom.GetIdx() < bound && listsHydrogens[parts[atom.GetIdx()]] && Shortfall(atom) > 0)
      shortAtoms.push_back(&atom);
  });
  if (shortAtoms.empty()) return false;
  Fitter fitter(mol, stated, parts);
  fitter.Pair(shortAtoms);
  fitter.ChargeNitrogens(shortAtoms);
  const std::span<uint8_t> failed = arena.Array<uint8_t>(n + 1, 0);
  for (const KxAtomBase* a : shortAtoms)
    if (a->IsCarbon() && Shortfall(*a) > 0) failed[fitter.Part(*a)] = 1;
  return fitter.Keep(failed);
}

}  // namespace KxChem
