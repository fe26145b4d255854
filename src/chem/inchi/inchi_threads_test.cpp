// InChI from many threads at once: the library is entered one call at a
// time, and every thread gets the InChI it gets alone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

TEST(InChIThreads, EightThreadsGetTheSingleThreadAnswers) {
  const std::string sdf = kxtest::ReadFileBytes(kxtest::DataPath("inchi/zinc50k_first100.sdf"));
  const auto mols = kxtest::ReadInChITestRecords(sdf, 40);
  ASSERT_EQ(mols.size(), 40u);
  std::vector<std::string> inchis, keys;
  // Reference answers are computed on this thread before any other thread starts.
  for (const auto& m : mols) {
    inchis.push_back(kxtest::InChIOf(*m));
    keys.push_back(kxtest::InChIKeyOf(*m));
    // An empty InChI would make every later comparison meaningless.
    ASSERT_FALSE(inchis.back().empty());
  }
  // This is atomic because all eight threads add to it: one count per mismatched InChI, mismatched
  // key or failed read-back.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < mols.size(); ++i) {
          // Each thread starts five molecules further on, so the threads work on different
          // molecules at the same moment; thread 3 begins at molecule 15 and thread 7 at 35.
          const size_t k = (i + static_cast<size_t>(t) * 5) % mols.size();
          if (kxtest::InChIOf(*mols[k]) != inchis[k]) ++wrong;
          if (kxtest::InChIKeyOf(*mols[k]) != keys[k]) ++wrong;
          auto back = kxtest::MolFromInChI(inchis[k]);
          if (!back || back->NumAtoms() == 0) ++wrong;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(InChIThreads, GenerationAndReadingWaitForTheLibraryLock) {
  // The molecule is parsed before this thread takes the library mutex, so it never enters the
  // library while holding it.
  auto mol = kxtest::MolFromInChI("InChI=1S/CH4O/c1-2/h2H,1H3");
  ASSERT_TRUE(mol);
  std::atomic<int> done{0};
  // The test thread holds the mutex so both workers must wait at the library entry; unique_lock
  // allows the release below.
  std::unique_lock<std::mutex> held(KxInChILibraryMutex());
  std::thread generate([&] {
    if (kxtest::InChIOf(*mol) == "InChI=1S/CH4O/c1-2/h2H,1H3") ++done;
  });
  std::thread read([&] {
    if (kxtest::MolFromInChI("InChI=1S/CH4/h1H4")) ++done;
  });
  // If either worker got past the lock during this pause, done would already be non-zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(done.load(), 0);
  held.unlock();
  // The joins come only after the unlock, because the workers cannot finish while the mutex is
  // held.
  generate.join();
  read.join();
  EXPECT_EQ(done.load(), 2);
}

}  // namespace
}  // namespace KxChem
