#include "python/kxchem_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "grid/scalar_grid.h"
#include "python/handles.h"
#include "test_support.h"

namespace kxio::builtin {
namespace {

using KxChem::KxGraphMol;

std::string SdRecords(size_t n) {
  std::ifstream in(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf"));
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t end = 0;
  for (size_t i = 0; i < n; ++i) end = text.find("$$$$\n", end) + 5;
  return text.substr(0, end);
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(KxChemHandlerTest, IsIndexZeroOfTheRegistry) {
  auto formats = FormatRegistry::instance().formats();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0].name, "KxChem");
  EXPECT_EQ(formats[0].extensions.size(), 25u);
  EXPECT_EQ(formats[0].description, "Quorvel KxChem native formats");
  EXPECT_EQ(FormatRegistry::instance().find("x.sdf.gz"), FormatRegistry::instance().find("x.mol2"));
}

// ".mmcif" reads and writes mmCIF, never SMILES; ".mopac" can only be written.
TEST(KxChemHandlerTest, MmcifAndMopacEndings) {
  kxtest::TempDir dir;
  KxChemHandler handler;
  auto sink = handler.open_writer(dir.Path("x.mmcif"), std::any());
  EXPECT_EQ(static_cast<KxChemMolSink&>(*sink).stream().GetFormat(), KxChem::KxFormat::MMCIF);
  sink->close();
  Write(dir.Path("y.mmcif"), "data_x\n");
  auto source = handler.open_reader(dir.Path("y.mmcif"), std::any());
  EXPECT_EQ(static_cast<KxChemMolSource&>(*source).stream().GetFormat(), KxChem::KxFormat::MMCIF);
  Write(dir.Path("z.mopac"), "C\n");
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
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any(kxchem::WriterConfig{}));
  EXPECT_NE(capture.Text().find("kxio: KxChem reader received unexpected config type; using defaults"),
            std::string::npos);
  kxchem::ReaderConfig config;
  config.format = KxChem::KxFormat::SMI;
  auto forced = handler.open_reader(dir.Path("a.sdf"), std::any(config));
  EXPECT_EQ(static_cast<KxChemMolSource&>(*forced).stream().GetFormat(), KxChem::KxFormat::SMI);
}

// A record the reader cannot parse is skipped inside the stream (with its
// warning), so try_next goes on with the next one; the end is status 1.
TEST(KxChemHandlerTest, TryNextCountsRecordsToTheEnd) {
  kxtest::TempDir dir;
  const std::string bad =
      "broken\n  junk\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0\nxx\nM  END\n$$$$\n";
  Write(dir.Path("a.sdf"), SdRecords(3) + bad + SdRecords(1));
  KxChemHandler handler;
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any());
  KxGraphMol mol;
  kxtest::StderrCapture capture;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(source->try_next(*mol).status, 0);
  EXPECT_NE(capture.Text().find("Error reading molecule \"broken\""), std::string::npos);
  const ReadResult r = source->try_next(*mol);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.message.empty());
  EXPECT_FALSE(r.flag);
  EXPECT_EQ(mol->NumAtoms(), 0u);

  Write(dir.Path("b.sdf"), SdRecords(1));
  auto clean = handler.open_reader(dir.Path("b.sdf"), std::any());
  EXPECT_EQ(clean->try_next(*mol).status, 0);
  EXPECT_EQ(clean->try_next(*mol).status, 1);
}

TEST(KxChemHandlerTest, GridsAndMultiConformerWrites) {
  kxtest::TempDir dir;
  Write(dir.Path("a.sdf"), SdRecords(2));
  KxChemHandler handler;
  auto source = handler.open_reader(dir.Path("a.sdf"), std::any());
  KxGraphMol mol;
  KxSystem::KxScalarGrid g1, g2;
  g1.GetValues()[0] = 7.f;
  std::vector<KxSystem::KxScalarGrid*> grids{&g1, &g2};
  uint32_t count = 99;
  EXPECT_TRUE(source->next_grids(*mol, grids, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(g1.GetValues()[0], 7.f);
  std::vector<KxSystem::KxScalarGrid> values(2);
  EXPECT_TRUE(source->next_with_grids(*mol, values));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(source->next(*mol));

  auto sink = handler.open_writer(dir.Path("out.sdf"), std::any());
  EXPECT_FALSE(sink->append_grids(*mol, grids));
  std::unique_ptr<KxChem::KxMCMolBase> mc(KxChem::KxNewMCMolBase(KxChem::KxMCMolBaseType::Float));
  mc->NewAtom(6);
  mc->NewAtom(8);
  const float a[6] = {0, 0, 0, 1.2f, 0, 0}, b[6] = {0, 0, 0, 0, 1.2f, 0}, c[6] = {0, 0, 0, 0, 0, 1.2f};
  mc->NewConf(a);
  mc->NewConf(b);
  mc->NewConf(c);
  ASSERT_GT(mc->NumConfs(), 1u);
  EXPECT_TRUE(sink->append(*mc));  // through the multi-conformer writer
  EXPECT_TRUE(sink->append_grids(*mc, {}));
  sink->close();
  std::ifstream in(dir.Path("out.sdf"));
  std::stringstream text;
  text << in.rdbuf();
  size_t records = 0;
  for (size_t p = 0; (p = text.str().find("$$$$", p)) != std::string::npos; p += 4) ++records;
  EXPECT_GE(records, 2u);
}

}  // namespace
}  // namespace kxio::builtin
