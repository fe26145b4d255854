/*
 * Tests for the FCHK reader: Header, Single and Array build record lines in the reader's fixed
 * column layout, and Read runs parse_fchk on an in-memory stream and turns a thrown FormatError
 * into its text. Each test then checks the title, atoms, the generic data flattened by Items, or
 * the exact error message. Further tests cover the text routines, the source's one-shot read
 * cycle, the handler's registry entries and a set of fixture files.
 */
#include "python/fchk_handler.h"

#include <gtest/gtest.h>

#include <sstream>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "grid/scalar_grid.h"
#include "python/gaussian_test_util.h"
#include "system/generic_data.h"
#include "system/iterator.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace kxio::builtin {
namespace {

using KxChem::KxGraphMol;

// A header line: label padded to 43 characters, the type code, then `rest`.
std::string Header(const std::string& label, char type, const std::string& rest) {
  // resize pads the label with blanks (or cuts it) to exactly 43 characters, so the type code
  // always lands at index 43. For "Charge" (6 characters), 37 blanks follow.
  std::string line = label;
  line.resize(43, ' ');
  return line + type + rest + "\n";
}

std::string Single(const std::string& label, char type, const std::string& value) {
  // Five blanks separate the type code from the value; Single("Charge", 'I', "1") gives "Charge",
  // 37 blanks, then "I     1\n".
  return Header(label, type, "     " + value);
}

std::string Array(const std::string& label, char type, int count, const std::string& payload) {
  // The count is right-aligned in 12 columns after "   N="; count 6 gets 11 blanks. The payload is
  // appended as given, so the caller supplies its line breaks and its values-per-line layout.
  return Header(label, type, "   N=" + std::string(12 - std::to_string(count).size(), ' ') + std::to_string(count)) +
         payload;
}

// "SP" plus 8 blanks puts the method at index 10, and 13 + 27 puts the basis at index 40.
const std::string kCalc = "SP        RHF" + std::string(27, ' ') + "STO-3G\n";
// Water-like pair O then H; the six R values fill one line of five and a second of one.
// 1.8897261254578281 Bohr is 1 Angstrom, which the first test reads back as x = 1.0.
const std::string kAtoms = Single("Number of atoms", 'I', "2") + Array("Atomic numbers", 'I', 2, "  8  1\n") +
                           Array("Current cartesian coordinates", 'R', 6, " 0 0 0 1.8897261254578281 0\n 0\n");

// mol is used through -> and *, as a holder of the molecule; error stays empty when parsing
// succeeds.
struct FchkRead {
  KxGraphMol mol;
  std::string error;
};

// Only FormatError is caught, so any other exception fails the test. The molecule keeps whatever
// was stored before a throw, which later tests inspect.
FchkRead Read(const std::string& text) {
  FchkRead r;
  std::istringstream in(text);
  try {
    parse_fchk(in, *r.mol);
  } catch (const FormatError& e) {
    r.error = e.what();
  }
  return r;
}

std::string Error(const std::string& text) { return Read(text).error; }

// The generic data as "name=value" texts, in item order.
std::vector<std::string> Items(const KxChem::KxMolBase& mol) {
  // GetDataItems may yield null, hence the check on it before IsValid.
  std::vector<std::string> out;
  std::unique_ptr<KxSystem::KxIterBase<KxSystem::KxBaseData>> it(mol.GetDataItems());
  for (; it && it->IsValid(); it->Next()) {
    const KxSystem::KxBaseData& item = *it->CurrentPtr();
    std::string value;
    // Only int, double and string values are rendered; an item of another type shows as "name=".
    // std::to_string prints doubles with six decimals, so -7.6e+01 becomes "-76.000000".
    if (item.GetType() == KxSystem::KxTypeHashOf<int>::value)
      value = std::to_string(static_cast<const KxSystem::KxBaseDataT<int>&>(item).GetValue());
    else if (item.GetType() == KxSystem::KxTypeHashOf<double>::value)
      value = std::to_string(static_cast<const KxSystem::KxBaseDataT<double>&>(item).GetValue());
    else if (item.GetType() == KxSystem::KxTypeHashOf<std::string>::value)
      value = static_cast<const KxSystem::KxBaseDataT<std::string>&>(item).GetValue();
    out.push_back(std::string(KxSystem::KxGetTagNameView(item.GetTag())) + "=" + value);
  }
  return out;
}

TEST(FchkReadTest, AtomsTitleAndResultsInFileOrder) {
  // Charge stands twice (-1, then 2), and two blank lines close the file; trailing blank lines
  // after the last record are accepted.
  const std::string text = "  Water  \n" + kCalc + Single("Multiplicity", 'I', "1") + Single("Charge", 'I', "-1") +
                           kAtoms + Single("Total Energy", 'R', "-7.6e+01") + Single("Charge", 'I', "2") +
                           Single("Number of electrons", 'I', "10") + "\n  \n";
  FchkRead r = Read(text);
  ASSERT_EQ(r.error, "");
  // Leading blanks of the title survive; only trailing ones are cut.
  EXPECT_EQ(std::string(r.mol->GetTitle()), "  Water");
  ASSERT_EQ(r.mol->NumAtoms(), 2u);
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxAtomBase>> it(r.mol->GetAtoms());
  // Atoms come in the order of the atomic-number array: 8, then 1.
  EXPECT_EQ(it->Current().GetAtomicNum(), 8u);
  it->Next();
  EXPECT_EQ(it->Current().GetAtomicNum(), 1u);
  float xyz[3];
  r.mol->GetCoords(it->CurrentPtr(), xyz);
  EXPECT_FLOAT_EQ(xyz[0], 1.0f);  // 1.8897... Bohr
  // A record that stands twice overwrites its first value in place.
  EXPECT_EQ(Items(*r.mol), (std::vector<std::string>{"Method=RHF", "Basis=STO-3G", "Multiplicity=1", "Charge=2",
                                                     "Total Energy=-76.000000", "Number of electrons=10"}));
}

TEST(FchkReadTest, CalculationLineColumns) {
  // Each case varies only the calculation line; an empty method or basis field adds no item, so
  // "SP" alone yields none.
  const struct {
    std::string calc;
    std::vector<std::string> items;
  } cases[] = {
      {"SP\n", {}},
      {"SP        RHF\n", {"Method=RHF"}},
      {"SP        B3LYP                          \n", {"Method=B3LYP"}},
      {"SP" + std::string(38, ' ') + "6-31G(d)\n", {"Basis=6-31G(d)"}},
      // Gaussian's own layout: the basis set from column 71.
      {"SP        RHF" + std::string(57, ' ') + " 6-31G   \n", {"Method=RHF", "Basis=6-31G"}},
  };
  for (const auto& c : cases) {
    // "t" is the title; the calculation line comes next and the atom records close the file.
    FchkRead r = Read("t\n" + c.calc + kAtoms);
    ASSERT_EQ(r.error, "") << c.calc;
    EXPECT_EQ(Items(*r.mol), c.items) << c.calc;
  }
}

TEST(FchkReadTest, ArraysReadOverAndPayloadRules) {
  // An unused array of type L and count 100 takes two payload lines.
  std::string logical = Array("Flags", 'L', 100, std::string(72, 'T') + "\n" + std::string(28, 'F') + "\n");
  EXPECT_EQ(Error("t\n" + kCalc + logical + kAtoms), "");
  // An unused array of count 0 has no payload line.
  EXPECT_EQ(Error("t\n" + kCalc + Array("Nothing", 'R', 0, "") + kAtoms), "");
  // One value beyond the count is dropped; one missing fails.
  const std::string numbers_extra = Single("Number of atoms", 'I', "2") + Array("Atomic numbers", 'I', 2, " 8 1 7\n") +
                                    Array("Current cartesian coordinates", 'R', 6, " 0 0 0 1 0\n 0\n");
  EXPECT_EQ(Error("t\n" + kCalc + numbers_extra), "");
  const std::string numbers_short = Single("Number of atoms", 'I', "2") + Array("Atomic numbers", 'I', 2, " 8\n");
  EXPECT_EQ(Error("t\n" + kCalc + numbers_short), "kxio: FCHK: too few values for 'Atomic numbers'");
  // Too few values is reported before a malformed one.
  EXPECT_EQ(Error("t\n" + kCalc + Single("Number of atoms", 'I', "2") + Array("Atomic numbers", 'I', 3, " x 1\n")),
            "kxio: FCHK: too few values for 'Atomic numbers'");
  // A payload one line too long loses the record sync.
  EXPECT_EQ(Error("t\n" + kCalc + Array("Info", 'I', 2, " 1 2\n 3\n") + kAtoms),
            "kxio: FCHK: lost record sync after 'Info'");
  // A too-short line right after an array gives the sync message here, whereas the same fault
  // right after the calculation line gives "line too short" in the Messages table.
  EXPECT_EQ(Error("t\n" + kCalc + Array("Info", 'I', 2, " 1 2\n") + "short line\n"),
            "kxio: FCHK: lost record sync after 'Info'");
  // Arrays of the two stored labels with another type code are read over.
  EXPECT_EQ(Error("t\n" + kCalc + Single("Number of atoms", 'I', "1") + Array("Atomic numbers", 'R', 1, " 8\n") +
                  Array("Current cartesian coordinates", 'R', 3, " 0 0 0\n")),
            "kxio: FCHK: missing 'Atomic numbers'");
}

TEST(FchkReadTest, Messages) {
  // One atom with atomic number 8; each coordinate case below adds its own coordinate array.
  const std::string numbers1 = Single("Number of atoms", 'I', "1") + Array("Atomic numbers", 'I', 1, " 8\n");
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "kxio: FCHK: empty file (missing title line)"},
      {"title\n", "kxio: FCHK: truncated header (missing calc line)"},
      {"title\n" + kCalc, "kxio: FCHK: missing 'Number of atoms'"},
      {"title\n" + kCalc + "\n\n", "kxio: FCHK: missing 'Number of atoms'"},
      {"title\n" + kCalc + Single("Charge", 'I', "1") + "\n" + Single("Number of atoms", 'I', "1"),
       "kxio: FCHK: unexpected blank line where a record header was expected"},
      {"title\n" + kCalc + "Number of atoms   I  3\n", "kxio: FCHK: malformed record header (line too short)"},
      {"title\n" + kCalc + Single("", 'I', "3"), "kxio: FCHK: missing record label"},
      {"title\n" + kCalc + Single("Charge", 'X', "3"), "kxio: FCHK: unrecognized type code in record 'Charge'"},
      {"title\n" + kCalc + Header("Info", 'I', "   N=   -1"),
       "kxio: FCHK: array count out of range [0, 1000000000] for 'Info'"},
      {"title\n" + kCalc + Header("Info", 'I', "   N= 1000000001"),
       "kxio: FCHK: array count out of range [0, 1000000000] for 'Info'"},
      {"title\n" + kCalc + Header("Info", 'I', "   N=   "), "kxio: missing FCHK array count for 'Info'"},
      {"title\n" + kCalc + Header("Info", 'I', "   N=   12x"), "kxio: malformed FCHK array count for 'Info'"},
      {"title\n" + kCalc + Header("Info", 'I', "   N= 9999999999"), "kxio: FCHK array count for 'Info' out of range"},
      {"title\n" + kCalc + Array("Info", 'I', 7, " 1 2 3 4 5 6\n"), "kxio: FCHK: truncated payload for 'Info'"},
      {"title\n" + kCalc + Single("Charge", 'I', "1 2"), "kxio: malformed FCHK charge"},
      {"title\n" + kCalc + Single("Charge", 'I', ""), "kxio: missing FCHK charge"},
      {"title\n" + kCalc + Single("Multiplicity", 'I', "2.0"), "kxio: malformed FCHK multiplicity"},
      {"title\n" + kCalc + Single("Number of electrons", 'I', "3000000000"), "kxio: FCHK electron count out of range"},
      {"title\n" + kCalc + Single("Total Energy", 'R', "-1.0x"), "kxio: malformed FCHK total energy"},
      {"title\n" + kCalc + Single("Total Energy", 'R', "abc"), "kxio: malformed FCHK total energy"},
      {"title\n" + kCalc + Single("Total Energy", 'R', "nan"), "kxio: malformed FCHK total energy"},
      {"title\n" + kCalc + Single("Total Energy", 'R', "1e999"), "kxio: FCHK total energy out of range"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "x"), "kxio: malformed FCHK atom count"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "0"), "kxio: FCHK: atom count out of range [1, 100000000]"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "100000001"),
       "kxio: FCHK: atom count out of range [1, 100000000]"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "1"), "kxio: FCHK: missing 'Atomic numbers'"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "2") + Array("Atomic numbers", 'I', 1, " 8\n"),
       "kxio: FCHK: atomic-number count does not match atom count"},
      {"title\n" + kCalc + numbers1, "kxio: FCHK: missing 'Current cartesian coordinates'"},
      {"title\n" + kCalc + numbers1 + Array("Current cartesian coordinates", 'R', 2, " 0 0\n"),
       "kxio: FCHK: coordinate count does not match 3 * atom count"},
      {"title\n" + kCalc + numbers1 + Array("Current cartesian coordinates", 'R', 3, " 0 x 0\n"),
       "kxio: malformed FCHK coordinate"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "1") + Array("Atomic numbers", 'I', 1, " 119\n") +
           Array("Current cartesian coordinates", 'R', 3, " 0 0 0\n"),
       "kxio: FCHK: atomic number out of range [1, 118]"},
      {"title\n" + kCalc + Single("Number of atoms", 'I', "1") + Array("Atomic numbers", 'I', 1, " 1.5\n"),
       "kxio: malformed FCHK atomic number"},
      {"title\n" + kCalc + numbers1 + Array("Current cartesian coordinates", 'R', 3, " 0 1e308 0\n"),
       "kxio: FCHK atom coordinate is non-finite or out of range"},
      // Arrays that can never match an atom count are refused before
      // anything is stored.
      {"title\n" + kCalc + Array("Current cartesian coordinates", 'R', 300000001, " 0 0 0\n"),
       "kxio: FCHK: array count exceeds limit (300000000) for 'Current cartesian coordinates'"},
      {"title\n" + kCalc + Array("Atomic numbers", 'I', 1, " 1\n") + Array("Atomic numbers", 'I', 300000000, ""),
       "kxio: FCHK: array count exceeds limit (300000000) for 'Atomic numbers'"},
  };
  // The failing input is streamed into the message to name the case.
  for (const auto& c : cases) EXPECT_EQ(Error(c.text), c.message) << c.text;
}

