// Molfiles through the molecule streams and the read dispatch.
#include <gtest/gtest.h>

#include "chem/formats/mdl/mdl_test_util.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/read_dispatch.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

// Reads a gzip-compressed SD file through the generic molecule input stream. The stream must open
// it and report SDF. Sixteen records must come back, each titled and each carrying at least one SD
// data pair.
TEST(MolfileStreams, SDFileThroughTheReadDispatch) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("sdf/rdkit_NCI_aids_few.sdf.gz").c_str()));
  EXPECT_EQ(in.GetFormat(), KxFormat::SDF);
  KxMol holder(1);
  KxMolBase& mol = *holder;  // one molecule per record
  std::vector<std::string> titles;
  // The same molecule is refilled for every record. The loop stops as soon as KxReadMolecule
  // returns false, so the count of 16 also shows that no record before the last one failed.
  while (KxReadMolecule(in, mol)) {
    titles.emplace_back(mol.GetTitle());
    EXPECT_FALSE(mdltest::SDPairs(mol).empty()) << mol.GetTitle();
  }
  EXPECT_EQ(titles.size(), 16u);
}

// Writes one carbon with four implicit hydrogens to an in-memory SDF stream and compares the exact
// text. That text is a blank title, the program line, a blank comment line, a counts line for 1
// atom and 0 bonds, and an atom line at 0,0,0. It then reads the text back.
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
  // "$$$$" is appended so the reader meets a complete SD record. The round trip must give back one
  // atom with an implicit hydrogen count of 4.
  ASSERT_TRUE(in.openstring(text + "$$$$\n"));
  in.SetFormat(KxFormat::SDF);
  KxMol back(1);
  ASSERT_TRUE(KxMDLReadMolfile(in, *back));
  EXPECT_EQ(back->NumAtoms(), 1u);
  EXPECT_EQ(mdltest::Atoms(*back)[0]->GetImplicitHCount(), 4u);
}

}  // namespace
}  // namespace KxChem
