// CIF reading: block cutting and value quoting, the mmCIF reader (models,
// residue records, connection, component and amide bonds) and chemical
// components, read straight through the CIF entry (no after-read perception).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cdx/cdx.h"
#include "chem/formats/cif/cif_loop_size.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/cif_test_util.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/graph_mol.h"
#include "chem/streams/conf_test.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "chopped_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using ciftest::Atoms;

KxAtomBase* FindAtom(const KxMolBase& mol, const std::string& name, int residue, char alt = ' ') {
  for (KxAtomBase* a : Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    if (name == a->GetName() && r.residue_number == residue && r.alternate_location == alt) return a;
  }
  return nullptr;
}

int Warnings(kxtest::StderrCapture& err, const std::string& text) {
  return err.CountStartingWith("Warning: " + text);
}

struct Stream {
  kxmolistream in;
  explicit Stream(const std::string& text, unsigned format = KxFormat::MMCIF, unsigned mmcifFlavor = 0x403f) {
    in.SetFormat(format);
    in.SetFlavor(KxFormat::MMCIF, mmcifFlavor);
    in.openstring(text);
  }
  bool Read(KxMolBase& mol) {
    mol.Clear();
    return KxReadCIFFile(in, mol, in.GetFlavor(in.GetFormat()));
  }
};

// One _atom_site row.
struct Site {
  const char* element = "C";
  const char* name = "CA";
  const char* residue = "ALA";
  int number = 1;
  double x = 0, y = 0, z = 0;
  const char* alt = ".";
  const char* chain = "A";
  const char* entity = "1";
  int model = 1;
  const char* group = "ATOM";
  const char* xText = nullptr;  // raw x value, for null coordinates
};

std::string AtomSites(const std::vector<Site>& sites) {
  std::string out =
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
  int serial = 0;
  for (const Site& s : sites) {
    char x[32];
    if (s.xText) std::snprintf(x, sizeof x, "%s", s.xText);
    else std::snprintf(x, sizeof x, "%.3f", s.x);
    char row[256];
    std::snprintf(row, sizeof row, "%s %d %s \"%s\" %s %s %s %s %d ? %s %.3f %.3f 1.00 15.0 ? %d %s %d\n", s.group,
                  ++serial, s.element, s.name, s.alt, s.residue, s.chain, s.entity, s.number, x, s.y, s.z, s.number,
                  s.chain, s.model);
    out += row;
  }
  return out;
}

// _chem_comp_bond rows (comp_id, atom_id_1, atom_id_2, value_order, aromatic flag).
std::string CompBonds(const std::string& rows) {
  return "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
         "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n_chem_comp_bond.pdbx_stereo_config\n"
         "_chem_comp_bond.pdbx_ordinal\n" + rows;
}

std::string CompAtoms(const std::string& rows) {
  return "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
         "_chem_comp_atom.charge\n" + rows;
}

// ------------------------------------------------------------ block cutting

TEST(CIFQuoteItemValue, MultiWordValuesAreQuotedOthersKept) {
  struct Case { const char* line; const char* item; const char* out; };
  const Case cases[] = {
      {"_symmetry_space_group_name_H-M P 21/c", "_symmetry_space_group_name_H-M",
       "_symmetry_space_group_name_H-M 'P 21/c'"},
      // What follows two blanks is dropped.
      {"_space_group_name_Hall -P 2yb  c", "_space_group_name_Hall", "_space_group_name_Hall '-P 2yb'"},
      {"_symmetry_space_group_name_H-M 'P 21/c'", "_symmetry_space_group_name_H-M",
       "_symmetry_space_group_name_H-M 'P 21/c'"},
      {"_symmetry_space_group_name_H-M \"P 1\" x", "_symmetry_space_group_name_H-M",
       "_symmetry_space_group_name_H-M '\"P 1\" x'"},
      {"_symmetry_space_group_name_H-M 'P 1' ", "_symmetry_space_group_name_H-M",
       "_symmetry_space_group_name_H-M 'P 1' "},
      // The item alone (value on the next line) stays readable.
      {"_symmetry_space_group_name_H-M", "_symmetry_space_group_name_H-M", "_symmetry_space_group_name_H-M"},
      {"_symmetry_space_group_name_H-M   ", "_symmetry_space_group_name_H-M", "_symmetry_space_group_name_H-M   "},
      {"_cell_length_a 5 6 7", "_symmetry_space_group_name_H-M", "_cell_length_a 5 6 7"},
      {"", "_space_group_name_Hall", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KxQuoteCIFItemValue(c.line, c.item), c.out) << c.line;
}

// The cutter rewrites only the lines its quick scan lets through: every
// line must come out as the five rewrites applied to each line would leave
// it, wherever the item stands and whatever "p"s come before it.
TEST(CIFDataBlock, QuotedItemsAreRewrittenWhereverTheyStand) {
  const char* const items[] = {"_database_code_depnum_ccdc_journal", "_symmetry_space_group_name_H-M",
                               "_space_group_name_H-M_alt", "_space_group_name_Hall",
                               "_symmetry_space_group_name_Hall"};
  const std::vector<std::string> lines = {
      "_symmetry_space_group_name_H-M P 21/c",
      "_space_group_name_H-M_alt P 1 21 1",
      "_space_group_name_Hall -P 2yb  c",
      "_symmetry_space_group_name_Hall  P 2ac 2ab",
      "_database_code_depnum_ccdc_journal 207 1234",
      "_pdbx_p_p _symmetry_space_group_name_H-M P 1",
      "pppp _database_code_depnum_ccdc_journal 1 2",
      "_space_group_name_H-M P 1",
      "_database_code_depnum_ccdc_journa 1 2",
      "_spacegroup_name_H-M P 1",
      "_p _b c d",
      "ATOM 1 N N . MET A 1 1 ? 1.0 2.0 3.0",
  };
  std::string doc = "data_x\n", expected = doc;
  for (const std::string& line : lines) {
    doc += line + "\n";
    std::string rewritten = line;
    for (const char* item : items) rewritten = KxQuoteCIFItemValue(rewritten, item);
    expected += rewritten + "\n";
  }
  // The table must hold lines the rewrite changes, or it shows nothing.
  ASSERT_NE(doc, expected);
  Stream s(doc);
  std::string name, text;
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, text));
  EXPECT_EQ(text, expected);
}

