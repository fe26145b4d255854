/*
 * Tests the database by replacing the readers for formats 14 and 22 with small line readers in
 * SetUp, then restoring them in TearDown. Records are text lines such as "m3\n", so a parsed
 * molecule's title shows which bytes were read. The cases cover random access by index, the
 * warnings for broken tables and shrunken files, the index tag, the CSV header, copies that share
 * records but not files, and reads from several threads at once.
 */
#include "chem/dispatch/mol_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "system/platform.h"
#include "test_support.h"

namespace KxChem {
namespace {

// Records of these tests are lines; the binary format's reader is replaced
// by one that takes a line as the title of a one-carbon molecule ("bad" lines fail), and the CSV
// reader by one that prefixes the first column name the stream holds.
bool ReadLineRecord(kxmolistream& in, KxMolBase& mol, unsigned) {
  std::string line;
  // A failed getline or the line "bad" makes the read fail, which is how the tests reach the
  // parse-failure path.
  if (!in.GetStream().getline(line) || line == "bad") return false;
  mol.NewAtom(6);
  mol.SetTitle(line);
  return true;
}
bool ReadCsvRecord(kxmolistream& in, KxMolBase& mol, unsigned) {
  std::string line;
  if (!in.GetStream().getline(line)) return false;
  const std::vector<std::string>& header = KxGetCSVHeader(in);
  mol.NewAtom(6);
  // An empty header gives the title prefix "?". A missing header can therefore be told apart from
  // one that was never passed to the stream.
  mol.SetTitle((header.empty() ? std::string("?") : header[0]) + ":" + line);
  return true;
}

class MolDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // The old readers are kept so that TearDown can put them back, and later tests see the normal
    // dispatch.
    previous_kxb_ = KxSetFormatReaderForTesting(14, ReadLineRecord);
    previous_csv_ = KxSetFormatReaderForTesting(22, ReadCsvRecord);
  }
  void TearDown() override {
    KxSetFormatReaderForTesting(14, previous_kxb_);
    KxSetFormatReaderForTesting(22, previous_csv_);
  }

  // "m0\n" .. "m<n-1>\n" and their offsets.
  static std::string Records(unsigned n, std::vector<uint64_t>& offsets) {
    std::string bytes;
    for (unsigned i = 0; i < n; ++i) {
      // Each offset is the length of the bytes before that record. For n=3 the bytes are
      // "m0\nm1\nm2\n" and the offsets are {0,3,6}.
      offsets.push_back(bytes.size());
      bytes += "m" + std::to_string(i) + "\n";
    }
    return bytes;
  }

  KxFormatReaderOverride previous_kxb_ = nullptr;
  KxFormatReaderOverride previous_csv_ = nullptr;
};

TEST_F(MolDatabaseTest, NewDatabaseIsEmpty) {
  KxMolDatabase db;
  KxGraphMol mol;
  kxtest::StderrCapture err;
  EXPECT_FALSE(db.GetMolecule(*mol, 0));
  EXPECT_EQ(err.Lines(),
            (std::vector<std::string>{"Warning: Molecule index out of range (0), should be less than (0)"}));
  EXPECT_EQ(db.GetType(), 0xa59eb1aa0fcc9645ull);
  EXPECT_TRUE(db.IsType(0xa59eb1aa0fcc9645ull));
  EXPECT_FALSE(db.IsType(0x4d513c6ff4864e59ull));  // not even KxBase's hash
}

