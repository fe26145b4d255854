#pragma once
// Canonical atom ranking by partition refinement, and the working state that
// the ranking shares with the SMILES and SLN writers.
//
// All listed atoms start in one class; classes are sorted by three-way
// comparators of atom invariants and then of neighbour ranks until no class
// splits any more; remaining ties are broken one atom at a time. The list is
// divided into contiguous classes: the first atom of a class (its head)
// holds the class size, every atom's rank is the list index of its head, and
// a class of one atom is resolved.
//
//   KxSmilesState state(mol, 0);
//   KxSmilesInitHCounts(state);
//   for (KxAtomBase* a : atoms) state.list.push_back(a);
//   KxCanonRankAtoms(state);
//   KxSmilesBreakTies(state, KxSmilesCompareNeighbours);
//
// Every refinement step is polynomial: a class is re-sorted only when a
// neighbour moved, and a tie is broken by splitting one atom off, never by
// trying alternatives, so a fullerene or a long polymer chain ranks in time
// growing with the square of its size at worst.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// SMILES output flags (unsigned 32-bit; only the low 13 bits mean anything).
// The ranking reads Isotopes, RGroups, AtomStereo, AtomMaps and AtomNames.
namespace KxSmilesFlavor {
inline constexpr uint32_t Isotopes = 0x1;
inline constexpr uint32_t KeepExplicitH = 0x2;
inline constexpr uint32_t RGroups = 0x4;
inline constexpr uint32_t AtomStereo = 0x8;
inline constexpr uint32_t BondStereo = 0x10;
inline constexpr uint32_t AtomMaps = 0x20;
inline constexpr uint32_t Canonical = 0x40;
inline constexpr uint32_t Kekule = 0x80;
inline constexpr uint32_t AtomNames = 0x100;
inline constexpr uint32_t AttachmentBonds = 0x200;
inline constexpr uint32_t BracketHydrogens = 0x400;
inline constexpr uint32_t ExplicitBonds = 0x800;
inline constexpr uint32_t StereoGroups = 0x1000;
}  // namespace KxSmilesFlavor

// Atom record states.
namespace KxSmilesAtomState {
inline constexpr uint8_t Fresh = 0;
inline constexpr uint8_t Numbered = 1;
inline constexpr uint8_t FoldedH = 2;    // written in its neighbour's hydrogen count
inline constexpr uint8_t Written = 3;
inline constexpr uint8_t Attachment = 4;  // written only as an `&` bond on its neighbour
}  // namespace KxSmilesAtomState

// Bond record markers.
inline constexpr uint32_t KxSmilesUntouched = 0xFFFFFFFFu;
inline constexpr uint32_t KxSmilesFoldedHBond = 0xFFFFFFFEu;
inline constexpr uint32_t KxSmilesAttachmentBond = 0xFFFFFFFDu;

// One per atom index; zero-initialised.
struct KxSmilesAtomRecord {
  uint32_t ringSignature = 0;        // offset of the signature in the state's pool
  uint32_t ringSignatureLength = 0;  // 0: not computed yet
  uint32_t classSize = 0;            // at a class head: the class size; 0 elsewhere
  uint32_t chirality = 0;            // 0; 2 or 3 tetrahedral value to write; 8 ambiguous centre
  uint32_t rank = 0;                 // list index of the head of the atom's class
  uint32_t dfsOrder = 0;
  uint8_t hCount = 0;                // hydrogens to write on the atom
  uint8_t state = KxSmilesAtomState::Fresh;
  uint8_t refine = 0;                // the class headed by this atom must be re-sorted
  int8_t countedBonds = 0;           // saturates at 127
};

// One per bond index; every field starts as 0xFFFFFFFF.
struct KxSmilesBondRecord {
  uint32_t dfsOrder = 0xFFFFFFFFu;
  uint32_t fromAtom = KxSmilesUntouched;  // or KxSmilesFoldedHBond, KxSmilesAttachmentBond
  uint32_t direction = 0xFFFFFFFFu;       // 1 '\\', 2 '/' seen from the begin atom
};

// The flat copy of the connection table the comparators read (built at the
// start of each ranking; the molecule must not change while it is in use).
struct KxSmilesRankGraph {
  struct Arc {
    uint32_t nbr;
    uint8_t smilesWeight;  // 3 aromatic, else 2 x order (saturating)
    uint8_t canonWeight;   // 3 aromatic, else 2
  };
  bool built = false;
  bool atomsListed = false;          // atomAt already filled for the next build
  bool listDeferred = false;         // sorting writes positions only, the list later
  bool rxn = false;                  // the molecule is a reaction
  std::vector<KxAtomBase*> atomAt;   // by atom index; null where no live atom
  std::vector<uint32_t> countedFirst;  // atomBound + 1 offsets into counted
  std::vector<Arc> counted;            // counted bonds of each atom, bond-list order (kept
                                       // grown: entries past countedFirst[atomBound] are stale)
  std::vector<uint32_t> nbrFirst;      // atomBound + 1 offsets into nbrs
  std::vector<uint32_t> nbrs;          // every neighbour, bond-list order (the same)
  struct Atom {
    uint32_t z = 0;
    int32_t charge = 0;
    uint32_t isotope = 0;
    uint32_t mapIdx = 0;
    uint32_t heavyDegree = 0;
    uint8_t roleOrder = 0;  // reaction role order value
    uint8_t bits = 0;       // 1 in ring, 2 aromatic, 4 tetrahedral stereo specified
  };
  std::vector<Atom> atom;              // by atom index
  std::vector<uint32_t> position;      // atom index at each list position
  std::vector<uint32_t> signatures;    // ring signature pool
  struct PackedKey {
    uint64_t hi;
    uint64_t lo;
    uint32_t member;  // index within the sorted class
  };
  std::vector<PackedKey> packed;       // scratch of the invariant sort
  std::vector<uint64_t> keys;          // scratch of the class sort
  std::vector<uint32_t> keyFirst;
  std::vector<uint32_t> order;
  std::vector<uint32_t> sorted;
  std::vector<uint8_t> runStart;
  std::vector<uint32_t> bfsLevel;      // all 0 between searches
  std::vector<uint32_t> bfsQueue;
  std::vector<uint32_t> bfsLabelled;
  std::vector<uint32_t> bfsPerLevel;
};

