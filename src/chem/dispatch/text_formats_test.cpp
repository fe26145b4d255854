// XYZ, MOPAC and Macromodel through the read and write dispatch: real files
// record by record with bad records skipped, the default output flavors, and
// the round trip read, write, read.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/cif/crystal_data.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;

std::string WriteAs(unsigned format, KxMolBase& mol) {
  return kxtest::WriteToText(format, [&](kxmolostream& out) {
    EXPECT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, mol)));
  });
}

std::vector<KxGraphMol> ReadAll(kxmolistream& in) {
  std::vector<KxGraphMol> mols;
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

using kxtest::MakeWater;

TEST(TextFormats, WaterInTheDefaultOutputFlavors) {
  KxGraphMol mol;
  MakeWater(*mol);
  EXPECT_EQ(WriteAs(KxFormat::XYZ, *mol),
            "3\nwater\n"
            "O      0.00000    0.00000    0.11730\n"
            "H      0.00000    0.75720   -0.46920\n"
            "H      0.00000   -0.75720   -0.46920\n");
  EXPECT_EQ(WriteAs(KxFormat::MOPAC, *mol),
            "AM1\n\nwater\n"
            "   O    0.00000 1    0.00000 1    0.00000 1    0    0    0\n"
            "   H    0.95778 1    0.00000 1    0.00000 1    1    0    0\n"
            "   H    1.51440 1   37.76008 1    0.00000 1    2    1    0\n"
            "\n");
}

struct RealFile {
  const char* path;
  unsigned format;
  size_t records;
  int failures;  // "Error reading molecule" warnings
};

TEST(TextFormats, RealFilesReadWithBadRecordsSkipped) {
  const RealFile files[] = {
      {"xyz/cdk_bf3.xyz.gz", KxFormat::XYZ, 1, 0},
      {"xyz/cdk_viagra.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/cdk_viagra_withComment.xyz", KxFormat::XYZ, 0, 2},  // a comment among the atoms, then the rest
      {"xyz/iodata_dataset_blanklines.xyz", KxFormat::XYZ, 3, 0},  // blank lines at the end: no record
      {"xyz/iodata_s66_4114_02WaterMeOH.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/iodata_water_extended_trajectory.xyz", KxFormat::XYZ, 3, 0},
      {"xyz/obabel_cve-2022-41793.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/obabel_test3d.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/rdkit_acetate.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/rdkit_empty.xyz", KxFormat::XYZ, 0, 0},
      {"xyz/rdkit_ethane.xyz", KxFormat::XYZ, 1, 0},  // blank lines at the end
      {"xyz/rdkit_test0.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/rdkit_test20.xyz", KxFormat::XYZ, 1, 0},
      {"macromodel/obabel-converted_1b3d_s27.mmod", KxFormat::MMOD, 1, 0},
      {"macromodel/obabel-converted_progesterone.mmod", KxFormat::MMOD, 1, 0},
      {"macromodel/obabel_truncated-record.mmod", KxFormat::MMOD, 1, 0},
  };
  for (const RealFile& f : files) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(f.path).c_str())) << f.path;
    EXPECT_EQ(in.GetFormat(), f.format) << f.path;
    kxtest::StderrCapture err;
    const std::vector<KxGraphMol> mols = ReadAll(in);
    EXPECT_EQ(mols.size(), f.records) << f.path;
    EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule"), f.failures) << f.path << err.Text();
    for (const KxGraphMol& mol : mols) EXPECT_GT(mol->NumAtoms(), 0u) << f.path;
  }
}

