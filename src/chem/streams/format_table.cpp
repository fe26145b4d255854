/*
 * Answers format questions by format id and by file name: each id indexes kFormats for its name,
 * read and write support and default flavors, and kExtensions maps lower-cased extensions to ids.
 * KxFileExtensionOf passes over a trailing ".gz", and LowerFirstComponent cuts at the first
 * remaining dot, so "a.sdf.gz" is looked up as "sdf". The flavor checks first demand an
 * aromaticity model field of zero or one allowed value, then apply per-format rules to the
 * remaining bits. Ids out of range give a warning, 0, false or the default flavor 0x4000 rather
 * than reading past the table.
 */
#include "chem/streams/format_table.h"

#include <cstring>
#include <string_view>

#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

struct FormatRow {
  const char* name;
  bool readable;
  bool writable;
  unsigned int iflavor;
  unsigned int oflavor;
};

// Rows are indexed by format id, so their order must match the KxFormat numbering; the name of row
// 1 is also the name of row 6.
constexpr FormatRow kFormats[KxFormat::MAXFORMAT] = {
    {"UNDEFINED", false, false, 0x4000, 0x4000},
    {"Canonical stereo SMILES", true, true, 0x4000, 0x407D},
    {"MDL Mol", true, true, 0x4000, 0x4117},
    {"PDB", true, true, 0x7F16, 0x6744},
    {"Tripos MOL2", true, true, 0x4000, 0x400F},
    {"Non-Canonical non-stereo SMILES", true, true, 0x4000, 0x4024},
    {"Canonical stereo SMILES", true, true, 0x4000, 0x407D},
    {"MOL2 with H", true, true, 0x4001, 0x401F},
    {"MDL SDF", true, true, 0x4000, 0x4117},
    {"Canonical non-stereo SMILES", true, true, 0x4000, 0x4064},
    {"Molecular Formula", false, true, 0x4000, 0x4001},
    {"XYZ", true, true, 0x401F, 0x4003},
    {"FASTA", true, true, 0x4000, 0x4000},
    {"MOPAC", false, true, 0x4000, 0x4002},
    {"KxBinary v2", true, true, 0x4000, 0x4000},
    {"Macromodel", true, true, 0x4000, 0x4001},
    {"Tripos SLN", false, true, 0x4000, 0x4000},
    {"MDL RDF", true, false, 0x4000, 0x4017},
    {"ChemDraw CDX", true, true, 0x4001, 0x4001},
    {"MDL ISIS Sketch File", true, false, 0x4000, 0x4000},
    {"IUPAC InChI", true, true, 0x4000, 0x4082},
    {"IUPAC InChI Key", false, true, 0x4000, 0x4082},
    {"Comma Separated Values", true, true, 0x4001, 0x4001},
    {"JavaScript Object Notation", true, true, 0x4000, 0x4397},
    {"Crystallographic Information File (CIF)", true, true, 0x41FF, 0x4000},
    {"Zstd Compressed KxBinary", true, true, 0x4000, 0x4000},
    {"Macromolecular CIF", true, true, 0x403F, 0x4000},
    {"Chemaxon Extended SMILES", true, true, 0x4000, 0x507D},
};

struct ExtensionRow {
  std::string_view ext;
  unsigned int id;
};

// No row maps to id 26; KxStreamFormatFromName reaches it only through its own "mmcif" check.
constexpr ExtensionRow kExtensions[] = {
    {"smi", 1},     {"mdl", 2},   {"mol", 2},      {"rxn", 2},      {"ent", 3},      {"pdb", 3},
    {"mol2", 4},    {"syb", 4},   {"usm", 5},      {"ism", 6},      {"isosmi", 6},   {"mol2h", 7},
    {"sd", 8},      {"sdf", 8},   {"can", 9},      {"mf", 10},      {"xyz", 11},     {"fasta", 12},
    {"seq", 12},    {"mopac", 13}, {"pac", 13},    {"kxb", 14},     {"dat", 15},     {"mmd", 15},
    {"mmod", 15},   {"sln", 16},  {"rd", 17},      {"rdf", 17},     {"cdx", 18},     {"skc", 19},
    {"inchi", 20},  {"inchikey", 21}, {"csv", 22}, {"json", 23},    {"cif", 24},     {"kxz", 25},
    {"cxsmiles", 27},
};

