/*
 * Checks the free functions of the format table with GoogleTest: display names, the readable and
 * writable columns of every id, file extensions and their format ids, standard-stream and gzip
 * names, default flavor words and flavor validation. Warnings are checked through
 * kxtest::StderrCapture, created just before the call whose warning it should hold. The cases pin
 * exact ids and bit values, so a change to the table or to a default word shows up here.
 */
#include "chem/streams/format_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace KxChem {
namespace {

TEST(FormatTable, NamesAndAccess) {
  EXPECT_STREQ(KxFormatName(8), "MDL SDF");
  // Ids 1 (SMI) and 6 (ISM) share a display name, so only their equality is checked.
  EXPECT_STREQ(KxFormatName(1), KxFormatName(6));
  EXPECT_STREQ(KxFormatName(27), "Chemaxon Extended SMILES");
  // The capture starts before the out-of-range call, so that call's warning is in err.Text().
  kxtest::StderrCapture err;
  // 28 is MAXFORMAT, the first id past the table: the name is an empty string, not null.
  EXPECT_STREQ(KxFormatName(28), "");
  EXPECT_NE(err.Text().find("Stream format tag out of range 28"), std::string::npos);
}

TEST(FormatTable, ReadableWritableColumns) {
  // One two-character entry per id 0 to 27: 'R' first means readable, 'W' second writable. Id 0
  // (UNDEFINED) is "--"; id 17 (RDF) is "R-", readable only.
  const char* const rw[28] = {"--", "RW", "RW", "RW", "RW", "RW", "RW", "RW", "RW", "RW", "-W", "RW", "RW", "-W",
                              "RW", "RW", "-W", "R-", "RW", "R-", "RW", "-W", "RW", "RW", "RW", "RW", "RW", "RW"};
  for (unsigned id = 0; id < 28; ++id) {
    EXPECT_EQ(KxFormatIsReadable(id), rw[id][0] == 'R') << id;
    EXPECT_EQ(KxFormatIsWritable(id), rw[id][1] == 'W') << id;
  }
  // Ids past the table, near or far, are neither readable nor writable.
  EXPECT_FALSE(KxFormatIsReadable(28));
  EXPECT_FALSE(KxFormatIsWritable(1000));
}

TEST(FormatTable, ExtensionOfName) {
  // The cases show the extension rules: the dot must be in the last path component ("dir.d/file"
  // gives null, and a backslash also separates), ".gz" in any case does not start an extension
  // ("x.gz", "a.GZ"), "gzx" is not ".gz", and only the last ".gz" is passed over ("a.sdf.gz.gz"
  // gives "gz.gz").
  struct Case {
    const char* name;
    const char* ext;  // null: none
  } cases[] = {
      {"a.sdf.gz", "sdf.gz"}, {"x.gz", nullptr},  {"dir.d/file", nullptr}, {"a.b.c", "c"},
      {".sdf", "sdf"},        {"a.GZ", nullptr},  {"a.gzx", "gzx"},        {"dir.d\\f.mol", "mol"},
      {"noext", nullptr},     {nullptr, nullptr}, {"a.sdf.gz.gz", "gz.gz"},
  };
  for (const auto& c : cases) {
    const char* e = KxFileExtensionOf(c.name);
    if (!c.ext) {
      EXPECT_EQ(e, nullptr) << (c.name ? c.name : "(null)");
    } else {
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_STREQ(e, c.ext) << c.name;
    }
  }
}

TEST(FormatTable, FormatOfExtension) {
  // "pdb" takes only trailing digits ("pdb3", "pdb12" give 3; "pdbqt", "pdbx" give 0), and the
  // table alone maps "mmcif" to 0.
  struct Case {
    const char* name;
    unsigned id;
  } cases[] = {
      {"mol.SDF.gz", 8}, {"mol.gz", 0},    {"mol.pdb3", 3},  {"mol.pdb12", 3},    {"mol.pdbqt", 0},
      {"mol.pdbx", 0},   {"mol.mmcif", 0}, {"mol.isosmi", 6}, {"a.InChIKey", 21}, {"a.cxsmiles", 27},
      {"a.syb", 4},      {"a.dat", 15},    {"a.pac", 13},    {"a.kxz", 25},       {"a.rxn", 2},
      {"a.ent", 3},      {"a.mol2h", 7},   {"a.seq", 12},    {"a.pdb", 3},        {"a.averyveryverylongext", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KxFormatFromExtension(KxFileExtensionOf(c.name)), c.id) << c.name;
  EXPECT_EQ(KxFormatFromExtension(nullptr), 0u);
  EXPECT_EQ(KxFormatFromExtension("SDF.GZ"), 8u);
  EXPECT_TRUE(KxIsGzipName("mol.SDF.gz"));
  // The streams take ".mmcif" as mmCIF, which the table itself does not.
  EXPECT_EQ(KxStreamFormatFromName("x.mmcif"), 26u);
  // The stream rule is case-insensitive and looks past a final ".gz".
  EXPECT_EQ(KxStreamFormatFromName("x.MMCIF.gz"), 26u);
  EXPECT_EQ(KxStreamFormatFromName("x.sdf"), 8u);
}

TEST(FormatTable, ExtensionOnlyAndGzipNames) {
  // A leading dot with an extension, gzip or not, means a standard stream; "-" is not
  // extension-only.
  EXPECT_TRUE(KxIsExtensionOnly(".sdf"));
  EXPECT_TRUE(KxIsExtensionOnly(".sdf.gz"));
  EXPECT_FALSE(KxIsExtensionOnly("sdf"));
  EXPECT_FALSE(KxIsExtensionOnly("-"));
  EXPECT_FALSE(KxIsExtensionOnly(nullptr));
  EXPECT_FALSE(KxIsExtensionOnly("a.sdf"));
  EXPECT_TRUE(KxIsGzipName("a.Gz"));
  // The check is on the name's end only: ".gz" and "a.Gz" count, "gz" and "" do not.
  EXPECT_TRUE(KxIsGzipName(".gz"));
  EXPECT_FALSE(KxIsGzipName("gz"));
  EXPECT_FALSE(KxIsGzipName(""));
  EXPECT_FALSE(KxIsGzipName(nullptr));
}

TEST(FormatTable, DefaultsPassTheirOwnValidation) {
  // Id 0 is skipped as UNDEFINED; each default is checked only in a direction its format supports.
  for (unsigned id = 1; id < 28; ++id) {
    if (KxFormatIsReadable(id)) {
      EXPECT_TRUE(KxCheckIFlavor(id, KxDefaultIFlavor(id))) << id;
    }
    if (KxFormatIsWritable(id)) {
      EXPECT_TRUE(KxCheckOFlavor(id, KxDefaultOFlavor(id))) << id;
    }
  }
  // Fixed defaults: PDB input 0x7F16 is the ring bit 0x4000 plus format bits 0x3F16; JSON output
  // 0x4397 is 0x4000 plus AtomsBonds, Coords, Residues, AtomNames, RGroups, SDData and GenericData
  // (0x397). Id 99 falls back to 0x4000.
  EXPECT_EQ(KxDefaultIFlavor(3), 0x7F16u);
  EXPECT_EQ(KxDefaultOFlavor(23), 0x4397u);
  EXPECT_EQ(KxDefaultIFlavor(99), 0x4000u);
}

TEST(FormatTable, FlavorValidation) {
  // Input rules per format: CDX needs a format bit, CIF takes 0x1FF but not 0x4003, MMOD takes
  // 0x80 but not 0x81, XYZ takes only the low five bits, PDB any of 0x3FFF. MF (10) cannot be
  // read, so even 0 fails, like ids 0 and 28.
  EXPECT_FALSE(KxCheckIFlavor(18, 0x4000));
  EXPECT_TRUE(KxCheckIFlavor(18, 0x4001));
  EXPECT_FALSE(KxCheckIFlavor(24, 0x4003));
  EXPECT_TRUE(KxCheckIFlavor(24, 0x1FF));
  EXPECT_TRUE(KxCheckIFlavor(15, 0x80));
  EXPECT_FALSE(KxCheckIFlavor(15, 0x81));
  EXPECT_TRUE(KxCheckIFlavor(11, 0x1F));
  EXPECT_FALSE(KxCheckIFlavor(11, 0x20));
  EXPECT_TRUE(KxCheckIFlavor(3, 0x3FFF));
  EXPECT_FALSE(KxCheckIFlavor(10, 0));
  EXPECT_FALSE(KxCheckIFlavor(0, 0));
  EXPECT_FALSE(KxCheckIFlavor(28, 0));

  // Output rules: MDL needs a format bit (0x4010 passes), PDB refuses 0x8000, CSV refuses the bare
  // ring bit, SLN takes 0x8000 but not 0x1, id 26 takes 0x4001 but not 0x4002, and SMI refuses
  // format bit 0x2000.
  EXPECT_FALSE(KxCheckOFlavor(2, 0x4000));
  EXPECT_TRUE(KxCheckOFlavor(2, 0x4010));
  EXPECT_FALSE(KxCheckOFlavor(3, 0x8000));
  EXPECT_FALSE(KxCheckOFlavor(22, 0x4000));
  EXPECT_TRUE(KxCheckOFlavor(16, 0x8000));
  EXPECT_FALSE(KxCheckOFlavor(16, 0x1));
  EXPECT_FALSE(KxCheckOFlavor(17, 0x4017)) << "RDF cannot be written";
  EXPECT_TRUE(KxCheckOFlavor(26, 0x4001));
  EXPECT_FALSE(KxCheckOFlavor(26, 0x4002));
  EXPECT_FALSE(KxCheckOFlavor(1, 0x6000));
  {
    // 0x400C is the ring bit with both XYZ precision bits (0x4 | 0x8): refused, with exactly one
    // warning.
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxCheckOFlavor(11, 0x400C));
    EXPECT_EQ(err.CountStartingWith("Warning: KxOFlavor::XYZ::SinglePrecision and "
                                    "KxOFlavor::XYZ::DoublePrecision are mutually exclusive options"),
              1);
  }
  // Two model bits are refused everywhere.
  for (unsigned id = 1; id < 28; ++id) {
    // 0x18000 is AroModelMDL with AroModelMMFF; added to each default it must fail in both
    // directions.
    EXPECT_FALSE(KxCheckIFlavor(id, 0x18000 | KxDefaultIFlavor(id))) << id;
    EXPECT_FALSE(KxCheckOFlavor(id, 0x18000 | KxDefaultOFlavor(id))) << id;
  }
}

}  // namespace
}  // namespace KxChem
