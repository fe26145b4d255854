#pragma once
// Bond orders from 3D geometry for structures whose bonds are all single (as
// read from PDB, XYZ or CIF, or found by KxDetermineConnectivity): each
// atom's hybridisation is estimated from its bond angles and ring flatness,
// functional groups get their customary orders, five- and six-rings with
// 4k+2 electrons are marked aromatic and given alternating double bonds, and
// remaining unsaturated neighbours are joined when they are close enough.
// Nitro groups come out as N(=O)=O and perchlorate as Cl(=O)3-O, without
// charges; azides, charged ring nitrogens and pyrrole-type NH get charges or
// hydrogen counts.
//
//   KxFindRingAtomsAndBonds(mol);   // ring flags must be current
//   KxPerceiveBondOrders(mol);
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Changes bond orders, aromatic flags and, for a few groups, formal charges
// and implicit hydrogen counts. Orders above 1 already present stay unless a
// rule overwrites them.
void KxPerceiveBondOrders(KxMolBase& mol);

}  // namespace KxChem