// The size a loop's value list gets before the parse: its lines up to the
// line that ends it (text fields counted once) times the values of its
// first line, at most its tags, never more than the loop's bytes could
// hold. `text` starts at the loop's first value.
TEST(CIFLoopSize, LinesTimesFirstLineValuesUpToTheLoopsEnd) {
  const struct {
    const char* text;
    size_t tags;
    size_t values;
  } cases[] = {
      {"1 a x\n2 b y\n3 c z\n#\n_next.tag 1\n", 3, 9},
      {"1 a\n2 b\n  _next.tag 1\n3 c\n", 2, 4},
      {"1 a\n2 b\nloop_\n_x.y\n3\n", 2, 4},
      {"1 a\n2 b\nLOOP_\n_x.y\n3\n", 2, 4},
      {"1 a\n2 b\ndata_next\n", 2, 4},
      {"1 a\n2 b\nsave_frame\n", 2, 4},
      // A text field is one value whatever its lines hold.
      {"1\n;\n_not.a_tag\nloop_\n# no comment\n;\n2\n#\n", 1, 3},
      {";\n_inside\n;\n2\n#\n", 1, 2},
      // To the end of the text, last line unterminated.
      {"1 a\n2 b", 2, 4},
      {"", 4, 1},
      // Rows wrapped over lines: the lines times the values of the first,
      // not times the tags (a file whose rows are wrapped to a value a line
      // would reserve `tags` times its values).
      {"1\n2\n3\n4\n", 40, 4},
      {"atom_one\nCA\n1.25\natom_two\nCB\n2.5\n", 3, 6},
      {"10 abc xyz\n777\n20 def uvw\n888\n", 4, 12},
      {";\ntext\n;\n1\n;\nmore\n;\n2\n", 2, 4},
      // Still bounded by the bytes.
      {"1 2 3 4\n5\n6\n7\n8\n", 4, 9},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(cif_parse::EstimateLoopValues(text.data(), text.data() + text.size(), c.tags), c.values) << c.text;
  }
}

// Bytes another format's reader handed on from an offset into its carried
// bytes (a CDX document followed by what may be a spoiled header): a CIF
// read after the format changes begins at that offset, and the stream's
// position stays true.
TEST(CIFDataBlock, BeginsAtTheOffsetOfBytesHandedOn) {
  const std::string doc = kxtest::ReadFileBytes(kxtest::DataPath("cdx/rdkit_structure_1.cdx"));
  const std::string text = "V\ndata_next\n_a 1\n";
  Stream s(doc + text, KxFormat::CDX);
  KxGraphMol mol;
  ASSERT_TRUE(KxReadCDXFile(s.in, *mol, 0));
  ASSERT_NE(s.in.CarriedFrom(), 0u);
  EXPECT_EQ(s.in.tell(), static_cast<int64_t>(doc.size()));
  ASSERT_TRUE(s.in.SetFormat(KxFormat::CIF));
  std::string name, block;
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, block));
  EXPECT_EQ(block, "V\n");
  EXPECT_EQ(s.in.CarriedLeft(), s.in.CarriedBytes().size() - s.in.CarriedFrom());
  EXPECT_EQ(s.in.tell(), static_cast<int64_t>(doc.size() + 2));
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, block));
  EXPECT_EQ(name, "next");
  EXPECT_EQ(block, "data_next\n_a 1\n");
  EXPECT_FALSE(KxNextCIFDataBlock(s.in, name, block));
  EXPECT_FALSE(KxMolIStreamHasData(s.in));
}

TEST(CIFDataBlock, CutsBlocksAtDataLinesOnly) {
  Stream s("# comment\n\njunk before\ndata_1ABC more words\n_a 1\ndata_comp_list\n  data_indented\ndata_" +
           std::string(40, 'x') + "\n_b 2\ndata_\n_symmetry_space_group_name_Hall -P 2yb  c\n");
  std::string name, text;
  // Text before the first block is a block without its data_ line.
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, text));
  EXPECT_EQ(name, "junk");
  EXPECT_EQ(text, "junk before\n");
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, text));
  EXPECT_EQ(name, "1ABC");
  EXPECT_EQ(text, "data_1ABC\n_a 1\ndata_comp_list\n  data_indented\n");
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, text));
  EXPECT_EQ(name, std::string(32, 'x'));
  EXPECT_EQ(text, "data_" + std::string(32, 'x') + "\n_b 2\n");
  ASSERT_TRUE(KxNextCIFDataBlock(s.in, name, text));
  EXPECT_EQ(name, "");
  // Seen by both Hall rewrites: the first quotes, the second leaves it.
  EXPECT_EQ(text, "data_\n_symmetry_space_group_name_Hall '-P 2yb'\n");
  EXPECT_FALSE(KxNextCIFDataBlock(s.in, name, text));

  // Comments, blank lines and global_ or data_comp_list sections before
  // the first block are no block.
  Stream library("#\\#CIF_1.1\n\nglobal_\n_lib_name mon_lib\ndata_comp_list\nloop_\n_chem_comp.id\nALA\n"
                 "data_comp_ALA\n_a 1\n");
  ASSERT_TRUE(KxNextCIFDataBlock(library.in, name, text));
  EXPECT_EQ(name, "comp_ALA");

  Stream none("loop_\n_a\n1\n");
  KxGraphMolecule mol;
  kxtest::StderrCapture err;
  EXPECT_FALSE(none.Read(mol));
  EXPECT_STREQ(mol.GetTitle(), "loop_");
  EXPECT_EQ(Warnings(err, "CIF text outside any data block is passed over: loop_"), 1);
}

