#include "system/file_stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "system/platform.h"
#include "system/spare_block.h"
#include "test_support.h"

namespace {

using namespace KxPlatform;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(FileInput, FileOfExactlyOneBuffer) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("64k.bin");
  const std::string data = Pattern(65536);
  kxtest::WriteFileBytes(path, data);

  kxifstream in;
  ASSERT_TRUE(in.open(path.c_str()));
  std::string got(65536, '\0');
  EXPECT_EQ(in.read(got.data(), got.size()), 65536u);
  EXPECT_EQ(got, data);
  EXPECT_EQ(in.tell(), 65536u);  // before the failing refill
  EXPECT_EQ(in.get(), -1);
  EXPECT_EQ(in.tell(), 0u);  // after it
  EXPECT_TRUE(in.Exhausted());
}

// The end, once met, holds without asking the file again; clearing the flag
// asks again and finds what was appended meanwhile.
TEST(FileInput, EndHoldsUntilCleared) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("grow.txt");
  kxtest::WriteFileBytes(path, "ab");
  kxifstream in;
  ASSERT_TRUE(in.open(path.c_str()));
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(in.get(), -1);
  kxtest::WriteFileBytes(path, "abcd");
  EXPECT_EQ(in.get(), -1);
  EXPECT_TRUE(in.Exhausted());
  in.ClearEndFlag();
  EXPECT_EQ(in.get(), 'c');
  EXPECT_EQ(in.get(), 'd');
  EXPECT_EQ(in.get(), -1);
}

