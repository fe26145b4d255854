/*
 * Tests for reading the metadata model from CIF text and writing it back. ParseText or ParseBlock
 * fills a KxCIFMetadata, and ToText writes it. ThroughDocument gives the text that gemmi's writer
 * makes from ToTextBlock, and ToText must match it byte for byte. KxReadCIFStrict, gemmi's strict
 * reader, must accept whatever is written. Several tests capture stderr and count the warning and
 * debug lines that a skipped category or item leaves. The real-file test walks the committed and
 * shared data directories.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/cif_metadata.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/graph_mol.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Strings = std::vector<std::string>;

// gemmi's own reader, duplicate-tag check included, takes the text.
void ExpectGemmiReads(const std::string& text, const std::string& what) {
  std::vector<KxCIFTextBlock> blocks;
  std::string error;
  // On refusal the failure shows gemmi's error and the whole written text, so a broken case shows
  // what was produced.
  if (KxReadCIFStrict(text, blocks, error))
    EXPECT_EQ(blocks.size(), 1u) << what;
  else
    ADD_FAILURE() << what << ": gemmi refused what was written: " << error << "\n" << text;
}

// The raw token of `tag` in row `row` of whichever item holds it; null if none.
const std::string* FindToken(const KxCIFTextBlock& block, const std::string& tag, size_t row) {
  for (const KxCIFTextItem& item : block.items)
    for (size_t col = 0; col < item.tags.size(); ++col)
      if (item.tags[col] == tag) {
        // Values are stored row by row. For a two-tag loop, row 1 column 1 sits at index 3. A pair
        // has one tag, so only its row 0 exists, and any row past the values gives null.
        const size_t at = row * item.tags.size() + col;
        return at < item.values.size() ? &item.values[at] : nullptr;
      }
  return nullptr;
}

std::string ToText(const KxCIFMetadata& meta) {
  std::string text;
  meta.ToText(text);
  return text;
}

// What ToText writes directly, as gemmi's writer gives it from the items.
std::string ThroughDocument(const KxCIFMetadata& meta) {
  KxCIFTextBlock block;
  meta.ToTextBlock(block);
  return KxWriteCIFBlock(block);
}

// _atom_site. and _atom_type. are in the default skip list (checked at the end of the next test),
// so parsing with that list leaves only _entity., _entry. and _struct.
const char kSmallBlock[] =
    "data_TEST\n"
    "_struct.title 'A small title'\n"
    "_entry.id TEST\n"
    "loop_\n"
    "_entity.id\n"
    "_entity.type\n"
    "1 polymer\n"
    "2 water\n"
    "loop_\n"
    "_atom_site.id\n"
    "_atom_site.type_symbol\n"
    "1 N\n"
    "2 C\n"
    "_atom_type.symbol C\n";

// The categories come out in name order. The two-row _entity. is written as a loop and the one-row
// categories as pairs, with a "#" line closing each category.
TEST(CIFMetadataText, CategoriesInNameOrderLoopsAndPairs) {
  KxCIFMetadata meta;
  ASSERT_TRUE(meta.ParseText(kSmallBlock, KxGetCIFMetadataSkipCategories()));
  EXPECT_EQ(meta.GetBlockName(), "TEST");
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_entity.", "_entry.", "_struct."}));
  EXPECT_EQ(ToText(meta),
            "data_TEST\n#\n"
            "loop_\n_entity.id\n_entity.type\n1 polymer\n2 water\n#\n"
            "_entry.id TEST\n#\n"
            "_struct.title 'A small title'\n#\n");
  EXPECT_EQ(KxGetCIFMetadataSkipCategories(), (Strings{"_atom_site.", "_atom_type."}));
}

TEST(CIFMetadataText, RepeatedItemsAndLoops) {
  // Traced through ParseBlock: the first _entry.id is kept, and the later ones, including
  // _ENTRY.ID, are dropped because the tag set ignores case. The second _entity. loop is skipped
  // with a debug line. _x.a and _x.A clash, so _x. is refused with a warning. _entity.src_method
  // lands on the two-row loop and is copied into both rows.
  const std::string text =
      "data_D\n_entry.id first\n_entry.id second\n_ENTRY.ID third\n"
      "loop_\n_entity.id\n1\n2\n"
      "loop_\n_entity.details\na\nb\n"
      "loop_\n_x.a\n_x.A\n1 2\n"
      "_entity.src_method man\n";
  // Level 1 lets the debug line about the repeated loop reach the capture; the default level keeps
  // debug lines out.
  KxSystem::KxErrorLevelScope verbose(KxSystem::KxGlobalErrorHandler, 1);
  kxtest::StderrCapture err;
  KxCIFMetadata meta;
  ASSERT_TRUE(meta.ParseText(text, KxGetCIFMetadataSkipCategories()));
  EXPECT_EQ(meta.GetCategory("_entry.")->GetValues(), (Strings{"first"}));
  const KxCIFCategory* entity = meta.GetCategory("_entity.");
  ASSERT_NE(entity, nullptr);
  // The item after the loop is a column in every row; the second loop is gone.
  EXPECT_EQ(entity->GetAttributes(), (Strings{"id", "src_method"}));
  EXPECT_EQ(entity->GetValues(), (Strings{"1", "man", "2", "man"}));
  EXPECT_FALSE(meta.HasCategory("_x."));  // its two tags are one in CIF
  EXPECT_EQ(err.CountStartingWith("Debug: Multiple copies of Loop type _entity., skipping."), 1);
  EXPECT_EQ(err.CountStartingWith("Warning: Invalid content for CIF metadata for _x., skipping"), 1);
  ExpectGemmiReads(ToText(meta), "repeated items");
}

// A block parsed once serves the model as the text would; dropped
// categories are checked (and warned about) as any other, then left out.
TEST(CIFMetadataText, ParsedBlockAsTheTextWithDroppedCategories) {
  const std::string text =
      "data_D\n_entry.id first\n"
      "loop_\n_entity.id\n_entity.details\n1 'a b'\n2 y\n"
      "loop_\n_x.a\n_x.A\n1 2\n"
      "_struct.title 'kept title'\n";
  KxCIFMetadata fromText;
  ASSERT_TRUE(fromText.ParseText(text, KxGetCIFMetadataSkipCategories()));
  KxCIFTextBlock block;
  std::string error;
  ASSERT_TRUE(KxParseCIFFirstBlock(text, block, error)) << error;
  // ParseBlock moves loop values out of the block it is given, so the second parse needs its own
  // untouched copy.
  KxCIFTextBlock again = block;
  KxCIFMetadata fromBlock;
  // Passing the text's size gives the copy budget the same bound ParseText would use.
  ASSERT_TRUE(fromBlock.ParseBlock(block, text.size(), KxGetCIFMetadataSkipCategories()));
  EXPECT_TRUE(fromBlock == fromText);

  kxtest::StderrCapture err;
  KxCIFMetadata dropped;
  // Dropped categories are parsed and checked first, and erased only at the end. _x. therefore
  // still warns, while _entity. simply vanishes.
  ASSERT_TRUE(dropped.ParseBlock(again, text.size(), KxGetCIFMetadataSkipCategories(), {"_entity.", "_x."}));
  EXPECT_EQ(dropped.GetCategoryNames(), (Strings{"_entry.", "_struct."}));
  EXPECT_EQ(err.CountStartingWith("Warning: Invalid content for CIF metadata for _x., skipping"), 1);
  fromText.RemoveCategory("_entity.");
  EXPECT_TRUE(dropped == fromText);
}

// Tags with no period, such as _cell_length_a, have no category part and are skipped. "_a.b.c"
// splits into category "_a." and attribute "b".
TEST(CIFMetadataText, ItemsWithoutCategoryAreLeftOut) {
  KxCIFMetadata meta;
  ASSERT_TRUE(meta.ParseText("data_S\n_cell_length_a 5.0\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"
                             "_a.b.c 1\n",
                             {}));
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_a."}));
  EXPECT_EQ(meta.GetCategory("_a.")->GetAttributes(), (Strings{"b"}));
}

// A loop tag of another category, or one with empty pieces between its
// periods, would be written back as a tag that reads as some other item.
TEST(CIFMetadataText, LoopTagsThatWouldReadBackAsOtherItemsAreRefused) {
  // "_..y" has the category "_."; the loop of "_p.i" carries "_q.", a tag of another category;
  // "_s..b" does not split as an item of "_s.". All three loops are refused with a warning, and
  // only "_t." survives and must round-trip.
  const std::string text =
      "data_L\nloop_\n_..y\n1\n"
      "loop_\n_p.i\n_q.\n2 r\n"
      "loop_\n_s.a\n_s..b\n3 4\n"
      "loop_\n_t.a\n_t.b\n5 6\n";
  kxtest::StderrCapture err;
  KxCIFMetadata meta;
  ASSERT_TRUE(meta.ParseText(text, {}));
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_t."}));
  for (const char* name : {"_.", "_p.", "_s."})
    EXPECT_EQ(err.CountStartingWith(std::string("Warning: Invalid content for CIF metadata for ") + name + ", skipping"),
              1)
        << name;
  KxCIFMetadata back;
  ASSERT_TRUE(back.ParseText(ToText(meta), {}));
  EXPECT_EQ(ToText(back), ToText(meta));
}

// Each case fails in ParseDocument, before ParseBlock runs. The model from the earlier parse
// therefore keeps its block name and categories.
TEST(CIFMetadataText, MalformedTextFailsAndKeepsTheModel) {
  KxCIFMetadata meta;
  ASSERT_TRUE(meta.ParseText("data_A\n_entry.id A\n", {}));
  const std::string cases[] = {
      "",
      "no block here\n",
      "data_B\n_entry.id 'unterminated\n",
      "data_B\n_entry.id\n",
      "data_B\nloop_\n_a.x\n_a.y\n1 2 3\n",
      "data_B\n_entry.id\n;never closed\n",
      std::string("data_B\n_entry.id \0x\n", 20),
      "data_B\nloop_\n",
  };
  kxtest::StderrCapture err;
  for (const std::string& text : cases) {
    EXPECT_FALSE(meta.ParseText(text, {})) << text;
    EXPECT_EQ(meta.GetBlockName(), "A");
    EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_entry."}));
  }
  // A failed parse reports only at debug level, so nothing reaches stderr at the default level.
  EXPECT_EQ(err.Text(), "");
}

// Without attributes the category is skipped silently when writing. What is left is the empty
// block name's header and the closing "#".
TEST(CIFMetadataText, EmptiedCategoryIsNotWritten) {
  KxCIFMetadata meta;
  KxCIFCategory c("_struct.", "title", "x");
  ASSERT_TRUE(meta.AddCategory(c));
  EXPECT_TRUE(meta.GetCategory("_struct.")->RemoveAttribute("title"));
  EXPECT_EQ(ToText(meta), "data_\n#\n#\n");
}

// Values and names from anywhere (titles, edits) cannot forge CIF syntax:
// gemmi reads back exactly the values that were set.
TEST(CIFMetadataText, HostileValuesReadBackAsThemselves) {
  // Each value tries to read back as something else: a new tag, a block header, a comment, a quote
  // or text-field end, a reserved word, a tab, a CR, UTF-8, or an over-long line.
  const Strings values = {
      "x\n_entry.id evil\n#",  "data_evil", "'; loop_",      "#not a comment", "a' b\" c", "line\n;\nnext",
      "tab\there",             "caf\xc3\xa9", "_tag_like",   "$frame",         "[list]",   std::string(300, 'z'),
      "  lead and trail  ",    "'quoted'",    "semi;colon",  "\"",             "stop_",    "a\rb",
  };
  KxCIFMetadata meta;
  // SetLoopValue at row i grows the one-row _h. into a loop with values.size() rows, so the same
  // values are tested as loop cells and as pairs in _s..
  KxCIFCategory loop("_h.", "id", "0");
  for (size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(loop.SetLoopValue("v", i, values[i]));
  ASSERT_TRUE(meta.AddCategory(loop));
  KxCIFCategory single("_s.", "id", "1");
  for (size_t i = 0; i < values.size(); ++i) ASSERT_TRUE(single.SetItem("v" + std::to_string(i), values[i]));
  ASSERT_TRUE(meta.AddCategory(single));
  // The newline in the block name is turned into "_", so the written header cannot start a new
  // line.
  std::string name = "evil\nname";
  meta.SetBlockName(name);
  const std::string text = ToText(meta);
  ExpectGemmiReads(text, "hostile values");

  std::vector<KxCIFTextBlock> blocks;
  std::string error;
  ASSERT_TRUE(KxReadCIFStrict(text, blocks, error)) << error;
  const KxCIFTextBlock& block = blocks.at(0);
  EXPECT_EQ(block.name, "evil_name");
  // The loop has exactly values.size() rows: the last row exists and the next one does not.
  ASSERT_NE(FindToken(block, "_h.v", values.size() - 1), nullptr);
  ASSERT_EQ(FindToken(block, "_h.v", values.size()), nullptr);
  for (size_t i = 0; i < values.size(); ++i) {
    // A text field of a blank-free long value is broken into lines; a line
    // beginning with ";" gets a blank in front. Both are marked here.
    std::string expected = values[i];
    if (expected.size() > 80 && expected.find(' ') == std::string::npos)
      for (size_t at = expected.size() / 80 * 80; at >= 80; at -= 80) expected.insert(at, "\n");
    if (expected == "line\n;\nnext") expected = "line\n ;\nnext";
    // A value already in written form is kept as written.
    if (expected == "'quoted'") expected = "quoted";
    const std::string* inLoop = FindToken(block, "_h.v", i);
    const std::string* single = FindToken(block, "_s.v" + std::to_string(i), 0);
    ASSERT_TRUE(inLoop && single) << "value " << i;
    EXPECT_EQ(KxCIFTokenValue(*inLoop), expected) << "value " << i;
    EXPECT_EQ(KxCIFTokenValue(*single), expected) << "item " << i;
  }

  // Tags that CIF takes as one are written once.
  KxCIFCategory upper("_S.", "V0", "1");
  ASSERT_TRUE(meta.AddCategory(upper));
  kxtest::StderrCapture err;
  const std::string again = ToText(meta);
  EXPECT_EQ(err.CountStartingWith("Warning: Invalid content for CIF metadata for _s., skipping"), 1);
  ExpectGemmiReads(again, "tags differing in case");
}

// Each single item after the 10000-row loop costs 10000 copies. _big.small fits in the budget of 4
// × text size + 1 MiB. After it, each 60-byte extra costs more than what is left, so all 50 are
// refused.
TEST(CIFMetadataText, ItemsCopiedIntoLongLoopsAreCapped) {
  std::string text = "data_BIG\nloop_\n_big.id\n";
  for (int i = 0; i < 10000; ++i) text += "1\n";
  text += "_big.small ok\n";
  for (int i = 0; i < 50; ++i) text += "_big.extra" + std::to_string(i) + " " + std::string(60, 'v') + "\n";
  KxCIFMetadata meta;
  kxtest::StderrCapture err;
  ASSERT_TRUE(meta.ParseText(text, {}));
  const KxCIFCategory* big = meta.GetCategory("_big.");
  ASSERT_NE(big, nullptr);
  size_t bytes = 0;
  for (const std::string& v : big->GetValues()) bytes += v.size() + sizeof(std::string);
  // The bound is the whole copy budget plus the loop's own 10000 short values.
  EXPECT_LE(bytes, 4 * text.size() + (size_t{1} << 20) + 10000 * (2 + sizeof(std::string)));
  EXPECT_EQ(err.CountStartingWith("Warning: Invalid content for CIF metadata for _big., skipping"), 50);
  EXPECT_TRUE(big->HasAttribute("small"));
}

// Without a stored block, the model gets a block name from the title with the blank replaced, and
// one _entry. holding that name.
TEST(CIFMetadataMolecule, FromTheStoredBlock) {
  KxGraphMolecule mol;
  mol.SetTitle("my mol");
  KxCIFMetadata none(mol);
  EXPECT_EQ(none.GetBlockName(), "my_mol");
  EXPECT_EQ(none.GetCategoryNames(), (Strings{"_entry."}));
  EXPECT_EQ(none.GetCategory("_entry.")->GetColumn("id", false), (Strings{"my_mol"}));

  KxSetCIFBlock(mol, kSmallBlock);
  KxCIFMetadata meta(mol);
  // With a stored block, the name still comes from the molecule's title, and _entry.id is
  // overwritten with it.
  EXPECT_EQ(meta.GetBlockName(), "my_mol");
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_entity.", "_entry.", "_struct."}));
  EXPECT_EQ(meta.GetCategory("_entry.")->GetValues(), (Strings{"my_mol"}));

  // An unreadable stored block warns once and falls back to the title-only model.
  KxSetCIFBlock(mol, "data_X\n_entry.id 'broken\n");
  kxtest::StderrCapture err;
  KxCIFMetadata broken(mol);
  EXPECT_EQ(err.Lines(), (Strings{"Warning: Unable to read CIF metadata for: my mol, invalid content"}));
  EXPECT_EQ(broken.GetCategoryNames(), (Strings{"_entry."}));

  // The text constructor names the block after itself.
  KxCIFMetadata fromText(kSmallBlock);
  EXPECT_EQ(fromText.GetCategory("_entry.")->GetValues(), (Strings{"TEST"}));
}

// Files ending in .gz are decompressed; any other file is returned as read.
std::string ReadCIFFile(const std::filesystem::path& path) {
  std::string bytes = kxtest::ReadFileBytes(path.string());
  if (path.extension() != ".gz") return bytes;
  std::string plain;
  EXPECT_TRUE(KxPlatform::KxDecompressBuffer(plain, bytes.data(), bytes.size(), "gz")) << path;
  return plain;
}

// Every real file: its metadata is written, gemmi reads the text, and the
// text reads back to the same model, which writes the same text again.
TEST(CIFMetadataText, RealFilesRoundTrip) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path committed = kxtest::DataPath("cif");
  const std::filesystem::path shared = std::filesystem::path(kxtest::DataPath("")) / "../../../shared/testdata";
  for (const std::filesystem::path& dir : {committed, shared / "cif", shared / "mmcif"}) {
    // A directory that does not exist is skipped through the error code. The assertion after the
    // loop then demands at least four files across all directories.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), 4u);
  // Sorting fixes the order in which the files are reported.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string original = ReadCIFFile(path);
    KxCIFMetadata first;
    ASSERT_TRUE(first.ParseText(original, KxGetCIFMetadataSkipCategories())) << path;
    const std::string written = ToText(first);
    ExpectGemmiReads(written, path.string());
    KxCIFMetadata second;
    ASSERT_TRUE(second.ParseText(written, KxGetCIFMetadataSkipCategories())) << path;
    EXPECT_TRUE(first == second) << path << "\n" << written;
    EXPECT_EQ(ToText(second), written) << path;
    EXPECT_EQ(written, ThroughDocument(first)) << path;
    // These files must keep at least three categories, so a parse that silently drops most of a
    // real file still fails.
    const std::string file = path.filename().string();
    if (path.parent_path().filename() == "mmcif" || file.find("ATP") != std::string::npos ||
        file.find("3dg1") != std::string::npos) {
      EXPECT_GE(first.GetCategoryNames().size(), 3u) << path;
    }
  }
}

// The written text is gemmi's PDBx layout of the same items, byte for byte,
// on texts that reach each of its branches.
TEST(CIFMetadataText, WrittenAsGemmiWritesTheItems) {
  // The texts reach case-differing repeats, comments, text fields with LF and with CR LF, loops
  // holding text fields, lone values of loop categories, pair lines near the 120-character limit,
  // empty and blank quoted values, and save frames.
  const std::string cases[] = {
      "data_A\n_entry.id A\n",
      "data_A\n_Entry.ID A\n_entry.title 'quoted value'\n_ENTRY.Title \"again\"\n",
      "data_A\n# comment\n_a.x 1 # trailing\n_b.x \"it's\"\n_a.y 2\n_c.z ;x\n",
      "data_A\n_t.text\n;line one\nline two\n;\n_t.next v\n",
      "data_A\n_t.text\n;line one\r\nline two\r\n;\r\n_t.after 'a b'\r\n",
      "data_A\nloop_\n_l.a\n_l.b\n1 'x y'\n2\n;text\nfield\n;\n3 \"q\"\n_l.c one\n",
      "data_A\nloop_\n_l.a\n_l.b\n1 2\nloop_\n_m.only\nv\nloop_\n_n.x\n1\n2\n3\n_o.p q\n",
      "data_A\nloop_\n_L.A\n_l.a\n1 2\n3 4\nloop_\n_k.a\n_k.b\n;a\r\n;\n;b\n;\n",
      "data_A\n_long.value " + std::string(118, 'v') + "\n_long.other " + std::string(40, 'w') + " \n",
      "data_A\n_long.value '" + std::string(200, 'x') + " y'\n_s.x ''\n_s.y ' '\n_s.z '_under'\n",
      "data_A\n_long." + std::string(40, 'a') + " " + std::string(75, 'v') + "\n_long.b " + std::string(75, 'w') + "\n",
      "data_A\n_r.x 1\n_r.x 2\nloop_\n_r.y\n1\n2\n",
      "data_A\n_x.a 1\n_x.b 2\nloop_\n_y.a\n_y.b\n1 2\n3 4\n_z.a 5\n_x.c 6\n",
      "data_A\nsave_f\n_in.frame 1\nsave_\n_out.item 2\n",
  };
  for (const std::string& text : cases) {
    KxCIFMetadata meta;
    ASSERT_TRUE(meta.ParseText(text, {})) << text;
    EXPECT_EQ(ToText(meta), ThroughDocument(meta)) << text;
  }
  // Categories set in by hand: names sharing their part up to the first
  // period, a text field with CR LF, a lone value of a loop category, and
  // a category refused for two tags that differ only in case.
  KxCIFMetadata meta;
  std::string text = "data_B\n_entry.id B\n";
  ASSERT_TRUE(meta.ParseText(text, {}));
  // "_pdbx." and "_pdbx.sub." share the part before their first period, so their pairs stand
  // together without a "#" line; "_pdbxa." and "_pdby." are set apart.
  for (const char* name : {"_pdbx.", "_pdbx.sub.", "_pdbxa.", "_pdby."}) {
    KxCIFCategory category(name, "x", "1");
    ASSERT_TRUE(meta.AddCategory(category)) << name;
  }
  meta.GetCategory("_pdbx.")->AddItem("y", ";a\r\nb\r\n;");
  // Setting row 2 turns _pdbxa. into a three-row loop whose other cells hold defaults.
  meta.GetCategory("_pdbxa.")->SetLoopValue("z", 2, "last");
  KxCIFCategory clash("_entrx.", "a", "1");
  ASSERT_TRUE(meta.AddCategory(clash));
  meta.GetCategory("_entrx.")->AddItem("A", "2");
  EXPECT_EQ(ToText(meta), ThroughDocument(meta));
  // A text field goes on the line after its tag, and its CR LF is written as LF.
  EXPECT_NE(ToText(meta).find("_pdbx.y\n;a"), std::string::npos);
  KxCIFMetadata empty;
  EXPECT_EQ(ToText(empty), ThroughDocument(empty));
}

}  // namespace
}  // namespace KxChem