// A block whose data_ line is lost runs into the block before it; the tag it
// repeats (which no block may hold twice) ends the block before at its last
// complete item or loop row, and the damaged rest fails alone, named by its
// first word. Valid blocks read as they did.
TEST(CIFDataBlock, ABlockWithoutItsDataLineCostsOnlyItself) {
  const std::string a = "data_a\n_entry.id A\n" + AtomSites({{}});
  const std::string b = "_entry.id B\n" + AtomSites({{}, {"N", "N", "ALA", 2, 1.4}});
  const std::string c = "data_c\n_entry.id C\n" + AtomSites({{}});
  // Tags compare without regard to case; a block of many tags.
  const std::string upper = "_ENTRY.Id B\n" + AtomSites({{}, {"N", "N", "ALA", 2, 1.4}});
  std::string many = "data_a\n";
  for (int i = 0; i < 300; ++i) many += "_many.item" + std::to_string(i) + " " + std::to_string(i) + "\n";
  many += AtomSites({{}});
  struct Case {
    std::string text;
    std::vector<std::string> read;  // titles, "-" for a failed record
  };
  const Case cases[] = {
      // Data_ line deleted, garbled, cut to a remnant.
      {a + b + c, {"a", "-", "c"}},
      {a + "dta_b\n" + b + c, {"a", "-", "c"}},
      {a + "#\nta_b\n#\n" + b + c, {"a", "-", "c"}},
      // A first tag the block before lacks goes with it; the repeat ends it.
      {a + "_struct.title x\n" + b + c, {"a", "-", "c"}},
      {a + upper + c, {"a", "-", "c"}},
      {many + "_MANY.item299 x\n" + AtomSites({{}, {"N", "N", "ALA", 2, 1.4}}) + c, {"a", "-", "c"}},
      {many + "data_b\n" + b + c, {"a", "b", "c"}},
      // At the start of the input.
      {b + c, {"-", "c"}},
      // The last block.
      {a + "dta_b\n" + b, {"a", "-"}},
      // Valid blocks, and repeats that no block start was lost behind: a tag
      // inside a text field, tags of save frames.
      {a + "data_b\n" + b + c, {"a", "b", "c"}},
      {"data_a\n_struct.title\n;\n_entry.id A\n;\n_entry.id A\n" + AtomSites({{}}), {"a"}},
      {"data_a\nsave_x\n_entry.id A\nsave_\nsave_y\n_entry.id A\nsave_\n" + AtomSites({{}}), {"a"}},
      // A repeated tag ends the block before it even without a second block.
      {"data_a\n_entry.id A\n" + AtomSites({{}}) + "_entry.id B\n" + c, {"a", "-", "c"}},
  };
  for (const Case& t : cases) {
    Stream s(t.text);
    std::vector<std::string> titles;
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    for (int guard = 0; guard < 10 && s.in.HasBytes(); ++guard) titles.push_back(s.Read(mol) ? mol.GetTitle() : "-");
    EXPECT_EQ(titles, t.read) << t.text << err.Text();
    if (t.read.size() == 1 || t.text.find("data_b\n") != std::string::npos) continue;
    EXPECT_EQ(Warnings(err, "CIF text outside any data block is passed over: "), 1) << t.text << err.Text();
  }
}

// Where a repeated tag cuts a block, the lines past the cut may already have
// left the stream's buffer (gzip input decoded past them, standard input):
// they are handed to the next read, which must cut the same blocks, at the
// same offsets, with the same warnings as a read that can go back (and
// without decoding gzip input from its start again for each cut).
TEST(CIFDataBlock, LinesPastACutBehindTheBufferAreHandedOn) {
  const auto hostile = [](int blocks, const std::string& end) {
    std::string text;
    for (int k = 0; k < blocks; ++k)
      text += "data_b" + std::to_string(k) + end + "_x 1" + end + "_x '" + std::string(100000, 'a') + "'" + end;
    return text;
  };
  const std::string a = "data_a\n_entry.id A\n" + AtomSites({{}});
  const std::string b = "_entry.id B\n" + AtomSites({{}, {"N", "N", "ALA", 2, 1.4}});
  const std::string c = "data_c\n_entry.id C\n" + AtomSites({{}});
  const std::string big(70000, 'x');
  const std::string texts[] = {
      hostile(3, "\n"),
      hostile(20, "\n"),
      // Line ends and control bytes getline drops: the handed-on lines keep
      // their length.
      hostile(4, "\r\n") + "data_z\r\r\n_x\x01 1\r_x '" + big + "'\x02\r",
      // The cut lies before a line the item quoting rewrote.
      a + "_symmetry_space_group_name_H-M P 21 21 21\n_struct.title '" + big + "'\n" + b + c,
      a + "#" + big + "\n" + b + "_entry.id '" + big + "'\n" + c,
      // Small blocks, read in refills of a few bytes below.
      a + b + c,
      a + "dta_b\n" + b + c,
      a + "_struct.title x\n_ENTRY.Id B\n" + AtomSites({{}, {"N", "N", "ALA", 2, 1.4}}) + c,
      "data_a\n_entry.id A\n" + AtomSites({{}}) + "_entry.id B\n" + c,
  };
  const auto gzip = [](const std::string& text) {
    kxmolostream out;
    out.openstring(true);
    out.GetStream().write(text.data(), text.size());
    std::string bytes;
    out.GetString(bytes);
    return bytes;
  };
  for (const std::string& text : texts) {
    std::vector<std::string> seen[4];
    std::string warnings[4];
    for (int mode = 0; mode < 4; ++mode) {
      kxmolistream in;
      in.SetFormat(KxFormat::MMCIF);
      if (mode == 0) {
        in.openstring(text);
      } else if (mode == 1) {
        in.SetGzip(true, nullptr, false);
        in.openstring(gzip(text));
      } else {
        in.SetGzip(false, new kxtest::ChoppedStream(text, mode == 2 ? 4096 : 5), true);
      }
      KxGraphMolecule mol;
      kxtest::StderrCapture err;
      for (int guard = 0; guard < 100 && KxMolIStreamHasData(in); ++guard) {
        const int64_t at = in.tell();
        mol.Clear();
        const bool read = KxReadCIFFile(in, mol, in.GetFlavor(in.GetFormat()));
        seen[mode].push_back(std::to_string(at) + (read ? " " : " failed ") + mol.GetTitle());
      }
      seen[mode].push_back("end " + std::to_string(in.tell()));
      warnings[mode] = err.Text();
    }
    EXPECT_EQ(seen[1], seen[0]) << text.substr(0, 200);
    EXPECT_EQ(seen[2], seen[0]) << text.substr(0, 200);
    EXPECT_EQ(seen[3], seen[0]) << text.substr(0, 200);
    for (int mode = 1; mode < 4; ++mode) EXPECT_EQ(warnings[mode], warnings[0]) << mode;
  }
}

TEST(CIFDataBlock, RecordGatheringConfTestIsRefused) {
  struct Gathering : KxDefaultConfTest {
    bool GathersRecords() const override { return true; }
    KxConfTestBase* CreateCopy() const override { return new Gathering; }
  };
  Stream s("data_x\n" + AtomSites({{}}));
  s.in.SetConfTest(new Gathering);
  KxGraphMolecule mol;
  kxtest::StderrCapture err;
  EXPECT_FALSE(s.Read(mol));
  EXPECT_EQ(Warnings(err, "Unable to use ConfTest comparison with CIF and MMCIF formats"), 1);
}

