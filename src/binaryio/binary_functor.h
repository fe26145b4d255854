#pragma once
// Typed reader and writer functors, the record procedures that dispatch to
// them, and the process-wide list of default initialisers.
//
// A functor knows one record tag and one object class (by type hash). To read
// the next record into an object, `KxBReadObject<T>` finds the first reader
// registered for the record's tag and T's hash; a record that no reader takes
// is kept on the object as a `KxUnknownKxBData` item and written back later by
// the unknown-data writer. To write an object, `KxBWriteObject<T>` runs the
// first writer registered for T's hash:
//
//   KxBinaryIOHandler handler;
//   KxBRunDefaultInitializers(handler);
//   while (KxBReadObject(in, container, handler) == KxBSuccess) ...
#include <cstdint>
#include <type_traits>

#include "binaryio/binary_framing.h"
#include "system/binary_io_iface.h"

namespace KxChem {
class KxMolBase;
class KxMCMolBase;
class KxQMolBase;
}  // namespace KxChem

namespace KxSystem {

namespace KxTypeHashes {
inline constexpr uint64_t QMolBase = 0x5fe8130617722060ull;  // KxQMolBase
}

// Hash of the class T as the binary format names it: the value that T's
// GetType returns. Value classes take their KxTypeHashOf; the abstract bases
// are given here.
template <class T>
struct KxBClassHash : KxTypeHashOf<T> {};
template <>
struct KxBClassHash<KxBase> : KxTypeHashIs<KxTypeHashes::Base> {};
// Data writers are typed for the items they are handed; their own GetType
// gives the hash of the value class they write.
template <>
struct KxBClassHash<KxBaseData> : KxTypeHashIs<0> {};
template <>
struct KxBClassHash<KxChem::KxMolBase> : KxTypeHashIs<KxTypeHashes::MolBase> {};
template <>
struct KxBClassHash<KxChem::KxMCMolBase> : KxTypeHashIs<KxTypeHashes::MCMolBase> {};
template <>
struct KxBClassHash<KxChem::KxQMolBase> : KxTypeHashIs<KxTypeHashes::QMolBase> {};

// Reader of records into objects of class T. `Read` gets the stream on the
// first payload byte; when called through the record procedures that stream
// holds exactly the payload.
template <class T>
class KxReadFxn : public KxReadFxnBase {
 public:
  uint64_t GetType() const override { return KxBClassHash<T>::value; }
  KxReadFxn<T>* CreateCopy() const override = 0;
  KxBReturn Read(kxistream& in, void* object, uint64_t length, KxBinaryIOHandlerBase& handler) final {
    return Read(in, *static_cast<T*>(object), length, handler);
  }
  virtual KxBReturn Read(kxistream& in, T& object, uint64_t length, KxBinaryIOHandlerBase& handler) = 0;
};

// Writer of objects of class T.
template <class T>
class KxWriteFxn : public KxWriteFxnBase {
 public:
  uint64_t GetType() const override { return KxBClassHash<T>::value; }
  KxWriteFxn<T>* CreateCopy() const override = 0;
  bool Write(kxostream& out, const void* object, KxBinaryIOHandlerBase& handler) final {
    return Write(out, *static_cast<const T*>(object), handler);
  }
  virtual bool Write(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) = 0;
};

// The handler's default reader: empty tag, type 0; skips the payload. A
// payload cut short by the end of the input gives 4.
class KxDefaultReadFxn : public KxReadFxnBase {
 public:
  const char* GetTagName() const override { return ""; }
  uint64_t GetType() const override { return 0; }
  KxBReturn Read(kxistream& in, void* object, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxDefaultReader : public KxDefaultReadFxn {
 public:
  KxReadFxnBase* CreateCopy() const override { return new KxDefaultReader; }
};

// The handler's default writer: empty tag, type 0; writes nothing, true.
class KxDefaultWriteFxn : public KxWriteFxnBase {
 public:
  const char* GetTagName() const override { return ""; }
  uint64_t GetType() const override { return 0; }
  bool Write(kxostream&, const void*, KxBinaryIOHandlerBase&) override { return true; }
};
class KxDefaultWriter : public KxDefaultWriteFxn {
 public:
  KxWriteFxnBase* CreateCopy() const override { return new KxDefaultWriter; }
};

// --- record procedures

// Reads the next record into `object` (known to the handler by `type`):
// 6 when no tag can be read, 8 or 9 for a zero length (8 at the end of the
// input), 4 when the payload is cut short or the nesting is too deep; else the
// result of the first matching reader, which reads from a stream bounded to
// the payload. A record without a reader is kept on `base` (dropped when
// `base` is null) and gives 0, or 9 when its payload cannot be read whole.
KxBReturn KxBReadRecord(kxistream& in, void* object, uint64_t type, KxBase* base, KxBinaryIOHandlerBase& handler);

template <class T>
KxBReturn KxBReadObject(kxistream& in, T& object, KxBinaryIOHandlerBase& handler) {
  KxBase* base = nullptr;
  if constexpr (std::is_base_of_v<KxBase, T>) base = &object;
  return KxBReadRecord(in, &object, KxBClassHash<T>::value, base, handler);
}

// Writes the object with the first writer registered for T's hash, else with
// the default writer; that writer's result.
template <class T>
bool KxBWriteObject(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) {
  KxWriteFxnBase* writer = handler.FindWriter(KxBClassHash<T>::value);
  if (!writer) writer = handler.GetDefaultWriter();
  return writer->Write(out, &object, handler);
}

// Names used by the grid and molecule subsystems for the same procedures.
template <class T>
KxBReturn KxBinaryReadObject(kxistream& in, T& object, KxBinaryIOHandlerBase& handler) {
  return KxBReadObject(in, object, handler);
}
template <class T>
bool KxBinaryWriteObject(kxostream& out, const T& object, KxBinaryIOHandlerBase& handler) {
  return KxBWriteObject(out, object, handler);
}

// --- default initialisers

using KxBDefaultInitializer = bool (*)(KxBinaryIOHandler&);

// Appends `fn` to the process-wide list; called from static initialisers only.
void KxBRegisterDefaultInitializer(KxBDefaultInitializer fn);
// Runs every initialiser on `handler` in registration order, then once more
// each that returned false; one that fails again warns "Default Initializer
// failed during setup.".
void KxBRunDefaultInitializers(KxBinaryIOHandler& handler);
uint32_t KxBGetDefaultInitializerCount();

// Registers `fn` while the library loads: `static KxBInitializerRegistration r(fn);`.
struct KxBInitializerRegistration {
  explicit KxBInitializerRegistration(KxBDefaultInitializer fn) { KxBRegisterDefaultInitializer(fn); }
};

}  // namespace KxSystem