// Count-framed records: a record short of lines, or with a line that is no
// atom line, is refused with a warning naming it and ends at the next line
// that can begin a record, so the intact records after it are read.
TEST(TextFormats, DamagedCountFramedRecordsCostOnlyThemselves) {
  const struct {
    const char* path;
    std::vector<std::string> titles;
    std::vector<std::string> warned;
  } files[] = {
      {"xyz/xyz_count_overrun_loses_next.xyz", {"water1", "water3", "water4"}, {"water2 short"}},
      {"xyz/xyz_neighbour_lost.xyz", {"second intact", "third intact"}, {"first (one atom line missing)"}},
      {"xyz/xyz_inf_nan.xyz", {"next"}, {"inf test"}},  // infinite and NaN coordinates
      // The cut line is no atom line: warned in turn with the lines after it.
      {"macromodel/mmod_short_line_loses_next.mmod", {"first", "third"}, {"second", ""}},
  };
  for (const auto& f : files) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(f.path).c_str())) << f.path;
    kxtest::StderrCapture err;
    std::vector<std::string> titles;
    for (const KxGraphMol& mol : ReadAll(in)) titles.push_back(mol->GetTitle());
    EXPECT_EQ(titles, f.titles) << f.path;
    EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule"), static_cast<int>(f.warned.size()))
        << f.path << err.Text();
    for (const std::string& t : f.warned) EXPECT_NE(err.Text().find('"' + t + '"'), std::string::npos) << f.path;
  }
  // The same in text made up for it: a line that is no atom line ends the
  // record wherever it stands and is warned in turn with the atom lines after
  // it; a record with too few atoms read leaves the rest to be passed over up
  // to the next count line; blank lines are no record.
  const struct {
    unsigned format;
    const char* text;
    size_t records;
    int warnings;
  } texts[] = {
      {KxFormat::XYZ, "2\na\nC 0 0 0\nC 0 0\nC 1 0 0\n1\nb\nC 0 0 0\n", 1, 2},
      {KxFormat::XYZ, "1\na\nC 0 0 0\nC 1 0 0\nC 2 0 0\n1\nb\nC 0 0 0\n", 2, 1},
      {KxFormat::XYZ, "1\na\nC 0 nan 0\n1\nb\nC 0 0 0\n", 1, 1},
      {KxFormat::XYZ, "\n\n1\nb\nC 0 0 0\n\n\n", 1, 0},
      {KxFormat::XYZ, "2\na\nC 0 0 0\n-1\nc\nC 0 0 0\n1\nb\nC 0 0 0\n", 1, 2},  // two damaged records
      {KxFormat::MMOD, "     2  a\n   3     0 0\n     1  b\n   3     0 0\n", 1, 1},
      {KxFormat::MMOD, "x    1  a\n   3     0 0\n   3     0 0\n     1  b\n   3     0 0\n", 1, 1},
      // A record whose header is lost costs only itself.
      {KxFormat::MMOD, "     1  a\n   3     0 0\n   3     0 0\n   3     0 0\n     1  b\n   3     0 0\n", 2, 1},
  };
  for (const auto& t : texts) {
    kxmolistream in;
    ASSERT_TRUE(in.openstring(std::string(t.text)));
    in.SetFormat(t.format);
    kxtest::StderrCapture err;
    const std::vector<KxGraphMol> mols = ReadAll(in);
    EXPECT_EQ(mols.size(), t.records) << t.text;
    if (!mols.empty()) {
      EXPECT_STREQ(mols.back()->GetTitle(), "b") << t.text;
    }
    EXPECT_EQ(err.CountStartingWith("Warning: Error reading molecule"), t.warnings) << t.text << err.Text();
  }
}