TEST(CIFDataBlock, PdbxMentionSwitchesTheStreamToMMCIFForGood) {
  // No "_atom_site": the component reader, which refuses the block.
  Stream s("data_a\n_x.y 'pdbx_ in a value'\ndata_b\n_cell_length_a 5\n", KxFormat::CIF);
  KxGraphMolecule mol;
  kxtest::StderrCapture err;
  EXPECT_FALSE(s.Read(mol));
  EXPECT_EQ(s.in.GetFormat(), KxFormat::MMCIF);
  EXPECT_FALSE(s.Read(mol));  // read as mmCIF too, not as a crystal block
  EXPECT_EQ(Warnings(err, "Content does not follow the expected form for a chemical component CIF file."), 2);

  // The crystal reader: a block of journal data holds no structure and is
  // passed over, without a word; one that names a structure (part of a
  // cell, with or without atom sites) warns, and the block that gives no
  // molecule is refused, named by its block name for the read dispatch's
  // warning.
  Stream journal("data_global\n_journal_name_full 'Acta Cryst.'\n", KxFormat::CIF);
  EXPECT_TRUE(journal.Read(mol));
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_EQ(Warnings(err, "CIF block "), 0);
  int expected = 0;
  for (const char* sites : {"", "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                "_atom_site_fract_z\nC1 0 0 0\n"}) {
    Stream crystal(std::string("data_c\n_cell_length_a 5\n") + sites, KxFormat::CIF);
    EXPECT_FALSE(crystal.Read(mol));
    EXPECT_EQ(mol.NumAtoms(), 0u);
    EXPECT_STREQ(mol.GetTitle(), "c");
    EXPECT_EQ(Warnings(err, "CIF block c has no complete unit cell"), ++expected) << sites;
    EXPECT_EQ(crystal.in.GetFormat(), KxFormat::CIF);
  }
}

// ------------------------------------------------------------------ mmCIF

// Every model is bonded alike (later ones once came without any bond); only
// the first keeps the block text.
TEST(MMCIFReader, LaterModelsArePendingWithTheirBondsWithoutBlockText) {
  std::vector<Site> sites;
  for (int model = 1; model <= 3; ++model) {
    sites.push_back({"C", "C", "GLY", 5, 0, 0, 0, ".", "A", "1", model});
    sites.push_back({"N", "N", "GLY", 6, 1.33, 0, 0, ".", "A", "1", model});
    sites.push_back({"N", "N", "GLY", 7, 1.33, 1.0, 0, ".", "A", "1", model});
  }
  const std::string text = "data_two\n_entry.id TWO\n" + AtomSites(sites) + "data_next\n" + AtomSites({{}});
  Stream s(text);
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  EXPECT_EQ(mol.NumAtoms(), 3u);
  EXPECT_EQ(mol.GetTitle(), std::string("two"));  // gemmi names the structure after the block
  // The amide rule bonds residues 5 and 6, never 5 and 7.
  EXPECT_EQ(mol.NumBonds(), 1u);
  EXPECT_NE(mol.GetBond(FindAtom(mol, " C  ", 5), FindAtom(mol, " N  ", 6)), nullptr);
  EXPECT_NE(KxGetCIFBlock(mol).find("_entry.id TWO"), std::string::npos);
  EXPECT_EQ(s.in.NumPending(), 2u);
  for (int model = 2; model <= 3; ++model) {
    ASSERT_TRUE(s.Read(mol));
    EXPECT_EQ(mol.NumAtoms(), 3u);
    EXPECT_EQ(mol.NumBonds(), 1u);
    EXPECT_NE(mol.GetBond(FindAtom(mol, " C  ", 5), FindAtom(mol, " N  ", 6)), nullptr);
    EXPECT_FALSE(KxHasCIFBlock(mol));
    EXPECT_EQ(KxAtomGetResidue(*Atoms(mol)[0]).model_number, model);
  }
  ASSERT_TRUE(s.Read(mol));  // the next block, cut only now
  EXPECT_EQ(mol.NumAtoms(), 1u);
  EXPECT_FALSE(s.Read(mol));
}

TEST(MMCIFReader, FragmentNumbersHoldAcrossModels) {
  // Chains A and B of one entity; the second model lists B first.
  const std::vector<Site> sites = {
      {"C", "CA", "ALA", 1, 0, 0, 0, ".", "A", "1", 1}, {"C", "CA", "ALA", 1, 5, 0, 0, ".", "B", "1", 1},
      {"C", "CA", "ALA", 1, 5, 0, 0, ".", "B", "1", 2}, {"C", "CA", "ALA", 1, 0, 0, 0, ".", "A", "1", 2},
  };
  Stream s("data_frag\n" + AtomSites(sites));
  KxGraphMolecule mol;
  const std::vector<std::vector<int>> expected = {{1, 2}, {2, 1}};
  for (const std::vector<int>& fragments : expected) {
    ASSERT_TRUE(s.Read(mol));
    std::vector<int> got;
    for (KxAtomBase* a : Atoms(mol)) got.push_back(KxAtomGetResidue(*a).fragment_number);
    EXPECT_EQ(got, fragments);
  }
}

TEST(MMCIFReader, AtomAndResidueFields) {
  std::vector<Site> sites = {
      {"C", "CA", "ALA", 1, 1, 2, 3, ".", "A", "1"},
      {"C", "CB", "ALA", 1, 0, 5, 6, ".", "A", "1", 1, "ATOM", "?"},
      {"FE", "FE", "HEM", 2, 4, 0, 0, ".", "A", "2", 1, "HETATM"},
      {"H", "HG21", "THR", 3, 0, 0, 0, ".", "B", "1"},
      {"D", "D1", "THR", 3, 0, 0, 0, ".", "B", "1"},
      {"P", "P", "A", 4, 0, 0, 0, ".", "B", "3"},
  };
  Stream s("data_f\n" + AtomSites(sites));
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), 6u);
  EXPECT_STREQ(atoms[0]->GetName(), " CA ");
  EXPECT_STREQ(atoms[2]->GetName(), "FE  ");
  EXPECT_STREQ(atoms[3]->GetName(), "HG21");
  EXPECT_EQ(atoms[4]->GetAtomicNum(), 1u);
  EXPECT_EQ(atoms[4]->GetIsotope(), 0u);
  const KxResidue& ala = KxAtomGetResidue(*atoms[0]);
  EXPECT_EQ(ala.name, "ALA");
  EXPECT_EQ(ala.chain_id, "A");
  EXPECT_EQ(ala.subchain_id, "A");
  EXPECT_EQ(ala.entity_id, "1");
  EXPECT_EQ(ala.sequence_index, 1);
  EXPECT_EQ(ala.serial_number, 1);
  EXPECT_FLOAT_EQ(ala.bfactor, 15.0f);
  EXPECT_FALSE(ala.hetero);
  EXPECT_TRUE(KxAtomGetResidue(*atoms[2]).hetero);
  EXPECT_EQ(KxAtomGetResidue(*atoms[5]).name, "  A");
  // Fragments count (chain, entity) pairs: A/1, A/2, B/1, B/3.
  const int fragments[] = {1, 1, 2, 3, 3, 4};
  for (size_t i = 0; i < atoms.size(); ++i)
    EXPECT_EQ(KxAtomGetResidue(*atoms[i]).fragment_number, fragments[i]) << i;
  double xyz[3];
  mol.GetCoords(atoms[1], xyz);  // a null x reads as 0
  EXPECT_EQ(xyz[0], 0.0);
  EXPECT_DOUBLE_EQ(xyz[1], 5.0);
}

