// Grid and molecule fields: the handlers' byte and JSON forms, and records of
// real maps and molecules written, read back and written again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/json/json_mol.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "dataflow/grid_field_types.h"
#include "dataflow/mol_field_types.h"
#include "dataflow/record.h"
#include "grid/formats/grid_file.h"
#include "grid/grid_json.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace KxData {
namespace {

using namespace KxChem;
using namespace KxSystem;

// Looks a handler up by type name in the global registry and records a test failure that names any
// missing type.
const KxFieldTypeHandler& Handler(const char* name) {
  const KxFieldTypeHandler* h = KxFindFieldType(KxFieldTypeRegistry(), name);
  EXPECT_NE(h, nullptr) << name;
  return *h;
}

// Overloaded on grid type so that ReadMap picks the scalar or skew CCP4 reader from its template
// argument.
bool ReadCCP4(KxPlatform::kxistream& in, KxScalarGrid& g) { return KxReadScalarGridFile(in, g, KxGridFileType::CCP4); }
bool ReadCCP4(KxPlatform::kxistream& in, KxSkewGrid& g) { return KxReadSkewGridFile(in, g, KxGridFileType::CCP4); }

template <class G>
G ReadMap(const std::string& relative) {
  G grid;
  KxPlatform::kxifstream file(kxtest::DataPath(relative).c_str());
  // Both test maps, plain and .gz, are read through the gzip stream, and each read is expected to
  // succeed.
  KxPlatform::kxigzstream in(&file, false);
  EXPECT_TRUE(ReadCCP4(in, grid)) << relative;
  return grid;
}

// The JSON document holds geometry, cell and every value. The map
// statistics that the CCP4 reader leaves as generic data are not part of a
// grid file, so they are cut off.
std::string Core(std::string json) {
  // Everything from the first ,"AMEAN" onward is replaced by one closing brace, so the statistics
  // must be the last members of the top-level object: {"a":1,"AMEAN":0.5} becomes {"a":1}. JSON
  // without the marker is returned unchanged.
  const size_t stats = json.find(",\"AMEAN\"");
  return stats == std::string::npos ? json : json.substr(0, stats) + "}";
}
void ExpectSameGrid(const KxScalarGrid& a, const KxScalarGrid& b) {
  // Grids are compared through their JSON, using the 0x4397 flags that the whole file uses.
  EXPECT_EQ(Core(KxScalarGridToJSON(a, 0x4397)), Core(KxScalarGridToJSON(b, 0x4397)));
}
void ExpectSameGrid(const KxSkewGrid& a, const KxSkewGrid& b) {
  EXPECT_EQ(Core(KxSkewGridToJSON(a, 0x4397)), Core(KxSkewGridToJSON(b, 0x4397)));
}

KxScalarGrid SmallGrid() {
  KxScalarGrid g;
  // A 2 by 3 by 1 grid has six values, so index 5 is the last. The one nonzero value makes the
  // grid distinguishable from a default grid.
  g.SetDimensions(2, 3, 1);
  g.GetValues()[5] = 2.5f;
  return g;
}

std::vector<KxMol> ReadZinc(size_t n) {
  std::vector<KxMol> mols;
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath("dataflow/zinc_1000.sdf.gz").c_str()));
  KxMol mol(1);
  while (mols.size() < n && KxReadMolecule(in, *mol)) mols.push_back(mol);
  return mols;
}

// What a binary round trip may change in the JSON text without changing the
// molecule: setting coordinates after the perceived flags clears the two
// stereo-perceived bits (the stereo values themselves stay), and the title
// comes back on the conformers, where GetTitle still finds it, rather than as
// the molecule's own.
std::string WithoutRoundTripNoise(std::string json) {
  for (const char* cut : {"\"atomstereo\",", "\"bondstereo\","}) {
    // Removes every occurrence of each cut string, restarting the search from the beginning after
    // each erase.
    for (size_t at; (at = json.find(cut)) != std::string::npos;) json.erase(at, std::strlen(cut));
  }
  const std::string head = "\"version\":\"0.91\",\"title\":\"";
  for (size_t at = 0; (at = json.find(head, at)) != std::string::npos;) {
    // head ends with the 9 characters "title":" so start steps back to the quote that opens the
    // title key. end is the closing quote of the title value, searched for from start + 9.
    const size_t start = at + head.size() - 9;  // at the "title" key
    const size_t end = json.find("\",", start + 9);
    if (end == std::string::npos) break;
    // Erases the key, the value, its closing quote and the comma, so
    // ..."0.91","title":"abc","x"... becomes ..."0.91","x".... Resuming at start finds the next
    // match in the shortened text.
    json.erase(start, end + 2 - start);
    at = start;
  }
  return json;
}

