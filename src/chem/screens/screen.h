#pragma once
// Substructure screens: fixed-length bit vectors whose bits stand for named
// chemical features, the screen types that give them their meaning, and the
// binary screen record.
//
//   const KxSubSearchScreenType* type = KxGetSubSearchScreenType(1, 144);
//   KxSubSearchScreen screen;
//   screen.SetScreenType(type);           // 768 clear bits
//   KxWriteSubSearchScreen(out, screen, "KxSubSearchScreen");
//
// A screen only points at its type; types belong to the screen creators of
// the process-wide registry (screen_creator.h) and live until the process
// ends.
//
// Record payload, integers most significant byte first: type id (4), version
// code (2), bit count N (4), then 4 * ceil(N / 32) bytes of bit storage (bit
// k at value 1 << (k % 8) of byte k / 8).
#include <cstdint>
#include <memory>
#include <string>

#include "system/binary_io_iface.h"
#include "system/bit_vector.h"
#include "system/byte_stream.h"
#include "system/type_hash.h"

namespace KxChem {

using KxSystem::KxBitVector;

enum KxScreenTypeId : uint32_t {
  KxMoleculeScreenTypeId = 1,  // "Molecule SubSearch Screen", 768 bits
  KxMDLScreenTypeId = 2,       // "MDL SubSearch Screen", 896 bits
  KxSMARTSScreenTypeId = 3,    // "SMARTS SubSearch Screen", 896 bits
};

inline bool KxIsMoleculeScreenType(uint32_t id) { return id == KxMoleculeScreenTypeId; }
inline bool KxIsMDLScreenType(uint32_t id) { return id == KxMDLScreenTypeId; }
inline bool KxIsSMARTSScreenType(uint32_t id) { return id == KxSMARTSScreenTypeId; }

// ((a * 256 + b) * 16 + c) mod 65536 of the first three "."-separated
// fields; a field that is not an unsigned decimal number, or is missing,
// counts as 0. "0.9.0" gives 144, "1.2.3" 4131.
uint16_t KxScreenVersionCode(const std::string& version);

// The definition of one screen type; immutable once made.
class KxSubSearchScreenType {
 public:
  struct Record {
    uint32_t type;
    uint32_t bits;
    std::string name;
    uint16_t version;
  };
  KxSubSearchScreenType(uint32_t type, uint32_t bits, std::string name, uint16_t version)
      : record_(std::make_unique<Record>(Record{type, bits, std::move(name), version})) {}

  uint32_t GetType() const { return record_->type; }
  uint16_t GetVersion() const { return record_->version; }
  std::string GetName() const { return record_->name; }
  uint32_t GetBitCount() const { return record_->bits; }

 private:
  std::unique_ptr<Record> record_;
};

// A screen: the bits, and a type that is not owned (null until set). A new
// screen has 32 clear bits.
class KxSubSearchScreen : public KxBitVector {
 public:
  KxSubSearchScreen() : KxBitVector(32) {}
  KxSubSearchScreen(const KxSubSearchScreen&) = default;
  KxSubSearchScreen& operator=(const KxSubSearchScreen&) = default;
  ~KxSubSearchScreen() override;

  bool HasScreenType() const { return type_ != nullptr; }
  const KxSubSearchScreenType* GetScreenType() const { return type_; }
  // Stores `type`; a type resizes the screen to its bit count. Every bit is
  // then cleared, with a null type too (the size stays).
  void SetScreenType(const KxSubSearchScreenType* type);

 private:
  const KxSubSearchScreenType* type_ = nullptr;
};

// The screen kept on a molecule as generic data under
// "KxPrimarySubSearchScreen".
class KxPrimarySubSearchScreen : public KxSubSearchScreen {
 public:
  KxPrimarySubSearchScreen() = default;
  explicit KxPrimarySubSearchScreen(const KxSubSearchScreen& s) : KxSubSearchScreen(s) {}
  ~KxPrimarySubSearchScreen() override;
};

// The process-wide stand-in for a primary item of the wrong type: 32 clear
// bits, no screen type.
const KxPrimarySubSearchScreen& KxDefaultPrimarySubSearchScreen();

// The type of `id` whose version code is `version`. Builds the screen
// registry on the first call of the process. Null, after the warning
// "KxGetSubSearchScreenType() : cannot find screen type!" for an unknown id
// or "KxGetSubSearchScreenType() : screen type version mismatch!" for another
// version. Thread-safe.
const KxSubSearchScreenType* KxGetSubSearchScreenType(uint32_t id, uint16_t version);

// Reads one screen record payload of `length` bytes; the stream stands after
// the whole payload unless the input ended first. 0 reads nothing and
// succeeds. Codes: KxBIncorrectSize when the input ends inside the payload or
// the payload ends inside the bits (screen untouched); KxBCheckFailed for an
// unknown type or version (the lookup's warning; screen untouched) and for a
// bit count other than the type's (the screen then has the type and no set
// bit). Bytes after the bits are skipped. Memory use does not depend on
// `length`.
KxSystem::KxBReturn KxReadSubSearchScreen(KxPlatform::kxistream& in, KxSubSearchScreen& screen, uint64_t length);

// Writes `screen` as one record under `tag`. False, nothing written, for a
// screen without a type and, after the warning "KxWriteSubSearchScreen() :
// screen size differs from its screen type!", for one whose size is not its
// type's bit count (such a record could not be read back); false when the
// stream did not take every byte.
bool KxWriteSubSearchScreen(KxPlatform::kxostream& out, const KxSubSearchScreen& screen, const char* tag);

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxSubSearchScreen> : KxTypeHashIs<KxTypeHashes::SubSearchScreen> {};
template <>
struct KxSystem::KxTypeHashOf<KxChem::KxPrimarySubSearchScreen>
    : KxTypeHashIs<KxTypeHashes::PrimarySubSearchScreen> {};
