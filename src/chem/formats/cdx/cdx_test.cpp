#include "chem/formats/cdx/cdx.h"

#include "chem/formats/cdx/cdx_internal.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/kekule.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/smiles/canonical_smiles_test_util.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BondsOf;

// One bond length (30 points) in file units, and in Angstrom.
constexpr int32_t kBond = 30 * 65536;
constexpr double kBondAngstrom = 1.54;

std::string I8(int v) { return std::string(1, static_cast<char>(v)); }
std::string I16(int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string I32(int64_t v) { return I16(static_cast<int>(v & 0xFFFF)) + I16(static_cast<int>((v >> 16) & 0xFFFF)); }
std::string Str(const std::string& text) { return I16(0) + text; }

// CDX documents built item by item.
class Doc {
 public:
  Doc() : bytes_(std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(16, '\0')) {}
  Doc& Obj(int tag, int64_t id) {
    bytes_ += I16(tag) + I32(id);
    return *this;
  }
  Doc& End() {
    bytes_ += I16(0);
    return *this;
  }
  Doc& Prop(int tag, const std::string& value, bool longLength = false) {
    bytes_ += I16(tag);
    bytes_ += longLength ? I16(0xFFFF) + I32(static_cast<int64_t>(value.size())) : I16(static_cast<int>(value.size()));
    bytes_ += value;
    return *this;
  }
  // A node at (x, y) bond lengths, left open for more properties.
  Doc& Node(int id, double x, double y, int element = 6) {
    Obj(0x8004, id).Prop(0x0200, I32(std::lround(y * kBond)) + I32(std::lround(x * kBond)));
    return element == 6 ? *this : Prop(0x0402, I16(element));
  }
  Doc& Bond(int id, int begin, int end, int bits = 1, int display = -1) {
    Obj(0x8005, id).Prop(0x0604, I32(begin)).Prop(0x0605, I32(end)).Prop(0x0600, I16(bits));
    if (display >= 0) Prop(0x0601, I16(display));
    return End();
  }
  Doc& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

bool Read(const std::string& bytes, KxMolBase& mol, unsigned flavor = 0x4001) {
  return kxtest::ReadFromText(KxFormat::CDX, bytes, [&](kxmolistream& in) { return KxReadCDXFile(in, mol, flavor); });
}

std::string Smiles(const KxMolBase& mol) { return kxtest::CanonicalSmilesOf(mol); }
std::string Canonical(const std::string& smiles) { return kxtest::CanonicalSmiles(smiles); }

// The document for a copy of `mol` with the perception the write dispatch
// runs first: aromaticity under the toolkit's model, then chirality.
std::string WriteCDX(const KxMolBase& mol) {
  KxMol copy(mol, 1);
  KxAssignAromaticFlags(*copy, 2, true, 0, false);
  KxPerceiveChirality(*copy, false);
  return kxtest::WriteToText(KxFormat::CDX, [&](kxmolostream& out) { KxWriteCDXFile(out, *copy); });
}

// The items of a written document, outermost level 0: object tags with their
// ids, properties with their values.
struct Item {
  int depth;
  int tag;
  uint32_t id;
  std::string value;
};
std::vector<Item> Items(const std::string& doc) {
  std::vector<Item> items;
  size_t p = 28;
  int depth = 0;
  const auto u16 = [&](size_t at) { return static_cast<int>(static_cast<unsigned char>(doc[at]) | (static_cast<unsigned char>(doc[at + 1]) << 8)); };
  while (p + 2 <= doc.size()) {
    const int tag = u16(p);
    p += 2;
    if (tag == 0) {
      --depth;
      continue;
    }
    if (tag & 0x8000) {
      const uint32_t id = static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16);
      items.push_back({depth++, tag, id, ""});
      p += 4;
    } else {
      const size_t n = static_cast<size_t>(u16(p));
      items.push_back({depth, tag, 0, doc.substr(p + 2, n)});
      p += 2 + n;
    }
  }
  return items;
}
const Item* FindItem(const std::vector<Item>& items, int tag, int nth = 0) {
  for (const Item& item : items)
    if (item.tag == tag && nth-- == 0) return &item;
  return nullptr;
}

std::vector<std::array<double, 3>> Coords(const KxMolBase& mol) {
  std::vector<std::array<double, 3>> out;
  for (KxAtomBase* atom : AtomsOf(mol)) {
    std::array<double, 3> xyz{};
    mol.GetCoords(atom, xyz.data());
    out.push_back(xyz);
  }
  return out;
}

TEST(CDXRead, FramingVariantsReadAlike) {
  // Title as a styled string (one 12-byte run), a long-form length, an
  // unknown object with nested objects inside the fragment.
  const auto body = [](Doc& d) {
    d.Prop(0x0008, I16(1) + std::string(12, 'r') + "named");
    d.Prop(0x0100, std::string(300, 'x'), true);
    d.Obj(0x8001, 1).Obj(0x8003, 2);
    d.Obj(0x8077, 3).Obj(0x8004, 4).Prop(0x0402, I16(17)).End().Prop(0x0200, "12345678").End();
    d.Node(5, 0, 0, 8).End().Node(6, 1, 0).Prop(0x0201, I32(1) + I32(2) + I32(3)).Prop(0x0421, I8(-1)).End();
    d.Bond(7, 5, 6).End().End();
  };
  Doc plain, tagged;
  body(plain);
  plain.End();
  tagged.Obj(0x8000, 99);
  body(tagged);
  tagged.End();
  for (const Doc* d : {&plain, &tagged}) {
    KxMol mol(1);
    ASSERT_TRUE(Read(d->Bytes(), *mol));
    EXPECT_STREQ(mol->GetTitle(), "named");
    EXPECT_EQ(Smiles(*mol), "[CH2-]O") << "the 3D position after the 2D one is passed over in step";
    EXPECT_EQ(mol->GetDimension(), 2u);
    EXPECT_NEAR(Coords(*mol)[1][0], kBondAngstrom, 1e-6);
  }
  // A title of exactly 2 + 12 n bytes is empty.
  Doc empty;
  empty.Prop(0x0008, I16(1) + std::string(12, 'r')).Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0).End().End().End().End();
  KxMol mol(1);
  ASSERT_TRUE(Read(empty.Bytes(), *mol));
  EXPECT_STREQ(mol->GetTitle(), "");
}

