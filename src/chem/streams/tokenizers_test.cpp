/*
 * Tests each record tokenizer by building it with KxCreateTokenizer, feeding it text (CutText) or
 * a file (CutFile, read through gzip when the name ends in ".gz"), and collecting every record
 * with its title through CutAll. Expected records are compared byte for byte, so the tests pin
 * both where records are cut and how line ends are rewritten. The CDX and KXB inputs are built
 * from small framing helpers rather than stored files. Warnings are checked by capturing stderr.
 * The real-file tests check record counts and first titles, and that the records join back into
 * the file once '\r' bytes are removed.
 */
#include "chem/streams/tokenizers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "binaryio/generic_data_record.h"
#include "chem/molecule/conformer.h"
#include "system/compress.h"
#include "system/file_stream.h"
#include "system/generic_data.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using KxPlatform::kxisstream;

// titles[i] is the title of records[i]; CutAll fills both vectors in step.
struct Cut {
  std::vector<std::string> records;
  std::vector<std::string> titles;
};

// Stops at the first null record, so an unreadable record start ends the cut just as the end of
// input does. The title is taken before the record is moved out, because the move may leave *r
// empty.
Cut CutAll(KxTokenizerBase& t, kxistream& in) {
  Cut cut;
  while (std::unique_ptr<std::string> r{t.NextRecord(in)}) {
    cut.titles.push_back(t.RecordTitle(*r));
    cut.records.push_back(std::move(*r));
  }
  return cut;
}

// EXPECT_NE only records a failure, so a missing tokenizer gives an empty Cut and the caller's
// record checks fail instead of the test crashing.
Cut CutText(unsigned format, const std::string& text, unsigned pdbOptions = 0) {
  std::unique_ptr<KxTokenizerBase> t(KxCreateTokenizer(format, pdbOptions));
  EXPECT_NE(t, nullptr) << format;
  kxisstream in;
  in.open(text);
  return t ? CutAll(*t, in) : Cut{};
}

// The file stream is declared before the gzip stream that reads it, so it is destroyed after it.
// Unlike CutText, this helper does not check for a null tokenizer.
Cut CutFile(unsigned format, const std::string& path, unsigned pdbOptions = 0) {
  std::unique_ptr<KxTokenizerBase> t(KxCreateTokenizer(format, pdbOptions));
  KxPlatform::kxifstream file(path.c_str());
  // The size check keeps compare's range inside the path; a name that is only ".gz" is read as
  // plain bytes.
  if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
    KxPlatform::kxigzstream gz(&file, false);
    return CutAll(*t, gz);
  }
  return CutAll(*t, file);
}

using Strings = std::vector<std::string>;

// Trace: "C" has no gap, so its title is "". The "#" line, the empty line, and the lines starting
// with blanks or a TAB are skipped. The "\r\n" ending comes back as "\n", and the title skips the
// whole TAB-blank-TAB gap.
TEST(SmilesTokenizer, SkipsCommentsAndBlankLinesAndTakesTheTextAfterTheFirstGap) {
  Cut c = CutText(1, "C\n# comment\n\nCCO ethanol\n  indented\n\tCC\nN\t \tammonia gas\r\n");
  EXPECT_EQ(c.records, (Strings{"C\n", "CCO ethanol\n", "N\t \tammonia gas\n"}));
  EXPECT_EQ(c.titles, (Strings{"", "ethanol", "ammonia gas"}));
  KxSMILESTokenizer t;
  // Text after the gap that is only a line end gives no title.
  EXPECT_EQ(t.RecordTitle("CC \n"), "");
  EXPECT_EQ(t.RecordTitle(" \t"), "");
  EXPECT_EQ(t.RecordTitle("CC x"), "x");
}

