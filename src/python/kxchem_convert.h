#pragma once
// One molecule to or from a string or bytes in a given format, through the
// molecule streams that each thread keeps for such conversions.
#include <string>

#include "chem/molecule/mol_base.h"

namespace kxio::kxchem {

// The molecule in `format` (flavor 0: the format's default). FormatError
// "kxio: format is not writeable as a string" ("... as bytes") for a format
// that cannot be written; empty when writing failed. Several conformers of
// a multi-conformer molecule are written as the format allows.
std::string mol_to_string(const KxChem::KxMolBase& mol, unsigned format, unsigned flavor);
std::string mol_to_bytes(const KxChem::KxMolBase& mol, unsigned format, unsigned flavor, bool gzip);
// Clears `mol` and reads one molecule; true when one was read. FormatError
// "kxio: format is not readable from a string" ("... from bytes") for a
// format that cannot be read.
bool mol_from_string(KxChem::KxMolBase& mol, const std::string& text, unsigned format, unsigned flavor);
bool mol_from_bytes(KxChem::KxMolBase& mol, const std::string& data, unsigned format, unsigned flavor, bool gzip);
// The format id of a name or ending ("SDF", ".sdf", "sdf.gz"); FormatError
// "kxio: unknown or unsupported format '<name>' (not an KxChem string/bytes
// format)" when there is none.
unsigned resolve_format(const std::string& name);

}  // namespace kxio::kxchem
