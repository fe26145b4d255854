#pragma once
// The reader and writer handles that Python holds: one owned source or sink
// each. A writer handle closes its sink when it goes away, so a file is
// complete even when nobody closed it.
#include <memory>

#include "python/format_registry.h"

namespace kxio {

class _ReaderHandle {
 public:
  explicit _ReaderHandle(std::unique_ptr<MolSource> source) : source_(std::move(source)) {}
  MolSource* source() { return source_.get(); }

 private:
  std::unique_ptr<MolSource> source_;
};

class _WriterHandle {
 public:
  explicit _WriterHandle(std::unique_ptr<MolSink> sink) : sink_(std::move(sink)) {}
  // Closes a sink still held; never throws.
  ~_WriterHandle();
  _WriterHandle(const _WriterHandle&) = delete;
  _WriterHandle& operator=(const _WriterHandle&) = delete;

  MolSink* sink() { return sink_.get(); }
  // Closes and drops the sink; a sink whose close throws stays held and the
  // exception passes on. Nothing happens without a sink.
  void close();

 private:
  std::unique_ptr<MolSink> sink_;
};

}  // namespace kxio
