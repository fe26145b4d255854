#pragma once
// Molecule file formats: the format ids, their names and file extensions,
// which of them can be read and written, and the two flavor words (input and
// output options) that every molecule stream keeps per format.
//
// A flavor word holds format-specific options in its low 14 bits (mask
// 0x3FFF), bit 0x4000 for "perceive rings", and at most one of the five
// aromaticity-model bits (mask 0xF8000). Everything here is a stateless free
// function; thread-safe.
#include <cstdint>

namespace KxChem {

class kxmolistream;
class kxmolostream;

namespace KxFormat {
inline constexpr unsigned int UNDEFINED = 0;
inline constexpr unsigned int SMI = 1;
inline constexpr unsigned int MDL = 2;
inline constexpr unsigned int PDB = 3;
inline constexpr unsigned int MOL2 = 4;
inline constexpr unsigned int USM = 5;
inline constexpr unsigned int ISM = 6;
inline constexpr unsigned int MOL2H = 7;
inline constexpr unsigned int SDF = 8;
inline constexpr unsigned int CAN = 9;
inline constexpr unsigned int MF = 10;
inline constexpr unsigned int XYZ = 11;
inline constexpr unsigned int FASTA = 12;
inline constexpr unsigned int MOPAC = 13;
inline constexpr unsigned int KXB = 14;
inline constexpr unsigned int MMOD = 15;
inline constexpr unsigned int SLN = 16;
inline constexpr unsigned int RDF = 17;
inline constexpr unsigned int CDX = 18;
inline constexpr unsigned int SKC = 19;
inline constexpr unsigned int INCHI = 20;
inline constexpr unsigned int INCHIKEY = 21;
inline constexpr unsigned int CSV = 22;
inline constexpr unsigned int JSON = 23;
inline constexpr unsigned int CIF = 24;
inline constexpr unsigned int KXZ = 25;
inline constexpr unsigned int MMCIF = 26;
inline constexpr unsigned int CXSMILES = 27;
// End marker: valid ids are 0 to MAXFORMAT - 1.
inline constexpr unsigned int MAXFORMAT = 28;
}  // namespace KxFormat

// Bits shared by every flavor word (input and output use the same layout).
namespace KxOFlavor {
namespace Any {
inline constexpr unsigned int Default = 0x4000;  // perceive rings first
inline constexpr unsigned int AroModelMDL = 0x8000;
inline constexpr unsigned int AroModelMMFF = 0x10000;
inline constexpr unsigned int AroModelTripos = 0x20000;
inline constexpr unsigned int AroModelKx = 0x40000;
inline constexpr unsigned int AroModelDaylight = 0x80000;
inline constexpr unsigned int AroModelMask = 0xF8000;
inline constexpr unsigned int FormatMask = 0x3FFF;
}  // namespace Any
namespace XYZ {
inline constexpr unsigned int SinglePrecision = 0x4;
inline constexpr unsigned int DoublePrecision = 0x8;
}  // namespace XYZ
namespace JSON {
inline constexpr unsigned int AtomsBonds = 0x0001;
inline constexpr unsigned int Coords = 0x0002;  // with AtomsBonds
inline constexpr unsigned int Residues = 0x0004;
inline constexpr unsigned int PartialCharges = 0x0008;
inline constexpr unsigned int AtomNames = 0x0010;
inline constexpr unsigned int Styles = 0x0020;
inline constexpr unsigned int RGroups = 0x0080;
inline constexpr unsigned int SDData = 0x0100;
inline constexpr unsigned int GenericData = 0x0200;
inline constexpr unsigned int Smiles = 0x0400;
inline constexpr unsigned int EscapeMarkup = 0x0800;
}  // namespace JSON
}  // namespace KxOFlavor
namespace KxIFlavor {
namespace Any = KxOFlavor::Any;
}

// Display name of format `id`. Never null: an id above 27 warns "Stream
// format tag out of range %d" and gives "". Ids 1 and 6 share a name.
const char* KxFormatName(unsigned int id);
bool KxFormatIsReadable(unsigned int id);
bool KxFormatIsWritable(unsigned int id);

// The extension of a file name: a pointer into `name` just after the last
// '.' of its last path component, or null. A final ".gz" does not count as
// the extension's start, so "a.sdf.gz" gives "sdf.gz" and "x.gz" null.
const char* KxFileExtensionOf(const char* name);
// Format id of an extension (case-insensitive, up to its first '.'): "sdf",
// "SDF.GZ" give 8; "pdb" followed only by digits gives 3; 0 when unknown or
// null. No extension selects mmCIF (26) here.
unsigned int KxFormatFromExtension(const char* ext);
// True for a name that is only a dot and an extension (".sdf", ".sdf.gz"):
// such a name means a standard stream in that format.
bool KxIsExtensionOnly(const char* name);
// The name ends in ".gz" (any case).
bool KxIsGzipName(const char* name);

// Default flavor words; 0x4000 for every id without its own default.
unsigned int KxDefaultIFlavor(unsigned int id);
unsigned int KxDefaultOFlavor(unsigned int id);
// Validation of flavor words. Silent, except KxCheckOFlavor for XYZ with both
// precision bits, which warns "KxOFlavor::XYZ::SinglePrecision and
// KxOFlavor::XYZ::DoublePrecision are mutually exclusive options".
bool KxCheckIFlavor(unsigned int id, unsigned int flavor);
bool KxCheckOFlavor(unsigned int id, unsigned int flavor);

// Every readable (writable) id of the stream set to its default flavor; true
// only when every one was accepted.
bool KxSetDefaultIFlavors(kxmolistream& stream);
bool KxSetDefaultOFlavors(kxmolostream& stream);

// The format a molecule stream takes for a file name: the extension's format,
// except that ".mmcif" selects mmCIF (26), which a stream can still name.
unsigned int KxStreamFormatFromName(const char* name);

}  // namespace KxChem
