#include "chem/biopolymer/atom_coords.h"

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/live_items.h"

namespace KxChem {

namespace {

using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;

}  // namespace

double KxAtomCoords::Distance2(const KxAtomBase* a, const KxAtomBase* b) {
  if (!filled_) {
    filled_ = true;
    if (const KxMolStorage* graph = KxGraphStorageOf(mol_)) {
      xyz_.assign(size_t{mol_.GetMaxAtomIdx()} * 3, 0.0f);
      graph->GetCoords(xyz_.data());
    }
  }
  if (xyz_.empty()) return KxGetDistance2(mol_, a, b);
  // A graph molecule's atoms are all of its own class.
  const float* p = xyz_.data() + size_t{static_cast<const GraphAtom*>(a)->GetImpl().idx} * 3;
  const float* q = xyz_.data() + size_t{static_cast<const GraphAtom*>(b)->GetImpl().idx} * 3;
  const double dx = double{p[0]} - double{q[0]}, dy = double{p[1]} - double{q[1]}, dz = double{p[2]} - double{q[2]};
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace KxChem
