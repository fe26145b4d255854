/*
 * Exercises KxReadMolecule, the read dispatch, by reading a kxmolistream opened on a string or
 * file, sometimes with fake per-format readers installed through KxSetFormatReaderForTesting. The
 * tests check four rules of reading. A failed record is skipped with one warning and one error
 * count. End of input stays silent. Molecules without atoms are skipped unless the flavor accepts
 * them. Damaged gzip input stays visible. Further tests cover gathering of several records into
 * conformers of a KxMCMolBase through a conf test, the pending-molecule queue that multi-model
 * readers fill, and framed KXB/KXZ binary records decoded by the test functors.
 */
#include "chem/dispatch/read_dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/conf_test.h"
#include "chem/streams/streams_test_functors.h"
#include "system/gzip_stream.h"
#include "system/json_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

using KxSystem::KxBReturn;

// ---------------------------------------------------------------- fake readers
//
// Text records of a made-up line format stand in for the formats whose
// readers are not part of the library: one record per line "<atoms> <title>";
// "#..." or an empty line fails as the SMILES reader does; "!<atoms> <title>"
// fills the molecule and then fails, as a truncated record does.
bool LineRecordReader(kxmolistream& in, KxMolBase& mol, unsigned int) {
  std::string line;
  // A failed getline, a blank line or a '#' line fails before touching `mol`, so the dispatch
  // reports it with an empty title, as the first test expects.
  if (!in.GetStream().getline(line) || line.empty() || line[0] == '#') return false;
  // A '!' record still parses and fills the molecule below, but the reader returns false, so the
  // dispatch must discard atoms it did not hand out.
  const bool fail = line[0] == '!';
  const char* p = line.c_str() + (fail ? 1 : 0);
  char* end = nullptr;
  // strtol stops at the first non-digit: for "3 third" it gives 3 and leaves `end` on " third".
  // Without a leading number it gives 0 and `end` stays at `p`.
  const long atoms = std::strtol(p, &end, 10);
  for (long i = 0; i < atoms; ++i) mol.NewAtom(6);
  // One blank after the count is skipped, so "3 third" yields title "third". Any other text after
  // the number becomes the title as is.
  mol.SetTitle(*end == ' ' ? end + 1 : end);
  return !fail;
}

// SD-like records: lines up to "$$$$"; the first line is the title, "atoms N"
// or a V2000 counts line adds N atoms, "BAD" fails the record after what was
// read so far.
bool SDLikeReader(kxmolistream& in, KxMolBase& mol, unsigned int) {
  std::string line;
  bool any = false, bad = false;
  while (in.GetStream().getline(line)) {
    // The terminator decides the result: true only if some line preceded it and no "BAD" line was
    // seen. A bare "$$$$" right away fails.
    if (line == "$$$$") return any && !bad;
    // Only the first line read becomes the title, even if it is also an "atoms" or counts line.
    if (!any) mol.SetTitle(line);
    any = true;
    // Matches only at position 0: "atoms 2" adds two atoms of element 8.
    if (line.rfind("atoms ", 0) == 0)
      for (int i = std::atoi(line.c_str() + 6); i > 0; --i) mol.NewAtom(8);
    // Columns 34..38 must hold "V2000", as in an MDL counts line. The first three columns give the
    // carbon count.
    if (line.size() >= 39 && line.compare(34, 5, "V2000") == 0)
      for (int i = std::atoi(line.substr(0, 3).c_str()); i > 0; --i) mol.NewAtom(6);
    if (line == "BAD") bad = true;
  }
  // Input ending before "$$$$" fails even after atoms were added. The truncated-record test relies
  // on this to get one warning.
  return false;  // the record did not end
}

