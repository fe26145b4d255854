#include "chem/biopolymer/bond_order_listed_hydrogens.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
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

// Which hetero atom takes an anion's charge first: oxygen, then nitrogen,
// then sulfur; 0 for the others.
int Electronegativity(const KxAtomBase& a) {
  switch (a.GetAtomicNum()) {
    case 8: return 3;
    case 7: return 2;
    case 16: return 1;
    default: return 0;
  }
}

// An uncharged nitrogen of full valence over single bonds that one more
// bond makes an onium: the atom that carries the charge of an iminium, an
// amidinium or a guanidinium.
// Beyond the neighbours, only one of single bonds: a path's double bonds
// stay off it.
bool Chargeable(const KxAtomBase& n, bool beside) {
  return n.GetAtomicNum() == 7 && n.GetFormalCharge() == 0 && Shortfall(n) == 0 &&
         (beside || n.GetExplicitValence() == n.GetExplicitDegree()) &&
         KxIsAllowedValence(7, 1, n.GetExplicitValence() + 1);
}

// Angstrom by which one bond of an onium's carbon is clearly the shorter.
constexpr double kClearlyShorter = 0.015;

// How readily a nitrogen is drawn as the onium: outside rings the one with
// most hydrogens (C(=[NH2+])N of a guanidinium), in a ring the one with
// fewest (the alkylated N of an azolium, [n+](C)c[nH]).
unsigned int OniumPreference(const KxAtomBase& n) {
  unsigned int h = 0;
  KxWalkNbrs(n, [&](const KxBondBase&, const KxAtomBase& nbr) { h += nbr.IsHydrogen(); });
  return n.IsInRing() ? 3 - std::min(h, 3u) : h;
}

class Fitter {
 public:
  // `chargeStated` flags (by index) the atoms whose charge the file states.
  Fitter(KxMolBase& mol, const std::vector<const KxBondBase*>& stated, std::span<const unsigned int> parts,
         std::span<const uint8_t> chargeStated)
      : mol_(mol), stated_(mol.GetMaxBondIdx(), 0), parts_(parts), chargeStated_(chargeStated) {
    for (const KxBondBase* b : stated)
      if (b && b->GetIdx() < stated_.size()) stated_[b->GetIdx()] = 1;
  }

  // A nitrogen that the ring step charged (a bridgehead N+ of a 5-5 or 5-6
  // ring system, the pyridinium N of a ring it read as charged) closes its
  // shell uncharged where its listed hydrogens leave it one bond short of
  // the onium, or where it gives up the one double bond it holds: the
  // hydrogens force no charge there, and the double bond's partner is
  // paired anew with the others. A nitrogen beside an anion (nitro, azide,
  // N-oxide) keeps the charge its partner balances.
  void Uncharge(std::vector<KxAtomBase*>& shortAtoms) {
    for (KxAtomBase* n : charged_) {
      if (n->GetFormalCharge() != 1 || ChargeStated(*n)) continue;
      if (n->IsCarbon()) {
        // A ring carbon the ring step charged is short uncharged: paired
        // anew if it can be, else charged again (a tropylium).
        charges_.push_back({n, 1});
        n->SetFormalCharge(0);
        if (Shortfall(*n) == 0) continue;
        shortAtoms.push_back(n);
        carbocations_.push_back(n);
        continue;
      }
      bool anion = false;
      KxBondBase* multiple = nullptr;
      unsigned int multiples = 0;
      for (KxBondBase* b : KxLiveBonds(*n)) {
        const KxAtomBase* nbr = b->GetNbr(n);
        anion |= nbr && nbr->GetFormalCharge() < 0;
        if (b->GetOrder() > 1) {
          ++multiples;
          multiple = b;
        }
      }
      if (anion || multiples > 1 || (multiple && (multiple->GetOrder() != 2 || Stated(multiple)))) continue;
      const unsigned int v = n->GetExplicitValence() - (multiple ? 1 : 0);
      if (!KxIsAllowedValence(7, 0, v) || KxNextAllowedValence(7, 0, v) != static_cast<int>(v)) continue;
      charges_.push_back({n, 1});
      n->SetFormalCharge(0);
      if (!multiple) continue;
      orders_.push_back({multiple, 2});
      multiple->SetOrder(1);
      KxAtomBase* partner = multiple->GetNbr(n);
      if (!partner || Shortfall(*partner) == 0) continue;
      shortAtoms.push_back(partner);
      given_.push_back({n, multiple});
    }
  }

