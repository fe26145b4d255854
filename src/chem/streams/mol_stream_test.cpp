/*
 * Tests the molecule streams with gtest: input opened by name, from memory buffers and through
 * gzip, the pending queue together with tell, seek and rewind, the format and flavor refusals with
 * their exact warnings, and output to files, memory and gzip. Helpers gzip and gunzip text with
 * the platform gzip streams, so expectations can be written as plain text. Warnings are checked
 * with kxtest::StderrCapture, which collects what is printed while it is in scope. The
 * standard-stream tests run in death-test children that redirect descriptor 0 or 1 onto a
 * temporary file before building the stream.
 */
#include "chem/streams/mol_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "binaryio/binary_functor.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using KxPlatform::kxisstream;

// Appends each line that getline yields and puts its "\n" back, so a last line without a newline
// comes back with one, and an empty stream gives "".
std::string ReadAll(kxistream& in) {
  std::string s, line;
  while (in.getline(line)) s += line + "\n";
  return s;
}

// The false flag means `gz` does not own `raw`. Declaring `raw` first makes it outlive `gz`, which
// is destroyed first.
std::string Gunzip(const std::string& bytes) {
  kxisstream raw;
  raw.open(bytes);
  KxPlatform::kxigzstream gz(&raw, false);
  return ReadAll(gz);
}

std::string GzipText(const std::string& text) {
  KxPlatform::kxosstream sink;
  {
    KxPlatform::kxogzstream gz(&sink, false);
    gz.write(text);
    gz.close();
  }
  return sink.str();
}

// Returns an owning raw pointer. Callers either pass it to PushPending, which takes it over, or
// keep it themselves. The atom count lets a test tell queued molecules apart.
KxMolBase* NewMolWithAtoms(unsigned n, const char* title) {
  KxMolBase* mol = KxNewMolBase(KxMolBaseType::Graph);
  for (unsigned i = 0; i < n; ++i) mol->NewAtom(6);
  mol->SetTitle(title);
  return mol;
}