// mmCIF-like: one line "models N title"; the first model fills `mol`, the
// further ones are queued as the mmCIF reader does.
bool ModelsReader(kxmolistream& in, KxMolBase& mol, unsigned int) {
  std::string line;
  // Only a line starting with "models " is a record. Anything else, including end of input, fails.
  if (!in.GetStream().getline(line) || line.rfind("models ", 0) != 0) return false;
  const int models = std::atoi(line.c_str() + 7);
  // The title starts after the blank that ends the count. For "models 3 protein", find(' ', 7) is
  // 8, so the title is "protein".
  const std::string title = line.substr(line.find(' ', 7) + 1);
  const int64_t offset = 0;
  for (int k = 0; k < models; ++k) {
    // Model 0 fills the caller's molecule. Every further model is a new Graph molecule that is
    // handed to the stream's pending queue.
    KxMolBase* target = k == 0 ? &mol : KxNewMolBase(KxMolBaseType::Graph);
    KxAtomBase* a = target->NewAtom(6);
    target->NewAtom(8);
    // Each model's first atom gets x = k, so the test can tell which model a later read returned:
    // 0, 1, 2.
    const double xyz[3] = {static_cast<double>(k), 0, 0};
    target->SetCoords(a, xyz);
    target->SetTitle(title);
    // All queued models carry offset 0, the value tell() reports while they are handed out.
    if (k > 0) in.PushPending(target, offset);
  }
  // "models 0 ..." consumes its line but fails, adding no atoms.
  return models > 0;
}

// Installs a fake reader for one format for the lifetime of the object.
class ReaderOverride {
 public:
  // KxSetFormatReaderForTesting returns the reader it replaces. Keeping it lets the destructor
  // restore it, so one test's fake never leaks into the next.
  ReaderOverride(unsigned int format, KxFormatReaderOverride reader)
      : format_(format), previous_(KxSetFormatReaderForTesting(format, reader)) {}
  ~ReaderOverride() { KxSetFormatReaderForTesting(format_, previous_); }

 private:
  unsigned int format_;
  KxFormatReaderOverride previous_;
};

// Every test molecule here is a Graph KxMolBase owned by a unique_ptr.
std::unique_ptr<KxMolBase> NewMol() { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); }

// ------------------------------------------------------------ line records

TEST(ReadDispatch, SkipsAndReportsABadRecordAndGoesOn) {
  ReaderOverride fake(KxFormat::SMI, LineRecordReader);
  kxmolistream in;
  // Five lines: a good record, a comment that fails, a good record, a record that fails after
  // filling four atoms, and a last good record.
  ASSERT_TRUE(in.openstring(std::string("2 first\n# comment\n3 third\n!4 broken\n1 last\n")));
  auto mol = NewMol();
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  EXPECT_STREQ(mol->GetTitle(), "first");
  // The capture starts after the first read, which gave no warning, so the count below covers only
  // the two failed records.
  kxtest::StderrCapture err;
  // This read meets "# comment", warns with an empty title, counts one error and goes on to "3
  // third" within the same call.
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  EXPECT_STREQ(mol->GetTitle(), "third");
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_EQ(in.GetErrorCount(), 1u);
  ASSERT_TRUE(KxReadMolecule(in, *mol)) << "a record that fails after filling the molecule is skipped too";
  EXPECT_STREQ(mol->GetTitle(), "last");
  EXPECT_EQ(mol->NumAtoms(), 1u) << "the failed record's atoms are gone";
  EXPECT_EQ(in.GetErrorCount(), 2u);
  // At end of input the read returns false and leaves the molecule empty, with no further warning.
  EXPECT_FALSE(KxReadMolecule(in, *mol));
  EXPECT_EQ(mol->NumAtoms(), 0u);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Warning: Error reading molecule \"\" in Canonical stereo SMILES format.");
  EXPECT_EQ(lines[1], "Warning: Error reading molecule \"broken\" in Canonical stereo SMILES format.");
}

