/*
 * Looks up atoms by ATOM-line id: ids running 1, 2, 3 in line order index the line list directly,
 * while any other id switches to id-atom pairs, which Seal sorts before Find binary-searches them.
 */
#include "chem/formats/mol2/mol2_atom_ids.h"

#include <algorithm>

namespace KxChem::mol2_internal {

void AtomIds::Add(int id, KxAtomBase* atom) {
  atoms_.push_back(atom);
  if (inOrder_) {
    if (static_cast<size_t>(id) == atoms_.size() && id > 0) return;
    inOrder_ = false;
    byId_.reserve(atoms_.size());
    // Earlier lines had ids equal to their places, so ids 1, 2, 5 store (1,a), (2,b), then (5,c).
    for (size_t i = 0; i + 1 < atoms_.size(); ++i) byId_.emplace_back(static_cast<int>(i + 1), atoms_[i]);
  }
  byId_.emplace_back(id, atom);
}

bool AtomIds::Seal(int& repeated) {
  if (inOrder_) return true;
  std::stable_sort(byId_.begin(), byId_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // After the sort equal ids sit side by side, so the first pair found gives the smallest repeated
  // id.
  const auto twice = std::adjacent_find(byId_.begin(), byId_.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; });
  if (twice == byId_.end()) return true;
  repeated = twice->first;
  return false;
}

KxAtomBase* AtomIds::Find(int id) const {
  if (inOrder_) return id > 0 && static_cast<size_t>(id) <= atoms_.size() ? atoms_[static_cast<size_t>(id) - 1] : nullptr;
  const auto at = std::lower_bound(byId_.begin(), byId_.end(), id,
                                   [](const auto& entry, int key) { return entry.first < key; });
  return at != byId_.end() && at->first == id ? at->second : nullptr;
}

}  // namespace KxChem::mol2_internal