TEST(CDXRead, NodeAndBondProperties) {
  Doc d;
  d.Obj(0x8001, 1).Obj(0x8003, 2);
  // The bond names its nodes before they come.
  d.Bond(10, 3, 4, 0x0004);
  d.Node(3, 0, 0).Prop(0x0439, Str("7")).Prop(0x043A, I8(1)).Prop(0x043B, I8(0)).Prop(0x043C, I8(2)).End();
  d.Node(4, 1, 0, 7).Prop(0x0420, I16(15)).End();
  d.Node(5, 2, 0).Prop(0x042B, I16(2)).Prop(0x0403, I16(0)).End();  // an empty element list
  d.Node(6, 3, 0, 8).Prop(0x042B, I16(0)).End();
  d.Node(8, 4, 0, 8).End();
  d.Bond(11, 5, 6, 0x0001).Obj(0x8005, 12).Prop(0x0604, I32(8)).Prop(0x0605, I32(5)).Prop(0x060C, I8(1)).End();
  d.Obj(0x8005, 13).Prop(0x0604, I32(8)).End();  // no end: dropped
  d.End().End().End();
  KxMol mol(1);
  ASSERT_TRUE(Read(d.Bytes(), *mol));
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 5u);
  EXPECT_EQ(atoms[0]->GetIntType(), 0u) << "made by the bond: no hydrogen marker";
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 0u);
  EXPECT_EQ(atoms[1]->GetIsotope(), 15u);
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 2u);
  EXPECT_EQ(atoms[2]->GetIntType(), 2u);
  EXPECT_EQ(atoms[2]->GetData<unsigned short>(KxSystem::KxGetTagId("CDXAtomNumHydrogens")), 2u);
  EXPECT_EQ(atoms[3]->GetIntType(), 0u);
  EXPECT_EQ(atoms[3]->GetImplicitHCount(), 0u);
  EXPECT_EQ(atoms[4]->GetIntType(), 0xFFFFFFFFu);
  EXPECT_EQ(atoms[4]->GetImplicitHCount(), 1u) << "by the valence model";
  EXPECT_EQ(KxSystem::KxGetStringDataByName(*atoms[0], "CDX Atom Number"), "7");
  EXPECT_TRUE(KxGetBoolDataByName(*atoms[0], "CDX Show Query"));
  EXPECT_TRUE(atoms[0]->HasData("CDX Show Stereo"));
  EXPECT_FALSE(KxGetBoolDataByName(*atoms[0], "CDX Show Stereo"));
  EXPECT_TRUE(KxGetBoolDataByName(*atoms[0], "CDX Show Atom Number"));
  const auto bonds = BondsOf(*mol);
  ASSERT_EQ(bonds.size(), 3u);
  EXPECT_EQ(bonds[0]->GetOrder(), 3u);
  EXPECT_TRUE(KxGetBoolDataByName(*bonds[2], "CDX Show Query"));
  EXPECT_EQ(Smiles(*mol), Canonical("[C]#[15N].OC[O]"));
}

