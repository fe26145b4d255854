#pragma once
// Aromaticity under five table-driven models.
//
// Each model says, for each of 31 atom classes, how many pi electrons an
// atom of that class gives to a ring (0, 1 or 2), or that it cannot be on
// an aromatic ring. A ring of allowed atoms whose electron total is 4n + 2
// is aromatic; its atoms and bonds get the aromatic flag. Bond orders are
// never touched: aromatic bonds keep their Kekule orders.
//
//   KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);  // readers
//   KxAssignAromaticFlags(mol, KxAroModel::MDL, true, 10, false);     // MDL readers
//
// The model last applied is stored on the molecule (unsigned generic data
// under tag id 58), and with KxPerceived::Aromaticity set a second call with
// the same model does nothing, whatever its other arguments.
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

namespace KxAroModel {
inline constexpr unsigned int None = 0;
inline constexpr unsigned int Daylight = 1;
inline constexpr unsigned int Quorvel = 2;  // the toolkit's own model, the default
inline constexpr unsigned int Tripos = 3;
inline constexpr unsigned int MMFF = 4;
inline constexpr unsigned int MDL = 5;
}  // namespace KxAroModel

// Generic-data tag id of the stored model (an unsigned int; absent means 0).
inline constexpr uint32_t KxAroModelTag = 58;

// The model stored on the molecule, 0 when none is.
unsigned int KxGetAromaticModel(const KxMolBase& mol);

// Perceives aromaticity under `model` (KxAroModel, 0 to 5).
// - Model 0 clears every aromatic flag and stores 0; flag 2 is left alone.
// - `clearFirst`: every atom and bond gets the result; otherwise only the
//   ones found are set and the others keep their flags.
// - `maxRingSize`: the largest ring searched (0: the atom count; 50 or more
//   is bounded by KxGetAromaticRingSizeBound); rings of up to 6 atoms are
//   always searched.
// - `excludeExocyclic`: an atom found aromatic that keeps a double bond not
//   found aromatic is excluded and the search repeated until nothing
//   changes.
// Runs ring perception first; clears KxPerceived::Chirality and
// Hybridization when it perceives. A model of 6 or more can come from a
// file's flavor, so it never ends the process: it warns
// "KxAssignAromaticFlags() called with an invalid aromaticity model value: %u"
// and returns false with the molecule unchanged. True otherwise.
bool KxAssignAromaticFlags(KxMolBase& mol, unsigned int model, bool clearFirst, unsigned int maxRingSize,
                           bool excludeExocyclic);

// Clears every atom and bond aromatic flag and stores model 0; the perceived
// flags are not touched, so a later call with a model 1-5 perceives again.
void KxClearAromaticFlags(KxMolBase& mol);

// The atom's class 0 to 30 (0: cannot be aromatic in any model). Reads the
// in-ring flags of the atom and its bonds.
unsigned int KxGetAromaticAtomClass(const KxAtomBase& atom);

// The ring-size limit for large molecules: min(ring atoms, limit) while that
// is below 50; with 15 or more independent rings 50, and with 30 or more 30
// for dense ring systems. Meant for limits of 50 or more.
unsigned int KxGetAromaticRingSizeBound(const KxMolBase& mol, unsigned int limit);

// Many ring bonds per ring atom (1.3 or more overall, or in one ring system
// when the overall ratio lies between 1.2 and 1.3). False without ring atoms.
bool KxIsDenseRingSystem(const KxMolBase& mol);

// A square grid of carbons of at least 121 atoms: every heavy atom a carbon
// of heavy degree 2, 3 or 4, four corners, and about (c3 / 4)^2 interior
// atoms (within 10 %).
bool KxIsGridShapedMolecule(const KxMolBase& mol);

// True, after the warning "Skipping subsearch for ring in 2D grid shaped
// molecule", when `target` is grid shaped and `query` has a ring system (by
// its in-ring flags); substructure search then skips the ring query.
bool KxSkipGridRingSubSearch(const KxMolBase& target, const KxMolBase& query);

}  // namespace KxChem
