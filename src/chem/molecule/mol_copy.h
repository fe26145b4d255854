#pragma once
// Building one molecule out of another through the abstract interfaces, so
// that any molecule class can be the source:
//
//   KxCopyGraph        fills a graph storage with a copy (behind CopyFrom and
//                      CreateMolCopy of the graph-based molecules);
//   KxCopyMolWithMaps  CopyFrom, then which new atom and bond came from which;
//   KxSubsetMol        the atoms a predicate selects and the bonds between
//                      them, optionally capping every cut bond;
//   KxAppendMol        adds all atoms and bonds of one molecule to another.
//
// All of them keep the source's atom and bond order and the order of every
// atom's bond list.
//
// Maps. An atom map is an array of atom pointers with one entry per source
// atom index, GetMaxAtomIdx() of the source long: entry i is the destination
// atom made from source atom i, or null. A bond map is the same for bonds
// (GetMaxBondIdx() long). Maps are optional; a given map is cleared to nulls
// before use, belongs to the caller and stays valid as long as the
// destination's atoms and bonds do. Without one a temporary is used (on the
// stack when small).
//
// None of the operations reports an error; a source without coordinates
// yields zero coordinates in the copies. Molecules are used by one thread at
// a time.
#include <cstdint>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// What the graph copy needs from a graph storage beyond the owning
// molecule's own operations. The graph storage (and every storage built the
// same way: the query storage, the storage inside the multi-conformer
// molecules) implements it, directly or through a small adapter.
class KxGraphCopyTarget {
 public:
  // The molecule that holds the storage: it receives the generic data, and
  // its NewAtom and NewBond create the copies.
  virtual KxMolBase& CopyOwner() = 0;
  // Destroys all atoms and bonds, frees the coordinate array (capacity 0),
  // empties the title and sets the energy, the deleted counts, the index
  // counters, the dimension and the perceived word to 0. Generic data stays.
  virtual void ClearGraph() = 0;
  // Stores the three fields as they are, touching no perceived flag.
  virtual void SetGraphFields(unsigned int dimension, float energy, const char* title) = 0;
  // Room for this many atoms and bonds in the storage's vectors.
  virtual void ReserveGraph(unsigned int atoms, unsigned int bonds) = 0;
  // The coordinate array made ready for a whole copy: when the capacity is
  // not above the next atom index, a new array (old contents dropped) of the
  // storage's growth capacity for that index; then every value set to 0.
  // Never null; covers at least the next atom index.
  virtual float* ZeroedCoordsForCopy() = 0;
  // Replaces the whole perceived-property word.
  virtual void SetPerceivedWord(uint32_t word) = 0;

 protected:
  ~KxGraphCopyTarget() = default;
};

// The graph copy of `source` into `storage`, in this order: clear the graph;
// clone the source's generic data onto the owner (KxBase assignment);
// dimension, energy (as a 32-bit float) and title; one new atom per live
// source atom (NewAtom by atomic number, then Copy), in order; with
// `copyCoords`, the source's coordinates as floats at the copies' indices;
// one new bond per live source bond (NewBond(null, null, 0), then Copy),
// wired to the atoms so that every atom lists its bonds as its source does;
// the source's perceived flags (after the wiring, which clears some); with
// `copyGroups` the source's live groups rebuilt through the maps, otherwise
// the group list that came with the generic data removed. Always true.
//
// A source that is the storage's own owner is left as it is (clearing it
// first would lose it): the maps, when given, map every live atom and bond
// to itself.
bool KxCopyGraph(KxGraphCopyTarget& storage, const KxMolBase& source, bool copyCoords, bool copyGroups,
                 KxAtomBase** atomMap = nullptr, KxBondBase** bondMap = nullptr);

// destination.CopyFrom(source) (its result is returned), then each given map
// is cleared and filled by walking the live atoms (bonds) of the source and
// of the destination side by side, until either walk ends. Relies on
// CopyFrom creating atoms and bonds in source order.
bool KxCopyMolWithMaps(KxMolBase& destination, const KxMolBase& source, KxAtomBase** atomMap = nullptr,
                       KxBondBase** bondMap = nullptr);

// Replaces the destination's contents by the source atoms that `atomPred`
// accepts and the bonds whose two atoms it accepts, with the source's generic
// data, title, reaction mark and dimension, the coordinates of the kept atoms,
// the atom and bond stereo that survives the cut, and the groups mapped
// through the maps. Perceived flags are reset.
//
// Capping of every source bond that was cut, the begin side first:
// - `capWithHydrogens`: the kept atom's implicit hydrogen count grows by the
//   bond order (this wins when both flags are set);
// - `capWithRAtoms`: a new atom of atomic number 0 whose map index counts the
//   caps from 1 is bonded to the kept atom with the bond's order; it takes the
//   atom-map entry of the cut-off source atom when that has none, and the new
//   bond takes the bond-map entry of the cut bond.
// A kept atom of atomic number 0 is never capped.
//
// `reverseIdx`, when given, is indexed by destination atom index (one entry
// per destination atom) and receives the source atom index of each copy.
// The destination may be the source itself. Always true.
bool KxSubsetMol(KxMolBase& destination, const KxMolBase& source, const KxUnaryPredicate<KxAtomBase>& atomPred,
                 bool capWithHydrogens, bool capWithRAtoms, KxAtomBase** atomMap = nullptr,
                 KxBondBase** bondMap = nullptr);
bool KxSubsetMol(KxMolBase& destination, const KxMolBase& source, const KxUnaryPredicate<KxAtomBase>& atomPred,
                 bool capWithHydrogens, bool capWithRAtoms, KxAtomBase** atomMap, KxBondBase** bondMap,
                 uint32_t* reverseIdx);

// KxAppendMolWithSeparator with the separator "_".
void KxAppendMol(KxMolBase& destination, const KxMolBase& source, KxAtomBase** atomMap = nullptr,
                 KxBondBase** bondMap = nullptr);

// Adds copies of all live atoms and bonds of the source to the destination,
// keeping what it has. Generic data: the source's items, less its groups and
// its style list, are appended after the destination's (tags may then
// repeat). The energies add up. When `separator` is not null and either title
// is not empty, the title becomes destination title + separator + source
// title. Perceived flags keep only the bits both molecules had. A destination
// of dimension 0 takes the source's. The source's groups and display styles
// are carried over through the maps. The destination may be the source
// itself: its atoms and bonds are then copied once.
void KxAppendMolWithSeparator(KxMolBase& destination, const KxMolBase& source, const char* separator,
                              KxAtomBase** atomMap = nullptr, KxBondBase** bondMap = nullptr);

}  // namespace KxChem