// The "InChI=" prefix match is case-sensitive, so "inchi=lower" is skipped like "junk". Titles
// follow the inherited SMILES rule.
TEST(InchiTokenizer, KeepsOnlyInchiLines) {
  Cut c = CutText(20, "junk\nInChI=1S/CH4/h1H4 methane\ninchi=lower\nInChI=1S/H2O/h1H2\n");
  EXPECT_EQ(c.records, (Strings{"InChI=1S/CH4/h1H4 methane\n", "InChI=1S/H2O/h1H2\n"}));
  EXPECT_EQ(c.titles, (Strings{"methane", ""}));
}

// A molfile with no data items and no "$$$$", ending at "M  END".
const char kMolfile[] =
    "ethane\n  test\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0\n    1.5000    0.0000    0.0000 C   0  0\n"
    "  1  2  1  0\nM  END\n";

// b ends at "M  END" because the next byte is the 'e' of the following title, not '$' or '>'.
// kMolfile + 6 drops "ethane" so the title line reads "last". The trailing "\n\n" at input end is
// only blank lines and gives no record.
TEST(SdfTokenizer, RecordsEndAtTheTerminatorOrAtABareMolfileEnd) {
  const std::string a = std::string(kMolfile) + "> <NAME>\nx\n\n$$$$\n";
  const std::string b = std::string(kMolfile);                 // followed by another molfile
  const std::string last = std::string("last") + (kMolfile + 6);  // no "$$$$" at the end
  Cut c = CutText(8, a + b + last + "\n\n");
  EXPECT_EQ(c.records, (Strings{a, b, last}));
  EXPECT_EQ(c.titles, (Strings{"ethane", "ethane", "last"}));
  EXPECT_EQ(KxSDFTokenizer().RecordTitle("no line end"), "");
}

// Count 1 takes two more lines, the first an empty title. Count 2 needs three more lines, but the
// input ends after two, so that record is shorter.
TEST(XyzTokenizer, CountLineDecidesTheRecordLength) {
  const std::string water = "3\nwater\nO 0 0 0\nH 1 0 0\nH 0 1 0\n";
  Cut c = CutText(11, water + "1\n\nHe 0 0 0\n2\ncut short\nH 0 0 0\n");
  EXPECT_EQ(c.records, (Strings{water, "1\n\nHe 0 0 0\n", "2\ncut short\nH 0 0 0\n"}));
  EXPECT_EQ(c.titles, (Strings{"water", "", "cut short"}));
  // "three" is not a count: the first record is null and cutting stops.
  EXPECT_TRUE(CutText(11, "three\nx\n").records.empty());
  // The '\r' before the line end is not part of the title.
  EXPECT_EQ(KxXYZTokenizer().RecordTitle("1\r\ntitle\r\n"), "title");
}

// The "# comment" line before the first header joins the first record. In m2, "@<TRIPOS>M" is not
// the full header, so m2 is not split. Its empty line after the header is passed over for the
// title. A title line of "*****" yields "".
TEST(Mol2Tokenizer, EveryRecordBeginsWithTheMoleculeHeader) {
  const std::string m1 = "@<TRIPOS>MOLECULE\nfirst\n 1 0\nSMALL\n@<TRIPOS>ATOM\n1 C 0 0 0 C.3\n";
  const std::string m2 = "@<TRIPOS>MOLECULE\n\nsecond one\n@<TRIPOS>M\n@x\n@\n";
  const std::string m3 = "@<TRIPOS>MOLECULE\n*****\n";
  Cut c = CutText(4, "# comment\n" + m1 + m2 + m3);
  ASSERT_EQ(c.records.size(), 3u);
  EXPECT_EQ(c.records[0], "# comment\n" + m1);
  EXPECT_EQ(c.records[1], m2);
  EXPECT_EQ(c.records[2], m3);
  EXPECT_EQ(c.titles, (Strings{"first", "second one", ""}));
  // With no header, the title is taken from the first line.
  EXPECT_EQ(KxMOL2Tokenizer().RecordTitle("plain\n"), "plain");
}