TEST(CDXRead, OrderBitsAndDisplayCodes) {
  struct Case {
    int bits, display;
    unsigned type, mark;
    bool swapped;
  } cases[] = {
      {0x0001, 0, 1, 0, false},  {0x0002, -1, 2, 0, false}, {0x0008, -1, 4, 0, false}, {0x0080, -1, 5, 0, false},
      {0x0101, -1, 5, 0, false}, {0x0001, 2, 1, 1, false},  {0x0001, 3, 1, 1, false},  {0x0001, 4, 1, 1, true},
      {0x0001, 6, 1, 2, false},  {0x0001, 9, 1, 2, false},  {0x0001, 11, 1, 2, false}, {0x0001, 7, 1, 2, true},
      {0x0001, 10, 1, 2, true},  {0x0001, 12, 1, 2, true},  {0x0001, 8, 1, 0, false},  {0x0002, 8, 2, 6, false},
      {0x0001, 5, 1, 0, false},
  };
  for (const Case& c : cases) {
    Doc d;
    d.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0).End().Node(4, 1, 0, 7).End();
    d.Bond(5, 3, 4, c.bits, c.display).End().End().End();
    KxMol mol(1);
    ASSERT_TRUE(Read(d.Bytes(), *mol));
    const KxBondBase& bond = *BondsOf(*mol)[0];
    EXPECT_EQ(bond.GetIntType(), c.type) << c.bits << "/" << c.display;
    EXPECT_EQ(KxGetBondMark(bond), c.mark) << c.bits << "/" << c.display;
    EXPECT_EQ(bond.GetBgn()->GetAtomicNum(), c.swapped ? 7u : 6u) << c.display;
  }
}

// A carbon centre with F, Cl, Br and an implicit H, F drawn with `display`.
std::string Centre(int display, int cip = -1, const std::string& extra = "") {
  Doc d;
  d.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0);
  if (cip >= 0) d.Prop(0x0437, I8(cip));
  d.Raw(extra).End();
  d.Node(4, 0, -1, 9).End().Node(5, 0.87, 0.5, 17).End().Node(6, -0.87, 0.5, 35).End();
  d.Bond(7, 3, 4, 1, display).Bond(8, 3, 5).Bond(9, 3, 6).End().End().End();
  return d.Bytes();
}

TEST(CDXRead, WedgesAndCIPLabelsGiveAtomStereo) {
  KxMol wedge(1), hash(1), r(1), s(1), plain(1);
  ASSERT_TRUE(Read(Centre(6), *wedge));
  ASSERT_TRUE(Read(Centre(3), *hash));
  ASSERT_TRUE(Read(Centre(0, 2), *r));
  ASSERT_TRUE(Read(Centre(0, 3), *s));
  ASSERT_TRUE(Read(Centre(0, 4), *plain));
  EXPECT_NE(Smiles(*wedge).find('@'), std::string::npos);
  EXPECT_NE(Smiles(*wedge), Smiles(*hash));
  EXPECT_NE(Smiles(*r), Smiles(*s));
  EXPECT_EQ(Smiles(*plain), "C(F)(Cl)Br");
  EXPECT_FALSE(AtomsOf(*r)[0]->HasData("CDX_CIP_Stereo"));
  EXPECT_EQ(Smiles(*r), Canonical("F[C@H](Cl)Br")) << "R";

  // A drawing whose centre has stereo but no marks gets marks on writing.
  for (KxBondBase* bond : BondsOf(*r)) bond->DeleteData(KxBondMarkTag);
  KxMol back(1);
  ASSERT_TRUE(Read(WriteCDX(*r), *back));
  EXPECT_EQ(Smiles(*back), Smiles(*r));
  EXPECT_EQ(Smiles(*s), Canonical("F[C@@H](Cl)Br")) << "S";
}

TEST(CDXRead, HydrogenDotAndDashMakeMarkedHydrogens) {
  for (const int tag : {0x042E, 0x042F}) {
    KxMol mol(1);
    ASSERT_TRUE(Read(Centre(0, -1, I16(tag) + I16(0)), *mol));
    ASSERT_EQ(mol->NumAtoms(), 5u);
    const KxBondBase* hBond = nullptr;
    for (KxBondBase* bond : BondsOf(*mol))
      if (bond->GetEnd()->GetAtomicNum() == 1) hBond = bond;
    ASSERT_NE(hBond, nullptr);
    EXPECT_EQ(KxGetBondMark(*hBond), tag == 0x042E ? KxBondMark::Wedge : KxBondMark::Hash);
    EXPECT_EQ(hBond->GetIntType(), 1u);
  }
}

