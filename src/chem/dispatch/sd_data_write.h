#pragma once
// The SD data items that end an SD record, written after its molfile.
#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem {

// The SD data items of `mol` after its molfile, then "$$$$" and a line end.
// Each item is "> <tag>", the value and a blank line. The tag is cut at its
// first line break. In the value, CR, LF and CR LF all end a line; every
// run of line ends becomes one LF, line ends at its start and end are
// dropped, and a line beginning with "$$$$" gets a leading blank, since an
// empty line would end the item and "$$$$" the record early when read back.
// 16 when a value was changed so (other than CR LF becoming LF), else 0.
int KxWriteSDDataItems(KxPlatform::kxostream& out, const KxMolBase& mol);

}  // namespace KxChem
