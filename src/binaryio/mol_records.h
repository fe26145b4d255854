#pragma once
// Readers of the molecule records of the tagged binary format that a
// molecule's title depends on: the graph-molecule compound record
// "KxMolBase", its "KxMolTitle" sub-record, the multi-conformer compound
// record in its three forms ("KxMCMolBase", "zKxMCMolBase",
// "zstdKxMCMolBase") and the per-conformer generic data "KxConfPOD".
//
// Every reader gets a stream bounded to its payload (the record procedures
// of functor_templates.h / binary_functor.h), so a hostile length can never
// make it read into the next record or allocate more than arrived.
#include <cstdint>

#include "binaryio/binary_functor.h"
#include "system/compress.h"

namespace KxChem {

using KxSystem::KxBinaryIOHandlerBase;
using KxSystem::KxBReturn;
using KxPlatform::kxistream;

// "KxMolBase": the payload's sub-records read one after another into the
// molecule (class KxMolBase) after its dimension is set to 3; the first code
// that is not 0 ends the read. 4 when the payload is short.
class KxMolBaseReadFxn : public KxSystem::KxReadFxn<KxMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolBase"; }
  KxMolBaseReadFxn* CreateCopy() const override { return new KxMolBaseReadFxn; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolTitle": the payload is the title; an embedded NUL ends it. A length
// of 0 changes nothing; a short payload gives 4 and leaves the title alone.
class KxMolTitleReadFxn : public KxSystem::KxReadFxn<KxMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolTitle"; }
  KxMolTitleReadFxn* CreateCopy() const override { return new KxMolTitleReadFxn; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// The multi-conformer compound record under the tag it was made with, which
// decides the decompression ("gz" for "zKxMCMolBase", "zstd" for
// "zstdKxMCMolBase"). A short payload warns "Missing data for KxMCMolBase
// record, %lu bytes read, expected %lu bytes" and gives 4; otherwise the
// code of the last sub-record read (0 when none). Decompression stops at
// `decompressLimit` bytes; what decoded up to then is read.
class KxMCMolBaseReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  // `tag` must be one of the three names (a string literal; it is borrowed).
  explicit KxMCMolBaseReadFxn(const char* tag, uint64_t decompressLimit = KxPlatform::kKxDecompressLimit)
      : tag_(tag), limit_(decompressLimit) {}
  const char* GetTagName() const override { return tag_; }
  KxMCMolBaseReadFxn* CreateCopy() const override { return new KxMCMolBaseReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;

 private:
  const char* tag_;
  uint64_t limit_;
};

// "KxConfPOD": a conformer ordinal (a length-encoded number), then that
// conformer's generic data in the "KxBasePOD" payload form. 1 when no
// conformer has that index, 4 for a short payload, else the generic-data
// read's code.
class KxMCMolConfPODReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfPOD"; }
  KxMCMolConfPODReadFxn* CreateCopy() const override { return new KxMCMolConfPODReadFxn; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
