#include "chem/formats/cdx/cdx.h"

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

std::string Smiles(const KxMolBase& mol) {
  std::string smi;
  KxMolToCsvSmiles(smi, mol, "test");
  return smi;
}

TEST(CDXRealFiles, Print) {
  for (const char* name : {"obabel_MeCN.cdx", "obabel_acetate.cdx", "obabel_ethanol.cdx", "obabel_molrxnmix.cdx",
                           "rdkit_US08262949-20120911-C00020.CDX", "rdkit_ring-stereo1.cdx", "rdkit_structure_1.cdx",
                           "rdkit_structure_2.cdx", "rdkit_structure_3.cdx", "rdkit_structure_4.cdx",
                           "rdkit_structure_5.cdx"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(std::string("cdx/") + name).c_str()));
    in.SetFormat(KxFormat::CDX);
    KxMol mol(1);
    const bool ok = KxReadMolecule(in, *mol);
    std::printf("%s ok=%d title=%s smi=%s dim=%u\n", name, ok, mol->GetTitle(), Smiles(*mol).c_str(), mol->GetDimension());
  }
}

}  // namespace
}  // namespace KxChem