  // A nitrogen uncharged above whose double bond's partner found no other
  // takes both back: its charge is the one the hydrogens force, and the
  // ring step chose where it sits.
  void Restore() {
    for (const Given& g : given_) {
      KxAtomBase* partner = g.bond->GetNbr(g.n);
      if (g.bond->GetOrder() != 1 || g.n->GetFormalCharge() != 0 || Shortfall(*g.n) != 0 || !partner ||
          Shortfall(*partner) == 0)
        continue;
      charges_.push_back({g.n, 0});
      g.n->SetFormalCharge(1);
      Raise(*g.bond);
    }
  }

  void NoteCharged(KxAtomBase& a) { charged_.push_back(&a); }
  void NoteIon(KxAtomBase& a) { ions_.push_back(&a); }

  // The carbons uncharged above that nothing paired take their charge back.
  void Recharge() {
    for (KxAtomBase* c : carbocations_)
      if (c->GetFormalCharge() == 0 && Shortfall(*c) == 1) {
        charges_.push_back({c, 0});
        c->SetFormalCharge(1);
      }
  }

  // Pairs short atoms over their bonds until no two short atoms are bonded:
  // the atom with the fewest short neighbours first, with its nearest one
  // (the shorter bond first between atoms alike), so that a chain pairs
  // from its ends whatever the atom order.
  void Pair(std::vector<KxAtomBase*>& shortAtoms) {
    for (;;) {
      KxBondBase* pickBond = nullptr;
      unsigned int pickCount = 0;
      double pickD2 = 0.0;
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
        if (nearest && (!pickBond || count < pickCount || (count == pickCount && nearestD2 < pickD2))) {
          pickBond = nearest;
          pickCount = count;
          pickD2 = nearestD2;
        }
      }
      if (!pickBond) return;
      Raise(*pickBond);
    }
  }

  // Two short atoms that no bond joins may still close their shells
  // together: the perception's double bonds between them move along a path
  // that alternates single and double bonds (a quinone read as the phenolate
  // of an aromatic ring, O-C=C-C=C-O becoming O=C-C=C-C=O).
  // Where the search that passes each atom once finds no such path, one
  // that passes an atom once over a raised and once over a lowered bond
  // may: around the rings of a porphyrin the first arrival can take the
  // wrong turn. Only simple paths are taken.
  void Shift(const std::vector<KxAtomBase*>& shortAtoms) {
    for (KxAtomBase* a : shortAtoms) {
      if (Shortfall(*a) == 0) continue;
      int best = Search(*a, Goal::Short);
      if (best < 0) {
        parity_ = true;
        best = Search(*a, Goal::Short);
        parity_ = false;
      }
      Apply(best, Goal::Short);
    }
  }

  // Two atoms still short beside an uncharged atom whose next closed shell
  // is two bonds up (an S of four single bonds, a P of three) both take a
  // double bond from it: the two =NH of a sulfonimidamide's S(=N)(=N), not
  // [S+2]([NH-])[NH-].
  void PairOverHypervalent(const std::vector<KxAtomBase*>& shortAtoms) {
    for (KxAtomBase* a : shortAtoms) {
      if (Shortfall(*a) == 0) continue;
      for (KxBondBase* b : KxLiveBonds(*a)) {
        KxAtomBase* x = b->GetOrder() == 1 ? Open(b, *a) : nullptr;
        if (!x || x->GetFormalCharge() != 0 || Shortfall(*x) != 0) continue;
        const unsigned int v = x->GetExplicitValence();
        if (ClosesAt(*x, 0, v + 1) || !ClosesAt(*x, 0, v + 2)) continue;
        KxBondBase* other = nullptr;
        for (KxBondBase* c : KxLiveBonds(*x)) {
          const KxAtomBase* y = c != b && c->GetOrder() == 1 ? Open(c, *x) : nullptr;
          if (y && Shortfall(*y) > 0) {
            other = c;
            break;
          }
        }
        if (!other) continue;
        Raise(*b);
        Raise(*other);
        break;
      }
    }
  }

  // An atom still short takes its missing bond from a nitrogen that can
  // hold it as +1, next to it or at the end of such a path (a guanidinium,
  // an amidinium, an iminium, a pyridinium of a flat ring), before a charge
  // is left on it. Carbon first: its charge is the one to avoid. Other
  // atoms only beside the nitrogen (an azoxy N=[N+][O-]): an oxygen short of
  // a bond is an anion where nothing else fits.
  void ChargeNitrogens(const std::vector<KxAtomBase*>& shortAtoms) {
    for (int rank = 0; rank < 3; ++rank)
      for (KxAtomBase* a : shortAtoms)
        if (Rank(*a) == rank && Shortfall(*a) == 1) {
          if (rank == 0) CloseCarbon(*a);
          else Walk(*a, Goal::NearOnium);
        }
    // A carbon still short gives its deficit to a hetero atom over such a
    // path, whose double bond it takes (a flavonol's enolate C=C-[O-]
    // rather than a carbocation beside a C=O).
    for (KxAtomBase* a : shortAtoms)
      if (a->IsCarbon() && Shortfall(*a) == 1) Walk(*a, Goal::Anion);
  }

  // A carbon short by two that no partner or path closed is a carbene the
  // listed hydrogens cannot mean: its double bond to an uncharged atom that
  // holds one more bond as +1 becomes that onium's triple bond, and the
  // carbon keeps its lone pair as the anion ([C-]#[N+], an isocyanide).
  void CloseCarbenes(const std::vector<KxAtomBase*>& shortAtoms) {
    for (KxAtomBase* c : shortAtoms) {
      if (!c->IsCarbon() || c->GetFormalCharge() != 0 || Shortfall(*c) != 2) continue;
      for (KxBondBase* b : KxLiveBonds(*c)) {
        KxAtomBase* nbr = b->GetNbr(c);
        if (b->GetOrder() != 2 || Stated(b) || !nbr || nbr->GetFormalCharge() != 0 || Shortfall(*nbr) != 0 ||
            !ClosesAt(*nbr, 1, nbr->GetExplicitValence() + 1))
          continue;
        Raise(*b);
        charges_.push_back({nbr, 0});
        nbr->SetFormalCharge(1);
        charges_.push_back({c, 0});
        c->SetFormalCharge(-1);
        break;
      }
    }
  }

  // An ion perception charged that its charge leaves short of a closed
  // shell, where it closes one uncharged at the bonds it holds (an N+ of a
  // C=N and an N-[O-], the nitroso group split the wrong way): the charge
  // made a radical of it, and goes.
  void DropStrayCharges() {
    for (KxAtomBase* a : ions_) {
      if (a->GetFormalCharge() == 0 || ChargeStated(*a) || Shortfall(*a) == 0 || !ClosesAt(*a, 0, a->GetExplicitValence()))
        continue;
      charges_.push_back({a, a->GetFormalCharge()});
      a->SetFormalCharge(0);
    }
  }

  // The listed hydrogens allow the form with fewest charges: an anion and
  // a cation that perception charged both close their shells a charge
  // nearer to neutral where a path that alternates single and double bonds
  // joins them, the anion taking one more bond and the cation one more or
  // one less (an enamine's [nH+] ring and a nitroso group's [O-]; the
  // [NH-] beside an [S+2]). The cation nearest over the bonds first.
  void Neutralise() {
    for (KxAtomBase* a : ions_)
      if (a->GetFormalCharge() == -1 && !ChargeStated(*a) && Shortfall(*a) == 0 &&
          ClosesAt(*a, 0, a->GetExplicitValence() + 1))
        Walk(*a, Goal::Cation);
  }

  // Undoes every change made in a part marked in `failed`; true when some
  // change stays.
  bool Keep(std::span<const uint8_t> failed) {
    bool kept = false;
    for (auto it = orders_.rbegin(); it != orders_.rend(); ++it) {
      if (failed[Part(*it->bond->GetBgn())]) it->bond->SetOrder(it->order);
      else kept = true;
    }
    for (auto it = charges_.rbegin(); it != charges_.rend(); ++it) {
      if (failed[Part(*it->atom)]) it->atom->SetFormalCharge(it->charge);
      else kept = true;
    }
    return kept;
  }

  unsigned int Part(const KxAtomBase& a) const { return parts_[a.GetIdx()]; }

 private:
  enum class Goal { Short, Onium, NearOnium, Anion, Cation };

  bool ChargeStated(const KxAtomBase& a) const {
    return a.GetIdx() < chargeStated_.size() && chargeStated_[a.GetIdx()];
  }

  // Whether the atom at charge `charge` has a closed shell at valence `v`.
  static bool ClosesAt(const KxAtomBase& a, int charge, unsigned int v) {
    return KxNextAllowedValence(a.GetAtomicNum(), charge, v) == static_cast<int>(v);
  }

  // A cation perception charged that closes its shell one charge nearer
  // to neutral with one bond more (`raised`: the S+ of [S+][O-], the S+2 of
  // [S+2]([N-])[N-]) or one bond less (an iminium's N+).
  bool EasedCation(const KxAtomBase& a, bool raised) const {
    const int q = a.GetFormalCharge();
    const unsigned int v = a.GetExplicitValence();
    return q > 0 && !ChargeStated(a) && (raised || v > 0) && ClosesAt(a, q - 1, raised ? v + 1 : v - 1);
  }

  // The neighbour over `b` when the bond may take a higher order.
  KxAtomBase* Open(KxBondBase* b, const KxAtomBase& a) const {
    if (b->GetOrder() < 1 || b->GetOrder() >= 3 || Stated(b)) return nullptr;
    KxAtomBase* nbr = b->GetNbr(&a);
    return nbr && !nbr->IsHydrogen() ? nbr : nullptr;
  }

  bool Stated(const KxBondBase* b) const { return b->GetIdx() < stated_.size() && stated_[b->GetIdx()]; }

  // Searches from `start` paths that raise a single bond, lower a double
  // bond the perception placed, raise the next single bond ..., ending with
  // a raised bond at an atom that fits `goal` (for an anion, a lowered one),
  // and takes the best: for an onium, a nitrogen of single bonds that
  // leaves fewest double bonds out of an aromatic ring (the pyridinium of a
  // 4-aminopyridine rather than its quinoid iminium), then the neighbour
  // over a clearly shorter bond, then the usual drawing's nitrogen, then
  // the shortest path and bond; for an anion the most electronegative
  // atom. Breadth first over the part: short atoms are few once the pairs
  // are made.
  void Walk(KxAtomBase& start, Goal goal) { Apply(Search(start, goal), goal); }

  // The step that ends the best path from `start` for `goal` (Walk), -1
  // for none; the path stays in steps_ until the next search.
  int Search(KxAtomBase& start, Goal goal) {
    steps_.clear();
    seen_.assign(mol_.GetMaxAtomIdx(), 0);
    steps_.push_back({&start, nullptr, -1, 0});
    seen_[start.GetIdx()] = Seen(0);
    int best = -1;
    unsigned int bestOut = 0, bestH = 0;
    int bestPull = 0;
    double bestD = 0.0;
    for (size_t i = 0; i < steps_.size(); ++i) {
      const PathStep here = steps_[i];
      if (goal == Goal::NearOnium && here.depth > 0) break;
      // A shorter path to a short atom is always the better one.
      if (goal == Goal::Short && best >= 0 && here.depth >= steps_[best].depth) break;
      if (goal == Goal::Cation && best >= 0) break;
      if (here.depth % 2 == 0) {
        for (KxBondBase* b : KxLiveBonds(*here.atom)) {
          if (Stated(b) || (b->GetOrder() != 1 && !(b->GetOrder() == 2 && TripleOnium(goal, here.depth, *here.atom, *b)))) continue;
          KxAtomBase* nbr = Open(b, *here.atom);
          if (!nbr || nbr->GetIdx() >= seen_.size() || (seen_[nbr->GetIdx()] & Seen(here.depth + 1))) continue;
          if (goal == Goal::Cation && EasedCation(*nbr, true)) {
            seen_[nbr->GetIdx()] |= Seen(here.depth + 1);
            best = static_cast<int>(steps_.size());
            steps_.push_back({nbr, b, static_cast<int>(i), here.depth + 1});
            break;
          }
          const bool fits = goal == Goal::Short ? Shortfall(*nbr) > 0
                                                : goal != Goal::Anion && goal != Goal::Cation &&
                                                      Chargeable(*nbr, here.depth == 0) &&
                                                      !BentInRing(*b, *nbr);
          if (!fits) {
            if (Shortfall(*nbr) == 0) {
              seen_[nbr->GetIdx()] |= Seen(here.depth + 1);
              steps_.push_back({nbr, b, static_cast<int>(i), here.depth + 1});
            }
            continue;
          }
          const int at = static_cast<int>(steps_.size());
          steps_.push_back({nbr, b, static_cast<int>(i), here.depth + 1});
          seen_[nbr->GetIdx()] |= Seen(here.depth + 1);
          if (parity_ && !Simple(at)) continue;
          // A nitrogen of single bonds before one that would hold two
          // double bonds (an azide's middle N holds them by right).
          const unsigned int out = goal == Goal::Short ? 0 : OutOfAromaticRings(at) +
              2 * (nbr->GetExplicitValence() != nbr->GetExplicitDegree());
          const unsigned int h = goal == Goal::Short ? 0 : OniumPreference(*nbr);
          const double d = std::sqrt(KxGetDistance2(mol_, here.atom, nbr));
          bool better = best < 0 || out < bestOut;
          if (!better && out == bestOut) {
            const unsigned int depth = steps_[at].depth, bestDepth = steps_[best].depth;
            // A bond clearly shorter than the other is the file's double
            // bond; among bonds alike the usual drawing's nitrogen.
            const bool ring = nbr->IsInRing() && steps_[best].atom->IsInRing();
            if (depth == 1 && bestDepth == 1 && (ring || std::fabs(d - bestD) > kClearlyShorter)) better = d < bestD;
            else if (h != bestH) better = h > bestH;
            else better = depth < bestDepth || (depth == bestDepth && d < bestD);
          }
          if (better) {
            best = at;
            bestOut = out;
            bestH = h;
            bestD = d;
          }
        }
      } else {
        for (KxBondBase* b : KxLiveBonds(*here.atom)) {
          if (b->GetOrder() != 2 || Stated(b)) continue;
          KxAtomBase* nbr = b->GetNbr(here.atom);
          if (!nbr || nbr->IsHydrogen() || nbr->GetIdx() >= seen_.size() || (seen_[nbr->GetIdx()] & Seen(here.depth + 1)))
            continue;
          seen_[nbr->GetIdx()] |= Seen(here.depth + 1);
          const int at = static_cast<int>(steps_.size());
          steps_.push_back({nbr, b, static_cast<int>(i), here.depth + 1});
          if (goal == Goal::Cation) {
            if (best < 0 && EasedCation(*nbr, false)) best = at;
            continue;
          }
          const int pull = goal == Goal::Anion ? Electronegativity(*nbr) : 0;
          if (pull > 0 && nbr->GetFormalCharge() == 0 &&
              (best < 0 || pull > bestPull || (pull == bestPull && steps_[at].depth < steps_[best].depth))) {
            best = at;
            bestPull = pull;
          }
        }
      }
    }
    return best;
  }

  // Makes the path to step `best` of the last search (none for -1).
  void Apply(int best, Goal goal) {
    if (best < 0) return;
    if (goal == Goal::Onium || goal == Goal::NearOnium) {
      KxAtomBase* n = steps_[best].atom;
      charges_.push_back({n, n->GetFormalCharge()});
      n->SetFormalCharge(1);
    } else if (goal == Goal::Cation) {
      for (KxAtomBase* ion : {steps_[0].atom, steps_[best].atom}) {
        charges_.push_back({ion, ion->GetFormalCharge()});
        ion->SetFormalCharge(ion->GetFormalCharge() + (ion == steps_[0].atom ? 1 : -1));
      }
    }
    Flip(best);
  }

  // A carbon short by one closes its shell over a path to an onium or to an
  // anion; the listed hydrogens are the same either way, and the bond
  // lengths tell them apart: where the anion's path fits them clearly
  // better (an enolate's C-O of 1.27 angstrom rather than a C=O, beside a
  // C-N of an amine's length), the charge the file leaves unstated is the
  // anion's (KxListedAnionFitsBetter).
  void CloseCarbon(KxAtomBase& carbon) {
    const int onium = Search(carbon, Goal::Onium);
    if (onium < 0) return;
    const double oniumMisfit = Misfit(onium);
    const int anion = Search(carbon, Goal::Anion);
    if (anion >= 0 && bond_orders_internal::KxListedAnionFitsBetter(Misfit(anion), oniumMisfit)) {
      Apply(anion, Goal::Anion);
      return;
    }
    Walk(carbon, Goal::Onium);
  }

  // How far the bond lengths along the path to step `at` disagree with the
  // orders it would give them (KxPathMisfit).
  double Misfit(int at) const {
    bond_orders_internal::KxPathMisfit misfit{mol_};
    for (int i = at; steps_[i].from >= 0; i = steps_[i].from) misfit.Add(steps_[i].bond, steps_[i].depth % 2 == 1);
    return misfit.total;
  }

  // A short atom's own double bond to a nitrogen that holds one more bond
  // as +1: the triple bond of a diazonium ([N+]#N) or a nitrile oxide or
  // nitrilium ([N+]#C), where the hydrogens listed leave the terminal atom
  // one bond short and nothing else can close its shell.
  bool TripleOnium(Goal goal, unsigned int depth, const KxAtomBase& atom, const KxBondBase& b) const {
    if ((goal != Goal::Onium && goal != Goal::NearOnium) || depth != 0) return false;
    const KxAtomBase* nbr = b.GetNbr(&atom);
    return nbr && Chargeable(*nbr, true);
  }

  // The bonds the path to step `at` would raise that leave an aromatic
  // ring atom for an atom outside its rings.
  unsigned int OutOfAromaticRings(int at) const {
    unsigned int out = 0;
    for (int i = at; steps_[i].from >= 0; i = steps_[i].from) {
      const KxBondBase* b = steps_[i].bond;
      if (steps_[i].depth % 2 == 1 && !b->IsInRing() && (b->GetBgn()->IsAromatic() || b->GetEnd()->IsAromatic()))
        ++out;
    }
    return out;
  }

  // A nitrogen that holds a double bond already takes a second one only
  // where it can be linear (a diazonium, an azide): over a ring bond the
  // ring bends it, and an onium of two double bonds in a five-ring
  // (C=[N+]=N) cannot exist.
  static bool BentInRing(const KxBondBase& b, const KxAtomBase& n) {
    return b.IsInRing() && n.GetExplicitValence() != n.GetExplicitDegree();
  }

  // The mark of an atom reached at `depth`: one for every depth, or with
  // parity_ one for the even and one for the odd depths.
  uint8_t Seen(unsigned int depth) const { return parity_ && depth % 2 == 1 ? 2 : 1; }

  // Whether the path to step `at` meets no atom twice.
  bool Simple(int at) const {
    for (int i = at; i >= 0; i = steps_[i].from)
      for (int j = steps_[i].from; j >= 0; j = steps_[j].from)
        if (steps_[j].atom == steps_[i].atom) return false;
    return true;
  }

  // Raises the odd bonds of the path to step `at` and lowers the even ones.
  void Flip(int at) {
    for (int i = at; steps_[i].from >= 0; i = steps_[i].from) {
      KxBondBase& b = *steps_[i].bond;
      orders_.push_back({&b, b.GetOrder()});
      b.SetOrder(steps_[i].depth % 2 == 1 ? b.GetOrder() + 1 : b.GetOrder() - 1);
    }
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
  // A breadth-first search's step: the atom reached, the bond over which
  // it was reached and the step before (-1 at the start).
  struct PathStep {
    KxAtomBase* atom;
    KxBondBase* bond;
    int from;
    unsigned int depth;
  };

  KxMolBase& mol_;
  std::vector<uint8_t> stated_;
  std::span<const unsigned int> parts_;
  std::span<const uint8_t> chargeStated_;
  std::vector<OrderChange> orders_;
  std::vector<ChargeChange> charges_;
  std::vector<PathStep> steps_;
  std::vector<uint8_t> seen_;
  bool parity_ = false;
  std::vector<KxAtomBase*> charged_;  // N and C charged +1 in listed parts
  std::vector<KxAtomBase*> carbocations_;
  std::vector<KxAtomBase*> ions_;  // charged atoms in listed parts
  struct Given {
    KxAtomBase* n;
    KxBondBase* bond;
  };
  std::vector<Given> given_;
};

}  // namespace

