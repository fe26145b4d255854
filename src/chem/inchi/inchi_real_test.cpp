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

// The InChI test sets: isotopes, charges, metals, radicals, stereo, given
// here with their coordinates and wedges. Counted per file: InChIs made
// (wild-card records are refused), read back (allene stereo is refused by
// design), and read back to the same InChI. The few that differ are cases
// where the library decodes an InChI into a structure whose own InChI is
// another: mobile hydrogens and charges placed elsewhere (it says so:
// "Problems/mismatches: Mobile-H( ... Charge(s): Do not match)"), and
// double bonds that are stereogenic only by hydrogen isotopes or only in the
// decoded tautomer, which without coordinates come back undefined ("?").
TEST(InChIRealFiles, InChISampleSetsRoundTrip) {
  struct Case {
    const char* file;
    size_t made, readBack, same;
  };
  for (const Case& c : {Case{"sdf/obabel_Samples.sdf", 38, 37, 35}, Case{"sdf/obabel_SamplesTechMan.sdf", 41, 40, 37}}) {
    const std::string sdf = kxtest::ReadFileBytes(kxtest::DataPath(c.file));
    const auto mols = kxtest::ReadInChITestRecords(sdf);
    size_t made = 0, readBack = 0, same = 0;
    kxtest::StderrCapture err;  // the refusals' warnings
    for (const auto& mol : mols) {
      const std::string first = InChIOf(*mol);
      if (first.empty()) continue;
      ++made;
      auto back = kxtest::MolFromInChI(first);
      if (!back) continue;
      ++readBack;
      if (InChIOf(*back) == first) ++same;
    }
    EXPECT_EQ(made, c.made) << c.file;
    EXPECT_EQ(readBack, c.readBack) << c.file;
    EXPECT_EQ(same, c.same) << c.file;
  }
}

}  // namespace
}  // namespace KxChem
