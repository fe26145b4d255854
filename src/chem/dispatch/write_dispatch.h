#pragma once
// Writing molecules to a molecule output stream in the stream's format.
//
//   kxmolostream out;
//   out.open("out.sdf");
//   int code = KxWriteConstMolCopy(out, mol);   // `mol` stays as it was
//   if (!KxWriteResultWritten(code)) ...          // nothing (or not all) written
//
// `KxWriteMolecule` prepares the molecule for the format (aromaticity model
// of the output flavor, chirality, stereo from 3D coordinates, residues,
// atom types, a checked 2D depiction), calls the format's writer, adds the SD
// data items of SD files and returns one of the codes below. It changes the
// molecule it is given; the const entry points write a private copy
// (XYZ and the binary format write the caller's molecule directly, since
// their writers change nothing).
//
// A failed write never returns 0: a format that cannot be written gives 14,
// a writer that refuses its molecule or a stream that cannot take bytes 13,
// and a multi-conformer write keeps the first failure of its conformers.
//
// Every message is a warning of the process-wide error handler. A stream and
// a molecule are used by one thread at a time.
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolostream;

// Result codes of every write entry point.
namespace KxWriteResult {
inline constexpr int Written = 0;
// A multi-conformer molecule without an active conformer, to a format that
// writes one record per molecule; nothing written.
inline constexpr int NoActiveConf = 1;
// PDB output of more than 99,999 atoms; the record was written.
inline constexpr int TooManyAtomsForPDB = 12;
// The stream cannot take bytes, or the format's writer failed.
inline constexpr int WriteFailed = 13;
// The format cannot be written.
inline constexpr int NotWritable = 14;
// A multi-conformer molecule without conformers.
inline constexpr int NoConfs = 15;
// SD file: a data value was changed so that it cannot break the record
// (blank lines collapsed, a "$$$$" line guarded); the record was written.
inline constexpr int SDDataAltered = 16;
// The PDB writer failed.
inline constexpr int PDBFailed = 17;
}  // namespace KxWriteResult

// True for the codes after which the record is in the stream (0, 12, 16).
bool KxWriteResultWritten(int code);

// One molecule in the stream's format; `mol` is changed by the preparation.
int KxWriteMolecule(kxmolostream& os, KxMolBase& mol);
// A multi-conformer molecule: once (line formats, with the active
// conformer), as one record (binary, JSON) or once per conformer. The
// molecule's comment, title, active conformer and MDL parity flag are put
// back afterwards, also when a writer throws.
int KxWriteMolecule(kxmolostream& os, KxMCMolBase& mol);

// The caller's molecule is not changed (see above).
int KxWriteConstMolCopy(kxmolostream& os, const KxMolBase& mol);
int KxWriteConstQMolCopy(kxmolostream& os, const KxQMolBase& mol);
// No conformers: "KxWriteConstMolecule() : unable to write KxMCMolBase
// without any conformers!" and 15; otherwise KxWriteConstMCMolCopy.
int KxWriteConstMolecule(kxmolostream& os, const KxMCMolBase& mol);
int KxWriteConstMCMolCopy(kxmolostream& os, const KxMCMolBase& mol);

// PDB (3) with more than 99,999 atoms warns "Molecule \"%s\" has too many
// atoms (%d) for PDB format." and gives 12; otherwise `code`.
int KxCheckWriteLimits(unsigned int id, const KxMolBase& mol, int code);

// Every conformer of `mol` as one XYZ record, in double precision when the
// active conformer stores double coordinates and the XYZ flavor does not ask
// for single precision; the stream's XYZ flavor is left as it was. False
// when some record could not be written (the others still are).
bool KxWriteXYZConfs(kxmolostream& os, const KxMCMolBase& mol);

// A writer that takes the place of a format's preparation and writer in
// KxWriteMolecule (after the stream check, before the PDB atom limit), for
// tests of the dispatch with formats whose writer is not in the library. It
// returns the write result code. Returns the writer it replaced (null: the
// format's own); ids past the table are ignored. Set it while no other thread
// writes.
using KxFormatWriterOverride = int (*)(kxmolostream& os, KxMolBase& mol, unsigned int flavor);
KxFormatWriterOverride KxSetFormatWriterForTesting(unsigned int format, KxFormatWriterOverride writer);

}  // namespace KxChem
