#include "chem/perception/hydrogens.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/atom_walk_internal.h"
#include "chem/perception/hydrogen_placement.h"
#include "chem/perception/mol_graph.h"
#include "chem/perception/predicates.h"

namespace KxChem {
namespace {

constinit std::atomic<KxHydrogenNamingFn> namingHook{nullptr};

using perception_internal::KxFindNbr;
using perception_internal::KxScratchArena;
using perception_internal::KxWalkAtoms;
using perception_internal::KxWalkNbrs;

unsigned int HCountOrZero(int n) { return n > 0 ? static_cast<unsigned int>(n) : 0u; }

bool AllNbrsAreCarbonsWithoutDoubleBond(const KxAtomBase& atom) {
  return KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) {
           return !nbr.IsCarbon() || KxAtomHasDoubleBond(nbr);
         }) == nullptr;
}

bool FirstNbrHasDoubleBondToOxygen(const KxAtomBase& atom) {
  const KxAtomBase* first = KxGetFirstNbr(atom);
  return first && KxAtomHasDoubleBondedOxygen(*first);
}

unsigned int ImplicitHCountByElement(const KxAtomBase& atom) {
  const unsigned int z = atom.GetAtomicNum();
  if (z < 6 || z > 52) return 0;
  const int v = static_cast<int>(atom.GetExplicitValence());
  const unsigned int d = atom.GetExplicitDegree();
  switch (z) {
    case 6: {
      // Isocyanide carbon: R-N#C keeps three bonds' worth.
      const KxAtomBase* n = d == 1 ? KxGetTripleBondNbr(atom) : nullptr;
      if (n && n->IsNitrogen() && n->GetExplicitDegree() > 1) return HCountOrZero(3 - v);
      return HCountOrZero(4 - v);
    }
    case 7: {
      if (d == 1) {
        const KxAtomBase* n = KxGetDoubleBondNbr(atom);
        if (n && n->IsNitrogen() && n->GetExplicitValence() == 4) return HCountOrZero(2 - v);  // azide end
      }
      if (!KxAtomHasMultipleBond(atom)) return HCountOrZero(AllNbrsAreCarbonsWithoutDoubleBond(atom) ? 4 - v : 3 - v);
      // The =NH2 end of an amidinium or guanidinium group.
      const KxAtomBase* c = d == 1 ? KxGetDoubleBondNbr(atom) : nullptr;
      if (c && c->IsCarbon() && c->GetExplicitDegree() > 2) return HCountOrZero(4 - v);
      return HCountOrZero(3 - v);
    }
    case 8:
      if (v == 1 && FirstNbrHasDoubleBondToOxygen(atom)) return 0;
      return HCountOrZero(2 - v);
    case 15:
      return HCountOrZero(KxAtomHasMultipleBond(atom) ? 5 - v : 3 - v);
    case 16:
    case 34:
    case 52:
      return HCountOrZero(2 - v);
    default:
      return 0;
  }
}

// A charge read from a file or set by perception says which closed shell
// the atom has: the hydrogens complete it (an [NH+] of three bonds takes
// one, an [O-] of one bond none, a metal ion none). The element rules
// above would give an [O-] its neutral hydrogen and a charged [OH-] a bond
// too many.
unsigned int ChargedHCount(const KxAtomBase& atom) {
  const unsigned int v = atom.GetExplicitValence();
  const int target = KxNextAllowedValence(atom.GetAtomicNum(), atom.GetFormalCharge(), v);
  return target > static_cast<int>(v) ? static_cast<unsigned int>(target) - v : 0;
}

// The isotope counts of KxIsIsotopicHydrogenStereoCenter: some hydrogen
// counted, none of a mass number twice.
bool HydrogensAllDiffer(const KxAtomBase& atom) {
  unsigned int m0 = 0, m1 = 0, m2 = 0, m3 = 0;
  if (!KxCountHydrogenIsotopes(atom, m0, m1, m2, m3)) return false;
  return m0 <= 1 && m1 <= 1 && m2 <= 1 && m3 <= 1 && (m0 | m1 | m2 | m3) != 0;
}

// Cis/trans stereo of a double bond at the parent of a hydrogen about to go,
// read against references that stay. A hydrogen may be the bond's own
// reference at its end (when that end has no heavy neighbour besides the
// partner, as in HDC=C); deleting it would silently move the stored value
// onto another atom.
struct KeptBondStereo {
  KxBondBase* bond;
  KxAtomBase* ref0;
  KxAtomBase* ref1;
  unsigned int value;
};