// The working state of one ranking or writing call.
struct KxSmilesState {
  // Records sized by the molecule's index bounds, list capacity NumAtoms.
  KxSmilesState(KxMolBase& mol, uint32_t flavour);
  KxSmilesState(const KxSmilesState&) = delete;
  KxSmilesState& operator=(const KxSmilesState&) = delete;
  // The state a new one for `mol` would have, keeping the arrays' storage.
  void Reset(KxMolBase& mol, uint32_t flavour);

  KxMolBase* molecule;
  std::vector<KxSmilesAtomRecord> atoms;
  std::vector<KxSmilesBondRecord> bonds;
  uint32_t atomBound;
  uint32_t bondBound;
  // The atoms that take part, in rank order once ranked.
  std::vector<KxAtomBase*> list;
  uint32_t flavour;
  uint32_t atomDfsCounter = 1;
  uint32_t bondDfsCounter = 1;
  uint32_t ringDigits[100] = {};
  uint32_t sequentialDigits = 0;
  std::string text;
  bool hasAtomStereo = false;
  bool hasBondStereo = false;
  KxSmilesRankGraph graph;
  std::vector<KxAtomBase*> dfsStack;  // scratch of the writers' numbering walk
};

// A state for one call, reset for `mol`: the calling thread's own reusable
// state when it is free, so that perceiving or writing molecule after
// molecule allocates nothing once the arrays have grown; a fresh one when
// the thread's state is already lent (a nested call).
class KxSmilesStateLease {
 public:
  KxSmilesStateLease(KxMolBase& mol, uint32_t flavour);
  ~KxSmilesStateLease();
  KxSmilesStateLease(const KxSmilesStateLease&) = delete;
  KxSmilesStateLease& operator=(const KxSmilesStateLease&) = delete;
  KxSmilesState& operator*() const { return *state_; }
  KxSmilesState* operator->() const { return state_; }

 private:
  KxSmilesState* state_;
  bool pooled_;
};

// Three-way comparator: negative when a goes first, 0 when equal.
using KxSmilesCompareFxn = int (*)(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);

// Every atom's hydrogen count = its implicit hydrogen count.
void KxSmilesInitHCounts(KxSmilesState& state);

// Adds every atom's implicit hydrogen count to its record and folds into its
// neighbour each hydrogen atom with no hydrogens of its own, charge 0, one
// single bond, and (by the options and the flavour) no isotope, no map
// index, and no stereo that it alone expresses. A folded hydrogen gets state
// FoldedH, its bond the marker KxSmilesFoldedHBond.
void KxSmilesAdjustHCounts(KxSmilesState& state, bool keepIsotopicH, bool atomStereo, bool bondStereo);

// KxSmilesAdjustHCounts(state, true, false, false), every atom not folded
// appended to the list in the molecule's order, and every atom's symmetry
// class set to 0, in one pass over the atoms: the start of the symmetry
// class ranking (KxCanonRankFromInvariants follows).
void KxSmilesListForSymmetry(KxSmilesState& state);

// The comparators. Neighbour comparators compare the (rank, bond weight)
// lists over counted bonds; the ring-signature ones then the ring
// signatures of ring atoms.
int KxSmilesCompareInvariants(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxSmilesCompareInvariantsIsotope(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxSmilesCompareNeighbours(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxSmilesCompareRingSignatures(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxCanonCompareBasicInvariants(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxCanonCompareNeighbours(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);
int KxCanonCompareRingSignatures(KxSmilesState& state, const KxAtomBase& a, const KxAtomBase& b);

// The building blocks of the rankings, for the writers.
// Counted-bond counts of every atom record, and the flat graph.
void KxSmilesCountBonds(KxSmilesState& state);
// All records unranked; the whole list one class, flagged when 2 or more.
void KxSmilesInitClasses(KxSmilesState& state);
// One scan sorting each flagged class; neighbours are not flagged.
void KxSmilesFirstPass(KxSmilesState& state, KxSmilesCompareFxn compare);
// Flags every class of two or more atoms.
void KxSmilesFlagClasses(KxSmilesState& state);
// Re-sorts flagged classes, flagging the classes of the neighbours of atoms
// that moved, until nothing is flagged.
void KxSmilesRefineClasses(KxSmilesState& state, KxSmilesCompareFxn compare);
// The same for a state whose every class was just refined by the neighbour
// comparator of `compare` until nothing split, then flagged: faster, same
// result.
void KxSmilesRefineStableClasses(KxSmilesState& state, KxSmilesCompareFxn compare);
// Splits the last atom off each remaining tie, refining after each split.
void KxSmilesBreakTies(KxSmilesState& state, KxSmilesCompareFxn compare);

// The rankings: invariants, then neighbours, then ring signatures.
void KxCanonRankAtoms(KxSmilesState& state);
void KxCanonRankFromInvariants(KxSmilesState& state);
void KxCanonRankRefine(KxSmilesState& state);

// Reorders the molecule's atoms into canonical order (OrderAtoms); bonds are
// not reordered. Molecules with fewer than two atoms are left unchanged.
void KxCanonicalOrderAtoms(KxMolBase& mol);

}  // namespace KxChem