TEST(ReadDispatch, EndOfInputIsSilent) {
  ReaderOverride fake(KxFormat::SMI, LineRecordReader);
  kxmolistream in;
  // The trailing empty line makes LineRecordReader fail without consuming a record. The dispatch
  // treats that at end of input as the end, neither warning nor counting.
  ASSERT_TRUE(in.openstring(std::string("1 a\n\n")));
  auto mol = NewMol();
  kxtest::StderrCapture err;
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  EXPECT_FALSE(KxReadMolecule(in, *mol)) << "a final blank line ends the input";
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

TEST(ReadDispatch, SmilesLineReaderSkipsCommentsAndBlanks) {
  kxmolistream in;
  // Four lines: a comment, an empty line, and two lines that begin with a blank and a tab. Four
  // calls each return false, and stderr stays empty.
  ASSERT_TRUE(in.openstring(std::string("#x\n\n x\n\ty\n")));
  auto mol = NewMol();
  kxtest::StderrCapture err;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(KxReadSmilesLine(in, *mol, 0));
  EXPECT_FALSE(KxReadSmilesLine(in, *mol, 0)) << "end of input";
  EXPECT_FALSE(KxReadCXSmilesLine(in, *mol, 0));
  EXPECT_EQ(err.Text(), "") << "skipped lines never reach the parser";
}

TEST(ReadDispatch, InChILineReaderSkipsUntilARecordLine) {
  kxmolistream in;
  // Only the third line resembles a record, and it begins with a blank. The read fails, and the
  // check below shows the search consumed the whole input.
  ASSERT_TRUE(in.openstring(std::string("# header\n\n InChI=1S/x\n")));
  auto mol = NewMol();
  EXPECT_FALSE(KxReadInChILine(in, *mol));
  EXPECT_FALSE(KxMolIStreamHasData(in)) << "every line was consumed looking for a record";
}

TEST(ReadDispatch, FlavorPerceptionAlwaysAssignsAromaticity) {
  auto mol = NewMol();
  std::vector<KxAtomBase*> ring;
  // Six carbons, each with one implicit hydrogen.
  for (int i = 0; i < 6; ++i) {
    ring.push_back(mol->NewAtom(6));
    ring.back()->SetImplicitHCount(1);
  }
  // Bond i joins atom i to atom (i+1) mod 6. Odd i gives a double bond, so bonds alternate single
  // and double round the ring.
  for (int i = 0; i < 6; ++i) mol->NewBond(ring[i], ring[(i + 1) % 6], i % 2 ? 2 : 1);
  KxApplyFlavorPerception(*mol, 0, 2, true, 0, false);
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Aromaticity));
  for (KxAtomBase* a : ring) EXPECT_TRUE(a->IsAromatic());
}

TEST(ReadDispatch, ReaderThatConsumesNothingDoesNotHang) {
  // A reader that fails without taking a byte: the read must end, not spin.
  ReaderOverride fake(KxFormat::PDB, [](kxmolistream&, KxMolBase&, unsigned int) { return false; });
  kxmolistream in;
  in.SetFormat(KxFormat::PDB);
  ASSERT_TRUE(in.openstring(std::string("ATOM      1  N   ALA A   1\n")));
  auto mol = NewMol();
  EXPECT_FALSE(KxReadMolecule(in, *mol));
}

// -------------------------------------------------------------- SD-like records

TEST(ReadDispatch, EmptyRecordsSkippedUnlessAccepted) {
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  // The middle record "empty" has a title line but no atoms. SDLikeReader returns true for it, so
  // only the dispatch's empty-molecule rule decides its fate.
  const std::string text = "one\natoms 2\n$$$$\nempty\n$$$$\ntwo\natoms 1\n$$$$\n";
  for (bool accept : {false, true}) {
    kxmolistream in;
    in.SetFormat(KxFormat::SDF);
    if (accept) {
      // With this flavor set on SDF, the atomless record is handed out like any other.
      ASSERT_TRUE(in.SetFlavor(KxFormat::SDF, 0x4004));
    }
    ASSERT_TRUE(in.openstring(text));
    auto mol = NewMol();
    kxtest::StderrCapture err;
    std::vector<std::string> titles;
    while (KxReadMolecule(in, *mol)) titles.push_back(mol->GetTitle());
    const std::vector<std::string> want =
        accept ? std::vector<std::string>{"one", "empty", "two"} : std::vector<std::string>{"one", "two"};
    EXPECT_EQ(titles, want) << accept;
    // Passed over, the record is named all the same.
    EXPECT_EQ(err.Text(), accept ? "" : "Warning: Molecule \"empty\" without atoms skipped in MDL SDF format.\n");
    // Skipping an empty molecule warns but is not a read error, so the error count stays 0 in both
    // passes.
    EXPECT_EQ(in.GetErrorCount(), 0u);
  }
}