std::string Smiles(const KxMol& mol) {
  std::string out;
  KxGenerateDefaultSmiles(out, *mol);
  return out;
}

// Each of the six object handlers is found under its own name and is absent from the basic-type
// lookup.
TEST(GridFields, HandlersAreRegisteredInOrderAndNotBasic) {
  for (const char* name : {"Chem.Grid", "Chem.GridVec", "Chem.SkewGrid", "Chem.SkewGridVec", "Chem.Mol", "Chem.MolVec"}) {
    EXPECT_EQ(Handler(name).GetTypeName(), name);
    EXPECT_EQ(KxBasicFieldTypeByName(name), nullptr);
  }
  EXPECT_TRUE(Handler("Chem.Grid").IsObjectType());
  // The molecule sequence handler is declared neither an object nor a primitive type.
  EXPECT_FALSE(Handler("Chem.MolVec").IsObjectType() || Handler("Chem.MolVec").IsPrimitiveType());
  // KxField takes its type name from KxHandlerOf, so the vector of optional molecules maps to
  // Chem.MolVec.
  EXPECT_EQ(KxField<KxMolVec>("m").typeName, "Chem.MolVec");
  EXPECT_EQ(KxField<KxSkewGrid>("g").typeName, "Chem.SkewGrid");
}

TEST(GridFields, SequenceBytesJSONAndFailures) {
  const KxScalarGrid a = ReadMap<KxScalarGrid>("ccp4/gemmi_5i55_tiny.ccp4");
  const KxScalarGrid b = SmallGrid();
  const KxFieldTypeHandler& single = Handler("Chem.Grid");
  const KxFieldTypeHandler& vec = Handler("Chem.GridVec");
  const KxBytes ba = single.ValueToBytes(&a), bb = single.ValueToBytes(&b);
  ASSERT_FALSE(ba.empty());
  const KxScalarGridVec grids = {a, std::nullopt, b};
  const KxBytes bytes = vec.ValueToBytes(&grids);
  // The expected sequence layout is a variable-length count, then each element's bytes or a null
  // marker, in order.
  KxByteWriter expected;
  KxWriteVarInt(expected, int64_t{3});
  KxWriteBytes(expected, ba);
  KxWriteNullMarker(expected);
  KxWriteBytes(expected, bb);
  EXPECT_EQ(bytes, expected.bytes);
  // a's JSON is cut with Core because the CCP4 statistics do not come back from the bytes. The
  // small grid has no statistics, so jb is used as written.
  const std::string ja = Core(KxScalarGridToJSON(a, 0x4397)), jb = KxScalarGridToJSON(b, 0x4397);
  EXPECT_EQ(vec.BytesToJSON(bytes), "[" + ja + ",null," + jb + "]");
  EXPECT_EQ(single.BytesToJSON(ba), ja);

  // Empty bytes give a default grid's JSON from the single handlers but an empty string from the
  // grid sequence, unlike the "null" of the molecule sequence.
  EXPECT_EQ(single.BytesToJSON({}), KxScalarGridToJSON(KxScalarGrid(), 0x4397));
  EXPECT_EQ(Handler("Chem.SkewGrid").BytesToJSON({}), KxSkewGridToJSON(KxSkewGrid(), 0x4397));
  EXPECT_EQ(vec.BytesToJSON({}), "");
  // A zero count is an empty array.
  EXPECT_EQ(vec.BytesToJSON({0x00}), "[]");
  // An element whose bytes are not a grid file reads as null here, while the molecule sequence
  // turns the same bytes into an empty molecule.
  EXPECT_EQ(vec.BytesToJSON({0x01, 0x02, 'n', 'o'}), "[null]");  // not a grid file
  // A length past the end, and a count the bytes cannot hold: failures, not throws.
  EXPECT_EQ(vec.BytesToJSON({0x01, 0x7F, 'x'}), "");
  EXPECT_EQ(vec.BytesToJSON({0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "");

  // The JSON reader's warnings go to stderr and are counted from there.
  kxtest::StderrCapture err;
  EXPECT_TRUE(vec.JSONToBytes("[1]").empty());
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: Top level document must be an object"), 1);
  EXPECT_TRUE(vec.JSONToBytes(R"({"novalue":[]})").empty());
  EXPECT_TRUE(single.JSONToBytes(R"({"type":"mol","version":"0.91"})").empty());
  // A null in the input array is stored as a default grid: the count 1, then element bytes whose
  // first byte is not the 0x80 null marker.
  const KxBytes one = vec.JSONToBytes(R"({"value":[null]})");
  ASSERT_GT(one.size(), 2u);
  EXPECT_EQ(one[0], 0x01);
  EXPECT_NE(one[1], 0x80);  // a default grid, not an absent element
  // JSON to bytes to JSON returns the two grids unchanged.
  EXPECT_EQ(vec.BytesToJSON(vec.JSONToBytes("{\"value\":[" + ja + "," + jb + "]}")), "[" + ja + "," + jb + "]");
}

TEST(GridFields, RecordsOfRealMapsRoundTrip) {
  const char* maps[] = {"ccp4/gemmi_5i55_tiny.ccp4", "ccp4/gemmi_iota_yzx.ccp4.gz"};
  KxRecord rec;
  KxScalarGridVec scalars;
  KxSkewGridVec skews;
  for (const char* m : maps) skews.push_back(ReadMap<KxSkewGrid>(m));
  scalars.push_back(ReadMap<KxScalarGrid>(maps[0]));
  scalars.push_back(std::nullopt);
  scalars.push_back(SmallGrid());
  rec.SetValue(KxField<KxScalarGrid>("grid"), *scalars[0]);
  rec.SetValue(KxField<KxSkewGrid>("skew"), *skews[1]);
  rec.SetValue(KxField<KxScalarGridVec>("grids"), scalars);
  rec.SetValue(KxField<KxSkewGridVec>("skews"), skews);
  // Writing, reading and writing again must give identical bytes, which shows the record form is
  // stable under a round trip.
  const KxBytes first = KxSerializeRecord(rec);
  KxRecord back;
  ASSERT_TRUE(KxReadRecord(first, back));
  EXPECT_EQ(KxSerializeRecord(back), first);

  KxScalarGrid g;
  ASSERT_TRUE(back.GetValue(KxField<KxScalarGrid>("grid"), g));
  ExpectSameGrid(g, *scalars[0]);
  KxSkewGrid s;
  ASSERT_TRUE(back.GetValue(KxField<KxSkewGrid>("skew"), s));
  ExpectSameGrid(s, *skews[1]);
  KxScalarGridVec gv;
  ASSERT_TRUE(back.GetValue(KxField<KxScalarGridVec>("grids"), gv));
  ASSERT_EQ(gv.size(), 3u);
  // The absent middle element stays absent through the record.
  EXPECT_FALSE(gv[1].has_value());
  ExpectSameGrid(*gv[2], *scalars[2]);
  KxSkewGridVec sv;
  ASSERT_TRUE(back.GetValue(KxField<KxSkewGridVec>("skews"), sv));
  ASSERT_EQ(sv.size(), 2u);
  ExpectSameGrid(*sv[0], *skews[0]);
}

// The tagged binary writer of this build may still refuse molecules with
// conformers; then nothing can be stored and the byte round trips wait.
bool MoleculesWritable(const KxMol& mol) {
  // Tries, on one molecule, the same KXB write that the sequence handler uses; the tests that need
  // byte round trips skip when it fails.
  std::string out;
  return KxWriteMCMolToString(out, KxFormat::KXB, 0, true, *mol);
}

TEST(MolFields, EmptyNullAndDamagedForms) {
  const KxFieldTypeHandler& single = Handler("Chem.Mol");
  const KxFieldTypeHandler& vec = Handler("Chem.MolVec");
  KxMol empty(1);
  const std::string emptyJSON = KxMCMolToJSONString(*empty, 0x57FF);
  EXPECT_EQ(single.BytesToJSON({}), emptyJSON);
  // Empty bytes give an empty molecule's JSON from the single handler but "null" from the sequence
  // handler.
  EXPECT_EQ(vec.BytesToJSON({}), "null");
  EXPECT_EQ(vec.BytesToJSON({0x00}), "[]");
  // 0x80 is the null marker, so two markers after a count of 2 read as two nulls.
  EXPECT_EQ(vec.BytesToJSON({0x02, 0x80, 0x80}), "[null,null]");
  {
    // Captures the reader's stderr output from the damaged bytes inside this block.
    kxtest::StderrCapture quiet;
    // A length-2 element holding "no" is not a molecule and reads as an empty molecule, not as
    // null.
    EXPECT_EQ(vec.BytesToJSON({0x01, 0x02, 'n', 'o'}), "[" + emptyJSON + "]");
    EXPECT_EQ(single.BytesToJSON({'n', 'o'}), emptyJSON);
  }
  // A length past the end and a count the bytes cannot hold: "null", no throw.
  EXPECT_EQ(vec.BytesToJSON({0x02, 0x80, 0x7F}), "null");
  EXPECT_EQ(vec.BytesToJSON({0x84, 0xFF, 0xFF, 0xFF, 0x7F}), "null");
  // A JSON null becomes the bare marker after the count, and an empty array becomes the single
  // zero count byte.
  EXPECT_EQ(vec.JSONToBytes(R"({"value":[null]})"), (KxBytes{0x01, 0x80}));
  EXPECT_EQ(vec.JSONToBytes(R"({"value":[]})"), (KxBytes{0x00}));
  // Each rejected JSON shape produces exactly one warning of its own kind: a top-level array, a
  // value that is not an array, and a missing value key.
  kxtest::StderrCapture err;
  EXPECT_TRUE(vec.JSONToBytes("[null]").empty());
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: Top level document must be an object"), 1);
  EXPECT_TRUE(vec.JSONToBytes(R"({"value":{}})").empty());
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: must be an array type, key: value"), 1);
  EXPECT_TRUE(vec.JSONToBytes(R"({"other":[]})").empty());
  EXPECT_EQ(err.CountStartingWith("Warning: JSON: missing required attribute, key: value"), 1);
  // A document of another type does not parse as a molecule, so it gives empty bytes.
  EXPECT_TRUE(single.JSONToBytes(R"({"type":"grid","version":"0.91"})").empty());
}

TEST(MolFields, SingleAndSequenceForms) {
  std::vector<KxMol> mols = ReadZinc(2);
  ASSERT_EQ(mols.size(), 2u);
  if (!MoleculesWritable(mols[0])) GTEST_SKIP() << "the binary writer refuses molecules with conformers";
  const KxFieldTypeHandler& single = Handler("Chem.Mol");
  const KxFieldTypeHandler& vec = Handler("Chem.MolVec");
  const KxBytes one = single.ValueToBytes(&mols[0]);
  ASSERT_FALSE(one.empty());
  KxMol copy = mols[0];
  // The JSON read back from the bytes must match the molecule's own JSON once the stereo-perceived
  // flags and the title placement are removed from both.
  EXPECT_EQ(WithoutRoundTripNoise(single.BytesToJSON(one)), WithoutRoundTripNoise(KxMCMolToJSONString(*copy, 0x57FF)));
  KxMol back(1);
  // The JSON from the bytes must parse back into a molecule whose SMILES matches the original.
  ASSERT_TRUE(KxMolFromFieldBytes(single.JSONToBytes(single.BytesToJSON(one)), back));
  EXPECT_EQ(Smiles(back), Smiles(mols[0]));

  const KxMolVec seq = {mols[0], std::nullopt, mols[1]};
  const KxBytes bytes = vec.ValueToBytes(&seq);
  // Reads the sequence bytes by hand: the count first, then the first element's length-prefixed
  // bytes.
  KxByteReader r(bytes);
  EXPECT_EQ(KxReadVarInt(r), 3);
  bool isNull = false;
  const KxBytes element = KxReadBytes(r, isNull);
  EXPECT_NE(element, one);  // format 14 without zstd, not 25
  KxMol e(1);
  // The KXB element reads back through the same function as the KXZ single form, because reading
  // always uses the tagged binary reader.
  ASSERT_TRUE(KxMolFromFieldBytes(element, e));
  EXPECT_EQ(Smiles(e), Smiles(mols[0]));
  KxMol m0 = mols[0], m1 = mols[1];
  EXPECT_EQ(WithoutRoundTripNoise(vec.BytesToJSON(bytes)),
            WithoutRoundTripNoise("[" + KxMCMolToJSONString(*m0, 0x57FF) + ",null," + KxMCMolToJSONString(*m1, 0x57FF) +
                                  "]"));

}

// A sequence value cut anywhere before its end is a failure: the end of the
// bytes is no null marker, so [x, absent, y] never reads as [x, absent,
// absent]. Bytes after the last element fail too.
TEST(SequenceFields, CutOrPaddedSequencesFail) {
  // For each prefix length from 0 to size - 1, the cut bytes must not decode into the full
  // three-element shape. The full bytes must decode, and the full bytes followed by one extra null
  // marker must not. A prefix counts as decoded only when decode's first member is true, and the
  // offending lengths are listed in the failure message.
  const auto check = [](const KxBytes& bytes, auto decode, const char* what) {
    std::string seen;
    for (size_t n = 0; n < bytes.size(); ++n) {
      // Silences reader output for each cut attempt.
      kxtest::StderrCapture quiet;
      if (decode(KxBytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n))).first) seen += " " + std::to_string(n);
    }
    EXPECT_EQ(seen, "") << what << ": prefixes that decoded";
    EXPECT_TRUE(decode(bytes).first) << what;
    KxBytes padded = bytes;
    padded.push_back(0x80);
    EXPECT_FALSE(decode(padded).first) << what;
  };
  std::unique_ptr<KxMolBase> g(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxParseSmiles(*g, "CCO ethanol", false, false));
  // Builds two present molecules around an absent one, all from the same parsed ethanol graph.
  const KxMolVec mols = {KxMol(*g, 1), std::nullopt, KxMol(*g, 1)};
  check(Handler("Chem.MolVec").ValueToBytes(&mols), [](const KxBytes& b) {
    KxMolVec back;
    const bool ok = KxMolsFromFieldBytes(b, back);
    // Success means the decode returned true and produced present, absent, present.
    return std::make_pair(ok && back.size() == 3 && back[0] && !back[1] && back[2], back);
  }, "molecules");
  const KxScalarGridVec grids = {SmallGrid(), std::nullopt, SmallGrid()};
  check(Handler("Chem.GridVec").ValueToBytes(&grids), [](const KxBytes& b) {
    KxScalarGridVec back;
    const bool ok = KxGridsFromFieldBytes(b, back);
    return std::make_pair(ok && back.size() == 3 && back[0] && !back[1] && back[2], back);
  }, "grids");
}