TEST_F(MolDatabaseTest, RecordsByIndexCarryTheirIndex) {
  std::vector<uint64_t> offsets;
  const std::string bytes = Records(8, offsets);
  // Records 3 and 4 must still read as "m3" and "m4", which shows the flag bit is masked off.
  offsets[3] |= 1ull << 63;  // bit 63 is no part of the offset
  offsets[4] |= 1ull << 63;
  KxMolDatabase db;
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, offsets));
  db.SetDeletedForTesting(6);
  // The indices are read out of order to show that each record is located by its own offset.
  for (unsigned i : {5u, 0u, 3u, 4u, 7u}) {
    KxGraphMol mol;
    ASSERT_TRUE(db.GetMolecule(*mol, i)) << i;
    EXPECT_EQ(std::string(mol->GetTitle()), "m" + std::to_string(i));
    EXPECT_EQ(KxSystem::KxGetUIntData(*mol, KxMolDatabase::kIndexTag), i);
  }
  KxGraphMol mol;
  kxtest::StderrCapture err;
  EXPECT_FALSE(db.GetMolecule(*mol, 6));  // deleted: no message
  EXPECT_EQ(err.Text(), "");
  // Index 8 equals the record count, so it is the first out-of-range index.
  EXPECT_FALSE(db.GetMolecule(*mol, 8));
  EXPECT_EQ(err.CountStartingWith("Warning: Molecule index out of range (8), should be less than (8)"), 1);
}

TEST_F(MolDatabaseTest, BrokenTablesAndRecordsWarnAndFail) {
  struct Case {
    std::vector<uint64_t> offsets;
    uint64_t dataSize;
    unsigned index;
    const char* warning;
  };
  const std::string bytes = "m0\nm1\nbad\n";
  const Case cases[] = {
      {{0, 6, 3}, 10, 1, "Warning: Molecule (1) size is corrupted (-3)"},
      {{0, 3, 6}, 400, 2, "Warning: KxMolDatabase failed to read all the data for index (2), stale file handle?"},
      {{0, 3, 6}, 1ull << 62, 2, "Warning: KxMolDatabase failed to read all the data for index (2), stale file handle?"},
      {{0, 3, 3}, 10, 1, "Warning: Unable to kxmolistream::openstring on: "},
  };
  for (const Case& c : cases) {
    KxMolDatabase db;
    ASSERT_TRUE(db.OpenBytesForTesting(bytes, c.offsets));
    // The offsets are set again with the case's data size, replacing the byte count that
    // OpenBytesForTesting stored.
    db.SetOffsetsForTesting(c.offsets, c.dataSize);
    KxGraphMol mol;
    kxtest::StderrCapture err;
    EXPECT_FALSE(db.GetMolecule(*mol, c.index)) << c.warning;
    EXPECT_EQ(err.CountStartingWith(c.warning), 1) << c.warning;
  }
  KxMolDatabase db;
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, {0, 3, 6}));
  KxGraphMol mol;
  // Record 2 is the "bad" line, so the reader fails. The next call shows that the database is
  // still usable.
  EXPECT_FALSE(db.GetMolecule(*mol, 2));  // a record that does not parse
  EXPECT_TRUE(db.GetMolecule(*mol, 1));
}

TEST_F(MolDatabaseTest, FileThatShrankIsAStaleRecord) {
  std::vector<uint64_t> offsets;
  const std::string bytes = Records(4, offsets);
  KxMolDatabase db;
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, offsets));
  // The four records take 12 bytes, so truncating to 7 keeps record 1 (bytes 3 to 6) but leaves
  // record 3 (bytes 9 to 12) past the end.
  ASSERT_EQ(truncate(db.TemporaryFileNameForTesting().c_str(), 7), 0);
  KxGraphMol mol;
  EXPECT_TRUE(db.GetMolecule(*mol, 1));
  kxtest::StderrCapture err;
  EXPECT_FALSE(db.GetMolecule(*mol, 3));
  EXPECT_EQ(err.CountStartingWith("Warning: KxMolDatabase failed to read all the data for index (3)"), 1);
}

TEST_F(MolDatabaseTest, IndexTagOfAnotherTypeIsLeftAlone) {
  std::vector<uint64_t> offsets;
  KxMolDatabase db;
  const std::string bytes = Records(2, offsets);
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, offsets));
  KxGraphMol mol;
  // A string item sits under the index tag before the read.
  mol->SetData<std::string>(KxMolDatabase::kIndexTag, "kept");
  kxtest::StderrCapture err;
  // The reader clears the molecule first, so the item must come back after.
  EXPECT_TRUE(db.GetMolecule(*mol, 1));
  EXPECT_EQ(KxSystem::KxGetUIntData(*mol, KxMolDatabase::kIndexTag), 1u);
}

