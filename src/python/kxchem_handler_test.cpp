/*
 * Tests the KxChem handler against real files in a temporary directory. It covers the handler's
 * place and endings in the process-wide registry, how ".mmcif" and ".mopac" open, open errors and
 * options, and try_next over a file with an unparseable record. It also checks that at_quiet_end
 * agrees with plain reads over many shapes of input end, and it exercises the grid and
 * multi-conformer paths. SdRecords and Write build the inputs; ReadStep and Summary turn each read
 * into a value that can be compared.
 */
#include "python/kxchem_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "grid/scalar_grid.h"
#include "python/handles.h"
#include "test_support.h"

namespace kxio::builtin {
namespace {

using KxChem::KxGraphMol;

// Returns the first `n` records of the fixture: each step moves `end` just past the next "$$$$\n"
// terminator, so for n = 2 it cuts right after the second one, and n = 0 gives an empty string.
std::string SdRecords(size_t n) {
  std::ifstream in(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf"));
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t end = 0;
  for (size_t i = 0; i < n; ++i) end = text.find("$$$$\n", end) + 5;
  return text.substr(0, end);
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before a test opens it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(KxChemHandlerTest, IsIndexZeroOfTheRegistry) {
  auto formats = FormatRegistry::instance().formats();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0].name, "KxChem");
  EXPECT_EQ(formats[0].extensions.size(), 25u);
  EXPECT_EQ(formats[0].description, "Quorvel KxChem native formats");
  // The gzip and plain endings resolve to the same handler.
  EXPECT_EQ(FormatRegistry::instance().find("x.sdf.gz"), FormatRegistry::instance().find("x.mol2"));
}

// ".mmcif" reads and writes mmCIF, never SMILES; ".mopac" can only be written.
TEST(KxChemHandlerTest, MmcifAndMopacEndings) {
  kxtest::TempDir dir;
  KxChemHandler handler;
  auto sink = handler.open_writer(dir.Path("x.mmcif"), std::any());
  EXPECT_EQ(static_cast<KxChemMolSink&>(*sink).stream().GetFormat(), KxChem::KxFormat::MMCIF);
  // Closed so the file exists complete before the reads below.
  sink->close();
  Write(dir.Path("y.mmcif"), "data_x\n");
  auto source = handler.open_reader(dir.Path("y.mmcif"), std::any());
  EXPECT_EQ(static_cast<KxChemMolSource&>(*source).stream().GetFormat(), KxChem::KxFormat::MMCIF);
  Write(dir.Path("z.mopac"), "C\n");
  // The file exists, so the error comes from the ending's write-only format and is a FormatError,
  // not a FileError.
  EXPECT_THROW(handler.open_reader(dir.Path("z.mopac"), std::any()), FormatError);
  auto mopac = handler.open_writer(dir.Path("w.mopac"), std::any());
  EXPECT_EQ(static_cast<KxChemMolSink&>(*mopac).stream().GetFormat(), KxChem::KxFormat::MOPAC);
}

TEST(KxChemHandlerTest, OpenFailuresAndOptions) {
  kxtest::TempDir dir;
  KxChemHandler handler;
  const std::string missing = dir.Path("missing.sdf");
  try {
    handler.open_reader(missing, std::any());
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "kxio: unable to open '" + missing + "' for reading");
  }
  Write(dir.Path("a.sdf"), SdRecords(1));
  kxtest::StderrCapture capture;
  // A WriterConfig is the wrong type for a reader, so it warns yet still opens with defaults.
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any(kxchem::WriterConfig{}));
  EXPECT_NE(capture.Text().find("kxio: KxChem reader received unexpected config type; using defaults"),
            std::string::npos);
  kxchem::ReaderConfig config;
  config.format = KxChem::KxFormat::SMI;
  // Forces SMILES on a file named ".sdf"; the stream keeps the forced format.
  auto forced = handler.open_reader(dir.Path("a.sdf"), std::any(config));
  EXPECT_EQ(static_cast<KxChemMolSource&>(*forced).stream().GetFormat(), KxChem::KxFormat::SMI);
}