// Infinite and NaN coordinates: no writer puts them in a file (they are
// written as 0 with a warning), and the SD reader names a coordinate field
// that is no number, which it reads as 0.
TEST(TextFormats, NonFiniteCoordinatesAreNeitherWrittenNorTakenSilently) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Atoms that stay apart when the bad values become 0.
  const float bad[9] = {kInf, 0, 0.1173f, 0, std::numeric_limits<float>::quiet_NaN(), -0.4692f, 0, -0.7572f, -kInf};
  constexpr unsigned kDefault = ~0u;
  const struct {
    unsigned format;
    bool text;
    bool readable;
    unsigned flavor;  // CDX keeps 3D coordinates only when asked
  } writers[] = {
      {KxFormat::SDF, true, true, kDefault},   {KxFormat::XYZ, true, true, kDefault},
      {KxFormat::KXB, false, true, kDefault},  {KxFormat::KXZ, false, true, kDefault},
      {KxFormat::MOL2, true, true, kDefault},  {KxFormat::PDB, true, true, kDefault},
      {KxFormat::MMOD, true, true, kDefault},  {KxFormat::MMCIF, true, true, kDefault},
      {KxFormat::JSON, true, true, kDefault},  {KxFormat::CDX, false, true, 0},
      {KxFormat::MOPAC, true, false, kDefault},
  };
  for (const auto& w : writers) {
    const unsigned format = w.format;
    // A fresh molecule each time: some writers' perception changes it.
    KxGraphMol mol;
    MakeWater(*mol);
    mol->SetCoords(bad);
    kxtest::StderrCapture err;
    const std::string text = kxtest::WriteToText(format, [&](kxmolostream& out) {
      if (w.flavor != kDefault) out.SetFlavor(format, w.flavor);
      EXPECT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, *mol)));
    });
    EXPECT_EQ(err.CountStartingWith("Warning: Coordinates of water that are not finite written as 0"), 1)
        << format << err.Text();
    if (w.text) {
      EXPECT_EQ(text.find("inf"), std::string::npos) << text;
      EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    }
    if (!w.readable) continue;
    kxmolistream in;
    ASSERT_TRUE(in.openstring(text));
    in.SetFormat(format);
    const std::vector<KxGraphMol> back = ReadAll(in);
    ASSERT_EQ(back.size(), 1u) << format;
    EXPECT_EQ(back[0]->NumAtoms(), 3u) << format;
  }
  // A crystal structure: the small-molecule CIF writer.
  {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath("cif/obabel_1519159.cif").c_str()));
    KxGraphMol crystal;
    {
      KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
      ASSERT_TRUE(KxReadMolecule(in, *crystal));
    }
    const unsigned atoms = crystal->NumAtoms();
    std::vector<float> xyz(3 * static_cast<size_t>(crystal->GetMaxAtomIdx()));
    ASSERT_TRUE(crystal->GetCoords(xyz.data()));
    xyz[0] = kInf;
    xyz[4] = std::numeric_limits<float>::quiet_NaN();
    crystal->SetCoords(xyz.data());
    kxtest::StderrCapture err;
    const std::string text = WriteAs(KxFormat::CIF, *crystal);
    EXPECT_EQ(err.CountStartingWith("Warning: Coordinates of"), 1) << err.Text();
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    kxmolistream again;
    ASSERT_TRUE(again.openstring(text));
    again.SetFormat(KxFormat::CIF);
    KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
    const std::vector<KxGraphMol> back = ReadAll(again);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->NumAtoms(), atoms);
  }
  KxGraphMol mol;
  MakeWater(*mol);
  mol->SetCoords(bad);
  std::string sd;
  {
    KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
    sd = WriteAs(KxFormat::SDF, *mol);
  }
  std::string spoiled = sd;
  spoiled.replace(spoiled.find("    0.0000"), 10, "       nan");
  kxmolistream in;
  ASSERT_TRUE(in.openstring(spoiled));
  in.SetFormat(KxFormat::SDF);
  kxtest::StderrCapture err;
  EXPECT_EQ(ReadAll(in).size(), 1u);
  EXPECT_EQ(err.CountStartingWith("Warning: Coordinate that is not a number read as 0 on atom number 1 of water"), 1)
      << err.Text();
}

