/*
 * Helpers that build fixed-column ATOM/HETATM lines from AtomLine defaults, read text through
 * Reader (which clears each molecule and sets it to 3D before every KxReadPDBRecords call), and
 * break writer output into lines and record names for checks.
 */
#pragma once
// Helpers of the PDB tests: atom lines in their columns, reading text and
// writing molecules.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/formats/pdb/pdb_write.h"
#include "chem/molecule/graph_mol.h"
#include "system/byte_stream.h"

namespace KxChem::pdbtest {

struct AtomLine {
  int serial = 1;
  const char* name = " CA ";
  const char* residue = "ALA";
  char chain = 'A';
  int number = 1;
  double x = 0, y = 0, z = 0;
  const char* element = " C";
  bool hetero = false;
  char alt = ' ';
  double occupancy = 1.0, bfactor = 10.0;
  char insertion = ' ';
};

// With the defaults this yields "ATOM      1  CA  ALA A   1" and then the fields. %-4s pads the
// name but never cuts it, so a name must already fit its four columns.
inline std::string Atom(const AtomLine& a) {
  char line[96];
  std::snprintf(line, sizeof line, "%s%5d %-4s%c%-3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                a.hetero ? "HETATM" : "ATOM  ", a.serial, a.name, a.alt, a.residue, a.chain, a.number, a.insertion,
                a.x, a.y, a.z, a.occupancy, a.bfactor, a.element);
  return line;
}

// Molecules read from `text` until a call returns false.
struct Reader {
  KxPlatform::kxisstream in;
  unsigned flavor;
  Reader(const std::string& text, unsigned f) : flavor(f) { in.open(text); }
  bool Next(KxMolBase& mol) {
    // Reusing one molecule across Next calls keeps nothing from the previous read.
    mol.Clear();
    mol.SetDimension(3);
    return KxReadPDBRecords(in, mol, flavor);
  }
};

// The result of Next is ignored, so a failed read returns an empty molecule.
inline std::unique_ptr<KxGraphMolecule> ReadOne(const std::string& text, unsigned flavor = 0x16) {
  auto mol = std::make_unique<KxGraphMolecule>();
  Reader r(text, flavor);
  r.Next(*mol);
  return mol;
}

inline std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

// The write's result is ignored: names that do not fit give an empty string.
inline std::string Write(KxMolBase& mol, unsigned flavor) {
  KxPlatform::kxosstream out;
  KxWritePDBFile(out, mol, flavor);
  return out.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // "a\nb" gives {"a", "b"}, and "a\n" gives {"a"}, with no empty last entry.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The record names (columns 1-6, trailing blanks cut) of the lines.
inline std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> out;
  for (std::string line : Lines(text)) {
    // Lines shorter than six characters are kept whole, so "TER" stays "TER".
    line = line.substr(0, 6);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace KxChem::pdbtest
