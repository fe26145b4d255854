#pragma once
// The binary handler behind the titles of the KXB record tokenizer. Its
// readers decode as little of a multi-conformer record as a title needs:
// the graph, coordinate, charge and data sub-records are skipped, the
// conformer-coordinate records only say how many conformers there are (so
// that per-conformer titles find their conformer), and titles are read.
#include <cstdint>

#include "binaryio/binary_functor.h"

namespace KxChem {

// Skips the payload of `tag`, typed for T, and succeeds.
template <class T>
class KxBSkipData : public KxSystem::KxReadFxn<T> {
 public:
  explicit KxBSkipData(const char* tag) : tag_(tag) {}  // tag: a string literal
  const char* GetTagName() const override { return tag_; }
  KxBSkipData* CreateCopy() const override { return new KxBSkipData(*this); }
  KxSystem::KxBReturn Read(KxPlatform::kxistream& in, T&, uint64_t length,
                           KxSystem::KxBinaryIOHandlerBase&) override {
    in.skip(static_cast<int64_t>(length));
    return KxSystem::KxBSuccess;
  }

 private:
  const char* tag_;
};

// "KxMCMolCartConf": reads the conformer count n, skips the rest and leaves
// the molecule with n empty conformers. 4 when n is 0, or when the payload is
// too short to hold n conformer blocks (each at least one atom of three
// floats), so a hostile count makes no conformers.
class KxMCMolCartConfNumConfsReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxMCMolCartConf"; }
  KxMCMolCartConfNumConfsReadFxn* CreateCopy() const override { return new KxMCMolCartConfNumConfsReadFxn; }
  KxSystem::KxBReturn Read(KxPlatform::kxistream& in, KxMCMolBase& mol, uint64_t length,
                           KxSystem::KxBinaryIOHandlerBase& handler) override;
};

// "KxConfTorsion": one leading byte (4 when none), then as above, each
// conformer taking at least one byte.
class KxMCMolConfTorsionsNumConfsReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfTorsion"; }
  KxMCMolConfTorsionsNumConfsReadFxn* CreateCopy() const override {
    return new KxMCMolConfTorsionsNumConfsReadFxn;
  }
  KxSystem::KxBReturn Read(KxPlatform::kxistream& in, KxMCMolBase& mol, uint64_t length,
                           KxSystem::KxBinaryIOHandlerBase& handler) override;
};

// Compressed multi-conformer payloads decode to at most this many bytes when
// read for a title (a title lies near the start of the record).
inline constexpr uint64_t kKxTitleDecompressLimit = 256u << 20;

// The process-wide title handler, built on first use (thread-safe); only
// read afterwards, so any thread may read records with it.
KxSystem::KxBinaryIOHandler& KxKXBTitleHandler();

}  // namespace KxChem