TEST(FchkReadTest, CarriageReturnsAndFailuresKeepWhatWasRead) {
  std::string crlf;
  const std::string text = "t\n" + kCalc + Single("Charge", 'I', "0") + kAtoms;
  // Every line break becomes CR LF; the same records must then give the same atoms and items.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  FchkRead r = Read(crlf);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.mol->NumAtoms(), 2u);
  EXPECT_EQ(Items(*r.mol), (std::vector<std::string>{"Method=RHF", "Basis=STO-3G", "Charge=0"}));

  // The file ends after "Number of atoms", so the atom checks fail after the title, method, basis
  // and charge were stored.
  FchkRead failed = Read("t\n" + kCalc + Single("Charge", 'I', "3") + Single("Number of atoms", 'I', "1"));
  EXPECT_EQ(failed.error, "kxio: FCHK: missing 'Atomic numbers'");
  // The failure leaves no atoms on the molecule, while the title and generic data stay.
  EXPECT_EQ(failed.mol->NumAtoms(), 0u);
  EXPECT_EQ(std::string(failed.mol->GetTitle()), "t");
  EXPECT_EQ(Items(*failed.mol), (std::vector<std::string>{"Method=RHF", "Basis=STO-3G", "Charge=3"}));
}

TEST(FchkTextTest, Routines) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank(" \t\r\n"));
  EXPECT_FALSE(is_blank(" x "));
  EXPECT_EQ(rtrim(" a b \t\r"), " a b");
  EXPECT_EQ(trim("\t a b \n"), "a b");
  // Start 10, length 30 takes "  method " and trims it; a start past the end of "short" yields "".
  EXPECT_EQ(trimmed_field("0123456789  method ", 10, 30), "method");
  EXPECT_EQ(trimmed_field("short", 10, 30), "");
  // Surrounding blanks and a leading plus sign are accepted.
  EXPECT_EQ(parse_int_text("  +42 ", "n"), 42);
  EXPECT_EQ(parse_double_text(" -7.6e+01", "e"), -76.0);
  // The empty line adds no tokens, and collection stops at the count, so "5" is dropped.
  EXPECT_EQ(collect_array_tokens({" 1 2", "", "3 4 5"}, 4, "L"), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_THROW(collect_array_tokens({" 1 2"}, 3, "L"), FormatError);
  const FchkRecordHeader h = parse_fchk_record_header("Alpha Orbital Energies                     R   N=          12");
  EXPECT_EQ(h.label, "Alpha Orbital Energies");
  EXPECT_EQ(h.type, 'R');
  EXPECT_TRUE(h.is_array);
  EXPECT_EQ(h.count, 12);
  // A single-value header keeps count 0 and is_array false.
  const FchkRecordHeader s = parse_fchk_record_header("Charge                                     I                0");
  EXPECT_FALSE(s.is_array);
  EXPECT_EQ(s.count, 0);
}