// The byte 0xC3 (195) at a line start ends the first record. The rest of that line begins the next
// record.
TEST(Mol2Tokenizer, NonAsciiByteAtALineStartEndsTheRecordWithAWarning) {
  kxtest::StderrCapture err;
  Cut c = CutText(4, "@<TRIPOS>MOLECULE\nm\n\xC3x\n@<TRIPOS>MOLECULE\nn\n");
  // The line after the break has no header of its own: it leads the next record.
  EXPECT_EQ(c.records, (Strings{"@<TRIPOS>MOLECULE\nm\n", "x\n@<TRIPOS>MOLECULE\nn\n"}));
  EXPECT_EQ(err.Lines(), (Strings{"Warning: Non ASCII character encountered in MOL2 tokenizer (int)195 is greater "
                                  "than the maximum (char)127"}));
}

// Two models with one bare "TER", one "TER " line, two ENDMDL lines and a final END. This lets
// each option give a different count.
const char kPdbModels[] =
    "HEADER    TEST\nCOMPND    MOL_ID: 1;\nCOMPND   2 MOLECULE: HEMOGLOBIN ALPHA;\nMODEL        1\n"
    "ATOM      1  N   ALA A   1       0.000   0.000   0.000\nTER\nTER       2      ALA A   1\nENDMDL\n"
    "MODEL        2\nATOM      1  N   ALA A   1       0.000   0.000   0.000\nENDMDL\nEND\n";

// Trace: 0x4 ends records after each ENDMDL, and the leftover "END\n" is a third record. 0x1 ends
// only at "TER       2...", leaving the rest as a second record.
TEST(PdbTokenizer, OptionsChooseTheLinesThatEndARecord) {
  EXPECT_EQ(CutText(3, kPdbModels, 0).records.size(), 1u);
  Cut models = CutText(3, kPdbModels, 0x4);
  ASSERT_EQ(models.records.size(), 3u);
  EXPECT_EQ(models.records[0].substr(models.records[0].size() - 7), "ENDMDL\n");
  EXPECT_EQ(models.records[2], "END\n");
  EXPECT_EQ(models.titles[0], "HEMOGLOBIN ALPHA");
  EXPECT_EQ(CutText(3, kPdbModels, 0x1).records.size(), 2u);  // a bare "TER" does not count
  EXPECT_EQ(CutText(3, kPdbModels, 0x2).records.size(), 3u);  // "END" matches ENDMDL too
}

// Trailing blanks are trimmed. A TAB after COMPND is accepted. The TAB inside the name comes back
// as blanks. A CHAIN entry gives no title.
TEST(PdbTokenizer, TitleRules) {
  KxPDBTokenizer t;
  EXPECT_EQ(t.RecordTitle("COMPND    LYSOZYME  \n"), "LYSOZYME");
  EXPECT_EQ(t.RecordTitle("COMPND\tMOL_ID: 1;\nCOMPND    TAB\tNAME\n"), "TAB    NAME");
  EXPECT_EQ(t.RecordTitle("COMPND   3 CHAIN: A;\n"), "");
  EXPECT_EQ(t.RecordTitle("ATOM\n"), "");
  const std::string longName = "COMPND    " + std::string(70, 'X') + "\n";
  // The text runs from column 11 to column 72: 72 - 10 = 62 of the 70 X's.
  EXPECT_EQ(t.RecordTitle(longName), std::string(62, 'X'));  // up to column 72
}

// Trace: in "     2  methane title" the count is read from the second character on. The title
// starts at index 8 ("methane title"). With count 0, lines are taken up to "ab" (shorter than 4),
// which is kept without '\n'. That first line has nothing from column 9, so its title is "".
TEST(MmodTokenizer, CountedAndOpenEndedRecords) {
  const std::string two = "     2  methane title\n 1 0 0 0 0 0\n 2 0 0 0 0 0\n";
  Cut c = CutText(15, two + "     0\nline1\nline2\nab\n");
  EXPECT_EQ(c.records, (Strings{two, "     0\nline1\nline2\nab"}));
  EXPECT_EQ(c.titles, (Strings{"methane title", ""}));
  // Count 2, but "xy" is shorter than 4 characters before the second line: null, no records.
  EXPECT_TRUE(CutText(15, "     2 x\n 1 0 0 0\nxy\n").records.empty());
  // Trimming removes both blanks and TABs on each side.
  EXPECT_EQ(KxMMODTokenizer().RecordTitle("     0   \tspaced  \n"), "spaced");
}

