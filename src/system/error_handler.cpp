#include "system/error_handler.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/file_stream.h"

namespace KxSystem {

// Messages issued while the process ends.
//
// The holder is made first at load (priority 101, ahead of every ordinary
// initialiser, the standard streams included), so it is destroyed last, after
// kxstderr. Three things are kept from crashing or hanging:
//   - kxstderr is already destroyed. The first KxErrorExitWatch, made after
//     the standard streams, registers an exit function; exit functions run in
//     reverse order of registration, so it runs before the streams go and
//     retires kxstderr: later messages go straight to descriptor 2.
//   - the holder is destroyed. Its pointer is cleared first; messages seen
//     with a null pointer go to descriptor 2 as well.
//   - the main thread's thread-local storage is gone (it goes first at exit):
//     KxThreadLocal keeps late thresholds in the holder itself.
// A fatal or usage message while the process is already ending (after the
// exit watch ran, without a handler, or from the exit handlers of an earlier
// fatal message) ends it with _exit: calling exit again from an exit
// function is undefined.
namespace {

std::atomic<bool> g_exit_started{false};
std::atomic<bool> g_ending{false};
std::once_flag g_exit_armed;

void OnExit() { g_exit_started.store(true, std::memory_order_release); }

bool ExitStarted() { return g_exit_started.load(std::memory_order_acquire); }

[[noreturn]] void EndProcess(int status) {
  if (ExitStarted() || g_ending.exchange(true)) _exit(status);
  std::exit(status);
}

void WriteAll(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(2, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// The same line as the stream path writes, as one write() on descriptor 2.
void WriteLineToDescriptor(uint32_t level, const std::string& text) {
  std::string line;
  switch (level) {
    case KxErrorLevel::Debug: line = "Debug: "; break;
    case KxErrorLevel::Detail:
    case KxErrorLevel::Info: break;
    case KxErrorLevel::Warning: line = "Warning: "; break;
    case KxErrorLevel::Fatal: line = "Fatal: "; break;
    case KxErrorLevel::Usage: line = "Usage: "; break;
    case KxErrorLevel::Silent: return;
    default: line = "Unknown Error Level(" + std::to_string(level) + "): "; break;
  }
  line.append(text.c_str());  // stops at the first NUL, as the stream does
  line.push_back('\n');
  WriteAll(line.data(), line.size());
}

// Handler gone: no thresholds or counters any more; the default threshold
// and the abort flag's lifelong value decide.
void MessageWithoutHandler(uint32_t level, const std::string& text) {
  if (level >= KxErrorLevel::Info) {
    if (level == KxErrorLevel::Error) level = KxErrorLevel::Fatal;
    WriteLineToDescriptor(level, text);
  }
  if (level == KxErrorLevel::Fatal) _exit(1);
  if (level == KxErrorLevel::Usage) _exit(0);
}

void Dispatch(KxErrorHandler& h, uint32_t level, const std::string& text) {
  if (KxErrorHandlerImplBase* impl = h.GetImpl())
    impl->Message(level, text);
  else
    MessageWithoutHandler(level, text);
}

void FormatAndDispatch(KxErrorHandler& h, uint32_t level, const char* format, va_list args) {
  char buffer[8192];
  buffer[0] = '\0';
  // A longer text is cut to 8191 characters plus the NUL.
  if (format != nullptr && std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = '\0';
  Dispatch(h, level, std::string(buffer));
}

}  // namespace

// ---- KxErrorHandlerImplBase

KxErrorHandlerImplBase::KxErrorHandlerImplBase() {
  for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
}

KxErrorHandlerImplBase::KxErrorHandlerImplBase(const KxErrorHandlerImplBase& other)
    : abort_(other.GetAbort()) {
  for (int i = 0; i < 9; ++i) counts_[i].store(other.counts_[i].load(std::memory_order_relaxed));
  level_.Get().level = other.GetLevel();
}

KxErrorHandlerImplBase::~KxErrorHandlerImplBase() = default;

bool KxErrorHandlerImplBase::GetAbort() const { return abort_.load(std::memory_order_acquire); }

uint32_t KxErrorHandlerImplBase::GetLevel() const { return level_.Get().level; }

uint32_t KxErrorHandlerImplBase::GetCount(uint32_t level) const {
  if (level == 0) {
    uint32_t sum = 0;
    for (int i = 1; i <= 8; ++i) sum += counts_[i].load(std::memory_order_relaxed);
    return sum;
  }
  return counts_[level <= 8 ? level : 0].load(std::memory_order_relaxed);
}

bool KxErrorHandlerImplBase::SetAbort(bool abort) { return abort_.exchange(abort, std::memory_order_acq_rel); }

void KxErrorHandlerImplBase::SetLevel(uint32_t level) { level_.Get().level = level; }

void KxErrorHandlerImplBase::IncrementCount(uint32_t level) {
  counts_[level <= 8 ? level : 0].fetch_add(1, std::memory_order_relaxed);
}

void KxErrorHandlerImplBase::ClearCounts() {
  for (int i = 1; i <= 8; ++i) counts_[i].store(0, std::memory_order_relaxed);
}

// ---- KxErrorHandlerStreamImpl

// Null stands for kxstderr, looked up at each message: at load the stream
// (and possibly the reference naming it) is not made yet.
KxErrorHandlerStreamImpl::KxErrorHandlerStreamImpl() : out_(nullptr) {}

KxErrorHandlerStreamImpl::KxErrorHandlerStreamImpl(KxPlatform::kxostream* out) : out_(out) {}

KxPlatform::kxostream* KxErrorHandlerStreamImpl::GetStream() const {
  return out_ != nullptr ? out_ : &KxPlatform::kxstderr;
}

KxErrorHandlerStreamImpl::KxErrorHandlerStreamImpl(const KxErrorHandlerStreamImpl& other)
    : KxErrorHandlerImplBase(other), out_(other.out_) {}

KxErrorHandlerStreamImpl::~KxErrorHandlerStreamImpl() = default;

KxErrorHandlerImplBase* KxErrorHandlerStreamImpl::CreateCopy() const { return new KxErrorHandlerStreamImpl(*this); }

void KxErrorHandlerStreamImpl::Message(uint32_t level, const std::string& text) {
  if (level >= GetLevel()) {
    if (level == KxErrorLevel::Error) level = GetAbort() ? KxErrorLevel::Fatal : KxErrorLevel::Warning;
    std::scoped_lock lock(mutex_);
    KxPlatform::kxostream* stream = GetStream();
    const bool retired = stream == &KxPlatform::kxstderr && ExitStarted();
    if (retired) {
      WriteLineToDescriptor(level, text);
    } else if (level != KxErrorLevel::Silent) {
      KxPlatform::kxostream& out = *stream;
      switch (level) {
        case KxErrorLevel::Debug: out << "Debug: "; break;
        case KxErrorLevel::Detail:
        case KxErrorLevel::Info: break;
        case KxErrorLevel::Warning: out << "Warning: "; break;
        case KxErrorLevel::Fatal: out << "Fatal: "; break;
        case KxErrorLevel::Usage: out << "Usage: "; break;
        default: out << "Unknown Error Level(" << static_cast<unsigned int>(level) << "): "; break;
      }
      out << text << KxPlatform::kxendl;
    }
    IncrementCount(level);
  }
  if (level == KxErrorLevel::Fatal) EndProcess(1);
  if (level == KxErrorLevel::Usage) EndProcess(0);
}

// ---- KxErrorHandler

KxErrorHandler::KxErrorHandler(KxErrorHandlerImplBase* impl, bool owns) : impl_(impl), owns_(owns) {}

KxErrorHandler::~KxErrorHandler() {
  KxErrorHandlerImplBase* impl = impl_.exchange(nullptr, std::memory_order_acq_rel);
  if (owns_) delete impl;
}

void KxErrorHandler::Debug(KxErrorHandler& h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDispatch(h, KxErrorLevel::Debug, format, args);
  va_end(args);
}

void KxErrorHandler::Detail(KxErrorHandler& h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDispatch(h, KxErrorLevel::Detail, format, args);
  va_end(args);
}

void KxErrorHandler::Warning(KxErrorHandler& h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDispatch(h, KxErrorLevel::Warning, format, args);
  va_end(args);
}

void KxErrorHandler::Error(KxErrorHandler& h, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndDispatch(h, KxErrorLevel::Error, format, args);
  va_end(args);
}

void KxErrorHandler::WarningText(KxErrorHandler& h, const std::string& text) {
  Dispatch(h, KxErrorLevel::Warning, text);
}

void KxErrorHandler::Message(KxErrorHandler& h, uint32_t level, const std::string& text) { Dispatch(h, level, text); }

uint32_t KxErrorHandler::GetLevel(KxErrorHandler& h) {
  KxErrorHandlerImplBase* impl = h.GetImpl();
  return impl ? impl->GetLevel() : static_cast<uint32_t>(KxErrorLevel::Info);
}

void KxErrorHandler::SetLevel(KxErrorHandler& h, uint32_t level) {
  if (KxErrorHandlerImplBase* impl = h.GetImpl()) impl->SetLevel(level);
}

KxErrorExitWatch::KxErrorExitWatch() {
  std::call_once(g_exit_armed, [] { std::atexit(&OnExit); });
}

// Before every ordinary initialiser of the library (the standard streams
// among them); only the address of kxstderr is taken here.
__attribute__((init_priority(101))) KxErrorHandler KxGlobalErrorHandler(new KxErrorHandlerStreamImpl(), true);

}  // namespace KxSystem
