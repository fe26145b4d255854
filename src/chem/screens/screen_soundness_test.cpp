// No screen loses a hit: generalised ring queries (ring sizes 3 to 8, a
// hetero atom and other atoms that may or may not be that element) and the
// queries the review found, over heterocycles and over molecules read with
// their hydrogens as atoms, searched as read and as prepared, for all three
// screen types.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/screens/screen_rings.h"
#include "chem/screens/screen_soundness.h"
#include "chem/screens/screens_test_util.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest_screens::Smarts;

std::vector<std::unique_ptr<KxMolBase>> ReadFile(const std::string& relative) {
  std::vector<std::unique_ptr<KxMolBase>> out;
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath(relative).c_str())) << relative;
  for (;;) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    if (!KxReadMolecule(in, *mol)) break;
    out.push_back(std::move(mol));
  }
  EXPECT_FALSE(out.empty()) << relative;
  return out;
}

// The first field of each line of a SMARTS file of the tests.
std::vector<std::string> SmartsLines(const std::string& relative) {
  std::vector<std::string> out;
  std::ifstream in(kxtest::DataPath(relative));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line.substr(0, line.find('\t')));
  EXPECT_FALSE(out.empty()) << relative;
  return out;
}

// Heterocycles of every ring size and hetero element the ring queries ask
// for, the azoles among them.
constexpr const char* kRingMolecules[] = {
    "C1CN1",          "C1CO1",          "C1CS1",           "C1CP1",          "C1CNC1",          "C1COC1",
    "C1CSC1",         "C1CPC1",         "c1cc[nH]c1",      "c1ccoc1",        "c1ccsc1",         "c1cc[pH]c1",
    "c1cn[nH]c1",     "c1c[nH]cn1",     "c1nn[nH]c1",      "c1ncn[nH]1",     "c1nnn[nH]1",      "c1cocn1",
    "c1conc1",        "c1cscn1",        "c1csnc1",         "c1nnco1",        "c1nncs1",         "Cn1nccc1",
    "Cn1ccnc1",       "CC(=O)n1ccnc1",  "CC(=O)n1nccc1",   "C1CCNC1",        "C1CCOC1",         "C1CCSC1",
    "C1CCPC1",        "C1CNNC1",        "C1COCO1",         "c1ccncc1",       "c1cnccn1",        "c1ccnnc1",
    "c1ncncn1",       "c1cc[o+]cc1",    "c1cc[s+]cc1",     "c1ccpcc1",       "C1CCNCC1",        "C1COCCN1",
    "C1CNCCN1",       "C1CCOCC1",       "C1CCSCC1",        "C1CCPCC1",       "c1ccc2[nH]ccc2c1", "c1ccc2ncccc2c1",
    "c1cnc2[nH]cnc2c1", "O=c1cc[nH]cc1", "C1=CC=CNC=C1",   "C1CCNCCC1",      "C1CCOCCC1",       "C1CCSCCC1",
    "C1CCCNCCC1",     "C1CCCOCCC1",     "C1CCCSCCC1",      "C1CCCPCCC1",     "O=C1CCCCCCN1",   "O=C1CCCN1",
    "CN1CCCC1",       "CP1(=O)CCCC1",   "O=S1(=O)CCCC1",   "c1ccc2occc2c1",  "c1ccc2sccc2c1",   "n1c[nH]c2c1ncnc2N",
};

std::vector<std::unique_ptr<KxMolBase>> Molecules() {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  for (const char* s : kRingMolecules) {
    std::unique_ptr<KxMolBase> m(KxNewMolBase(KxMolBaseType::Graph));
    KxParseSmiles(*m, s, KxSmilesParseOptions{});
    m->SetTitle(s);
    mols.push_back(std::move(m));
  }
  // Read with their hydrogens as atoms (2D and 3D records).
  for (const char* f : {"screens/azoles.smi", "screens/ethylamine_H.sdf", "mdl/rdkit_withHs.sdf",
                        "mdl/rdkit_github2285.sdf", "sdf/obabel_Samples.sdf", "sdf/obabel_SamplesTechMan.sdf"})
    for (auto& m : ReadFile(f)) mols.push_back(std::move(m));
  return mols;
}

