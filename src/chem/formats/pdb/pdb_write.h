#pragma once
// The PDB coordinate-file writer: header records kept on the molecule, one
// ATOM/HETATM line per atom (with ANISOU, TER, MODEL and ENDMDL records
// where they belong), CONECT records, MASTER and END. Every field stays in
// its columns: numbers too wide for them are written in the hybrid-36 form
// (serials above 99999, residue numbers above 9999) or clamped (coordinates,
// occupancies, factors), and text is cut at its first line break.
#include <cstdint>
#include <vector>

#include "chem/formats/pdb/pdb_names.h"
#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem {

class kxmolostream;

// The serial number written for each atom, by atom index.
using KxPDBSerialTable = std::vector<int32_t>;

// The write dispatch's entry: KxWritePDBFile on the stream's byte stream,
// but molecules whose models follow each other (model numbers rising from
// one molecule to the next) make one file: the END waits on the stream
// until a molecule does not go on or the stream drops its writer's state,
// and a header the file's first model had is not written again.
bool KxWritePDBFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

// Writes one molecule; false, nothing written, when its residue names or
// chain ids do not fit and `flavor` does not map them. The residue records
// of `mol` may be renamed by the mapping.
bool KxWritePDBFile(KxPlatform::kxostream& out, KxMolBase& mol, unsigned int flavor);

// The header records kept on the molecule (MASTER left out), with a COMPND
// title line in front unless they begin with HEADER or COMPND.
void KxWritePDBHeader(KxPlatform::kxostream& out, KxMolBase& mol);
// The atom records; fills `serials` (sized to the molecule's atom indices)
// and returns the number of TER records written.
uint32_t KxWritePDBAtoms(KxPlatform::kxostream& out, const KxMolBase& mol, KxPDBSerialTable& serials,
                         unsigned int flavor);
// The CONECT records; returns the number of atoms that got entries.
uint32_t KxWritePDBConect(KxPlatform::kxostream& out, const KxMolBase& mol, const KxPDBSerialTable& serials,
                          unsigned int flavor);
// The MASTER record counting the header records, atoms, TER and CONECT.
void KxWritePDBMaster(KxPlatform::kxostream& out, const KxMolBase& mol, uint32_t conectCount, uint32_t terCount);

// `value` right-aligned in `width` (4 or 5) columns: decimal while it fits,
// then hybrid-36 (upper-case, then lower-case digits), clamped at both
// ends. Writes `width` characters and a NUL; false when the value was
// clamped.
bool KxPDBFormatHybrid36(char* out, int64_t value, int width);

}  // namespace KxChem
