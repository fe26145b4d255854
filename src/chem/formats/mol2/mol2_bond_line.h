#pragma once
// One line of a MOL2 record's BOND section: a bond id, the numbers of the two
// atoms it joins and the bond type, each a field of its own.
#include <string_view>

namespace KxChem::mol2_internal {

enum class BondLineKind {
  Bond,        // three whole integers and a type
  Blank,       // blanks only, or a comment ("#"): no bond line
  Unreadable,  // anything else: a damaged line, or one cut short
};

struct BondLine {
  int from = 0;
  int to = 0;
  std::string_view type;  // as written, inside the scanned line
};

BondLineKind ScanBondLine(std::string_view line, BondLine& bond);

}  // namespace KxChem::mol2_internal
