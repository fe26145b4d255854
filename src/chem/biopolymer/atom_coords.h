#pragma once
// Squared distances between atoms of one molecule for a step that measures
// many of its bonds. Through the molecule each costs two virtual calls and
// an ownership check per atom; a graph molecule's coordinates are read in
// place by atom index instead. The arithmetic is KxGetDistance2's, so every
// answer is the same.
#include <cstdint>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

class KxAtomCoords {
 public:
  // The molecule keeps its atoms and coordinates while this is in use.
  explicit KxAtomCoords(const KxMolBase& mol);
  // `a` and `b`: atoms of the molecule (the ends of its bonds, their
  // neighbours).
  double Distance2(const KxAtomBase* a, const KxAtomBase* b) const {
    if (!graph_) return KxGetDistance2(mol_, a, b);
    const float* p = At(a);
    const float* q = At(b);
    const double dx = double{p[0]} - double{q[0]}, dy = double{p[1]} - double{q[1]}, dz = double{p[2]} - double{q[2]};
    return dx * dx + dy * dy + dz * dz;
  }

 private:
  // A graph molecule's atoms are all of its own class; those past the
  // array's reach stand at the origin.
  const float* At(const KxAtomBase* a) const {
    static constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    const uint32_t idx = static_cast<const KxAtomTmplt<KxAtomBaseImpl>*>(a)->GetImpl().idx;
    return idx < capacity_ ? xyz_ + size_t{idx} * 3 : kOrigin;
  }

  const KxMolBase& mol_;
  bool graph_ = false;
  const float* xyz_ = nullptr;
  uint32_t capacity_ = 0;  // atom indices xyz_ covers
};

}  // namespace KxChem
