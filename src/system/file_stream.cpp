#include "system/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <utility>

#include "system/platform.h"
#include "system/spare_block.h"

namespace KxPlatform {

namespace {

int64_t ReadAtDescriptor(int32_t fd, void* buffer, size_t n, int64_t where) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (n > static_cast<size_t>(INT32_MAX)) n = INT32_MAX;
  ssize_t r;
  do {
    r = ::pread(fd, buffer, n, static_cast<off_t>(where));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    errno = EIO;
    return -1;
  }
  return r;
}

}  // namespace

// ---------------------------------------------------------------- kxifstream

void* kxifstream::operator new(size_t size) { return KxSystem::KxSpareBlock<kxifstream>::New(size); }

void kxifstream::operator delete(void* p, size_t size) { KxSystem::KxSpareBlock<kxifstream>::Delete(p, size); }

kxifstream::kxifstream() = default;

kxifstream::kxifstream(const char* name) { open(name); }

kxifstream::kxifstream(int32_t fd) {
  if (fd >= 0) {
    fd_ = fd;
    end_flag_ = false;
  }
}

kxifstream::~kxifstream() { close(); }

bool kxifstream::Open(const char* name) {
  struct stat st;
  fd_ = KxOpenFile(name, O_RDONLY, 0, &st);
  open_size_ = fd_ != -1 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  fd_offset_ = 0;
  at_open_end_ = false;
  return fd_ != -1;
}

bool kxifstream::Close() {
  if (fd_ == 0) return false;  // standard input stays attached
  if (fd_ > 2) ::close(fd_);
  fd_ = -1;
  open_size_ = -1;
  at_open_end_ = false;
  end_flag_ = true;
  return true;
}

bool kxifstream::Fill() {
  // Once a read has met the end, the readers' further probes (one per layer
  // and record boundary) cost no system call each; Seek or ClearEndFlag
  // asks the descriptor again.
  if (fd_ < 0 || end_flag_) return false;
  ssize_t r = 0;
  // A short read that ended a regular file where its length stood at the
  // open found the end already: a small file costs one read, not two. Only
  // a regular file qualifies (a pipe or terminal gives short reads at any
  // time), and only at that exact length, so a file that has grown since
  // (or a /proc file, which tells no length) is asked again as before.
  if (!std::exchange(at_open_end_, false)) {
    do {
      r = ::read(fd_, buf_, kBufferSize);
    } while (r < 0 && errno == EINTR);
  }
  if (r > 0) {
    offset_ += cur_ - beg_;
    cur_ = beg_ = buf_;
    end_ = buf_ + r;
    fd_offset_ += r;
    at_open_end_ = static_cast<size_t>(r) < kBufferSize && fd_offset_ == open_size_;
    return true;
  }
  // End of file, or a read error taken as one.
  cur_ = end_ = beg_ = buf_;
  offset_ = 0;
  end_flag_ = true;
  return false;
}

bool kxifstream::Seek(int64_t where) {
  if (fd_ <= 0) return false;
  if (::lseek(fd_, static_cast<off_t>(where), SEEK_SET) < 0) return false;
  at_open_end_ = false;
  fd_offset_ = where;
  offset_ = where;
  cur_ = end_ = beg_ = buf_;
  end_flag_ = false;
  return Fill();
}

uint64_t kxifstream::Size() {
  if (fd_ <= 0) return 0;
  // The descriptor is put back where it was, so the buffer stays valid and
  // reading goes on without a reload.
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  const off_t length = ::lseek(fd_, 0, SEEK_END);
  if (here >= 0) ::lseek(fd_, here, SEEK_SET);
  size_ = length < 0 ? 0 : static_cast<uint64_t>(length);
  size_known_ = true;
  return size_;
}

int64_t kxifstream::ReadAt(void* buffer, size_t n, int64_t where) { return ReadAtDescriptor(fd_, buffer, n, where); }

// ---------------------------------------------------------------- kxofstream

kxofstream::kxofstream() : kxostream(ClosedTag{}) {}

kxofstream::kxofstream(int32_t fd) : kxostream(ClosedTag{}) {
  if (fd >= 0) {
    fd_ = fd;
    OpenBuffer();
  }
}

