// CDX documents and ISIS sketches through the read and write dispatch: the
// real CDX files read to their molecules and round-trip through the writer;
// a sketch file is read whole by one call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;

// Writes the molecule through the CSV SMILES writer, so read results and expectations are compared
// in one written form rather than as the literal text.
std::string Smiles(const KxMolBase& mol) {
  std::string smi;
  KxMolToCsvSmiles(smi, mol, "test");
  return smi;
}

// Parses the expected SMILES and passes it through the same writer, so a case's literal may list
// its atoms in any order.
std::string Canonical(const std::string& smiles) {
  KxMol mol(1);
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles)) << smiles;
  return Smiles(*mol);
}

// Writes one molecule through the write dispatch as CDX and returns the bytes as text, which
// ReadFromText can read back.
std::string WriteCDX(KxMolBase& mol) {
  return kxtest::WriteToText(KxFormat::CDX, [&](kxmolostream& out) { KxWriteMolecule(out, mol); });
}

// Each case gives a CDX file, the molecule expected from it and the title expected; an empty title
// means the molecule reads with an empty one.
TEST(CDXFiles, ReadToTheNamedMoleculesAndRoundTrip) {
  struct Case {
    const char* file;
    const char* smiles;
    const char* title;
  } cases[] = {
      {"obabel_MeCN.cdx", "CC#N", ""},
      {"obabel_acetate.cdx", "CC(=O)[O-]", "acetate.cdx"},
      {"obabel_ethanol.cdx", "CCO", "ethanol.cdx"},
      {"obabel_molrxnmix.cdx", "C1CCCCC1.C1CCCCC1.c1ccccc1", "rxn1.cdx"},
      {"rdkit_US08262949-20120911-C00020.CDX", "*(/C(=N\\C)/*)*C", "00040001.cdx"},
      {"rdkit_ring-stereo1.cdx", "C1C[C@H]2CCCC[C@H]2CC1", "ring-stereo1.cdx"},
      {"rdkit_structure_1.cdx", "C1CCCO1", ""},
      {"rdkit_structure_2.cdx", "C1=NCC=C1", ""},
      {"rdkit_structure_3.cdx", "CS(C)=O", ""},
      // No radical is stated in the file: the oxygen gets its hydrogen.
      {"rdkit_structure_4.cdx", "CCO", ""},
      {"rdkit_structure_5.cdx", "c1cc[nH]c1", ""},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(std::string("cdx/") + c.file).c_str()));
    in.SetFormat(KxFormat::CDX);
    KxMol mol(1);
    ASSERT_TRUE(KxReadMolecule(in, *mol)) << c.file;
    EXPECT_EQ(Smiles(*mol), Canonical(c.smiles)) << c.file;
    EXPECT_STREQ(mol->GetTitle(), c.title) << c.file;
    // Every file is a 2D drawing, so the reader must set dimension 2.
    EXPECT_EQ(mol->GetDimension(), 2u) << c.file;
    {
      kxtest::StderrCapture err;
      // The second read at the end of the file must fail without writing anything to stderr.
      EXPECT_FALSE(KxReadMolecule(in, *mol)) << c.file << ": one document per file";
      EXPECT_TRUE(err.Lines().empty()) << c.file << ": the zero padding after the document is no cut header";
    }

    // The file is read again into a new molecule because mol was just handed to a failed read, and
    // readers get a cleared molecule.
    KxMol first(1);
    kxmolistream again_in;
    ASSERT_TRUE(again_in.open(kxtest::DataPath(std::string("cdx/") + c.file).c_str()));
    again_in.SetFormat(KxFormat::CDX);
    ASSERT_TRUE(KxReadMolecule(again_in, *first));
    const std::string written = WriteCDX(*first);
    KxMol again(1);
    ASSERT_TRUE(kxtest::ReadFromText(KxFormat::CDX, written, [&](kxmolistream& s) { return KxReadMolecule(s, *again); }))
        << c.file;
    // The written document read back must give the same SMILES as the first read, so the writer
    // keeps the stereo the reader found.
    EXPECT_EQ(Smiles(*again), Smiles(*first)) << c.file << ": stereo kept";
    EXPECT_STREQ(again->GetTitle(), first->GetTitle());
    // Orientation kept: both sides mirror y.
    const auto before = AtomsOf(*first), after = AtomsOf(*again);
    ASSERT_EQ(before.size(), after.size()) << c.file;
    // Atoms are paired in AtomsOf order, and each coordinate must match to 1e-5.
    for (size_t i = 0; i < before.size(); ++i) {
      double p[3], q[3];
      first->GetCoords(before[i], p);
      again->GetCoords(after[i], q);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], p[k], 1e-5) << c.file << " atom " << i;
    }
  }
}

// The SMILES has no coordinates, so the writer gives each molecule a 2D layout; both tetrahedral
// and double-bond stereo must then be recovered from the document alone.
TEST(CDXFiles, StereoFromSmilesSurvivesTheLayoutAndTheDocument) {
  for (const char* smiles : {"F[C@H](Cl)Br", "F[C@@H](Cl)Br", "C[C@H]1CC[C@@H](O)CC1", "F/C=C/F", "F/C=C\\F"}) {
    KxMol mol(1);
    ASSERT_TRUE(KxSmilesToMol(*mol, smiles));
    const std::string doc = WriteCDX(*mol);
    KxMol back(1);
    ASSERT_TRUE(kxtest::ReadFromText(KxFormat::CDX, doc, [&](kxmolistream& s) { return KxReadMolecule(s, *back); }))
        << smiles;
    EXPECT_EQ(back->GetDimension(), 2u) << smiles;
    EXPECT_EQ(Smiles(*back), Canonical(smiles)) << smiles;
  }
}

// The two files hold one sketch in little- and big-endian byte order; each must read with title
// "drwn" and give the same SMILES, CC=O.
TEST(SKCFiles, OneCallReadsTheWholeSketchInEitherByteOrder) {
  std::vector<std::string> smiles;
  for (const char* name : {"skc/le_ethanol.skc", "skc/be_ethanol.skc"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(name).c_str()));
    in.SetFormat(KxFormat::SKC);
    KxMol mol(1);
    ASSERT_TRUE(KxReadMolecule(in, *mol)) << name;
    EXPECT_STREQ(mol->GetTitle(), "drwn");
    smiles.push_back(Smiles(*mol));
    // Keeps any message from the read past the end out of the test output.
    kxtest::StderrCapture err;
    EXPECT_FALSE(KxReadMolecule(in, *mol)) << name << ": nothing is left";
  }
  EXPECT_EQ(smiles[0], "CC=O");
  EXPECT_EQ(smiles[0], smiles[1]);
}

}  // namespace
}  // namespace KxChem
