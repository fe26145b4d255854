#pragma once
// The SMILES writer: canonical or input-order SMILES with or without
// isotopes, stereo, atom maps, R-groups and hydrogens as atoms, components
// joined by '.', reactions by '>', and an optional extended-SMILES field of
// enhanced stereo groups. The molecule is only read; its rings and
// aromaticity are taken as they are perceived on it.
//
//   std::string smi;
//   KxGenerateSmiles(smi, mol, KxSmilesFlavor::Canonical | KxSmilesFlavor::AtomStereo);
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/perception/canonical_rank.h"

namespace KxChem {

// The default flavour: Isotopes, RGroups, AtomStereo, BondStereo, AtomMaps,
// Canonical.
inline constexpr unsigned KxSmilesDefaultFlavor = 125;

// One slot of the SMILES writing order: the atom the walk came from (null at
// a component's first atom) and the atom written.
struct KxSmilesWriteOrder {
  KxAtomBase* from;
  KxAtomBase* atom;
};

// Writes `mol` as SMILES into `out` (replaced). `order`, when given, holds
// GetMaxAtomIdx() KxSmilesWriteOrder slots that are zeroed and filled in
// writing order; every dispatcher passes null. A molecule without atoms
// gives "". A failure (more than 99 ring closures open at once) warns
// "Structure has more than 99 ring closures open at once." and "Problem has
// been detected during SMILES generation for molecule `%s`." and gives "".
void KxGenerateSmiles(std::string& out, const KxMolBase& mol, unsigned int flavour,
                      KxSmilesWriteOrder* order = nullptr);

// The same, returned as text.
std::string KxGenerateSmiles(const KxMolBase& mol, unsigned flavour);

// KxGenerateSmiles with flavour 125.
void KxGenerateDefaultSmiles(std::string& out, const KxMolBase& mol);

}  // namespace KxChem
