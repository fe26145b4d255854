// The binary IO handler, the record procedures and the default initialisers.
#include <cstring>
#include <vector>

#include "binaryio/binary_functor.h"
#include "system/error_handler.h"
#include "system/iterator_kinds.h"

namespace KxSystem {

namespace {

// Deletes each owned functor and empties the list so no freed pointer remains.
template <class F>
void DeleteAll(std::vector<F*>& list) {
  for (F* f : list) delete f;
  list.clear();
}

// A tag of 1024 bytes or more (length plus terminator above 1024) cannot be
// framed. Registration is program logic, so this stays at error level.
bool TagTooLong(const char* tag) { return tag && std::strlen(tag) + 1 > 1024; }

// Same type hash and same tag, whatever the class or other state; HasReader and HasWriter use
// this.
template <class F>
bool Matches(const F& a, const F& b) {
  return a.GetType() == b.GetType() && std::strcmp(a.GetTagName(), b.GetTagName()) == 0;
}

// Swaps, in place, the first entry with the type of `with` and the tag `name` (its own tag when
// `name` is empty), keeping lookup order; the new entry may carry another tag. False, list
// untouched, when nothing matches.
template <class F>
bool Replace(std::vector<F*>& list, const F& with, const std::string& name) {
  const char* wanted = name.empty() ? with.GetTagName() : name.c_str();
  for (F*& f : list) {
    if (f->GetType() != with.GetType() || std::strcmp(f->GetTagName(), wanted) != 0) continue;
    F* copy = with.CreateCopy();
    delete f;
    f = copy;
    return true;
  }
  return false;
}

// A function-local static is ready on first use, whatever order other files' static initialisers
// run in.
std::vector<KxBDefaultInitializer>& Initializers() {
  static std::vector<KxBDefaultInitializer> list;
  return list;
}

}  // namespace

struct KxBinaryIOHandler::Impl {
  // Type and tag of each reader, in the readers' order, so that the lookup
  // made for every record needs no virtual call per reader passed over.
  // Rebuilt whenever the readers change.
  struct ReaderKey {
    uint64_t type;
    // GetTagName's pointer, not a copy, so the keys are rebuilt whenever readers are deleted or
    // swapped.
    const char* tag;
  };
  std::vector<KxReadFxnBase*> readers;
  // reader_keys[i] describes readers[i]; FindReader returns readers[i] for the matched key, so
  // both must keep the same length and order.
  std::vector<ReaderKey> reader_keys;
  std::vector<KxWriteFxnBase*> writers;
  // Never null: Clear, asDefault registration and CreateCopy always put a new default in place of
  // the one deleted.
  KxReadFxnBase* default_reader = new KxDefaultReader;
  KxWriteFxnBase* default_writer = new KxDefaultWriter;
  std::vector<KxWriteFxnBase*> data_writers;

  Impl() = default;
  // The members are owning raw pointers; a member-wise copy would delete each functor twice.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  void IndexReaders() {
    reader_keys.clear();
    for (const KxReadFxnBase* f : readers) reader_keys.push_back({f->GetType(), f->GetTagName()});
  }
  ~Impl() {
    DeleteAll(readers);
    DeleteAll(writers);
    DeleteAll(data_writers);
    delete default_reader;
    delete default_writer;
  }
};

KxBinaryIOHandler::KxBinaryIOHandler() : impl_(std::make_unique<Impl>()) {}
KxBinaryIOHandler::~KxBinaryIOHandler() = default;

// Defaults are reset, not nulled, so the default getters stay usable; the keys are rebuilt to
// empty so FindReader reads no freed tag.
void KxBinaryIOHandler::Clear() {
  delete impl_->default_reader;
  impl_->default_reader = new KxDefaultReader;
  delete impl_->default_writer;
  impl_->default_writer = new KxDefaultWriter;
  DeleteAll(impl_->readers);
  impl_->IndexReaders();
  DeleteAll(impl_->writers);
  DeleteAll(impl_->data_writers);
}

