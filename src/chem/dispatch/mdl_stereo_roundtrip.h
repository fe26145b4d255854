#pragma once
// Test and benchmark helper (no GoogleTest in here): stereo of every record
// of an SD file read, written and read again, once with the marks as read
// and once with the marks drawn afresh from the atom stereo.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/mdl_write.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/stereo_3d.h"
#include "chem/streams/mol_stream.h"
#include "system/byte_stream.h"

namespace KxChem::mdltest {

// Atom stereo against the neighbours by ascending index, and bond stereo
// against the lowest-index other neighbour at each end: the same whatever
// order the bonds were read in.
inline std::vector<std::pair<unsigned, unsigned>> StereoSignature(const KxMolBase& mol) {
  std::vector<std::pair<unsigned, unsigned>> out;
  auto byIdx = [](const KxAtomBase* a, const KxAtomBase* b) { return a->GetIdx() < b->GetIdx(); };
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    if (!atom.HasStereoSpecified(KxAtomStereoTag)) continue;
    std::vector<KxAtomBase*> nbrs;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
    for (; it->IsValid(); it->Next()) nbrs.push_back(it->CurrentPtr());
    std::sort(nbrs.begin(), nbrs.end(), byIdx);
    out.emplace_back(atom.GetIdx(), atom.GetStereo(nbrs, KxAtomStereoTag));
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxBondBase& bond = bonds->Current();
    if (!bond.HasStereoSpecified(KxBondStereoTag)) continue;
    std::vector<KxAtomBase*> refs;
    for (const KxAtomBase* end : {bond.GetBgn(), bond.GetEnd()}) {
      const KxAtomBase* other = end == bond.GetBgn() ? bond.GetEnd() : bond.GetBgn();
      KxAtomBase* best = nullptr;
      const std::unique_ptr<KxIterBase<KxAtomBase>> it(end->GetAtoms());
      for (; it->IsValid(); it->Next())
        if (it->CurrentPtr() != other && (!best || it->Current().GetIdx() < best->GetIdx())) best = it->CurrentPtr();
      refs.push_back(best);
    }
    const unsigned stereo = refs[0] && refs[1] ? bond.GetStereo(refs, KxBondStereoTag) : 0;
    out.emplace_back(0x80000000u | bond.GetIdx(), stereo);
  }
  return out;
}

struct StereoRoundTrip {
  size_t records = 0;
  size_t withStereo = 0;
  size_t centres = 0;
  size_t bondStereo = 0;
  size_t differAsRead = 0;   // written with the marks read
  size_t differRedrawn = 0;  // written with marks drawn afresh
  std::vector<std::string> examples;
};

inline bool ReadBack(const std::string& text, KxMolBase& mol) {
  kxmolistream in;
  if (!in.openstring(text)) return false;
  in.SetFormat(KxFormat::SDF);
  return KxReadMolecule(in, mol);
}

inline std::string WriteSDF(KxMolBase& mol, unsigned flavor) {
  KxPlatform::kxosstream out;
  KxMDLWriteMolecule(KxMDLOutput{out, flavor}, mol, flavor);
  return out.str() + "$$$$\n";
}

// Every record of the SD file at `path` (at most `limit`).
inline StereoRoundTrip CheckStereoRoundTrip(const std::string& path, size_t limit = SIZE_MAX) {
  StereoRoundTrip r;
  kxmolistream in;
  if (!in.open(path.c_str())) return r;
  KxMol mol(1);
  while (r.records < limit && KxReadMolecule(in, *mol)) {
    ++r.records;
    // 3D records carry their atom stereo in the coordinates: perceive it on
    // both sides rather than compare a stereo the reader left unperceived.
    if (mol->GetDimension() == 3) Kx3DToAtomStereo(*mol);
    const auto before = StereoSignature(*mol);
    if (before.empty()) continue;
    ++r.withStereo;
    for (const auto& s : before) ((s.first & 0x80000000u) ? r.bondStereo : r.centres)++;
    for (int redraw = 0; redraw < 2; ++redraw) {
      KxMol copy(*mol, 1);
      unsigned flavor = 0x4817;
      if (redraw) {
        KxMDLPerceiveBondStereo(*copy);
        flavor &= ~0x100u;  // keep the drawing and the fresh marks
      }
      KxMol back(1);
      const bool ok = ReadBack(WriteSDF(*copy, flavor), *back);
      if (ok && back->GetDimension() == 3) Kx3DToAtomStereo(*back);
      if (ok && StereoSignature(*back) == before) continue;
      (redraw ? r.differRedrawn : r.differAsRead)++;
      if (r.examples.size() < 20) r.examples.push_back(std::string(mol->GetTitle()) + (redraw ? " (redrawn)" : ""));
    }
  }
  return r;
}

}  // namespace KxChem::mdltest