TEST(FchkHandlerTest, SourceSinkAndRegistry) {
  kxtest::TempDir dir;
  FchkHandler handler;
  const FormatInfo info = handler.info();
  EXPECT_EQ(info.name, "FCHK");
  EXPECT_EQ(info.extensions, (std::vector<std::string>{".fchk", ".fch"}));
  EXPECT_EQ(info.description, "Gaussian formatted checkpoint (molecule + QM scalars; read-only)");
  EXPECT_FALSE(info.supports_write);
  try {
    handler.open_writer(dir.Path("x.fchk"), std::any());
    ADD_FAILURE();
  } catch (const FormatError& e) {
    EXPECT_STREQ(e.what(), "kxio: FCHK is read-only; writing is not supported");
  }
  // Both endings in the header's info must resolve, through the process-wide registry, to an
  // FchkHandler.
  EXPECT_NE(dynamic_cast<FchkHandler*>(FormatRegistry::instance().find("a.fchk")), nullptr);
  EXPECT_NE(dynamic_cast<FchkHandler*>(FormatRegistry::instance().find("a.fch")), nullptr);

  const std::string path = dir.Path("w.fchk");
  kxtest::WriteFileBytes(path, "t\n" + kCalc + kAtoms);
  auto source = handler.open_reader(path, std::any());
  KxGraphMol mol;
  // Two grids are pre-filled so that the test can show next_with_grids empties the list; FCHK
  // records carry no grids.
  std::vector<KxSystem::KxScalarGrid> grids(2);
  ASSERT_TRUE(source->next_with_grids(*mol, grids));
  EXPECT_TRUE(grids.empty());
  EXPECT_EQ(mol->NumAtoms(), 2u);
  // 7 is a sentinel: the spent source returns false without writing the count, but it still clears
  // the molecule.
  uint32_t count = 7;
  std::vector<KxSystem::KxScalarGrid*> none;
  EXPECT_FALSE(source->next_grids(*mol, none, &count));
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(mol->NumAtoms(), 0u);
  // A fresh source on the same path reads the file again and reports 0 grids; the next call then
  // ends it.
  auto again = handler.open_reader(path, std::any());
  ASSERT_TRUE(again->next_grids(*mol, none, &count));
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(again->next(*mol));
  // Opening a reader on a missing file succeeds; the FileError only appears on the first read.
  auto missing = handler.open_reader(dir.Path("missing.fch"), std::any());
  EXPECT_THROW(missing->next_graph_mol(mol), FileError);
}

