#include "chem/biopolymer/residue_perception.h"

namespace KxChem {

// The one place that the perception passes will fill; every caller of
// residue perception goes through here.
bool KxPerceiveResidues(KxMolBase&, unsigned int) { return false; }

}  // namespace KxChem
