/*
 * Tests of the style JSON reader and writer: the exact text written for a molecule, round trips of
 * fixture files, how names, numbers, colors and color maps are read, the one warning each
 * malformed style or map gives, and what a failed read leaves on the molecule. MakeAtoms builds
 * molecules whose atom positions match the atom numbers used in the maps. StyleText writes a
 * single style through KxWriteStyleJSON. Read reads a whole text into a fresh three-atom molecule
 * and returns its list. Warnings are caught from stderr with StderrCapture and compared line by
 * line, so each case also checks that no other warning was printed.
 */
#include "chem/styles/style_json.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace P = KxStyleProperty;
namespace S = KxColorScheme;
using Mol = KxGraphMolecule;

// Adds n atoms with NewAtom(6u) and returns them in creation order, so a[i] is the atom that
// "atoms" entries in the JSON call i.
std::vector<KxAtomBase*> MakeAtoms(KxMolBase& mol, unsigned n) {
  std::vector<KxAtomBase*> atoms;
  for (unsigned i = 0; i < n; ++i) atoms.push_back(mol.NewAtom(6u));
  return atoms;
}

// Writes one style object alone, without the "stylelist" wrapper, so a test of one colorer can
// compare just that object.
std::string StyleText(const Kx3DMolStyle& style) {
  rapidjson::StringBuffer buffer;
  KxSystem::KxJSONWriter writer(buffer);
  KxWriteStyleJSON(style, writer);
  return buffer.GetString();
}

// The styles read from `text` into a fresh three-atom molecule; `ok` is the
// result of the read.
std::vector<Kx3DMolStyle> Read(const std::string& text, bool& ok) {
  Mol mol;
  MakeAtoms(mol, 3);
  ok = KxStyleListFromJSONText(mol, text, false);
  return KxGetStyleList(mol);
}

// The expected text shows the writer's rules: no list gives an empty string, style ids of 0 and
// ids beyond the list are left out of "atomstylemap", numbers without a name are written as
// decimal strings, and a scheme colorer also writes the rows it holds by default.
TEST(StyleJSON, WritesExactly) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeAtoms(mol, 4);
  // No list is stored yet, so nothing is written at all, not even an empty "stylelist".
  EXPECT_EQ(KxStyleListToJSONText(mol), "");

  Kx3DMolStyle stick;
  stick.SetValue(P::AtomStyle, KxAtomStyle::Stick);
  KxSetStyleList(mol, {stick});
  // A list of one style with a property is stored as it is; no atom has an id, so there is no
  // "atomstylemap" key.
  EXPECT_EQ(KxStyleListToJSONText(mol), R"({"stylelist":[{"atomstyle":"stick"}]})");

  Kx3DMolStyle rich;
  rich.SetText(P::LabelText, "q=\"x\"");
  rich.SetValue(P::AtomInteraction, 3);  // no name: decimal text
  rich.SetValue(P::SurfaceAlpha, 50);
  rich.SetColorer(P::SurfaceColorer, Kx3DMolColorer(S::BFactor));
  Kx3DMolColorer generic(S::GenericData);
  generic.SetPropertyTag("charge");
  generic.SetDefaultColor(KxColor(1, 2, 3, 4));
  generic.AddColor(-2, KxColor(0, 0, 0));
  generic.AddColor(std::string("b"), KxColor(255, 255, 255));
  rich.SetColorer(P::LabelColorer, generic);
  // Style 0 is empty and is written as {}; the atom ids below point at index 1.
  KxSetStyleList(mol, {Kx3DMolStyle(), rich});
  KxSetStyleID(*a[0], 1);
  KxSetStyleID(*a[1], 0);   // ids 0 are never written
  KxSetStyleID(*a[2], 7);   // names no style: counts as 0
  KxSetStyleID(*a[3], 1);
  // Only a[0] and a[3] appear, under style 1. Keys come in the writer's own order, not the order
  // of the setters above. Colors are #rrggbbaa: KxColor(1,2,3,4) gives "#01020304", and
  // KxColor(0,0,0) without an alpha gives "#000000ff".
  EXPECT_EQ(KxStyleListToJSONText(mol),
            R"({"atomstylemap":[{"styleid":1,"atoms":[0,3]}],"stylelist":[{},{)"
            R"("atominteraction":"3","surfacealpha":"50","labeltext":"q=\"x\"",)"
            R"("surfacecolorer":{"colorscheme":"bfactor","defaultcolor":"#ff0080ff","colormap":[)"
            R"({"valuetype":"double","value":0.0,"color":"#0000ffff"},)"
            R"({"valuetype":"double","value":15.0,"color":"#00ffffff"},)"
            R"({"valuetype":"double","value":30.0,"color":"#ffffffff"},)"
            R"({"valuetype":"double","value":35.0,"color":"#ffff00ff"},)"
            R"({"valuetype":"double","value":40.0,"color":"#ff0000ff"},)"
            R"({"valuetype":"double","value":50.0,"color":"#ff00ffff"}]},)"
            R"("labelcolorer":{"colorscheme":"genericdata","propertytag":"charge","defaultcolor":"#01020304",)"
            R"("colormap":[{"valuetype":"double","value":0.0,"color":"#ff0000ff"},)"
            R"({"valuetype":"double","value":0.5,"color":"#ffffffff"},)"
            R"({"valuetype":"double","value":1.0,"color":"#0000ffff"},)"
            R"({"valuetype":"integer","value":-2,"color":"#000000ff"},)"
            R"({"valuetype":"string","value":"b","color":"#ffffffff"}]}}]})");

  // Negative integer keys are written signed and read back.
  Mol again;
  MakeAtoms(again, 4);
  // Reading the written text into a fresh four-atom molecule must give an equal list.
  ASSERT_TRUE(KxStyleListFromJSONText(again, KxStyleListToJSONText(mol), false));
  EXPECT_EQ(KxGetStyleList(again), KxGetStyleList(mol));
  // The key -2 was written as "valuetype":"integer","value":-2 and comes back under the same
  // signed key.
  EXPECT_EQ(KxGetStyleList(again)[1].GetColorer(P::LabelColorer).GetIntTable().at(-2), KxColor(0, 0, 0));
}

