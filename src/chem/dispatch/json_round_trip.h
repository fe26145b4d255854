#pragma once
// Test and benchmark helper (no GoogleTest in here): molecules read through
// the molecule streams, written as JSON documents and read back, compared
// on everything the document carries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/styles/style_json.h"

namespace KxChem::jsontest {

inline std::vector<KxGraphMol> ReadAll(kxmolistream& in, size_t limit = SIZE_MAX) {
  std::vector<KxGraphMol> mols;
  while (mols.size() < limit) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

inline std::vector<KxGraphMol> ReadText(const std::string& text, unsigned format) {
  kxmolistream in;
  if (!in.openstring(text)) return {};
  in.SetFormat(format);
  return ReadAll(in);
}

// The documents of `mols` in `flavor`, back to back; `refused` counts the
// molecules the writer refused.
inline std::string WriteJSON(const std::vector<KxGraphMol>& mols, unsigned flavor, size_t* refused = nullptr) {
  kxmolostream out;
  if (!out.openstring(false)) return "";
  out.SetFormat(KxFormat::JSON);
  out.SetFlavor(KxFormat::JSON, flavor);
  for (const KxGraphMol& mol : mols)
    if (!KxWriteResultWritten(KxWriteConstMolCopy(out, *mol)) && refused) ++*refused;
  std::string text;
  out.GetString(text);
  return text;
}

inline std::vector<KxAtomBase*> AtomList(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Canonical stereo SMILES of `mol` as the writer sees it: the write
// dispatch perceives stereo from 3D coordinates before writing.
inline std::string WrittenSmiles(const KxMolBase& mol) {
  KxGraphMol copy(mol);
  KxPerceiveStereoFrom3D(*copy, false, "json round trip");
  return KxGenerateSmiles(*copy, KxSmilesDefaultFlavor);
}

inline std::string SDPairs(const KxBase& object) {
  std::string out;
  const std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(object));
  for (; it && it->IsValid(); it->Next()) out += it->Current().tag + "=" + it->Current().value + "\n";
  return out;
}

inline std::string Groups(const KxMolBase& mol) {
  std::string out;
  const std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
  for (; it && it->IsValid(); it->Next())
    out += std::to_string(it->Current().GetGroupType()) + ":" + std::to_string(it->Current().NumAtoms()) + "/" +
           std::to_string(it->Current().NumBonds()) + " ";
  return out;
}

// The first difference between `a` (as read from the source) and `b` (read
// back from its JSON document); "" when they agree. Coordinates agree to the
// five decimals written, in single precision.
inline std::string Difference(const KxMolBase& a, const KxMolBase& b) {
  if (std::string(a.GetTitle()) != b.GetTitle()) return "title";
  if (a.NumAtoms() != b.NumAtoms() || a.NumBonds() != b.NumBonds()) return "atom or bond count";
  const std::string sa = WrittenSmiles(a), sb = WrittenSmiles(b);
  if (sa != sb) return "SMILES " + sa + " / " + sb;
  const auto aa = AtomList(a), ba = AtomList(b);
  for (size_t i = 0; i < aa.size(); ++i) {
    double x[3], y[3];
    a.GetCoords(aa[i], x);
    b.GetCoords(ba[i], y);
    for (int k = 0; k < 3; ++k)
      if (std::fabs(x[k] - y[k]) > 5.1e-6 + 1e-6 * std::fabs(x[k])) return "coordinates of atom " + std::to_string(i);
    const KxResidue &ra = KxAtomGetResidue(*aa[i]), &rb = KxAtomGetResidue(*ba[i]);
    if (KxHasResidue(*aa[i]) != KxHasResidue(*ba[i]) || ra.name != rb.name || ra.residue_number != rb.residue_number ||
        ra.chain_id.substr(0, 1) != rb.chain_id || ra.insertion_code != rb.insertion_code ||
        ra.alternate_location != rb.alternate_location || ra.hetero != rb.hetero ||
        ra.serial_number != rb.serial_number || ra.model_number != rb.model_number ||
        std::fabs(ra.occupancy - rb.occupancy) > 1e-5f || std::fabs(ra.bfactor - rb.bfactor) > 1e-4f)
      return "residue of atom " + std::to_string(i);
    int ua[6] = {}, ub[6] = {};
    if (KxGetAnisouArray(ua, *aa[i]) != KxGetAnisouArray(ub, *ba[i]) || !std::equal(ua, ua + 6, ub))
      return "anisou of atom " + std::to_string(i);
    if (std::string(aa[i]->GetName()) != ba[i]->GetName()) return "name of atom " + std::to_string(i);
  }
  if (Groups(a) != Groups(b)) return "groups " + Groups(a) + "/ " + Groups(b);
  if (SDPairs(a) != SDPairs(b)) return "SD data";
  if (KxStyleListToJSONText(a) != KxStyleListToJSONText(b)) return "styles";
  return "";
}

}  // namespace KxChem::jsontest
