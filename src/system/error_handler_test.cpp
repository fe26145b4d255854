/*
 * Tests the leveled message handler and the per-thread storage its thresholds live in. Most cases
 * use a private handler that writes into memory; a few use the process-wide holder with stderr
 * captured, so they compare count differences rather than absolute counts. Death tests run the
 * process-ending levels in a child process and check its exit status and stderr. The last tests
 * check that each thread gets its own instance, freed when either the thread or the holder ends.
 */
#include "system/error_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/byte_stream.h"
#include "system/thread_local.h"
#include "test_support.h"

namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxErrorHandlerStreamImpl;
using KxSystem::KxGlobalErrorHandler;
using testing::HasSubstr;
using testing::Not;

// A handler of its own writing into memory, so that counts and output start
// from nothing.
struct MemoryHandler {
  KxPlatform::kxosstream out;
  KxErrorHandlerStreamImpl impl{&out};
  // Members are destroyed in reverse order, so the non-owning holder clears its pointer before the
  // handler and stream it points at are destroyed.
  KxErrorHandler holder{&impl, false};
  std::string Take() {
    std::string s = out.str();
    out.clear();
    return s;
  }
};

TEST(ErrorHandler, WarningPrintsOneLineAndCountsAtDefaultThreshold) {
  KxSystem::KxErrorHandlerImplBase& impl = *KxGlobalErrorHandler.GetImpl();
  ASSERT_EQ(KxErrorHandler::GetLevel(KxGlobalErrorHandler), 3u);
  // The global handler's counters are shared with every other test, so only the increase is
  // checked.
  const uint32_t warnings = impl.GetCount(4), debugs = impl.GetCount(1);
  kxtest::StderrCapture err;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "x %d", 5);
  // Levels 1 and 2 fall below the default threshold 3: neither printed nor counted.
  KxErrorHandler::Debug(KxGlobalErrorHandler, "hidden %d", 1);
  KxErrorHandler::Detail(KxGlobalErrorHandler, "hidden %d", 2);
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Warning: x 5"});
  EXPECT_EQ(impl.GetCount(4), warnings + 1);
  EXPECT_EQ(impl.GetCount(1), debugs);
}

TEST(ErrorHandler, EachLevelHasItsPrefix) {
  struct Case {
    uint32_t level;
    const char* out;
  };
  // Levels 5, 6 and 7 are left out: with the abort flag set, 5 becomes 6, and both 6 and 7 end the
  // process. Level 8 prints nothing, and 0 and anything above 8 take the unknown-level prefix.
  const Case cases[] = {
      {1, "Debug: t\n"},  {2, "t\n"}, {3, "t\n"}, {4, "Warning: t\n"}, {8, ""},
      {0, "Unknown Error Level(0): t\n"},  {9, "Unknown Error Level(9): t\n"},
      {12, "Unknown Error Level(12): t\n"}, {4294967295u, "Unknown Error Level(4294967295): t\n"},
  };
  MemoryHandler h;
  // Threshold 0 lets every level through, level 0 included.
  KxErrorHandler::SetLevel(h.holder, 0);
  for (const Case& c : cases) {
    KxErrorHandler::Message(h.holder, c.level, "t");
    EXPECT_EQ(h.Take(), c.out) << "level " << c.level;
  }
}

TEST(ErrorHandler, TextStopsAtNulAndIsNeverAFormat) {
  MemoryHandler h;
  KxErrorHandler::Message(h.holder, 4, std::string("ab\0cd", 5));
  EXPECT_EQ(h.Take(), "Warning: ab\n");
  // WarningText goes straight to Dispatch without vsnprintf, so the percent signs are printed as
  // they are.
  KxErrorHandler::WarningText(h.holder, "%s%n%d 100%");
  EXPECT_EQ(h.Take(), "Warning: %s%n%d 100%\n");
}

