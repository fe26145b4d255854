/*
 * Provides the default behaviour of MolSource and FormatHandler, the process-wide FormatRegistry,
 * and the module-level open_reader and open_writer with the writer handle's close logic.
 * register_handler sorts each extension by its dot count: two or more dots go into a suffix list
 * kept longest first, and the rest go into a map keyed by the exact extension. find tries a
 * one-entry cache, then the suffix list, then the text from the path's last dot, and each answer
 * refreshes the cache. lock_ guards all registry state, and find takes it exclusively because it
 * writes the cache.
 */
#include "python/format_registry.h"

#include <algorithm>
#include <mutex>

#include "chem/molecule/mol_base.h"
#include "python/handles.h"
#include "system/error_handler.h"

namespace kxio {
namespace {

bool EndsWith(const std::string& path, const std::string& suffix) {
  // Exact, case-sensitive comparison of the path's tail; an empty suffix matches every path.
  return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool MolSource::query_flag() const { return false; }

bool MolSource::next_graph(KxChem::KxMolBase& mol) { return next(mol); }

bool MolSource::at_quiet_end() { return false; }

ReadResult MolSource::try_next(KxChem::KxMolBase& mol) {
  ReadResult result;
  // This default never produces status 2, and message stays empty.
  result.status = next(mol) ? 0 : 1;
  return result;
}

std::unique_ptr<MolSource> FormatHandler::open_stream_reader(KxPlatform::kxistream&, const std::any&) {
  throw FormatError("kxio: stream-based reading not supported for this format");
}

FormatRegistry& FormatRegistry::instance() {
  static FormatRegistry registry;
  return registry;
}

void FormatRegistry::register_handler(std::unique_ptr<FormatHandler> handler) {
  // A null handler is dropped without a warning.
  if (!handler) return;
  std::unique_lock guard(lock_);
  const FormatInfo info = handler->info();
  handlers_.push_back(std::move(handler));
  // The index is taken after the push, so it names the new handler in handlers_.
  const size_t index = handlers_.size() - 1;
  auto warn = [&](const std::string& ext, size_t old) {
    const std::string was = handlers_[old]->info().name;
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                      "kxio: extension '%s' re-registered (was %s, now %s)", ext.c_str(),
                                      was.c_str(), info.name.c_str());
  };
  for (const std::string& ext : info.extensions) {
    // ".sdf.gz" has two dots and joins the suffix list; ".fchk" has one and goes into the map.
    if (std::count(ext.begin(), ext.end(), '.') >= 2) {
      auto it = std::find_if(suffixes_.begin(), suffixes_.end(), [&](const Suffix& s) { return s.suffix == ext; });
      if (it != suffixes_.end()) {
        warn(ext, it->handler);
        // The old handler loses the extension but stays owned in handlers_ and still appears in
        // formats().
        it->handler = index;
      } else {
        suffixes_.push_back({ext, index});
      }
    } else if (auto it = extensions_.find(ext); it != extensions_.end()) {
      warn(ext, it->second);
      it->second = index;
    } else {
      extensions_.emplace(ext, index);
    }
  }
  // Longest first, so ".sdf.gz" is tried before ".gz". The stable sort keeps registration order
  // among suffixes of equal length.
  std::stable_sort(suffixes_.begin(), suffixes_.end(),
                   [](const Suffix& a, const Suffix& b) { return a.suffix.size() > b.suffix.size(); });
  // Mappings changed, so a cached answer may now be stale.
  cached_suffix_.clear();
  cached_handler_ = nullptr;
  cache_trusted_ = false;
}

std::vector<FormatInfo> FormatRegistry::formats() const {
  std::shared_lock guard(lock_);
  std::vector<FormatInfo> out;
  out.reserve(handlers_.size());
  for (const auto& h : handlers_) out.push_back(h->info());
  return out;
}

void FormatRegistry::StoreCache(const std::string& suffix, FormatHandler* handler) {
  cached_suffix_ = suffix;
  cached_handler_ = handler;
  // Example: if ".gz" is cached while ".sdf.gz" is listed, the cache is untrusted, so "a.sdf.gz"
  // is not answered with the ".gz" handler.
  cache_trusted_ = std::none_of(suffixes_.begin(), suffixes_.end(), [&](const Suffix& s) {
    return s.suffix.size() > suffix.size() && EndsWith(s.suffix, suffix);
  });
}

FormatHandler* FormatRegistry::find(const std::string& path) {
  std::unique_lock guard(lock_);
  // The empty check keeps an unset cache from matching every path through EndsWith.
  if (cache_trusted_ && !cached_suffix_.empty() && EndsWith(path, cached_suffix_)) return cached_handler_;
  for (const Suffix& s : suffixes_) {
    if (EndsWith(path, s.suffix)) {
      StoreCache(s.suffix, handlers_[s.handler].get());
      return cached_handler_;
    }
  }
  // "a.fchk" gives ".fchk". For "dir.x/file" the dot in the directory gives ".x/file", which no
  // map key matches, so the result is null.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string ext = path.substr(dot);
  auto it = extensions_.find(ext);
  if (it == extensions_.end()) return nullptr;
  FormatHandler* handler = handlers_[it->second].get();
  StoreCache(ext, handler);
  return handler;
}

namespace {

// The handler of a path. "-" names the standard stream, which the molecule
// streams read and write as SMILES, their default format: it goes to the
// handler of that format's ending (bare endings such as ".sdf" find theirs
// like any other name).
FormatHandler* HandlerOf(const std::string& path) {
  return FormatRegistry::instance().find(path == "-" ? ".smi" : path);
}

}  // namespace

std::unique_ptr<_ReaderHandle> open_reader(const std::string& path) {
  FormatHandler* handler = HandlerOf(path);
  if (!handler) throw FormatError("kxio: unrecognized file extension for '" + path + "'");
  std::unique_ptr<MolSource> source = handler->open_reader(path, std::any());
  if (!source) throw FileError("kxio: failed to create reader for '" + path + "'");
  return std::make_unique<_ReaderHandle>(std::move(source));
}

std::unique_ptr<_WriterHandle> open_writer(const std::string& path) {
  FormatHandler* handler = HandlerOf(path);
  if (!handler) throw FormatError("kxio: unrecognized file extension for '" + path + "'");
  std::unique_ptr<MolSink> sink = handler->open_writer(path, std::any());
  if (!sink) throw FileError("kxio: failed to create writer for '" + path + "'");
  return std::make_unique<_WriterHandle>(std::move(sink));
}

// Closes a sink that was never closed explicitly. Errors become warnings because an exception
// leaving a destructor during stack unwinding ends the program.
_WriterHandle::~_WriterHandle() {
  if (!sink_) return;
  try {
    sink_->close();
  } catch (const std::exception& e) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "kxio: closing a writer failed: %s",
                                      e.what());
  } catch (...) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler, "kxio: closing a writer failed");
  }
}

void _WriterHandle::close() {
  if (!sink_) return;
  // If close throws, reset is skipped and sink_ stays set, so the destructor tries close again.
  sink_->close();
  sink_.reset();
}

}  // namespace kxio