TEST(MolIStream, StartsOnStandardInputAsSmiles) {
  // A fresh stream: SMILES on kxstdin with the default input flavor words, compared here as
  // literal values.
  kxmolistream in;
  EXPECT_EQ(in.GetFormat(), KxFormat::SMI);
  EXPECT_EQ(&in.GetStream(), static_cast<kxistream*>(&KxPlatform::kxstdin));
  EXPECT_EQ(in.GetFlavor(KxFormat::PDB), 0x7F16u);
  EXPECT_EQ(in.GetFlavor(KxFormat::CDX), 0x4001u);
  EXPECT_FALSE(in.IsGzip());
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

TEST(MolIStream, OpenByNameSetsFormatAndGzip) {
  kxtest::TempDir dir;
  kxtest::WriteFileBytes(dir.Path("a.xyz.gz"), GzipText("3\n"));
  kxtest::WriteFileBytes(dir.Path("a.gz"), GzipText("C\n"));
  kxtest::WriteFileBytes(dir.Path("empty.sdf"), "");
  kxtest::WriteFileBytes(dir.Path("b.mmcif"), "data_x\n");
  kxmolistream in;
  {
    kxtest::StderrCapture err;
    // The extension is applied before the file is tried, so a failed open still leaves the format
    // switched to MOL2, and the stream then reports no data.
    EXPECT_FALSE(in.open(dir.Path("missing.mol2").c_str()));
    EXPECT_EQ(in.GetFormat(), KxFormat::MOL2) << "the format changes before the file is tried";
    EXPECT_EQ(err.CountStartingWith("Warning: Unable to open \"" + dir.Path("missing.mol2") +
                                    "\" for reading molecules."),
              1);
    EXPECT_FALSE(KxMolIStreamHasData(in));
  }
  ASSERT_TRUE(in.open(dir.Path("a.xyz.gz").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::XYZ);
  EXPECT_TRUE(in.IsGzip());
  EXPECT_EQ(in.GetFileName(), dir.Path("a.xyz.gz"));
  EXPECT_EQ(ReadAll(in.GetStream()), "3\n");
  {
    kxtest::StderrCapture err;
    // Without its final ".gz", "a" has no extension: the stream warns and keeps XYZ from the
    // previous open, but the ".gz" still turns gzip on.
    EXPECT_TRUE(in.open(dir.Path("a.gz").c_str()));
    EXPECT_EQ(in.GetFormat(), KxFormat::XYZ) << "no extension keeps the format";
    EXPECT_TRUE(in.IsGzip());
    EXPECT_EQ(err.CountStartingWith("Warning: Unable to set unknown read format (UNDEFINED) in input stream, "
                                    "using existing format (XYZ)"),
              1);
    EXPECT_EQ(ReadAll(in.GetStream()), "C\n");
  }
  // A non-gzip name clears the gzip flag set by the previous open.
  EXPECT_TRUE(in.open(dir.Path("empty.sdf").c_str())) << "an empty file opens and yields nothing";
  EXPECT_FALSE(in.IsGzip());
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  EXPECT_EQ(ReadAll(in.GetStream()), "");
  EXPECT_TRUE(in.open(dir.Path("b.mmcif").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::MMCIF);
}

TEST(MolIStream, WriteOnlyFormatFailsToOpenForReading) {
  kxtest::TempDir dir;
  kxtest::WriteFileBytes(dir.Path("deck.mopac"), "PM3\n");
  kxmolistream in;
  in.SetFormat(KxFormat::SDF);
  kxtest::StderrCapture err;
  // MOPAC can only be written, so the open fails before any file is read, and SDF stays the
  // format.
  EXPECT_FALSE(in.open(dir.Path("deck.mopac").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  EXPECT_EQ(err.CountStartingWith(
                "Warning: Unable to set unknown read format (MOPAC) in input stream, using existing format (MDL SDF)"),
            1);
}

TEST(MolIStream, SetFormatAndFlavorRefusals) {
  kxmolistream in;
  kxtest::StderrCapture err;
  EXPECT_FALSE(in.SetFormat(KxFormat::MF));
  EXPECT_FALSE(in.SetFormat(40));
  EXPECT_EQ(in.GetFormat(), KxFormat::SMI);
  EXPECT_FALSE(in.SetFlavor(KxFormat::INCHIKEY, 0x4000));
  EXPECT_FALSE(in.SetFlavor(KxFormat::CDX, 0x4000));
  EXPECT_EQ(in.GetFlavor(KxFormat::CDX), 0x4001u);
  // An accepted flavor word is stored as given.
  EXPECT_TRUE(in.SetFlavor(KxFormat::SDF, 0x4004));
  EXPECT_EQ(in.GetFlavor(KxFormat::SDF), 0x4004u);
  const auto lines = err.Lines();
  // Four refused calls print five lines. Only the lines listed below are compared exactly.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Warning: Unable to set unknown read format (Molecular Formula) in input stream, using "
                      "existing format (Canonical stereo SMILES)");
  EXPECT_EQ(lines[1], "Warning: Stream format tag out of range 40");
  EXPECT_EQ(lines[3], "Warning: Unknown file format (21) in set iflavor.");
  EXPECT_EQ(lines[4], "Warning: Unknown flavor (16384) for format (18) in set iflavor.");
  // For an id inside the table, the checked getter returns the same word as GetFlavor.
  EXPECT_EQ(KxMolStreamGetFlavor(in, KxFormat::PDB), 0x7F16u);
}

TEST(MolIStream, FlavorOfIdPastTableWarns) {
  kxmolistream in;
  kxtest::StderrCapture err;
  // 28 is the first id past the flavor table, so the checked form warns and returns 0.
  EXPECT_EQ(KxMolStreamGetFlavor(in, 28), 0u);
  EXPECT_EQ(err.CountStartingWith("Warning: format (28) is larger than KxFormat::MAXFORMAT"), 1);
}

TEST(MolIStream, OpenStringPlainAndGzip) {
  kxmolistream in;
  {
    kxtest::StderrCapture err;
    // Both overloads refuse an empty buffer, and neither prints anything.
    EXPECT_FALSE(in.openstring("", 0));
    EXPECT_FALSE(in.openstring(std::string()));
    EXPECT_EQ(err.Text(), "");
  }
  ASSERT_TRUE(in.openstring(std::string("CCO ethanol\nc1ccccc1\n")));
  // The buffer has bytes before reading. Once ReadAll has consumed them, the one-byte lookahead
  // finds the end, and the stream reads as ended.
  EXPECT_TRUE(KxMolIStreamHasData(in));
  EXPECT_EQ(ReadAll(in.GetStream()), "CCO ethanol\nc1ccccc1\n");
  EXPECT_FALSE(KxMolIStreamHasData(in));

  // The one-shot conversions arrange gzip first, then open each buffer.
  ASSERT_TRUE(in.SetGzip(true, nullptr, false));
  // The gzip flag outlasts each openstring, so every later buffer is decoded until SetGzip(false,
  // ...) clears it.
  ASSERT_TRUE(in.openstring(GzipText("N\n")));
  EXPECT_EQ(ReadAll(in.GetStream()), "N\n");
  ASSERT_TRUE(in.openstring(GzipText("O\n")));
  EXPECT_EQ(ReadAll(in.GetStream()), "O\n");
  ASSERT_TRUE(in.openstring(std::string("plain\n"))) << "plain input passes through the gzip stream";
  EXPECT_EQ(ReadAll(in.GetStream()), "plain\n");
  ASSERT_TRUE(in.SetGzip(false, nullptr, false));
  ASSERT_TRUE(in.openstring(std::string("S\n")));
  EXPECT_EQ(ReadAll(in.GetStream()), "S\n");
}

TEST(MolIStream, OneShotSequencesSwitchingGzip) {
  // The order the one-shot conversions use: close, gzip flag, buffer.
  kxmolistream in;
  // The second round starts from the state the first one left behind, so leftover gzip or buffer
  // state would show up here.
  for (int round = 0; round < 2; ++round) {
    in.close();
    ASSERT_TRUE(in.SetGzip(true, nullptr, false));
    ASSERT_TRUE(in.openstring(GzipText("C\n")));
    EXPECT_EQ(ReadAll(in.GetStream()), "C\n");
    in.close();
    ASSERT_TRUE(in.SetGzip(false, nullptr, false));
    // With gzip off, an empty buffer still fails. The next SetGzip and openstring must work after
    // that failure.
    EXPECT_FALSE(in.openstring(std::string()));
    ASSERT_TRUE(in.SetGzip(true, nullptr, false));
    ASSERT_TRUE(in.openstring(GzipText("O\n")));
    EXPECT_EQ(ReadAll(in.GetStream()), "O\n");
    in.close();
    ASSERT_TRUE(in.SetGzip(false, nullptr, false));
    ASSERT_TRUE(in.openstring(std::string("N\n")));
    EXPECT_EQ(ReadAll(in.GetStream()), "N\n");
  }
}

TEST(MolIStream, DamagedGzipIsVisible) {
  std::string bytes = GzipText(std::string(5000, 'C') + "\n");
  // A gzip member ends with a 4-byte CRC-32 and a 4-byte length, so size - 6 falls inside the CRC.
  // The data decodes in full, and only the final check fails.
  bytes[bytes.size() - 6] ^= 0x55;  // CRC
  kxmolistream in;
  in.SetGzip(true, nullptr, false);
  ASSERT_TRUE(in.openstring(bytes));
  // The capture starts after openstring, so it counts only what reading the damaged member
  // reports.
  kxtest::StderrCapture err;
  ReadAll(in.GetStream());
  EXPECT_TRUE(in.Failed());
  EXPECT_FALSE(KxMolIStreamHasData(in));
  EXPECT_NE(err.Text().find("kxigzstream crc error"), std::string::npos);
}

TEST(MolIStream, PendingQueueAndTell) {
  kxmolistream in;
  ASSERT_TRUE(in.openstring(std::string("0123456789\nabc\n")));
  std::string line;
  in.GetStream().getline(line);
  // "0123456789\n" is 11 bytes, so the next line begins at offset 11.
  EXPECT_EQ(in.tell(), 11);
  in.PushPending(NewMolWithAtoms(1, "first"), 4);
  in.PushPending(NewMolWithAtoms(2, "second"), 4);
  EXPECT_EQ(in.NumPending(), 2u);
  // While molecules are pending, tell reports the offset of the first pending one instead of the
  // byte stream's position.
  EXPECT_EQ(in.tell(), 4) << "the record the pending molecules came from";
  ASSERT_NE(in.PeekPending(), nullptr);
  EXPECT_STREQ(in.PeekPending()->GetTitle(), "first");
  // PopPending hands over ownership, so the molecule goes straight into a unique_ptr.
  std::unique_ptr<KxMolBase> a(in.PopPending());
  EXPECT_STREQ(a->GetTitle(), "first");
  EXPECT_EQ(in.tell(), 4);
  std::unique_ptr<KxMolBase> b(in.PopPending());
  EXPECT_EQ(b->NumAtoms(), 2u);
  EXPECT_EQ(in.PopPending(), nullptr);
  EXPECT_EQ(in.PeekPending(), nullptr);
  // With the queue empty, tell falls back to the byte stream's offset.
  EXPECT_EQ(in.tell(), 11);

  // A pending molecule keeps a stream with no bytes left "with data".
  in.GetStream().getline(line);
  EXPECT_FALSE(KxMolIStreamHasData(in));
  in.PushPending(NewMolWithAtoms(1, "x"), 0);
  EXPECT_TRUE(KxMolIStreamHasData(in));
  in.rewind();
  EXPECT_EQ(in.NumPending(), 0u);
  EXPECT_EQ(in.tell(), 0);
  EXPECT_TRUE(in.GetStream().getline(line));
  EXPECT_EQ(line, "0123456789");
  in.PushPending(NewMolWithAtoms(1, "y"), 0);
  in.seek(11);
  EXPECT_EQ(in.NumPending(), 0u);
  EXPECT_TRUE(in.GetStream().getline(line));
  EXPECT_EQ(line, "abc");
  in.PushPending(NewMolWithAtoms(1, "z"), 0);
  // close drops the queue, and the queued molecule is destroyed with it.
  in.close();
  EXPECT_EQ(in.NumPending(), 0u);
}

TEST(MolIStream, SeekAndRewindOnFileBeyondTheBuffer) {
  kxtest::TempDir dir;
  std::string text;
  // About 190 KB of lines, far more than one buffer, so rewind and seek must really seek the file
  // instead of only moving the cursor.
  for (int i = 0; i < 20000; ++i) text += "line" + std::to_string(i) + "\n";
  kxtest::WriteFileBytes(dir.Path("big.smi"), text);
  kxmolistream in;
  ASSERT_TRUE(in.open(dir.Path("big.smi").c_str()));
  std::string line;
  while (in.GetStream().getline(line)) {
  }
  // Straight from the end, whose empty buffer holds no position.
  in.rewind();
  ASSERT_TRUE(in.GetStream().getline(line));
  EXPECT_EQ(line, "line0");
  while (in.GetStream().getline(line)) {
  }
  // The file holds `text` unchanged, so the string offset is also the file offset.
  const size_t at = text.find("line12345\n");
  in.seek(static_cast<int64_t>(at));
  ASSERT_TRUE(in.GetStream().getline(line));
  EXPECT_EQ(line, "line12345");
  in.rewind();
  ASSERT_TRUE(in.GetStream().getline(line));
  EXPECT_EQ(line, "line0");
}

TEST(MolIStream, ConfTestAndErrorCount) {
  kxmolistream in;
  // The default conformer test does not gather records.
  EXPECT_FALSE(in.GetConfTest().GathersRecords());
  in.IncrementErrorCount();
  EXPECT_EQ(in.GetErrorCount(), 1u);
  EXPECT_FALSE(in.HasCSVColumnNames());
  // KxGetCSVHeader creates the vector. GetCSVColumnNames then returns that same vector, holding
  // the pushed name.
  KxGetCSVHeader(in).push_back("SMILES");
  EXPECT_EQ(in.GetCSVColumnNames().size(), 1u);
}

// --- output

TEST(MolOStream, SetFlavorRefusalKeepsTheWord) {
  kxmolostream out;
  EXPECT_EQ(out.GetFlavor(KxFormat::XYZ), 0x4003u);
  kxtest::StderrCapture err;
  // The refused word prints two lines, the exclusivity note and the unknown-flavor line, and the
  // stored word stays unchanged.
  EXPECT_FALSE(out.SetFlavor(KxFormat::XYZ, 0x400C));
  EXPECT_EQ(out.GetFlavor(KxFormat::XYZ), 0x4003u);
  // RDF cannot be written, so setting its output flavor is refused as an unknown format.
  EXPECT_FALSE(out.SetFlavor(KxFormat::RDF, 0x4017));
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Warning: KxOFlavor::XYZ::SinglePrecision and KxOFlavor::XYZ::DoublePrecision are mutually "
                      "exclusive options");
  EXPECT_EQ(lines[1], "Warning: Unknown flavor (400c) for format(XYZ) in set oflavor .");
  EXPECT_EQ(lines[2], "Warning: Unknown file format (MDL RDF) in set oflavor.");
}

TEST(MolOStream, OpenByNameAndDecisionOnEndings) {
  kxtest::TempDir dir;
  kxmolostream out;
  EXPECT_EQ(out.GetFormat(), KxFormat::SMI);
  {
    kxtest::StderrCapture err;
    EXPECT_FALSE(out.open(dir.Path("out.rdf").c_str())) << "a read-only format is never written as another";
    EXPECT_FALSE(out.open(dir.Path("out.skc").c_str()));
    // Only the RDF warning is counted, since the SKC refusal names a different format.
    EXPECT_EQ(err.CountStartingWith("Warning: Unable to set unknown write format (MDL RDF) in output stream"), 1);
    // access with F_OK returns -1 when the path does not exist, which shows that no file was
    // created.
    EXPECT_EQ(access(dir.Path("out.rdf").c_str(), F_OK), -1) << "no file is made";
  }
  EXPECT_EQ(out.GetFormat(), KxFormat::SMI);
  ASSERT_TRUE(out.open(dir.Path("out.mmcif").c_str()));
  EXPECT_EQ(out.GetFormat(), KxFormat::MMCIF);
  out << "data_x" << KxPlatform::kxendl;
  ASSERT_TRUE(out.open(dir.Path("out.sdf.gz").c_str()));
  EXPECT_EQ(out.GetFormat(), KxFormat::SDF);
  EXPECT_TRUE(out.IsGzip());
  out << "line one" << KxPlatform::kxendl;
  // ".txt" is not a known format, so SDF stays. With no final ".gz", the output is plain.
  ASSERT_TRUE(out.open(dir.Path("out.txt").c_str())) << "an unknown ending keeps the format";
  EXPECT_EQ(out.GetFormat(), KxFormat::SDF);
  EXPECT_FALSE(out.IsGzip());
  out << "plain" << KxPlatform::kxendl;
  out.close();
  // Each reopen finished the previous file: the mmCIF text was flushed and the gzip member
  // completed before the next open.
  EXPECT_EQ(kxtest::ReadFileBytes(dir.Path("out.mmcif")), "data_x\n");
  EXPECT_EQ(Gunzip(kxtest::ReadFileBytes(dir.Path("out.sdf.gz"))), "line one\n");
  EXPECT_EQ(kxtest::ReadFileBytes(dir.Path("out.txt")), "plain\n");
  {
    kxtest::StderrCapture err;
    // A path through a missing directory cannot be created, and the open fails with a warning.
    EXPECT_FALSE(out.open((dir.Path("no/such/dir") + "/x.smi").c_str()));
    EXPECT_EQ(err.CountStartingWith("Warning: Unable to open \""), 1);
  }
}

TEST(MolOStream, ManipulatorsAndStringOutput) {
  kxmolostream out;
  ASSERT_TRUE(out.openstring(false));
  // kxendl writes '\n', kxends writes a NUL, and kxflush adds nothing.
  out << "a" << KxPlatform::kxendl << "b" << KxPlatform::kxends << KxPlatform::kxflush;
  std::string s;
  out.GetString(s);
  // The explicit length of 4 keeps the NUL, which a plain string literal would cut off.
  EXPECT_EQ(s, std::string("a\nb\0", 4));
  ASSERT_TRUE(out.openstring(false));
  out.GetString(s);
  EXPECT_EQ(s, "") << "openstring discards what was collected";
}

// GetString closes the current gzip member. Later writes start a new member, so the second result
// is the first plus one more member.
TEST(MolOStream, GzipStringGivesCompleteMembers) {
  kxmolostream out;
  ASSERT_TRUE(out.openstring(true));
  out << "CCO" << KxPlatform::kxendl;
  std::string first;
  out.GetString(first);
  EXPECT_EQ(Gunzip(first), "CCO\n");
  out << "N" << KxPlatform::kxendl;
  std::string both;
  out.GetString(both);
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);
  // Gunzip reads concatenated members as one text.
  EXPECT_EQ(Gunzip(both), "CCO\nN\n") << "two concatenated members";
  // A later plain openstring is plain.
  ASSERT_TRUE(out.openstring(false));
  out << "x" << KxPlatform::kxendl;
  std::string plain;
  out.GetString(plain);
  EXPECT_EQ(plain, "x\n");
}

TEST(MolOStream, GetStringWithoutOpenStringWarns) {
  kxmolostream out;
  kxtest::StderrCapture err;
  std::string s;
  // A fresh output writes to standard output, so it has no memory buffer to return.
  out.GetString(s);
  EXPECT_EQ(err.CountStartingWith("Warning: Called kxmolostream::GetString without kxmolostream::openstring."), 1);
}

TEST(MolOStream, BinaryFormatsAndHandlerGeneration) {
  kxmolostream out;
  // Choosing a binary format creates the binary I/O handler.
  EXPECT_TRUE(out.SetFormat(KxFormat::KXB));
  EXPECT_NE(out.GetBinaryIOHandler(), nullptr);
  // The handler's generation matches the number of default initializers registered.
  EXPECT_EQ(out.GetFunctorGeneration(), KxSystem::KxBGetDefaultInitializerCount());
  KxSystem::KxBinaryIOHandler* before = out.GetBinaryIOHandler();
  out.EnsureBinaryIOHandler();
  EXPECT_EQ(out.GetBinaryIOHandler(), before) << "nothing registered since";
  // Resetting the generation to 0 makes EnsureBinaryIOHandler rebuild the handler and record the
  // current count again.
  out.SetFunctorGeneration(0);
  out.EnsureBinaryIOHandler();
  EXPECT_EQ(out.GetFunctorGeneration(), KxSystem::KxBGetDefaultInitializerCount());
  EXPECT_TRUE(out.SetFormat(KxFormat::KXZ));
  EXPECT_EQ(out.GetFormat(), KxFormat::KXZ);
}

// --- standard streams, in a child process each (descriptors 0 and 1 are redirected)

int RedirectDescriptor(int fd, const std::string& path, int flags) {
  // The mode is used only when O_CREAT is given.
  const int f = ::open(path.c_str(), flags, 0644);
  if (f < 0) return -1;
  // Returns `fd` once it refers to the file, or -1.
  return ::dup2(f, fd);
}

TEST(MolStreamsStandard, ReadsStandardInputPlainAndGzip) {
  kxtest::TempDir dir;
  kxtest::WriteFileBytes(dir.Path("in.smi"), "CCO\n");
  kxtest::WriteFileBytes(dir.Path("in.sdf.gz"), GzipText("M  END\n"));
  const std::string plain = dir.Path("in.smi"), gz = dir.Path("in.sdf.gz");
  // std::_Exit ends the child without destructors or atexit handlers, so only the exit code
  // carries the result.
  EXPECT_EXIT(
      {
        RedirectDescriptor(0, plain, O_RDONLY);
        kxmolistream in;
        const bool ok = in.open("-") && in.GetFormat() == KxFormat::SMI && ReadAll(in.GetStream()) == "CCO\n";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // ".sdf.gz" means standard input read as gzip SDF. Standard streams keep no file name.
  EXPECT_EXIT(
      {
        RedirectDescriptor(0, gz, O_RDONLY);
        kxmolistream in;
        const bool ok = in.open(".sdf.gz") && in.GetFormat() == KxFormat::SDF && in.IsGzip() &&
                        in.GetFileName().empty() && ReadAll(in.GetStream()) == "M  END\n";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MolStreamsStandard, WritesStandardOutputPlainAndGzip) {
  kxtest::TempDir dir;
  const std::string plain = dir.Path("out.smi"), gz = dir.Path("out.smi.gz");
  EXPECT_EXIT(
      {
        RedirectDescriptor(1, plain, O_WRONLY | O_CREAT | O_TRUNC);
        {
          kxmolostream out;
          if (!out.open("-")) std::_Exit(1);
          out << "CCO" << KxPlatform::kxendl;
          out.close();
          // Descriptor 1 stays open after the molecule stream closed it.
          if (::write(1, "N\n", 2) != 2) std::_Exit(2);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Both lines in order show that close flushed without closing descriptor 1.
  EXPECT_EQ(kxtest::ReadFileBytes(plain), "CCO\nN\n");
  EXPECT_EXIT(
      {
        RedirectDescriptor(1, gz, O_WRONLY | O_CREAT | O_TRUNC);
        {
          kxmolostream out;
          if (!out.open(".smi.gz") || !out.IsGzip()) std::_Exit(1);
          out << "c1ccccc1" << KxPlatform::kxendl;
        }
        KxPlatform::kxstdout.flush();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Gunzip(kxtest::ReadFileBytes(gz)), "c1ccccc1\n");
}

}  // namespace
}  // namespace KxChem
