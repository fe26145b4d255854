#pragma once
// The one-line records of the SMILES family: the SMILES text, a blank and
// the title, and a line end. The title is cut at its first line break, so a
// title can never start a record of its own.
#include <string>
#include <string_view>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolostream;

// Flavor perception (aromaticity model 2 unless the flavor names one),
// stereo from 3D coordinates when flavor bit 0x8 or 0x10 is set and the
// molecule is 3D (`operation` names the caller in that step's warnings),
// then the SMILES of `flavor & 0x1FFF`. An empty molecule writes nothing and
// gives true; a molecule whose SMILES comes out empty writes nothing and
// gives false.
bool KxWriteSmilesLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, const char* operation);
// The same with the extended-SMILES flavor words.
bool KxWriteCXSmilesLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, const char* operation);

// The SMILES column of the CSV writer: canonical isomeric SMILES (flavor
// 0x107D) of a copy of `mol` under aromaticity model 2, with stereo from 3D
// coordinates when the molecule is 3D. `mol` is not changed.
void KxMolToCsvSmiles(std::string& out, const KxMolBase& mol, const char* operation);

// The text of a single-line field: everything before the first CR or LF.
std::string_view KxSingleLineField(std::string_view text);

}  // namespace KxChem
