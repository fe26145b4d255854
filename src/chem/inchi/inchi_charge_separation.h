#pragma once
// The library decodes an InChI without the charges that its connection
// layer leaves out: standard InChI states a nitro group, an N-oxide, an
// azide or an amine-borane as neutral atoms, and their structures come back
// with a nitrogen of five bonds (N(=O)=O, n(=O), N(=O)(C)(C)C) or of four
// (N=N=N, C-N#C, N-B). A read gives each as a chemist draws it, charge-
// separated: [N+](=O)[O-], [n+][O-], [N-]=[N+]=N, [C-]#[N+]C, [NH3+][BH3-].
//
//   ... atoms, their hydrogens and the bonds made ...
//   KxSeparateDecodedCharges(atoms);
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Each uncharged atom of `atoms` whose valence (bonds and hydrogens) no
// uncharged atom of its element can have, in list order, is paired with one
// neighbour so that both have a closed shell and the pair stays neutral:
//   - with a neighbour that is itself impossible or short of a closed shell
//     (an azide's end, an isocyanide's carbon, a borane's boron), the two
//     take opposite charges and keep their bonds;
//   - else, where the atom can exist as a cation with one bond order less,
//     its multiple bond to a neighbour that can then exist as an anion
//     loses an order (a one-bond neighbour first, a chalcogen first of
//     those: the oxygen of an N-oxide, not the ring).
// Atoms that no such pair mends are left as they are. Stated charges and
// atoms with any charge are never changed.
void KxSeparateDecodedCharges(const std::vector<KxAtomBase*>& atoms);

}  // namespace KxChem
