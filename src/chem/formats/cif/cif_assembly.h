#pragma once
// Joining the connected pieces of a small-molecule CIF block's asymmetric
// unit into whole molecules by lattice translations (integer combinations
// of the cell axes; symmetry operators play no part). A piece is moved by
// the first translation, in the order kz, ky, kx ascending, whose image
// touches the growing assembly, and bonded where it touches.
//
// `m` is the row-major cell matrix of GetUnitCellMatrix: axis A along x,
// B in the xy plane.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// A piece: atoms in order (index = position) and single bonds by index.
struct CifFragment {
  std::vector<uint32_t> atomicNum;
  std::vector<std::string> name;
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::pair<uint32_t, uint32_t>> bonds;
  size_t NumAtoms() const { return atomicNum.size(); }
};

using KxLatticeTranslation = std::array<int, 3>;
using KxCifContact = std::pair<uint32_t, uint32_t>;  // (central atom, image atom)

// The most lattice translations one search may try, and per axis: a cell
// axis tiny against the pieces is refused rather than searched.
inline constexpr long kMaxLatticeStepsPerAxis = 1000;
inline constexpr size_t kMaxLatticeTranslations = 200000;

// Replaces the molecule's atoms and bonds by the assemblies (one piece:
// unchanged, true). False for a molecule without atoms and when a search
// fails (the molecule is then unchanged).
bool AssembleFragmentsByLatticeTranslation(KxMolBase& mol, const std::vector<double>& m);

// The pieces of `mol` in the order of their first atom.
std::vector<CifFragment> GetCifFragments(const KxMolBase& mol);

// Grows `central` by the first joinable piece of `fragments`, restarting the
// scan after each join; `leftOver` keeps the pieces never joined, in order.
bool GetCombinedMolFromCentralMolAndOneFragmentFromVecOfFragmentMols(CifFragment& combined,
                                                                     std::vector<CifFragment>& leftOver,
                                                                     const CifFragment& central,
                                                                     std::vector<CifFragment> fragments,
                                                                     const std::vector<double>& m);
bool GetCombinedMolFromCentralMolAndMolToBeTranslated(bool& combinedFlag, CifFragment& joined,
                                                      const CifFragment& central, const CifFragment& fragment,
                                                      const std::vector<double>& m);
// The translations whose moved box [p, q] reaches the central box [r, s]
// grown by d. False (warning) for a matrix not in the standard orientation
// and for a search beyond the limits above.
bool GetAllLatticeTranslatesOfABoxWithinDistanceAboutCentralBox(std::vector<KxLatticeTranslation>& out,
                                                                const std::array<double, 3>& p,
                                                                const std::array<double, 3>& q,
                                                                const std::array<double, 3>& r,
                                                                const std::array<double, 3>& s, double d,
                                                                const std::vector<double>& m);
void GetBoundingBox(std::array<double, 3>& minimum, std::array<double, 3>& maximum, const CifFragment& fragment);
double GetMaxCovalentRadius(const CifFragment& fragment);
void TranslateMolByLatticeVector(CifFragment& out, const CifFragment& fragment, const KxLatticeTranslation& t,
                                 const std::vector<double>& m);
void GetContactsBetweenMols(std::vector<KxCifContact>& contacts, const CifFragment& central,
                            const CifFragment& image, const std::array<double, 3>& r, const std::array<double, 3>& s,
                            double d);
void CombineMolsWithContactBonds(CifFragment& out, const CifFragment& central, const CifFragment& image,
                                 const std::vector<KxCifContact>& contacts);

}  // namespace KxChem