TEST(ScreenSoundness, RingQueriesAndHydrogenAtomsLoseNoHit) {
  // Stereo and readiness warnings of the real records would drown a failure.
  const kxtest::StderrCapture quiet;
  const auto mols = Molecules();
  std::vector<const KxMolBase*> targets;
  size_t withHydrogenAtoms = 0;
  for (const auto& m : mols) {
    targets.push_back(m.get());
    std::unique_ptr<KxIterBase<KxAtomBase>> it(m->GetAtoms());
    bool h = false;
    for (; it->IsValid() && !h; it->Next()) h = it->Current().GetAtomicNum() == 1;
    withHydrogenAtoms += h;
  }
  ASSERT_GT(withHydrogenAtoms, 30u);

  std::vector<std::string> texts = screen_soundness::RingQueries(5);
  ASSERT_GT(texts.size(), 1500u);
  for (const char* f : {"screens/azole_queries.smarts", "screens/ring_queries.smarts",
                        "screens/explicitH_queries.smarts"})
    for (const std::string& s : SmartsLines(f)) texts.push_back(s);
  std::vector<KxQMolHolder> holders;
  std::vector<const KxQMolBase*> queries;
  for (const std::string& t : texts) {
    holders.push_back(Smarts(t));
    queries.push_back(holders.back().get());
  }
  // Queries built from the molecules themselves: the ones the molecule
  // screen takes.
  for (const char* s : kRingMolecules) {
    texts.push_back(std::string("molecule ") + s);
    holders.push_back(kxtest_screens::MolQuery(s));
    queries.push_back(holders.back().get());
  }

  for (uint32_t type = 1; type <= 3; ++type) {
    SCOPED_TRACE("screen type " + std::to_string(type));
    const KxSubSearchScreenCreatorBase& creator = *KxSubSearchScreenRegistry::Instance().FindCreator(type);
    const auto screened = screen_soundness::Screened(creator, targets);
    const screen_soundness::Outcome o = screen_soundness::Check(creator, screened, queries, texts);
    EXPECT_EQ(o.falseNegatives, 0u);
    for (const std::string& e : o.examples) ADD_FAILURE() << e;
    // Not vacuous: queries are screened and match.
    EXPECT_GT(o.accepted, type == 3 ? 1500u : 10u);
    EXPECT_GT(o.matches, type == 3 ? 3000u : 100u);
  }
}

// "Exactly k atoms of E" holds for every matching molecule only when each
// other ring atom rules E out; atoms that require E are a lower bound where
// another atom may be E as well.
TEST(ScreenSoundness, ExactElementCountOnlyWhereOtherAtomsRuleTheElementOut) {
  struct Row {
    const char* smarts;
    uint32_t exactlyOneN;
  };
  const Row rows[] = {
      {"n1cccc1", 1},         {"[nH]1cccc1", 1},      {"n1c[c,o]cc1", 1},     {"n1cscc1", 1},
      {"n1aaaa1", 0},         {"[nH]1aaaa1", 0},      {"n1****1", 0},         {"n1[n,c][n,c][n,c][n,c]1", 0},
      {"n1[c,n]ccc1", 0},     {"Cn1[n,c]ccc1", 0},    {"[n]1[#6,#7]ccc1", 0}, {"[#7]1:*:*:*:*:1", 0},
      {"n1nccc1", 0},         {"c1ccsc1", 0},
  };
  for (const Row& r : rows) {
    KxQMolHolder q = Smarts(r.smarts);
    for (uint32_t type = 1; type <= 3; ++type) {
      const KxSubSearchScreenCreatorBase& creator = *KxSubSearchScreenRegistry::Instance().FindCreator(type);
      std::unique_ptr<KxQMolBase> copy(q->CreateCopy());
      creator.PrepareQuery(*copy);
      // The MDL screen counts no aromatic ring of these queries at all.
      const uint32_t expected = type == KxMDLScreenTypeId ? 0 : r.exactlyOneN;
      EXPECT_EQ(KxScreenQueryCountAromaticRingsExactElement(*copy, 5, 7, 1, type), expected)
          << r.smarts << ", type " << type;
    }
  }
}

}  // namespace
}  // namespace KxChem
