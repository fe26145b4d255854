// Twin atoms: two atoms of one element on one atom of a residue, which the
// backbone walk and the side-chain patterns tell apart only by their order
// (neighbour order, atom index). The residue's names tell them apart by
// their bonds: the carboxyl's C=O is " O  " and its OH or O- " OXT", as in
// aspartate the C=O is " OD1" and the charged oxygen " OD2", in glutamate
// " OE1" and " OE2", and in arginine the N of the C=N bond is " NH2".
// Programs that read a written file take the residue's double bond from
// these names and the charge from the columns; named the other way round,
// a carboxylate reads back as an oxygen of three bonds, or a charge moves
// to another atom.
#include <cstring>
#include <utility>

#include "chem/biopolymer/residue_perception_internal.h"

namespace KxChem {
namespace residue_perception_internal {

namespace {

struct TwinRule {
  const char* residue;  // null: every residue of a peptide chain
  const char* parent;
  const char* multiple;  // the twin of the multiple bond
  const char* single;
};

constexpr TwinRule kTwinRules[] = {
    {nullptr, " C  ", " O  ", " OXT"},
    {"ASP", " CG ", " OD1", " OD2"},
    {"GLU", " CD ", " OE1", " OE2"},
    {"ARG", " CZ ", " NH2", " NH1"},
};

bool SameResidue(const KxResidueWorkRecord& a, const KxResidueWorkRecord& b) {
  return a.chain == b.chain && a.residueNumber == b.residueNumber && std::strcmp(a.residueName, b.residueName) == 0;
}

bool Named(const KxResidueWorkRecord& r, const char* name) { return std::strncmp(r.atomName, name, 4) == 0; }

// The order of the bond from `parent` to `twin` named `name` in the residue
// of `like`, and the twin; 0 and UINT32_MAX when there is none.
uint32_t TwinOn(const ResidueWork& w, uint32_t parent, const KxResidueWorkRecord& like, const char* name,
                uint32_t& twin) {
  for (const Nbr* n = w.NbrBegin(parent); n != w.NbrEnd(parent); ++n) {
    const KxResidueWorkRecord& r = w.rec[n->idx];
    if (Named(r, name) && SameResidue(r, like)) {
      twin = n->idx;
      return n->order;
    }
  }
  twin = UINT32_MAX;
  return 0;
}

void SwapNames(KxResidueWorkRecord& a, KxResidueWorkRecord& b) {
  std::swap(a.pdbIndex, b.pdbIndex);
  char name[5];
  std::memcpy(name, a.atomName, 5);
  std::memcpy(a.atomName, b.atomName, 5);
  std::memcpy(b.atomName, name, 5);
}

}  // namespace

void KxNameTwinsByTheirBonds(ResidueWork& w) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t single = atom->GetIdx();
    const KxResidueWorkRecord& r = w.rec[single];
    if (r.chain == 0 || r.pdbIndex == 0) continue;
    for (const TwinRule& rule : kTwinRules) {
      if (!Named(r, rule.single) || (rule.residue && std::strcmp(r.residueName, rule.residue) != 0)) continue;
      for (const Nbr* p = w.NbrBegin(single); p != w.NbrEnd(single); ++p) {
        if (!Named(w.rec[p->idx], rule.parent) || !SameResidue(w.rec[p->idx], r)) continue;
        uint32_t twin = UINT32_MAX;
        const uint32_t twinOrder = TwinOn(w, p->idx, r, rule.multiple, twin);
        // Where both bonds are alike (no orders, or written delocalised)
        // the order of the walk stands.
        if (twin != UINT32_MAX && p->order >= 2 && twinOrder < 2) SwapNames(w.rec[single], w.rec[twin]);
        break;
      }
      break;
    }
  }
}

}  // namespace residue_perception_internal
}  // namespace KxChem
