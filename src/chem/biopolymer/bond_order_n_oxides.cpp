// N-oxides of imines and azo compounds (a nitrone's C=[N+][O-], an azoxy
// N=[N+][O-]) and of amines: the nitrogen's bond to its oxygen is shorter
// than a hydroxylamine's N-OH. Aromatic N-oxides are the ring step's.
#include <cmath>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/biopolymer/stated_oxide_anions.h"
#include "chem/molecule/geometry.h"

namespace KxChem::bond_orders_internal {

namespace {

// Length (angstrom) between an N-oxide's N-O and a hydroxylamine's. Of the
// three-bond nitrogens with a one-bond oxygen in some 10,800 MMFF-optimised
// records, the N-oxides' bonds lie between 1.25 and 1.29 angstrom, the
// N-OH bonds of hydroxamic acids, N-hydroxy imides and hydroxylamines
// between 1.39 and 1.47.
constexpr double kNOxide = 1.34;

// Lengths (angstrom) below which the nitrogen's bond to a carbon or a
// nitrogen is a double one: a nitrone's C=N lies between 1.30 and 1.33, an
// azoxy N=N near 1.28, while a pyridine N-oxide's ring bonds are 1.37 to
// 1.40 and single C-N and N-N bonds longer still.
constexpr double kCNDouble = 1.345;
constexpr double kNNDouble = 1.32;

// An amine oxide's N-O (1.36 to 1.37 angstrom in those records) is shorter
// than a hydroxylammonium's N-OH (1.39 and longer).
constexpr double kAmineOxide = 1.38;

// A nitrogen of four bonds, one to a one-bond oxygen: the nitrogen is
// charged whatever the oxygen holds, and an oxygen as near as an amine
// oxide's holds the opposite charge, not a hydrogen.
void AssignAmineOxide(OrderState& s, KxAtomBase* n) {
  KxAtomBase* oxide = nullptr;
  unsigned int oxygens = 0;
  bool plain = n->GetFormalCharge() == 0;
  s.ForEachBond(n, [&](const KxBondBase* bond) {
    KxAtomBase* x = s.Nbr(bond, n);
    plain = plain && x && s.Order(bond) == 1;
    if (!x || s.Z(x) != 8 || s.Degree(x) != 1) return;
    ++oxygens;
    oxide = x;
  });
  if (!plain || oxygens != 1 || oxide->GetFormalCharge() != 0) return;
  if (!(KxGetDistance2(s.mol, n, oxide) < kAmineOxide * kAmineOxide)) return;
  n->SetFormalCharge(1);
  oxide->SetFormalCharge(-1);
  s.Unsat(oxide) = 0;
}

bool HoldsMultipleBond(const OrderState& s, const KxAtomBase* a) {
  bool any = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) { any = any || s.Order(bond) > 1; });
  return any;
}

}  // namespace

