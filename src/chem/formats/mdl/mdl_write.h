#pragma once
// Writing one molecule as an MDL molfile: the preparation of the MDL and SDF
// formats, the header, a V2000 or V3000 connection table and "M  END".  The
// SD data and "$$$$" of SD records are the write dispatch's.
#include <cstdint>
#include <string>

#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem {

class kxmolostream;

// What the writers need of a molecule output stream: the byte stream and
// the stream's output flavor for its format (bits 0x400 and 0x800 are read
// from it, whatever the flags handed to the writer).
struct KxMDLOutput {
  KxPlatform::kxostream& out;
  unsigned flavor;
};

// Prepares `mol` (aromatic flags cleared, parities, small-ring bond stereo,
// 2D depiction as flavor bits 0x10, 0x20, 0x100 and 0x200 ask) and writes
// it with KxMDLWriteMolfile(flavor & 0xc0f).  `mol` is the writer's own
// copy and is changed.
void KxMDLWriteMolecule(const KxMDLOutput& output, KxMolBase& mol, unsigned flavor);
// The same on a molecule output stream: its current byte stream and its
// output flavor for its format.
void KxMDLWriteMolecule(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

// Header, connection table and "M  END".  Flags: 0x1 "M  CHG"/"M  RAD"
// lines, 0x2 "M  ISO" lines, 0x4 "M  RGP" lines, 0x8 always V3000.  A title
// or comment is cut at its first line break, so that no text can forge
// molfile lines, and then to 80 characters with a warning.  V3000 is also
// written when the molecule has more than 999 atoms or bonds, or stereo
// groups a single chiral flag cannot express.
void KxMDLWriteMolfile(const KxMDLOutput& output, const KxMolBase& mol, unsigned flags);

// Whether the molecule needs a V3000 table: more than 999 atoms (or bonds,
// which the three-column counts field cannot hold), an atom-atom mapping
// number above 999, or MDL stereo groups beyond what the chiral flag says.
bool KxMDLNeedsV3000(const KxMolBase& mol);

// The V3000 CTAB block (nothing for a molecule without atoms).
void KxMDLWriteV3000Ctab(const KxMDLOutput& output, const KxMolBase& mol);

// One logical "M  V30 " line, continued with " -" past 80 characters.
void KxMDLWriteV3000Line(std::string& out, const std::string& prefix, const std::string& text);

}  // namespace KxChem
