#pragma once
// Squared distances between atoms of one molecule for a step that measures
// many of its bonds. Through the molecule each costs two virtual calls and
// an ownership check per atom; a graph molecule's coordinates are copied
// once instead, at the first question, and read by atom index. The
// arithmetic is KxGetDistance2's, so every answer is the same.
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class KxAtomCoords {
 public:
  explicit KxAtomCoords(const KxMolBase& mol) : mol_(mol) {}
  // `a` and `b`: atoms of the molecule (the ends of its bonds, their
  // neighbours).
  double Distance2(const KxAtomBase* a, const KxAtomBase* b);

 private:
  const KxMolBase& mol_;
  bool filled_ = false;
  std::vector<float> xyz_;  // empty once filled: not a graph molecule
};

}  // namespace KxChem