// Integers of ten or more digits once overflowed inside gemmi's conversion
// and reached the molecule wrapped (charge 4294967298 as +2, 258 as +2 in a
// signed char): out of range, they read as absent, warned of by block.
TEST(MMCIFReader, IntegersBeyondTheirRangeReadAsAbsent) {
  const std::string sites =
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n"
      "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
      "_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.pdbx_formal_charge\n";
  struct Row {
    const char* id;
    const char* seq;
    const char* auth;
    const char* charge;
    int32_t serial;
    int32_t number;
    int charged;
    int32_t index;  // sequence index; -1 without one
    const char* comp = "GLY";
  };
  const Row rows[] = {
      {"4294967305", "1", "4294967301", "4294967298", 0, 0, 0, 1},
      {"7", "4294967297", "5", "258", 7, 5, 0, -1},
      {"2147483647", "2", "-2147483648", "-128", 2147483647, INT32_MIN, -128, 2},
      {"-2147483649", "3", "+0000000000012", "127", 0, 12, 127, 3},
      {"9", "4", "2147483648A", "-129", 9, 0, 0, 4, "ALA"},
  };
  std::string text = "data_wrap\n" + sites;
  for (const Row& r : rows)
    text += std::string("ATOM ") + r.id + " N N . " + r.comp + " A " + r.seq + " 0 0 0 1 0 " + r.auth + " " + r.charge + "\n";
  kxtest::StderrCapture err;
  Stream s(text);
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), std::size(rows));
  for (size_t i = 0; i < atoms.size(); ++i) {
    const KxResidue& r = KxAtomGetResidue(*atoms[i]);
    EXPECT_EQ(r.serial_number, rows[i].serial) << i;
    EXPECT_EQ(r.residue_number, rows[i].number) << i;
    EXPECT_EQ(r.sequence_index, rows[i].index) << i;
    EXPECT_EQ(atoms[i]->GetFormalCharge(), rows[i].charged) << i;
  }
  const std::string text2 = err.Text();
  EXPECT_EQ(Warnings(err, "MMCIF block wrap: 2 values of _atom_site.id beyond its range read as absent"), 1) << text2;
  EXPECT_EQ(Warnings(err, "MMCIF block wrap: 1 value of _atom_site.label_seq_id"), 1) << text2;
  EXPECT_EQ(Warnings(err, "MMCIF block wrap: 2 values of _atom_site.auth_seq_id"), 1) << text2;
  EXPECT_EQ(Warnings(err, "MMCIF block wrap: 3 values of _atom_site.pdbx_formal_charge"), 1) << text2;
  // The molecule keeps its block; writing it again reads that block's
  // integers through the same conversion, so they are cleared there too
  // (silently: the read warned already).
  for (const bool throughGemmi : {false, true}) {
    std::string written;
    kxtest::StderrCapture quiet;
    ASSERT_TRUE(throughGemmi ? KxMolToMMCIFTextThroughGemmi(mol, written, KxCIFOptions())
                             : KxMolToMMCIFText(mol, written, KxCIFOptions()));
    EXPECT_EQ(written.find("4294967"), std::string::npos) << written;
    EXPECT_EQ(quiet.Text().find("beyond its range"), std::string::npos) << quiet.Text();
  }

  // Items of one row and of other categories, and component blocks, too.
  kxtest::StderrCapture err2;
  Stream pair("data_one\n_atom_site.id 1\n_atom_site.type_symbol N\n_atom_site.label_atom_id N\n"
              "_atom_site.label_alt_id .\n_atom_site.label_comp_id GLY\n_atom_site.label_asym_id A\n"
              "_atom_site.Cartn_x 0\n_atom_site.Cartn_y 0\n_atom_site.Cartn_z 0\n_atom_site.occupancy 1\n"
              "_atom_site.B_iso_or_equiv 0\n_atom_site.auth_seq_id 3\n_atom_site.pdbx_formal_charge 4294967298\n"
              "_entity_poly_seq.entity_id 1\n_entity_poly_seq.num 99999999999\n_entity_poly_seq.mon_id GLY\n");
  ASSERT_TRUE(pair.Read(mol));
  ASSERT_EQ(mol.NumAtoms(), 1u);
  EXPECT_EQ(Atoms(mol)[0]->GetFormalCharge(), 0);
  EXPECT_EQ(KxAtomGetResidue(*Atoms(mol)[0]).residue_number, 3);
  EXPECT_EQ(Warnings(err2, "MMCIF block one: 1 value of _atom_site.pdbx_formal_charge"), 1) << err2.Text();
  EXPECT_EQ(Warnings(err2, "MMCIF block one: 1 value of _entity_poly_seq.num"), 1) << err2.Text();
}

// gemmi takes a residue number of -999 for "no number"; the PDB reader
// keeps it, and so does this one, while a null stays 0.
TEST(MMCIFReader, ResidueNumberMinus999IsANumber) {
  const std::vector<Site> sites = {
      {"O", "O", "HOH", -999, 0, 0, 0, ".", "A", "2", 1, "HETATM"},
      {"O", "O", "HOH", -998, 3, 0, 0, ".", "A", "2", 1, "HETATM"},
      {"O", "O", "HOH", 7, 6, 0, 0, ".", "B", "2", 1, "HETATM"},
  };
  std::string text = "data_m\n" + AtomSites(sites);
  // The third site's author number made a null.
  const size_t at = text.rfind(" 7 B 1\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 7, " ? B 1\n");
  Stream s(text);
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), 3u);
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).residue_number, -999);
  EXPECT_EQ(KxAtomGetResidue(*atoms[1]).residue_number, -998);
  EXPECT_EQ(KxAtomGetResidue(*atoms[2]).residue_number, 0);
}