// The header line is a record too. The quoted second field keeps its comma, and a line with one
// field has title "".
TEST(CsvTokenizer, OneRecordPerLineTitleIsTheSecondField) {
  Cut c = CutText(22, "smiles,name\nCCO,\"ethanol, dry\"\nC\n");
  EXPECT_EQ(c.records, (Strings{"smiles,name\n", "CCO,\"ethanol, dry\"\n", "C\n"}));
  EXPECT_EQ(c.titles, (Strings{"name", "ethanol, dry", ""}));
}

// The preamble joins the first block. The trailing blank of "data_second " is dropped from the
// title. A "data_" line with no line end gives "".
TEST(CifTokenizer, BlocksAndTheirNames) {
  const std::string text = "# preamble\ndata_first\n_a 1\ndata_second \n_b 2\n";
  Cut c = CutText(24, text);
  EXPECT_EQ(c.records, (Strings{"# preamble\ndata_first\n_a 1\n", "data_second \n_b 2\n"}));
  EXPECT_EQ(c.titles, (Strings{"first", "second"}));
  EXPECT_EQ(KxCIFTokenizer().RecordTitle("data_x"), "");
}

// A block boundary across a refill of a file stream's buffer: the "data_"
// line is given back by seeking; through gzip, by the tokenizer itself.
TEST(CifTokenizer, GivesTheNextBlockBackAcrossBufferRefills) {
  // With 7000 items per block, each block is far larger than a stream buffer, so block boundaries
  // fall past buffer refills. Joining the records back to the text shows the returned "data_" line
  // is neither lost nor doubled.
  std::string text;
  for (int block = 0; block < 3; ++block) {
    text += "data_b" + std::to_string(block) + "\n";
    for (int i = 0; i < 7000; ++i) text += "_item_" + std::to_string(i) + " 1\n";
  }
  kxtest::TempDir dir;
  kxtest::WriteFileBytes(dir.Path("a.cif"), text);
  std::string gz;
  KxPlatform::KxCompressBuffer(gz, text.data(), text.size(), "gz");
  kxtest::WriteFileBytes(dir.Path("a.cif.gz"), gz);
  for (const char* name : {"a.cif", "a.cif.gz"}) {
    Cut c = CutFile(24, dir.Path(name));
    EXPECT_EQ(c.titles, (Strings{"b0", "b1", "b2"})) << name;
    std::string joined;
    for (const std::string& r : c.records) joined += r;
    EXPECT_EQ(joined, text) << name;
  }
}

// In JSON terms the second object holds the strings "}\" (an escaped backslash, so the next quote
// closes it) and "\"{" (an escaped quote). Neither brace is counted.
TEST(JsonTokenizer, ObjectsArraysAndGarbage) {
  Cut c = CutText(23, "[{\"a\":{\"b\":1}},\n {\"s\":\"}\\\\\",\"t\":\"\\\"{\"}]{\"c\":2}");
  EXPECT_EQ(c.records, (Strings{"{\"a\":{\"b\":1}}", "{\"s\":\"}\\\\\",\"t\":\"\\\"{\"}", "{\"c\":2}"}));
  kxtest::StderrCapture err;
  EXPECT_TRUE(CutText(23, "garbage").records.empty());
  EXPECT_TRUE(CutText(23, " [ ] ").records.empty());
  // Only "garbage" warns; the empty array gives no records and no warning.
  EXPECT_EQ(err.Lines(), (Strings{"Warning: invalid json document"}));
}

