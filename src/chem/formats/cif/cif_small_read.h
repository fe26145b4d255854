#pragma once
// Reading one small-molecule (crystallographic) CIF data block: unit cell,
// space group with its operator texts and a few descriptive items become
// the crystal data of the molecule (crystal_data.h); the atom sites become
// atoms with bonds (cif_atom_sites.h), and the pieces of the asymmetric
// unit are joined into whole molecules by lattice translations
// (cif_assembly.h). The operators are never applied to the sites.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/formats/cif/cif_atom_sites.h"
#include "chem/formats/cif/cif_block_lookup.h"
#include "chem/formats/cif/crystal_data.h"

namespace KxChem {

struct CifFileData {
  bool ok = false;
  KxCifFileEntry entry;
  CifFileAtomSites sites;
};

// Fills `data` from the document; `data.ok` tells success.
void ReadCifFileData(CifFileData& data, const KxCIFDocument& doc, const std::string& title, unsigned int flavor);
// Atoms, bonds and assemblies of the sites, then the crystal data, on `mol`.
bool BuildMolFromCifFileData(const CifFileData& data, KxMolBase& mol);
// Some block holds all six cell items as single items.
bool HasUnitCellItems(const KxCIFDocument& doc);
// Some block names a structure (the compound's name or formula, a cell
// item, the space group, atom sites): it is no block of journal or author
// data alone.
bool NamesAStructure(const KxCIFDocument& doc);
// The space group of the first block that gives a symmetry operator; false
// when none does.
bool GetSymmetryFromCif(std::string& cellSetting, std::string& nameHM, std::string& nameHall, uint32_t& number,
                        std::vector<std::string>& operators, const KxCIFDocument& doc);
// a, b, c and the angles in radians from the first block holding all six.
bool GetUnitCellFromCif(const KxCIFDocument& doc, std::vector<double>& cell);
void GetExtraCifFields(const KxCIFDocument& doc, KxCifExtraFields& extra);

}  // namespace KxChem
