/*
 * Implements the handler that serves the toolkit's molecule streams. open_reader and open_writer
 * refuse an ending whose known format cannot be read or written, open the stream on the path, and
 * then apply the options of a ReaderConfig or WriterConfig. The source passes reads straight to
 * its input stream and reports no grids; try_next adds a record count and a failure state that
 * persists. The sink writes a copy of each molecule, choosing the writer by the molecule's dynamic
 * type, and writes nothing when grids are passed.
 */
#include "python/kxchem_handler.h"

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "grid/scalar_grid.h"
#include "system/error_handler.h"

namespace kxio::builtin {
namespace {

using KxChem::KxMCMolBase;
using KxChem::KxMolBase;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// Dispatches on the dynamic type so a multi-conformer molecule gets the overload that may gather
// consecutive records as conformers.
bool ReadRecord(KxChem::kxmolistream& in, KxMolBase& mol) {
  if (auto* mc = dynamic_cast<KxMCMolBase*>(&mol)) return KxChem::KxReadMolecule(in, *mc);
  return KxChem::KxReadMolecule(in, mol);
}

// An empty `options` gives defaults silently and a held Config is copied; any other type warns
// through the global error handler and falls back to defaults, as a WriterConfig passed to a
// reader does.
template <class Config>
Config ConfigFrom(const std::any& options, const char* warning) {
  if (!options.has_value()) return Config{};
  if (const Config* config = std::any_cast<Config>(&options)) return *config;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", warning);
  return Config{};
}

// Format and flavor from a configuration; the stream refuses what it cannot
// take with its own warning and keeps its choice.
template <class Stream>
void Configure(Stream& stream, uint32_t format, uint32_t flavor_format, uint32_t flavor) {
  // Zero keeps the stream's choice. The flavor's format is read after SetFormat, so a flavor given
  // without a flavor format applies to the forced format.
  if (format != 0) stream.SetFormat(format);
  if (flavor != 0) stream.SetFlavor(flavor_format != 0 ? flavor_format : stream.GetFormat(), flavor);
}

}  // namespace

bool KxChemMolSource::next_with_grids(KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) {
  // Cleared before reading, so the caller sees no grids even when the read fails.
  grids.clear();
  return next(mol);
}

bool KxChemMolSource::next_grids(KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>&, uint32_t* count) {
  const bool ok = next(mol);
  // `count` is set to 0 only on success; the caller's grid pointers are never touched.
  if (ok && count) *count = 0;
  return ok;
}

bool KxChemMolSource::next(KxMolBase& mol) {
  mol.Clear();
  return ReadRecord(stream_, mol);
}

bool KxChemMolSource::next_graph(KxMolBase& mol) {
  mol.Clear();
  // Always the plain overload, even for a multi-conformer molecule, unlike next.
  return KxChem::KxReadMolecule(stream_, mol);
}

bool KxChemMolSource::at_quiet_end() { return KxChem::KxReadWouldEndQuietly(stream_); }

bool KxChemMolSource::next_graph_mol(KxChem::KxGraphMol& graph) {
  graph->Clear();
  return KxChem::KxReadMolecule(stream_, *graph);
}

// Status 0 is the default-constructed result and means a record was read. After a failure the
// molecule is cleared again, so partial data never escapes. No data left means a clean end (status
// 1). Otherwise status 2 is returned once with a message, and failed_ makes every later call
// return 1 without reading. For example, if the fifth record fails after four good ones, the
// message reads "record 5 of this <format> stream could not be parsed".
ReadResult KxChemMolSource::try_next(KxMolBase& mol) {
  ReadResult result;
  mol.Clear();
  if (failed_) {
    result.status = 1;
    return result;
  }
  if (ReadRecord(stream_, mol)) {
    ++records_;
    return result;
  }
  mol.Clear();
  if (!KxChem::KxMolIStreamHasData(stream_)) {
    result.status = 1;
    return result;
  }
  failed_ = true;
  result.status = 2;
  result.message = "record " + std::to_string(records_ + 1) + " of this " +
                   KxChem::KxFormatName(stream_.GetFormat()) + " stream could not be parsed";
  return result;
}

bool KxChemMolSink::append_grids(const KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids) {
  // Short-circuits: with any grid given, nothing is written.
  return grids.empty() && append(mol);
}

bool KxChemMolSink::append(const KxMolBase& mol) {
  int code;
  if (const auto* mc = dynamic_cast<const KxMCMolBase*>(&mol); mc && mc->NumConfs() > 1)
    code = KxChem::KxWriteConstMolecule(stream_, *mc);
  else if (const auto* q = dynamic_cast<const KxChem::KxQMolBase*>(&mol))
    code = KxChem::KxWriteConstQMolCopy(stream_, *q);
  else
    code = KxChem::KxWriteConstMolCopy(stream_, mol);
  // The stream writers report 0 on success.
  return code == 0;
}

void KxChemMolSink::close() { stream_.close(); }

FormatInfo KxChemHandler::info() const {
  FormatInfo info;
  info.name = "KxChem";
  // 25 endings, which the registry test checks; the gzip endings come first.
  info.extensions = {".kxb.gz", ".sdf.gz", ".mol2.gz", ".pdb.gz", ".smi.gz", ".csv.gz", ".xyz.gz",
                     ".ent.gz", ".sdf",    ".mol",     ".mol2",   ".pdb",    ".ent",    ".kxb",
                     ".kxz",    ".smi",    ".ism",     ".can",    ".csv",    ".xyz",    ".fasta",
                     ".cif",    ".mmcif",  ".mopac",   ".cdx"};
  info.description = "Quorvel KxChem native formats";
  return info;
}

std::unique_ptr<MolSource> KxChemHandler::open_reader(const std::string& path, const std::any& options) {
  const auto config =
      ConfigFrom<kxchem::ReaderConfig>(options, "kxio: KxChem reader received unexpected config type; using defaults");
  // A write-only format is refused outright rather than read as another one.
  if (const unsigned format = KxChem::KxStreamFormatFromName(path.c_str()); format != 0 && !KxChem::KxFormatIsReadable(format))
    throw FormatError("kxio: format of '" + path + "' cannot be read");
  auto source = std::make_unique<KxChemMolSource>();
  // A failure to open is a FileError, kept apart from the FormatError of an unreadable format.
  if (!source->stream().open(path.c_str())) throw FileError("kxio: unable to open '" + path + "' for reading");
  // Applied after open, because opening picks the format from the name; a forced format overrides
  // that choice.
  Configure(source->stream(), config.format, config.iflavor_format, config.iflavor);
  return source;
}

std::unique_ptr<MolSink> KxChemHandler::open_writer(const std::string& path, const std::any& options) {
  const auto config =
      ConfigFrom<kxchem::WriterConfig>(options, "kxio: KxChem writer received unexpected config type; using defaults");
  // As in open_reader: only a known format that cannot be written is refused before the file is
  // created.
  if (const unsigned format = KxChem::KxStreamFormatFromName(path.c_str()); format != 0 && !KxChem::KxFormatIsWritable(format))
    throw FormatError("kxio: format of '" + path + "' cannot be written");
  auto sink = std::make_unique<KxChemMolSink>();
  if (!sink->stream().open(path.c_str())) throw FileError("kxio: unable to open '" + path + "' for writing");
  Configure(sink->stream(), config.format, config.oflavor_format, config.oflavor);
  return sink;
}

}  // namespace kxio::builtin
