// Prints, per record of a molecule file read through the read dispatch (the
// default perception of its format included), every atom's and bond's
// perceived state, every atom's residue record (name, number, insertion
// code, chain, model, fragment, hetero flag, secondary structure) and the
// canonical SMILES with stereo. Speed work on the readers and perception
// must leave this text unchanged:
//   kx_perception_digest zinc50k_2d.sdf.gz | md5sum
#include <cstdio>
#include <memory>
#include <string>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kx_perception_digest FILE\n");
    return 2;
  }
  KxChem::kxmolistream in;
  if (!in.open(argv[1])) return 1;
  std::string line;
  for (unsigned long n = 0;; ++n) {
    KxChem::KxGraphMol mol;
    if (!KxChem::KxReadMolecule(in, *mol)) break;
    line = std::to_string(n) + ' ' + mol->GetTitle() + '\n';
    std::unique_ptr<KxSystem::KxIterBase<KxChem::KxAtomBase>> atoms(mol->GetAtoms());
    for (; atoms->IsValid(); atoms->Next()) {
      const KxChem::KxAtomBase& a = atoms->Current();
      char buf[96];
      std::snprintf(buf, sizeof buf, "a%u %u %d %u %u %d%d%d %u\n", a.GetIdx(), a.GetAtomicNum(),
                    a.GetFormalCharge(), a.GetImplicitHCount(), a.GetIntType(), a.IsAromatic(), a.IsInRing(),
                    a.IsChiral(), a.GetSymmetryClass());
      line += buf;
      if (KxChem::KxHasResidue(a)) {
        const KxChem::KxResidue& r = KxChem::KxAtomGetResidue(a);
        std::snprintf(buf, sizeof buf, "r%u %d %c %d %d %d %d %d ", a.GetIdx(), r.residue_number, r.insertion_code,
                      r.model_number, r.fragment_number, r.hetero, r.secondary_structure, r.serial_number);
        line += buf;
        line += r.name + '|' + r.chain_id + '|' + (a.GetName() ? a.GetName() : "") + '\n';
      }
    }
    std::unique_ptr<KxSystem::KxIterBase<KxChem::KxBondBase>> bonds(mol->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      const KxChem::KxBondBase& b = bonds->Current();
      char buf[96];
      std::snprintf(buf, sizeof buf, "b%u %u %u %u %u %d%d%d\n", b.GetIdx(), b.GetBgnIdx(), b.GetEndIdx(),
                    b.GetOrder(), b.GetIntType(), b.IsAromatic(), b.IsInRing(), b.IsChiral());
      line += buf;
    }
    line += KxChem::KxGenerateSmiles(*mol, KxChem::KxSmilesDefaultFlavor);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