// The read(2) calls this process has made so far (Linux keeps the count).
uint64_t ReadCalls() {
  kxifstream io("/proc/self/io");
  std::string line;
  while (io.getline(line))
    if (line.rfind("syscr:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

// A regular file that ends where its length stood at the open is known to
// end after its last short read, with no further read to learn it. Anything
// else is asked until it answers nothing: a file grown since the open, a pipe
// whose writer is slower than its reader.
TEST(FileInput, EndOfASmallFileCostsNoExtraRead) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("small.txt");
  kxtest::WriteFileBytes(path, "HETATM\nEND\n");
  const uint64_t probe = ReadCalls();
  const uint64_t probe_cost = ReadCalls() - probe;  // the reads of the count itself
  const uint64_t before = ReadCalls();
  {
    kxifstream in(path.c_str());
    std::string all;
    EXPECT_EQ(in.readstring(all, 100), 11u);
    EXPECT_EQ(all, "HETATM\nEND\n");
    EXPECT_EQ(in.get(), -1);
    EXPECT_TRUE(in.Exhausted());
  }
  EXPECT_EQ(ReadCalls() - before - probe_cost, 1u);

  // Grown between the open and the first read: every byte still comes.
  kxifstream grown(path.c_str());
  kxtest::WriteFileBytes(path, "HETATM\nEND\nMORE\n");
  std::string all;
  EXPECT_EQ(grown.readstring(all, 100), 16u);
  EXPECT_EQ(grown.get(), -1);

  // A pipe's short read is no end.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "ab", 2), 2);
  kxifstream pipe_in(fds[0]);
  EXPECT_EQ(pipe_in.get(), 'a');
  EXPECT_EQ(pipe_in.get(), 'b');
  ASSERT_EQ(::write(fds[1], "cd", 2), 2);
  ::close(fds[1]);
  EXPECT_EQ(pipe_in.get(), 'c');
  EXPECT_EQ(pipe_in.get(), 'd');
  EXPECT_EQ(pipe_in.get(), -1);  // the stream closes its end
}

// A stream made on the heap takes the storage of the last one freed on its
// thread: it starts as a new stream all the same, one made while another
// lives gets storage of its own, and another thread keeps a spare of its own.
TEST(FileInput, StreamsMadeWhereAFreedOneStoodStartNew) {
  constexpr bool kKeeps = KxSystem::kKxKeepSpareBlocks;
  kxtest::TempDir dir;
  const std::string long_path = dir.Path("long.txt");
  const std::string short_path = dir.Path("short.txt");
  kxtest::WriteFileBytes(long_path, Pattern(300) + "\nnext\n");
  kxtest::WriteFileBytes(short_path, "xy\n");

  auto first = std::make_unique<kxifstream>(long_path.c_str());
  std::string line;
  ASSERT_TRUE(first->getline(line));
  EXPECT_EQ(line, Pattern(300));
  const void* storage = first.get();
  first.reset();  // open, part read

  auto second = std::make_unique<kxifstream>();
  if (kKeeps) {
    EXPECT_EQ(second.get(), storage);
  }
  EXPECT_EQ(second->fd(), -1);
  EXPECT_TRUE(second->Exhausted());
  EXPECT_EQ(second->tell(), 0u);
  EXPECT_EQ(second->get(), -1);  // nothing of the freed stream's buffer
  ASSERT_TRUE(second->open(short_path.c_str()));

  auto third = std::make_unique<kxifstream>(long_path.c_str());
  EXPECT_NE(third.get(), second.get());
  EXPECT_EQ(third->get(), 'a');
  EXPECT_EQ(second->get(), 'x');
  EXPECT_EQ(third->get(), 'b');
  ASSERT_TRUE(second->getline(line));
  EXPECT_EQ(line, "y");
  EXPECT_EQ(second->tell(), 3u);
  EXPECT_FALSE(second->getline(line));

  const void* third_storage = third.get();
  third.reset();
  std::thread([&] {
    second.reset();  // freed here: the spare of this thread
    kxifstream* own = new kxifstream(short_path.c_str());
    if (kKeeps) {
      EXPECT_EQ(static_cast<const void*>(own), storage);
    }
    EXPECT_EQ(own->get(), 'x');
    delete own;
  }).join();
  auto again = std::make_unique<kxifstream>(short_path.c_str());
  if (kKeeps) {
    EXPECT_EQ(static_cast<const void*>(again.get()), third_storage);
  }
  EXPECT_EQ(again->get(), 'x');
}

TEST(FileInput, TellSeekAndSizeWhileReading) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("70k.bin");
  const std::string data = Pattern(70000);
  kxtest::WriteFileBytes(path, data);

  kxifstream in(path.c_str());
  std::string s;
  EXPECT_EQ(in.readstring(s, 70000), 70000u);
  EXPECT_EQ(in.tell(), 70000u);

  ASSERT_TRUE(in.Seek(10));
  EXPECT_EQ(in.get(), data[10]);
  ASSERT_TRUE(in.Seek(66000));
  EXPECT_EQ(in.get(), data[66000]);
  EXPECT_EQ(in.Size(), 70000u);
  EXPECT_EQ(in.get(), data[66001]);  // Size() keeps the position
  EXPECT_EQ(in.tell(), 66002u);
  EXPECT_FALSE(in.Seek(80000));  // nothing there
  EXPECT_FALSE(in.Seek(-1));

  const std::string small_path = dir.Path("50.bin");
  kxtest::WriteFileBytes(small_path, data.substr(0, 50));
  kxifstream small(small_path.c_str());
  EXPECT_FALSE(small.Seek(100));
  EXPECT_TRUE(small.Seek(10));
  EXPECT_EQ(small.get(), data[10]);
}

TEST(FileInput, OpenFailures) {
  kxtest::TempDir dir;
  kxifstream in;
  EXPECT_FALSE(in.open(dir.Path("missing").c_str()));
  EXPECT_FALSE(in.open(nullptr));
  EXPECT_FALSE(in.open(dir.dir().c_str()));  // a directory is no file
  EXPECT_TRUE(in.Exhausted());
  EXPECT_EQ(in.get(), -1);
  EXPECT_EQ(in.Size(), 0u);
  EXPECT_FALSE(in.Seek(0));
}

TEST(FileInput, ReadAtLeavesThePositionAlone) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("r.bin");
  kxtest::WriteFileBytes(path, "0123456789");
  kxifstream in(path.c_str());
  EXPECT_EQ(in.get(), '0');
  char buf[4] = {};
  EXPECT_EQ(in.ReadAt(buf, 3, 6), 3);
  EXPECT_EQ(std::string(buf, 3), "678");
  EXPECT_EQ(in.ReadAt(buf, 3, 9), 1);
  EXPECT_EQ(in.ReadAt(buf, 3, 20), 0);
  EXPECT_EQ(in.get(), '1');

  errno = 0;
  EXPECT_EQ(in.ReadAt(buf, 3, -5), -1);
  EXPECT_EQ(errno, EIO);
  kxifstream closed;
  errno = 0;
  EXPECT_EQ(closed.ReadAt(buf, 3, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(FileOutput, TruncatesAndWritesWholeFile) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("out.bin");
  kxtest::WriteFileBytes(path, std::string(100000, 'x'));
  const std::string data = Pattern(70000);
  {
    kxofstream out(path.c_str());
    ASSERT_FALSE(out.EndFlag());
    EXPECT_EQ(out.write(data), 70000u);
    out.close();
    EXPECT_EQ(out.write("a", 1), 0u);  // closed
  }
  EXPECT_EQ(kxtest::ReadFileBytes(path), data);

  {
    kxofstream out(path.c_str());
    out << "line" << kxendl << 3;  // the destructor delivers the rest
  }
  EXPECT_EQ(kxtest::ReadFileBytes(path), "line\n3");

  struct stat st;
  ASSERT_EQ(KxStatFile(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0022, 0644u & ~0022u);

  kxofstream bad;
  EXPECT_FALSE(bad.open(nullptr));
  EXPECT_FALSE(bad.open(dir.Path("no/such/dir").c_str()));
  EXPECT_EQ(bad.write("a", 1), 0u);
}

TEST(FileOutput, ShortWriteFailsForGood) {
  kxofstream full("/dev/full");
  ASSERT_FALSE(full.EndFlag());
  full << "abc";
  EXPECT_FALSE(full.Flush());
  EXPECT_TRUE(full.EndFlag());
  EXPECT_EQ(full.tell(), 3u);  // the bytes are gone, not kept for a retry
  EXPECT_EQ(full.write(std::string(70000, 'a')), 0u);
  EXPECT_FALSE(full.Flush());
}

TEST(FileOutput, ReadWriteFile) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("rw.bin");
  kxtest::WriteFileBytes(path, "old contents");
  kxiofstream io;
  ASSERT_TRUE(io.open(path.c_str()));
  io << "abcdef";
  char buf[8] = {};
  EXPECT_EQ(io.ReadAt(buf, 8, 0), 0);  // truncated; nothing flushed yet
  io.flush();
  EXPECT_EQ(io.ReadAt(buf, 8, 2), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  io.close();
  EXPECT_EQ(io.ReadAt(buf, 8, 0), -1);
}

TEST(StandardStreams, StdinCannotBeReopenedOrClosed) {
  EXPECT_EQ(kxstdin.fd(), 0);
  const bool end_before = kxstdin.EndFlag();
  EXPECT_FALSE(kxstdin.open("/dev/null"));
  kxstdin.close();
  EXPECT_EQ(kxstdin.fd(), 0);
  EXPECT_EQ(kxstdin.EndFlag(), end_before);
  EXPECT_FALSE(kxstdin.Seek(0));
  EXPECT_EQ(kxstdin.Size(), 0u);
}

TEST(StandardStreams, StderrWritesWholeLines) {
  kxtest::StderrCapture err;
  kxstderr << "Warning: " << std::string("x 5") << kxendl;
  kxstderr << "Unknown Error Level(" << 12u << "): t" << kxendl;
  EXPECT_EQ(err.Text(), "Warning: x 5\nUnknown Error Level(12): t\n");
}

// A static object created after the streams may still write in its destructor;
// stdout bytes left in the buffer reach the descriptor at exit.
struct LateWriter {
  ~LateWriter() {
    kxstdout << "late out";
    kxstderr << "late err" << kxendl;
  }
};

TEST(StandardStreamsDeathTest, UsableFromStaticDestructorsAndFlushedAtExit) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("stdout.txt");
  EXPECT_EXIT(
      {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 1);
        static LateWriter writer;
        kxstdout << "first\n";
        std::exit(0);
      },
      testing::ExitedWithCode(0), "late err");
  EXPECT_EQ(kxtest::ReadFileBytes(path), "first\nlate out");
}

TEST(InputWrapper, ReadsSeeksAndSizesThroughInner) {
  const std::string data = Pattern(100);
  auto* mem = new kxisstream;
  mem->open(data);
  kxiwrapperstream w(mem, true);
  EXPECT_EQ(w.Size(), 100u);
  std::string s;
  w >> s;
  EXPECT_EQ(s, data);
  EXPECT_TRUE(w.Exhausted());
  ASSERT_TRUE(w.Seek(10));
  EXPECT_EQ(w.get(), data[10]);
  EXPECT_EQ(w.tell(), 11u);
  EXPECT_FALSE(w.Seek(100));

  // The same inner again only re-evaluates; an exhausted one gives false.
  kxisstream empty;
  kxiwrapperstream w2(&empty, false);
  EXPECT_FALSE(w2.open(&empty, false));
  EXPECT_TRUE(w2.Exhausted());
  EXPECT_FALSE(w2.open(nullptr, false));
  EXPECT_EQ(w2.Size(), 0u);
  EXPECT_FALSE(w2.Seek(0));
}

TEST(InputWrapper, OverFileSeeksOutsideInnerBuffer) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("w.bin");
  const std::string data = Pattern(200000);
  kxtest::WriteFileBytes(path, data);
  kxiwrapperstream w(new kxifstream(path.c_str()), true);
  std::string line;
  EXPECT_EQ(w.readstring(line, 150000), 150000u);
  ASSERT_TRUE(w.Seek(5));
  EXPECT_EQ(w.get(), data[5]);
  ASSERT_TRUE(w.Seek(199999));
  EXPECT_EQ(w.get(), data[199999]);
  EXPECT_EQ(w.get(), -1);
  EXPECT_EQ(w.Size(), 200000u);
}

