// The acid-centre test.
#include "chem/query/query_predicates.h"

#include "chem/perception/predicates.h"

namespace KxChem {

bool KxIsAcidCentre(const KxAtomBase& atom) {
  switch (atom.GetAtomicNum()) {
    // Both branches rely only on KxCountHvyTerminalOxygens and differ only in the threshold.
    // Elements other than 6, 15 and 16 return false without counting.
    case 6: return KxCountHvyTerminalOxygens(atom) >= 2;
    case 15:
    case 16: return KxCountHvyTerminalOxygens(atom) >= 3;
    default: return false;
  }
}

}  // namespace KxChem
