// The PDB side of bench/pdb_conect_peers.py without Python: every record of
// a framed input (as that script writes it: per record a line with the
// byte count, then the record's bytes) read with the default read of its
// format, written as PDB with the default flavour, and that PDB read back
// with the default PDB read. Per record the output holds a line
// "record SMILES<TAB>read SMILES<TAB>byte count", then the PDB bytes; each
// SMILES is the canonical (aromatic) one without stereo and isotopes, empty when
// nothing was read. bench/pdb_conect_peers.py builds it against the
// headers and library of each build it compares, so it keeps to calls
// every one of them has.
//
//   pdb_conect_write FORMAT IN OUT      (FORMAT: sdf or mol2)
#include <cstdio>
#include <fstream>
#include <string>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pdb_conect_write FORMAT IN OUT\n");
    return 2;
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const unsigned int format = std::string(argv[1]) == "mol2" ? KxChem::KxFormat::MOL2 : KxChem::KxFormat::SDF;
  const unsigned int pdb = KxChem::KxFormat::PDB;
  std::ifstream in(argv[2], std::ios::binary);
  std::ofstream out(argv[3], std::ios::binary);
  KxChem::KxGraphMol mol, back;
  std::string count, record;
  while (std::getline(in, count)) {
    record.assign(std::stoul(count), '\0');
    in.read(record.data(), static_cast<std::streamsize>(record.size()));
    std::string smiles, read, text;
    if (KxChem::KxReadMolFromBuffer(*mol, format, KxChem::KxDefaultIFlavor(format), false, record) &&
        mol->NumAtoms() != 0) {
      KxChem::KxGenerateSmiles(smiles, *mol, 0x40);
      text = KxChem::KxWriteMolToBuffer(pdb, KxChem::KxDefaultOFlavor(pdb), false, *mol);
      if (KxChem::KxReadMolFromBuffer(*back, pdb, KxChem::KxDefaultIFlavor(pdb), false, text))
        KxChem::KxGenerateSmiles(read, *back, 0x40);
    }
    out << smiles << '\t' << read << '\t' << text.size() << '\n' << text;
  }
  return 0;
}