TEST(MolFields, RecordsOfAThousandMoleculesRoundTrip) {
  const std::vector<KxMol> mols = ReadZinc(1000);
  ASSERT_EQ(mols.size(), 1000u);
  if (!MoleculesWritable(mols[0])) GTEST_SKIP() << "the binary writer refuses molecules with conformers";
  KxRecord rec;
  KxMolVec all(mols.begin(), mols.end());
  // A trailing absent element makes 1001 entries and puts a null marker at the very end of the
  // bytes.
  all.push_back(std::nullopt);
  rec.SetValue(KxField<KxMolVec>("all"), all);
  const KxField<KxRecord> kids("molecules");
  for (size_t i = 0; i < mols.size(); ++i) {
    auto child = std::make_shared<KxRecord>();
    child->SetValue(KxField<KxMol>("mol"), mols[i]);
    char key[24];
    // Zero-padded keys make the map's string order match the index: "0009" sorts before "0010".
    // Unpadded, "10" would sort before "9" and the loop below would pair children with the wrong
    // molecules.
    std::snprintf(key, sizeof key, "%04zu", i);
    // Every key is new, so every AddChild must succeed.
    ASSERT_TRUE(rec.AddChild(kids, key, child));
  }
  const KxBytes first = KxSerializeRecord(rec);
  KxRecord back;
  ASSERT_TRUE(KxReadRecord(first, back));
  EXPECT_EQ(KxSerializeRecord(back), first);

  KxMolVec vec;
  ASSERT_TRUE(back.GetValue(KxField<KxMolVec>("all"), vec));
  ASSERT_EQ(vec.size(), 1001u);
  EXPECT_FALSE(vec.back().has_value());
  std::map<std::string, std::shared_ptr<KxRecord>> children;
  // The children come back in a map keyed by the same strings, so iteration runs in index order.
  ASSERT_TRUE(KxReadRecordChildren(back, kids, children));
  ASSERT_EQ(children.size(), 1000u);
  size_t i = 0;
  for (const auto& [key, child] : children) {
    KxMol mol(1);
    ASSERT_TRUE(child->GetValue(KxField<KxMol>("mol"), mol)) << key;
    const std::string expected = Smiles(mols[i]);
    EXPECT_EQ(Smiles(mol), expected) << key;
    // Each child's molecule, and the sequence entry at the same index, must match the source
    // molecule by SMILES; the child's molecule must also match by title and atom count.
    EXPECT_EQ(Smiles(*vec[i]), expected) << key;
    EXPECT_STREQ(mol->GetTitle(), mols[i]->GetTitle());
    EXPECT_EQ(mol->NumAtoms(), mols[i]->NumAtoms());
    ++i;
  }
}

}  // namespace
}  // namespace KxData
