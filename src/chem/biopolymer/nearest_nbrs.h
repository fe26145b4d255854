#pragma once
// All pairs of atoms of a molecule closer than a cutoff, from its 3D
// coordinates: every pair compared, a sweep along z, or a hash of cubic cells
// as large as the cutoff. The three give the same pair set; the order of the
// pairs and which atom of a pair comes first follow from the method.
//
//   std::unique_ptr<KxIterBase<KxNbrs>> it(KxGetNearestNbrs(mol, 1.5, 0));
//   for (; it && it->IsValid(); it->Next()) use(it->Current().second);
#include <cstdint>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/iterator.h"

namespace KxChem {

struct KxNbrs {
  KxAtomBase* first = nullptr;   // met earlier; null for a point query
  KxAtomBase* second = nullptr;  // met later, or the query atom
  double dist2 = 0.0;
};

// Cell index of a coordinate for cells of edge 1 / `inverseEdge`: the value
// truncated toward zero, clamped to +-2^28 so that huge coordinates stay
// defined (they share the outermost cells; the distance test sorts them out).
// Callers skip non-finite coordinates before asking.
int32_t KxCellIndex(double coord, double inverseEdge);
// 239 ix + 137 iy + 13 iz, wrapping in 32 bits.
int32_t KxCellKey(int32_t ix, int32_t iy, int32_t iz);
// The 27 probe offsets around a key, outer axis x, inner axis z.
extern const int32_t KxCellProbeOffsets[27];

// Search engine over one molecule's atoms.
class KxNearestNbrsImpl {
 public:
  virtual ~KxNearestNbrsImpl() = default;
  // Pairs (stored atom, null) closer than the cutoff to the point.
  virtual KxIterBase<KxNbrs>* GetPointNbrs(float x, float y, float z) const = 0;
  // Pairs (stored atom, atom), coordinates from the atom's parent molecule.
  virtual KxIterBase<KxNbrs>* GetAtomNbrs(KxAtomBase* atom) const = 0;
  // GetAtomNbrs for every atom of `mol` in its atom order.
  virtual KxIterBase<KxNbrs>* GetMolNbrs(const KxMolBase& mol) const = 0;
};

// Policy: each atom stored is first looked up against those stored before.
struct DoSelfLookup {};

template <class Policy>
class KxLocalHashImpl : public KxNearestNbrsImpl {
 public:
  // Stores the atoms of `mol` (coordinates at 3 * GetIdx) and, with the
  // self-lookup policy, collects the pairs among them.
  KxLocalHashImpl(const KxMolBase& mol, const float* coords, double cutoff);
  ~KxLocalHashImpl() override;
  KxLocalHashImpl(const KxLocalHashImpl&) = delete;
  KxLocalHashImpl& operator=(const KxLocalHashImpl&) = delete;

  KxIterBase<KxNbrs>* GetPointNbrs(float x, float y, float z) const override;
  KxIterBase<KxNbrs>* GetAtomNbrs(KxAtomBase* atom) const override;
  KxIterBase<KxNbrs>* GetMolNbrs(const KxMolBase& mol) const override;
  // The pairs found while storing; the caller owns the vector.
  std::vector<KxNbrs>* TakeResults();

 private:
  struct Cell {
    Cell* next;
    KxAtomBase* atom;
    int32_t key;
    float x, y, z;
  };
  void Probe(const float* xyz, KxAtomBase* query, std::vector<KxNbrs>& out) const;

  double cutoff2_;
  Cell* cells_ = nullptr;
  Cell** heads_ = nullptr;
  double cutoff_;
  double inverseCutoff_;
  uint32_t bucketCount_ = 2;
  uint32_t bucketMask_ = 1;
  std::vector<KxNbrs>* results_ = nullptr;
};

// Method 0 chooses by atom count (below 13: all pairs, up to 100: the sweep,
// else the hash), 1 compares all pairs, 2 sweeps along z, any other the hash.
// Pairs at squared distance strictly below cutoff^2; atoms with non-finite
// coordinates take part in no pair. Empty iterator for fewer than two atoms
// or a cutoff not above 0; null when the coordinates cannot be fetched.
KxIterBase<KxNbrs>* KxGetNearestNbrs(const KxMolBase& mol, double cutoff, unsigned int method);
KxIterBase<KxNbrs>* KxGetNearestNbrsFromCoords(const KxMolBase& mol, const float* coords, double cutoff,
                                               unsigned int method);

}  // namespace KxChem