TEST(JsonTokenizer, TitleComesFromTheTopLevelKey) {
  KxJSONTokenizer t;
  // The inner "title" belongs to a nested object and is ignored. Blanks around the colon are
  // allowed.
  EXPECT_EQ(t.RecordTitle("{\"atoms\":[{\"title\":\"inner\"}], \"title\" : \"outer\"}"), "outer");
  EXPECT_EQ(t.RecordTitle("{\"title\": 5}"), "");
  EXPECT_EQ(t.RecordTitle("{\"a\":1}"), "");
  EXPECT_EQ(t.RecordTitle("{\"title\""), "");
}

// --- CDX

std::string Le16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Little-endian: the low 16 bits are written first.
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// An 8-character magic, four more bytes and 16 zero bytes: a 28-byte header.
std::string CdxHeader() { return std::string("VjCD0100") + "\x04\x03\x02\x01" + std::string(16, '\0'); }
// The stated length counts the two zero bytes written before the name.
std::string CdxName(const std::string& name) { return Le16(0x0008) + Le16(2 + name.size()) + Le16(0) + name; }
std::string CdxDoc(const std::string& name) {
  // a page holding a fragment holding a node, and a long-form property
  return CdxHeader() + Le16(0x8001) + Le32(1) + Le16(0x8003) + Le32(2) + Le16(0x8004) + Le32(3) + Le16(0) + Le16(0) +
         Le16(0) + Le16(0x0100) + Le16(0xFFFF) + Le32(3) + "abc" + CdxName(name) + Le16(0);
}

// The unfinished document still becomes a record and keeps its name. Reading it produces the two
// ReadData warnings counted below.
TEST(CdxTokenizer, WholeDocumentsAndTheirNames) {
  const std::string a = CdxDoc("first");
  const std::string b = CdxDoc("second");
  const std::string open = CdxHeader() + CdxName("open");  // closing tag missing
  kxtest::StderrCapture err;
  Cut c = CutText(18, a + b + open);
  EXPECT_EQ(c.records, (Strings{a, b, open}));
  EXPECT_EQ(c.titles, (Strings{"first", "second", "open"}));
  EXPECT_EQ(KxCDXTokenizer().RecordTitle(open), "open");
  EXPECT_EQ(err.CountStartingWith("Warning: Error: ReadData failed at position:"), 2);
}

// A document damaged in its header, objects or lengths is a record up to
// the next header, whose document it leaves whole; zero padding is none.
TEST(CdxTokenizer, DamagedDocumentsEndAtTheNextHeader) {
  // a.substr(0, 40) is a whole header plus part of the objects. a.substr(0, 20) is shorter than a
  // header; with its zero padding it makes the last record and the truncation warning.
  const std::string a = CdxDoc("x");
  const std::string b = CdxDoc("second");
  // A stated length of 4 GB over a few bytes: no 4 GB allocation.
  const std::string hostile =
      CdxHeader() + Le16(0x8001) + Le32(1) + Le16(0x0100) + Le16(0xFFFF) + Le32(0xFFFFFFF0u) + "abc";
  kxtest::StderrCapture quiet;
  Cut c = CutText(18, a.substr(0, 40) + hostile + b + a.substr(0, 20) + std::string(6, '\0'));
  EXPECT_EQ(c.records, (Strings{a.substr(0, 40), hostile, b, a.substr(0, 20) + std::string(6, '\0')}));
  EXPECT_EQ(c.titles, (Strings{"", "", "second", ""}));
  // Seven zero bytes make no record.
  EXPECT_TRUE(CutText(18, std::string(7, '\0')).records.empty());
  // A changed magic gives no title and the one magic-number warning.
  EXPECT_EQ(KxCDXTokenizer().RecordTitle("VjCx" + a.substr(4)), "");
  EXPECT_EQ(quiet.CountStartingWith("Warning: Incorrect CDX file magic number"), 1);
  EXPECT_EQ(quiet.CountStartingWith("Warning: CDX file header truncated!"), 1);
}

