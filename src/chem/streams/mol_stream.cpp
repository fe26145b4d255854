/*
 * Implements the molecule streams: a base keeping one flavor word per format, CSV column names and
 * a lazily built binary handler, plus an input and an output stream. Each stream reads or writes
 * through cur_, which is the top of a stack: an optional gzip layer (gz_) over a memory stream
 * (string_), a stream it adopted (adopted_), its own file stream (owned_file_) or a borrowed
 * standard stream, with file_ naming the file-side stream. open, openstring, SetGzip and close
 * rewire cur_, always closing the gzip layer before the stream under it changes. The input stream
 * also queues pending molecules with their offsets and carried bytes, which ClearPending drops on
 * each reopen or seek.
 */
#include "chem/streams/mol_stream.h"

#include <cstdio>
#include <cstring>

#include "binaryio/binary_functor.h"
#include "chem/molecule/mol_base.h"
#include "system/error_handler.h"

namespace KxChem {

using KxPlatform::kxifstream;
using KxPlatform::kxigzstream;
using KxPlatform::kxisstream;
using KxPlatform::kxofstream;
using KxPlatform::kxogzstream;
using KxPlatform::kxosstream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Null, "-" and extension-only names such as ".sdf" all mean the standard stream.
bool IsStandardName(const char* name) {
  return name == nullptr || std::strcmp(name, "-") == 0 || KxIsExtensionOnly(name);
}

// Format of a standard-stream name: SMILES for null and "-", else that of
// the extension.
unsigned int StandardNameFormat(const char* name) {
  // ".sdf.gz" gives 8 through the stream rule; null and "-" give SMI (1).
  if (name == nullptr || std::strcmp(name, "-") == 0) return KxFormat::SMI;
  return KxStreamFormatFromName(name);
}

// Buffer room or no failure: an output stream that can still take bytes.
bool CanWrite(const kxostream* out) {
  // A stream with room left in its buffer counts as writable even after its end flag is set; null
  // never does.
  return out != nullptr && (out->BufferCursor() != out->BufferEnd() || !out->EndFlag());
}

// The stream below the gzip layer when the gzip stream is current, else the
// current stream.
template <class Stream, class Gzip>
Stream* StreamBelowGzip(const std::unique_ptr<Gzip>& gz, Stream* cur) {
  // A closed gzip stream has no inner stream, so the current stream is returned and the new layer
  // never wraps the gzip stream itself.
  return (gz && cur == gz.get() && gz->inner() != nullptr) ? gz->inner() : cur;
}

}  // namespace

// ------------------------------------------------------------ kxmolstreambase

kxmolstreambase::kxmolstreambase() : flavors_(new unsigned int[KxFormat::MAXFORMAT]()) {}

kxmolstreambase::~kxmolstreambase() = default;

// Only the file name is forgotten; the derived close methods deal with the streams.
void kxmolstreambase::close() { file_name_.clear(); }

// Created on first use; the reference stays valid as long as the stream.
std::vector<std::string>& kxmolstreambase::GetCSVColumnNames() {
  if (!csv_columns_) csv_columns_ = std::make_unique<std::vector<std::string>>();
  return *csv_columns_;
}

// functor_generation_ records how many default initializers the new handler ran, so
// EnsureBinaryIOHandler can spot ones added later.
KxSystem::KxBinaryIOHandler* kxmolstreambase::GetBinaryIOHandler() {
  if (!handler_) {
    handler_ = std::make_unique<KxSystem::KxBinaryIOHandler>();
    KxSystem::KxBRunDefaultInitializers(*handler_);
    functor_generation_ = KxSystem::KxBGetDefaultInitializerCount();
  }
  return handler_.get();
}

// When the initializer count has changed, the handler is rebuilt from scratch and gets only the
// default initializers, not functors registered for a format.
void kxmolstreambase::EnsureBinaryIOHandler() {
  const uint64_t count = KxSystem::KxBGetDefaultInitializerCount();
  if (handler_ && functor_generation_ == count) return;
  handler_.reset();
  GetBinaryIOHandler();
  functor_generation_ = count;
}

unsigned int KxMolStreamGetFlavor(const kxmolstreambase& stream, unsigned int id) {
  // Ids of 28 and above warn and give 0, so flavors_, sized MAXFORMAT, is never indexed past its
  // end.
  if (id >= KxFormat::MAXFORMAT) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "format (%d) is larger than KxFormat::MAXFORMAT",
                            static_cast<int>(id));
    return 0;
  }
  return stream.GetFlavor(id);
}

std::vector<std::string>& KxGetCSVHeader(kxmolstreambase& stream) { return stream.GetCSVColumnNames(); }