TEST(OutputWrapper, DestructionDeliversBufferedBytes) {
  kxosstream inner;
  {
    kxowrapperstream w(&inner, false);
    w << "pending";
    EXPECT_EQ(inner.str(), "");
  }
  EXPECT_EQ(inner.str(), "pending");

  kxosstream a, b;
  kxowrapperstream w(&a, false);
  w << "to a";
  EXPECT_TRUE(w.open(&b, false));  // switching keeps what was meant for a
  w << "to b";
  w.close();
  EXPECT_EQ(a.str(), "to a");
  EXPECT_EQ(b.str(), "to b");
  EXPECT_EQ(w.write("x", 1), 0u);
}

TEST(OutputWrapper, RefusedInnerFlushFailsTheWrapper) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  kxofstream full("/dev/full");
  kxowrapperstream w(&full, false);
  w << "pending";
  EXPECT_FALSE(w.failed());
  w.close();
  EXPECT_TRUE(w.failed());

  kxosstream sink;  // attaching a working destination starts afresh
  EXPECT_TRUE(w.open(&sink, false));
  EXPECT_FALSE(w.failed());
  w << "ok";
  w.close();
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(sink.str(), "ok");
}

TEST(OutputWrapper, OwnedInnerAndSeek) {
  kxtest::TempDir dir;
  const std::string path = dir.Path("ow.bin");
  {
    kxowrapperstream w(new kxofstream(path.c_str()), true);
    w << "abc";
    EXPECT_TRUE(w.Seek(3));
    EXPECT_EQ(w.tell(), 3u);
    EXPECT_FALSE(w.Seek(10));  // file output does not seek
    w << "def";
  }
  EXPECT_EQ(kxtest::ReadFileBytes(path), "abcdef");

  kxostream closed;
  closed.close();
  kxowrapperstream w(&closed, false);  // an exhausted inner: nothing to write to
  EXPECT_TRUE(w.EndFlag());
  EXPECT_EQ(w.write("x", 1), 0u);
}