// Deep copy through each functor's CreateCopy, so the copy outlives this handler; the
// constructor's built-in defaults are swapped for copies of this handler's defaults.
KxBase* KxBinaryIOHandler::CreateCopy() const {
  auto* copy = new KxBinaryIOHandler;
  Impl& to = *copy->impl_;
  for (const KxReadFxnBase* f : impl_->readers) to.readers.push_back(f->CreateCopy());
  to.IndexReaders();
  for (const KxWriteFxnBase* f : impl_->writers) to.writers.push_back(f->CreateCopy());
  for (const KxWriteFxnBase* f : impl_->data_writers) to.data_writers.push_back(f->CreateCopy());
  delete to.default_reader;
  to.default_reader = impl_->default_reader->CreateCopy();
  delete to.default_writer;
  to.default_writer = impl_->default_writer->CreateCopy();
  return copy;
}

// Stores a copy, so a temporary may be passed. Tags of 1024 characters or more are refused; 1023
// pass. With asDefault the copy becomes the default reader, off the list; otherwise it is
// appended, so an earlier reader with the same type and tag keeps winning.
bool KxBinaryIOHandler::AddReader(const KxReadFxnBase& reader, bool asDefault) {
  if (TagTooLong(reader.GetTagName())) {
    KxErrorHandler::Error(KxGlobalErrorHandler,
                          "Attempt to register reader function which has a tag length of > 1024 bytes");
    return false;
  }
  KxReadFxnBase* copy = reader.CreateCopy();
  if (asDefault) {
    delete impl_->default_reader;
    impl_->default_reader = copy;
  } else {
    impl_->readers.push_back(copy);
    // Appending one key keeps the index in step without a rebuild.
    impl_->reader_keys.push_back({copy->GetType(), copy->GetTagName()});
  }
  return true;
}

// No key index for writers: FindWriter compares type only.
bool KxBinaryIOHandler::AddWriter(const KxWriteFxnBase& writer, bool asDefault) {
  if (TagTooLong(writer.GetTagName())) {
    KxErrorHandler::Error(KxGlobalErrorHandler,
                          "Attempt to register writer function which has a tag length of > 1024 bytes");
    return false;
  }
  KxWriteFxnBase* copy = writer.CreateCopy();
  if (asDefault) {
    delete impl_->default_writer;
    impl_->default_writer = copy;
  } else {
    impl_->writers.push_back(copy);
  }
  return true;
}

bool KxBinaryIOHandler::AddDataWriter(const KxWriteFxnBase& writer) {
  if (TagTooLong(writer.GetTagName())) {
    KxErrorHandler::Error(KxGlobalErrorHandler,
                          "Attempt to register writer function which has a tag length of > 1024 bytes");
    return false;
  }
  impl_->data_writers.push_back(writer.CreateCopy());
  return true;
}

KxReadFxnBase* KxBinaryIOHandler::GetDefaultReader() { return impl_->default_reader; }
KxWriteFxnBase* KxBinaryIOHandler::GetDefaultWriter() { return impl_->default_writer; }

// The new reader's tag may differ from the old one, so the index must be rebuilt.
bool KxBinaryIOHandler::ReplaceReader(const KxReadFxnBase& reader, const std::string& name) {
  const bool replaced = Replace(impl_->readers, reader, name);
  impl_->IndexReaders();
  return replaced;
}
bool KxBinaryIOHandler::ReplaceWriter(const KxWriteFxnBase& writer, const std::string& name) {
  return Replace(impl_->writers, writer, name);
}

bool KxBinaryIOHandler::HasReader(const KxReadFxnBase& reader) const {
  for (const KxReadFxnBase* f : impl_->readers)
    if (Matches(*f, reader)) return true;
  return false;
}
bool KxBinaryIOHandler::HasWriter(const KxWriteFxnBase& writer) const {
  for (const KxWriteFxnBase* f : impl_->writers)
    if (Matches(*f, writer)) return true;
  return false;
}

// The caller owns and deletes the iterator; the defaults are not on the lists.
KxIterBase<KxReadFxnBase>* KxBinaryIOHandler::GetReaders() {
  return new KxVectorPtrIter<KxReadFxnBase>(impl_->readers);
}
KxIterBase<KxWriteFxnBase>* KxBinaryIOHandler::GetWriters() {
  return new KxVectorPtrIter<KxWriteFxnBase>(impl_->writers);
}
KxIterBase<KxWriteFxnBase>* KxBinaryIOHandler::GetDataWriters() {
  return new KxVectorPtrIter<KxWriteFxnBase>(impl_->data_writers);
}

