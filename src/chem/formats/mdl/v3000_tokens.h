#pragma once
// Helpers of the V3000 reader: regrouping of "KEY=(n a b c)" tokens, the map
// from the index numbers a V3000 file gives its atoms and bonds to their
// places in file order, and the dimension rule applied after a table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Whether a blank-separated token belongs to a parenthesised list and must be
// regrouped: false for "" and for a token starting with '"'; true when the
// first of '=', '(' and ')' is its first or last character, or when it holds
// "=(" with the '=' not last.
bool KxIsV3000ListToken(const std::string& token);

// Rewrites, in place and from the first list token on, "ATOMS=(3" "1" "2"
// "3)" as "ATOMS" "=(" "3" "1" "2" "3" ")" and "KEY" "=" "(2" "5" "6)" as
// "KEY" "=(" "2" "5" "6" ")"; empty tokens after that point are dropped and
// tokens such as "CHG=1" stay as they are.
void KxNormalizeV3000Tokens(std::vector<std::string>& tokens);

// Index numbers of a V3000 block to places 0, 1, 2, ...  While the numbers
// arrive as 1, 2, 3, ... nothing is stored; the first number out of sequence
// moves to an ordered map that holds every pair from then on.
class KxMDLIndexMap {
 public:
  // False for 0 and for an id already entered.
  bool Add(uint32_t id, uint32_t place);
  // The place of an entered id.  An id that was never entered also gives a
  // number (possibly a real place): ask Contains first.
  uint32_t Find(uint32_t id) const;
  // Whether `id` was entered since the last Clear.
  bool Contains(uint32_t id) const;
  // Forgets every id.
  void Clear() {
    map_.clear();
    last_ = 0;
  }
  size_t Size() const { return map_.size(); }

 private:
  uint32_t last_ = 0;
  std::map<uint32_t, uint32_t> map_;
};

// Unless the dimension is 3, sets it from the coordinates; a resulting 1
// becomes 2 for a one-atom molecule and 0 otherwise.
void KxMDLSetDimensionAfterRead(KxMolBase& mol);

}  // namespace KxChem
