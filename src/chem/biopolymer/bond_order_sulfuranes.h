#pragma once
// A sulfur, selenium or tellurium of four single bonds that charges from
// valence would make the dication of a sulfate drawn with single bonds
// ([S+2]) is, where its connected part lists its hydrogens, the neutral
// sulfurane it can be: four bonds and a lone pair, S(IV). The hydrogens of
// the part are all there is, so nothing the orders left open is hidden
// behind its bonds; a neighbour short of its own closed shell would be the
// anion that balances a dication, and leaves it to the rule of charges.
//
//   std::vector<uint8_t> keep;
//   if (!KxKeepListedSulfuranesNeutral(mol, everyHydrogenListed, neutral, keep)) keep = neutral;
//   KxMergeAdjacentCarbanions(mol, keep);
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Leaves in `out` the flags of `keep` (by atom index, grown to the
// molecule's atom bound) and flags there every uncharged chalcogen of four
// single bonds to explicit atoms, no implicit hydrogen and every neighbour a
// metal or uncharged at a closed shell, in a connected part that holds a
// hydrogen atom on carbon (with `everyHydrogenListed`, any hydrogen atom).
// True when it flagged one; `out` is untouched otherwise.
bool KxKeepListedSulfuranesNeutral(const KxMolBase& mol, bool everyHydrogenListed, const std::vector<uint8_t>& keep,
                                   std::vector<uint8_t>& out);

}  // namespace KxChem