// First key with the exact type and tag; an empty tag matches only records with an empty name,
// such as id-only tags.
KxReadFxnBase* KxBinaryIOHandler::FindReader(const char* tag, uint64_t type) const {
  const std::vector<Impl::ReaderKey>& keys = impl_->reader_keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].type == type && std::strcmp(keys[i].tag, tag) == 0) return impl_->readers[i];
  return nullptr;
}
// Type only; the first registered wins.
KxWriteFxnBase* KxBinaryIOHandler::FindWriter(uint64_t type) const {
  for (KxWriteFxnBase* f : impl_->writers)
    if (f->GetType() == type) return f;
  return nullptr;
}
KxWriteFxnBase* KxBinaryIOHandler::FindDataWriter(uint64_t type) const {
  for (KxWriteFxnBase* f : impl_->data_writers)
    if (f->GetType() == type) return f;
  return nullptr;
}

// ---------------------------------------------------------------- defaults

KxBReturn KxDefaultReadFxn::Read(kxistream& in, void*, uint64_t length, KxBinaryIOHandlerBase&) {
  // A short skip used to pass as success, hiding a truncated input.
  return KxBPayload(in, length).Complete() ? KxBSuccess : KxBIncorrectSize;
}

// ---------------------------------------------------------------- records

KxBReturn KxBReadRecord(kxistream& in, void* object, uint64_t type, KxBase* base, KxBinaryIOHandlerBase& handler) {
  // Group readers re-enter through KxBReadObject, so each wrapping record adds a guarded level,
  // and too deep an input fails here instead of recursing.
  KxBNestingGuard level;
  if (level.TooDeep()) return KxBIncorrectSize;
  // Sized by the registration limit, so any registered tag fits with its terminator.
  char name[1024];
  uint8_t id = 0;
  if (!KxBReadTag(in, name, id)) return KxBReadTagFailed;
  // No name and id 0 is no tag, e.g. a long-form name starting with NUL.
  if (id == 0 && name[0] == '\0') return KxBReadTagFailed;
  uint64_t length = 0;
  KxBReadDataLengthChecked(in, kKxBMaxPayload, length);
  // A zero length at the end of input is KxBEndOfFile so read loops can stop; elsewhere it is
  // KxBReadLengthFailed.
  if (length == 0) return in.peek() < 0 ? KxBEndOfFile : KxBReadLengthFailed;
  if (KxReadFxnBase* reader = handler.FindReader(name, type)) {
    // Bounded to the payload, so a reader that reads less still leaves the input at the next
    // record.
    KxBPayload payload(in, length);
    if (!payload.Complete()) return KxBIncorrectSize;
    return reader->Read(payload.Stream(), object, length, handler);
  }
  // Kept with the class hash, name and id so the unknown-data writer can put it back byte for
  // byte.
  const KxUnknownKxBData record(in, type, length, name, id);
  if (!record.HasData()) return KxBReadLengthFailed;
  // A null base drops the consumed record, still with success.
  if (base) KxBAttachUnknownData(record, *base);
  return KxBSuccess;
}

// ---------------------------------------------------------------- initialisers

void KxBRegisterDefaultInitializer(KxBDefaultInitializer fn) {
  auto& list = Initializers();
  if (list.capacity() == 0) list.reserve(1024);
  list.push_back(fn);
}

// Second pass for initialisers that returned false; each one failing again warns once. One that
// fails only on its first call gives no warning.
void KxBRunDefaultInitializers(KxBinaryIOHandler& handler) {
  const auto& list = Initializers();
  std::vector<KxBDefaultInitializer> failed;
  for (KxBDefaultInitializer fn : list)
    if (!fn(handler)) failed.push_back(fn);
  // A second pass lets an initialiser that needs functors of a later one in.
  for (KxBDefaultInitializer fn : failed)
    if (!fn(handler)) KxErrorHandler::Warning(KxGlobalErrorHandler, "Default Initializer failed during setup.");
}

uint32_t KxBGetDefaultInitializerCount() { return static_cast<uint32_t>(Initializers().size()); }

}  // namespace KxSystem
