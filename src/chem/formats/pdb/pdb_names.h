#pragma once
// Residue names and chain ids that fit the PDB columns (at most three
// characters and one). Longer ones, as mmCIF files allow, either stop a PDB
// write or are mapped to generated names, the same way over the whole
// molecule.
#include "chem/molecule/mol_base.h"

namespace KxChem {

namespace KxOFlavor::PDB {
inline constexpr unsigned int ConectAll = 0x001;
inline constexpr unsigned int ConectOrders = 0x002;
inline constexpr unsigned int ConectBothEnds = 0x004;
inline constexpr unsigned int ChargeAsBFactor = 0x008;
inline constexpr unsigned int RadiusAsOccupancy = 0x010;
inline constexpr unsigned int EndWithTER = 0x020;
inline constexpr unsigned int ElementColumns = 0x040;
inline constexpr unsigned int ChargeColumns = 0x080;
inline constexpr unsigned int ConectHetero = 0x100;
inline constexpr unsigned int MapNonCompliant = 0x200;
// Steps of the write dispatch before the writer.
inline constexpr unsigned int PerceiveResidues = 0x400;
inline constexpr unsigned int ClearResidues = 0x800;
inline constexpr unsigned int OrderByResidue = 0x2000;
inline constexpr unsigned int Default = 0x6744;
}  // namespace KxOFlavor::PDB

// True when the molecule can be written as PDB. Without MapNonCompliant in
// `flavor` the first atom with a residue name of four or more characters or
// a chain id of two or more gives a warning and false. With it, long names
// become their three-character prefix when that is free, else " 01" to
// " 99"; long chain ids become the first free of A-Z, a-z, 0-9; the stored
// CIF block is then rebuilt. False when a candidate list runs out (records
// already changed stay changed). Mappings are reported at debug level.
bool KxMakePDBNamesCompliant(KxMolBase& mol, unsigned int flavor);

}  // namespace KxChem
