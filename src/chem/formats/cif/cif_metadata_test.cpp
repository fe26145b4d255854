/*
 * Tests the value and name helpers and the two model classes. KxFormatCIFValue is checked on
 * written forms at width 80, and KxUnquoteCIFValues on plain text. The tests cover the validity
 * checks for category and attribute names and the splitting of data names into category and
 * attribute. KxCIFCategory is built, grown, edited and sorted, with the warnings its refusals
 * leave. KxCIFMetadata is checked for adding, removing and clearing categories and for the block
 * name.
 */
#include "chem/formats/cif/cif_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/formats/cif/cif_text_internal.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Strings = std::vector<std::string>;

std::string Format(std::string v) {
  KxFormatCIFValue(v, 80);
  return v;
}

TEST(FormatCIFValue, WrittenForms) {
  const std::string long200(200, 'x');
  const std::string long160(160, 'y');
  struct Case {
    std::string in, out;
  };
  // Every output must survive a second format unchanged and must read as one CIF token.
  const Case cases[] = {
      {"", "?"},
      {" ", "?"},
      {"   ", "."},
      {"' '", "."},
      {"ALA", "ALA"},
      {"?", "?"},
      {".", "."},
      {"a b", "'a b'"},
      {"it's a", "\"it's a\""},
      {"_x", "'_x'"},
      {"'a b'", "'a b'"},
      {"\"a b\"", "\"a b\""},
      {"line1\nline2", ";line1\nline2\n;"},
      {"\nline1\nline2\n\n", ";line1\nline2\n;"},
      {";line1\nline2\n;", ";line1\nline2\n;"},
      {long200, ";" + long200.substr(0, 80) + "\n" + long200.substr(80, 80) + "\n" + long200.substr(160) + "\n;"},
      {long160, ";" + long160.substr(0, 80) + "\n" + long160.substr(80) + "\n;"},
      // A long quoted value becomes a text field of what the quotes held.
      {"'" + std::string(90, 'q') + " z'", ";" + std::string(90, 'q') + " z\n;"},
      // Content that would otherwise read as something else than one value.
      {"#comment", "'#comment'"},
      {"$frame", "'$frame'"},
      {"[1,2]", "'[1,2]'"},
      {"]", "']'"},
      {";x", "';x'"},
      {"data_evil", "'data_evil'"},
      {"LOOP_", "'LOOP_'"},
      {"stop_", "'stop_'"},
      {"a\tb", "'a\tb'"},
      {"a\nb", ";a\nb\n;"},
      {"'abc", "\"'abc\""},
      {"'", "\"'\""},
      {"a' b\" c", ";a' b\" c\n;"},
      {"x\n;y", ";x\n ;y\n;"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const Case& c : cases) {
    const std::string once = Format(c.in);
    EXPECT_EQ(once, c.out) << "[" << c.in << "]";
    // A second format must change nothing, because ParseBlock formats loop values again and
    // written text must read back to the same values.
    EXPECT_EQ(Format(once), once) << "formatting twice changed [" << c.in << "]";
    EXPECT_TRUE(cif_text_internal::IsCIFToken(once)) << "[" << c.in << "]";
  }
}

TEST(FormatCIFValue, LongValueWithBlanksIsATextFieldAtOnce) {
  // The 102-character value contains a blank, so it becomes a text field whole, with no line
  // breaks added.
  const std::string v = "a " + std::string(100, 'b');
  EXPECT_EQ(Format(v), ";" + v + "\n;");
  EXPECT_EQ(Format(Format(v)), Format(v));
}

TEST(UnquoteCIFValues, PlainText) {
  // "?" and "." become empty, text-field lines are joined with no separator, surrounding blanks
  // and tabs are trimmed, and only the outer quotes of "'it's'" are removed.
  Strings values = {"'a b'", "?", ".", ";", "", ";line1\nline2\n;", "\"x\"", "  pad\t", "plain", "'it's'"};
  KxUnquoteCIFValues(values);
  EXPECT_EQ(values, (Strings{"a b", "", "", "", "", "line1line2", "x", "pad", "plain", "it's"}));
}

TEST(CIFNames, Validity) {
  kxtest::StderrCapture err;
  // "_." counts as a valid category name, and the empty string counts as a valid attribute.
  for (const char* good : {"_entity.", "_a.", "_."}) EXPECT_TRUE(KxIsValidCIFCategoryName(good)) << good;
  for (const char* bad : {"", "entity.", "_entity", "_en tity.", "_ent\nity."})
    EXPECT_FALSE(KxIsValidCIFCategoryName(bad)) << bad;
  for (const char* good : {"id", "", "id.", ".id", "pdbx_seq_one_letter_code"})
    EXPECT_TRUE(KxIsValidCIFAttributeName(good)) << good;
  for (const char* bad : {"a.b", "a b", "id\n_x", "a\tb"}) EXPECT_FALSE(KxIsValidCIFAttributeName(bad)) << bad;

  Strings pieces;
  // Empty pieces between periods are dropped: "_a..b." gives "_a" and "b". A name without a period
  // does not split.
  EXPECT_TRUE(KxSplitCIFDataName("_a..b.", pieces));
  EXPECT_EQ(pieces, (Strings{"_a", "b"}));
  EXPECT_FALSE(KxSplitCIFDataName("_cell_length_a", pieces));
  // On failure the outputs stay untouched, which the "keep" values show.
  std::string category = "keep", attribute = "keep";
  EXPECT_TRUE(KxCIFCategoryOfPair("_a.b.c", category, attribute));
  EXPECT_EQ(category, "_a.");
  EXPECT_EQ(attribute, "b");
  category = attribute = "keep";
  EXPECT_FALSE(KxCIFCategoryOfPair("_nodot", category, attribute));
  EXPECT_EQ(category + attribute, "keepkeep");
  // Category and attribute are the first two pieces of the split, the
  // category made valid or emptied, on awkward tags too.
  for (const char* tag : {"_a.b", "_a..b.", "..a.b.c", "_a.", ".", "", "_a.b.c.d", "a.b", "_a b.c", "_.x", "__.y.",
                          "_entity_poly.pdbx_seq_one_letter_code", "_a\n.b"}) {
    std::string gotCategory = "keep", gotAttribute = "keep";
    const bool got = KxCIFCategoryOfPair(tag, gotCategory, gotAttribute);
    std::string wantCategory = "keep", wantAttribute = "keep";
    const bool want = KxSplitCIFDataName(tag, pieces);
    if (want) {
      wantCategory = pieces[0] + ".";
      if (!KxIsValidCIFCategoryName(wantCategory)) wantCategory.clear();
      wantAttribute = pieces[1];
    }
    EXPECT_EQ(got, want) << tag;
    EXPECT_EQ(gotCategory, wantCategory) << tag;
    EXPECT_EQ(gotAttribute, wantAttribute) << tag;
  }
  EXPECT_EQ(err.Text(), "");  // debug messages stay below the default threshold
}

KxCIFCategory TwoRowEntity() {
  // The attribute may be given as the full tag; it is stored as "id", as the next checks show.
  KxCIFCategory entity("_entity.", "_entity.id", "1");
  entity.AddItem("type", "polymer");
  EXPECT_TRUE(entity.AddRow({"2", "non-polymer"}));
  return entity;
}

TEST(CIFCategory, BuildAndEdit) {
  KxCIFCategory entity = TwoRowEntity();
  EXPECT_EQ(entity.GetAttributes(), (Strings{"id", "type"}));
  EXPECT_EQ(entity.NumRows(), 2u);
  EXPECT_EQ(entity.GetTags(), (Strings{"_entity.id", "_entity.type"}));

  // A single item on a loop becomes a column with the value in every row.
  EXPECT_TRUE(entity.AddItem("_entity.src_method", "man made"));
  // true gives the written form, quotes included; false gives the plain value.
  EXPECT_EQ(entity.GetColumn("src_method", true), (Strings{"'man made'", "'man made'"}));
  EXPECT_EQ(entity.GetColumn("src_method", false), (Strings{"man made", "man made"}));
  EXPECT_FALSE(entity.AddItem("id", "3"));  // present

  // Row and column counts are checked.
  {
    kxtest::StderrCapture err;
    // Each refused edit warns and leaves the row count at 2.
    EXPECT_FALSE(entity.AddRow({"3", "water", "nat", "extra"}));
    EXPECT_FALSE(entity.AddColumn("details", {"only one"}));
    EXPECT_FALSE(entity.SetItem("type", "water"));
    EXPECT_EQ(err.Lines(),
              (Strings{"Warning: Number of row values do not match number of attributes (3).",
                       "Warning: When adding data item details, number of input values does not match the size of "
                       "the existing data.",
                       "Warning: Edit to Loop data for _entity.type without row value."}));
  }
  EXPECT_EQ(entity.NumRows(), 2u);

  // Row 5 of a two-row loop: rows 2 to 5 are added filled with the default.
  EXPECT_TRUE(entity.SetLoopValue("details", 5, "last", "."));
  EXPECT_EQ(entity.NumRows(), 6u);
  EXPECT_EQ(entity.GetColumn("details", true), (Strings{".", ".", ".", ".", ".", "last"}));
  EXPECT_EQ(entity.GetColumn("id", true), (Strings{"1", "2", ".", ".", ".", "."}));
  EXPECT_TRUE(entity.IsConsistent());

  EXPECT_TRUE(entity.RemoveAttribute("type"));
  EXPECT_EQ(entity.GetAttributes(), (Strings{"id", "src_method", "details"}));
  // 3 attributes × 6 rows = 18 values.
  EXPECT_EQ(entity.GetValues().size(), 18u);
  EXPECT_FALSE(entity.RemoveAttribute("type"));
  EXPECT_FALSE(entity.RemoveAttribute("a.b"));
  EXPECT_TRUE(entity.GetColumn("missing", false).empty());

  // SetCell stores the written form. Row 6 is past the six rows, and "nope" is not an attribute.
  EXPECT_TRUE(entity.SetCell("id", 5, "it's a"));
  EXPECT_EQ(entity.GetColumn("id", true)[5], "\"it's a\"");
  EXPECT_FALSE(entity.SetCell("id", 6, "x"));
  EXPECT_FALSE(entity.SetCell("nope", 0, "x"));
}

TEST(CIFCategory, SingleRowItemsAndInvalidContent) {
  KxCIFCategory entry("_entry.", "_entry.id", "1abc");
  EXPECT_TRUE(entry.SetItem("id", "2xyz"));
  EXPECT_TRUE(entry.SetItem("title", "a title"));  // absent: added
  EXPECT_EQ(entry.GetValues(), (Strings{"2xyz", "'a title'"}));

  kxtest::StderrCapture err;
  // An attribute with a period is invalid. The constructor warns and leaves a nameless, empty
  // category, which then refuses columns.
  KxCIFCategory bad("_entry.", "_entry.a.b", "x");
  EXPECT_EQ(err.Lines(), (Strings{"Warning: Invalid content for CIF metadata for _entry., skipping"}));
  EXPECT_EQ(bad.GetName(), "");
  EXPECT_TRUE(bad.GetAttributes().empty());
  EXPECT_TRUE(bad.IsConsistent());
  EXPECT_FALSE(bad.AddColumn("x", {}));  // no attributes: refused
}

TEST(CIFCategory, SortRowsByNumber) {
  // Sorting is numeric: 1, 2, 10, not the string order. " 1" reads as 1, and whole rows move with
  // their keys.
  KxCIFCategory c("_entity.", "id", "2");
  c.AddItem("details", "line1\nline2");
  c.AddRow({"10", "ten"});
  c.AddRow({" 1", "one"});
  EXPECT_TRUE(c.SortRowsByNumber("id"));
  EXPECT_EQ(c.GetColumn("id", false), (Strings{"1", "2", "10"}));
  // Rows move whole: the text field keeps its line feed.
  EXPECT_EQ(c.GetColumn("details", true), (Strings{"one", ";line1\nline2\n;", "ten"}));
  EXPECT_TRUE(c.SortRowsByNumber("missing"));

  // Not a number: warned, order kept, no exception.
  KxCIFCategory text("_entity.", "id", "2");
  text.AddRow({"B"});
  text.AddRow({"1"});
  kxtest::StderrCapture err;
  EXPECT_FALSE(text.SortRowsByNumber("id"));
  // "1e300" is refused like "B", with a warning and the row order kept.
  KxCIFCategory huge("_entity.", "id", "1e300");
  huge.AddRow({"1"});
  EXPECT_FALSE(huge.SortRowsByNumber("id"));
  EXPECT_EQ(text.GetColumn("id", false), (Strings{"2", "B", "1"}));
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to sort _entity. by id: B is not a number"), 1);
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to sort _entity. by id: 1e300 is not a number"), 1);
}

TEST(CIFMetadata, CategoriesAndBlockName) {
  KxCIFMetadata meta;
  EXPECT_TRUE(meta.AddCategory(TwoRowEntity()));
  EXPECT_FALSE(meta.AddCategory(TwoRowEntity()));
  // A name without the leading underscore and period is refused, as is a second category of the
  // same name.
  EXPECT_FALSE(meta.AddCategory(KxCIFCategory("entity", "id", "1")));
  std::string name = "my mol";
  meta.SetBlockName(name);
  // SetBlockName rewrites its argument in place and also sets _entry.id, creating _entry. if
  // needed.
  EXPECT_EQ(name, "my_mol");
  EXPECT_EQ(meta.GetBlockName(), "my_mol");
  EXPECT_EQ(meta.GetCategoryNames(), (Strings{"_entity.", "_entry."}));
  EXPECT_EQ(meta.GetCategory("_entry.")->GetColumn("id", false), (Strings{"my_mol"}));

  // A title that could break the data line is made one word.
  std::string hostile = "x\n_entry.id\tevil\xc3\xa9";
  meta.SetBlockName(hostile);
  // The newline, the tab and each of the two UTF-8 bytes of the accented letter become "_".
  EXPECT_EQ(hostile, "x__entry.id_evil__");
  EXPECT_EQ(meta.GetCategory("_entry.")->GetColumn("id", true), (Strings{"x__entry.id_evil__"}));

  EXPECT_TRUE(meta.RemoveCategory("_entity."));
  EXPECT_FALSE(meta.RemoveCategory("_entity."));
  EXPECT_FALSE(meta.HasCategory("_entity."));
  // Clearing the categories leaves the block name as it was.
  meta.ClearCategories();
  EXPECT_TRUE(meta.GetCategoryNames().empty());
  EXPECT_EQ(meta.GetBlockName(), "x__entry.id_evil__");
}

}  // namespace
}  // namespace KxChem