TEST(ErrorHandler, CountsPerLevelWithCounterZeroApart) {
  MemoryHandler h;
  KxSystem::KxErrorHandlerImplBase& impl = h.impl;
  KxErrorHandler::SetLevel(h.holder, 1);
  // Counters end as 1:1, 2:1, 3:1, 4:2, 8:1 and 0:2 (from 12 and 9). Summing 1 to 8 gives 6, and
  // levels 12 and 100 both read counter 0.
  for (uint32_t level : {1u, 2u, 3u, 4u, 4u, 8u, 12u, 9u}) KxErrorHandler::Message(h.holder, level, "m");
  EXPECT_EQ(impl.GetCount(4), 2u);
  EXPECT_EQ(impl.GetCount(8), 1u);
  EXPECT_EQ(impl.GetCount(0), 6u);  // levels 1 to 8 only
  EXPECT_EQ(impl.GetCount(12), 2u);
  EXPECT_EQ(impl.GetCount(100), 2u);

  impl.ClearCounts();
  EXPECT_EQ(impl.GetCount(0), 0u);
  EXPECT_EQ(impl.GetCount(4), 0u);
  // ClearCounts leaves counter 0 alone, so the two out-of-range messages still show.
  EXPECT_EQ(impl.GetCount(12), 2u);

  // Below the threshold: neither printed nor counted; level 8 likewise.
  h.Take();
  // With threshold 9, levels 8 and 4 are both below it, and the counters stay at the zero left by
  // ClearCounts.
  KxErrorHandler::SetLevel(h.holder, 9);
  KxErrorHandler::Message(h.holder, 8, "quiet");
  KxErrorHandler::Warning(h.holder, "quiet");
  EXPECT_EQ(impl.GetCount(0), 0u);
  EXPECT_EQ(h.Take(), "");
}

TEST(ErrorHandler, FormattedTextKeeps8191Characters) {
  MemoryHandler h;
  const std::string fits(8191, 'a');
  // 8191 characters plus the NUL fill the 8192-byte buffer exactly; the next case loses the
  // trailing "cdefg".
  KxErrorHandler::Warning(h.holder, "%s", fits.c_str());
  EXPECT_EQ(h.Take(), "Warning: " + fits + "\n");
  const std::string longer = std::string(8191, 'b') + "cdefg";
  KxErrorHandler::Warning(h.holder, "%s", longer.c_str());
  EXPECT_EQ(h.Take(), "Warning: " + std::string(8191, 'b') + "\n");
}

TEST(ErrorHandler, ErrorBelowThresholdIsNeitherPrintedNorFatal) {
  MemoryHandler h;
  KxErrorHandler::SetLevel(h.holder, 7);
  // Below the threshold, level 5 is never turned into 6, so neither end-of-process check fires and
  // the test goes on.
  KxErrorHandler::Error(h.holder, "quiet");
  EXPECT_EQ(h.Take(), "");
  EXPECT_EQ(h.impl.GetCount(0), 0u);
}

TEST(ErrorHandler, ErrorIsAWarningWhenAbortIsOff) {
  MemoryHandler h;
  // The abort flag starts out set, and SetAbort returns that previous value.
  EXPECT_TRUE(h.impl.SetAbort(false));
  KxErrorHandler::Error(h.holder, "soft %s", "landing");
  EXPECT_EQ(h.Take(), "Warning: soft landing\n");
  EXPECT_EQ(h.impl.GetCount(4), 1u);
  EXPECT_EQ(h.impl.GetCount(5), 0u);
}

TEST(ErrorHandler, CopyTakesCallersThresholdCountsAndAbortFlag) {
  MemoryHandler h;
  KxErrorHandler::SetLevel(h.holder, 1);
  KxErrorHandler::Warning(h.holder, "one");
  KxErrorHandler::Message(h.holder, 12, "odd");
  h.impl.SetAbort(false);
  std::unique_ptr<KxSystem::KxErrorHandlerImplBase> copy(h.impl.CreateCopy());
  EXPECT_EQ(copy->GetLevel(), 1u);
  EXPECT_EQ(copy->GetCount(4), 1u);
  // Level 12 was counted in counter 0, which is what GetCount(12) reads.
  EXPECT_EQ(copy->GetCount(12), 1u);
  EXPECT_FALSE(copy->GetAbort());
  EXPECT_EQ(static_cast<KxErrorHandlerStreamImpl&>(*copy).GetStream(), &h.out);
  // Thresholds are the copy's own from now on.
  copy->SetLevel(5);
  EXPECT_EQ(h.impl.GetLevel(), 1u);
  uint32_t other_thread_level = 0;
  std::thread([&] { other_thread_level = copy->GetLevel(); }).join();
  EXPECT_EQ(other_thread_level, 3u);
}