// A magic number inside a document's items starts no record when the
// items carry on across it to the closing tag; a damaged document still
// ends at the next header.
TEST(CdxTokenizer, MagicNumberInsideADocumentStartsNone) {
  // Each name carries magic-like text that must not split its document.
  const std::string a = CdxDoc("VjCD0100 in a name");
  const std::string b = CdxDoc("note VjCDxyz");
  const std::string c = CdxDoc("c");
  std::string spoiled = CdxDoc("spoiled");
  // find - 3 is the high byte of the name's 16-bit length, making it 0x40xx, past the document.
  // The title then runs to the record's end, taking the document's closing zero word as two NUL
  // bytes.
  spoiled[spoiled.find("spoiled") - 3] = 0x40;  // the name's length past the document
  kxtest::StderrCapture quiet;
  Cut cut = CutText(18, a + b + spoiled + c + b);
  EXPECT_EQ(cut.records, (Strings{a, b, spoiled, c, b}));
  EXPECT_EQ(cut.titles, (Strings{"VjCD0100 in a name", "note VjCDxyz", std::string("spoiled\0\0", 9), "c", "note VjCDxyz"}));
}

// --- KXB

std::string Record(const std::string& tag, const std::string& payload) {
  // Frames tag and payload with KxBWriteRecord. A failed write is reported by the EXPECT.
  KxPlatform::kxosstream out;
  EXPECT_TRUE(KxSystem::KxBWriteRecord(out, tag, payload));
  return out.str();
}

// A multi-conformer record: graph with title and skipped sub-records, two
// conformers, the second carrying a title of its own.
std::string McRecord(const std::string& title, const std::string& confTitle, const char* tag = "KxMCMolBase") {
  std::string graph = Record("KxMolCT", "opaque") + Record("KxMolFloatCoord", "?xyz");
  if (!title.empty()) graph += Record("KxMolTitle", title);
  std::string payload = Record("KxMolBase", graph);
  payload += Record("KxMCMolCartConf", std::string("\x82\x80?", 3) + std::string(24, '\0'));
  if (!confTitle.empty()) {
    // The conformer title is written as generic data under KxConfTitleTag, then framed with one
    // leading byte.
    KxSystem::KxAnnotation data;
    data.SetData<std::string>(KxConfTitleTag(), confTitle);
    KxSystem::KxBinaryIOHandler handler;
    KxPlatform::kxosstream body;
    EXPECT_TRUE(KxSystem::KxBWriteGenericData(body, data, "", handler));
    payload += Record("KxConfPOD", std::string("\x80", 1) + body.str());
  }
  payload += Record("KxConfEnergy", "whatever");
  std::string stored = payload;
  if (std::string(tag) == "zstdKxMCMolBase") KxPlatform::KxCompressBuffer(stored, payload.data(), payload.size(), "zstd");
  if (std::string(tag) == "zKxMCMolBase") KxPlatform::KxCompressBuffer(stored, payload.data(), payload.size(), "gz");
  return Record(tag, stored);
}

// b has no graph title, so its conformer title is used. "SomethingElse" is re-framed unchanged but
// has no title.
TEST(KxbTokenizer, RecordsAreReframedAsTheyStood) {
  const std::string a = McRecord("aspirin", "");
  const std::string b = McRecord("", "conf zero", "zstdKxMCMolBase");
  const std::string c = McRecord("caffeine", "", "zKxMCMolBase");
  const std::string other = Record("SomethingElse", "abc");
  Cut cut = CutText(14, a + b + c + other);
  EXPECT_EQ(cut.records, (Strings{a, b, c, other}));
  EXPECT_EQ(cut.titles, (Strings{"aspirin", "conf zero", "caffeine", ""}));
}

TEST(KxbTokenizer, HostileLengthsFailCleanly) {
  kxtest::StderrCapture err;
  // A payload said to be 4 GB long, over three bytes.
  EXPECT_TRUE(CutText(14, std::string("\x0b", 1) + "\x7f\x7f\x7f\x7f\x8f" + "abc").records.empty());
  EXPECT_EQ(err.CountStartingWith("Warning: Failed to read the required number of bytes"), 1);
  // A conformer count of 4294967295 in a short record gives no title and no
  // four billion conformers.
  const std::string graph = Record("KxMolBase", Record("KxMolTitle", "t"));
  const std::string huge = Record("KxMCMolBase", graph + Record("KxMCMolCartConf", "\x7f\x7f\x7f\x7f\x8f\x80?"));
  EXPECT_EQ(KxKXBTokenizer().RecordTitle(huge), "");
  EXPECT_EQ(KxKXBTokenizer().RecordTitle("junk"), "");
}