void SaveDoubleBondStereo(const KxAtomBase& parent, const KxAtomBase& going, std::vector<KeptBondStereo>& kept) {
  kept.clear();
  KxWalkNbrs(parent, [&](KxBondBase& bond, KxAtomBase& partner) {
    if (bond.GetOrder() != 2 || !bond.HasStereoSpecified(KxBondStereoTag)) return;
    KxAtomBase* ref0 = KxFindNbr(parent, [&](const KxBondBase&, const KxAtomBase& nbr) {
      return &nbr != &partner && &nbr != &going;
    });
    KxAtomBase* ref1 = KxGetNbrOtherThan(partner, &parent);
    if (!ref0 || !ref1) return;
    const unsigned int value = bond.GetStereo({ref0, ref1}, KxBondStereoTag);
    if (value != 0) kept.push_back({&bond, ref0, ref1, value});
  });
}

bool AddAtomHydrogens(KxMolBase& mol, KxAtomBase& atom, bool named);

bool AddHydrogensWhere(KxMolBase& mol, bool heteroOnly, bool stereoOnly, bool place3D, bool named = true) {
  std::vector<KxAtomBase*> targets;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    if (atom.GetImplicitHCount() == 0) return;
    if (heteroOnly && !atom.IsHetero()) return;
    if (stereoOnly && !atom.HasStereoSpecified(KxAtomStereoTag)) return;
    targets.push_back(&atom);
  });
  // Atoms are added only after the walk: the molecule's lists must not grow
  // under a live iterator.
  for (KxAtomBase* atom : targets) AddAtomHydrogens(mol, *atom, named);
  if (targets.empty() || !place3D || mol.GetDimension() < 3) return true;
  return KxPlaceHydrogens(mol);
}

}  // namespace

unsigned int KxCalcImplicitHCount(const KxAtomBase& atom) {
  if (KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return nbr.IsHydrogen(); })) return 0;
  if (atom.GetFormalCharge() != 0) return ChargedHCount(atom);
  return ImplicitHCountByElement(atom);
}

namespace {

using GraphAtom = KxAtomTmplt<KxAtomBaseImpl>;
using GraphBond = KxBondTmplt<KxBondBaseImpl>;

// KxCalcImplicitHCount of an atom of a graph molecule, read off the fields
// of the atom, its bonds and neighbours where they alone decide: an atom
// with a hydrogen neighbour, an element that never takes any, a carbon of
// other than one bond. -1 for the rest (and for bond lists with deleted or
// null entries), which the element rules decide.
int GraphHCount(const GraphAtom& atom) {
  const KxAtomBaseImpl& a = atom.GetImpl();
  if (a.deletedBonds != 0) return -1;
  int valence = 0;
  for (const KxBondBase* bond : a.bonds) {
    if (!bond) return -1;
    const KxBondBaseImpl& b = static_cast<const GraphBond*>(bond)->GetImpl();
    const KxAtomBase* nbr = &atom == b.bgn ? b.end : &atom == b.end ? b.bgn : nullptr;
    if (nbr && static_cast<const GraphAtom*>(nbr)->GetImpl().atomicNum == 1) return 0;
    valence += static_cast<int>(b.order);
  }
  if (a.formalCharge != 0) return -1;
  if (a.atomicNum < 6 || a.atomicNum > 52) return 0;
  if (a.atomicNum == 6 && a.bonds.size() != 1) return static_cast<int>(HCountOrZero(4 - valence));
  return -1;
}

}  // namespace

bool KxAssignImplicitHydrogens(KxMolBase& mol) {
  bool changed = false;
  auto assign = [&](auto& atom, unsigned int count) {
    if (count != atom.GetImplicitHCount()) {
      atom.SetImplicitHCount(count);
      changed = true;
    }
  };
  // A graph molecule without deleted atoms: its atom vector in place, and
  // most atoms counted without a virtual call (every read of a structure
  // file runs this over every atom).
  if (mol.GetType() == KxMolTypeHashes::GraphMol) {
    const KxMolStorage& store = static_cast<const KxGraphMolecule&>(mol).GetStorage();
    if (store.GetAtomVector().size() == store.NumAtoms()) {
      for (KxAtomBase* atom : store.GetAtomVector()) {
        auto& own = *static_cast<GraphAtom*>(atom);
        const int count = GraphHCount(own);
        assign(own, count >= 0 ? static_cast<unsigned int>(count) : KxCalcImplicitHCount(own));
      }
      return changed;
    }
  }
  KxWalkAtoms(mol, [&](KxAtomBase& atom) { assign(atom, KxCalcImplicitHCount(atom)); });
  return changed;
}