TEST(ErrorHandler, ThreadsHaveIndependentThresholds) {
  kxtest::StderrCapture err;
  std::latch both_set(2);
  uint32_t b_level = 0;
  std::thread a([&] {
    KxErrorHandler::SetLevel(KxGlobalErrorHandler, 1);
    // The latch makes A set its threshold before B reads its own, so B's 3 shows that the
    // threshold is per thread, not a race.
    both_set.arrive_and_wait();
    KxErrorHandler::Debug(KxGlobalErrorHandler, "from A");
  });
  std::thread b([&] {
    both_set.arrive_and_wait();
    b_level = KxErrorHandler::GetLevel(KxGlobalErrorHandler);
    KxErrorHandler::Debug(KxGlobalErrorHandler, "from B");
  });
  a.join();
  b.join();
  EXPECT_EQ(err.Lines(), std::vector<std::string>{"Debug: from A"});
  EXPECT_EQ(b_level, 3u);
  EXPECT_EQ(KxErrorHandler::GetLevel(KxGlobalErrorHandler), 3u);
}

TEST(ErrorHandler, LinesOfConcurrentThreadsNeverInterleave) {
  constexpr int kThreads = 4, kEach = 300;
  kxtest::StderrCapture err;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string body(200, static_cast<char>('a' + t));
      for (int i = 0; i < kEach; ++i) KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", body.c_str());
    });
  for (auto& th : threads) th.join();
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kEach));
  for (const std::string& line : lines) {
    // Each line is the 9-character "Warning: " prefix plus 200 copies of one letter. Any mixing
    // between threads would break the length or the run of one letter.
    ASSERT_EQ(line.size(), 9u + 200u) << line;
    EXPECT_EQ(line.substr(9), std::string(200, line[9])) << line;
  }
}

// ---- Process-ending levels

TEST(ErrorHandlerDeathTest, ErrorPrintsFatalAndExitsWithOne) {
  // The abort flag is set by default, so Error prints as Fatal and exits with status 1.
  EXPECT_EXIT(KxErrorHandler::Error(KxGlobalErrorHandler, "bad %d", 7), testing::ExitedWithCode(1),
              "^Fatal: bad 7\n$");
}

TEST(ErrorHandlerDeathTest, UsagePrintsAndExitsWithZero) {
  EXPECT_EXIT(KxErrorHandler::Message(KxGlobalErrorHandler, 7, "prog in out"), testing::ExitedWithCode(0),
              "^Usage: prog in out\n$");
}

TEST(ErrorHandlerDeathTest, FatalEndsTheProcessEvenBelowTheThreshold) {
  // The end-of-process checks sit outside the threshold test, so an unprinted level 6 still exits
  // with 1.
  EXPECT_EXIT(
      {
        KxErrorHandler::SetLevel(KxGlobalErrorHandler, 7);
        KxErrorHandler::Message(KxGlobalErrorHandler, 6, "unseen");
      },
      testing::ExitedWithCode(1), Not(HasSubstr("unseen")));
  EXPECT_EXIT(
      {
        KxErrorHandler::SetLevel(KxGlobalErrorHandler, 6);
        KxErrorHandler::Message(KxGlobalErrorHandler, 6, "seen");
      },
      testing::ExitedWithCode(1), "^Fatal: seen\n$");
  // Likewise, an unprinted Usage message still exits with status 0.
  EXPECT_EXIT(
      {
        KxErrorHandler::SetLevel(KxGlobalErrorHandler, 8);
        KxErrorHandler::Message(KxGlobalErrorHandler, 7, "unseen");
      },
      testing::ExitedWithCode(0), Not(HasSubstr("unseen")));
}