// The small-molecule CIF writer places each atom by its own index (a
// molecule that lost an atom keeps the others' sites), and a fractional
// coordinate that is not finite (a cell length too small to invert) is
// written as 0 with the warning, as a Cartesian one is.
TEST(TextFormats, CrystalCIFSitesByAtomIndexAndFinite) {
  const auto sites = [](const std::string& text) {
    std::vector<std::string> rows;
    size_t at = text.find("_atom_site_fract_z\n");
    if (at == std::string::npos) return rows;
    for (at += 19; at < text.size() && text[at] != '\n';) {
      const size_t end = text.find('\n', at);
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return rows;
  };
  KxGraphMol crystal;
  {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath("cif/obabel_1519159.cif").c_str()));
    KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
    ASSERT_TRUE(KxReadMolecule(in, *crystal));
  }
  KxGraphMol whole(*crystal);
  const std::vector<std::string> all = sites(WriteAs(KxFormat::CIF, *whole));
  ASSERT_GT(all.size(), 2u);
  ASSERT_TRUE(crystal->DeleteAtom(AtomsOf(*crystal)[0]));
  ASSERT_LT(crystal->NumAtoms(), crystal->GetMaxAtomIdx());
  EXPECT_EQ(sites(WriteAs(KxFormat::CIF, *crystal)), std::vector<std::string>(all.begin() + 1, all.end()));

  std::string title, setting, hm, hall;
  uint32_t number = 0;
  std::vector<double> cell;
  std::vector<std::string> operators;
  KxCifExtraFields extra;
  ASSERT_TRUE(KxGetUnitCellInfoFromMol(title, setting, hm, hall, number, cell, operators, extra, *crystal));
  cell[0] = 1e-320;
  ASSERT_TRUE(KxSetUnitCellInfoOnMol(*crystal, title, setting, hm, hall, number, cell, operators, extra));
  kxtest::StderrCapture err;
  const std::string text = WriteAs(KxFormat::CIF, *crystal);
  EXPECT_EQ(err.CountStartingWith("Warning: Coordinates of"), 1) << err.Text();
  ASSERT_EQ(sites(text).size(), all.size() - 1);
  EXPECT_EQ(text.find("inf"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

TEST(TextFormats, OutlandishAtomicNumbersPassThePerception) {
  kxmolistream in;
  ASSERT_TRUE(in.openstring(std::string("3\nodd\n4000000000 0 0 0\n119 1 0 0\nC 0 1 0\n")));
  in.SetFormat(KxFormat::XYZ);
  const std::vector<KxGraphMol> mols = ReadAll(in);
  ASSERT_EQ(mols.size(), 1u);
  EXPECT_EQ(AtomsOf(*mols[0])[0]->GetAtomicNum(), 4000000000u);
  KxGraphMol copy(*mols[0]);
  EXPECT_EQ(WriteAs(KxFormat::XYZ, *copy).substr(0, 23), "3\nodd\n4000000000    0.0");
}

// Read, write, read: the same atoms, coordinates, bonds where the format has
// them, and title.
TEST(TextFormats, RealFilesRoundTrip) {
  const RealFile files[] = {
      {"xyz/cdk_viagra.xyz", KxFormat::XYZ, 1, 0},
      {"xyz/iodata_water_extended_trajectory.xyz", KxFormat::XYZ, 3, 0},
      {"xyz/rdkit_test20.xyz", KxFormat::XYZ, 1, 0},
      {"macromodel/obabel-converted_1b3d_s27.mmod", KxFormat::MMOD, 1, 0},
      {"macromodel/obabel-converted_progesterone.mmod", KxFormat::MMOD, 1, 0},
  };
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  for (const RealFile& f : files) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(f.path).c_str())) << f.path;
    const std::vector<KxGraphMol> mols = ReadAll(in);
    ASSERT_EQ(mols.size(), f.records) << f.path;
    std::string text;
    for (const KxGraphMol& mol : mols) {
      KxGraphMol copy(*mol);
      text += WriteAs(f.format, *copy);
    }
    kxmolistream again;
    ASSERT_TRUE(again.openstring(text));
    again.SetFormat(f.format);
    const std::vector<KxGraphMol> back = ReadAll(again);
    ASSERT_EQ(back.size(), mols.size()) << f.path;
    for (size_t m = 0; m < mols.size(); ++m) {
      const KxMolBase& a = *mols[m];
      const KxMolBase& b = *back[m];
      EXPECT_STREQ(a.GetTitle(), b.GetTitle()) << f.path;
      EXPECT_EQ(a.NumBonds(), b.NumBonds()) << f.path;
      const auto aa = AtomsOf(a);
      const auto bb = AtomsOf(b);
      ASSERT_EQ(aa.size(), bb.size()) << f.path;
      for (size_t i = 0; i < aa.size(); ++i) {
        EXPECT_EQ(aa[i]->GetAtomicNum(), bb[i]->GetAtomicNum()) << f.path << " atom " << i;
        EXPECT_EQ(aa[i]->GetDegree(), bb[i]->GetDegree()) << f.path << " atom " << i;
        double p[3], q[3];
        a.GetCoords(aa[i], p);
        b.GetCoords(bb[i], q);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], q[k], 1e-5) << f.path << " atom " << i;
      }
    }
  }
}

}  // namespace
}  // namespace KxChem
