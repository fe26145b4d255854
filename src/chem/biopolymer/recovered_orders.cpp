#include "chem/biopolymer/recovered_orders.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>

#include "chem/biopolymer/structure_steps.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"

namespace KxChem {

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

bool Stateable(const KxBondBase& b) { return b.GetOrder() >= 2 && b.GetOrder() <= 4; }

// The copy as the reader meets the written file: the bonds of order 1 but
// those stated, no aromatic flags, the coordinates of the written columns,
// no charges, hydrogens or partial charges but those the file holds.
void AsWritten(KxMolBase& copy, bool chargesWritten, const std::vector<uint8_t>& state,
               const std::vector<KxBondBase*>& bondMap, const KxMolBase& mol) {
  KxClearAromaticFlags(copy);
  for (IterPtr<KxBondBase> b(copy.GetBonds()); b->IsValid(); b->Next()) b->Current().SetOrder(1);
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const unsigned int i = b->Current().GetIdx();
    if (i < state.size() && state[i] && bondMap[i]) bondMap[i]->SetOrder(b->Current().GetOrder());
  }
  float xyz[3];
  for (IterPtr<KxAtomBase> a(copy.GetAtoms()); a->IsValid(); a->Next()) {
    KxAtomBase& atom = a->Current();
    if (!chargesWritten || atom.GetFormalCharge() < -9 || atom.GetFormalCharge() > 9) atom.SetFormalCharge(0);
    atom.SetImplicitHCount(0);
    atom.SetPartialCharge(0.0);
    if (!copy.GetCoords(&atom, xyz)) continue;
    for (float& v : xyz) v = static_cast<float>(std::nearbyint(static_cast<double>(v) * 1000.0) / 1000.0);
    copy.SetCoords(&atom, xyz);
  }
}

// The orders, charges and hydrogens a read of the file perceives from 3D,
// as the read dispatch runs its steps. The copy holds every bond, the file
// only those its CONECT records list: the reader goes by the geometry. A
// read of the charge columns takes a nitrogen or oxygen left blank as
// stated neutral.
void PerceiveAsRead(KxMolBase& copy, bool chargesRead) {
  KxStructureSteps steps;
  steps.rings = steps.bondOrders = steps.hydrogens = steps.carbanions = true;
  steps.alwaysGeometry = true;
  std::vector<uint8_t> neutral;
  if (chargesRead) {
    neutral.assign(copy.GetMaxAtomIdx(), 0);
    for (IterPtr<KxAtomBase> a(copy.GetAtoms()); a->IsValid(); a->Next()) {
      const KxAtomBase& atom = a->Current();
      if (atom.GetFormalCharge() == 0 && (atom.IsNitrogen() || atom.IsOxygen()) && atom.GetIdx() < neutral.size())
        neutral[atom.GetIdx()] = 1;
    }
    steps.neutral = &neutral;
  }
  // The orders around a cation that the file states stay written: readers
  // that do not give the cation its group's double bond get them back too.
  steps.statedCations = false;
  KxRunStructureSteps(copy, steps);
}

bool HoldsWrittenCharge(const KxMolBase& mol) {
  for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid(); a->Next()) {
    const int q = a->Current().GetFormalCharge();
    if (q != 0 && q >= -9 && q <= 9) return true;
  }
  return false;
}

// The sum of bond orders: a double bond on another atom shows there (a
// charge or hydrogen that moved follows from it), while a Kekule structure
// other than the molecule's gives every atom the same. Charges and
// hydrogens alone are no CONECT record's to state, and a molecule built
// without hydrogen counts would differ everywhere.
bool SameAtom(const KxAtomBase& a, const KxAtomBase& b) { return a.GetExplicitValence() == b.GetExplicitValence(); }

// The replays of reads of one molecule, each on a fresh copy.
struct ReadReplay {
  const KxMolBase& mol;
  std::vector<KxAtomBase*> atomMap;
  std::vector<KxBondBase*> bondMap;
  KxGraphMol copy;

  explicit ReadReplay(const KxMolBase& m)
      : mol(m), atomMap(m.GetMaxAtomIdx()), bondMap(m.GetMaxBondIdx()) {}

  // Plays the read of the file that states `state`; returns the atoms
  // (by index) that come back with another sum of bond orders.
  std::vector<uint32_t> Differing(bool chargesRead, const std::vector<uint8_t>& state) {
    KxCopyMolWithMaps(copy, mol, atomMap.data(), bondMap.data());
    AsWritten(copy, chargesRead, state, bondMap, mol);
    PerceiveAsRead(copy, chargesRead);
    std::vector<uint32_t> out;
    for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid(); a->Next()) {
      const KxAtomBase& atom = a->Current();
      const KxAtomBase* read = atomMap[atom.GetIdx()];
      if (read && !SameAtom(atom, *read)) out.push_back(atom.GetIdx());
    }
    return out;
  }

  // States the multiple bonds of the atoms that the read gets wrong, round
  // after round while it adds any (a ring whose hydrogen moved needs its
  // second double bond once the first is stated); returns the atoms still
  // wrong.
  std::vector<uint32_t> Settle(bool chargesRead, std::vector<uint8_t>& state) {
    constexpr int kRounds = 4;
    std::vector<uint32_t> wrong;
    for (int round = 0; round < kRounds; ++round) {
      wrong = Differing(chargesRead, state);
      std::vector<uint8_t> isWrong(mol.GetMaxAtomIdx(), 0);
      for (const uint32_t i : wrong) isWrong[i] = 1;
      bool added = false;
      for (IterPtr<KxAtomBase> a(mol.GetAtoms()); a->IsValid(); a->Next()) {
        const KxAtomBase& atom = a->Current();
        if (!isWrong[atom.GetIdx()]) continue;
        for (IterPtr<KxBondBase> b(atom.GetBonds()); b->IsValid(); b->Next()) {
          const KxBondBase& bond = b->Current();
          if (!Stateable(bond) || state[bond.GetIdx()]) continue;
          state[bond.GetIdx()] = 1;
          added = true;
        }
      }
      if (!added) break;
    }
    return wrong;
  }
};

}  // namespace

std::vector<uint8_t> KxBondOrdersToState(const KxMolBase& mol, bool chargesWritten) {
  bool any = false;
  for (IterPtr<KxBondBase> b(mol.GetBonds()); b->IsValid() && !any; b->Next()) any = Stateable(b->Current());
  if (!any) return {};
  std::vector<uint8_t> state(mol.GetMaxBondIdx(), 0);
  ReadReplay replay(mol);
  // A file with charge columns is read with them and without (our default
  // read leaves them unread). The read without them settles first, so that
  // a file whose charge read needs nothing more keeps the bonds it had
  // before charges were written; the bonds the read with them needs are
  // added only where the read without them gets no atom wrong that it got
  // right.
  std::vector<uint32_t> wrong = replay.Settle(false, state);
  if (!chargesWritten || !HoldsWrittenCharge(mol)) return state;
  std::vector<uint8_t> both = state;
  replay.Settle(true, both);
  if (both == state) return state;
  std::vector<uint32_t> now = replay.Differing(false, both);
  std::sort(wrong.begin(), wrong.end());
  std::sort(now.begin(), now.end());
  return std::includes(wrong.begin(), wrong.end(), now.begin(), now.end()) ? both : state;
}

}  // namespace KxChem
