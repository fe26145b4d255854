// InChI on real files: reference keys of PDB ligands, and the round trip
// molecule -> InChI -> molecule -> InChI over ZINC records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::InChIOf;

// Records whose InChI the library cannot rebuild exactly: it decodes the
// mobile-hydrogen form into a tautomer with one more stereogenic double bond
// (its own message: "Mobile-H( Stereobonds/cumulenes: Extra undefined)"),
// which then comes back undefined. The second InChI is the first plus this.
struct KnownDifference {
  const char* title;
  const char* added;
};
constexpr KnownDifference kLibraryRebuildDifferences[] = {{"ZINC35614474", ",15-12?"}};

// Every molecule's InChI, then that InChI read back and written again.
// Returns the number of InChIs made; failures are test failures naming the
// record.
size_t ExpectInChIRoundTrips(const std::vector<std::unique_ptr<KxMolBase>>& mols) {
  size_t made = 0;
  for (const auto& mol : mols) {
    const std::string first = InChIOf(*mol);
    if (first.empty()) {
      ADD_FAILURE() << "no InChI for " << mol->GetTitle();
      continue;
    }
    ++made;
    auto back = kxtest::MolFromInChI(first);
    if (!back) {
      ADD_FAILURE() << "InChI not read back: " << mol->GetTitle() << " " << first;
      continue;
    }
    std::string expected = first;
    for (const KnownDifference& known : kLibraryRebuildDifferences)
      if (std::string(mol->GetTitle()) == known.title) expected += known.added;
    EXPECT_EQ(InChIOf(*back), expected) << mol->GetTitle();
  }
  return made;
}

TEST(InChIRealFiles, ZincSampleRoundTripsThroughInChI) {
  const std::string sdf = kxtest::ReadFileBytes(kxtest::DataPath("inchi/zinc50k_first100.sdf"));
  const auto mols = kxtest::ReadInChITestRecords(sdf);
  ASSERT_EQ(mols.size(), 100u);
  EXPECT_EQ(ExpectInChIRoundTrips(mols), 100u);
}

}  // namespace
}  // namespace KxChem
