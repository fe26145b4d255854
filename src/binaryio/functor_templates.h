#pragma once
// Reusable reader and writer functors from which most records are built:
//
//  - KxCollectWriteFxn / KxGroupReadFxn: one compound record whose payload is
//    the complete records of several sub-writers, and its reader;
//  - KxWriteOneFxn: the output of the first of several alternative writers
//    that writes anything;
//  - KxTransmogWriteFxn: an object written under another of its classes;
//  - KxUnknownDataWriteFxn: records that no reader understood, written back;
//  - KxBasePODReadFxn / KxBasePODWriteFxn / KxBaseWriteFxn: the "KxBasePOD"
//    record of an object's generic data;
//  - KxBaseKxBReadFxn / KxBaseKxBWriteFxn: a whole object held as a generic
//    data item of another object, registered as a pair by
//    KxBRegisterDataFunctorPair.
//
// Readers read from a stream bounded to their payload; writers build their
// record in a scratch stream and put nothing out when they fail.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binaryio/binary_functor.h"
#include "binaryio/generic_data_record.h"
#include "system/bit_vector.h"

namespace KxSystem {

// --- helpers shared by the templates

// Emits `payload` as the record `tag` (compressed with `method` first when
// `compress`). Nothing is written for an empty payload (true). False, nothing
// written, when compression fails or the payload exceeds 4294967295 bytes.
bool KxBEmitCompound(kxostream& out, const char* tag, std::string_view payload, bool compress,
                     const std::string& method);
// Writes back the unknown records of `object` kept for class `type` (tag with
// its stored id, 64-bit length, payload). False when one did not go out whole.
bool KxBWriteUnknownRecords(kxostream& out, const KxBase& object, uint64_t type);

// --- compound records

template <class T>
class KxCollectWriteFxn : public KxWriteFxn<T> {
 public:
  KxCollectWriteFxn(std::string tag, bool compress, std::string method)
      : compress_(compress), method_(std::move(method)), tag_(std::move(tag)) {}
  KxCollectWriteFxn(const KxCollectWriteFxn& other)
      : compress_(other.compress_), method_(other.method_), tag_(other.tag_) {
    for (const auto& w : other.writers_) writers_.emplace_back(w->CreateCopy());
  }
  KxCollectWriteFxn& operator=(const KxCollectWriteFxn&) = delete;

  // Appends a copy of `writer`; sub-writers run in the order added.
  void AddWriter(const KxWriteFxn<T>& writer) { writers_.emplace_back(writer.CreateCopy()); }

  const char* GetTagName() const override { return tag_.c_str(); }
  KxCollectWriteFxn* CreateCopy() const override { return new KxCollectWriteFxn(*this); }
  bool Write(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) override {
    KxBScratchOut collected;
    for (const auto& w : writers_)
      if (!w->Write(collected.Stream(), object, handler)) return false;
    return Emit(out, object, collected.Bytes());
  }

 protected:
  // Puts out the record of `object` whose payload is `payload`.
  virtual bool Emit(kxostream& out, const T&, std::string_view payload) {
    return KxBEmitCompound(out, tag_.c_str(), payload, compress_, method_);
  }

  bool compress_;
  std::string method_;
  std::string tag_;

 private:
  std::vector<std::unique_ptr<KxWriteFxn<T>>> writers_;
};

// Reads a compound record: its inner records one after another into the
// object as class U (T derives from U), until the payload is used up or a
// record fails; that result.
template <class T, class U>
class KxGroupReadFxn : public KxReadFxn<T> {
 public:
  explicit KxGroupReadFxn(const char* tag) : tag_(tag) {}
  const char* GetTagName() const override { return tag_; }
  KxGroupReadFxn* CreateCopy() const override { return new KxGroupReadFxn(*this); }
  KxBReturn Read(kxistream& in, T& object, uint64_t length, KxBinaryIOHandlerBase& handler) override {
    KxBPayload payload(in, length);
    if (!payload.Complete()) return KxBIncorrectSize;
    kxistream& s = payload.Stream();
    U& as = object;
    KxBReturn result = KxBSuccess;
    while (result == KxBSuccess && !s.Exhausted()) result = KxBReadObject<U>(s, as, handler);
    return result;
  }

 private:
  const char* tag_;  // borrowed
};

// Keeps the output of the first alternative that writes anything; a failing
// alternative ends the write with false. Copies share the alternatives.
template <class T>
class KxWriteOneFxn : public KxWriteFxn<T> {
 public:
  KxWriteOneFxn() = default;
  void AddWriter(const KxWriteFxn<T>& writer) { writers_.emplace_back(writer.CreateCopy()); }

  const char* GetTagName() const override { return "This tag should never end up in a file"; }
  KxWriteOneFxn* CreateCopy() const override { return new KxWriteOneFxn(*this); }
  bool Write(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) override {
    for (const auto& w : writers_) {
      KxBScratchOut tried;
      if (!w->Write(tried.Stream(), object, handler)) return false;
      if (tried.Size() == 0) continue;
      const std::string_view bytes = tried.Bytes();
      return KxBWriteBytes(out, bytes.data(), bytes.size());
    }
    return true;
  }

