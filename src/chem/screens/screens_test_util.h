#pragma once
// Test-only helpers of the screen tests: molecules from SMILES with rings
// and aromaticity perceived, queries from SMARTS, and the real queries and
// ZINC records of the test data.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/perception/rings.h"
#include "chem/query/build_exprs.h"
#include "chem/query/sub_search.h"
#include "chem/screens/screen.h"
#include "chem/screens/screen_creator.h"
#include "chem/smiles/smiles_parser.h"
#include "system/bit_vector.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"
#include "test_support.h"

namespace kxtest_screens {

inline std::unique_ptr<KxChem::KxMolBase> Smiles(const std::string& smiles) {
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxParseSmiles(*mol, smiles, KxChem::KxSmilesParseOptions{});
  KxChem::KxFindRingAtomsAndBonds(*mol);
  return mol;
}

// The query of `smarts`, with ring perception run on the query graph.
inline KxChem::KxQMolHolder Smarts(const std::string& smarts) {
  KxChem::KxQMolHolder q;
  KxChem::KxMakeQMol(q, 1);
  KxChem::KxParseSmarts(*q, smarts.c_str(), 3);
  KxChem::KxFindRingAtomsAndBonds(*q);
  return q;
}

// A query built from the molecule of `smiles` (elements, charges and
// aromaticity; bond orders): its atoms and bonds keep the molecule's
// properties, so patterns can match it as a target.
inline KxChem::KxQMolHolder MolQuery(const std::string& smiles) {
  KxChem::KxQMolHolder q;
  KxChem::KxMakeQMolFromMol(q, *Smiles(smiles), 1);
  q->BuildExpressions(KxChem::KxExprOpts::DefaultAtoms, KxChem::KxExprOpts::DefaultBonds);
  return q;
}

// The element set of the atomic numbers `elements`.
inline KxSystem::KxBitVector ElementSet(std::initializer_list<uint32_t> elements) {
  KxSystem::KxBitVector s(118);
  for (uint32_t z : elements) s.SetBit(z);
  return s;
}

// The screens `creator` makes of the molecule of `smiles` and of the query
// of `smarts`, each expected to be made.
inline KxChem::KxSubSearchScreen MoleculeScreenOf(const KxChem::KxSubSearchScreenCreatorBase& creator,
                                                  const std::string& smiles) {
  KxChem::KxSubSearchScreen screen;
  EXPECT_TRUE(KxChem::KxMakeMoleculeScreenOf(creator, screen, *Smiles(smiles))) << smiles;
  return screen;
}
inline KxChem::KxSubSearchScreen QueryScreenOf(const KxChem::KxSubSearchScreenCreatorBase& creator,
                                               const std::string& smarts) {
  KxChem::KxSubSearchScreen screen;
  EXPECT_TRUE(KxChem::KxMakeQueryScreenOf(creator, screen, *Smarts(smarts), nullptr)) << smarts;
  return screen;
}

// The SMARTS of tests/data/smarts/patterns.txt, in file order.
inline std::vector<std::string> PatternSmarts() {
  std::ifstream in(kxtest::DataPath("smarts/patterns.txt"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

// The first `n` records of tests/data/python/zinc_300.sdf.gz, as read
// (canonical_rank_test_util.cpp must be linked).
inline std::vector<std::unique_ptr<KxChem::KxMolBase>> ZincRecords(size_t n) {
  const std::string path = kxtest::DataPath("python/zinc_300.sdf.gz");
  KxPlatform::kxigzstream in(new KxPlatform::kxifstream(path.c_str()), true);
  std::string text;
  char buf[1 << 16];
  for (size_t got; (got = in.read(buf, sizeof buf)) > 0;) text.append(buf, got);
  return kxtest::ReadV2000Records(text, n);
}

// The heap left in use by screening `mol` with a creator of type `Creator`
// made and dropped again and again (as a service does), after a few rounds
// have set up what the thread keeps for good and malloc's own caches have
// settled (they hold a few hundred freed bytes that count as in use);
// SIZE_MAX when a screen was not made.
template <class Creator>
size_t HeapLeftByCreatorsMadeAndDropped(const KxChem::KxMolBase& mol) {
  bool made = true;
  const auto round = [&] {
    const Creator creator;
    KxChem::KxSubSearchScreen screen;
    made = creator.MakeMoleculeScreen(screen, mol) && made;
  };
  for (int i = 0; i < 10; ++i) round();
  const size_t before = kxtest::HeapInUse();
  for (int i = 0; i < 30; ++i) round();
  const size_t after = kxtest::HeapInUse();
  if (!made) return SIZE_MAX;
  return after > before ? after - before : 0;
}

}  // namespace kxtest_screens
