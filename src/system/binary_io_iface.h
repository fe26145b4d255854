#pragma once
// What generic data and the molecule model see of the tagged binary object
// format: the reader and writer functor bases, the handler that holds them,
// the result codes, the table of predefined record tags and the converters of
// rotor reference coordinates. The binary IO subsystem defines the handler,
// the functors and the converters; only the predefined-tag table is complete
// here, since it is a constant of the format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/generic_data.h"

namespace KxPlatform {
class kxistream;
class kxostream;
class KxHalfFloat;
}  // namespace KxPlatform

namespace KxChem {
class KxMCMolBase;
}

namespace KxSystem {

template <class T>
class KxIterBase;

// Result of reading one record.
enum KxBReturn : uint32_t {
  KxBSuccess = 0,
  KxBNoParentClass = 1,
  KxBCheckFailed = 2,
  KxBStreamFailed = 3,
  KxBIncorrectSize = 4,
  KxBContinue = 5,
  KxBReadTagFailed = 6,
  KxBCorruptHeader = 7,
  KxBEndOfFile = 8,
  KxBReadLengthFailed = 9,
  KxBTypeCheckFailed = 10,
  KxBIncorrectHandlerType = 11,
};

class KxBinaryIOHandlerBase;

// Reads the payload of records of one tag into objects of one class (by type
// hash). `Read` is called with the stream on the first payload byte and must
// consume exactly `length` bytes; the typed bases cast `object` to their class.
class KxReadFxnBase {
 public:
  virtual ~KxReadFxnBase() = default;
  virtual const char* GetTagName() const = 0;
  virtual uint64_t GetType() const = 0;
  virtual KxReadFxnBase* CreateCopy() const = 0;
  virtual KxBReturn Read(KxPlatform::kxistream& in, void* object, uint64_t length,
                         KxBinaryIOHandlerBase& handler) = 0;
};

// Writes zero or more complete records (tag, length, payload) for an object.
// True with nothing written means the record does not apply to the object;
// false is a failure.
class KxWriteFxnBase {
 public:
  virtual ~KxWriteFxnBase() = default;
  virtual const char* GetTagName() const = 0;
  // 0x9573f3ee2487fbfd for the molecule writer, 0xae0c1303ab83cdf9 for the
  // multi-conformer molecule writer.
  virtual uint64_t GetType() const = 0;
  virtual KxWriteFxnBase* CreateCopy() const = 0;
  virtual bool Write(KxPlatform::kxostream& out, const void* object,
                     KxBinaryIOHandlerBase& handler) = 0;
};

// The handler as functors see it: they read nested records through it.
class KxBinaryIOHandlerBase : public KxBase {
 public:
  ~KxBinaryIOHandlerBase() override = default;
  virtual bool AddReader(const KxReadFxnBase& reader, bool asDefault) = 0;
  virtual bool AddWriter(const KxWriteFxnBase& writer, bool asDefault) = 0;
  virtual KxReadFxnBase* GetDefaultReader() = 0;
  virtual KxWriteFxnBase* GetDefaultWriter() = 0;
  virtual bool ReplaceReader(const KxReadFxnBase& reader, const std::string& name) = 0;
  virtual bool ReplaceWriter(const KxWriteFxnBase& writer, const std::string& name) = 0;
  virtual bool HasReader(const KxReadFxnBase& reader) const = 0;
  virtual bool HasWriter(const KxWriteFxnBase& writer) const = 0;
  // New iterators over the registered functors in registration order; the
  // caller deletes them.
  virtual KxIterBase<KxReadFxnBase>* GetReaders() = 0;
  virtual KxIterBase<KxWriteFxnBase>* GetWriters() = 0;
  virtual bool AddDataWriter(const KxWriteFxnBase& writer) = 0;
  virtual KxIterBase<KxWriteFxnBase>* GetDataWriters() = 0;
  // Direct lookups for the record procedures, by the same first-match rule:
  // the first reader of `tag` (compared as NUL-terminated bytes) typed for
  // `type`, the first writer and the first data writer typed for `type`;
  // null when none is registered.
  virtual KxReadFxnBase* FindReader(const char* tag, uint64_t type) const = 0;
  virtual KxWriteFxnBase* FindWriter(uint64_t type) const = 0;
  virtual KxWriteFxnBase* FindDataWriter(uint64_t type) const = 0;
};

// Registry of record readers and writers; built empty, holding only the
// default reader and the default writer (which writes nothing and succeeds).
// The first registered functor wins every lookup. Defined by the binary IO
// subsystem.
class KxBinaryIOHandler : public KxBinaryIOHandlerBase {
 public:
  KxBinaryIOHandler();
  ~KxBinaryIOHandler() override;
  KxBinaryIOHandler(const KxBinaryIOHandler&) = delete;
  KxBinaryIOHandler& operator=(const KxBinaryIOHandler&) = delete;