// --------------------------------------------------------------- kxmolistream

kxmolistream::kxmolistream()
    : file_(&KxPlatform::kxstdin), cur_(&KxPlatform::kxstdin), conf_test_(new KxDefaultConfTest) {
  // Starts on standard input in SMILES, then stores the default flavor of every readable format.
  open(nullptr);
  SetFormat(KxFormat::SMI);
  KxSetDefaultIFlavors(*this);
}

kxmolistream::~kxmolistream() {
  // Pending molecules are owned by the queue and are destroyed with it here.
  ClearPending();
  // The gzip stream reads through the others: it goes first.
  gz_.reset();
  adopted_.reset();
}

// cur_ and the gzip layer are moved off the owned file before it is freed, so nothing points at it
// afterwards.
void kxmolistream::UseStandardInput() {
  if (OwnsFile()) {
    if (cur_ == owned_file_.get()) cur_ = &KxPlatform::kxstdin;
    if (gz_ && gz_->inner() == owned_file_.get()) gz_->Close();
    owned_file_.reset();
  }
  file_ = &KxPlatform::kxstdin;
}

bool kxmolistream::open(const char* name) {
  ClearPending();
  // "mol.sdf.gz" gives 8; a standard name takes its format from StandardNameFormat.
  const unsigned int format = IsStandardName(name) ? StandardNameFormat(name) : KxStreamFormatFromName(name);
  // A format that exists but cannot be read (".mopac") must not be read as
  // the previous format.
  if (format != KxFormat::UNDEFINED && !KxFormatIsReadable(format)) {
    // SetFormat warns about the unreadable format and keeps the current one; open fails
    // regardless.
    SetFormat(format);
    return false;
  }
  if (IsStandardName(name)) {
    UseStandardInput();
    file_name_.clear();
    SetFormat(format);
  } else {
    // The first named open replaces a borrowed standard input with an owned file stream; a reopen
    // first closes a gzip layer reading that file.
    if (!OwnsFile()) {
      owned_file_ = std::make_unique<kxifstream>();
      file_ = owned_file_.get();
    } else if (gz_ && gz_->inner() == file_) {
      gz_->Close();
    }
    const bool opened = owned_file_->open(name);
    // Name and format are recorded even when the file does not open.
    file_name_ = name;
    SetFormat(format);
    if (!opened) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open \"%s\" for reading molecules.", name);
      // Reading goes on from the file stream that could not be opened: it
      // yields nothing.
      adopted_.reset();
      cur_ = file_;
      return false;
    }
  }
  const bool gzip = KxIsGzipName(name);
  // With an explicit inner stream SetGzip always rebuilds the layers, so the new file is read with
  // or without gzip as its name says.
  if (!SetGzip(gzip, file_, false)) {
    if (gzip)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open %s as gzipped stream.", name);
    else
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to disable gzip output.");
    return false;
  }
  // Only named files are checked for data at once; standard input may still be waiting for it.
  if (file_ != &KxPlatform::kxstdin && cur_->Exhausted()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open \"%s\" for reading molecules.", name);
    return false;
  }
  return true;
}

// On failure format_ keeps its value.
bool kxmolistream::SetFormat(unsigned int id) {
  if (!KxFormatIsReadable(id)) {
    // KxFormatName warns for ids past the table; the names are taken first
    // so that its message comes before this one.
    const char* wanted = KxFormatName(id);
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to set unknown read format (%s) in input stream, using existing format (%s)",
                            wanted, KxFormatName(format_));
    return false;
  }
  format_ = id;
  return true;
}

bool kxmolistream::SetFlavor(unsigned int id, unsigned int flavor) {
  // flavors_ is indexed only after the id passed the readability check, which fails for ids past
  // the table.
  if (!KxFormatIsReadable(id)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown file format (%d) in set iflavor.", static_cast<int>(id));
    return false;
  }
  if (!KxCheckIFlavor(id, flavor)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown flavor (%d) for format (%d) in set iflavor.",
                            static_cast<int>(flavor), static_cast<int>(id));
    return false;
  }
  flavors_[id] = flavor;
  return true;
}

