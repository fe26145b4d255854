// Residue perception on molecules built from SMILES and on real PDB files
// stripped of their residue records.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<KxAtomBase*> AtomsOf(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

// One line per atom: "name|residue|number|chain".
std::vector<std::string> Labels(const KxMolBase& mol) {
  std::vector<std::string> out;
  for (KxAtomBase* a : AtomsOf(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    out.push_back(std::string(a->GetName()) + "|" + r.name + "|" + std::to_string(r.residue_number) + "|" +
                  r.chain_id);
  }
  return out;
}

TEST(ResiduePerception, Dump) {
  for (const char* smi : {"NCC(=O)NC(C)C(=O)NC(CO)C(=O)O", "CC(=O)NC(C)C(=O)NC", "OCC(O)CO.O.O.[Na+]"}) {
    KxGraphMol mol;
    ASSERT_TRUE(KxSmilesToMol(*mol, smi));
    KxPerceiveResidues(*mol, 0);
    for (auto& l : Labels(*mol)) std::printf("%s\n", l.c_str());
    std::printf("--\n");
  }
}

}  // namespace
}  // namespace KxChem
