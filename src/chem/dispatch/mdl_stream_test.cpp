// Molfiles and InChI lines through the molecule streams and the read dispatch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/mdl_stereo_roundtrip.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/mdl/mdl_test_util.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

TEST(MolfileStreams, SDFileThroughTheReadDispatch) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf.gz").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  KxMol holder(1);
  KxMolBase& mol = *holder;  // one molecule per record
  std::vector<std::string> titles;
  while (KxReadMolecule(in, mol)) {
    titles.emplace_back(mol.GetTitle());
    EXPECT_FALSE(mdltest::SDPairs(mol).empty()) << mol.GetTitle();
  }
  EXPECT_EQ(titles.size(), 16u);
}

TEST(MolfileStreams, WriterOnAMoleculeOutputStream) {
  kxmolostream out;
  ASSERT_TRUE(out.openstring(false));
  ASSERT_TRUE(out.SetFormat(KxFormat::SDF));
  ASSERT_TRUE(out.SetFlavor(KxFormat::SDF, 0x4817));
  KxMol m(1);
  m->NewAtom(6u)->SetImplicitHCount(4);
  KxMDLWriteMolecule(out, *m, 0x4817);
  std::string text;
  out.GetString(text);
  EXPECT_EQ(text,
            "\n  -KxChem-          2D\n\n  1  0  0     0  0  0  0  0  0999 V2000\n"
            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n");

  kxmolistream in;
  ASSERT_TRUE(in.openstring(text + "$$$$\n"));
  in.SetFormat(KxFormat::SDF);
  KxMol back(1);
  ASSERT_TRUE(KxMDLReadMolfile(in, *back));
  EXPECT_EQ(back->NumAtoms(), 1u);
  EXPECT_EQ(mdltest::Atoms(*back)[0]->GetImplicitHCount(), 4u);
}

TEST(MolfileStreams, RealDrawingsKeepTheirStereoThroughWriting) {
  // PDB ligands drawn by another toolkit with wedges: read, written with the
  // marks as read and with marks drawn afresh, and read again.
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const mdltest::StereoRoundTrip r =
      mdltest::CheckStereoRoundTrip(kxtest::DataPath("mdl/rcsb_ligands_2d_300.sdf.gz"));
  EXPECT_EQ(r.records, 300u);
  EXPECT_GT(r.withStereo, 100u);
  EXPECT_GT(r.centres, 300u);
  EXPECT_EQ(r.differAsRead, 0u);
  EXPECT_EQ(r.differRedrawn, 0u);
  for (const std::string& title : r.examples) ADD_FAILURE() << title;
}

TEST(InChIStreams, InChIFilesReadThroughTheMoleculeStream) {
  kxmolistream in;
  ASSERT_TRUE(in.SetFormat(KxFormat::INCHI));
  ASSERT_TRUE(in.openstring(std::string("# two molecules\nInChI=1S/CH4O/c1-2/h2H,1H3 methanol\n"
                                        "InChI=1S/C2H4O2/c1-2/h1H3 broken\n"
                                        "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3 ethanol\n")));
  std::vector<std::string> titles;
  kxtest::StderrCapture err;
  auto newMol = [] { return std::unique_ptr<KxMolBase>(KxNewMolBase(KxMolBaseType::Graph)); };
  for (auto mol = newMol(); KxReadMolecule(in, *mol); mol = newMol()) titles.push_back(mol->GetTitle());
  EXPECT_EQ(titles, (std::vector<std::string>{"methanol", "ethanol"}));
  EXPECT_EQ(err.CountStartingWith("Warning: KxParseInChI failed on 'InChI=1S/C2H4O2/c1-2/h1H3'"), 1);
}

}  // namespace
}  // namespace KxChem