// A colorer narrowed to integer keys writes only its integer rows; here none are written, so the
// style has no "colormap" key at all.
TEST(StyleJSON, ColorerWritesOnlyRowsItAccepts) {
  Kx3DMolStyle style;
  Kx3DMolColorer narrowed(S::ProteinSequence);
  narrowed.SetValueTypes(KxColorValueType::Integer);
  style.SetColorer(P::AtomColorer, narrowed);
  EXPECT_EQ(StyleText(style), R"({"atomcolorer":{"colorscheme":"proteinsequence","defaultcolor":"#ff0080ff"}})");
}

// Each fixture is read, written, read again and written again. Equal lists and equal text after
// the second pass show the written form reads back to itself.
TEST(StyleJSON, FixturesRoundTrip) {
  for (const char* name : {"styles/protein_surface.json", "styles/labels.json"}) {
    Mol mol;
    MakeAtoms(mol, 3);
    // Anything printed to stderr while err lives is collected; an empty text means the fixture
    // read without any warning.
    kxtest::StderrCapture err;
    ASSERT_TRUE(KxStyleListFromJSONText(mol, kxtest::ReadFileBytes(kxtest::DataPath(name)), true)) << name;
    EXPECT_EQ(err.Text(), "") << name;
    const std::string text = KxStyleListToJSONText(mol);
    Mol again;
    MakeAtoms(again, 3);
    ASSERT_TRUE(KxStyleListFromJSONText(again, text, true)) << text;
    EXPECT_EQ(KxGetStyleList(again), KxGetStyleList(mol)) << name;
    EXPECT_EQ(KxStyleListToJSONText(again), text) << name;
  }
}

// Value names in the file are turned into their numbers, texts are kept, and colorers get their
// scheme, property tag, default color and keyed rows.
TEST(StyleJSON, ReadsNamesNumbersAndColorers) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeAtoms(mol, 3);
  ASSERT_TRUE(KxStyleListFromJSONText(mol, kxtest::ReadFileBytes(kxtest::DataPath("styles/labels.json")), false));
  const std::vector<Kx3DMolStyle>& list = KxGetStyleList(mol);
  ASSERT_EQ(list.size(), 2u);
  const Kx3DMolStyle& label = list[0];
  EXPECT_EQ(label.GetValue(P::LabelType), 25u);
  EXPECT_EQ(label.GetValue(P::LabelPrecision), 3u);
  EXPECT_EQ(label.GetValue(P::AtomInteraction), 3u);
  EXPECT_EQ(label.GetValue(P::ContourStyle), 3u);
  EXPECT_EQ(label.GetValue(P::GridType), 1u);
  EXPECT_EQ(label.GetText(P::LabelText), "q = ");
  EXPECT_EQ(label.GetText(P::LabelDataTag), "charge");
  const Kx3DMolColorer& generic = label.GetColorer(P::LabelColorer);
  EXPECT_EQ(generic.GetPropertyTag(), "charge");
  EXPECT_EQ(generic.GetDefaultColor(), KxColor(255, 255, 255));
  EXPECT_EQ(generic.GetTextTable().at("high"), KxColor(255, 0, 0));
  EXPECT_EQ(generic.GetIntTable().at(-1), KxColor(0, 255, 0));  // 4294967295: the same bits
  EXPECT_EQ(generic.GetDoubleTable().size(), 3u);                 // the scheme's defaults
  EXPECT_EQ(label.GetColorer(P::ContourColorer), Kx3DMolColorer(S::Grid));
  EXPECT_EQ(list[1].GetValue(P::AtomStyle), 7u);  // no name, kept
  EXPECT_EQ(list[1].GetColorer(P::AtomColorer), Kx3DMolColorer(S::Chain));
  // The fixture has no atom map, so no atom gets a style id.
  EXPECT_FALSE(a[0]->HasData(KxStyleAtomIDTag()));

  bool ok = false;
  // The text covers six-digit colors in mixed case, eight-digit colors with an alpha, an element
  // colorer given rows of three value types, and an unknown key in the style, which is ignored
  // without failing the read.
  std::vector<Kx3DMolStyle> read = Read(R"({"stylelist":[{"atomcolorer":{"colorscheme":"atomcolor",)"
                                        R"("defaultcolor":"#A0b0C0"},"proteincolorer":{"colorscheme":)"
                                        R"("element","defaultcolor":"#a0b0c0d0","colormap":[{"valuetype":)"
                                        R"("double","value":1,"color":"#000000"},{"valuetype":"other",)"
                                        R"("value":1,"color":"#000000"},{"valuetype":"integer","value":)"
                                        R"(8,"color":"#010203"}]},"unknown":5}]})",
                                        ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].GetColorer(P::AtomColorer).GetScheme(), S::AtomColor);
  // "#A0b0C0" gives 0xA0 = 160, 0xB0 = 176 and 0xC0 = 192; upper and lower case hex digits are
  // both accepted.
  EXPECT_EQ(read[0].GetColorer(P::AtomColorer).GetDefaultColor(), KxColor(160, 176, 192));
  const Kx3DMolColorer& element = read[0].GetColorer(P::ProteinColorer);
  EXPECT_EQ(element.GetDefaultColor(), KxColor(160, 176, 192, 208));
  EXPECT_TRUE(element.GetDoubleTable().empty());  // not accepted: dropped silently
  EXPECT_EQ(element.GetIntTable().size(), 51u);
  // The row for key 8 sets the color the element colorer holds for that key.
  EXPECT_EQ(element.GetIntTable().at(8), KxColor(1, 2, 3));
}

