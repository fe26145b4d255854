// Fuzz target of the mmCIF writer: any stored block text on a small protein
// is written or refused cleanly, what is written reads back strictly, and
// the block update and the PDB header from the block never crash; the text
// is the one gemmi's own document and writer make.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/cif_block_update.h"
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/graph_mol.h"
#include "system/error_handler.h"

namespace {

void AddResidue(KxChem::KxGraphMolecule& mol, const char* name, int number, const std::vector<const char*>& atoms) {
  KxChem::KxResidue r;
  r.name = name;
  r.residue_number = number;
  r.chain_id = "A";
  double x = number;
  for (const char* atomName : atoms) {
    KxChem::KxAtomBase* atom = mol.NewAtom(atomName[1] == 'N' ? 7u : atomName[1] == 'O' ? 8u : 6u);
    atom->SetName(atomName);
    const double xyz[3] = {x, 0.0, 0.0};
    x += 1.0;
    mol.SetCoords(atom, xyz);
    KxChem::KxAtomSetResidue(*atom, r);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  KxChem::KxGraphMolecule mol;
  mol.SetDimension(3);
  mol.SetTitle("fuzz");
  AddResidue(mol, "ALA", 1, {" N  ", " CA ", " C  ", " O  ", " CB "});
  AddResidue(mol, "GLY", 2, {" N  ", " CA ", " C  ", " O  "});
  KxChem::KxSetCIFBlock(mol, text);
  std::string written;
  const bool ok = KxChem::KxMolToMMCIFText(mol, written, KxChem::KxCIFOptions());
  if (ok) {
    std::vector<KxChem::KxCIFTextBlock> blocks;
    std::string error;
    if (!KxChem::KxReadCIFStrict(written, blocks, error) || blocks.size() != 1) std::abort();
  }
  // The stored loops passed on from the text must give what gemmi's own
  // document and writer give, refusals included.
  std::string reference;
  if (KxChem::KxMolToMMCIFTextThroughGemmi(mol, reference, KxChem::KxCIFOptions()) != ok ||
      (ok && reference != written))
    std::abort();
  KxChem::KxGetPDBHeaderFromCIFBlock(mol);
  KxChem::KxCIFOptions options;
  KxChem::KxSetCIFOption(options, KxChem::KxCIFOptions::kPerceiveChemComp, true);
  KxChem::KxUpdateCIFBlock(mol, options);
  KxChem::KxGetPDBHeaderFromCIFBlock(mol);
  return 0;
}