TEST(ReadDispatch, TruncatedLastRecordWithAtomsIsReported) {
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  kxmolistream in;
  in.SetFormat(KxFormat::SDF);
  // The second record has atoms but no "$$$$". The reader fails at end of input after adding three
  // atoms, which the dispatch reports by title.
  ASSERT_TRUE(in.openstring(std::string("one\natoms 2\n$$$$\ncut\natoms 3\n")));
  auto mol = NewMol();
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxReadMolecule(in, *mol));
  EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule \"cut\" in MDL SDF format."), 1);
  EXPECT_EQ(in.GetErrorCount(), 1u);
}

// What follows the last model of a multi-model PDB file (CONECT, MASTER,
// END) is no record: the read that meets it ends the input without a word.
// A tail that holds more than those lines still started a record and is
// reported.
TEST(ReadDispatch, ClosingLinesOfAMultiModelPDBFileEndItQuietly) {
  // No fake reader is installed here, so the PDB reader behind the dispatch reads two MODEL/ENDMDL
  // blocks.
  const std::string atom = "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\n";
  const std::string models = "MODEL        1\n" + atom + "ENDMDL\nMODEL        2\n" + atom + "ENDMDL\n";
  const std::string master = "MASTER      266    0    4    5    8    0    0    6 1347    2  168   14\n";
  struct Case {
    std::string tail;
    bool warns;
  };
  // Tails made only of END, MASTER, CONECT and whitespace end quietly. A tail with any other
  // content, or " END" with a leading blank, must warn once and count one error. Each case still
  // yields both models.
  const std::vector<Case> cases = {
      {"", false},
      {"END\n", false},
      {"END", false},
      {"END   \r\n\n  \n", false},
      {master + "END\n", false},
      {"CONECT    1    2\n" + master + "END\n", false},
      {"REMARK   1 A LATE REMARK\nEND\n", true},
      {"HEADER    HYDROLASE\n", true},
      {" END\n", true},
      {"END\nSEQRES   1 A    1  ALA\n", true},
      {"END\nxx\n", true},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::PDB);
    ASSERT_TRUE(in.openstring(models + c.tail));
    auto mol = NewMol();
    kxtest::StderrCapture err;
    int records = 0;
    while (KxReadMolecule(in, *mol)) ++records;
    EXPECT_EQ(records, 2) << c.tail;
    EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule"), c.warns ? 1 : 0) << c.tail;
    EXPECT_EQ(in.GetErrorCount(), c.warns ? 1u : 0u) << c.tail;
  }
}