TEST(FchkRealFilesTest, EveryFileReads) {
  const struct {
    const char* file;
    unsigned atoms;
    // The Method and Basis items come first because the calculation line precedes every record.
    const char* first_items;  // the first two generic data items
    const char* error;
  } files[] = {
      {"fchk/cclib_dvb_sp.fchk.gz", 20, "Method=RB3LYP Basis=STO-3G", ""},
      {"fchk/cclib_g16_water_mp2.fchk.gz", 3, "Method=RMP2-FC Basis=STO-3G", ""},
      {"fchk/cclib_water_mp2.fchk", 3, "Method=RMP2-FC Basis=STO-3G", ""},
      {"fchk/iodata_h2o_sto3g.fchk", 3, "Method=RHF Basis=STO-3G", ""},
      {"fchk/iodata_li_h_3-21G_hf_g09.fchk", 2, "Method=UHF Basis=3-21G", ""},
      {"fchk/iodata_methanol_g16_opt.fchk", 6, "Method=RB3LYP Basis=4-21G", ""},
      {"fchk/iodata_water_hf_sto3g_qchem5.2.fchk", 3, "Method=R Basis=STO-3G", ""},
      // This file carries no "Number of atoms" record.
      {"fchk/iodata_ch3_rohf_sto3g_g03.fchk", 0, "Method=ROHF Basis=STO-3G", "kxio: FCHK: missing 'Number of atoms'"},
  };
  // The last file fails its atom checks yet still has Method and Basis, so it takes part in the
  // same item check.
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    FchkRead r = Read(gaussiantest::FixtureText(f.file));
    EXPECT_EQ(r.error, f.error);
    EXPECT_EQ(r.mol->NumAtoms(), f.atoms);
    const std::vector<std::string> items = Items(*r.mol);
    // ASSERT_GE stops this file's checks before items[1] is indexed on a short list.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0] + " " + items[1], f.first_items);
  }
  // Water: O then two H, coordinates from Bohr; the results in file order.
  FchkRead water = Read(gaussiantest::FixtureText("fchk/iodata_h2o_sto3g.fchk"));
  EXPECT_EQ(std::string(water.mol->GetTitle()), "H2O Optimization");
  // The items follow the order of the records in the file, unlike the order in the first test.
  EXPECT_EQ(Items(*water.mol), (std::vector<std::string>{"Method=RHF", "Basis=STO-3G", "Charge=0", "Multiplicity=1",
                                                         "Number of electrons=10", "Total Energy=-74.965901"}));
}

}  // namespace
}  // namespace kxio::builtin