bool kxmolistream::SetGzip(bool gzip, kxistream* inner, bool owns) {
  // Nothing changes only when the flag is unchanged and no new inner stream is given.
  if (gzip == gzip_ && inner == nullptr) return true;
  gzip_ = gzip;
  if (inner == nullptr) {
    // The memory stream when there is one, else the stream read so far below
    // any gzip layer; its ownership stays as it is. A closed gzip stream has
    // no inner stream left and must not become its own inner stream.
    if (string_)
      inner = string_.get();
    else if (gz_ && cur_ == gz_.get())
      inner = gz_->inner() != nullptr ? gz_->inner() : file_;
    else
      inner = cur_;
    owns = false;
  }
  // An adopted stream that will no longer be read is closed out of the gzip layer and cur_ before
  // it is freed.
  if (adopted_ && adopted_.get() != inner) {
    if (gz_) gz_->Close();
    if (cur_ == adopted_.get()) cur_ = inner;
    adopted_.reset();
  }
  // Ownership is taken only when asked, and a stream already adopted is not reset into itself.
  if (owns && adopted_.get() != inner) adopted_.reset(inner);
  if (gz_) {
    if (cur_ == gz_.get()) cur_ = inner;
    gz_.reset();
  }
  // Either way cur_ ends on the top layer: the new gzip stream or the inner stream.
  if (gzip) {
    gz_ = std::make_unique<kxigzstream>(inner, false);
    cur_ = gz_.get();
  } else {
    cur_ = inner;
  }
  return true;
}

bool kxmolistream::openstring(const void* data, size_t length) {
  ClearPending();
  // A null or empty buffer is refused; only the pending state has been cleared by then.
  if (data == nullptr || length == 0) return false;
  if (!string_) string_ = std::make_unique<kxisstream>();
  // A gzip layer reading the memory stream is closed before that stream is reopened.
  if (gz_ && gz_->inner() == string_.get()) gz_->Close();
  if (!string_->open(data, length, true)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open kxmolistream string from buffer");
    return false;
  }
  // The gzip flag from an earlier SetGzip decides whether the buffer is decompressed; an existing
  // gzip stream is reopened over the memory stream, and without one the call fails.
  if (gzip_) {
    if (!gz_ || !gz_->open(string_.get(), false)) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open kxmolistream string as gzipped stream.");
      return false;
    }
  }
  // An adopted stream is released; the file stream stays as it is.
  adopted_.reset();
  file_name_.clear();
  cur_ = gzip_ ? static_cast<kxistream*>(gz_.get()) : string_.get();
  return true;
}

// Marks and pending state go first; then a borrowed stream such as standard input is replaced by a
// fresh, unopened owned file stream, with cur_ following when it read from file_.
void kxmolistream::close() {
  ClearPending();
  line_mark_ = {};
  record_mark_ = {};
  kxmolstreambase::close();
  if (gz_) gz_->Close();
  if (!OwnsFile()) {
    owned_file_ = std::make_unique<kxifstream>();
    if (cur_ == file_) cur_ = owned_file_.get();
    file_ = owned_file_.get();
  } else {
    owned_file_->close();
  }
  if (string_) string_->reset();
  if (adopted_) adopted_->close();
}

// Only a current gzip layer can report failure.
bool kxmolistream::Failed() const { return gz_ && cur_ == gz_.get() && gz_->failed(); }

void kxmolistream::rewind() {
  seek(0);
}

// Pending molecules and carried bytes belong to the old position, so they are dropped after
// moving.
void kxmolistream::seek(int64_t offset) {
  Unread(offset);
  ClearPending();
}

// Example: a buffer starting at offset 1000 and holding 200 bytes covers offsets 1000 to 1200, its
// end included.
bool KxBuffersOffset(const kxistream& in, int64_t offset) {
  const int64_t start = in.BufferOffset();
  const int64_t held = in.BufferEnd() - in.BufferBegin();
  // An empty buffer left by the end of the input holds no position (a
  // file stream counts from 0 again there): the stream itself seeks.
  const bool placed = held != 0 || !in.EndFlag();
  return in.BufferBegin() != nullptr && placed && offset >= start && offset <= start + held;
}

bool KxUnreadTo(kxistream& in, int64_t offset) {
  if (KxBuffersOffset(in, offset)) {
    const int64_t start = in.BufferOffset();
    in.SetBufferCursor(in.BufferBegin() + (offset - start));
    // The end flag is cleared only when the cursor lands before the buffer's end, so bytes remain
    // to read.
    if (offset < start + (in.BufferEnd() - in.BufferBegin())) in.ClearEndFlag();
    return true;
  }
  return in.Seek(offset);
}

bool kxmolistream::Buffers(int64_t offset) const { return KxBuffersOffset(*cur_, offset); }

bool kxmolistream::Unread(int64_t offset) { return KxUnreadTo(*cur_, offset); }

int64_t kxmolistream::tell() {
  if (!pending_.empty()) return pending_.front().second;
  // Bytes read but still carried are not yet consumed: cur_ at 500 with 20 carried gives 480. A
  // pending molecule's offset comes first.
  return static_cast<int64_t>(cur_->tell()) - static_cast<int64_t>(CarriedLeft());
}