 private:
  std::vector<std::shared_ptr<KxWriteFxn<T>>> writers_;
};

// Writes an object of class A as its class B (the first writer of B, else the
// default writer).
template <class A, class B>
class KxTransmogWriteFxn : public KxWriteFxn<A> {
 public:
  const char* GetTagName() const override { return ""; }
  KxTransmogWriteFxn* CreateCopy() const override { return new KxTransmogWriteFxn(*this); }
  bool Write(kxostream& out, const A& object, KxBinaryIOHandlerBase& handler) override {
    const B& as = object;
    return KxBWriteObject<B>(out, as, handler);
  }
};

// Writes back the records that were read into an object of class T without a
// reader, at the place of this writer in the object's record sequence.
template <class T>
class KxUnknownDataWriteFxn : public KxWriteFxn<T> {
 public:
  const char* GetTagName() const override { return ""; }
  KxUnknownDataWriteFxn* CreateCopy() const override { return new KxUnknownDataWriteFxn(*this); }
  bool Write(kxostream& out, const T& object, KxBinaryIOHandlerBase&) override {
    return KxBWriteUnknownRecords(out, object, KxBClassHash<T>::value);
  }
};

// --- generic data as one record

template <class T>
class KxBasePODReadFxn : public KxReadFxn<T> {
 public:
  const char* GetTagName() const override { return "KxBasePOD"; }
  KxBasePODReadFxn* CreateCopy() const override { return new KxBasePODReadFxn(*this); }
  KxBReturn Read(kxistream& in, T& object, uint64_t length, KxBinaryIOHandlerBase& handler) override {
    return KxBReadGenericData(in, object, length, handler);
  }
};

template <class T>
class KxBaseWriteFxn : public KxWriteFxn<T> {
 public:
  const char* GetTagName() const override { return "KxBasePOD"; }
  KxBaseWriteFxn* CreateCopy() const override { return new KxBaseWriteFxn(*this); }
  bool Write(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) override {
    return KxBWriteGenericData(out, object, "KxBasePOD", handler);
  }
};

using KxBasePODWriteFxn = KxBaseWriteFxn<KxBase>;

// --- objects held as generic data

// How a value class T travels inside "KxBase<T>" records: the class U whose
// registered functors read and write it, the value built before reading, and
// the U inside a T. Classes whose value is not itself the record's object (a
// graph molecule holding its molecule, say) specialise this.
template <class T>
struct KxBDataTraits {
  using Nested = T;
  static T MakeDefault() { return T(); }
  static Nested& NestedOf(T& value) { return value; }
  static const Nested& NestedOf(const T& value) { return value; }
};

// A bit vector read as data starts as 32 clear bits.
template <>
struct KxBDataTraits<KxBitVector> {
  using Nested = KxBitVector;
  static KxBitVector MakeDefault() { return KxBitVector(32); }
  static Nested& NestedOf(KxBitVector& value) { return value; }
  static const Nested& NestedOf(const KxBitVector& value) { return value; }
};

// Payload: the item's tag, then the value's own record(s).
template <class T>
class KxBaseKxBWriteFxn : public KxWriteFxn<KxBaseData> {
  using Traits = KxBDataTraits<T>;
  using Nested = typename Traits::Nested;

 public:
  explicit KxBaseKxBWriteFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTagName() const override { return tag_.c_str(); }
  uint64_t GetType() const override { return KxTypeHashOf<T>::value; }
  KxBaseKxBWriteFxn* CreateCopy() const override { return new KxBaseKxBWriteFxn(*this); }
  bool Write(kxostream& out, const KxBaseData& item, KxBinaryIOHandlerBase& handler) override {
    if (item.GetType() != KxTypeHashOf<T>::value) return true;
    KxBScratchOut payload;
    if (!KxBWriteTag(payload.Stream(), KxGetTagName(item.GetTag()))) return false;
    const T& value = static_cast<const KxBaseDataT<T>&>(item).GetValue();
    if (!KxBWriteObject<Nested>(payload.Stream(), Traits::NestedOf(value), handler)) return false;
    return KxBWriteRecord(out, tag_, payload.Bytes());
  }

 private:
  std::string tag_;
};

// Attaches the value read from the payload under the item's tag (the default
// value when only the tag is there). Registered for KxBase, so it serves any
// object read as KxBase, in particular the handled blocks of "KxBasePOD".
template <class T>
class KxBaseKxBReadFxn : public KxReadFxn<KxBase> {
  using Traits = KxBDataTraits<T>;
  using Nested = typename Traits::Nested;

 public:
  explicit KxBaseKxBReadFxn(std::string tag) : tag_(std::move(tag)) {}
  const char* GetTagName() const override { return tag_.c_str(); }
  KxBaseKxBReadFxn* CreateCopy() const override { return new KxBaseKxBReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxBase& object, uint64_t length, KxBinaryIOHandlerBase& handler) override {
    if (length == 0) return KxBSuccess;
    KxBPayload payload(in, length);
    if (!payload.Complete()) return KxBIncorrectSize;
    kxistream& s = payload.Stream();
    char name[1024];
    uint8_t id = 0;
    if (!KxBReadTagLoose(s, name, id) || name[0] == '\0') return KxBSuccess;
    T value = Traits::MakeDefault();
    if (!s.Exhausted())
      if (const KxBReturn r = KxBReadObject<Nested>(s, Traits::NestedOf(value), handler)) return r;
    object.Store().AdoptData(std::make_unique<KxBaseDataT<T>>(KxGetTagId(name), std::move(value)));
    return KxBSuccess;
  }

 private:
  std::string tag_;
};

// Registers the data writer, then the reader, of T under `tag`.
template <class T>
void KxBRegisterDataFunctorPair(KxBinaryIOHandlerBase& handler, const char* tag) {
  handler.AddDataWriter(KxBaseKxBWriteFxn<T>(tag));
  handler.AddReader(KxBaseKxBReadFxn<T>(tag), false);
}

}  // namespace KxSystem