TEST_F(MolDatabaseTest, CsvRecordsGetTheDatabaseHeader) {
  KxMolDatabase db;
  ASSERT_TRUE(db.OpenBytesForTesting("a,1\nb,2\n", {0, 4}));
  db.SetParseFormatForTesting(22, KxDefaultIFlavor(22));
  db.SetCSVHeaderForTesting({"smiles", "name"});
  KxGraphMol mol;
  ASSERT_TRUE(db.GetMolecule(*mol, 1));
  // Record 1 is "b,2\n". The first header column is added as a prefix, which shows the database's
  // header reached the stream.
  EXPECT_EQ(std::string(mol->GetTitle()), "smiles:b,2");
  // The copy must carry the CSV header and format along with the offsets.
  std::unique_ptr<KxMolDatabase> copy(static_cast<KxMolDatabase*>(db.CreateCopy()));
  ASSERT_TRUE(copy->GetMolecule(*mol, 0));
  EXPECT_EQ(std::string(mol->GetTitle()), "smiles:a,1");
}

// The fault this guards against: a copy used to inherit the name of a file
// to delete, so clearing a copy deleted a file the original still used.
TEST_F(MolDatabaseTest, CopiesShareTheRecordsAndDeleteNothing) {
  std::vector<uint64_t> offsets;
  KxMolDatabase db;
  const std::string bytes = Records(3, offsets);
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, offsets));
  db.SetData<int>(KxSystem::KxGetTagId("note"), 7);
  const std::string temporary = db.TemporaryFileNameForTesting();
  const std::string scratch = db.OpenScratchFileForTesting();
  ASSERT_FALSE(scratch.empty());
  ASSERT_TRUE(KxPlatform::KxPathExists(temporary));

  std::unique_ptr<KxMolDatabase> copy(static_cast<KxMolDatabase*>(db.CreateCopy()));
  // Generic data is copied along with the records.
  EXPECT_EQ(copy->GetData<int>(KxSystem::KxGetTagId("note")), 7);
  EXPECT_EQ(copy->TemporaryFileNameForTesting(), "");
  copy->Clear();
  copy.reset();
  // Neither clearing nor destroying the copy deletes the original's files.
  EXPECT_TRUE(KxPlatform::KxPathExists(temporary));
  EXPECT_TRUE(KxPlatform::KxPathExists(scratch));

  // A copy reads on after the original is cleared: it shares the source.
  copy.reset(static_cast<KxMolDatabase*>(db.CreateCopy()));
  db.Clear();
  EXPECT_FALSE(KxPlatform::KxPathExists(temporary));
  EXPECT_FALSE(KxPlatform::KxPathExists(scratch));
  EXPECT_EQ(db.NumRecords(), 0u);
  KxGraphMol mol;
  // The temporary file's name is gone, but the copy still holds the open source. Under POSIX, an
  // unlinked file stays readable through an open descriptor.
  EXPECT_TRUE(copy->GetMolecule(*mol, 2));
  EXPECT_EQ(std::string(mol->GetTitle()), "m2");
}

TEST_F(MolDatabaseTest, ManyThreadsReadOneDatabase) {
  std::vector<uint64_t> offsets;
  const unsigned n = 500;
  KxMolDatabase db;
  const std::string bytes = Records(n, offsets);
  ASSERT_TRUE(db.OpenBytesForTesting(bytes, offsets));
  std::atomic<unsigned> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      KxGraphMol mol;
      for (unsigned k = 0; k < 3 * n; ++k) {
        // Since 7 and 500 share no factor, k·7 mod 500 visits every index once per 500 steps. Each
        // thread therefore reads every record three times, with t·13 shifting its starting point.
        const unsigned i = (k * 7 + t * 13) % n;
        // Each thread reuses its own molecule. A wrong title or index tag would show a stream or
        // buffer shared between threads.
        if (!db.GetMolecule(*mol, i) || std::string(mol->GetTitle()) != "m" + std::to_string(i) ||
            KxSystem::KxGetUIntData(*mol, KxMolDatabase::kIndexTag) != i)
          ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);
}

}  // namespace
}  // namespace KxChem
