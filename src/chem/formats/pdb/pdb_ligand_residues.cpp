#include "chem/formats/pdb/pdb_ligand_residues.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chem/biopolymer/residue.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// A residue as the PDB columns tell it: the name plays no part, since
// perception gives the atoms it could not place another name under the
// same number.
using ResidueKey = std::tuple<int32_t, std::string, int32_t, char>;

ResidueKey KeyOf(const KxResidue& r) {
  return {r.model_number, r.chain_id, r.residue_number, r.insertion_code};
}

struct ResidueState {
  bool standard = false;  // holds atoms of a standard residue
  bool hetero = false;    // holds hetero atoms
  bool linked = false;    // bonded to another residue that stays standard
};

}  // namespace

size_t KxPDBMarkLigandResidues(KxMolBase& mol) {
  std::map<ResidueKey, uint32_t> index;
  std::vector<ResidueState> residues;
  std::vector<uint32_t> of(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, UINT32_MAX);
  bool anyStandard = false;
  ResidueKey lastKey;
  uint32_t last = 0;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (!KxHasResidue(atom) || atom.GetIdx() >= of.size()) continue;
    const KxResidue& r = KxAtomGetResidue(atom);
    // Perception orders the atoms by residue: most atoms are of the last
    // residue looked up.
    ResidueKey key = KeyOf(r);
    if (residues.empty() || key != lastKey) {
      const auto found = index.try_emplace(key, static_cast<uint32_t>(residues.size()));
      if (found.second) residues.emplace_back();
      last = found.first->second;
      lastKey = std::move(key);
    }
    of[atom.GetIdx()] = last;
    (r.hetero ? residues[last].hetero : residues[last].standard) = true;
    anyStandard = anyStandard || !r.hetero;
  }
  if (!anyStandard) return 0;
  auto stays = [&residues](uint32_t i) { return residues[i].standard && !residues[i].hetero; };
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const KxAtomBase* x = b->Current().GetBgn();
    const KxAtomBase* y = b->Current().GetEnd();
    if (!x || !y || x->GetIdx() >= of.size() || y->GetIdx() >= of.size()) continue;
    const uint32_t i = of[x->GetIdx()], j = of[y->GetIdx()];
    if (i == UINT32_MAX || j == UINT32_MAX || i == j || !stays(i) || !stays(j)) continue;
    residues[i].linked = residues[j].linked = true;
  }
  size_t changed = 0;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    if (atom.GetIdx() >= of.size() || of[atom.GetIdx()] == UINT32_MAX) continue;
    const ResidueState& s = residues[of[atom.GetIdx()]];
    if (KxAtomGetResidue(atom).hetero || (stays(of[atom.GetIdx()]) && s.linked)) continue;
    KxResidue r = KxAtomGetResidue(atom);
    r.hetero = true;
    KxAtomSetResidue(atom, std::move(r));
    ++changed;
  }
  return changed;
}

}  // namespace KxChem