kxofstream::kxofstream(const char* name) : kxostream(ClosedTag{}) { open(name); }

kxofstream::~kxofstream() {
  try {
    close();
  } catch (const KxIOError& e) {
    kxstderr << "Caught KxIOError during kxofstream destruction: " << e.what() << kxendl;
  }
}

bool kxofstream::Open(const char* name) {
  if (name == nullptr) {
    fd_ = -1;
    return false;
  }
  fd_ = KxOpenFile(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  return fd_ != -1;
}

void kxofstream::Close() {
  if (fd_ > 2) ::close(fd_);
  fd_ = -1;
  end_flag_ = true;
}

bool kxofstream::Flush() {
  if (fd_ < 0) return false;
  const unsigned char* p = beg_;
  size_t left = static_cast<size_t>(cur_ - beg_);
  // write(2) may take part of the bytes (pipes, signals); only a real
  // refusal is a short write.
  while (left > 0) {
    const ssize_t w = ::write(fd_, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (left > 0) end_flag_ = true;
  offset_ += cur_ - beg_;
  cur_ = beg_;
  return !end_flag_;
}

// ---------------------------------------------------------------- kxiofstream

kxiofstream::~kxiofstream() { close(); }

bool kxiofstream::Open(const char* name) {
  if (name == nullptr) {
    fd_ = -1;
    return false;
  }
  fd_ = KxOpenFile(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
  return fd_ != -1;
}

int64_t kxiofstream::ReadAt(void* buffer, size_t n, int64_t where) { return ReadAtDescriptor(fd_, buffer, n, where); }

// ---------------------------------------------------------------- kxiwrapperstream

kxiwrapperstream::kxiwrapperstream(kxistream* inner, bool owns) { open(inner, owns); }

kxiwrapperstream::~kxiwrapperstream() { Detach(); }

void kxiwrapperstream::Detach() {
  if (inner_ != nullptr) {
    Finish();
    if (owns_) delete inner_;
  }
  inner_ = nullptr;
  owns_ = false;
  ResetBuffer();
}

bool kxiwrapperstream::open(kxistream* inner, bool owns) {
  if (inner != inner_) {
    Detach();
    inner_ = inner;
    owns_ = owns;
  }
  if (inner_ != nullptr) {
    if (inner_->Exhausted()) return !end_flag_;
    end_flag_ = !OnOpen(inner_);
  }
  return !end_flag_;
}

bool kxiwrapperstream::Open(const char*) { return false; }

bool kxiwrapperstream::Close() {
  Detach();
  return true;
}

void kxiwrapperstream::Finish() {}
bool kxiwrapperstream::OnOpen(kxistream*) { return true; }

bool kxiwrapperstream::Fill() {
  if (inner_ == nullptr) return false;
  const size_t k = inner_->read(buf_, kBufferSize);
  offset_ += cur_ - beg_;
  cur_ = beg_ = buf_;
  if (k > 0) {
    end_ = buf_ + k;
    return true;
  }
  end_ = buf_;
  end_flag_ = true;
  return false;
}

bool kxiwrapperstream::Seek(int64_t where) {
  if (inner_ == nullptr) return false;
  const int64_t at = inner_->BufferOffset();
  const int64_t held = inner_->BufferEnd() - inner_->BufferBegin();
  if (where >= at && where < at + held) {
    inner_->SetBufferCursor(inner_->BufferBegin() + (where - at));
    inner_->ClearEndFlag();
  } else if (!inner_->Seek(where)) {
    return false;
  }
  offset_ = where;
  cur_ = end_ = beg_ = buf_;
  end_flag_ = false;
  return Fill();
}

uint64_t kxiwrapperstream::Size() {
  if (inner_ == nullptr) return 0;
  return inner_->SizeKnown() ? inner_->KnownSize() : inner_->Size();
}

// ---------------------------------------------------------------- kxowrapperstream

kxowrapperstream::kxowrapperstream(kxostream* inner, bool owns) : kxostream(ClosedTag{}) { open(inner, owns); }

kxowrapperstream::~kxowrapperstream() {
  try {
    close();
  } catch (const KxIOError& e) {
    kxstderr << "Caught KxIOError during kxowrapperstream destruction: " << e.what() << kxendl;
  }
}

bool kxowrapperstream::open(kxostream* inner, bool owns) {
  if (inner == inner_) return !end_flag_;
  // Bytes already written belong to the previous destination: deliver them
  // before it is detached rather than dropping them.
  if (inner_ != nullptr && cur_ != beg_) Flush();
  Close();
  inner_ = inner;
  owns_ = owns;
  inner_failed_ = false;
  if (inner_ != nullptr) {
    if (inner_->Exhausted()) return !end_flag_;
    OpenBuffer();
    end_flag_ = !OnOpen(inner_);
  }
  return !end_flag_;
}

bool kxowrapperstream::Open(const char*) { return false; }

void kxowrapperstream::Close() {
  if (inner_ != nullptr) {
    Finish();
    // Bytes still held by the inner stream go out here; on a full disk this
    // is the only place the loss shows.
    if (!inner_->Flush()) inner_failed_ = true;
    if (owns_) delete inner_;
  }
  inner_ = nullptr;
  owns_ = false;
  ResetBuffer();
}

void kxowrapperstream::Finish() {}
bool kxowrapperstream::OnOpen(kxostream*) { return true; }

bool kxowrapperstream::Flush() {
  if (inner_ == nullptr) return false;
  const size_t n = static_cast<size_t>(cur_ - beg_);
  const bool wrote = n == 0 || inner_->write(beg_, n) == n;
  const bool flushed = inner_->Flush();
  offset_ += static_cast<int64_t>(n);
  cur_ = beg_;
  if (!(wrote && flushed)) inner_failed_ = true;
  return wrote && flushed;
}

bool kxowrapperstream::failed() const { return inner_failed_; }

bool kxowrapperstream::Seek(int64_t where) {
  if (inner_ == nullptr) return false;
  Flush();
  // Only bytes the inner stream really holds count as inside its buffer;
  // placing its cursor past them would later emit unwritten buffer bytes.
  const int64_t at = inner_->BufferOffset();
  const int64_t held = inner_->BufferCursor() - inner_->BufferBegin();
  if (where >= at && where <= at + held) {
    inner_->SetBufferCursor(inner_->BufferBegin() + (where - at));
    inner_->ClearEndFlag();
  } else if (!inner_->Seek(where)) {
    return false;
  }
  offset_ = where;
  return true;
}

uint64_t kxowrapperstream::Size() {
  if (inner_ == nullptr) return 0;
  return inner_->SizeKnown() ? inner_->KnownSize() : inner_->Size();
}

// ---------------------------------------------------------------- standard streams

namespace {

// Raw storage that is constant-initialised, so the references below are
// valid before any initialiser runs; the streams in it are built and
// destroyed by KxStdStreamsInit.
template <class T>
union StreamSlot {
  constexpr StreamSlot() : none() {}
  ~StreamSlot() {}
  char none;
  T stream;
};

constinit StreamSlot<kxifstream> g_stdin;
constinit StreamSlot<kxofstream> g_stdout;
constinit StreamSlot<kxofstream> g_stderr;
// Static initialisation and destruction run on one thread (under the
// loader's lock for a shared library), so a plain counter is enough.
constinit int g_std_users = 0;

}  // namespace

constinit kxifstream& kxstdin = g_stdin.stream;
constinit kxofstream& kxstdout = g_stdout.stream;
constinit kxofstream& kxstderr = g_stderr.stream;

KxStdStreamsInit::KxStdStreamsInit() {
  if (g_std_users++ == 0) {
    // Binary mode has no meaning here: bytes pass through untranslated.
    ::new (&g_stdin.stream) kxifstream(int32_t{0});
    new (&g_stdout.stream) kxofstream(int32_t{1});
    new (&g_stderr.stream) kxofstream(int32_t{2});
  }
}

KxStdStreamsInit::~KxStdStreamsInit() {
  if (--g_std_users == 0) {
    g_stderr.stream.~kxofstream();
    g_stdout.stream.~kxofstream();
    g_stdin.stream.~kxifstream();
  }
}

}  // namespace KxPlatform
