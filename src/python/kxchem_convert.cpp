/*
 * Converts one molecule to or from an in-memory string or byte buffer in a numbered format. The
 * four public functions differ only in gzip and in the word that names the target in error
 * messages. Each one goes through WriteOne or ReadOne, which check that the format can be written
 * or read, replace flavor 0 with the format's default, and choose the multi-conformer routine
 * where it applies. resolve_format turns a name or ending into the format id these functions take.
 */
#include "python/kxchem_convert.h"

#include "chem/dispatch/buffer_conversion.h"
#include "chem/streams/format_table.h"
#include "python/kxio_errors.h"

namespace kxio::kxchem {
namespace {

using KxChem::KxMCMolBase;

std::string WriteOne(const KxChem::KxMolBase& mol, unsigned format, unsigned flavor, bool gzip, const char* what) {
  if (!KxChem::KxFormatIsWritable(format)) throw FormatError(std::string("kxio: format is not writeable as ") + what);
  if (flavor == 0) flavor = KxChem::KxDefaultOFlavor(format);
  // Only a multi-conformer molecule holding more than one conformer takes the multi-conformer
  // writer; with one conformer the plain writer serves it like any molecule.
  if (const auto* mc = dynamic_cast<const KxMCMolBase*>(&mol); mc && mc->NumConfs() > 1)
    return KxChem::KxWriteMCMolToBytes(format, flavor, gzip, *mc);
  return KxChem::KxWriteMolToBytes(format, flavor, gzip, mol);
}

bool ReadOne(KxChem::KxMolBase& mol, const std::string& data, unsigned format, unsigned flavor, bool gzip,
             const char* what) {
  if (!KxChem::KxFormatIsReadable(format)) throw FormatError(std::string("kxio: format is not readable from ") + what);
  if (flavor == 0) flavor = KxChem::KxDefaultIFlavor(format);
  // Unlike writing, any multi-conformer target takes the multi-conformer reader, whatever its
  // conformer count.
  if (auto* mc = dynamic_cast<KxMCMolBase*>(&mol)) return KxChem::KxReadMCMolFromBuffer(*mc, format, flavor, gzip, data);
  return KxChem::KxReadMolFromBuffer(mol, format, flavor, gzip, data);
}

}  // namespace

std::string mol_to_string(const KxChem::KxMolBase& mol, unsigned format, unsigned flavor) {
  return WriteOne(mol, format, flavor, false, "a string");
}

std::string mol_to_bytes(const KxChem::KxMolBase& mol, unsigned format, unsigned flavor, bool gzip) {
  return WriteOne(mol, format, flavor, gzip, "bytes");
}

bool mol_from_string(KxChem::KxMolBase& mol, const std::string& text, unsigned format, unsigned flavor) {
  return ReadOne(mol, text, format, flavor, false, "a string");
}

bool mol_from_bytes(KxChem::KxMolBase& mol, const std::string& data, unsigned format, unsigned flavor, bool gzip) {
  return ReadOne(mol, data, format, flavor, gzip, "bytes");
}

unsigned resolve_format(const std::string& name) {
  std::string key = name;
  // One leading dot is dropped, so ".sdf" and "sdf" give the same id; the lookup's 0 means no such
  // format and becomes a FormatError quoting the name as given.
  if (!key.empty() && key.front() == '.') key.erase(0, 1);
  const unsigned id = KxChem::KxFormatFromExtension(key.c_str());
  if (id == 0)
    throw FormatError("kxio: unknown or unsupported format '" + name + "' (not an KxChem string/bytes format)");
  return id;
}

}  // namespace kxio::kxchem
