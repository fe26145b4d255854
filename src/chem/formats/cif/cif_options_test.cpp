/*
 * Checks the option set's title, the name, help text, type and false default of each of the seven
 * parameters, and that a copy made through CreateCopy keeps its own settings.
 */
#include "chem/formats/cif/cif_options.h"

#include <gtest/gtest.h>

#include <memory>

namespace KxChem {
namespace {

TEST(CIFOptions, NamesHelpTextsAndDefaults) {
  const KxCIFOptions options;
  EXPECT_EQ(options.GetTitle(), "MMCIF Writer Options");
  EXPECT_EQ(options.GetNestedCount(), 0u);
  struct Row {
    const char* name;
    const char* brief;
  };
  // The rows repeat the writer's table, so a changed name or help text in the writer fails this
  // test.
  const Row rows[] = {
      {"-perceive_entity", "Option to overwrite CIF entity groups using molecule data."},
      {"-perceive_chem_comp", "Option to overwrite CIF chemical component groups using molecule data."},
      {"-perceive_cell", "Option to overwrite CIF cell groups using data stored on the molecule."},
      {"-perceive_symmetry", "Option to overwrite CIF symmetry groups using data stored on the molecule."},
      {"-perceive_struct",
       "Option to overwrite CIF structre groups using the molecule and data stored on the molecule."},
      {"-perceive_experiment", "Option to overwrite CIF experimental groups using data stored on the molecule."},
      {"-perceive_other", "Option to overwrite all other relevant CIF groups using molecule data."},
  };
  ASSERT_EQ(options.GetParameterCount(), 7u);
  for (size_t i = 0; i < 7; ++i) {
    const KxSystem::KxParameter* p = options.GetParameter(i);
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->GetName(), rows[i].name);
    EXPECT_EQ(p->GetBrief(), rows[i].brief);
    EXPECT_EQ(p->GetTypeName(), "bool");
    EXPECT_FALSE(KxGetCIFOption(options, i)) << rows[i].name;
  }
  // Index 7 is one past the last option and reads as false.
  EXPECT_FALSE(KxGetCIFOption(options, 7));
}

TEST(CIFOptions, CopiesAreIndependent) {
  KxCIFOptions options;
  EXPECT_TRUE(KxSetCIFOption(options, KxCIFOptions::kPerceiveChemComp, true));
  std::unique_ptr<KxSystem::KxOptions> copy(options.CreateCopy());
  // CreateCopy is called through the base type here, and the cast checks that the copy is still a
  // KxCIFOptions.
  auto* cif = dynamic_cast<KxCIFOptions*>(copy.get());
  ASSERT_NE(cif, nullptr);
  // Only index 1, kPerceiveChemComp, was set before copying, so only that option reads true in the
  // copy.
  for (size_t i = 0; i < KxCIFOptions::kCount; ++i) EXPECT_EQ(KxGetCIFOption(*cif, i), i == 1) << i;
  // The last setting wins, and the copy does not follow the original.
  EXPECT_TRUE(KxSetCIFOption(options, KxCIFOptions::kPerceiveChemComp, false));
  EXPECT_FALSE(KxGetCIFOption(options, 1));
  EXPECT_TRUE(KxGetCIFOption(*cif, 1));
  // An index one past the list is refused rather than written.
  EXPECT_FALSE(KxSetCIFOption(options, 7, true));
}

}  // namespace
}  // namespace KxChem