bool KxAssignStatedNeutralHydrogens(KxMolBase& mol, const std::vector<uint8_t>& neutral) {
  if (neutral.empty()) return false;
  bool changed = false;
  KxWalkAtoms(mol, [&](KxAtomBase& atom) {
    // The element rules guess at a charge for nitrogen and oxygen, and give
    // a halogen without bonds none of its hydrogen (it stands for a halide).
    if (atom.GetIdx() >= neutral.size() || !neutral[atom.GetIdx()] || atom.GetFormalCharge() != 0) return;
    if (!atom.IsNitrogen() && !atom.IsOxygen() && !(atom.IsHalogen() && atom.GetExplicitDegree() == 0)) return;
    const bool hydrogenNbr =
        KxFindNbr(atom, [](const KxBondBase&, const KxAtomBase& nbr) { return nbr.IsHydrogen(); }) != nullptr;
    const unsigned int count = hydrogenNbr ? 0 : ChargedHCount(atom);
    if (count != atom.GetImplicitHCount()) {
      atom.SetImplicitHCount(count);
      changed = true;
    }
  });
  return changed;
}

void KxSetHydrogenNamingHook(KxHydrogenNamingFn fn) { namingHook.store(fn, std::memory_order_release); }

namespace {

bool AddAtomHydrogens(KxMolBase& mol, KxAtomBase& atom, bool named) {
  const unsigned int n = atom.GetImplicitHCount();
  if (n == 0) return true;
  // Copied in double precision, which every coordinate storage (half,
  // float, double) gives back unchanged: the hydrogens must sit exactly on
  // the atom for KxPlaceHydrogens to recognise them.
  double xyz[3];
  mol.GetCoords(&atom, xyz);
  for (unsigned int i = 0; i < n; ++i) {
    KxAtomBase* h = mol.NewAtom(1u);
    mol.SetCoords(h, xyz);
    mol.NewBond(&atom, h, 1);
  }
  atom.SetImplicitHCount(0);
  if (!named) return true;
  if (const KxHydrogenNamingFn name = namingHook.load(std::memory_order_acquire)) name(atom);
  return true;
}

}  // namespace

bool KxAddAtomHydrogens(KxMolBase& mol, KxAtomBase& atom) { return AddAtomHydrogens(mol, atom, true); }

bool KxAddPolarHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D) {
  return AddHydrogensWhere(mol, heteroOnly, false, place3D);
}

bool KxAddUnnamedPolarHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D) {
  return AddHydrogensWhere(mol, heteroOnly, false, place3D, false);
}

bool KxAddExplicitHydrogens(KxMolBase& mol, bool heteroOnly, bool place3D, bool stereoOnly) {
  if (!mol.IsValid()) return false;
  return AddHydrogensWhere(mol, heteroOnly, stereoOnly, place3D);
}

KxAtomBase* KxGetSuppressibleHydrogenParent(const KxAtomBase& h, const KxAtomBase* parent, bool retainPolar,
                                            bool retainStereo, bool retainIsotopes) {
  if (!h.IsHydrogen() || h.GetImplicitHCount() != 0) return nullptr;
  if (retainIsotopes && h.GetIsotope() != 0) return nullptr;
  if (h.GetFormalCharge() != 0 || h.GetExplicitDegree() != 1 || h.GetExplicitValence() != 1) return nullptr;
  if (retainPolar && h.IsPolarHydrogen()) return nullptr;
  KxAtomBase* p = parent ? KxFindNbr(h, [&](const KxBondBase&, const KxAtomBase& nbr) { return &nbr == parent; })
                         : nullptr;
  if (!p) p = KxGetFirstNbr(h);
  if (!p || !retainStereo) return p;
  if (KxIsIsotopicHydrogenStereoCenter(*p) || KxIsIsotopicHydrogenStereoBond(*p)) return nullptr;
  return p;
}

