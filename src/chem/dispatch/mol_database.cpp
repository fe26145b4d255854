/*
 * Gives indexed, read-only access to molecule records held in one file. Each record is found
 * through a table of byte offsets, and its bytes are read at that offset. The bytes are then
 * parsed through a molecule input stream opened on memory, with one stream per reading thread. The
 * public class forwards to an implementation object that holds the shared record source, the
 * offset table, the deleted bits and the parse settings. The test-only calls fill these fields.
 * Close empties them and deletes only the files that this object created itself.
 */
#include "chem/dispatch/mol_database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/bit_vector.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/platform.h"
#include "system/thread_local.h"

namespace KxChem {

using KxPlatform::kxifstream;
using KxPlatform::kxiofstream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Bit 63 of a stored offset is not part of the position, so every read masks it off before use.
constexpr uint64_t kDbOffsetMask = 0x7FFFFFFFFFFFFFFFull;
// When the parse format equals this number, the database's CSV header is copied into the stream
// before each parse.
constexpr unsigned kDbCSVFormat = 22;

// A file of this process's own in the temporary directory; "" on failure.
// The descriptor is closed at once: the caller reopens the name.
std::string MakeOwnTemporaryFile(const std::string& bytes) {
  // An unset or empty TMPDIR falls back to /tmp.
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kxmoldb-XXXXXX";
  // mkstemp replaces the XXXXXX in `pattern` in place, so after a successful call `pattern` holds
  // the created name.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return "";
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried. A short write only advances `done`.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      // A partial file is removed, so a failed call leaves nothing behind.
      KxPlatform::KxDeleteFile(pattern);
      return "";
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return pattern;
}

}  // namespace

// One record stream per database and reading thread.
struct KxMolDatabaseStream {
  kxmolistream stream;
};

class KxMolDatabaseImpl {
 public:
  explicit KxMolDatabaseImpl(KxMolDatabase* owner) : owner_(owner) {}
  ~KxMolDatabaseImpl() { Close(); }

  // The copy: shares the record source, takes the table, owns no files.
  KxMolDatabaseImpl(KxMolDatabase* owner, const KxMolDatabaseImpl& other)
      : owner_(owner),
        source_(other.source_),
        data_size_(other.data_size_),
        parse_format_(other.parse_format_),
        parse_flavor_(other.parse_flavor_),
        csv_header_(other.csv_header_),
        deleted_(other.deleted_),
        offsets_(other.offsets_) {}

  void Close() {
    // Reset drops only this object's reference to the source. A copy that still holds the source
    // keeps it open.
    source_.reset();
    // The flag is cleared before deleting, so a second Close does not delete the file again.
    if (delete_on_close_) {
      delete_on_close_ = false;
      KxPlatform::KxDeleteFile(temporary_name_);
    }
    temporary_name_.clear();
    data_size_ = 0;
    parse_format_ = 0;
    parse_flavor_ = 0;
    // The scratch file is deleted by name, then its stream is closed and freed.
    if (!second_name_.empty()) {
      KxPlatform::KxDeleteFile(second_name_);
      second_name_.clear();
    }
    if (scratch_) scratch_->close();
    scratch_.reset();
    deleted_ = KxSystem::KxBitVector();
    offsets_.clear();
    // shrink_to_fit returns the table's memory, not just its length.
    offsets_.shrink_to_fit();
    csv_header_.clear();
  }

