#pragma once
// Test and benchmark helpers for the SMILES writer (no GoogleTest in here,
// so the benchmark links it too): stereo values put on a molecule read
// without them, copied onto a shuffled copy, and the perception the stream
// writers run before writing.
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace kxtest {

// Rings and aromaticity (the toolkit's default model), as the SMILES stream
// writers perceive them.
void PrepareForSmiles(KxChem::KxMolBase& mol);

// Tetrahedral stereo on every atom that chirality perception flags (value
// 2 or 3 drawn from `seed`) and cis/trans stereo on every double bond that it
// flags. Returns the number of stereo items set.
unsigned AssignDrawnStereo(KxChem::KxMolBase& mol, uint64_t seed);

// Copies every stereo value of `src` onto `dst`, whose atom with index i in
// `src` is `image[i]` (as ShuffledCopy gives).
void CopyStereo(const KxChem::KxMolBase& src, KxChem::KxMolBase& dst, const std::vector<KxChem::KxAtomBase*>& image);

}  // namespace kxtest