// A message from a static destructor comes after the main thread's
// thread-local storage (its threshold included) is gone; it must still print,
// and a fatal one issued while exit is under way must still end the process
// with status 1.
struct LateSpeaker {
  ~LateSpeaker() {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "late %s", "warning");
    KxErrorHandler::Message(KxGlobalErrorHandler, 6, "late fatal");
  }
};

TEST(ErrorHandlerDeathTest, MessagesDuringProcessExitStillWork) {
  // The late fatal message turns exit(0) into status 1, and all three lines must reach stderr.
  EXPECT_EXIT(
      {
        static LateSpeaker speaker;
        KxErrorHandler::Warning(KxGlobalErrorHandler, "early");
        std::exit(0);
      },
      testing::ExitedWithCode(1), "Warning: early\nWarning: late warning\nFatal: late fatal\n$");
}

// A fatal message from the exit handlers of a fatal message must not
// re-enter exit.
struct FatalOnExit {
  ~FatalOnExit() { KxErrorHandler::Message(KxGlobalErrorHandler, 7, "second"); }
};

TEST(ErrorHandlerDeathTest, FatalDuringFatalExitEndsWithTheLaterStatus) {
  // Error "first" calls std::exit(1) and sets the ending flag. The destructor's Usage message then
  // finds that flag set and calls _exit(0), so the process ends with 0.
  EXPECT_EXIT(
      {
        static FatalOnExit f;
        KxErrorHandler::Error(KxGlobalErrorHandler, "first");
      },
      testing::ExitedWithCode(0), "^Fatal: first\nUsage: second\n$");
}

// ---- KxThreadLocal

struct Counted {
  // Number of live instances, used to check when per-thread instances are freed.
  static std::atomic<int> live;
  int value = 0;
  Counted() { ++live; }
  ~Counted() { --live; }
};
std::atomic<int> Counted::live{0};

TEST(ThreadLocal, OneInstancePerThreadFreedWhenTheThreadEnds) {
  KxPlatform::KxThreadLocal<Counted> holder;
  Counted& mine = holder.Get();
  EXPECT_EQ(mine.value, 0);
  mine.value = 1;
  EXPECT_EQ(&holder.Get(), &mine);
  const int before = Counted::live;
  std::vector<std::thread> threads;
  std::atomic<int> distinct{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      Counted& c = holder.Get();
      if (&c != &mine && c.value == 0) ++distinct;
      c.value = 10 + t;
      if (&holder.Get() == &c) ++distinct;
    });
  for (auto& th : threads) th.join();
  // Each of the 4 threads adds 1 for a fresh zeroed instance distinct from main's, and 1 for
  // getting the same one back: 8 in all.
  EXPECT_EQ(distinct, 8);
  EXPECT_EQ(Counted::live, before);  // the four threads' instances are gone
  EXPECT_EQ(holder.Get().value, 1);
}

TEST(ThreadLocal, DestroyedHolderFreesInstancesOfLiveThreads) {
  const int before = Counted::live;
  auto holder = std::make_unique<KxPlatform::KxThreadLocal<Counted>>();
  std::latch got(1), destroyed(1);
  std::thread worker([&] {
    holder->Get().value = 5;
    got.count_down();
    destroyed.wait();
    // The dead holder's entry is purged when this thread creates another.
    for (int i = 0; i < 3; ++i) {
      KxPlatform::KxThreadLocal<Counted> other;
      other.Get().value = i;
    }
  });
  got.wait();
  EXPECT_EQ(Counted::live, before + 1);
  holder.reset();
  // Destroying the holder frees the worker's instance even though the worker thread is still
  // running.
  EXPECT_EQ(Counted::live, before);
  destroyed.count_down();
  worker.join();
  // The instances of the short-lived holders in the loop are gone too, so the count is back where
  // it started.
  EXPECT_EQ(Counted::live, before);
}

}  // namespace
