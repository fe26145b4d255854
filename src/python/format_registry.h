#pragma once
// Pluggable file-format handlers for the Python module layer, and the
// process-wide registry that maps file names to them.
//
//   auto handle = kxio::open_reader("in.sdf.gz");    // throws kxio::FormatError
//   KxGraphMol holder;                               //   or kxio::FileError
//   while (handle->source()->next(*holder)) ...
//
// A handler describes its formats (`FormatInfo`) and opens record sources
// (`MolSource`) and sinks (`MolSink`) on file names. The registry matches a
// path against multi-dot suffixes (".sdf.gz"), longest first, then against
// the text from the path's last dot; every comparison is exact and
// case-sensitive ("DATA.SDF" is not ".sdf").
#include <any>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "python/kxio_errors.h"

namespace KxChem {
class KxMolBase;
class KxGraphMol;
}  // namespace KxChem
namespace KxSystem {
class KxScalarGrid;
}
namespace KxPlatform {
class kxistream;
}

namespace kxio {

struct FormatInfo {
  std::string name;                     // "KxChem", "CUBE", "FCHK"
  std::vector<std::string> extensions;  // with their leading dot; may hold several dots
  std::string description;
  bool supports_read = true;
  bool supports_write = true;
  bool supports_threaded_read = false;   // reserved; acted on by nothing
  bool supports_threaded_write = false;  // reserved; acted on by nothing
};

// Outcome of MolSource::try_next. Status 0: a record was read; 1: end of
// data; 2: a record failed to parse (`message` says which).
struct ReadResult {
  int32_t status = 0;
  std::string message;
  bool flag = false;
};

// A source of records. The molecule passed in is cleared and filled; the
// source never keeps it.
class MolSource {
 public:
  virtual ~MolSource() = default;
  // Empties `grids`, then reads the next record into `mol` and its grids as
  // new values into `grids`. False at the end of the data.
  virtual bool next_with_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid>& grids) = 0;
  // Reads the next record into `mol` and its grids into the caller's grids,
  // in order, as far as both lists reach; `*count` (when not null) receives
  // the number of grids the record carries.
  virtual bool next_grids(KxChem::KxMolBase& mol, std::vector<KxSystem::KxScalarGrid*>& grids,
                          uint32_t* count) = 0;
  virtual bool next(KxChem::KxMolBase& mol) = 0;
  // next() into a molecule that KxNewMolBase(KxMolBaseType::Graph) made:
  // a source that reads a multi-conformer molecule its own way need not ask
  // the molecule's class. This implementation: next().
  virtual bool next_graph(KxChem::KxMolBase& mol);
  virtual bool next_graph_mol(KxChem::KxGraphMol& graph) = 0;
  // True only when next_graph() is sure to return false with no warning and
  // no change to the source, so that the caller may skip making the molecule
  // to read into. This implementation: false (cannot tell).
  virtual bool at_quiet_end();
  // A capability query; every built-in source answers false.
  virtual bool query_flag() const;
  // Reads the next record and tells the end of the data from a bad record.
  // This implementation, for sources that keep no count: status 0 when
  // next() read a record, else 1.
  virtual ReadResult try_next(KxChem::KxMolBase& mol);
};

// A sink of records.
class MolSink {
 public:
  virtual ~MolSink() = default;
  virtual bool append_grids(const KxChem::KxMolBase& mol, const std::vector<KxSystem::KxScalarGrid*>& grids) = 0;
  virtual bool append(const KxChem::KxMolBase& mol) = 0;
  // Finishes the output: flush, trailers, close.
  virtual void close() = 0;
};

class FormatHandler {
 public:
  virtual ~FormatHandler() = default;
  // Built anew on each call.
  virtual FormatInfo info() const = 0;
  // A source on an already open byte stream. This implementation, shared
  // by the built-in handlers, throws FormatError "kxio: stream-based reading
  // not supported for this format".
  virtual std::unique_ptr<MolSource> open_stream_reader(KxPlatform::kxistream& in, const std::any& options);
  // An empty `options` means defaults. May throw (kxio::Error and its
  // subclasses) or return null.
  virtual std::unique_ptr<MolSource> open_reader(const std::string& path, const std::any& options) = 0;
  virtual std::unique_ptr<MolSink> open_writer(const std::string& path, const std::any& options) = 0;
};

class FormatRegistry {
 public:
  // The process-wide registry, made on first call.
  static FormatRegistry& instance();

  // Takes ownership. An extension that another handler had goes to this one,
  // with the warning "kxio: extension '%s' re-registered (was %s, now %s)".
  void register_handler(std::unique_ptr<FormatHandler> handler);
  // One description per handler, in registration order.
  std::vector<FormatInfo> formats() const;
  // The handler for `path`, or null. Not owned by the caller.
  FormatHandler* find(const std::string& path);

  FormatRegistry() = default;
  FormatRegistry(const FormatRegistry&) = delete;
  FormatRegistry& operator=(const FormatRegistry&) = delete;

 private:
  struct Suffix {
    std::string suffix;
    size_t handler;
  };
  void StoreCache(const std::string& suffix, FormatHandler* handler);

  mutable std::shared_mutex lock_;
  std::vector<std::unique_ptr<FormatHandler>> handlers_;
  std::unordered_map<std::string, size_t> extensions_;
  std::vector<Suffix> suffixes_;  // longest first
  std::string cached_suffix_;
  FormatHandler* cached_handler_ = nullptr;
  // False when a listed suffix longer than the cached one ends with it: a
  // path ending with the cached text might then belong to that suffix, so
  // the cache cannot answer alone.
  bool cache_trusted_ = false;
};

class _ReaderHandle;
class _WriterHandle;

// The handle on the reader or writer that the path's handler opens; "-"
// (standard input or output, as SMILES) is served by the handler of ".smi".
// FormatError "kxio: unrecognized file extension for '<path>'" when no
// handler serves the path; FileError "kxio: failed to create reader for
// '<path>'" (writer: "... writer ...") when the handler returns nothing;
// the handler's own exceptions pass through.
std::unique_ptr<_ReaderHandle> open_reader(const std::string& path);
std::unique_ptr<_WriterHandle> open_writer(const std::string& path);

}  // namespace kxio
