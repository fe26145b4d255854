#pragma once
// State shared by the bond-order rules, their ring step and the bond search.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::bond_orders_internal {

// Snapshots of live atoms and bonds in iteration order, so that rules can
// change or delete bonds while walking them.
std::vector<KxAtomBase*> KxAtomList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxAtomBase& atom);

// hyb: 0 undetermined, 1 linear, 2 trigonal, 3 tetrahedral. unsat: the atom
// still needs a double or triple bond. Both by atom index.
struct OrderState {
  KxMolBase& mol;
  std::vector<uint8_t> hyb;
  std::vector<uint8_t> unsat;

  uint8_t& Hyb(const KxAtomBase* a) { return hyb[a->GetIdx()]; }
  uint8_t& Unsat(const KxAtomBase* a) { return unsat[a->GetIdx()]; }
};

// The ring step: marks 4k+2 five- and six-rings of trigonal atoms aromatic,
// after tautomer and charge repairs.
void KxFindAromaticRings(OrderState& s);

// The atom's first bond (bond-list order) that is not in a ring, or null.
KxBondBase* KxGetExocyclicBond(const KxAtomBase& atom);

// The ring of exactly `size` atoms through an atom that KxRingSizeView's
// AtomRingOfSize gives (the same walk over the same ring bonds in the same
// order, so the same atoms in the same order), read from the atoms' own bond
// lists: nothing is built for the whole molecule beyond two index tables, and
// each question costs what its walk visits. `atoms` are the molecule's live
// atoms in GetAtoms order.
class KxRingWalk {
 public:
  KxRingWalk(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms);
  ~KxRingWalk();
  KxRingWalk(const KxRingWalk&) = delete;
  KxRingWalk& operator=(const KxRingWalk&) = delete;
  // 1 with the ring, 0 without one (`ring` empty); -1 for a question the walk
  // cannot answer as the view would (an atom of another molecule, or bond
  // lists that name a bond twice): the caller asks the view.
  int AtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring);

 private:
  struct Arc {
    uint32_t nbr;
    uint32_t bond;
  };
  struct Frame {
    uint32_t atom, via, remaining, pos;
  };
  // The tables by atom and bond index, kept per thread from one molecule to
  // the next (a large molecule's are let go): filling them again costs
  // less than fresh memory.
  struct Tables {
    bool busy = false;
    std::vector<KxAtomBase*> atomAt;
    std::vector<const KxBondBase*> bondAt;
    std::vector<uint32_t> dist;
    std::vector<uint8_t> mark;
    std::vector<uint32_t> touched;
    std::vector<Frame> frames;
    // Arcs of the atoms asked about: an atom's arcs start at arcFirst[atom]
    // - 1 (0: not read yet).
    std::vector<uint32_t> arcFirst;
    std::vector<uint32_t> arcCount;
    std::vector<Arc> arcs;
  };
  static Tables& TablesFor(std::unique_ptr<Tables>& own);
  // The atom's ring arcs in list order, the ones the view's flat copy holds.
  std::span<const Arc> RingArcs(uint32_t atom);
  void SetDist(uint32_t x, uint32_t d);
  int Enter(uint32_t x, uint32_t remaining, uint32_t size, std::vector<KxAtomBase*>& ring);
  bool Run(uint32_t x, uint32_t via, uint32_t size, std::vector<KxAtomBase*>& ring);
  void Reset();

  const KxMolBase& mol_;
  unsigned int numAtoms_;
  bool usable_ = true;
  std::unique_ptr<Tables> own_;
  Tables& t_;
};

// The code of a two-connected atom from the cosine of its bond angle, as
// acos gives the angle: 1 above 155 degrees, 2 above 115, else 3 (a cosine
// of 1 or more counts as 0 degrees, of -1 or less as 180; not a number, 3).
uint8_t KxTwoBondHyb(double cs);

// The ring type of an atom, -1 when it cannot take part in an aromatic ring.
int KxRingAtomType(const KxAtomBase& atom);

}  // namespace KxChem::bond_orders_internal
