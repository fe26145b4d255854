#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_internal.h"
#include "chem/inchi/inchi_test_util.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;
using kxtest::BuildMol;
using kxtest::InChIKeyOf;
using kxtest::InChIOf;

TEST(InChIQuick, Methanol) {
  auto mol = BuildMol("CO");
  EXPECT_EQ(InChIOf(*mol), "InChI=1S/CH4O/c1-2/h2H,1H3");
  EXPECT_EQ(InChIKeyOf(*mol), "OKKJLVBELUTLKV-UHFFFAOYSA-N");
}

}  // namespace
}  // namespace KxChem