// The NUL inside the title ends it at "ab". A bare KxMolBase record is searched for its title as
// well.
TEST(KxbTokenizer, TitleRecordEndsAtANulAndAGraphRecordAloneHasATitle) {
  KxKXBTokenizer t;
  const std::string title = Record("KxMolTitle", std::string("ab\0cd", 5));
  EXPECT_EQ(t.RecordTitle(Record("KxMCMolBase", Record("KxMolBase", title))), "ab");
  EXPECT_EQ(t.RecordTitle(Record("KxMolBase", Record("KxMolCT", "x") + title)), "ab");
  // A title record cut short fails the read: no title.
  std::string cut = Record("KxMolBase", title);
  // Dropping two bytes leaves the title record shorter than its stated length.
  cut.resize(cut.size() - 2);
  EXPECT_EQ(t.RecordTitle(cut), "");
}

// Formats with no tokenizer, including unknown numbers, give null without writing to stderr.
// Options passed for format 3 reach the PDB tokenizer unchanged. Formats 5, 6, 9, 27, 26 and 25
// share classes with 1, 24 and 14.
TEST(TokenizerFactory, FormatsWithoutATokenizerGiveNullSilently) {
  kxtest::StderrCapture err;
  for (unsigned format : {0u, 2u, 10u, 12u, 13u, 16u, 17u, 19u, 21u, 28u, 1000u})
    EXPECT_EQ(std::unique_ptr<KxTokenizerBase>(KxCreateTokenizer(format, 0)), nullptr) << format;
  EXPECT_EQ(err.Text(), "");
  std::unique_ptr<KxTokenizerBase> pdb(KxCreateTokenizer(3, 5));
  ASSERT_NE(dynamic_cast<KxPDBTokenizer*>(pdb.get()), nullptr);
  EXPECT_EQ(static_cast<KxPDBTokenizer*>(pdb.get())->GetOptions(), 5u);
  for (unsigned format : {1u, 5u, 6u, 9u, 27u})
    EXPECT_NE(dynamic_cast<KxSMILESTokenizer*>(std::unique_ptr<KxTokenizerBase>(KxCreateTokenizer(format, 0)).get()),
              nullptr);
  EXPECT_NE(dynamic_cast<KxCIFTokenizer*>(std::unique_ptr<KxTokenizerBase>(KxCreateTokenizer(26, 0)).get()), nullptr);
  EXPECT_NE(dynamic_cast<KxKXBTokenizer*>(std::unique_ptr<KxTokenizerBase>(KxCreateTokenizer(25, 0)).get()), nullptr);
}

// 200 lines of 3001 bytes is about 600 KB, many times the 65536-byte initial buffer, so the buffer
// must grow. SkipRecord uses the first copy, NextRecord returns the second intact, and then
// nothing is left.
TEST(TokenizerBase, SkipRecordAndLongLines) {
  std::unique_ptr<KxTokenizerBase> t(KxCreateTokenizer(8, 0));
  // Many long lines in one record: the buffer grows with the record.
  std::string big;
  for (int i = 0; i < 200; ++i) big += std::string(3000, 'x') + "\n";
  big += "$$$$\n";
  kxisstream in;
  in.open(big + big);
  EXPECT_TRUE(t->SkipRecord(in));
  std::unique_ptr<std::string> second(t->NextRecord(in));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second, big);
  EXPECT_FALSE(t->SkipRecord(in));
}

}  // namespace
}  // namespace KxChem