// `dot` points at a '.'; true when ".gz", in any case, ends the string. The comparisons stop at
// the first mismatch, so a '\0' after the dot ends the test.
bool IsFinalGz(const char* dot) {
  return (dot[1] == 'g' || dot[1] == 'G') && (dot[2] == 'z' || dot[2] == 'Z') && dot[3] == '\0';
}

// The extension up to its first '.', lower-cased; empty when too long to be
// any known extension.
std::string_view LowerFirstComponent(const char* ext, char (&buffer)[16]) {
  size_t n = 0;
  for (; ext[n] != '\0' && ext[n] != '.'; ++n) {
    // At most 15 characters fit, one fewer than the buffer; longer extensions return empty and so
    // match no row.
    if (n + 1 >= sizeof buffer) return {};
    const char c = ext[n];
    buffer[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {buffer, n};
}

bool OnlyDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ValidModelBits(unsigned int flavor) {
  // The model field is valid when zero or exactly one of the five listed values; a mix of two such
  // bits is refused.
  const unsigned int model = flavor & KxOFlavor::Any::AroModelMask;
  return model == 0 || model == 0x8000 || model == 0x10000 || model == 0x20000 || model == 0x40000 ||
         model == 0x80000;
}

}  // namespace

const char* KxFormatName(unsigned int id) {
  if (id >= KxFormat::MAXFORMAT) {
    // An out-of-range id warns and yields an empty name instead of null.
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Stream format tag out of range %d", static_cast<int>(id));
    return "";
  }
  return kFormats[id].name;
}

bool KxFormatIsReadable(unsigned int id) { return id < KxFormat::MAXFORMAT && kFormats[id].readable; }
bool KxFormatIsWritable(unsigned int id) { return id < KxFormat::MAXFORMAT && kFormats[id].writable; }

const char* KxFileExtensionOf(const char* name) {
  if (!name) return nullptr;
  const char* candidate = nullptr;
  // A path separator drops any dot seen before it, so "dir.v2/file" has no extension; a dot
  // starting a final ".gz" is never taken, so "a.gz" gives null and "a.sdf.gz" gives "sdf.gz".
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') {
      candidate = nullptr;
    } else if (*p == '.' && !IsFinalGz(p)) {
      candidate = p + 1;
    }
  }
  return candidate;
}

unsigned int KxFormatFromExtension(const char* ext) {
  if (!ext) return 0;
  char buffer[16];
  const std::string_view text = LowerFirstComponent(ext, buffer);
  if (text.empty()) return 0;
  for (const auto& row : kExtensions)
    if (row.ext == text) return row.id;
  // Names like "pdb1" or "pdb12" are PDB files; the length test needs at least one digit after
  // "pdb".
  if (text.size() > 3 && text.substr(0, 3) == "pdb" && OnlyDigits(text.substr(3))) return KxFormat::PDB;
  return 0;
}

bool KxIsExtensionOnly(const char* name) {
  const char* ext = KxFileExtensionOf(name);
  // True when the name begins with the dot before its extension, as in ".sdf" or ".sdf.gz".
  return ext && (ext == name || ext == name + 1);
}

bool KxIsGzipName(const char* name) {
  if (!name) return false;
  const size_t n = std::strlen(name);
  // Checks only the last three characters, so "x.GZ" and ".gz" alone are both gzip names.
  return n >= 3 && name[n - 3] == '.' && IsFinalGz(name + n - 3);
}

unsigned int KxDefaultIFlavor(unsigned int id) {
  return id < KxFormat::MAXFORMAT ? kFormats[id].iflavor : 0x4000;
}

unsigned int KxDefaultOFlavor(unsigned int id) {
  return id < KxFormat::MAXFORMAT ? kFormats[id].oflavor : 0x4000;
}

