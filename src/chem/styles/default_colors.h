#pragma once
// The default colour and default table rows of each colour scheme, so that a
// colorer that only names a scheme already colours sensibly.
#include "chem/styles/mol_style.h"

namespace KxChem {

// Sets the default colour of `colorer` to (255, 0, 128) - (255, 0, 255) for
// "residue" - and adds its scheme's default rows with AddColor. The colorer
// must still accept the rows' value types (the scheme constructor calls this
// before narrowing them); schemes without defaults get no rows.
void KxSetDefaultColors(Kx3DMolColorer& colorer);

}  // namespace KxChem