namespace KxChem {
namespace {

// Files no one here wrote; the expected counts and titles were taken from
// the files with other tools (grep, a short script).
TEST(TokenizerRealFiles, RecordsAndTitlesMatchAnIndependentCount) {
  // someTitles is compared only as far as records were produced, so a short cut shows up as a
  // count failure, not an out-of-range read.
  struct Case {
    unsigned format;
    unsigned pdbOptions;
    const char* file;
    size_t records;
    std::vector<std::string> someTitles;  // the first ones
  };
  const Case cases[] = {
      {8, 0, "sdf/rdkit_NCI_aids_few.sdf", 16, {"48", "78", "128"}},
      {8, 0, "sdf/obabel_five_obabel.sdf.gz", 5, {}},
      {4, 0, "streams/rdkit_pyrazole_pyridine.mol2", 2, {"pyrazole", "pyridine"}},
      {4, 0, "streams/iodata_caffeine.mol2", 2, {"ZINC00001084", "ZINC00001085"}},
      {3, 0, "pdb/rdkit_1CRN.pdb", 1, {"CRAMBIN"}},
      {3, 0x2, "pdb/rdkit_1CRN.pdb", 1, {"CRAMBIN"}},
      {3, 0x1, "pdb/rdkit_1CRN.pdb", 2, {"CRAMBIN", ""}},
      {24, 0, "cif/gemmi_1011031.cif", 1, {"1011031"}},
      {24, 0, "cif/gemmi_ATP.cif", 1, {"ATP"}},
      {11, 0, "streams/iodata_water_extended_trajectory.xyz", 3,
       {"Properties=species:S:1:pos:R:3:some_label:L:2 charge=0 is_true",
        "Properties=species:S:1:pos:R:3 charge=1 pi=3.14", "Properties=pos:R:3:Z:I:1:masses:R:1 charge=-1"}},
      {1, 0, "streams/cdk_test.smi", 5, {"benzene", "acetic acid", "isobutane", "butane", "ethoxy ethane"}},
      {1, 0, "streams/cdk_tabs.smi", 5, {"dan001.hin", "dan002.hin", "dan003.hin", "dan004.hin", "dan005.hin"}},
      {22, 0, "streams/rdkit_fewSmi.csv", 11, {"", " CC1=CC(=O)C=CC1=O"}},
      {15, 0, "streams/obabel-converted_progesterone.mmod", 1, {"a28_STR_1_A_1__C__      E =   0.000 KJ/mol"}},
      {18, 0, "streams/obabel_ethanol.cdx", 1, {"ethanol.cdx"}},
  };
  for (const Case& c : cases) {
    Cut cut = CutFile(c.format, kxtest::DataPath(c.file), c.pdbOptions);
    EXPECT_EQ(cut.records.size(), c.records) << c.file;
    for (size_t i = 0; i < c.someTitles.size() && i < cut.titles.size(); ++i)
      EXPECT_EQ(cut.titles[i], c.someTitles[i]) << c.file << " record " << i;
  }
}

// Every record of a file, joined again, gives the file back (line ends as
// '\n'), so nothing is lost between records.
TEST(TokenizerRealFiles, RecordsJoinToTheWholeFile) {
  const std::pair<unsigned, const char*> files[] = {
      {8, "sdf/rdkit_NCI_aids_few.sdf"}, {4, "streams/iodata_caffeine.mol2"}, {3, "pdb/rdkit_1CRN.pdb"}};
  // Option 0x1 is passed to all three files; only the PDB tokenizer uses it. '\r' is removed
  // because records always end lines with '\n'.
  for (const auto& [format, file] : files) {
    std::string text = kxtest::ReadFileBytes(kxtest::DataPath(file));
    std::string plain;
    for (char ch : text)
      if (ch != '\r') plain += ch;
    Cut cut = CutFile(format, kxtest::DataPath(file), 0x1);
    std::string joined;
    for (const std::string& r : cut.records) joined += r;
    EXPECT_EQ(joined, plain) << file;
  }
}

}  // namespace
}  // namespace KxChem