  // Out of range warns. A deleted index fails silently so that callers can skip it without a
  // message.
  bool RecordOffset(unsigned i, uint64_t& offset) const {
    if (i >= offsets_.size()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Molecule index out of range (%d), should be less than (%lu)",
                              static_cast<int>(i), static_cast<unsigned long>(offsets_.size()));
      return false;
    }
    if (deleted_.IsSet(i)) return false;
    offset = offsets_[i] & kDbOffsetMask;
    return true;
  }

  bool RecordBytes(unsigned i, std::string& bytes) const {
    uint64_t start = 0;
    if (!RecordOffset(i, start)) return false;
    // The record ends where the next record starts, and the last record ends at data_size_. For
    // example, offsets {0,3,6} with size 10 give record 2 the bytes 6 to 10.
    const uint64_t end = i + 1 == offsets_.size() ? data_size_ : offsets_[i + 1] & kDbOffsetMask;
    // The unsigned difference is reinterpreted as signed, so offsets that go backwards show up as
    // negative. For example, offsets {0,6,3} give record 1 the size 3−6 = −3.
    const int64_t size = static_cast<int64_t>(end - start);
    if (size < 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Molecule (%u) size is corrupted (%lld)", i,
                              static_cast<long long>(size));
      return false;
    }
    // The file's current length bounds the allocation: a table that points
    // past the end (a file that shrank) is the stale case, found before any
    // memory is taken for it.
    const uint64_t fileSize = source_ ? source_->Size() : 0;
    // The check is written as size > fileSize − start rather than start + size > fileSize, so a
    // huge size cannot overflow the sum. For example, a data size of 2^62 on a 10-byte file fails
    // here without allocating anything.
    if (!source_ || start > fileSize || static_cast<uint64_t>(size) > fileSize - start)
      return StaleRecord(i);
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
      // Each read asks for at most 2^31−1 bytes.
      const size_t want = std::min<size_t>(bytes.size() - done, 0x7FFFFFFF);
      const int64_t got = source_->ReadAt(bytes.data() + done, want, static_cast<int64_t>(start + done));
      // A read that returns nothing or an error before the record is complete means the file no
      // longer holds the bytes.
      if (got <= 0) return StaleRecord(i);
      done += static_cast<size_t>(got);
    }
    return true;
  }

  [[gnu::cold]] static bool StaleRecord(unsigned i) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxMolDatabase failed to read all the data for index (%u), stale file handle?", i);
    return false;
  }

  bool GetMolecule(KxMolBase& mol, unsigned i) const {
    try {
      std::string bytes;
      if (!RecordBytes(i, bytes)) return false;
      // Each thread gets its own stream from the thread-local store, which lets concurrent
      // GetMolecule calls parse without sharing a stream.
      kxmolistream& stream = streams_.Get().stream;
      if (!stream.openstring(bytes)) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to kxmolistream::openstring on: %s", bytes.c_str());
        return false;
      }
      // The header is set before the format, so the CSV reader sees the database's column names
      // rather than reading a header line from the record.
      if (parse_format_ == kDbCSVFormat) KxGetCSVHeader(stream) = csv_header_;
      stream.SetFormat(parse_format_);
      stream.SetFlavor(parse_format_, parse_flavor_);
      const bool ok = KxReadMolecule(stream, mol);
      // The index is stored even when parsing failed. It is set after the read because the reader
      // may clear the molecule's data.
      mol.SetData<unsigned int>(KxMolDatabase::kIndexTag, i);
      return ok;
    } catch (const std::bad_alloc&) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Not enough memory for KxMolDatabase::GetMolecule to retrieve index %u", i);
    } catch (const std::exception& e) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "KxMolDatabase::GetMolecule(): %s", e.what());
    }
    return false;
  }

  KxMolDatabase* owner_;
  // Shared with copies, so that a copy never reads a closed source.
  std::shared_ptr<kxifstream> source_;
  std::string temporary_name_;
  bool delete_on_close_ = false;
  uint64_t data_size_ = 0;
  KxPlatform::KxThreadLocal<KxMolDatabaseStream> streams_;
  unsigned parse_format_ = 14;
  unsigned parse_flavor_ = KxDefaultIFlavor(14);
  std::vector<std::string> csv_header_;
  KxGraphMol scratch_mol_;
  std::string second_name_;
  std::unique_ptr<kxiofstream> scratch_;
  KxSystem::KxBitVector deleted_;
  std::vector<uint64_t> offsets_;
};

// The implementation keeps a back-pointer to this owner.
KxMolDatabase::KxMolDatabase() : impl_(std::make_unique<KxMolDatabaseImpl>(this)) {}

KxMolDatabase::KxMolDatabase(const KxMolDatabase& other)
    : KxBase(other), impl_(std::make_unique<KxMolDatabaseImpl>(this, *other.impl_)) {}

KxMolDatabase::~KxMolDatabase() = default;

void KxMolDatabase::Clear() {
  KxBase::Clear();
  impl_->Close();
}

KxSystem::KxBase* KxMolDatabase::CreateCopy() const { return new KxMolDatabase(*this); }

bool KxMolDatabase::GetMolecule(KxMolBase& mol, unsigned i) const { return impl_->GetMolecule(mol, i); }

// Deleted records are still counted.
size_t KxMolDatabase::NumRecords() const { return impl_->offsets_.size(); }

bool KxMolDatabase::OpenBytesForTesting(const std::string& bytes, std::vector<uint64_t> offsets) {
  // Any previous source and any files this object owns are released first.
  impl_->Close();
  const std::string name = MakeOwnTemporaryFile(bytes);
  if (name.empty()) return false;
  impl_->temporary_name_ = name;
  impl_->delete_on_close_ = true;
  auto source = std::make_shared<kxifstream>(name.c_str());
  // On this failure the temporary file is already recorded for deletion, so a later Close still
  // removes it.
  if (source->fd() < 0) return false;
  impl_->source_ = std::move(source);
  impl_->offsets_ = std::move(offsets);
  impl_->data_size_ = bytes.size();
  impl_->parse_format_ = 14;
  impl_->parse_flavor_ = KxDefaultIFlavor(14);
  return true;
}

void KxMolDatabase::SetOffsetsForTesting(std::vector<uint64_t> offsets, uint64_t dataSize) {
  impl_->offsets_ = std::move(offsets);
  impl_->data_size_ = dataSize;
}

void KxMolDatabase::SetDeletedForTesting(unsigned i) {
  // The bit vector grows to i+1 bits on demand, so any index can be marked.
  if (impl_->deleted_.GetSize() <= i) impl_->deleted_.SetSize(i + 1);
  impl_->deleted_.SetBit(i);
}

void KxMolDatabase::SetParseFormatForTesting(unsigned format, unsigned flavor) {
  impl_->parse_format_ = format;
  impl_->parse_flavor_ = flavor;
}

void KxMolDatabase::SetCSVHeaderForTesting(std::vector<std::string> header) { impl_->csv_header_ = std::move(header); }

std::string KxMolDatabase::OpenScratchFileForTesting() {
  const std::string name = MakeOwnTemporaryFile("");
  if (name.empty()) return "";
  // An earlier scratch file is deleted by name before it is replaced. Assigning scratch_ below
  // destroys the old stream.
  if (!impl_->second_name_.empty()) KxPlatform::KxDeleteFile(impl_->second_name_);
  impl_->second_name_ = name;
  impl_->scratch_ = std::make_unique<kxiofstream>();
  impl_->scratch_->Open(name.c_str());
  return name;
}

std::string KxMolDatabase::TemporaryFileNameForTesting() const { return impl_->temporary_name_; }

}  // namespace KxChem