TEST(ReadDispatch, GzipInputThroughTheDispatch) {
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  kxtest::TempDir dir;
  std::string text;
  // 3000 records, each one atom with title "m<i>".
  for (int i = 0; i < 3000; ++i) text += "m" + std::to_string(i) + "\natoms 1\n$$$$\n";
  KxPlatform::kxosstream sink;
  {
    // The gzip stream writes into the in-memory sink. The inner scope closes it before the bytes
    // are taken.
    KxPlatform::kxogzstream gz(&sink, false);
    gz.write(text);
    gz.close();
  }
  std::string bytes = sink.str();
  kxtest::WriteFileBytes(dir.Path("good.sdf.gz"), bytes);
  // Keeping half of the compressed bytes leaves a gzip member with no end, so decompression fails
  // partway through.
  bytes.resize(bytes.size() / 2);  // a truncated member
  kxtest::WriteFileBytes(dir.Path("cut.sdf.gz"), bytes);

  kxmolistream in;
  ASSERT_TRUE(in.open(dir.Path("good.sdf.gz").c_str()));
  auto mol = NewMol();
  int n = 0;
  while (KxReadMolecule(in, *mol)) ++n;
  EXPECT_EQ(n, 3000);
  EXPECT_FALSE(in.Failed());

  ASSERT_TRUE(in.open(dir.Path("cut.sdf.gz").c_str()));
  kxtest::StderrCapture err;
  n = 0;
  while (KxReadMolecule(in, *mol)) ++n;
  // Records before the damage still decompress and read, so the count lies strictly between 0 and
  // 3000.
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 3000);
  EXPECT_TRUE(in.Failed()) << "the damage stays visible";
  EXPECT_NE(err.Text().find("kxigzstream read error"), std::string::npos);
}

// ---------------------------------------------------- multi-conformer gathering

// Records join while their titles are equal.
class SameTitleTest : public KxDefaultConfTest {
 public:
  // Only titles are compared, so any two consecutive records titled alike join.
  bool CompareMols(const KxMolBase& a, const KxMolBase& b) override {
    return std::strcmp(a.GetTitle(), b.GetTitle()) == 0;
  }
  // Returning true is what makes the dispatch gather consecutive records into one multi-conformer
  // molecule.
  bool GathersRecords() const override { return true; }
  // Hands out a fresh instance of the same test for the stream to keep.
  KxConfTestBase* CreateCopy() const override { return new SameTitleTest; }
};

TEST(ReadDispatch, DefaultConfTestGivesOneMoleculePerRecord) {
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  kxmolistream in;
  in.SetFormat(KxFormat::SDF);
  // Two records with the same title. Without a gathering conf test each read still gives a
  // molecule with exactly one conformer.
  ASSERT_TRUE(in.openstring(std::string("a\natoms 2\n$$$$\na\natoms 2\n$$$$\n")));
  std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(1));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(KxReadMolecule(in, *mol));
    EXPECT_EQ(mol->NumConfs(), 1u);
    EXPECT_STREQ(mol->GetTitle(), "a");
  }
  EXPECT_FALSE(KxReadMolecule(in, *mol));
}

TEST(ReadDispatch, GatheringTestCombinesRecordsAndQueuesTheNext) {
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  kxmolistream in;
  in.SetFormat(KxFormat::SDF);
  // The gathering test replaces the default one before the stream is opened.
  in.SetConfTest(new SameTitleTest);
  const std::string text = "a\natoms 2\n$$$$\na\natoms 2\n$$$$\nb\natoms 3\n$$$$\n";
  ASSERT_TRUE(in.openstring(text));
  std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(1));
  // Both "a" records become conformers of one molecule. The "b" record had to be read to find that
  // it differs, so it waits in the pending queue.
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  EXPECT_EQ(mol->NumConfs(), 2u);
  EXPECT_EQ(mol->NumAtoms(), 2u);
  EXPECT_EQ(in.NumPending(), 1u);
  // While "b" is pending, tell() reports its own start offset, not the end of what was read.
  EXPECT_EQ(in.tell(), static_cast<int64_t>(text.find("b\n"))) << "the refused record's own offset";
  // This read is served from the queue. Then the input is exhausted, so the next read fails.
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  EXPECT_EQ(mol->NumConfs(), 1u);
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_STREQ(mol->GetTitle(), "b");
  EXPECT_FALSE(KxReadMolecule(in, *mol));
}

