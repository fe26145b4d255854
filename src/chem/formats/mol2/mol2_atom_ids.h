#pragma once
// The atoms of a MOL2 record by the ids of their ATOM lines, which its bond
// lines and atom attributes name: a record may list its atoms in any order
// (or number them from 0), and a bond joins the atoms whose ids it gives,
// not those on the lines of those numbers.
//
//   AtomIds ids;
//   ids.Add(id, atom);         // each ATOM line, in file order
//   ids.Seal(repeated);        // false when an id stands on two lines
//   ids.Find(bondLine.from);   // the atom, or nullptr
#include <cstddef>
#include <utility>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::mol2_internal {

class AtomIds {
 public:
  // The atom of the next ATOM line and its id. Ids 1, 2, 3, ... in line
  // order (nearly every file) are only counted.
  void Add(int id, KxAtomBase* atom);

  // After the last ATOM line: false when an id stands on more than one line
  // (`repeated` then holds the first such id).
  bool Seal(int& repeated);

  // The atom of id `id`; nullptr when no line has it.
  KxAtomBase* Find(int id) const;

  bool empty() const { return atoms_.empty(); }

 private:
  std::vector<KxAtomBase*> atoms_;  // in line order
  bool inOrder_ = true;
  std::vector<std::pair<int, KxAtomBase*>> byId_;  // sorted by Seal; empty while in order
};

}  // namespace KxChem::mol2_internal