// An unknown scheme name does not fail the style: the colorer becomes an element colorer, ok stays
// true, and one warning names the replacement.
TEST(StyleJSON, UnknownSchemeBecomesElement) {
  kxtest::StderrCapture err;
  bool ok = false;
  const std::vector<Kx3DMolStyle> read =
      Read(R"({"stylelist":[{"surfacecolorer":{"colorscheme":"rainbow"}}]})", ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read[0].GetColorer(P::SurfaceColorer), Kx3DMolColorer(S::Element));
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: surfacecolorer.colorscheme has incorrect value rainbow, setting to "
                             "atomcolorer.element"}));
}

// Each bad style between two good ones is dropped with its warning; the
// others move up.
TEST(StyleJSON, BadStylesAreDroppedWithAWarning) {
  struct Case {
    const char* style;
    const char* warning;
  };
  // The cases cover non-numeric and out-of-range number strings, numbers where strings are
  // expected, a colorer that is not an object or lacks its scheme or property tag, default colors
  // without '#', with a bad digit or with seven digits, an empty color map, bad row colors and
  // values, rows without a value type, and a style that is not an object.
  const Case cases[] = {
      {R"({"surfacealpha":"abc"})", "Warning: stylelist.surfacealpha has an invalid value"},
      {R"({"surfacealpha":50})", "Warning: JSON: expects type of: string, key: surfacealpha"},
      {R"({"atomstyle":"4294967295"})", "Warning: stylelist.atomstyle has an invalid value"},
      {R"({"atomstyle":"-1"})", "Warning: stylelist.atomstyle has an invalid value"},
      {R"({"labeltext":7})", "Warning: JSON: expects type of: string, key: labeltext"},
      {R"({"atomcolorer":"element"})", "Warning: JSON: must be an object type, key: atomcolorer"},
      {R"({"atomcolorer":{}})", "Warning: JSON: missing required attribute, key: colorscheme"},
      {R"({"atomcolorer":{"colorscheme":"genericdata"}})",
       "Warning: JSON: missing required attribute, key: propertytag"},
      {R"({"atomcolorer":{"colorscheme":"solid","defaultcolor":"123456"}})",
       "Warning: atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"atomcolorer":{"colorscheme":"solid","defaultcolor":"#12345g"}})",
       "Warning: atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"atomcolorer":{"colorscheme":"solid","defaultcolor":"X123456"}})",
       "Warning: atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"atomcolorer":{"colorscheme":"solid","defaultcolor":"#1234567"}})",
       "Warning: atomcolorer.defaultcolor invalid html hexadecimal color"},
      {R"({"atomcolorer":{"colorscheme":"solid","colormap":[]}})",
       "Warning: atomcolorer.colormap must have at least one entry"},
      {R"({"labelcolorer":{"colorscheme":"bfactor","colormap":[{"valuetype":"double","value":1,"color":"red"}]}})",
       "Warning: labelcolorer.color invalid html hexadecimal color"},
      {R"({"labelcolorer":{"colorscheme":"bfactor","colormap":[{"valuetype":"double","value":"1","color":"#000000"}]}})",
       "Warning: JSON: expects type of: Double, key: value"},
      {R"({"labelcolorer":{"colorscheme":"element","colormap":[{"valuetype":"integer","value":-2147483649,"color":"#000000"}]}})",
       "Warning: JSON: expects type of: unsigned, key: value"},
      {R"({"labelcolorer":{"colorscheme":"chain","colormap":[{"value":"A","color":"#000000"}]}})",
       "Warning: JSON: missing required attribute, key: valuetype"},
      {R"({"labelcolorer":{"colorscheme":"chain","colormap":[7]}})",
       "Warning: JSON: missing required attribute, key: valuetype"},
      {R"(12)", "Warning: JSON: must be an object type, key: stylelist"},
  };
  for (const Case& c : cases) {
    // The bad style sits between stick and cpk. If it is dropped, cpk moves up to index 1 and the
    // list has two styles; if it were kept, cpk would be at index 2.
    const std::string text =
        std::string(R"({"stylelist":[{"atomstyle":"stick"},)") + c.style + R"(,{"atomstyle":"cpk"}]})";
    kxtest::StderrCapture err;
    bool ok = false;
    const std::vector<Kx3DMolStyle> read = Read(text, ok);
    // One bad style does not fail the read as a whole.
    EXPECT_TRUE(ok) << c.style;
    ASSERT_EQ(read.size(), 2u) << c.style;
    EXPECT_EQ(read[1].GetValue(P::AtomStyle), KxAtomStyle::CPK) << c.style;
    EXPECT_EQ(err.Lines(), std::vector<std::string>{c.warning}) << c.style;
  }
}