TEST(ReadDispatch, ModelsBecomeConformersOrPendingMolecules) {
  ReaderOverride fake(KxFormat::MMCIF, ModelsReader);
  kxmolistream in;
  in.SetFormat(KxFormat::MMCIF);
  // One record with three models, then one with one model.
  ASSERT_TRUE(in.openstring(std::string("models 3 protein\nmodels 1 other\n")));
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
  // Reading into a multi-conformer molecule takes the queued models as conformers, so all three
  // arrive in one read and the queue is empty afterwards.
  ASSERT_TRUE(KxReadMolecule(in, *mc));
  EXPECT_EQ(mc->NumConfs(), 3u);
  EXPECT_EQ(in.NumPending(), 0u);
  ASSERT_TRUE(KxReadMolecule(in, *mc));
  EXPECT_EQ(mc->NumConfs(), 1u);
  EXPECT_FALSE(KxReadMolecule(in, *mc));

  // Reading the same text into a single molecule instead hands out model 0 first, and models 1 and
  // 2 on the next two reads from the queue.
  in.rewind();
  auto mol = NewMol();
  std::vector<double> xs;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(KxReadMolecule(in, *mol));
    double xyz[3];
    mol->GetCoords(mol->GetAtom(KxSystem::KxIsTrue<KxAtomBase>()), xyz);
    xs.push_back(xyz[0]);
  }
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 2})) << "the further models come from the queue";
}

TEST(ConfTest, CombineKeepsParityAndGroupsOnly) {
  KxDefaultConfTest test;
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
  auto empty = NewMol();
  // An atomless record is refused and leaves the target empty.
  EXPECT_FALSE(test.CombineMols(*mc, *empty));
  EXPECT_EQ(mc->NumAtoms(), 0u);

  auto rec = NewMol();
  rec->NewAtom(6);
  rec->SetTitle("rec");
  // Of this data, the test expects only "MDLParity" and one KxGroup item to reach the combined
  // molecule.
  rec->SetData<bool>("MDLParity", false);
  rec->SetData<bool>("MDLParity2", true);
  rec->AddData<int>(KxSystem::KxGetTagId("KxGroup"), 1);
  rec->AddData<int>(KxSystem::KxGetTagId("KxGroup"), 2);
  rec->SetData<std::string>("note", "dropped");
  ASSERT_TRUE(test.CombineMols(*mc, *rec));
  EXPECT_EQ(mc->NumAtoms(), 1u);
  EXPECT_TRUE(mc->HasData("MDLParity"));
  EXPECT_FALSE(mc->HasData("MDLParity2"));
  EXPECT_FALSE(mc->HasData("note"));
  // Two KxGroup items were added, with values 1 and 2. Only one copy, of the last value, remains.
  EXPECT_EQ(mc->GetData<int>(KxSystem::KxGetTagId("KxGroup")), 2) << "one copy of the last group item";
  ASSERT_NE(mc->GetActive(), nullptr);
  EXPECT_FALSE(mc->GetActive()->HasTitle()) << "the conformer title is emptied";
  // Once the molecule holds a record, combining the same record again adds a second conformer.
  ASSERT_TRUE(test.CombineMols(*mc, *rec));
  EXPECT_EQ(mc->NumConfs(), 2u) << "a valid molecule takes further records as conformers";
}

// ------------------------------------------------------------ binary records

using kxtest_streams::InstallTestFunctors;

// Frames `payload` under `tag` as one binary record. EXPECT_TRUE reports a failed write without
// ending the test.
std::string Record(const std::string& tag, const std::string& payload) {
  KxPlatform::kxosstream out;
  EXPECT_TRUE(KxSystem::KxBWriteRecord(out, tag, payload));
  return out.str();
}

