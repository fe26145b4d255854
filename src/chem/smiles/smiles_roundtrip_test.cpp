// Written SMILES read back by the parser give the same molecule: the same
// canonical text, atom counts and stereo.
#include <gtest/gtest.h>

#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank_test_util.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_write_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "test_support.h"

namespace {

using KxChem::KxMolBase;

std::unique_ptr<KxMolBase> Parse(const std::string& smi) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  KxChem::KxSmilesParseOptions opts;
  opts.extended = 1;
  if (!KxChem::KxParseSmiles(*mol, smi, opts)) return nullptr;
  kxtest::PrepareForSmiles(*mol);
  return mol;
}

TEST(SmilesRoundTrip, DrugLikeRecordsWithStereo) {
  auto mols = kxtest::ReadV2000Records(kxtest::ReadFileBytes(kxtest::DataPath("smiles_write/zinc_200.sdf")));
  ASSERT_EQ(mols.size(), 200u);
  for (size_t m = 0; m < mols.size(); ++m) {
    KxMolBase& mol = *mols[m];
    kxtest::PrepareForSmiles(mol);
    kxtest::AssignDrawnStereo(mol, m);
    for (unsigned flavour : {KxChem::KxSmilesDefaultFlavor, 0x64u, 0x24u, 0x7Du | 0x80u}) {
      const std::string smi = KxChem::KxGenerateSmiles(mol, flavour);
      auto back = Parse(smi);
      ASSERT_TRUE(back) << smi;
      // The canonical text of the molecule read back is the text of the
      // original: same atoms, bonds, charges and, where written, stereo.
      const unsigned check = (flavour & KxChem::KxSmilesFlavor::AtomStereo) ? KxChem::KxSmilesDefaultFlavor : 0x64u;
      EXPECT_EQ(KxChem::KxGenerateSmiles(*back, check), KxChem::KxGenerateSmiles(mol, check))
          << "record " << m << " flavour " << flavour << ": " << smi;
    }
  }
}

TEST(SmilesRoundTrip, WrittenTextsReadBack) {
  for (const char* smi : {"CCO", "c1ccccc1", "[NH4+]", "[O-2]", "c1cc[nH]c1", "[2H]C", "[CH12]", "C/C=C/C",
                          "C[C@H](N)C(=O)O", "C[C@@H](N)C(=O)O", "F[C@](Cl)(Br)I", "C1CC1.C1CCCCC1", "[Cl-].[Na+]",
                          "[*:123]C", "C&1", "CC>>CO", "C>N>O", "C[C@H](O)[C@@H](C)O |o1:1,&1:4|"}) {
    auto mol = Parse(smi);
    ASSERT_TRUE(mol) << smi;
    const std::string once = KxChem::KxGenerateSmiles(*mol, 0x107D | KxChem::KxSmilesFlavor::AttachmentBonds);
    auto again = Parse(once);
    ASSERT_TRUE(again) << smi << " -> " << once;
    EXPECT_EQ(KxChem::KxGenerateSmiles(*again, 0x107D | KxChem::KxSmilesFlavor::AttachmentBonds), once) << smi;
  }
}

// The canonical text read back gives itself again. Marks that could not be
// read back (a stereo double bond whose other end is a cumulene atom, with
// no single bond for a mark) are not written; readable ones stay; stereo
// that is not written does not decide the atom order.
TEST(SmilesRoundTrip, CanonicalTextIsAFixedPoint) {
  struct Case {
    const char* in;
    bool marks;  // the canonical text keeps direction marks
  } cases[] = {
      {"S/C(C)=N\\=N", false}, {"F/C=C/F", true},   {"F/C=C\\F", true},
      {"C/C=C/C=C/C", true},    {"F/C=C/C#N", true}, {"C/N=N/C", true},
      // Stereo that no mark can express (an end of total degree 4) must not
      // order the atoms either: the text read back has none.
      {"[O-]/N(/O)=C(/CC)CC", false}, {"CC1=C/C(=N(/O)[O-])/C=C(C)C1(C)C", false},
  };
  for (const Case& c : cases) {
    auto mol = Parse(c.in);
    ASSERT_TRUE(mol) << c.in;
    const std::string once = KxChem::KxGenerateSmiles(*mol, KxChem::KxSmilesDefaultFlavor);
    EXPECT_EQ(once.find_first_of("/\\") != std::string::npos, c.marks) << c.in << " -> " << once;
    auto again = Parse(once);
    ASSERT_TRUE(again) << c.in << " -> " << once;
    EXPECT_EQ(KxChem::KxGenerateSmiles(*again, KxChem::KxSmilesDefaultFlavor), once) << c.in;
  }
}

}  // namespace