TEST(CDXRead, CIPLabelsStopCisTransFromCoordinates) {
  // F/C=C/F drawn trans, with and without a CIP label on a third atom.
  const auto doc = [](bool cip) {
    Doc d;
    d.Obj(0x8001, 1).Obj(0x8003, 2);
    d.Node(3, 0, 0, 9).End().Node(4, 1, 0).End().Node(5, 1.5, 0.87).End().Node(6, 2.5, 0.87, 9).End();
    d.Node(7, 5, 5);
    if (cip) d.Prop(0x0437, I8(2));
    d.End();
    d.Bond(8, 3, 4).Bond(9, 4, 5, 2).Bond(10, 5, 6).End().End().End();
    return d.Bytes();
  };
  KxMol with(1), without(1);
  ASSERT_TRUE(Read(doc(false), *without));
  ASSERT_TRUE(Read(doc(true), *with));
  EXPECT_EQ(Smiles(*without), Canonical("F/C=C/F.C"));
  EXPECT_EQ(Smiles(*with), Canonical("FC=CF.C"));
}

TEST(CDXRead, WavyDoubleBondStaysUnspecified) {
  Doc d;
  d.Obj(0x8001, 1).Obj(0x8003, 2);
  d.Node(3, 0, 0, 9).End().Node(4, 1, 0).End().Node(5, 1.5, 0.87).End().Node(6, 2.5, 0.87, 9).End();
  d.Bond(8, 3, 4, 1, 8).Bond(9, 4, 5, 2, 8).Bond(10, 5, 6).End().End().End();
  KxMol mol(1);
  ASSERT_TRUE(Read(d.Bytes(), *mol));
  EXPECT_EQ(Smiles(*mol), Canonical("FC=CF"));
  EXPECT_EQ(KxGetBondMark(*BondsOf(*mol)[0]), 0u) << "a wavy single bond has no mark";
  EXPECT_EQ(KxGetBondMark(*BondsOf(*mol)[1]), KxBondMark::DoubleEither);
}

// O-[abbreviation "Et"] where the expansion is C(H3)-C(H2... stated with the
// connection point counted as a hydrogen)-point.
std::string Abbreviation() {
  Doc d;
  d.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0, 8).End();
  d.Node(4, 1, 0).Prop(0x0400, I16(5)).Obj(0x8003, 20);
  d.Obj(0x8004, 21).Prop(0x042B, I16(3)).End();                 // no own position
  d.Node(22, 1, 1).Prop(0x042B, I16(3)).End();                  // stated with the point as a hydrogen
  d.Obj(0x8004, 23).Prop(0x0400, I16(12)).End();                // external connection point
  d.Bond(24, 21, 22).Bond(25, 23, 22).End();                    // the point's first neighbour is 22
  d.Obj(0x8006, 26).Prop(0x0700, Str("Et")).End();              // its label
  d.End();
  d.Bond(5, 3, 4).End().End().End();
  return d.Bytes();
}

TEST(CDXRead, AbbreviationsJoinAtTheirConnectionPoint) {
  KxMol mol(1);
  ASSERT_TRUE(Read(Abbreviation(), *mol));
  EXPECT_EQ(Smiles(*mol), "CCO");
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 3u);
  const auto xyz = Coords(*mol);
  EXPECT_NEAR(xyz[1][0], kBondAngstrom, 1e-6) << "no own position: the abbreviation's";
  EXPECT_EQ(atoms[2]->GetImplicitHCount(), 2u);

  // Without the flavor bit the abbreviation stays as it is drawn.
  KxMol raw(1);
  ASSERT_TRUE(Read(Abbreviation(), *raw, 0x4000));
  EXPECT_EQ(raw->NumAtoms(), 5u);
  EXPECT_EQ(Smiles(*raw), Canonical("*[CH3]C.*O"));
}

