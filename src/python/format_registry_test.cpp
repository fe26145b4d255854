/*
 * Tests the format registry, the process-wide open calls and the writer handle. Paths resolve to
 * handlers through their endings, formats list in registration order, and re-registering an ending
 * warns while the later handler takes it over. Unknown endings make open_reader and open_writer
 * throw, a handler refuses stream reading, and a writer handle closes its sink exactly once. The
 * Registry fixture registers two stub handlers whose readers and writers open nothing, so each
 * lookup test checks only which handler a path resolves to.
 */
#include "python/format_registry.h"

#include <gtest/gtest.h>

#include "python/handles.h"
#include "system/byte_stream.h"
#include "test_support.h"

namespace kxio {
namespace {

// A handler that serves the given endings and opens nothing.
class NamedHandler : public FormatHandler {
 public:
  NamedHandler(std::string name, std::vector<std::string> exts) : name_(std::move(name)), exts_(std::move(exts)) {}
  // Fills only the name and endings; every other FormatInfo field keeps its default, which
  // FormatsInRegistrationOrder relies on when it expects supports_read true and
  // supports_threaded_write false.
  FormatInfo info() const override {
    FormatInfo info;
    info.name = name_;
    info.extensions = exts_;
    return info;
  }
  // Returning null lets the lookup tests run without files; no test opens anything through this
  // handler.
  std::unique_ptr<MolSource> open_reader(const std::string&, const std::any&) override { return nullptr; }
  std::unique_ptr<MolSink> open_writer(const std::string&, const std::any&) override { return nullptr; }

 private:
  std::string name_;
  std::vector<std::string> exts_;
};

// Keeps raw pointers to both handlers so tests can compare find results by identity; they stay
// valid while `reg` owns the handlers.
struct Registry {
  FormatRegistry reg;
  FormatHandler* chem;
  FormatHandler* cube;
  Registry() {
    auto a = std::make_unique<NamedHandler>(
        "KxChem", std::vector<std::string>{".kxb.gz", ".sdf.gz", ".sdf", ".mol", ".smi", ".can"});
    auto b = std::make_unique<NamedHandler>("CUBE", std::vector<std::string>{".cube", ".cub"});
    // Taken before the moves below, which leave `a` and `b` empty.
    chem = a.get();
    cube = b.get();
    reg.register_handler(std::move(a));
    reg.register_handler(std::move(b));
  }
};

// The cases show the rules: a listed multi-dot suffix matches whole (".sdf.gz"), while
// "data.can.gz" finds nothing because neither ".can.gz" nor ".gz" is listed. Case matters
// ("DATA.SDF", "x.SDF.gz"), and a dot in a directory name gives no ending ("old.d/readme"). A bare
// ".sdf" counts as an ending, and an empty path finds nothing.
TEST(FormatRegistryTest, ResolvesSuffixesThenLastDotExactly) {
  Registry r;
  const struct {
    const char* path;
    bool chem;  // else: no handler
  } cases[] = {
      {"data.sdf.gz", true}, {"x.sdf", true},       {"a.b/c.smi", true}, {"data.can.gz", false},
      {"DATA.SDF", false},   {"old.d/readme", false}, {"readme", false}, {"", false},
      {".sdf", true},        {"x.SDF.gz", false},
  };
  // Streaming the path names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(r.reg.find(c.path), c.chem ? r.chem : nullptr) << c.path;
  EXPECT_EQ(r.reg.find("a.cube"), r.cube);
  EXPECT_EQ(r.reg.find("b.cube"), r.cube);  // from the cache
  EXPECT_EQ(r.reg.find("c.sdf"), r.chem);
}

TEST(FormatRegistryTest, FormatsInRegistrationOrder) {
  Registry r;
  auto formats = r.reg.formats();
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(formats[0].name, "KxChem");
  EXPECT_EQ(formats[1].name, "CUBE");
  EXPECT_TRUE(formats[0].supports_read);
  EXPECT_FALSE(formats[0].supports_threaded_write);
}

// The later handler claims two endings KxChem already had, so one warning appears per ending with
// both handler names; ".kxb.gz", which it does not list, stays with KxChem.
TEST(FormatRegistryTest, ReRegistrationWarnsAndTheLaterHandlerWins) {
  Registry r;
  kxtest::StderrCapture capture;
  auto h = std::make_unique<NamedHandler>("Mine", std::vector<std::string>{".sdf", ".sdf.gz"});
  FormatHandler* mine = h.get();
  r.reg.register_handler(std::move(h));
  const std::string err = capture.Text();
  EXPECT_NE(err.find("Warning: kxio: extension '.sdf' re-registered (was KxChem, now Mine)"), std::string::npos)
      << err;
  EXPECT_NE(err.find("extension '.sdf.gz' re-registered (was KxChem, now Mine)"), std::string::npos) << err;
  EXPECT_EQ(r.reg.find("x.sdf"), mine);
  EXPECT_EQ(r.reg.find("x.sdf.gz"), mine);
  EXPECT_EQ(r.reg.find("x.kxb.gz"), r.chem);
}

// A handler for a single-dot ending that a listed suffix also ends with:
// the answer for "x.sdf.gz" must not depend on which path was asked first.
TEST(FormatRegistryTest, CacheCannotBeFooledByHistory) {
  Registry r;
  auto h = std::make_unique<NamedHandler>("Gz", std::vector<std::string>{".gz"});
  FormatHandler* gz = h.get();
  r.reg.register_handler(std::move(h));
  // Asking "y.gz" first gives a lookup keyed on the last dot the chance to remember ".gz"; the
  // following lookups check that the longer listed suffixes still win, in either order.
  EXPECT_EQ(r.reg.find("y.gz"), gz);
  EXPECT_EQ(r.reg.find("x.sdf.gz"), r.chem);
  EXPECT_EQ(r.reg.find("z.gz"), gz);
  EXPECT_EQ(r.reg.find("x.kxb.gz"), r.chem);
}

// The process-wide registry; the message quotes the path exactly, and an ending in capitals is as
// unknown as a made-up one.
TEST(FormatRegistryTest, OpenFailuresThrowTheirErrors) {
  // The process-wide registry: an unknown ending, in capitals too.
  for (const char* path : {"DATA.SDF", "x.unknownext", "readme"}) {
    try {
      open_reader(path);
      FAIL() << path;
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("kxio: unrecognized file extension for '") + path + "'");
    }
  }
  EXPECT_THROW(open_writer("x.unknownext"), FormatError);
}

// NamedHandler does not override open_stream_reader, so this checks the base handler's refusal and
// its exact message.
TEST(FormatRegistryTest, StreamReadingIsRefused) {
  NamedHandler h("X", {});
  KxPlatform::kxisstream in;
  try {
    h.open_stream_reader(in, std::any());
    FAIL();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "kxio: stream-based reading not supported for this format");
  }
}