TEST(MMCIFReader, AlternateLocationsByFlavor) {
  const std::vector<Site> sites = {
      {"C", "CA", "SER", 1, 0, 0, 0, "."}, {"C", "CB", "SER", 1, 1, 0, 0, "A"},
      {"C", "CB", "SER", 1, 1, 1, 0, "B"}, {"C", "CG", "SER", 1, 2, 0, 0, "!"},
      {"C", "CD", "SER", 1, 3, 0, 0, "C"},
  };
  struct Case { unsigned flavor; std::string alts; };
  for (const Case& c : {Case{0x403f, " A!"}, Case{0x407f, " AB!C"}}) {
    Stream s("data_alt\n" + AtomSites(sites), KxFormat::MMCIF, c.flavor);
    KxGraphMolecule mol;
    ASSERT_TRUE(s.Read(mol));
    std::string alts;
    for (KxAtomBase* a : Atoms(mol)) alts += KxAtomGetResidue(*a).alternate_location;
    EXPECT_EQ(alts, c.alts) << std::hex << c.flavor;
  }
}

TEST(MMCIFReader, ConnectionsBondMatchingPartnersOnly) {
  const std::vector<Site> sites = {
      {"S", "SG", "CYS", 1, 0, 0, 0},         {"S", "SG", "CYS", 2, 2.05, 0, 0},
      {"ZN", "ZN", "ZN", 3, 0, 2.1, 0, ".", "A", "2", 1, "HETATM"},
      {"C", "C1", "LIG", 4, 10, 0, 0, ".", "A", "3", 1, "HETATM"},
      {"N", "NZ", "LYS", 5, 10.3, 0, 0},
      {"P", "P", "A", 6, 20, 0, 0, ".", "A", "4", 1, "HETATM"},
      {"O", "O1", "LIG", 7, 21.6, 0, 0, ".", "A", "3", 1, "HETATM"},
  };
  const std::string conns =
      "loop_\n_struct_conn.id\n_struct_conn.conn_type_id\n_struct_conn.ptnr1_auth_asym_id\n"
      "_struct_conn.ptnr1_label_comp_id\n_struct_conn.ptnr1_auth_seq_id\n_struct_conn.ptnr1_label_atom_id\n"
      "_struct_conn.ptnr2_auth_asym_id\n_struct_conn.ptnr2_label_comp_id\n_struct_conn.ptnr2_auth_seq_id\n"
      "_struct_conn.ptnr2_label_atom_id\n"
      "disulf1 disulf A CYS 1 SG A CYS 2 SG\n"
      "metalc1 metalc A CYS 1 SG A ZN 3 ZN\n"
      "covale1 covale A LIG 4 C1 A LYS 5 NZ\n"
      "covale2 covale A A 6 P A LIG 7 O1\n"
      "covale3 covale A ALA 1 SG A CYS 2 SG\n";
  Stream s("data_conn\n" + AtomSites(sites) + conns);
  KxGraphMolecule mol;
  kxtest::StderrCapture err;
  {
    KxSystem::KxErrorLevelScope debug(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Debug);
    ASSERT_TRUE(s.Read(mol));
  }
  EXPECT_EQ(err.CountStartingWith("Debug: Ignoring metal bond link record"), 1);
  EXPECT_EQ(err.CountStartingWith("Debug: Failed to find atoms matching LINK covale1"), 1);
  EXPECT_EQ(err.CountStartingWith("Debug: Generated 2 bonds from LINK records"), 1);
  EXPECT_NE(mol.GetBond(FindAtom(mol, " SG ", 1), FindAtom(mol, " SG ", 2)), nullptr);
  EXPECT_EQ(mol.GetBond(FindAtom(mol, " SG ", 1), FindAtom(mol, "ZN  ", 3)), nullptr);
  // 0.3 apart: too close for a bond.
  EXPECT_EQ(mol.GetBond(FindAtom(mol, " C1 ", 4), FindAtom(mol, " NZ ", 5)), nullptr);
  // The nucleotide "  A" matches its partner named "A" in the file.
  EXPECT_NE(mol.GetBond(FindAtom(mol, " P  ", 6), FindAtom(mol, " O1 ", 7)), nullptr);
  EXPECT_EQ(mol.NumBonds(), 2u);
}

TEST(MMCIFReader, ComponentBondsWithDeuteriumTwinsAndTrimmedNames) {
  const std::vector<Site> sites = {
      {"N", "N", "ABC", 1, 0, 0, 0},      {"H", "H1", "ABC", 1, 1, 0, 0}, {"H", "D1", "ABC", 1, 0, 1, 0},
      {"C", "C1", "ABC", 1, 0, 0, 1.5},   {"O", "O1", "ABC", 1, 0, 0, 2.7},
      {"P", "P", "A", 2, 9, 0, 0},        {"O", "OP1", "A", 2, 9, 1.5, 0},
  };
  const std::string comps =
      // Rows of one id interrupted by another make a second record of the
      // name, which adds nothing (and warns nothing) a second time.
      CompAtoms("ABC N N 0\nABC H1 H 0\nA P P 0\nABC C1 C 0\nABC O1 O 0\nA OP1 O -1\n") +
      CompBonds("ABC N H1 SING N N 1\nABC N C1 SING N N 2\nABC C1 O1 DOUB Y N 3\nABC N O1 AROM N N 4\n"
                "A P OP1 SING N N 1\n");
  Stream s("data_cc\n" + AtomSites(sites) + comps);
  KxGraphMolecule mol;
  kxtest::StderrCapture err;
  ASSERT_TRUE(s.Read(mol));
  EXPECT_EQ(Warnings(err, "Incorrect bond type from input file."), 1);
  KxAtomBase* n = FindAtom(mol, " N  ", 1);
  EXPECT_NE(mol.GetBond(n, FindAtom(mol, " H1 ", 1)), nullptr);
  EXPECT_NE(mol.GetBond(n, FindAtom(mol, " D1 ", 1)), nullptr);
  KxBondBase* co = mol.GetBond(FindAtom(mol, " C1 ", 1), FindAtom(mol, " O1 ", 1));
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(co->GetOrder(), 2u);
  EXPECT_TRUE(co->IsAromatic());
  EXPECT_TRUE(co->HasData("__MMCIF_SPEC_BOND_FLAG__"));
  EXPECT_TRUE(n->HasData("__ChemComp_FLAG__"));
  EXPECT_NE(mol.GetBond(FindAtom(mol, " P  ", 2), FindAtom(mol, " OP1", 2)), nullptr);
  EXPECT_EQ(mol.NumBonds(), 5u);
}

