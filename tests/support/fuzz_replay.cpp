// Replay driver for fuzz targets in ordinary builds: feeds every file named on
// the command line (directories are walked) to LLVMFuzzerTestOneInput once, so
// seed corpora and inputs that once found a fault run as plain tests.
//
// An input that makes the target end the process (the error handler does so
// at its error and fatal levels) is a fault, whatever the exit status: an
// exit function reports it and aborts, as libFuzzer does in fuzzing builds.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being run, or null between inputs.
std::atomic<const char*> g_current{nullptr};

void ReportExitDuringInput() {
  if (const char* name = g_current.load()) {
    std::fprintf(stderr, "fuzz replay: the target ended the process while running %s\n", name);
    std::fflush(stderr);
    std::abort();
  }
}

void RunOne(const uint8_t* data, size_t size, const char* name) {
  g_current.store(name);
  LLVMFuzzerTestOneInput(data, size);
  g_current.store(nullptr);
}

int RunFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz replay: cannot read %s\n", p.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RunOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), p.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(ReportExitDuringInput);
  int files = 0, failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
      std::vector<std::filesystem::path> all;
      for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) all.push_back(e.path());
      std::sort(all.begin(), all.end());
      for (const auto& f : all) failures += RunFile(f), ++files;
    } else if (std::filesystem::exists(p, ec)) {
      failures += RunFile(p), ++files;
    }
  }
  RunOne(nullptr, 0, "the empty input");  // the empty input is always a case
  std::printf("fuzz replay: %d inputs\n", files + 1);
  return failures ? 1 : 0;
}