TEST(FileSystem, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  const Case cases[] = {
      {"a/b/c.txt", "a/b", "c.txt"}, {"c.txt", "", "c.txt"}, {"a/b/", "a", "b"}, {"/x", "/", "x"},
      {"a//", "", "a"},              {"/", "/", ""},         {"", "", ""},      {"a\\b", "", "a\\b"},
  };
  for (const Case& c : cases) {
    std::string d = "junk", n = "junk";
    KxSplitPath(c.path, d, n);
    EXPECT_EQ(d, c.dir) << c.path;
    EXPECT_EQ(n, c.name) << c.path;
  }
}

TEST(FileSystem, StatusExistenceAndDeletion) {
  kxtest::TempDir dir;
  const std::string file = dir.Path("f.txt");
  kxtest::WriteFileBytes(file, "x");
  EXPECT_TRUE(KxPathExists(file));
  EXPECT_FALSE(KxIsDirectory(file));
  EXPECT_TRUE(KxIsDirectory(dir.dir()));
  EXPECT_TRUE(KxIsDirectory(dir.dir() + "/"));
  EXPECT_TRUE(KxIsDirectory("/"));
  EXPECT_FALSE(KxPathExists(dir.Path("none")));
  EXPECT_FALSE(KxPathExists(""));

  KxPathStatus status(file);
  EXPECT_FALSE(status.evaluated);
  EXPECT_TRUE(status.Check());
  EXPECT_EQ(status.status.st_size, 1);

  struct stat st;
  EXPECT_EQ(KxStatFile(nullptr, &st), -1);
  EXPECT_TRUE(KxDeleteFile(file));
  EXPECT_FALSE(KxDeleteFile(file));
  EXPECT_FALSE(KxDeleteFile(nullptr));
  EXPECT_EQ(KxStatFile(file.c_str(), &st), -1);

  // Names are bytes: invalid UTF-8 is neither refused nor rewritten.
  const std::string odd = dir.Path("odd\xff.txt");
  { kxofstream out(odd.c_str()); out << "y"; }
  EXPECT_EQ(kxtest::ReadFileBytes(odd), "y");
  EXPECT_TRUE(KxDeleteFile(odd.c_str()));
}

TEST(FileSystem, Utf8ToWide) {
  EXPECT_EQ(KxUTF8ToWide(nullptr), nullptr);
  EXPECT_EQ(std::wstring(KxUTF8ToWide("a\xc3\xa9\xf0\x9f\x98\x80").get()), L"a\u00e9\U0001F600");
  EXPECT_EQ(std::wstring(KxUTF8ToWide("x\xff" "y\xc3").get()), L"x\uFFFDy\uFFFD");
  EXPECT_EQ(std::wstring(KxUTF8ToWide("\xc0\xaf").get()), L"\uFFFD");  // overlong
}

}  // namespace