TEST(MMCIFReader, BadInputFailsTheBlockWithAWarningAndReadingGoesOn) {
  struct Case { std::string block; const char* warning; };
  const std::string site = AtomSites({{"N", "N", "ABC", 1}});
  const Case cases[] = {
      {site + CompAtoms("ABC N N 0\n") + CompBonds("ABC N H1 QUAD N N 1\n"),
       "Failed to parse MMCIF file, file is potentially incomplete or corrupted: Unexpected bond type: QUAD"},
      {site + CompAtoms("ABC N N 0\n") + CompBonds("ABC N H1 'SING' N N 1\n"),
       "Failed to parse MMCIF file, file is potentially incomplete or corrupted: Unexpected bond type: 'SING'"},
      {"loop_\n_atom_site.id\n'unclosed\n", "Failed to parse MMCIF file, header data is potentially incomplete"},
  };
  for (const Case& c : cases) {
    Stream s("data_bad\n" + c.block + "data_good\n" + site);
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    EXPECT_FALSE(s.Read(mol));
    EXPECT_EQ(Warnings(err, c.warning), 1) << err.Text();
    ASSERT_TRUE(s.Read(mol)) << c.block;
    EXPECT_EQ(mol.NumAtoms(), 1u);
  }
}

// The parse's own duplicate check faults where gemmi's does, with gemmi's
// words: tags and frame names compare without regard to case, pairs and
// loop tags share one set per block, block names one set per text.
TEST(MMCIFReader, RepeatedTagsFailTheParseAsGemmiWould) {
  struct Case { const char* text; const char* error; };
  const Case cases[] = {
      {"data_x\n_a.b 1\n_A.B 2\n", "string:3 in data_x: duplicate tag _A.B"},
      {"data_x\n_a.b 1\nloop_\n_c.d\n_a.B\n1 2\n", "string:3 in data_x: duplicate tag _a.B"},
      {"data_x\nloop_\n_c.d\n_C.e\n_c.D\n1 2 3\n", "string:2 in data_x: duplicate tag _c.D"},
      {"data_x\n_a.b 1\nsave_f\n_a.b 2\nsave_\nsave_F\n_q 1\nsave_\n", "string:6 in data_x: duplicate save_F"},
      {"data_x\n_a.b 1\ndata_X\n_a.b 1\n", "string: duplicate block name: X"},
      {"data_x\n_a.b 1\ndata_y\n_a.b 1\n_Z 1\n_z 2\n", "string:6 in data_y: duplicate tag _z"},
      {"data_x\n_a.b 1\n_a.c 2\nloop_\n_d.e\n_d.f\n1 2\nsave_f\n_a.b 3\nsave_\n", ""},
  };
  for (const Case& c : cases) {
    KxMMCIFStructure structure;
    std::vector<KxCIFChemComp> comps;
    KxCIFParseFault fault;
    std::string error;
    const bool ok = KxParseMMCIFBlock(c.text, structure, comps, fault, error);
    EXPECT_EQ(ok, *c.error == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(MMCIFReader, NoModelsGiveAnEmptyMoleculeWithoutBlockText) {
  const std::string block =
      "data_empty\n_pdbx_database_status.entry_id X\nloop_\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_alt_id\n_atom_site.label_asym_id\n_atom_site.label_comp_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
      "_atom_site.auth_seq_id\n";
  Stream s(block);
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadMMCIFDataBlock(s.in, mol, "empty", block, 0x403f));
  EXPECT_EQ(mol.NumAtoms(), 0u);
  EXPECT_FALSE(KxHasCIFBlock(mol));
  // Read from the stream, a block whose atom sites gave no atom lost them
  // (a loop cut short): a failed record named by its block.
  KxGraphMolecule read;
  EXPECT_FALSE(s.Read(read));
  EXPECT_STREQ(read.GetTitle(), "empty");
}

TEST(MMCIFReader, AnisotropicFactorsNeedANonZeroTrace) {
  const std::string aniso =
      "loop_\n_atom_site_anisotrop.id\n_atom_site_anisotrop.U[1][1]\n_atom_site_anisotrop.U[2][2]\n"
      "_atom_site_anisotrop.U[3][3]\n_atom_site_anisotrop.U[1][2]\n_atom_site_anisotrop.U[1][3]\n"
      "_atom_site_anisotrop.U[2][3]\n1 0.1 0.2 0.3 -0.0001 0 0\n2 0.1 -0.1 0 0.5 0.5 0.5\n";
  Stream s("data_u\n" + AtomSites({{"C", "CA"}, {"C", "CB", "ALA", 1, 1.5}}) + aniso);
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  int u[6];
  ASSERT_TRUE(KxGetAnisouArray(u, *Atoms(mol)[0]));
  const int expected[6] = {1000, 2000, 3000, -1, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(u[k], expected[k]) << k;
  EXPECT_FALSE(KxGetAnisouArray(u, *Atoms(mol)[1]));
}

// ------------------------------------------------------- component bonds

TEST(ChemCompBonds, CreatesMissingUpdatesExistingAcrossAltLocs) {
  KxGraphMolecule mol;
  KxResidue res;
  res.name = "SER";
  struct A { const char* name; char alt; };
  const A spec[] = {{" N  ", ' '}, {" CA ", ' '}, {" C  ", ' '}, {"O\t", ' '},
                    {" CB ", 'A'}, {" CB ", 'B'}, {" OG ", 'A'}, {" OG ", 'B'}};
  KxAtomBondSet set;
  std::vector<KxAtomBase*> atoms;
  for (const A& a : spec) {
    KxAtomBase* atom = mol.NewAtom(6u);
    atom->SetName(a.name);
    res.alternate_location = a.alt;
    KxAtomSetResidue(*atom, res);
    set.AddAtom(atom);
    atoms.push_back(atom);
  }
  KxBondBase* existing = mol.NewBond(atoms[2], atoms[3], 1);
  KxCIFChemComp comp;
  comp.name = "SER";
  comp.bonds = {{"N", "CA", KxCIFBondType::Single, false},
                {"C", "O", KxCIFBondType::Double, false},
                {"CA", "CB", KxCIFBondType::Single, false},
                {"CB", "OG", KxCIFBondType::Single, true},
                {"CA", "CA", KxCIFBondType::Single, false}};
  KxSetBondOrdersFromChemComp(mol, set, {comp}, KxAtomGetResidue(*atoms[0]));
  KxBondBase* nca = mol.GetBond(atoms[0], atoms[1]);
  ASSERT_NE(nca, nullptr);
  EXPECT_TRUE(nca->HasData("__MMCIF_SPEC_BOND_FLAG__"));
  EXPECT_EQ(existing->GetOrder(), 2u);
  EXPECT_FALSE(existing->HasData("__MMCIF_SPEC_BOND_FLAG__"));
  EXPECT_TRUE(atoms[3]->HasData("__ChemComp_FLAG__"));
  EXPECT_NE(mol.GetBond(atoms[1], atoms[4]), nullptr);
  EXPECT_NE(mol.GetBond(atoms[1], atoms[5]), nullptr);
  EXPECT_NE(mol.GetBond(atoms[4], atoms[6]), nullptr);
  EXPECT_NE(mol.GetBond(atoms[5], atoms[7]), nullptr);
  EXPECT_EQ(mol.GetBond(atoms[4], atoms[7]), nullptr);
  EXPECT_EQ(mol.GetBond(atoms[5], atoms[6]), nullptr);
  EXPECT_TRUE(mol.GetBond(atoms[4], atoms[6])->IsAromatic());
  EXPECT_EQ(mol.NumBonds(), 6u);  // no self-bond from CA-CA

  // No record of the name, or no atoms: nothing.
  kxtest::StderrCapture err;
  KxResidue other = res;
  other.name = "GLY";
  KxSetBondOrdersFromChemComp(mol, set, {comp}, other);
  KxSetBondOrdersFromChemComp(mol, KxAtomBondSet(), {comp}, res);
  EXPECT_EQ(mol.NumBonds(), 6u);
  EXPECT_EQ(err.Text(), "");
}

// ---------------------------------------------------- chemical components

TEST(ChemCompReader, ATPComponentFile) {
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("cif/gemmi_ATP.cif").c_str()));
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadCIFFile(in, mol, in.GetFlavor(KxFormat::CIF)));
  EXPECT_EQ(in.GetFormat(), KxFormat::MMCIF);
  EXPECT_EQ(mol.GetTitle(), std::string("ATP"));
  EXPECT_EQ(mol.GetDimension(), 3u);
  EXPECT_EQ(mol.NumAtoms(), 47u);
  EXPECT_EQ(mol.NumBonds(), 49u);
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  EXPECT_STREQ(atoms[0]->GetName(), " PG ");
  EXPECT_STREQ(atoms[1]->GetName(), " O1G");
  EXPECT_EQ(KxAtomGetResidue(*atoms[0]).name, "ATP");
  bool c5 = false;
  for (KxAtomBase* a : atoms) c5 = c5 || std::string(a->GetName()) == " C5'";
  EXPECT_TRUE(c5);
  const std::string block = KxGetCIFBlock(mol);
  EXPECT_NE(block.find("_chem_comp.id"), std::string::npos);
  EXPECT_EQ(block.find("_chem_comp_atom."), std::string::npos);
  EXPECT_EQ(block.find("_chem_comp_bond."), std::string::npos);
}