// A sink that counts closes and can be told to throw from close.
class CountingSink : public MolSink {
 public:
  // `closes` points at the caller's counter, so the count outlives the sink the handle destroys.
  CountingSink(int* closes, bool throws) : closes_(closes), throws_(throws) {}
  bool append_grids(const KxChem::KxMolBase&, const std::vector<KxSystem::KxScalarGrid*>&) override { return false; }
  bool append(const KxChem::KxMolBase&) override { return true; }
  void close() override {
    // Counted before any throw, so a failing close is counted too.
    ++*closes_;
    if (throws_) throw FileError("disk full");
  }

 private:
  int* closes_;
  bool throws_;
};

// Two explicit closes count once and leave no sink; destruction alone also closes; a throwing
// close keeps the sink, so the destructor closes it again and the error text reaches stderr
// instead of escaping.
TEST(WriterHandleTest, ClosesOnceAndOnDestruction) {
  int closes = 0;
  {
    _WriterHandle h(std::make_unique<CountingSink>(&closes, false));
    h.close();
    h.close();
    EXPECT_EQ(h.sink(), nullptr);
  }
  // The second close found no sink, so only one close was counted.
  EXPECT_EQ(closes, 1);
  { _WriterHandle h(std::make_unique<CountingSink>(&closes, false)); }
  EXPECT_EQ(closes, 2);
  // A throwing close keeps the sink; the destructor reports and never throws.
  kxtest::StderrCapture capture;
  {
    _WriterHandle h(std::make_unique<CountingSink>(&closes, true));
    EXPECT_THROW(h.close(), FileError);
    EXPECT_NE(h.sink(), nullptr);
  }
  EXPECT_NE(capture.Text().find("disk full"), std::string::npos);
}

}  // namespace
}  // namespace kxio