bool KxFitOrdersToListedHydrogens(KxMolBase& mol, const std::vector<const KxBondBase*>& stated,
                                  KxMolParts* found, bool everyHydrogenListed, std::span<const uint8_t> chargeStated) {
  // Cheap way out for the usual file, which lists no hydrogen on a heavy
  // atom: one look at each atom's element.
  bool listed = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (listed || !atom.IsHydrogen()) return;
    KxWalkNbrs(atom, [&](const KxBondBase&, const KxAtomBase& nbr) { listed |= !nbr.IsHydrogen(); });
  });
  if (!listed) return false;
  // Nor is there anything to fit where perception closed every shell and
  // charged no ring atom (most files that list their hydrogens).
  bool open = false;
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    open = open || (!atom.IsHydrogen() && (Shortfall(atom) > 0 || atom.GetFormalCharge() == 1 ||
                                           (everyHydrogenListed && atom.GetImplicitHCount() != 0)));
  });
  if (!open) return false;
  const unsigned int bound = mol.GetMaxAtomIdx();
  KxScratchArena arena;
  KxMolParts own;
  KxMolParts& kept = found ? *found : own;
  kept.of.assign(bound, 0);
  const unsigned int n = kept.count = KxDetermineComponents(mol, kept.of.data());
  const std::span<const unsigned int> parts(kept.of);
  // Per part: bit 0 a hydrogen atom on carbon (or anywhere, where the file
  // lists them all), bit 1 one on a hetero atom, bit 2 a carbon, bit 3 a
  // carbon that lacks hydrogens (KxListsEveryPolarHydrogen).
  const std::span<uint8_t> listsHydrogens = arena.Array<uint8_t>(n + 1, 0);
  KxWalkAtoms(mol, [&](const KxAtomBase& atom) {
    if (atom.GetIdx() >= bound || atom.IsHydrogen()) return;
    uint8_t& s = listsHydrogens[parts[atom.GetIdx()]];
    if (atom.IsCarbon()) s |= KxCarbonLacksHydrogens(atom) ? 12 : 4;
    if (atom.GetExplicitHCount() == 0) return;
    s |= atom.IsCarbon() || everyHydrogenListed ? 1 : 2;
  });
  for (uint8_t& s : listsHydrogens)
    s = (s & 1) || KxListsEveryPolarHydrogen(s & 2, s & 4, s & 8, false) ? 1 : 0;
  Fitter fitter(mol, stated, parts, chargeStated);
  bool changed = false;
  std::vector<KxAtomBase*> shortAtoms;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    if (atom.IsHydrogen() || atom.GetIdx() >= bound || !listsHydrogens[parts[atom.GetIdx()]]) return;
    // The file's hydrogens are all there is: none the ring step counted on.
    if (everyHydrogenListed && atom.GetImplicitHCount() != 0) {
      atom.SetImplicitHCount(0);
      changed = true;
    }
    if ((atom.IsNitrogen() || atom.IsCarbon()) && atom.GetFormalCharge() == 1) fitter.NoteCharged(atom);
    if (atom.GetFormalCharge() != 0) fitter.NoteIon(atom);
    if (Shortfall(atom) > 0) shortAtoms.push_back(&atom);
  });
  fitter.Uncharge(shortAtoms);
  if (shortAtoms.empty()) {
    fitter.Neutralise();
    return fitter.Keep(arena.Array<uint8_t>(n + 1, 0)) || changed;
  }
  fitter.Pair(shortAtoms);
  fitter.Shift(shortAtoms);
  fitter.PairOverHypervalent(shortAtoms);
  fitter.Restore();
  fitter.ChargeNitrogens(shortAtoms);
  fitter.CloseCarbenes(shortAtoms);
  fitter.Recharge();
  fitter.DropStrayCharges();
  fitter.Neutralise();
  // A file that lists every hydrogen means its short carbons; elsewhere a
  // short carbon says the part lists some hydrogens only.
  const std::span<uint8_t> failed = arena.Array<uint8_t>(n + 1, 0);
  if (!everyHydrogenListed)
    for (const KxAtomBase* a : shortAtoms)
      if (a->IsCarbon() && Shortfall(*a) > 0) failed[fitter.Part(*a)] = 1;
  return fitter.Keep(failed) || changed;
}

}  // namespace KxChem
