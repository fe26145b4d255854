#pragma once
// Structures for the tests of this folder: the atom records of a PDB file
// read into a graph molecule with their names and residues (the first model,
// first alternate location), without the format readers, which build on
// this folder. Then the perception steps of a default read.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/rings.h"
#include "test_support.h"

namespace KxChem::structure_testing {

inline unsigned int ElementOf(std::string symbol) {
  std::string s;
  for (const char c : symbol)
    if (std::isalpha(static_cast<unsigned char>(c))) s += c;
  for (unsigned int z = 1; z < 119; ++z) {
    const std::string e = KxGetAtomicSymbol(z);
    if (e.size() == s.size() && std::equal(e.begin(), e.end(), s.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        }))
      return z;
  }
  return 0;
}

// Null when the file cannot be opened.
inline std::unique_ptr<KxMolBase> ReadAtomRecords(const std::string& relative) {
  std::ifstream in(kxtest::DataPath(relative));
  if (!in) return nullptr;
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetDimension(3);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ENDMDL", 0) == 0) break;
    const bool hetero = line.rfind("HETATM", 0) == 0;
    if ((!hetero && line.rfind("ATOM  ", 0) != 0) || line.size() < 54) continue;
    if (line[16] != ' ' && line[16] != 'A') continue;
    const unsigned int z = ElementOf(line.size() >= 78 ? line.substr(76, 2) : line.substr(12, 2));
    KxAtomBase* atom = mol->NewAtom(z);
    atom->SetName(line.substr(12, 4).c_str());
    const double xyz[3] = {std::atof(line.substr(30, 8).c_str()), std::atof(line.substr(38, 8).c_str()),
                           std::atof(line.substr(46, 8).c_str())};
    mol->SetCoords(atom, xyz);
    KxResidue r;
    r.name = line.substr(17, 3);
    r.chain_id = std::string(1, line[21]);
    r.residue_number = std::atoi(line.substr(22, 4).c_str());
    r.insertion_code = line[26];
    r.hetero = hetero;
    KxAtomSetResidue(*atom, r);
  }
  return mol;
}

// Connectivity, rings, bond orders and hydrogen counts, as a default read
// runs them.
inline void PerceiveAsRead(KxMolBase& mol) {
  KxDetermineConnectivity(mol, true);
  KxFindRingAtomsAndBonds(mol);
  KxPerceiveBondOrders(mol);
  KxAssignImplicitHydrogens(mol);
}

// Protein, nucleic-acid and ligand files of tests/data/pdb.
inline const char* const kStructures[] = {"pdb/rdkit_1CRN.pdb", "pdb/biopython_1A8O.pdb", "pdb/gemmi_4oz7.pdb",
                                          "pdb/rdkit_4BNA.pdb", "pdb/gemmi_5moo_header.pdb",
                                          "pdb/biopython_disordered.pdb"};

}  // namespace KxChem::structure_testing