TEST(CDXRead, DamagedDocuments) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    unsigned atoms;
  };
  Doc good;
  good.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0).End().Node(4, 1, 0).End().Bond(5, 3, 4).End().End();
  const std::string cut = good.Bytes();  // the document's own closing tag is missing
  Doc shortProp;
  shortProp.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0).Prop(0x0402, I8(8)).Prop(0x0421, I8(1)).End().End().End().End();
  Doc longProp;
  longProp.Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0).Prop(0x0400, std::string(1030, '\0')).End().End().End().End();
  Doc hugeLength;
  hugeLength.Prop(0x0100, "", false).Raw(I16(0x0101) + I16(0xFFFF) + I32(0xFFFFFFF0ll) + "abc");
  Doc fragmentAtTop;
  fragmentAtTop.Obj(0x8003, 2).Node(3, 0, 0).End().End().End();
  Doc deep;
  for (int i = 0; i < 100; ++i) deep.Obj(0x8002, i + 10);
  deep.Obj(0x8003, 2).Node(3, 0, 0).End().End();
  for (int i = 0; i < 100; ++i) deep.End();
  deep.End();
  const Case cases[] = {
      {"cut at the document level: the molecule so far", cut, true, 2},
      {"cut inside the fragment", cut.substr(0, cut.size() - 4), false, 0},
      {"cut inside a node", cut.substr(0, 60), false, 0},
      // Its value is gone, and what follows may be read out of step.
      {"a property shorter than its value", shortProp.Bytes(), false, 0},
      {"a property far longer than its value", longProp.Bytes(), false, 0},
      {"a stated length beyond the input", hugeLength.Bytes(), false, 0},
      // Passed over, so no atom is read: reported as a failed document, as
      // damage that spoils an object's tag would be.
      {"a fragment at the document level", fragmentAtTop.Bytes(), false, 0},
      {"nesting beyond 64 levels is passed over", deep.Bytes(), false, 0},
      {"bad magic", "VjCX" + cut.substr(4), false, 0},
  };
  for (const Case& c : cases) {
    KxMol mol(1);
    kxtest::StderrCapture err;
    EXPECT_EQ(Read(c.bytes, *mol), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.what;
    }
  }
  {
    KxMol mol(1);
    kxtest::StderrCapture err;
    EXPECT_FALSE(Read(shortProp.Bytes(), *mol));
    EXPECT_EQ(err.CountStartingWith("Warning: CDX property 0x0402 before position 62 is 1 bytes long"), 1);
  }
  kxtest::StderrCapture err;
  KxMol mol(1);
  ASSERT_TRUE(Read("VjCD0200" + cut.substr(8), *mol));
  EXPECT_EQ(err.CountStartingWith("Warning: Unrecognized CDX file version number"), 1);
  KxMol none(1);
  kxtest::StderrCapture quiet;
  kxmolistream in;
  ASSERT_TRUE(in.openstring(cut));
  in.GetStream().skip(static_cast<int64_t>(cut.size()));
  EXPECT_FALSE(KxReadCDXFile(in, *none, 0x4001));
  EXPECT_TRUE(quiet.Lines().empty()) << "the end of input is quiet";
}

// The reader keeps its document buffer on the thread for the next read, but
// not the buffer of a large document.
TEST(CDXRead, LargeDocumentBufferIsLetGo) {
  Doc d;
  d.Prop(0x0100, std::string(size_t{4} << 20, 'x'), true).Obj(0x8001, 1).Obj(0x8003, 2).Node(3, 0, 0);
  d.End().End().End().End();
  const size_t before = kxtest::HeapInUse();
  {
    KxMol mol(1);
    ASSERT_TRUE(Read(d.Bytes(), *mol));
    EXPECT_EQ(mol->NumAtoms(), 1u);
  }
  EXPECT_LT(kxtest::HeapInUse(), before + (size_t{1} << 20));
}

