/*
 * Checks the ring template table, the lookup ladder and template placement, and the ring placement
 * steps of the layout that rely on them. It also checks a ring dictionary filled by hand and the
 * binary record of the dictionary creator options. The table tests parse each key, write it again
 * and compare bond lengths against the stored coordinates. The ladder tests record each key tried
 * through a visitor that never answers. The placement tests build a layout context and read back
 * roots, angles and coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/streams/format_table.h"
#include "chem/layout/layout.h"
#include "chem/layout/layout_internal.h"
#include "chem/layout/layout_test_util.h"
#include "chem/layout/ring_dictionary.h"
#include "chem/layout/ring_templates.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "binaryio/binary_test_util.h"
#include "system/byte_stream.h"
#include "system/error_handler.h"
#include "system/json_data.h"

namespace {

using namespace KxChem;
using KxPlatform::kxisstream;
using KxPlatform::kxosstream;

// Ring builds a test molecule from SMILES, and TemplateAtoms lists its atoms in the order the
// tests index them by.
const auto Ring = kxtest::LayoutMol;
const auto TemplateAtoms = kxtest::LayoutAtoms;

// The table is generated with this toolkit's SMILES writer and canonical
// order: when either changes, keys stop matching and coordinates land on
// the wrong atoms. Rerun src/chem/layout/ring_template_gen.sh then.
TEST(RingTemplates, EveryKeyIsOurCanonicalSmilesOfItsTemplate) {
  // Keeps writer and parser messages quiet while more than two thousand keys are checked.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  ASSERT_GT(kKxRingTemplateCount, 2000u);
  for (uint32_t i = 0; i < kKxRingTemplateCount; ++i) {
    const KxRingTemplateRecord& r = kKxRingTemplates[i];
    if (i > 0) {
      // KxFindRingTemplateIndex's binary search depends on this strict byte-wise order, which also
      // rules out duplicate keys.
      ASSERT_LT(std::strcmp(kKxRingTemplates[i - 1].key, r.key), 0) << "not sorted at " << i;
    }
    const std::string key = r.key;
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    ASSERT_TRUE(KxParseSmiles(*mol, key, KxSmilesParseOptions())) << key;
    KxFindRingAtomsAndBonds(*mol);
    const bool ez = key.find_first_of("/\\") != std::string::npos;
    ASSERT_EQ(KxGenerateSmiles(*mol, ez ? 80 : 64), key) << "record " << i;
    // Canonical order here matches the order KxApplyRingTemplate uses to read the coordinates.
    KxCanonicalOrderAtoms(*mol);
    const auto atoms = TemplateAtoms(*mol);
    ASSERT_LE(r.firstCoord + 2 * atoms.size(), kKxRingTemplateCoordCount) << key;
    std::vector<unsigned> place(mol->GetMaxAtomIdx(), 0);
    for (unsigned k = 0; k < atoms.size(); ++k) place[atoms[k]->GetIdx()] = k;
    const float* X = kKxRingTemplateCoords + r.firstCoord;
    std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds());
    for (; it->IsValid(); it->Next()) {
      const unsigned a = place[it->Current().GetBgnIdx()], b = place[it->Current().GetEndIdx()];
      const double d = std::hypot(X[2 * a] - X[2 * b], X[2 * a + 1] - X[2 * b + 1]);
      // Every template bond must be within 0.21 of unit length, which catches coordinates that
      // have shifted onto the wrong atoms.
      ASSERT_NEAR(d, 1.0, 0.21) << key << " bond " << a << "-" << b;
    }
  }
}

TEST(RingTemplates, FixedRows) {
  // Record 0 has an E/Z key, and an unclosed ring key must not be found.
  EXPECT_EQ(KxFindRingTemplateIndex("C/1/C=C\\C/C=C\\C/C=C1"), 0);
  EXPECT_GE(KxFindRingTemplateIndex("N1NNON1"), 0);
  EXPECT_EQ(KxFindRingTemplateIndex("C1CCCCCC"), -1);
  const int hexane = KxFindRingTemplateIndex("C1CCCCC1");
  ASSERT_GE(hexane, 0);
  // The nitrogen skeleton shares its coordinate block with the carbon hexagon.
  EXPECT_EQ(kKxRingTemplates[KxFindRingTemplateIndex("C1CCNCC1")].firstCoord, kKxRingTemplates[hexane].firstCoord);
  const int8_t* w = kKxRingTemplateWeights + kKxRingTemplates[hexane].firstWeight;
  // The hexagon's weights, in canonical place order: the weight 6 at place 4 draws a single
  // substituent.
  EXPECT_EQ(std::vector<int>(w, w + 6), (std::vector<int>{0, 2, 2, 4, 6, 0}));
  const KxRingTemplateRecord& twelve = kKxRingTemplates[KxFindRingTemplateIndex("C1CCCCCCCCCCC1")];
  const int8_t* w12 = kKxRingTemplateWeights + twelve.firstWeight;
  // In the twelve-ring, -1 weights give a score of -2 and set the low flag bit.
  EXPECT_EQ(std::vector<int>(w12, w12 + 12), (std::vector<int>{-1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, -1}));
  const float* X = kKxRingTemplateCoords + kKxRingTemplates[hexane].firstCoord;
  // X[8] and X[9] are place 4's x and y, the weight-6 vertex.
  EXPECT_FLOAT_EQ(X[8], 0.867f);  // the weight-6 atom: upper right
  EXPECT_FLOAT_EQ(X[9], 0.498f);
}

TEST(RingTemplates, SkeletonKeys) {
  struct Case {
    const char* smiles;
    const char* key;
  } cases[] = {
      {"c1ccccc1", "C1CCCCC1"},          {"C1CCCCC1", "C1CCCCC1"},       {"C1=CCCCC1", "C1CCCCC1"},
      {"c1ccncc1", "C1CCNCC1"},          {"C1CCNCC1", "C1CCNCC1"},       {"c1ccsc1", "C1CCOC1"},
      {"c1ccoc1", "C1CCOC1"},            {"c1ccc2ccccc2c1", "C1CCC2CCCCC2C1"},
      {"c1ccc2[nH]ccc2c1", "C1CCC2C(C1)CCN2"}, {"[n+]1ccccc1", "C1CCNCC1"},
  };
  // Each input must reach the expected key through the whole ladder and get that key's record.
  // Thiophene reaches the furan skeleton because S and O share a class, and the charged nitrogen
  // loses its charge.
  for (const Case& c : cases) {
    auto mol = Ring(c.smiles);
    std::string key;
    const int i = KxLookupRingTemplate(*mol, key);
    EXPECT_EQ(key, c.key) << c.smiles;
    EXPECT_EQ(i, KxFindRingTemplateIndex(c.key)) << c.smiles;
    EXPECT_GE(i, 0) << c.smiles;
  }
}

// The keys tried, in order, for ring systems that need the coarser tries.
TEST(RingTemplates, RetryLadder) {
  struct Case {
    const char* smiles;
    std::vector<std::string> keys;
  } cases[] = {
      {"B1CCCCC1", {"C1CC[Fe]CC1", "C1CC[Fe]CC1", "C1CCCCC1"}},
      {"[SiH2]1CCCC1", {"C1CC[Fe]C1", "C1CC[Fe]C1", "C1CCCC1"}},
      {"C1CSCN1", {"C1COCN1", "C1CCOC1", "C1CCCC1"}},
      {"C1CCNC1", {"C1CCNC1", "C1CCCC1"}},
      {"C1CCCC1", {"C1CCCC1"}},
      {"C1CCCC/C=C/CCCCC1", {"C\\1CCCCC/C=C/CCCC1", "C1CCCCCCCCCCC1"}},
  };
  for (const Case& c : cases) {
    auto mol = Ring(c.smiles);
    std::string key;
    std::vector<std::string> seen;
    // The visitor refuses every key, so the whole ladder is walked and its keys are recorded.
    KxWalkRingTemplateLadder(*mol, key, [&](const std::string& k, const KxMolBase&) {
      seen.push_back(k);
      return -1;
    });
    EXPECT_EQ(seen.size(), c.keys.size()) << c.smiles;
    for (size_t i = 0; i < seen.size() && i < c.keys.size(); ++i) {
      // For E/Z tries only the presence of a slash is checked, not the exact key text.
      if (c.keys[i].find('/') != std::string::npos) {
        EXPECT_NE(seen[i].find('/'), std::string::npos) << c.smiles << " try " << i << ": " << seen[i];
      } else {
        EXPECT_EQ(seen[i], c.keys[i]) << c.smiles << " try " << i;
      }
    }
  }
  // A boron ring still finds the carbon skeleton's template.
  auto boron = Ring("B1CCCCC1");
  std::string key;
  // With a real lookup, the boron ring falls through its [Fe] keys to the carbon hexagon.
  EXPECT_EQ(KxLookupRingTemplate(*boron, key), KxFindRingTemplateIndex("C1CCCCC1"));
}

TEST(RingTemplates, FirstRecordIsReachable) {
  auto mol = Ring("C/1/C=C\\C/C=C\\C/C=C1");
  std::string key;
  // Only the E/Z try can produce record 0's key, and index 0 counts as found.
  EXPECT_EQ(KxLookupRingTemplate(*mol, key), 0) << key;
}

// Toluene: the methyl takes the hexagon's weight-6 vertex (upper right).
TEST(RingTemplates, SubstituentGoesToTheHeaviestVertex) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxSmilesToMol(*mol, "Cc1ccccc1"));
  ASSERT_TRUE(KxGenerate2DCoordinates(*mol, false));
  // Atom 0 is the methyl carbon; atoms 1 to 6 form the ring, and atom 1 carries the methyl.
  const auto a = TemplateAtoms(*mol);
  double cx = 0, cy = 0, p[3];
  // Takes the ring centroid so the test compares offsets, not absolute positions.
  for (int i = 1; i <= 6; ++i) mol->GetCoords(a[i], p), cx += p[0] / 6, cy += p[1] / 6;
  mol->GetCoords(a[1], p);
  // The substituted ring atom must sit where place 4 sits in the template, relative to the ring's
  // centre.
  EXPECT_NEAR(p[0] - cx, 0.867, 0.01);
  EXPECT_NEAR(p[1] - cy, 0.498, 0.01);
}

TEST(RingPlacement, RootRingSystem) {
  struct Case {
    const char* smiles;
    unsigned first, last;  // atoms of the ring system that must give the root
  } cases[] = {
      {"c1ccccc1-c1ccccc1", 0, 5},             // alike: the first one
      {"c1ccccc1-c1ccncc1", 6, 11},            // hetero beats none
      {"c1ccccc1-c1ccco1", 6, 10},
      {"c1ccco1-c1ccncc1", 5, 10},             // nitrogen beats other hetero atoms
      {"c1ccccc1-c1ccc2ccccc2c1", 6, 15},      // more rings
  };
  for (const Case& c : cases) {
    auto mol = Ring(c.smiles);
    KxLayoutContext ctx(*mol);
    KxAssignBondLengths(ctx);
    const KxRingPlacementResult r = KxPlaceRingSystems(ctx, ctx.root, 1.0f, 0.0f, nullptr, false);
    const auto a = TemplateAtoms(*mol);
    const unsigned root = r.root;
    bool inside = false;
    for (unsigned i = c.first; i <= c.last; ++i) inside |= a[i]->GetIdx() == root;
    EXPECT_TRUE(inside) << c.smiles << " root " << root;
    EXPECT_FALSE(r.failed);
  }
}

TEST(RingPlacement, FusionSubstituentsPointAway) {
  // Angular methyl on a decalin fusion carbon.
  auto mol = Ring("CC12CCCCC1CCCC2");
  KxLayoutContext ctx(*mol);
  KxAssignBondLengths(ctx);
  KxPlaceRingSystems(ctx, ctx.root, 1.0f, 0.0f, nullptr, false);
  const auto a = TemplateAtoms(*mol);
  const KxLayoutAtomRecord& r = ctx.atoms[a[1]->GetIdx()];
  EXPECT_EQ(r.shape, 1);
  ASSERT_GE(r.preferred, 0.0f);
  const int partner = ctx.g.NbrIndex(a[1]->GetIdx(), a[6]->GetIdx());
  ASSERT_GE(partner, 0);
  // The preferred direction of the methyl is the bond to the other fusion carbon turned by pi and
  // wrapped into 0..2pi.
  EXPECT_NEAR(std::fmod(r.angles[partner] + kKxPi, kKxTwoPi), r.preferred, 1e-4);
}

// A template whose atoms coincide cannot give angles: the ring system stays
// unplaced (the fallback draws it) and nothing turns into NaN.
TEST(RingPlacement, CoincidentTemplateAtomsLeaveTheSystemUnplaced) {
  auto mol = Ring("C1CC1C");
  KxLayoutContext ctx(*mol);
  KxAssignBondLengths(ctx);
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(*mol, KxMolBaseType::Graph));
  for (KxAtomBase* a : TemplateAtoms(*copy)) {
    // Each copy atom maps to itself, and all of them are put on one point.
    a->SetMapIdx(a->GetIdx());
    const float xyz[3] = {0.5f, 0.5f, 0.0f};
    copy->SetCoords(a, xyz);
  }
  std::vector<uint32_t> place;
  const auto atoms = KxRingCopyAtoms(*copy, place);
  uint32_t root = ctx.root;
  float dx = 1.0f, dy = 0.0f;
  // The call must refuse the geometry and leave the root, the direction and every atom's angles as
  // they were. A negative angle means unset.
  EXPECT_FALSE(KxTakeOverRingGeometry(ctx, atoms, place, true, root, dx, dy));
  EXPECT_EQ(root, ctx.root);
  EXPECT_EQ(dx, 1.0f);
  for (uint32_t a : ctx.g.atomOrder) {
    EXPECT_EQ(ctx.atoms[a].placed, 0);
    for (unsigned k = 0; k < ctx.g.Degree(a); ++k) EXPECT_LT(ctx.atoms[a].angles[k], 0.0f);
  }
}

// The dictionary the toolkit provides starts out not loaded.
TEST(RingDictionary, NotLoaded) { EXPECT_FALSE(KxRingDictionaryIsLoaded(KxGetRingDictionary())); }

// A filled dictionary (nothing in the toolkit fills one) gives a ring system
// the coordinates of the entry under its carbon-skeleton key.
TEST(RingDictionary, FilledDictionaryPlacesARingSystem) {
  std::unique_ptr<KxMolBase> entry(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxSmilesToMol(*entry, "C1CCCC1"));
  double k = 0;
  // Places the five entry atoms on a unit circle at 72-degree steps.
  for (KxAtomBase* a : TemplateAtoms(*entry)) {
    const double xyz[3] = {std::cos(k), std::sin(k), 0.0};
    entry->SetCoords(a, xyz);
    k += kKxTwoPi / 5;
  }
  entry->SetDimension(2);
  const std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, *entry);
  KxRingDictionary dictionary;
  // Fills the dictionary by hand: one key and a one-record SDF database built in memory.
  dictionary.loaded = true;
  dictionary.keys = {"C1CCCC1"};
  ASSERT_TRUE(dictionary.database.OpenBytesForTesting(sdf, {0}));
  dictionary.database.SetParseFormatForTesting(KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF));
  EXPECT_EQ(KxFindRingDictionaryKey(dictionary, "C1CCCC1"), 0);
  EXPECT_EQ(KxFindRingDictionaryKey(dictionary, "C1CCCCC1"), -1);

  // The charged nitrogen ring simplifies to the entry's carbon key, so it takes the pentagon.
  auto ring = Ring("C1CC[NH2+]C1");
  ASSERT_TRUE(KxAssignRingCoordsFromDictionary(dictionary, *ring));
  std::vector<std::pair<double, double>> got;
  for (KxAtomBase* a : TemplateAtoms(*ring)) {
    double xyz[3];
    ring->GetCoords(a, xyz);
    EXPECT_NEAR(std::hypot(xyz[0], xyz[1]), 1.0, 1e-4);
    // Rounding to thousandths before removing duplicates makes five distinct points mean five
    // distinct corners.
    got.emplace_back(std::round(xyz[0] * 1e3), std::round(xyz[1] * 1e3));
    // The tag used while assigning coordinates must not be left on the atoms.
    EXPECT_FALSE(a->HasData("__assigne_ring_coords_atom_tag"));
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(std::unique(got.begin(), got.end()), got.end());  // five distinct corners
  auto other = Ring("C1CCCCC1");
  // A hexagon has no entry, so nothing is assigned.
  EXPECT_FALSE(KxAssignRingCoordsFromDictionary(dictionary, *other));
}

TEST(RingDictionary, OptionsRecord) {
  using namespace KxSystem;
  KxBinaryIOHandler handler;
  kxosstream out;
  ASSERT_TRUE(Kx2DRingDictionaryCreatorOptionsWriteFxn().Write(out, Kx2DRingDictionaryCreatorOptions(), handler));
  const std::string record = out.str();
  ASSERT_GE(record.size(), 4u);
  // The default options end the record as f, t, t, t, one letter per flag.
  EXPECT_EQ(record.substr(record.size() - 4), "fttt");
  EXPECT_NE(record.find("Kx2DRingDictionaryCreatorOptions"), std::string::npos);

  struct Case {
    std::string payload;
    uint64_t length;
    KxBReturn code;
    bool flags[4];
  } cases[] = {
      {"tfxT", 4, KxBSuccess, {true, false, false, false}},  // only a lower-case t is true
      {"tttt", 4, KxBSuccess, {true, true, true, true}},
      {"ttt", 3, KxBIncorrectSize, {false, true, true, true}},  // short: refused, options untouched
      {"", 0, KxBIncorrectSize, {false, true, true, true}},
  };
  for (const Case& c : cases) {
    kxisstream in;
    in.open(c.payload);
    Kx2DRingDictionaryCreatorOptions options;
    EXPECT_EQ(Kx2DRingDictionaryCreatorOptionsReadFxn().Read(in, options, c.length, handler), c.code) << c.payload;
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(options.GetFlag(i), c.flags[i]) << c.payload << " flag " << i;
  }
}

TEST(RingDictionary, OptionsTravelAsGenericData) {
  using namespace KxSystem;
  KxBinaryIOHandler handler;
  kxtest::RegisterGenericDataRecords(handler);
  ASSERT_TRUE(KxBRegisterRingDictionaryOptionFunctors(handler));
  // The options travel as generic data under a named tag, and the test checks that they survive a
  // write and read of the whole container.
  const uint32_t tag = KxGetTagId("layout options");
  Kx2DRingDictionaryCreatorOptions options;
  options.SetFlag(0, true);
  options.SetFlag(2, false);
  KxContainer held;
  held.AddData<Kx2DRingDictionaryCreatorOptions>(tag, options);
  kxosstream out;
  ASSERT_TRUE(KxBWriteObject<KxBase>(out, held, handler));
  const std::string bytes = out.str();
  // The written bytes name the base type and the options type together.
  EXPECT_NE(bytes.find("KxBaseKx2DRingDictionaryCreatorOptions"), std::string::npos);
  kxisstream in;
  in.open(bytes);
  KxContainer back;
  ASSERT_EQ(KxBReadObject<KxBase>(in, back, handler), KxBSuccess);
  ASSERT_TRUE(back.HasData(tag));
  EXPECT_TRUE(back.GetData<Kx2DRingDictionaryCreatorOptions>(tag) == options);
}

}  // namespace
