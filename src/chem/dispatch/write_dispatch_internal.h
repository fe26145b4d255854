#pragma once
// Shared by the write dispatch and the one-shot conversions of this folder;
// no other folder includes it.
#include <string>
#include <string_view>

#include "chem/molecule/mol_base.h"
#include "chem/streams/mol_stream.h"
#include "system/byte_stream.h"

namespace KxChem::write_dispatch_internal {

// The byte stream every write goes through.
inline KxPlatform::kxostream& Bytes(kxmolostream& os) { return os.GetStream(); }

// The flavor word of `id` (28 or more warns and gives 0).
inline unsigned int Flavor(const kxmolostream& os, unsigned int id) { return KxMolStreamGetFlavor(os, id); }

// The dispatch of KxWriteMolecule for format `id`, whatever the stream's
// own format; lets the formats that no stream accepts be exercised.
int WriteMoleculeAs(kxmolostream& os, KxMolBase& mol, unsigned int id);

// The line formats (mol_line_writers.cpp); each gives a write result code.
int WriteFormulaLine(kxmolostream& os, const KxMolBase& mol, unsigned int flavor);
int WriteSlnLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor);
int WriteInChILine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, bool key);

// Failures first: 1, 13, 14, 15 and 17 stand for a record that is not (or
// not fully) in the stream; 12 and 16 only tell about one that is.
bool IsWriteFailure(int code);
// The code of several writes: the first failure, else the first notice.
int CombineWriteCodes(int sofar, int next);

}  // namespace KxChem::write_dispatch_internal