// Hostile runs of headers whose items run on across the next ones: each
// document is a record of its own, and reading them parses each byte a
// bounded number of times (a document handed on within a cut is parsed to
// no further than the next magic number, or the few a document's items may
// be found to cross), never the rest of the run for every document.
TEST(CDXRead, RunsOfSpoiledHeadersCostLinearWork) {
  constexpr size_t kUnits = 25000;  // of 40 bytes: 1 MB
  const std::string intact = std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(16, '\0');
  // A header (28 bytes), then a property whose length reaches past the
  // next header, to the next property; the last of each block of `block`
  // ends at the document's closing tag.
  const auto run = [&](const std::string& header, size_t block) {
    std::string text;
    for (size_t i = 1; i <= kUnits; ++i) {
      const bool last = i % block == 0 || i == kUnits;
      text += header + I16(0x0100) + I16(last ? 8 : 36) + std::string(8, '\x02');
      if (last) text += I16(0) + std::string(4, '\0');
    }
    return text;
  };
  // A spoiled magic number, no magic number at all in the input.
  const std::string spoiled = std::string("WjCD0100", 8) + std::string(20, '\x01');
  // The magic number without a header's shape (no byte-order mark, no
  // reserved zero bytes): a start unless the items before cross it.
  const std::string shapeless = std::string("VjCD0100abcd", 12) + std::string(16, '\x01');
  const struct {
    const char* what;
    std::string bytes;
    size_t records;
    uint64_t parsedPerByte;
  } cases[] = {
      {"no magic number", run(spoiled, kUnits), kUnits, 1},
      {"after an intact header", intact + run(spoiled, kUnits), kUnits + 1, 2},
      {"magic numbers crossed by the items", run(shapeless, kUnits), kUnits, 2},
      // Each block's items end at a closing tag, within the magic numbers a
      // document may cross: each of its documents reads to the block's end.
      {"blocks of crossed magic numbers", run(shapeless, 60), kUnits, 32},
  };
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  for (const auto& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::CDX);
    ASSERT_TRUE(in.openstring(c.bytes));
    const uint64_t before = cdx_internal::CDXParsedBytes();
    size_t records = 0;
    for (; KxMolIStreamHasData(in) && records <= 2 * kUnits; ++records) {
      KxMol mol(1);
      KxReadCDXFile(in, *mol, 0x4001);
    }
    EXPECT_EQ(records, c.records) << c.what;
    EXPECT_LE(cdx_internal::CDXParsedBytes() - before, c.parsedPerByte * c.bytes.size()) << c.what;
  }
}

TEST(CDXRead, ExtremeValuesReadAndWriteBack) {
  Doc d;
  d.Obj(0x8001, 1).Obj(0x8003, 2);
  d.Node(3, 1e4, -1e4, 32767).Prop(0x0420, I16(-1)).Prop(0x0421, I8(-128)).Prop(0x042B, I16(0xFFFF)).End();
  d.Node(4, 0, 0).Prop(0x0420, I16(32767)).End();
  d.Bond(5, 3, 4, 0xFFFF, 0x7FFF).Bond(6, 3, 3).Bond(7, 4, 3).End().End().End();
  KxMol mol(1);
  kxtest::StderrCapture err;
  ASSERT_TRUE(Read(d.Bytes(), *mol));
  ASSERT_EQ(mol->NumBonds(), 1u) << "no bond to itself, no second bond between two atoms";
  const KxAtomBase& atom = *AtomsOf(*mol)[0];
  EXPECT_EQ(atom.GetAtomicNum(), 32767u);
  EXPECT_EQ(atom.GetIsotope(), 0u) << "a negative isotope is ignored";
  EXPECT_EQ(atom.GetFormalCharge(), -128);
  const uint32_t stated = KxSystem::KxGetTagId("CDXAtomNumHydrogens");
  EXPECT_EQ(atom.GetData<unsigned short>(stated), 65535u);
  EXPECT_EQ(BondsOf(*mol)[0]->GetIntType(), 5u);
  Smiles(*mol);
  KxMol back(1);
  ASSERT_TRUE(Read(WriteCDX(*mol), *back));
  EXPECT_EQ(AtomsOf(*back)[0]->GetAtomicNum(), 32767u);
  EXPECT_EQ(AtomsOf(*back)[0]->GetData<unsigned short>(stated), 65535u) << "the stated count is written as it stands";
}

std::unique_ptr<KxMolBase> Drawn(std::string_view text) {
  auto mol = kxtest::BuildMol(text);
  double x = 0;
  for (KxAtomBase* atom : AtomsOf(*mol)) {
    kxtest::PlaceAtom(*mol, atom, x, std::fmod(x, 2.0) * 0.5, 0);
    x += 1.0;
  }
  mol->SetDimension(2);
  KxKekulize(*mol);
  return mol;
}