void kxmolistream::PushPending(KxMolBase* mol, int64_t offset) {
  // Null is ignored; the queue takes ownership otherwise.
  if (mol) pending_.emplace_back(std::unique_ptr<KxMolBase>(mol), offset);
}

// The caller owns the returned molecule; an empty queue gives null.
KxMolBase* kxmolistream::PopPending() {
  if (pending_.empty()) return nullptr;
  KxMolBase* mol = pending_.front().first.release();
  pending_.pop_front();
  return mol;
}

KxMolBase* kxmolistream::PeekPending() const { return pending_.empty() ? nullptr : pending_.front().first.get(); }

void kxmolistream::ClearPending() {
  pending_.clear();
  framing_lost_ = false;
  failed_run_ = {};
  carried_.clear();
  carried_from_ = 0;
  carried_checked_ = 0;
}

void kxmolistream::SetConfTest(KxConfTestBase* test) {
  // Null restores the default test; the old test is deleted either way.
  conf_test_.reset(test ? test : new KxDefaultConfTest);
}

bool KxMolIStreamHasData(kxmolistream& stream) {
  // A stream has data only with a defined format and intact framing, and something pending,
  // carried or unread.
  return stream.GetFormat() != KxFormat::UNDEFINED && !stream.FramingLost() &&
         (stream.NumPending() != 0 || stream.CarriedLeft() != 0 || stream.HasBytes());
}

// --------------------------------------------------------------- kxmolostream

kxmolostream::kxmolostream()
    : file_(&KxPlatform::kxstdout), string_(std::make_unique<kxosstream>()), cur_(&KxPlatform::kxstdout) {
  // Stores the default flavor of every writable format.
  KxSetDefaultOFlavors(*this);
}

kxmolostream::~kxmolostream() {
  // The destructor must not throw, so an I/O error from the closing lines or the closing is
  // reported on standard error.
  try {
    // A writer's state may still owe the output its closing lines (the END
    // of a PDB file whose models could go on), which it writes as it goes.
    writer_state_.reset();
    CloseAll();
  } catch (const KxPlatform::KxIOError& e) {
    KxPlatform::kxstderr << "Caught KxIOError during kxmolostream destruction: " << e.what() << "\n";
    KxPlatform::kxstderr.flush();
  }
}

void kxmolostream::CloseAll() {
  // The gzip member completes into its destination before that is closed.
  CloseGzip();
  if (adopted_) {
    adopted_->close();
    adopted_.reset();
  }
  if (OwnsFile()) owned_file_->close();
  else file_->flush();
}

void kxmolostream::CloseGzip() {
  if (!gz_) return;
  // cur_ is moved to the gzip stream's destination before the gzip stream goes away.
  if (cur_ == gz_.get()) cur_ = gz_->inner() ? gz_->inner() : file_;
  gz_->close();
  gz_.reset();
}

bool kxmolostream::open(const char* name) {
  const bool standard = IsStandardName(name);
  const unsigned int format = standard ? StandardNameFormat(name) : KxStreamFormatFromName(name);
  // A known format that cannot be written fails before the file is touched,
  // rather than filling it with another format.
  if (format != KxFormat::UNDEFINED && !KxFormatIsWritable(format)) {
    SetFormat(format);
    return false;
  }
  // Writer state is reset while the old destination is still current, so its closing lines land
  // there.
  writer_state_.reset();
  CloseGzip();
  if (adopted_) {
    adopted_->close();
    adopted_.reset();
  }
  if (!standard) {
    // A borrowed stream is flushed before an owned file stream replaces it.
    if (!OwnsFile()) {
      file_->flush();
      owned_file_ = std::make_unique<kxofstream>();
      file_ = owned_file_.get();
    }
    // The result of the open is not checked here; CanWrite at the end reports a file that could
    // not be opened.
    owned_file_->open(name);
    file_name_ = name;
  } else {
    if (OwnsFile()) {
      owned_file_->close();
      owned_file_.reset();
    }
    file_ = &KxPlatform::kxstdout;
    file_name_.clear();
  }
  cur_ = file_;
  SetFormat(format);
  const bool gzip = KxIsGzipName(name);
  if (!SetGzip(gzip, file_, false)) {
    if (gzip)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open %s as gzipped stream.", name);
    else
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to disable gzip output.");
    return false;
  }
  if (CanWrite(cur_)) return true;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to open \"%s\" for writing molecules.", name ? name : "");
  return false;
}

