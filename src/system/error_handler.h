#pragma once
// Leveled messages on the toolkit's standard error stream.
//
// Every part of the toolkit reports problems through the process-wide holder
// `KxGlobalErrorHandler`:
//
//   KxErrorHandler::Warning(KxGlobalErrorHandler, "Format %s was not readable.", name);
//
// A message is printed with a prefix chosen by its level, counted, and - for
// the fatal and usage levels - ends the process. Each thread has its own
// threshold (3 by default): messages below it are neither printed nor counted.
// Data from outside (titles, tags, file text) is never a format string: pass
// it as a "%s" argument or through `WarningText`.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "system/file_stream.h"  // first: the standard streams exist before the exit watch below
#include "system/thread_local.h"

namespace KxSystem {

// Message levels. A thread's threshold is one of these too.
namespace KxErrorLevel {
enum Level : uint32_t {
  Debug = 1,
  Detail = 2,
  Info = 3,
  Warning = 4,
  Error = 5,  // printed and handled as Fatal while the abort flag is set (always)
  Fatal = 6,  // ends the process with status 1, even below the threshold
  Usage = 7,  // ends the process with status 0, even below the threshold
  Silent = 8  // never printed; counted when it reaches the threshold
};
}  // namespace KxErrorLevel

// A thread's threshold, created as 3 (Info) on the thread's first use.
struct KxDefaultErrorLevel {
  uint32_t level = KxErrorLevel::Info;
};

// Abstract handler: per-thread thresholds, counters per level and the abort
// flag. Counters are indexed by level; index 0 collects levels above 8.
// All operations are thread-safe.
class KxErrorHandlerImplBase {
 public:
  KxErrorHandlerImplBase();
  virtual ~KxErrorHandlerImplBase();

  virtual bool GetAbort() const;
  // The calling thread's threshold.
  virtual uint32_t GetLevel() const;
  // GetCount(0) is the sum of the counters of levels 1 to 8; 1 to 8 give that
  // level's counter; any higher level reads counter 0.
  virtual uint32_t GetCount(uint32_t level) const;
  // Returns the previous value.
  virtual bool SetAbort(bool abort);
  // Sets the calling thread's threshold.
  virtual void SetLevel(uint32_t level);
  // Levels above 8 count in counter 0.
  virtual void IncrementCount(uint32_t level);
  // Zeroes the counters of levels 1 to 8; counter 0 is kept.
  virtual void ClearCounts();
  virtual void Message(uint32_t level, const std::string& text) = 0;
  // A new handler (caller owns) with this one's counters and abort flag; in it
  // the calling thread's threshold equals this handler's for that thread,
  // other threads start at 3.
  virtual KxErrorHandlerImplBase* CreateCopy() const = 0;

 protected:
  // For CreateCopy of derived classes: see CreateCopy.
  KxErrorHandlerImplBase(const KxErrorHandlerImplBase& other);
  KxErrorHandlerImplBase& operator=(const KxErrorHandlerImplBase&) = delete;

 private:
  KxPlatform::KxThreadLocal<KxDefaultErrorLevel> level_;
  std::atomic<uint32_t> counts_[9];
  std::atomic<bool> abort_{true};
};

// The installed handler: writes each message as one line on a stream that it
// does not own (by default `KxPlatform::kxstderr`), serialised by its mutex,
// and flushes after every message.
class KxErrorHandlerStreamImpl : public KxErrorHandlerImplBase {
 public:
  // Writes to kxstderr.
  KxErrorHandlerStreamImpl();
  // Writes to `out` (kxstderr when null), which must outlive the handler.
  explicit KxErrorHandlerStreamImpl(KxPlatform::kxostream* out);
  ~KxErrorHandlerStreamImpl() override;

  // Prints (when `level` reaches the thread's threshold) and counts the
  // message, then ends the process for levels 6 (status 1) and 7 (status 0),
  // whether or not it was printed. Level 5 becomes 6 while the abort flag is
  // set, 4 otherwise. Text after a NUL byte is not printed.
  void Message(uint32_t level, const std::string& text) override;
  KxErrorHandlerImplBase* CreateCopy() const override;

  KxPlatform::kxostream* GetStream() const;

 private:
  KxErrorHandlerStreamImpl(const KxErrorHandlerStreamImpl& other);

  KxPlatform::kxostream* out_;  // null: kxstderr
  std::mutex mutex_;
};

// The holder passed to every message function.
class KxErrorHandler {
 public:
  // Takes ownership of `impl` when `owns` is set.
  KxErrorHandler(KxErrorHandlerImplBase* impl, bool owns);
  // Clears the pointer first (later messages go straight to descriptor 2),
  // then deletes the handler when owned.
  ~KxErrorHandler();
  KxErrorHandler(const KxErrorHandler&) = delete;
  KxErrorHandler& operator=(const KxErrorHandler&) = delete;

  // printf-style messages at levels 1, 2, 4 and 5. The text is formatted into
  // an 8192-byte buffer: up to 8191 characters arrive whole, longer texts are
  // cut to their first 8191. Nothing is returned; callers fail on their own.
  static void Debug(KxErrorHandler& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void Detail(KxErrorHandler& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
  static void Warning(KxErrorHandler& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Level 5: ends the process with status 1. Never reached from outside input.
  static void Error(KxErrorHandler& h, const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Level-4 message with `text` as it is (no formatting).
  static void WarningText(KxErrorHandler& h, const std::string& text);
  // Any level, text as it is.
  static void Message(KxErrorHandler& h, uint32_t level, const std::string& text);
  // The calling thread's threshold, and setting it. To keep a computation
  // quiet, save GetLevel, raise it (to 5, say), and set the saved value back.
  static uint32_t GetLevel(KxErrorHandler& h);
  static void SetLevel(KxErrorHandler& h, uint32_t level);

  // The installed handler; null once the holder has been destroyed.
  KxErrorHandlerImplBase* GetImpl() const { return impl_.load(std::memory_order_acquire); }

 private:
  std::atomic<KxErrorHandlerImplBase*> impl_;
  bool owns_;
};

// The process-wide holder, filled while the library loads, before the
// standard streams are made, and emptied at exit after they are gone.
extern KxErrorHandler KxGlobalErrorHandler;

// Made in every file that includes this header, after that file's set-up of
// the standard streams. The first one registers an exit function that runs
// before the standard streams are destroyed and sends later messages (from
// static destructors) straight to descriptor 2.
class KxErrorExitWatch {
 public:
  KxErrorExitWatch();
};
static const KxErrorExitWatch kx_error_exit_watch;

// Saves the calling thread's threshold, sets `level`, and restores the saved
// value on destruction.
class KxErrorLevelScope {
 public:
  KxErrorLevelScope(KxErrorHandler& h, uint32_t level)
      : h_(h), saved_(KxErrorHandler::GetLevel(h)) {
    KxErrorHandler::SetLevel(h, level);
  }
  ~KxErrorLevelScope() { KxErrorHandler::SetLevel(h_, saved_); }
  KxErrorLevelScope(const KxErrorLevelScope&) = delete;
  KxErrorLevelScope& operator=(const KxErrorLevelScope&) = delete;

 private:
  KxErrorHandler& h_;
  uint32_t saved_;
};

}  // namespace KxSystem
