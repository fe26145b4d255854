#pragma once
// Test helper (no GoogleTest in here): one reader or writer call over text
// in memory, and the small molecules the text-format tests share.
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/streams/mol_stream.h"

namespace kxtest {

// `read(stream)` on a molecule input stream over `text` set to `format`;
// false for an empty text, which no stream opens on.
template <class Read>
bool ReadFromText(unsigned format, const std::string& text, Read read) {
  KxChem::kxmolistream in;
  if (!in.openstring(text)) return false;
  in.SetFormat(format);
  return read(in);
}

// What `write(stream)` writes on a molecule output stream set to `format`.
template <class Write>
std::string WriteToText(unsigned format, Write write) {
  KxChem::kxmolostream out;
  if (!out.openstring(false) || !out.SetFormat(format)) return "<no stream>";
  write(out);
  std::string text;
  out.GetString(text);
  return text;
}

inline KxChem::KxAtomBase* AddAtomAt(KxChem::KxMolBase& mol, unsigned atomicNum, double x, double y, double z) {
  KxChem::KxAtomBase* atom = mol.NewAtom(atomicNum);
  const double xyz[3] = {x, y, z};
  mol.SetCoords(atom, xyz);
  return atom;
}

// Water titled "water", oxygen first, in 3D.
inline void MakeWater(KxChem::KxMolBase& mol) {
  mol.SetDimension(3);
  mol.SetTitle("water");
  AddAtomAt(mol, 8, 0.0, 0.0, 0.1173);
  AddAtomAt(mol, 1, 0.0, 0.7572, -0.4692);
  AddAtomAt(mol, 1, 0.0, -0.7572, -0.4692);
}

}  // namespace kxtest