  void Clear() override;
  uint64_t GetType() const override { return KxTypeHashes::BinaryIOHandler; }
  bool IsType(uint64_t hash) const override {
    return hash == KxTypeHashes::BinaryIOHandler || KxBase::IsType(hash);
  }
  KxBase* CreateCopy() const override;

  bool AddReader(const KxReadFxnBase& reader, bool asDefault) override;
  bool AddWriter(const KxWriteFxnBase& writer, bool asDefault) override;
  KxReadFxnBase* GetDefaultReader() override;
  KxWriteFxnBase* GetDefaultWriter() override;
  bool ReplaceReader(const KxReadFxnBase& reader, const std::string& name) override;
  bool ReplaceWriter(const KxWriteFxnBase& writer, const std::string& name) override;
  bool HasReader(const KxReadFxnBase& reader) const override;
  bool HasWriter(const KxWriteFxnBase& writer) const override;
  KxIterBase<KxReadFxnBase>* GetReaders() override;
  KxIterBase<KxWriteFxnBase>* GetWriters() override;
  bool AddDataWriter(const KxWriteFxnBase& writer) override;
  KxIterBase<KxWriteFxnBase>* GetDataWriters() override;
  KxReadFxnBase* FindReader(const char* tag, uint64_t type) const override;
  KxWriteFxnBase* FindWriter(uint64_t type) const override;
  KxWriteFxnBase* FindDataWriter(uint64_t type) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Registers every reader and writer of molecules, multi-conformer and query
// molecules, containers, headers, annotations, grids, bit vectors and screens,
// with the flavour built from "0000F87E" (`compressed`: gzip multi-conformer
// records, with `zstd` as well: zstd ones). Defined by the binary IO subsystem.
bool KxBRegisterChemFunctors(KxBinaryIOHandler& handler, bool compressed, bool zstd);

// ---------------------------------------------------------------------------
// Predefined record tags: names written as a single id byte.

namespace binary_io_detail {
struct PredefinedTag {
  uint8_t id;
  std::string_view name;
};
inline constexpr PredefinedTag kPredefinedTags[] = {
    {1, "KxBasePOD"},
    {10, "KxMolBase"},
    {11, "KxMCMolBase"},
    {12, "KxAtomPOD"},
    {13, "KxBondPOD"},
    {14, "KxConfPOD"},
    {15, "KxConfSDData"},
    {16, "KxMCMolCartConf"},
    {17, "KxMolAtomNames"},
    {18, "KxMolAtomTypes"},
    {19, "KxMolCT"},
    {20, "KxMolFloatCoord"},
    {21, "KxMolPartialCharge"},
    {22, "KxMolRadii"},
    {23, "KxMolResidue"},
    {24, "KxMolSDData"},
    {25, "KxMolTitle"},
    {26, "KxConfTitle"},
    {27, "MDLParity"},
    {28, "KxBondStereo"},
    {29, "KxMolComment"},
    {30, "KxConfEnergy"},
    {31, "KxBase"},
    {32, "KxMolDimension"},
    {33, "KxConfDimension"},
    {34, "zKxMCMolBase"},
    {35, "KxMolAtomIntType"},
    {36, "KxMolBondIntType"},
    {37, "KxMolRotor"},
    {38, "KxConfTorsion"},
    {39, "KxMCMolRotorCart"},
    {40, "KxMolEnergy"},
    {41, "KxStyleList"},
    {42, "KxStyleMap"},
    {43, "KxStyleAtomID"},
    {44, "KxStyleConfs"},
    {45, "KxStyleID"},
    {46, "KxMCMolCartConfHalfFloat"},
    {47, "KxMCMolCartConfDouble"},
    {48, "KxConfTorsionHalfFloat"},
    {49, "KxConfTorsionDouble"},
    {50, "KxConfTorsionCompressed"},
    {51, "KxConfTorsionHalfFloatCompressed"},
    {52, "KxConfTorsionDoubleCompressed"},
    {53, "KxContainer"},
    {54, "KxGroup"},
    {55, "zstdKxMCMolBase"},
    {56, "KxPrimarySubSearchScreen"},
};
}  // namespace binary_io_detail

// Id byte of a predefined tag, 0 when the `length` bytes at `name` are not one
// of the predefined names (compared whole, byte for byte). Null or a length
// outside 1..1023 gives 0.
inline uint8_t KxBGetPredefinedTagId(const char* name, int64_t length) {
  if (!name || length < 1 || length > 1023) return 0;
  const std::string_view wanted(name, static_cast<size_t>(length));
  for (const auto& tag : binary_io_detail::kPredefinedTags)
    if (tag.name == wanted) return tag.id;
  return 0;
}

inline bool KxBIsPredefinedTag(const char* name, int64_t length) {
  return KxBGetPredefinedTagId(name, length) != 0;
}

// Fills the 1024-byte `buffer` with the predefined name of `id`, NUL-padded;
// all zero bytes for 0 or an id outside the table.
inline void KxBGetPredefinedTagName(char* buffer, uint32_t id) {
  std::memset(buffer, 0, 1024);
  for (const auto& tag : binary_io_detail::kPredefinedTags)
    if (tag.id == id) {
      std::memcpy(buffer, tag.name.data(), tag.name.size());
      return;
    }
}

// ---------------------------------------------------------------------------
// Rotor reference coordinates of a multi-conformer molecule, kept under the
// tag "KxMCMolRotorCart" as an array of float, double or half-precision
// values. A converter reads that array (borrowed from the molecule's item) in
// any of the three precisions. Defined by the binary IO subsystem.
class KxBaseDataConvertorBase {
 public:
  virtual bool HasReference() const = 0;
  // Reference conformer k (n x 3 values, n = the molecule's GetMaxAtomIdx).
  virtual bool GetReferenceConf(double* out, uint32_t k) const = 0;
  virtual bool GetReferenceConf(float* out, uint32_t k) const = 0;
  virtual bool GetReferenceConf(KxPlatform::KxHalfFloat* out, uint32_t k) const = 0;
  // x, y, z of the listed atoms, reference conformer by reference conformer.
  virtual bool GetReferenceAtomCoords(std::vector<double>& out,
                                      const std::vector<uint32_t>& atoms) const = 0;
  virtual bool GetReferenceAtomCoords(std::vector<float>& out,
                                      const std::vector<uint32_t>& atoms) const = 0;
  virtual bool GetReferenceAtomCoords(std::vector<KxPlatform::KxHalfFloat>& out,
                                      const std::vector<uint32_t>& atoms) const = 0;
  // Every reference value, converted; false (vector untouched) when there
  // are none.
  virtual bool GetReferenceCoords(std::vector<double>& out) const = 0;
  virtual bool GetReferenceCoords(std::vector<float>& out) const = 0;
  virtual bool GetReferenceCoords(std::vector<KxPlatform::KxHalfFloat>& out) const = 0;
  // 1 float, 2 double, 4 half precision.
  virtual uint32_t GetCoordType() const = 0;
  virtual uint32_t NumReferenceConfs() const = 0;
  virtual ~KxBaseDataConvertorBase() = default;
};

// Converter over reference values stored with precision T (float, double,
// KxHalfFloat).
template <class T>
class KxBaseDataConverter;

// What `KxMakeRotorOffsetConverter` gives: the converter (shared, possibly
// empty) and the molecule's "KxMCMolRotorCart" item it borrows from (possibly
// null). Removing or replacing that item leaves the converter dangling, so
// `KxSetRotorCartData` exports the values before it deletes the item.
using KxRotorOffsetConverter = std::pair<std::shared_ptr<KxBaseDataConvertorBase>, KxBaseData*>;

KxRotorOffsetConverter KxMakeRotorOffsetConverter(KxChem::KxMCMolBase& molecule);

// Replaces the "KxMCMolRotorCart" item of `target` by an array of T (float,
// double or KxHalfFloat) holding the converter's reference values:
//  - false, nothing changed, when the converter is empty or cannot export;
//  - false, nothing added, when `target` had no such item (all such items
//    are deleted otherwise);
//  - true once the new array item is appended.
template <class T>
bool KxSetRotorCartData(KxBase& target, const std::shared_ptr<KxBaseDataConvertorBase>& converter);

extern template bool KxSetRotorCartData<float>(KxBase&, const std::shared_ptr<KxBaseDataConvertorBase>&);
extern template bool KxSetRotorCartData<double>(KxBase&, const std::shared_ptr<KxBaseDataConvertorBase>&);
extern template bool KxSetRotorCartData<KxPlatform::KxHalfFloat>(
    KxBase&, const std::shared_ptr<KxBaseDataConvertorBase>&);

}  // namespace KxSystem