void KxAssignNOxides(OrderState& s, const std::vector<KxAtomBase*>& atoms) {
  for (KxAtomBase* n : atoms) {
    if (s.Z(n) == 7 && s.Degree(n) == 4) {
      AssignAmineOxide(s, n);
      continue;
    }
    // A trigonal nitrogen of three bonds, none multiple yet (a nitro
    // group's are placed), with one one-bond oxygen and one neighbour that
    // can take a double bond over a bond as short as one: the oxygen takes
    // the N=O that the valence pass then separates into [N+][O-], the
    // neighbour the other double bond. A nitrogen without such a neighbour
    // is left to the ring step (a pyridine N-oxide's ring bonds are
    // aromatic ones) or keeps its N-OH (a hydroxamic acid's carbon holds
    // its C=O, a crystal structure's N-OH may be short). So is a ring
    // nitrogen that a ring of trigonal atoms may hold (only one beside a
    // tetrahedral ring atom is in none): the ring step judges those, where
    // a crystal structure's short bonds could make a 1-hydroxypyridin-2-one
    // a nitrone beside a CH2.
    if (s.Z(n) != 7 || s.Degree(n) != 3 || s.Hyb(n) != 2 || !s.Unsat(n)) continue;
    bool besideTetrahedral = false;
    s.ForEachBond(n, [&](const KxBondBase* bond) {
      const KxAtomBase* x = s.Nbr(bond, n);
      besideTetrahedral = besideTetrahedral || (x && s.InRing(bond) && s.Hyb(x) == 3);
    });
    if (s.InRing(n) && !besideTetrahedral) continue;
    KxBondBase* oxide = nullptr;
    KxBondBase* partner = nullptr;
    unsigned int oxygens = 0;
    unsigned int partners = 0;
    bool multiple = false;
    s.ForEachBond(n, [&](KxBondBase* bond) {
      multiple = multiple || s.Order(bond) > 1;
      const KxAtomBase* x = s.Nbr(bond, n);
      if (!x) return;
      const unsigned int z = s.Z(x);
      if (z == 8 && s.Degree(x) == 1) {
        ++oxygens;
        oxide = bond;
      } else if ((z == 6 || z == 7) && s.Unsat(x) && (s.Hyb(x) == 0 || s.Hyb(x) == 2) &&
                 KxGetDistance2(s.mol, n, x) < (z == 6 ? kCNDouble * kCNDouble : kNNDouble * kNNDouble)) {
        ++partners;
        partner = bond;
      }
    });
    if (multiple || oxygens != 1 || partners != 1) continue;
    const KxAtomBase* o = s.Nbr(oxide, n);
    if (!(KxGetDistance2(s.mol, n, o) < kNOxide * kNOxide)) continue;
    KxAtomBase* x = s.Nbr(partner, n);
    if (HoldsMultipleBond(s, x)) continue;
    oxide->SetOrder(2);
    partner->SetOrder(2);
    s.Unsat(n) = s.Unsat(o) = s.Unsat(x) = 0;
  }
}

void KxAssignStatedNOxides(OrderState& s, const std::vector<const KxBondBase*>& stated) {
  for (const KxBondBase* bond : stated) {
    if (s.Order(bond) != 2) continue;
    for (KxAtomBase* n : {bond->GetBgn(), bond->GetEnd()}) {
      const KxAtomBase* partner = s.Nbr(bond, n);
      if (!n || !partner || s.Z(n) != 7 || s.Degree(n) != 3 || n->GetFormalCharge() != 0) continue;
      if (s.Z(partner) != 6 && s.Z(partner) != 7) continue;
      KxAtomBase* oxide = nullptr;
      unsigned int oxygens = 0;
      bool others = true;  // the bonds beside the stated one are single
      bool aromatic = false;
      s.ForEachBond(n, [&](const KxBondBase* b) {
        if (b == bond) return;
        KxAtomBase* x = s.Nbr(b, n);
        others = others && x && s.Order(b) == 1;
        if (!x) return;
        if (s.Z(x) == 8 && s.Degree(x) == 1) {
          ++oxygens;
          oxide = x;
        } else {
          aromatic = aromatic || (s.InRing(b) && s.Hyb(x) == 2);
        }
      });
      // With its double bond stated, the nitrogen holds four bonds whatever
      // the oxygen holds: an oxide or an N-OH is all that is open. A file
      // whose charge columns state the oxygen an anion answers it, however
      // long a crystal refined the bond; else the N-O length tells. An
      // aromatic ring's (a pyridine N-oxide's) is longer than a nitrone's,
      // up to an amine oxide's, while an N-hydroxypyridinium's lies with
      // the hydroxylammoniums' at 1.39 and longer.
      if (!others || oxygens != 1 || oxide->GetFormalCharge() != 0) continue;
      const double limit = aromatic ? kAmineOxide : kNOxide;
      if (!(KxGetDistance2(s.mol, n, oxide) < limit * limit) && !KxStatesOxideAnion(*oxide)) continue;
      n->SetFormalCharge(1);
      oxide->SetFormalCharge(-1);
      s.Unsat(n) = s.Unsat(oxide) = 0;
    }
  }
}

}  // namespace KxChem::bond_orders_internal