std::string Component(const std::string& atoms, const std::string& bonds) {
  return "data_XYZ\n_chem_comp.id XYZ\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
         "_chem_comp_atom.type_symbol\n_chem_comp_atom.charge\n_chem_comp_atom.model_Cartn_x\n"
         "_chem_comp_atom.model_Cartn_y\n_chem_comp_atom.model_Cartn_z\n" + atoms +
         "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
         "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n" + bonds;
}

TEST(ChemCompReader, ChargesOrdersAndCoordinates) {
  Stream s(Component("XYZ C1 C 0 ? 1.0 2.0\nXYZ O1 O -1 0 0 1.2\nXYZ N1 N 1 0 1.3 0\nXYZ C2 C 0.5 1 1 1\n",
                     "XYZ C1 O1 SING N\nXYZ C1 N1 DOUB N\nXYZ C1 C2 TRIP Y\n"));
  KxGraphMolecule mol;
  ASSERT_TRUE(s.Read(mol));
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  ASSERT_EQ(atoms.size(), 4u);
  // Whole-number charges are formal, the negative one included.
  EXPECT_EQ(atoms[1]->GetFormalCharge(), -1);
  EXPECT_EQ(atoms[2]->GetFormalCharge(), 1);
  EXPECT_EQ(atoms[3]->GetFormalCharge(), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(atoms[3]->GetPartialCharge()), 0.5f);
  double xyz[3];
  mol.GetCoords(atoms[0], xyz);
  EXPECT_EQ(xyz[0], 0.0);
  EXPECT_DOUBLE_EQ(xyz[2], 2.0);
  EXPECT_EQ(mol.GetBond(atoms[0], atoms[1])->GetOrder(), 1u);
  EXPECT_EQ(mol.GetBond(atoms[0], atoms[2])->GetOrder(), 2u);
  EXPECT_EQ(mol.GetBond(atoms[0], atoms[3])->GetOrder(), 3u);
  EXPECT_TRUE(mol.GetBond(atoms[0], atoms[3])->IsAromatic());
}

TEST(ChemCompReader, RefusedComponents) {
  struct Case { std::string text; const char* warning; };
  const std::string atoms = "XYZ C1 C 0 0 0 0\nXYZ O1 O 0 0 0 1.2\n";
  const Case cases[] = {
      {Component(atoms, "XYZ C1 O1 AROM N\n"), nullptr},
      {Component(atoms, "XYZ C1 O9 SING N\nXYZ C1 O1 SING N\n"), "Bond between C1 and O9 is incorrect."},
      {Component(atoms, "XYZ C1 O1 QUAD N\n"),
       "Failed to parse Chem Comp file, header data is potentially incomplete or corrupted: Unexpected bond type"},
      {"data_XYZ\n_chem_comp.id XYZ\n_chem_comp.name 'pdbx_ only'\n",
       "Content does not follow the expected form for a chemical component CIF file."},
  };
  for (const Case& c : cases) {
    Stream s(c.text + Component(atoms, "XYZ C1 O1 SING N\n"));
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    EXPECT_FALSE(s.Read(mol)) << c.text;
    EXPECT_EQ(Warnings(err, c.warning ? c.warning : ""), c.warning ? 1 : 0) << err.Text();
    ASSERT_TRUE(s.Read(mol));  // the next block still reads
    EXPECT_EQ(mol.NumBonds(), 1u);
  }
}

}  // namespace
}  // namespace KxChem
