// The CIF writing entry: molecules with residues, and every molecule of an
// mmCIF stream, go to the mmCIF writer; others to the small-molecule writer.
// A refusal leaves the mark the write dispatch reads, so a molecule that was
// not written is never counted as written.
#include "chem/biopolymer/residue.h"
#include "chem/dispatch/format_entry_points.h"
#include "chem/formats/cif/cif_small_write.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

void KxWriteCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor) {
  const bool written = (KxHasResidues(mol) || out.GetFormat() == KxFormat::MMCIF)
                           ? KxWriteMMCIFFile(out, mol, flavor)
                           : KxWriteCrystalCIFFile(out, mol, flavor);
  if (!written) KxMarkResultlessWriterRefusal();
}

}  // namespace KxChem
