#pragma once
// The format handler for every molecule format of the toolkit's molecule
// streams (MDL Mol and SDF, MOL2, PDB, SMILES, CSV, XYZ, FASTA, CIF and
// mmCIF, MOPAC, CDX, the binary format), gzip-compressed where the ending
// says so. The stream picks the format from the file name and does all the
// parsing and writing; the source and sink add the record contracts.
#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "chem/streams/mol_stream.h"
#include "python/format_registry.h"

namespace kxio {

namespace kxchem {

// Options of the handler's readers and writers; 0 leaves the stream's own
// choice. `num_threads` is read by nothing.
struct ReaderConfig {
  uint32_t format = 0;          // format id forced on the stream
  uint32_t iflavor_format = 0;  // format whose flavor is set; 0: the stream's format
  uint32_t iflavor = 0;         // flavor bits for that format
  uint32_t num_threads = 0;
};

struct WriterConfig {
  uint32_t format = 0;
  uint32_t oflavor_format = 0;
  uint32_t oflavor = 0;
  uint32_t num_threads = 0;
};

}  // namespace kxchem

namespace builtin {

class KxChemMolSource : public MolSource {
 public:
  KxChemMolSource() = default;
  bool next_with_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) override;
  bool next_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>& grids, uint32_t* count) override;
  // Clears `mol` and reads one record; records that cannot be parsed are
  // skipped with the stream's warning. False at the end of the data. A
  // multi-conformer molecule may gather consecutive records as conformers.
  bool next(KxChem::KxMolBase& mol) override;
  bool next_graph(KxChem::KxMolBase& mol) override;
  bool next_graph_mol(KxChem::KxGraphMol& graph) override;
  // The stream's answer: only where its format's reader is known to end
  // silently and no molecule or byte is left.
  bool at_quiet_end() override;
  // Status 2, "record N of this <format> stream could not be parsed", for
  // the first record that fails while input remains; status 1 from then on.
  ReadResult try_next(KxChem::KxMolBase& mol) override;

  KxChem::kxmolistream& stream() { return stream_; }

 private:
  KxChem::kxmolistream stream_;
  uint64_t records_ = 0;
  bool failed_ = false;
};

class KxChemMolSink : public MolSink {
 public:
  KxChemMolSink() = default;
  // Writes the molecule when `grids` is empty; otherwise nothing, false.
  bool append_grids(const KxChem::KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids) override;
  // Writes a copy (the caller's molecule is never changed); a multi-conformer
  // molecule with several conformers writes them all as the format allows.
  bool append(const KxChem::KxMolBase& mol) override;
  void close() override;

  KxChem::kxmolostream& stream() { return stream_; }

 private:
  KxChem::kxmolostream stream_;
};

class KxChemHandler : public FormatHandler {
 public:
  FormatInfo info() const override;
  // FileError "kxio: unable to open '<path>' for reading" when the stream
  // cannot open it; FormatError "kxio: format of '<path>' cannot be read"
  // for an ending whose format the streams only write (".mopac"). Options
  // other than a ReaderConfig warn and are ignored.
  std::unique_ptr<MolSource> open_reader(const std::string& path, const std::any& options) override;
  std::unique_ptr<MolSink> open_writer(const std::string& path, const std::any& options) override;
};

}  // namespace builtin
}  // namespace kxio