bool kxmolostream::SetFormat(unsigned int id) {
  if (!KxFormatIsWritable(id)) {
    const char* wanted = KxFormatName(id);
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to set unknown write format (%s) in output stream, using existing format (%s)",
                            wanted, KxFormatName(format_));
    return false;
  }
  // The same format keeps its writer state. KXB and KXZ rebuild the handler: cleared, chem
  // functors registered (compressed for KXZ), then default initializers and their count recorded.
  if (id == format_) return true;
  writer_state_.reset();
  if (id == KxFormat::KXZ || id == KxFormat::KXB) {
    KxSystem::KxBinaryIOHandler* handler = GetBinaryIOHandler();
    handler->Clear();
    const bool compressed = id == KxFormat::KXZ;
    KxSystem::KxBRegisterChemFunctors(*handler, compressed, compressed);
    KxSystem::KxBRunDefaultInitializers(*handler);
    functor_generation_ = KxSystem::KxBGetDefaultInitializerCount();
  }
  format_ = id;
  return true;
}

bool kxmolostream::SetFlavor(unsigned int id, unsigned int flavor) {
  if (!KxFormatIsWritable(id)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown file format (%s) in set oflavor.", KxFormatName(id));
    return false;
  }
  if (!KxCheckOFlavor(id, flavor)) {
    // The flavor is shown in hexadecimal, the format by name.
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown flavor (%x) for format(%s) in set oflavor .", flavor,
                            KxFormatName(id));
    return false;
  }
  flavors_[id] = flavor;
  return true;
}

bool kxmolostream::SetGzip(bool gzip, kxostream* inner, bool owns) {
  if (gzip == gzip_ && inner == nullptr) return true;
  gzip_ = gzip;
  if (inner == nullptr) {
    inner = StreamBelowGzip(gz_, cur_);
    owns = false;
  }
  // The old gzip member completes into its own destination first.
  CloseGzip();
  if (adopted_ && adopted_.get() != inner) {
    adopted_->close();
    adopted_.reset();
  }
  if (owns && adopted_.get() != inner) adopted_.reset(inner);
  cur_ = inner;
  if (gzip) {
    // Gzip goes only over a writable stream; otherwise cur_ stays on that stream and the call
    // fails.
    if (CanWrite(inner)) {
      gz_ = std::make_unique<kxogzstream>(inner, false);
      cur_ = gz_.get();
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to allocate gzstream");
      return false;
    }
  }
  return true;
}

bool kxmolostream::openstring(bool gzip) {
  writer_state_.reset();
  CloseGzip();
  if (adopted_) {
    adopted_->close();
    adopted_.reset();
  }
  string_->clear();
  file_name_.clear();
  cur_ = string_.get();
  // Text collected in memory is plain unless gzip is asked for now: a flag
  // left from an earlier gzip destination would mix the two.
  gzip_ = false;
  if (!gzip) return true;
  gzip_ = true;
  if (CanWrite(string_.get())) gz_ = std::make_unique<kxogzstream>(string_.get(), false);
  else KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to allocate gzstream");
  if (!gz_) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to openstring with gzip");
    return false;
  }
  cur_ = gz_.get();
  return true;
}

void kxmolostream::GetString(std::string& out) {
  // Without openstring or gzip the warning is given, but whatever the memory stream holds is still
  // returned.
  if (cur_ != string_.get() && !gzip_)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Called kxmolostream::GetString without kxmolostream::openstring.");
  writer_state_.reset();  // its closing lines belong to the text
  // Re-layering closes the current gzip member into the memory stream and starts a new one, so the
  // text holds complete gzip data.
  if (gzip_) SetGzip(true, string_.get(), false);
  out = string_->str();
}

void kxmolostream::close() {
  writer_state_.reset();
  kxmolstreambase::close();
  CloseGzip();
  if (OwnsFile()) owned_file_->close();
  else file_->flush();
  // The C library's stdout buffer is flushed as well.
  std::fflush(stdout);
  if (adopted_) {
    adopted_->close();
    adopted_.reset();
    // cur_ returns to file_ only when an adopted stream was closed.
    cur_ = file_;
  }
}

bool kxmolostream::IsGood() const { return CanWrite(cur_); }

kxmolostream& kxmolostream::operator<<(manipulator m) {
  // kxends writes a NUL byte, kxflush flushes, and any other manipulator is treated as an end of
  // line.
  if (m == &KxPlatform::kxends) {
    cur_->put('\0');
  } else if (m == &KxPlatform::kxflush) {
    cur_->flush();
  } else {
    KxPlatform::kxendl(*cur_);
  }
  return *this;
}

}  // namespace KxChem