bool KxCheckIFlavor(unsigned int id, unsigned int flavor) {
  // The model bits are checked before the id, and the readable column is not consulted here; only
  // the bits under FormatMask go to the per-format rules.
  if (!ValidModelBits(flavor)) return false;
  if (id < 1 || id >= KxFormat::MAXFORMAT) return false;
  const unsigned int v = flavor & KxOFlavor::Any::FormatMask;
  switch (id) {
    case KxFormat::SMI:
    case KxFormat::CXSMILES:
      return v <= 3;
    case KxFormat::MDL:
    case KxFormat::SDF:
    case KxFormat::RDF:
      return v <= 15;
    case KxFormat::PDB:
    case KxFormat::JSON:
      return true;
    case KxFormat::MOL2:
    case KxFormat::FASTA:
      return v <= 3;
    case KxFormat::MOL2H:
    case KxFormat::CSV:
      return v <= 1;
    case KxFormat::XYZ:
      // XYZ accepts any mix of its low five bits and nothing above them.
      return (v & ~0x1Fu) == 0;
    case KxFormat::MMOD:
      return v == 0 || v == 0x80;
    case KxFormat::CDX:
      return v == 1;
    case KxFormat::CIF:
      return v == 0x1FF;
    case KxFormat::MMCIF:
      return (v & ~0x7Fu) == 0;
    case KxFormat::MF:
    case KxFormat::INCHIKEY:
      return false;
    default:  // USM, ISM, CAN, MOPAC, KXB, SLN, SKC, INCHI, KXZ
      return v == 0;
  }
}

bool KxCheckOFlavor(unsigned int id, unsigned int flavor) {
  // Formats marked not writable, such as RDF and SKC, are refused before any bit is examined.
  if (!KxFormatIsWritable(id)) return false;
  if (!ValidModelBits(flavor)) return false;
  // The Default bits are removed first, so each case sees only the format's own option bits.
  const unsigned int v = flavor & ~KxOFlavor::Any::Default;
  switch (id) {
    case KxFormat::SMI:
    case KxFormat::USM:
    case KxFormat::ISM:
    case KxFormat::CAN:
    case KxFormat::CXSMILES:
      return (v & 0x2000) == 0;
    case KxFormat::MDL:
    case KxFormat::SDF:
      // MDL and SDF need at least one of the bits 0x70; a flavor without them is refused.
      return (v & 0x70) != 0;
    case KxFormat::PDB:
      return v < 0x4000;
    case KxFormat::MOL2:
    case KxFormat::INCHI:
    case KxFormat::INCHIKEY:
      return (v & 0x3F00) == 0;
    case KxFormat::MOL2H:
      return (v & 0x3FC0) == 0;
    case KxFormat::MF:
    case KxFormat::CDX:
    case KxFormat::MMOD:
      return v <= 1;
    case KxFormat::XYZ:
      if ((v & ~0xFu) != 0) return false;
      // Bits 0x4 and 0x8 together are refused with a warning, as the message names them mutually
      // exclusive precision options.
      if ((v & 0xC) == 0xC) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "KxOFlavor::XYZ::SinglePrecision and KxOFlavor::XYZ::DoublePrecision are "
                                "mutually exclusive options");
        return false;
      }
      return true;
    case KxFormat::FASTA:
    case KxFormat::KXB:
    case KxFormat::KXZ:
      return v == 0;
    case KxFormat::MOPAC:
      return v <= 3;
    case KxFormat::SLN:
    case KxFormat::CIF:
      return (v & 0x3FFF) == 0;
    case KxFormat::CSV:
      return v == 1;
    case KxFormat::JSON:
      return true;
    case KxFormat::MMCIF:
      return (v & 0x3FFE) == 0;
    default:
      return false;
  }
}

bool KxSetDefaultIFlavors(kxmolistream& stream) {
  // Lists the readable ids; SetFlavor is evaluated before `ok`, so every id is set even after an
  // earlier failure, and the result is false if any failed.
  static constexpr unsigned int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18, 19, 20, 22, 23, 24,
                                            26, 25, 27};
  bool ok = true;
  for (unsigned int id : kOrder) ok = stream.SetFlavor(id, KxDefaultIFlavor(id)) && ok;
  return ok;
}

bool KxSetDefaultOFlavors(kxmolostream& stream) {
  // Lists the writable ids; 17 and 19 are left out, matching their rows in kFormats.
  static constexpr unsigned int kOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 25, 15, 16, 18, 20, 21,
                                            22, 23, 24, 26, 27};
  bool ok = true;
  for (unsigned int id : kOrder) ok = stream.SetFlavor(id, KxDefaultOFlavor(id)) && ok;
  return ok;
}

unsigned int KxStreamFormatFromName(const char* name) {
  const char* ext = KxFileExtensionOf(name);
  if (!ext) return 0;
  char buffer[16];
  // "mmcif" has no row in kExtensions, so it is checked first; "x.mmcif.gz" also gives MMCIF.
  if (LowerFirstComponent(ext, buffer) == "mmcif") return KxFormat::MMCIF;
  return KxFormatFromExtension(ext);
}

}  // namespace KxChem