bool KxSuppressHydrogens(KxMolBase& mol, bool retainPolar, bool retainStereo, bool retainIsotopes) {
  if (!mol.IsValid()) return false;
  KxScratchArena arena;
  const unsigned int bound = mol.GetMaxAtomIdx();
  const std::span<unsigned int> count = arena.Array<unsigned int>(bound, 0u);
  const std::span<uint8_t> remove = arena.Array<uint8_t>(bound, 0);
  const std::span<uint8_t> parentHadStereo = arena.Array<uint8_t>(bound, 0);
  const std::span<KxAtomBase*> atoms = arena.Array<KxAtomBase*>(mol.NumAtoms(), nullptr);
  size_t numAtoms = 0;
  bool any = false;
  KxWalkAtoms(mol, [&](KxAtomBase& a) {
    if (numAtoms < atoms.size()) atoms[numAtoms++] = &a;
    const unsigned int ai = a.GetIdx();
    if (ai >= bound) return;
    count[ai] += a.GetImplicitHCount();
    if (count[ai] != 0) return;
    KxAtomBase* p = KxGetSuppressibleHydrogenParent(a, nullptr, retainPolar, retainStereo, retainIsotopes);
    if (!p || p->GetIdx() >= bound) return;
    ++count[p->GetIdx()];
    remove[ai] = 1;
    parentHadStereo[p->GetIdx()] = p->HasStereoSpecified(KxAtomStereoTag);
    any = true;
  });
  if (!any) return false;

  // Deletion only marks atoms, so the list gathered above stays valid.
  std::vector<KxAtomBase*> others;
  std::vector<KeptBondStereo> kept;
  for (size_t k = 0; k < numAtoms; ++k) {
    KxAtomBase* a = atoms[k];
    const unsigned int ai = a->GetIdx();
    if (ai >= bound) continue;
    if (!remove[ai]) {
      a->SetImplicitHCount(count[ai]);
      continue;
    }
    KxAtomBase* p = KxGetFirstNbr(*a);
    unsigned int value = 0;
    others.clear();
    if (p && parentHadStereo[p->GetIdx()]) {
      KxWalkNbrs(*p, [&](KxBondBase&, KxAtomBase& nbr) {
        if (&nbr != a) others.push_back(&nbr);
      });
      if (!others.empty()) {
        others.push_back(a);
        value = p->GetStereo(others, KxAtomStereoTag);
        others.pop_back();
      }
    }
    if (p) SaveDoubleBondStereo(*p, *a, kept);
    mol.DeleteAtom(a);
    // The removed hydrogen goes where an implicit hydrogen stands: last.
    if (value != 0) p->SetStereo(others, KxAtomStereoTag, value);
    for (const KeptBondStereo& b : kept) b.bond->SetStereo({b.ref0, b.ref1}, KxBondStereoTag, b.value);
  }
  return true;
}

bool KxCountHydrogenIsotopes(const KxAtomBase& atom, unsigned int& mass0Count, unsigned int& mass1Count,
                             unsigned int& mass2Count, unsigned int& mass3Count) {
  unsigned int counts[4] = {0, 0, 0, 0};
  KxWalkNbrs(atom, [&](KxBondBase&, KxAtomBase& nbr) {
    const unsigned int mass = nbr.GetIsotope();
    if (nbr.IsHydrogen() && mass < 4) ++counts[mass];
  });
  const bool explicitNatural = counts[0] != 0;
  mass0Count = counts[0] + atom.GetImplicitHCount();
  mass1Count = counts[1];
  mass2Count = counts[2];
  mass3Count = counts[3];
  return mass1Count != 0 || mass2Count != 0 || mass3Count != 0 || explicitNatural;
}

bool KxIsIsotopicHydrogenStereoCenter(const KxAtomBase& atom) {
  if (atom.IsHydrogen() || atom.GetTotalHCount() == 0) return false;
  if (!atom.HasStereoSpecified(KxAnyStereoTag)) return false;
  return HydrogensAllDiffer(atom);
}

bool KxIsIsotopicHydrogenStereoBond(const KxAtomBase& atom) {
  if (atom.IsHydrogen() || atom.GetTotalHCount() == 0) return false;
  bool stereoDouble = false;
  const KxAtomBase* other = nullptr;
  unsigned int hydrogenBonds = 0;
  KxWalkNbrs(atom, [&](KxBondBase& bond, KxAtomBase& nbr) {
    if (bond.GetOrder() == 2 && bond.HasStereoSpecified(KxBondStereoTag)) {
      stereoDouble = true;
      other = &nbr;
    }
    if (bond.GetOrder() == 1 && nbr.IsHydrogen()) ++hydrogenBonds;
  });
  if (!stereoDouble || hydrogenBonds == 0) return false;
  return HydrogensAllDiffer(atom) || HydrogensAllDiffer(*other);
}

bool KxHasHydrogenAtoms(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetAtomicNum() == 1) return true;
  return false;
}

bool KxHasImplicitHydrogens(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().GetImplicitHCount() != 0) return true;
  return false;
}

}  // namespace KxChem