// Failures of the whole document: each case makes the read return false. "parses" says whether the
// text is valid JSON at all, which decides whether the molecule's previous style data survives.
TEST(StyleJSON, FailedListsAndMaps) {
  struct Case {
    const char* text;
    const char* warning;
    // Only the empty text and the text with trailing content set this to false.
    bool parses = true;
  };
  const Case cases[] = {
      {"", "Warning: JSON parse error offset 0: The document is empty.", false},
      {R"({"stylelist":[{}]} x)", "Warning: JSON parse error offset 19: The document root must not be followed by other values.", false},
      {R"([1])", "Warning: JSON: missing required attribute, key: stylelist"},
      {R"({"stylelist":{}})", "Warning: JSON: must be an array type, key: stylelist"},
      {R"({"stylelist":[]})", "Warning: no styles were defined"},
      {R"({"atomstylemap":[{"styleid":2,"atoms":[0]}],"stylelist":[{},{"atomstyle":"x"},{}]})",
       "Warning: JSON: atomstylemap[0].styleid is not a valid style index"},
      {R"({"atomstylemap":[{"styleid":1,"atoms":[0,-1]}],"stylelist":[{},{}]})",
       "Warning: JSON: atomstylemap[0].atoms must be an array of unsigned ints"},
      {R"({"atomstylemap":[{"styleid":1,"atoms":[4294967296]}],"stylelist":[{},{}]})",
       "Warning: JSON: atomstylemap[0].atoms must be an array of unsigned ints"},
      {R"({"atomstylemap":[{"styleid":1}],"stylelist":[{},{}]})",
       "Warning: JSON: missing required attribute, key: atoms"},
      {R"({"atomstylemap":[[]],"stylelist":[{},{}]})", "Warning: JSON: missing required attribute, key: styleid"},
      {R"({"atomstylemap":{},"stylelist":[{},{}]})", "Warning: JSON: must be an array type, key: atomstylemap"},
  };
  for (const Case& c : cases) {
    Mol mol;
    // Each case starts from the list [empty, hidden] with atom 0 on style 1, so the checks below
    // can see whether the failed read kept or removed it.
    std::vector<KxAtomBase*> a = MakeAtoms(mol, 2);
    Kx3DMolStyle old;
    old.SetValue(P::AtomStyle, KxAtomStyle::Hidden);
    KxSetStyleList(mol, {Kx3DMolStyle(), old});
    KxSetStyleID(*a[0], 1);

    kxtest::StderrCapture err;
    EXPECT_FALSE(KxStyleListFromJSONText(mol, c.text, false)) << c.text;
    std::vector<std::string> lines = err.Lines();
    // In the case with "atomstyle":"x", that style's own warning comes before the map warning; it
    // is dropped so every case compares exactly one line.
    if (!lines.empty() && lines[0].rfind("Warning: stylelist.atomstyle", 0) == 0) lines.erase(lines.begin());
    EXPECT_EQ(lines, std::vector<std::string>{c.warning}) << c.text;
    // Text that parses but does not read removes all style data; text that
    // does not parse changes nothing.
    EXPECT_EQ(KxHasStyles(mol), !c.parses) << c.text;
    EXPECT_EQ(a[0]->HasData(KxStyleAtomIDTag()), !c.parses) << c.text;

    // The reader alone leaves the molecule's styles as they were.
    if (c.parses) {
      // The failed text read above removed these, so they are put back before calling the reader
      // directly.
      KxSetStyleList(mol, {Kx3DMolStyle(), old});
      KxSetStyleID(*a[0], 1);
      rapidjson::Document doc;
      // The reader takes an already parsed document; only valid-JSON cases reach this branch.
      doc.Parse(c.text);
      kxtest::StderrCapture quiet;
      EXPECT_FALSE(KxReadStylesJSON(mol, doc)) << c.text;
      EXPECT_EQ(KxGetStyleList(mol).size(), 2u) << c.text;
      EXPECT_EQ(KxGetStyleID(*a[0]), 1u) << c.text;
    }
  }
}

