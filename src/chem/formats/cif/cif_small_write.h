#pragma once
// Writing a molecule that carries crystal data (crystal_data.h) as a
// small-molecule CIF data block: cell setting and space group, operators,
// cell, and one atom site per atom with fractional coordinates. The text is
// our own, line by line; names and labels are made safe for CIF so that
// columns never shift.
#include <string>
#include <vector>

#include "chem/formats/cif/cif_atom_sites.h"
#include "chem/formats/cif/crystal_data.h"

namespace KxChem {

class kxmolostream;

// One data block. False, after the warning "Unable to write %s to a %s",
// when the molecule has no complete crystal data (nothing written) or the
// stream failed.
bool KxWriteCrystalCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

// The block text (empty, false, for an invalid entry).
bool KxCrystalCIFText(const KxMolBase& mol, const KxCifFileEntry& entry, std::string& text);

// Fractional coordinates of a flat list x1 y1 z1 x2 ...; false for an
// invalid entry, an empty list or one whose length is no multiple of 3, and
// a degenerate cell.
bool CartesianToFractional(const KxCifFileEntry& entry, std::vector<double>& fractional,
                           const std::vector<double>& cartesian);
// One site per atom in atom order (label = name, occupancy not given).
bool MolToAtomSites(const KxCifFileEntry& entry, std::vector<CifFileAtomSite>& sites, const KxMolBase& mol);

}  // namespace KxChem
