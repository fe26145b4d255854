#pragma once
// The vocabulary shared by the molfile readers and writers: the generic-data
// tags under which molfile query fields are kept on atoms and bonds, and the
// MDL valence model, from which molfiles imply hydrogen counts.
//
//   KxMDLDefaultValence(7, 0, 4)   // 5: neutral N with four bonds takes one H
//   KxMDLImplicitHCount(atom)      // what a molfile implies for `atom`
//
// Tag ids are registered on first use and kept in function-local statics.
#include <cstdint>
#include <string>

#include "chem/molecule/expr_base.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// "MDLQueryAtomType": unsigned, 1 atom list, 2 query symbol "A", 3 "Q".
uint32_t KxGetMDLQueryAtomTypeTag();
const char* KxMDLQueryAtomTypeName();
// "MDLQueryAtomSet": the atom list in the layout of the V2000 atom-list
// line from its count on (see KxMDLAtomSetFromV3000List).
uint32_t KxGetMDLQueryAtomSetTag();
const char* KxMDLQueryAtomSetName();
// "MDLQueryAtomHCount": int, the hydrogen-count field (count plus 1).
uint32_t KxGetMDLQueryAtomHCountTag();
const char* KxMDLQueryAtomHCountName();
// "MDLQueryAtomStereoCare": int, the stereo care box field.
uint32_t KxGetMDLQueryAtomStereoCareTag();
const char* KxMDLQueryAtomStereoCareName();
// "MDLQueryAtomCharge": int -15 to 15.
uint32_t KxGetMDLQueryAtomChargeTag();
const char* KxMDLQueryAtomChargeName();
// "MDLQueryAtomIsotope": int mass number 1 to 273.
uint32_t KxGetMDLQueryAtomIsotopeTag();
const char* KxMDLQueryAtomIsotopeName();
// "MDLQueryAtomNrRingBonds": int -2 to 4.
uint32_t KxGetMDLQueryAtomNrRingBondsTag();
const char* KxMDLQueryAtomNrRingBondsName();
// "MDLQueryAtomNrSubstitutions": int -2 to 6.
uint32_t KxGetMDLQueryAtomNrSubstitutionsTag();
const char* KxMDLQueryAtomNrSubstitutionsName();
// "MDLQueryAtomUnsaturated": int 0 or 1.
uint32_t KxGetMDLQueryAtomUnsaturatedTag();
const char* KxMDLQueryAtomUnsaturatedName();
// "MDLQueryBondType": unsigned, the bond type field.
uint32_t KxGetMDLQueryBondTypeTag();
const char* KxMDLQueryBondTypeName();
// "MDLQueryBondTopology": int, 1 ring, 2 chain.
uint32_t KxGetMDLQueryBondTopologyTag();
const char* KxMDLQueryBondTopologyName();
// "MDLQueryBondStereoCare": int, 1 when the bond's stereo care box is set.
uint32_t KxGetMDLQueryBondStereoCareTag();
const char* KxMDLQueryBondStereoCareName();
// "MDLQuery": bool on a molecule that carries any of the data above.
uint32_t KxGetMDLQueryTag();
const char* KxMDLQueryName();
// "__query_source" (KxQuerySourceTag) lives with the query molecule.

// A V3000 atom list ("[C,N,O]" or "NOT[C,N]", letter case of NOT free) in
// the "MDLQueryAtomSet" layout: the count in 3 columns, a blank, 'T' for an
// exclusion list or 'F', a blank, then each symbol left-justified in 4
// columns, the last one a column shorter.  "" when the text is no list.
std::string KxMDLAtomSetFromV3000List(const std::string& list);

// The MDL default valence of element `atomicNumber` at formal charge
// `charge` for an atom whose explicit valence is `valence`: the smallest rung
// of the element's valence ladder that is at least `valence` (the top rung
// when `valence` exceeds them all).  Elements and charges the model does not
// cover answer `valence` itself, so that no hydrogen is implied.
int KxMDLDefaultValence(unsigned int atomicNumber, int charge, int valence);

// max(0, default valence - explicit valence) for the atom's element and
// formal charge.
int KxMDLImplicitHCount(const KxAtomBase& atom);

}  // namespace KxChem