// How "atomstylemap" entries set atom ids, and how a list where every style failed is stored and
// written.
TEST(StyleJSON, AtomMapsAndEmptyLists) {
  Mol mol;
  std::vector<KxAtomBase*> a = MakeAtoms(mol, 3);
  // Atom 2 already has an id and no map entry names it, which checks that unnamed atoms keep what
  // they had.
  KxSetStyleID(*a[2], 1);
  // Atom 99 is beyond the three atoms and is skipped without failing the read; atom 1 is named
  // twice, first under style 1 and then under style 0.
  ASSERT_TRUE(KxStyleListFromJSONText(
      mol,
      R"({"atomstylemap":[{"styleid":1,"atoms":[0,1,99]},{"styleid":0,"atoms":[1]}],)"
      R"("stylelist":[{"atomstyle":"cpk"},{"atomstyle":"stick"}]})",
      false));
  EXPECT_EQ(KxGetStyleID(*a[0]), 1u);
  ASSERT_TRUE(a[1]->HasData(KxStyleAtomIDTag()));  // a later entry wins, 0 included
  EXPECT_EQ(KxGetStyleID(*a[1]), 0u);
  EXPECT_EQ(KxGetStyleID(*a[2]), 1u);  // not named: kept

  // Every style fails and there is no map: an empty list is stored.
  kxtest::StderrCapture err;
  // "x" is no atom style name, so the only style is dropped, yet the read still returns true.
  ASSERT_TRUE(KxStyleListFromJSONText(mol, R"({"stylelist":[{"atomstyle":"x"}]})", true));
  EXPECT_TRUE(KxHasStyles(mol));
  EXPECT_TRUE(KxGetStyleList(mol).empty());
  EXPECT_FALSE(a[2]->HasData(KxStyleAtomIDTag()));  // cleared first
  // A stored empty list writes as an empty "stylelist", which is unlike a molecule with no list,
  // which writes nothing.
  EXPECT_EQ(KxStyleListToJSONText(mol), R"({"stylelist":[]})");
}