TEST(CDXWrite, DocumentLayoutAndIds) {
  auto mol = Drawn("CO");
  std::string doc = WriteCDX(*mol);
  ASSERT_GT(doc.size(), 28u);
  EXPECT_EQ(doc.substr(0, 28), std::string("VjCD0100\x04\x03\x02\x01", 12) + std::string(16, '\0'));
  const auto items = Items(doc);
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0].tag, 0x0003);
  EXPECT_EQ(items[0].value, Str("KxChem"));
  EXPECT_EQ(items[1].tag, 0x0805) << "no name property for an empty title";
  EXPECT_EQ(items[1].value, I32(0x001E0000));
  EXPECT_EQ(items[2].tag, 0x8001);
  EXPECT_EQ(items[2].id, 0u);
  EXPECT_EQ(items[3].tag, 0x8003);
  EXPECT_EQ(items[3].id, 1u);
  EXPECT_EQ(FindItem(items, 0x8004, 0)->id, 2u);
  EXPECT_EQ(FindItem(items, 0x8004, 1)->id, 3u);
  EXPECT_EQ(FindItem(items, 0x8005)->id, 4u);
  EXPECT_EQ(FindItem(items, 0x0604)->value, I32(2));
  EXPECT_EQ(FindItem(items, 0x0605)->value, I32(3));
  EXPECT_EQ(FindItem(items, 0x0402)->value, I16(8));
  EXPECT_EQ(doc.substr(doc.size() - 4), I16(0) + I16(0)) << "page and document closed";

  mol->SetTitle("named");
  EXPECT_EQ(Items(WriteCDX(*mol))[1].value, Str("named"));
  // A value of 65535 bytes or more takes the long length form.
  const std::string longText(70000, 't');
  KxSystem::KxSetStringDataByName(*AtomsOf(*mol)[0], "CDX Atom Number", longText);
  const std::string longDoc = WriteCDX(*mol);
  EXPECT_NE(longDoc.find(I16(0x0439) + I16(0xFFFF) + I32(70002) + I16(0)), std::string::npos);
  KxMol longBack(1);
  ASSERT_TRUE(Read(longDoc, *longBack));
  EXPECT_TRUE(KxSystem::KxGetStringDataByName(*AtomsOf(*longBack)[0], "CDX Atom Number") == longText);

  KxMol empty(1);
  kxtest::StderrCapture err;
  EXPECT_EQ(kxtest::WriteToText(KxFormat::CDX, [&](kxmolostream& out) { EXPECT_FALSE(KxWriteCDXFile(out, *empty)); }),
            "");
  EXPECT_EQ(err.CountStartingWith("Warning: KxWriteCDXFile: molecule not written because noatoms were found"), 1);
}

TEST(CDXWrite, HydrogenRule) {
  struct Case {
    const char* mol;
    int atom;
    int hydrogens;  // -1: no property
  } cases[] = {
      {"CO", 0, -1}, {"CO", 1, -1}, {"c1cc[nH]c1", 3, 1}, {"c1ccccc1", 0, -1}, {"C[NH3+]", 1, -1},
      {"C[CH2]", 1, 2}, {"C[NH]", 1, 1}, {"C[O]", 1, 0},
  };
  for (const Case& c : cases) {
    auto mol = Drawn(c.mol);
    KxMol copy(*mol, 1);
    const auto items = Items(WriteCDX(*copy));
    const Item* node = FindItem(items, 0x8004, c.atom);
    ASSERT_NE(node, nullptr);
    const Item* h = nullptr;
    for (const Item* it = node + 1; it < items.data() + items.size() && it->depth > node->depth; ++it)
      if (it->tag == 0x042B) h = it;
    if (c.hydrogens < 0) {
      EXPECT_EQ(h, nullptr) << c.mol << " atom " << c.atom;
    } else {
      ASSERT_NE(h, nullptr) << c.mol << " atom " << c.atom;
      EXPECT_EQ(h->value, I16(c.hydrogens)) << c.mol;
    }
  }
  // A stated count is written as it stands; one of another type as 0.
  auto mol = Drawn("CC");
  AtomsOf(*mol)[0]->SetData<unsigned short>("CDXAtomNumHydrogens", 5);
  AtomsOf(*mol)[1]->SetData<int>("CDXAtomNumHydrogens", 5);
  AtomsOf(*mol)[1]->SetData<int>("CDX Show Query", 1);
  kxtest::StderrCapture err;
  const auto items = Items(WriteCDX(*mol));
  EXPECT_EQ(FindItem(items, 0x042B, 0)->value, I16(5));
  EXPECT_EQ(FindItem(items, 0x042B, 1)->value, I16(0));
  EXPECT_EQ(FindItem(items, 0x043A), nullptr);
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch found when using generic data"), 2);
}