TEST(ReadDispatchBinary, MultiConformerRecordIntoSingleMolecules) {
  const std::string first = Record("KxMCMolBase", "mc\n2\nc1\nc2\nc3");
  const std::string bytes = first + Record("KxMolBase", "single\n4\n");
  for (unsigned format : {KxFormat::KXB, KxFormat::KXZ}) {
    kxmolistream in;
    in.SetFormat(format);
    // The test functors decode these payloads. Without them the binary records are not read as
    // molecules, as the last binary test shows.
    InstallTestFunctors(in);
    ASSERT_TRUE(in.openstring(bytes));
    auto mol = NewMol();
    std::vector<std::string> titles;
    std::vector<int64_t> offsets;
    std::vector<double> xs;
    while (KxReadMolecule(in, *mol)) {
      titles.push_back(mol->GetTitle());
      // tell() is recorded after each read to check which record each molecule is attributed to.
      offsets.push_back(in.tell());
      double xyz[3] = {-1, -1, -1};
      mol->GetCoords(mol->GetAtom(KxSystem::KxIsTrue<KxAtomBase>()), xyz);
      xs.push_back(xyz[0]);
      // No molecule handed out keeps the conformer-title data tag.
      EXPECT_FALSE(mol->HasData(KxConfTitleTag()));
      // KXB records are not perceived; KXZ records are, like text records
      // (molecules handed out from the queue come as they were queued).
      if (titles.size() == 1 || titles.size() == 4) {
        EXPECT_EQ(mol->HasPerceived(KxPerceived::Rings), format == KxFormat::KXZ);
      }
    }
    // One multi-conformer record gives three single molecules, titled after its conformers, before
    // the plain record is read.
    EXPECT_EQ(titles, (std::vector<std::string>{"c1", "c2", "c3", "single"}));
    EXPECT_EQ(offsets[0], 0) << "the record's offset while its conformers are pending";
    EXPECT_EQ(offsets[1], 0);
    // The third conformer is handed out after the record is fully consumed, so tell() reports the
    // end of the first record.
    EXPECT_EQ(offsets[2], static_cast<int64_t>(first.size()));
    EXPECT_EQ(xs[0], 0);
    EXPECT_EQ(xs[2], 2);
  }
}

TEST(ReadDispatchBinary, MultiConformerRecordIntoMultiConformerMolecule) {
  kxmolistream in;
  in.SetFormat(KxFormat::KXB);
  InstallTestFunctors(in);
  ASSERT_TRUE(in.openstring(Record("KxMCMolBase", "mc\n2\nc1\nc2\nc3") + Record("KxMCMolBase", "two\n1\nx")));
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
  // Read into a multi-conformer molecule, the record stays whole: three conformers and the
  // record's own title "mc".
  ASSERT_TRUE(KxReadMolecule(in, *mc));
  EXPECT_EQ(mc->NumConfs(), 3u);
  EXPECT_STREQ(mc->GetMCMolTitle(), "mc");
  ASSERT_TRUE(KxReadMolecule(in, *mc));
  EXPECT_EQ(mc->NumConfs(), 1u);
  EXPECT_FALSE(KxReadMolecule(in, *mc));
}

TEST(ReadDispatchBinary, BadRecordsAreSkippedWithWarnings) {
  // The second and third records fail to decode. The test expects them skipped with warnings,
  // while "a" and "b" are still read.
  const std::string bytes = Record("KxMolBase", "a\n1\n") + Record("KxMolBase", "broken\n") +
                            Record("KxMCMolBase", "!partial\n2\nc1") + Record("KxMolBase", "b\n2\n");
  kxmolistream in;
  in.SetFormat(KxFormat::KXB);
  InstallTestFunctors(in);
  ASSERT_TRUE(in.openstring(bytes));
  auto mol = NewMol();
  kxtest::StderrCapture err;
  std::vector<std::string> titles;
  while (KxReadMolecule(in, *mol)) titles.push_back(mol->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(in.GetErrorCount(), 2u);
  // Each failed record gives two warnings: one from the binary layer with its return value, and
  // one per molecule naming its title. The first has an empty title, the second "c1".
  EXPECT_EQ(err.CountStartingWith("Warning: Error reading from KxBinary v2, return value was \""), 2);
  EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule \"\" in KxBinary v2 format."), 1);
  EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule \"c1\" in KxBinary v2 format."), 1);
}