// "confstylemap" numbers conformers in the order the molecule walks them; this builds three
// conformers and keeps them in that order.
TEST(StyleJSON, ConformerMaps) {
  KxMol mc(1);
  MakeAtoms(*mc, 2);
  mc->NewConf();  // a new molecule has one conformer already
  mc->NewConf();
  std::vector<KxConfBase*> confs;
  std::unique_ptr<KxIterBase<KxConfBase>> it(mc->GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->CurrentPtr());
  // Three conformers: the one every molecule starts with and the two added above.
  ASSERT_EQ(confs.size(), 3u);
  ASSERT_TRUE(
      KxStyleListFromJSONText(*mc, kxtest::ReadFileBytes(kxtest::DataPath("styles/conformers.json")), false));
  // The fixture names conformers 0 and 2 under style 1 and leaves conformer 1 without an id.
  EXPECT_EQ(KxGetStyleID(*confs[0]), 1u);
  EXPECT_FALSE(confs[1]->HasData(KxStyleAtomIDTag()));
  EXPECT_EQ(KxGetStyleID(*confs[2]), 1u);
  EXPECT_EQ(KxStyleListToJSONText(*mc),
            R"({"confstylemap":[{"styleid":1,"conformers":[0,2]}],"stylelist":[{},)"
            R"({"atomstyle":"wireframe","atomcolorer":{"colorscheme":"atomcolor","defaultcolor":"#ff0080ff"}}]})");

  // Conformers are numbered in walking order when written.
  mc->DeleteConf(confs[0]);
  // Once the first conformer is deleted, the old conformer 2 is second in walking order and is
  // written as 1.
  EXPECT_EQ(KxStyleListToJSONText(*mc).rfind(R"({"confstylemap":[{"styleid":1,"conformers":[1]}],)", 0), 0u);

  // A conformer number beyond the conformers fails after the list was read;
  // the text conversion then clears the styles.
  kxtest::StderrCapture err;
  // Only conformers 0 and 1 remain, so 2 names none.
  const char* bad = R"({"confstylemap":[{"styleid":1,"conformers":[2]}],"stylelist":[{},{"atomstyle":"cpk"}]})";
  rapidjson::Document doc;
  doc.Parse(bad);
  // The reader stores the two-style list before it checks the conformer map, so it returns false
  // with the list already in place.
  EXPECT_FALSE(KxReadStylesJSON(*mc, doc));
  EXPECT_EQ(KxGetStyleList(*mc).size(), 2u);
  EXPECT_FALSE(KxStyleListFromJSONText(*mc, bad, false));
  EXPECT_FALSE(KxHasStyles(*mc));
  // One warning comes from each of the two reads above.
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: confstylemap[0].conformers has an invalid conformer index"), 2);

  // A single-conformer molecule ignores "confstylemap".
  Mol mol;
  MakeAtoms(mol, 1);
  // With no conformer map to check, the same text reads without error.
  EXPECT_TRUE(KxStyleListFromJSONText(mol, bad, false));
}

// The name tables convert names and numbers both ways. Scheme names are matched by exact case, so
// "Element" fails. Some properties have no names at all, and a number without a name gives
// nullptr, which is why atominteraction 3 was written as "3" above.
TEST(StyleJSON, NamesTables) {
  const KxStyleNames& names = KxGetStyleNames();
  uint32_t id = 0;
  EXPECT_TRUE(names.SchemeId("atomcolor", id));
  EXPECT_EQ(id, S::AtomColor);
  EXPECT_STREQ(names.SchemeName(108), "atomcolor");
  EXPECT_TRUE(names.PropertyId("labelcolorer", id));
  EXPECT_EQ(id, P::LabelColorer);
  EXPECT_TRUE(names.ValueId(P::LabelType, "moltitle", id));
  EXPECT_EQ(id, 28u);
  EXPECT_STREQ(names.ValueName(P::AtomInteraction, 8), "bumps");
  EXPECT_EQ(names.ValueName(P::AtomInteraction, 3), nullptr);
  EXPECT_FALSE(names.HasValueNames(P::SurfaceAlpha));
  EXPECT_FALSE(names.HasValueNames(P::LabelPrecision));
  EXPECT_FALSE(names.ValueId(P::SurfaceAlpha, "off", id));
  EXPECT_FALSE(names.SchemeId("Element", id));
}

}  // namespace
}  // namespace KxChem