TEST(CDXWrite, BondsAndMarks) {
  auto mol = Drawn("c1ccccc1");
  KxAtomBase* a = AtomsOf(*mol)[0];
  auto extra = Drawn("CC");
  (void)extra;
  std::string doc = WriteCDX(*mol);
  KxMol back(1);
  ASSERT_TRUE(Read(doc, *back));
  std::vector<std::string> orders;
  for (size_t i = 0; i < 6; ++i) orders.push_back(FindItem(Items(doc), 0x0600, static_cast<int>(i))->value);
  EXPECT_NE(std::find(orders.begin(), orders.end(), I16(0x0100)), orders.end());
  EXPECT_NE(std::find(orders.begin(), orders.end(), I16(0x0080)), orders.end());
  for (KxBondBase* bond : BondsOf(*back)) EXPECT_EQ(bond->GetIntType(), 5u);
  EXPECT_EQ(Smiles(*back), "c1ccccc1");
  (void)a;

  struct Case {
    unsigned mark;
    int display;
  } marks[] = {{1, 3}, {2, 6}, {5, 0}, {6, 0}};  // on a single bond
  for (const Case& c : marks) {
    auto m = Drawn("CCO");
    BondsOf(*m)[0]->SetData<unsigned>(KxBondMarkTag, c.mark);
    BondsOf(*m)[0]->SetData<bool>("CDX Show Stereo", true);
    BondsOf(*m)[1]->SetData<bool>("CDX Show Query", false);
    const auto items = Items(WriteCDX(*m));
    ASSERT_NE(FindItem(items, 0x0601), nullptr) << c.mark;
    EXPECT_EQ(FindItem(items, 0x0601)->value, I16(c.display)) << c.mark;
    EXPECT_EQ(FindItem(items, 0x0601, 1), nullptr);
    EXPECT_EQ(FindItem(items, 0x060D)->value, I8(1));
    EXPECT_EQ(FindItem(items, 0x060C), nullptr) << "false flags are not written";
  }

  // A double bond drawn as either (from a molfile, say) stays either: a plain
  // line would read back trans from this drawing.
  auto stilbene = Drawn("FC=CF");
  const double xy[4][3] = {{0, 0, 0}, {1, 0, 0}, {1.5, 0.87, 0}, {2.5, 0.87, 0}};
  for (size_t i = 0; i < 4; ++i) stilbene->SetCoords(AtomsOf(*stilbene)[i], xy[i]);
  BondsOf(*stilbene)[1]->SetData<unsigned>(KxBondMarkTag, KxBondMark::DoubleEither);
  const std::string either = WriteCDX(*stilbene);
  EXPECT_EQ(FindItem(Items(either), 0x0601)->value, I16(8));
  KxMol eitherBack(1);
  ASSERT_TRUE(Read(either, *eitherBack));
  EXPECT_EQ(Smiles(*eitherBack), Canonical("FC=CF"));
  EXPECT_EQ(KxGetBondMark(*BondsOf(*eitherBack)[1]), KxBondMark::DoubleEither);
}

TEST(CDXWrite, CoordinatesAnnotationsAndLimits) {
  // 3D molecules (written without the layout bit) keep x, y, z unmirrored.
  auto mol = Drawn("CO");
  mol->SetDimension(3);
  const double far[3] = {1e9, -1e9, 0.5};
  mol->SetCoords(AtomsOf(*mol)[1], far);
  AtomsOf(*mol)[0]->SetData<std::string>("CDX Atom Number", "");
  AtomsOf(*mol)[0]->SetData<bool>("CDX Show Atom Number", true);
  std::string doc;
  {
    kxmolostream out;
    ASSERT_TRUE(out.openstring(false));
    out.SetFormat(KxFormat::CDX);
    ASSERT_TRUE(KxWriteCDXFile(out, *mol));
    out.GetString(doc);
  }
  const auto items = Items(doc);
  EXPECT_EQ(FindItem(items, 0x0200), nullptr);
  EXPECT_EQ(FindItem(items, 0x0201, 1)->value, I32(INT32_MAX) + I32(INT32_MIN) + I32(32768))
      << "held at the ends of the range";
  EXPECT_EQ(FindItem(items, 0x0439)->value, Str("")) << "an empty atom number is an empty string";
  EXPECT_EQ(FindItem(items, 0x043C)->value, I8(1));
  KxMol back(1);
  ASSERT_TRUE(Read(doc, *back));
  EXPECT_EQ(back->GetDimension(), 3u);
  EXPECT_TRUE(back->GetAtom(KxHasIdx<KxAtomBase>(0))->HasData("CDX Atom Number"));

  // 2D: y is mirrored about the mean on both sides, x scaled by 30 points per 1.54 A.
  auto flat = Drawn("CCO");
  const auto flatItems = Items(WriteCDX(*flat));
  // y is 0, 0.5, 0: the mean is 1/6, computed in single precision.
  const float m = 2.0f * 0.5f / 3.0f;
  const auto units = [](double v) { return I32(static_cast<int32_t>(v * 1276675.3562995454)); };
  EXPECT_EQ(FindItem(flatItems, 0x0200, 0)->value, units(m) + units(0));
  EXPECT_EQ(FindItem(flatItems, 0x0200, 1)->value, units(m - 0.5f) + units(1.0));
}

}  // namespace
}  // namespace KxChem