TEST(ReadDispatchBinary, HostileLengthAllocatesNothingAndEnds) {
  // A record claiming 4 GB with a few bytes behind it.
  std::string bytes = Record("KxMolBase", "a\n1\n");
  bytes += '\x0a';  // predefined tag "KxMolBase"
  unsigned char length[10];
  // The encoder writes into `length` and returns how many bytes it used. That many bytes are
  // appended, claiming a length of 0xFFFFFFF0 with only five bytes behind it.
  bytes.append(reinterpret_cast<const char*>(length), KxSystem::KxBEncodeDataLength(0xFFFFFFF0u, length));
  bytes += "short";
  kxmolistream in;
  in.SetFormat(KxFormat::KXB);
  InstallTestFunctors(in);
  ASSERT_TRUE(in.openstring(bytes));
  auto mol = NewMol();
  // The intact first record still reads. The following read fails with a single binary warning.
  ASSERT_TRUE(KxReadMolecule(in, *mol));
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxReadMolecule(in, *mol));
  EXPECT_EQ(err.CountStartingWith("Warning: Error reading from KxBinary v2"), 1);
}

TEST(ReadDispatchBinary, RecordsWithoutReaderBecomeUnknownData) {
  kxmolistream in;
  in.SetFormat(KxFormat::KXB);
  // No test functors are installed on this stream.
  ASSERT_TRUE(in.openstring(Record("KxMolBase", "a\n1\n")));
  auto mol = NewMol();
  kxtest::StderrCapture err;
  // With no molecule reader the record is kept on the (empty) molecule:
  // nothing to hand out, and no record is lost silently.
  EXPECT_FALSE(KxReadMolecule(in, *mol));
  KxPlatform::kxisstream raw;
  raw.open(Record("KxMolBase", "a\n1\n"));
  auto kept = NewMol();
  KxSystem::KxBinaryIOHandler handler;
  // Read directly with a plain handler, the record decodes successfully. Its content is kept under
  // the unknown-data tag.
  EXPECT_EQ(KxBinaryReadMolNoThrow(raw, *kept, handler), KxSystem::KxBSuccess);
  EXPECT_TRUE(kept->HasData(KxSystem::KxGetUnknownDataTag()));
  KxSystem::KxHeader header;
  raw.open(Record("KxMolBase", "a\n1\n"));
  // A header object read the same way also keeps the record as unknown data.
  EXPECT_EQ(KxBinaryReadObject(raw, header, handler), KxSystem::KxBSuccess);
  EXPECT_TRUE(header.HasData(KxSystem::KxGetUnknownDataTag()));
}

}  // namespace
}  // namespace KxChem

namespace KxChem {
namespace {

TEST(ReadDispatch, RealGzipSDFileThroughStreamAndDispatch) {
  // Record splitting stands in for the molfile reader; the stream, gzip and
  // dispatch are the real ones.
  ReaderOverride fake(KxFormat::SDF, SDLikeReader);
  kxmolistream in;
  // Opening a gzip-compressed SD file must detect both the format and the compression.
  ASSERT_TRUE(in.open(kxtest::DataPath("sdf/obabel_ziptest.sdf.gz").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  EXPECT_TRUE(in.IsGzip());
  auto mol = NewMol();
  int n = 0;
  std::string first;
  unsigned firstAtoms = 0;
  while (KxReadMolecule(in, *mol)) {
    // Only the first record's title and atom count are kept, for the checks below.
    if (n++ == 0) first = mol->GetTitle(), firstAtoms = mol->NumAtoms();
  }
  EXPECT_EQ(firstAtoms, 49u);
  EXPECT_EQ(n, 30);
  EXPECT_EQ(first, "ZINC04985529");
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(in.GetErrorCount(), 0u);
}

}  // namespace
}  // namespace KxChem