// A record the reader cannot parse is skipped inside the stream (with its
// warning), so try_next goes on with the next one; the end is status 1.
TEST(KxChemHandlerTest, TryNextCountsRecordsToTheEnd) {
  kxtest::TempDir dir;
  // A record titled "broken" whose counts line promises two atoms and one bond, but which gives a
  // single atom line and then garbage.
  const std::string bad =
      "broken\n  junk\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0\nxx\nM  END\n$$$$\n";
  Write(dir.Path("a.sdf"), SdRecords(3) + bad + SdRecords(1));
  KxChemHandler handler;
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any());
  KxGraphMol mol;
  kxtest::StderrCapture capture;
  // Four statuses of 0 for five records: the three good ones, then the broken one skipped inside
  // the stream with a warning, then the last good one; try_next never reaches status 2 here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(source->try_next(*mol).status, 0);
  EXPECT_NE(capture.Text().find("Error reading molecule \"broken\""), std::string::npos);
  const ReadResult r = source->try_next(*mol);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.message.empty());
  EXPECT_FALSE(r.flag);
  // The end clears the molecule, so nothing of the last record remains.
  EXPECT_EQ(mol->NumAtoms(), 0u);

  Write(dir.Path("b.sdf"), SdRecords(1));
  auto clean = handler.open_reader(dir.Path("b.sdf"), std::any());
  // A clean file: one record, then a plain end.
  EXPECT_EQ(clean->try_next(*mol).status, 0);
  EXPECT_EQ(clean->try_next(*mol).status, 1);
}

// What one read step gave: the result, a summary of the molecule and the
// text written to stderr meanwhile.
struct ReadStep {
  // Whether the read gave a record, that record's summary, and the stderr text written during the
  // read; the defaulted == lets whole vectors of steps be compared.
  bool ok;
  std::string record;
  std::string said;
  bool operator==(const ReadStep&) const = default;
};

// Lets gtest print steps readably when the vectors differ.
void PrintTo(const ReadStep& step, std::ostream* os) {
  *os << (step.ok ? "record " : "end ") << step.record << " [" << step.said << "]";
}

// "-" for a failed read; otherwise title, atom count and bond count, such as "x 1/0".
std::string Summary(bool ok, const KxChem::KxMolBase& mol) {
  if (!ok) return "-";
  return std::string(mol.GetTitle()) + " " + std::to_string(mol.NumAtoms()) + "/" + std::to_string(mol.NumBonds());
}

