#include "chem/biopolymer/found_three_rings.h"

#include <memory>
#include <vector>

#include "chem/biopolymer/atom_coords.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/element_data.h"
#include "chem/perception/mol_graph.h"

namespace KxChem {

using perception_internal::KxGraphAtom;
using perception_internal::KxGraphBond;
using perception_internal::KxWalkNbrs;

namespace {

constexpr double kWideBeyondRadii = 0.3;

// Atoms that bond by two centres: hydrogen (a bridging hydride), boron (a
// borane's B-H-B) and metals (a bridged metal-metal bond) need not.
bool TwoCentred(const KxAtomBase& atom) {
  const unsigned int z = atom.GetAtomicNum();
  return z != 0 && z != 1 && z != 5 && !atom.IsMetal();
}

// Whether the found bond a-b (atomic numbers za and zb) lies across a wide
// angle of a shared neighbour.
bool WideAcross(const KxAtomCoords& coords, const KxAtomBase* a, const KxAtomBase* b, unsigned int za,
                unsigned int zb) {
  // The length first: few found bonds are this long, and the element tests
  // cost more than the distance.
  const double reach =
      KxGetCovalentRadius(static_cast<int>(za)) + KxGetCovalentRadius(static_cast<int>(zb)) + kWideBeyondRadii;
  const double ab2 = coords.Distance2(a, b);
  if (!(ab2 > reach * reach) || !TwoCentred(*a) || !TwoCentred(*b)) return false;
  bool wide = false;
  KxWalkNbrs(*a, [&](const KxBondBase&, const KxAtomBase& x) {
    if (wide || &x == b || !TwoCentred(x) || !x.IsConnected(b)) return;
    // The angle at x is wider than a right angle where the far side is
    // longer than the two legs' squares allow.
    wide = ab2 > coords.Distance2(&x, a) + coords.Distance2(&x, b);
  });
  return wide;
}

// Whether `bond` is a found bond across a wide angle of a shared neighbour.
bool Wide(const KxAtomCoords& coords, const KxBondBase& bond, uint32_t firstNew) {
  if (bond.GetIdx() < firstNew) return false;
  const KxAtomBase* a = bond.GetBgn();
  const KxAtomBase* b = bond.GetEnd();
  if (!a || !b) return false;
  return WideAcross(coords, a, b, a->GetAtomicNum(), b->GetAtomicNum());
}

}  // namespace

bool KxDropWideThreeRingBonds(KxMolBase& mol, uint32_t firstNew) {
  std::vector<KxBondBase*> drop;
  KxAtomCoords coords(mol);
  if (const KxMolStorage* graph = KxGraphStorageOf(mol)) {
    // The graph molecule's bond vector, without a heap iterator: the read
    // of every structure file walks it.
    const std::vector<KxBondBase*>& all = graph->GetBondVector();
    // Its bonds' and atoms' fields read in place: every found bond is
    // measured, and the virtual getters cost more than the measure.
    for (KxBondBase* bond : all) {
      const KxBondBaseImpl& own = static_cast<const KxGraphBond*>(bond)->GetImpl();
      if (own.idx < firstNew || !own.bgn || !own.end || bond->IsDeleted()) continue;
      const unsigned int za = static_cast<const KxGraphAtom*>(own.bgn)->GetImpl().atomicNum;
      const unsigned int zb = static_cast<const KxGraphAtom*>(own.end)->GetImpl().atomicNum;
      if (WideAcross(coords, own.bgn, own.end, za, zb)) drop.push_back(bond);
    }
  } else {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next())
      if (Wide(coords, it->Current(), firstNew)) drop.push_back(it->CurrentPtr());
  }
  for (KxBondBase* bond : drop) mol.DeleteBond(bond);
  return !drop.empty();
}

}  // namespace KxChem