// The reader's read of a new molecule asks the source whether the end of the
// input is certain and then makes no molecule. Whatever the input's end
// looks like, that read must give the records and warnings the plain read
// into a caller's molecule gives, and be sure of the end only where a read
// would find nothing.
TEST(KxChemHandlerTest, QuietEndAgreesWithTheRead) {
  const std::string atom = "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\n";
  const std::string model = "MODEL        1\n" + atom + "ENDMDL\n";
  struct Case {
    const char* name;
    std::string path;  // a file of tests/data, or the name of `text` written out
    std::string text;
    bool warns;      // the read warns somewhere (the case shows what it means to)
    bool quietEnd;   // the end is known before the last read
  };
  kxtest::TempDir dir;
  // Every PDB case expects at_quiet_end to become true at some point; the mmCIF and SDF cases
  // expect it never to.
  const std::vector<Case> cases = {
      {"one atom", "one.pdb", atom, false, true},
      {"one atom, END", "end.pdb", atom + "END\n", false, true},
      {"trailing blank lines", "blank.pdb", atom + "END\n\n\n   \n", false, true},
      {"no final line feed", "nolf.pdb", atom.substr(0, atom.size() - 1), false, true},
      {"trailing cut record", "cut.pdb", atom + "END\nATOM      2  C   ALA A   1      11.1", false, true},
      {"trailing garbage", "junk.pdb", atom + "END\n\x01\x02garbage\n", true, true},
      {"models", "models.pdb", model + model + model + "END\n", false, true},
      {"empty", "empty.pdb", "", false, true},
      {"blank only", "blanks.pdb", "\n\n", false, true},
      {"real", kxtest::DataPath("pdb/biopython_disordered.pdb"), "", false, true},
      {"real, NMR models", kxtest::DataPath("pdb/biopython_1A8O.pdb"), "", false, true},
      {"gzip", kxtest::DataPath("pdb/obabel_1ubq.pdb.gz"), "", false, true},
      {"mmCIF blocks", "blocks.cif",
       kxtest::ReadFileBytes(kxtest::DataPath("mmcif/biopython_1A8O.cif")) +
           kxtest::ReadFileBytes(kxtest::DataPath("mmcif/gemmi_HEM.cif")),
       false, false},
      {"SDF", "few.sdf", SdRecords(2) + "\n\n", false, false},
  };
  KxChemHandler handler;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.path;
    // Fixture paths from DataPath contain a slash; any other path is a name under which the case's
    // text is written to the temporary directory.
    if (path.find('/') == std::string::npos) {
      path = dir.Path(c.path);
      Write(path, c.text);
    }
    // A few reads past the end: the end stays the end.
    auto plain = handler.open_reader(path, std::any());
    auto asking = handler.open_reader(path, std::any());
    std::unique_ptr<KxChem::KxMolBase> callers(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    std::vector<ReadStep> expected, got;
    bool sawQuietEnd = false, quietBeforeRecordEnd = false;
    kxtest::StderrCapture capture;
    // `ends` grows only on a failed read, so the loop reads until the third failure, two reads
    // past the end; the size assertion stops a source that never ends.
    for (int ends = 0; ends < 3;) {
      std::string before = capture.Text();
      const bool ok = plain->next_graph(*callers);
      // The text added to stderr by this read alone, cut off after the length captured before it.
      expected.push_back({ok, Summary(ok, *callers), capture.Text().substr(before.size())});
      if (!ok) ++ends;
      ASSERT_LT(expected.size(), 10000u);
    }
    // Replays as many steps as the plain read took. Where at_quiet_end answers true, the step is
    // recorded as an end without reading, together with whatever at_quiet_end itself printed.
    for (size_t i = 0; i < expected.size(); ++i) {
      std::string before = capture.Text();
      const bool quiet = asking->at_quiet_end();
      if (quiet) {
        sawQuietEnd = true;
        got.push_back({false, "-", capture.Text().substr(before.size())});
        continue;
      }
      // A step that is not quiet after an earlier quiet one sets the flag, so the source must stay
      // sure once it is sure of the end.
      quietBeforeRecordEnd = quietBeforeRecordEnd || sawQuietEnd;
      // A new molecule for each read, as in the reader's read of a new molecule.
      std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
      const bool ok = asking->next_graph(*mol);
      got.push_back({ok, Summary(ok, *mol), capture.Text().substr(before.size())});
    }
    const std::string all = capture.Text();
    // Equal steps mean each quiet answer stood exactly where the plain read failed, and that the
    // records and warnings match step by step.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(all.find("Warning") != std::string::npos, c.warns) << all;
    EXPECT_EQ(sawQuietEnd, c.quietEnd);
    EXPECT_FALSE(quietBeforeRecordEnd) << "once sure of the end, the source stays sure";
    // Holds when the first read gave a record or when the written text is blank, as in the "empty"
    // and "blank only" cases.
    EXPECT_TRUE(expected.front().ok || c.text.find_first_not_of(" \n") == std::string::npos);
  }
}

// A read into a multi-conformer molecule reads ahead to see whether the next
// record is a further conformer; what it leaves for the next read, in a
// plain or a gzip file, is not taken for the end.
TEST(KxChemHandlerTest, QuietEndWaitsForARecordKeptBack) {
  kxtest::TempDir dir;
  // Two PDB records ended by END: the first with one atom, the second with two.
  Write(dir.Path("two.pdb"),
        "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\nEND\n"
        "HETATM    1  C   MET B   1       1.000   2.000   3.000  1.00  0.00           C\n"
        "HETATM    2  O   MET B   1       2.200   2.000   3.000  1.00  0.00           O\nEND\n");
  KxChemHandler handler;
  {
    // Copies the records through the handler into a gzip file, so the same check runs on
    // compressed input.
    auto plain = handler.open_reader(dir.Path("two.pdb"), std::any());
    auto sink = handler.open_writer(dir.Path("two.pdb.gz"), std::any());
    KxGraphMol mol;
    while (plain->next_graph(*mol)) ASSERT_TRUE(sink->append(*mol));
    sink->close();
  }
  for (const char* name : {"two.pdb", "two.pdb.gz"}) {
    SCOPED_TRACE(name);
    auto source = handler.open_reader(dir.Path(name), std::any());
    std::unique_ptr<KxChem::KxMCMolBase> mc(KxChem::KxNewMCMolBase(KxChem::KxMCMolBaseType::Float));
    // The multi-conformer read looks at the second record to see whether it is another conformer,
    // and keeps it back.
    ASSERT_TRUE(source->next(*mc));
    EXPECT_EQ(mc->NumAtoms(), 1u);
    // The record kept back is still to come, so the end is not quiet yet.
    EXPECT_FALSE(source->at_quiet_end());
    std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    ASSERT_TRUE(source->next_graph(*mol));
    EXPECT_EQ(mol->NumAtoms(), 2u);
    // Only after the last record is read does the end become certain.
    EXPECT_TRUE(source->at_quiet_end());
    EXPECT_FALSE(source->next_graph(*mol));
  }
}

TEST(KxChemHandlerTest, GridsAndMultiConformerWrites) {
  kxtest::TempDir dir;
  Write(dir.Path("a.sdf"), SdRecords(2));
  KxChemHandler handler;
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any());
  KxGraphMol mol;
  KxSystem::KxScalarGrid g1, g2;
  // Marks g1 so the test can see that next_grids leaves the caller's grids untouched.
  g1.GetValues()[0] = 7.f;
  std::vector<KxSystem::KxScalarGrid*> grids{&g1, &g2};
  uint32_t count = 99;
  EXPECT_TRUE(source->next_grids(*mol, grids, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(g1.GetValues()[0], 7.f);
  // Two grids in, none out: the call clears the vector.
  std::vector<KxSystem::KxScalarGrid> values(2);
  EXPECT_TRUE(source->next_with_grids(*mol, values));
  EXPECT_TRUE(values.empty());
  // The fixture held two records, and both were taken above.
  EXPECT_FALSE(source->next(*mol));

  auto sink = handler.open_writer(dir.Path("out.sdf"), std::any());
  // Non-empty grids make the sink write nothing and return false.
  EXPECT_FALSE(sink->append_grids(*mol, grids));
  std::unique_ptr<KxChem::KxMCMolBase> mc(KxChem::KxNewMCMolBase(KxChem::KxMCMolBaseType::Float));
  mc->NewAtom(6);
  mc->NewAtom(8);
  // Three conformers of a two-atom molecule, six floats each (two atoms times x, y, z), which
  // place the second atom along x, y and z in turn.
  const float a[6] = {0, 0, 0, 1.2f, 0, 0}, b[6] = {0, 0, 0, 0, 1.2f, 0}, c[6] = {0, 0, 0, 0, 0, 1.2f};
  mc->NewConf(a);
  mc->NewConf(b);
  mc->NewConf(c);
  ASSERT_GT(mc->NumConfs(), 1u);
  EXPECT_TRUE(sink->append(*mc));  // through the multi-conformer writer
  // No grids, so this writes like append.
  EXPECT_TRUE(sink->append_grids(*mc, {}));
  sink->close();
  std::ifstream in(dir.Path("out.sdf"));
  std::stringstream text;
  text << in.rdbuf();
  size_t records = 0;
  for (size_t p = 0; (p = text.str().find("$$$$", p)) != std::string::npos; p += 4) ++records;
  // Only a lower bound is checked, because how many records the multi-conformer append gives
  // depends on what the format allows.
  EXPECT_GE(records, 2u);
}

}  // namespace
}  // namespace kxio::builtin
