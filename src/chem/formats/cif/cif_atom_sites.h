#pragma once
// Atom sites of a small-molecule CIF block: read from the first block,
// filtered by the input flavor, checked for coinciding sites and for
// hydrogens without exactly one partner, and turned into atoms with
// Cartesian coordinates and single bonds from covalent radii.
//
// `m` is the row-major 3 x 3 cell matrix of GetUnitCellMatrix.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/cif/cif_block_lookup.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

namespace KxIFlavor::CIF {
inline constexpr unsigned int RemoveLowOccupancySites = 0x10;
inline constexpr unsigned int RemoveDuplicateSites = 0x20;
inline constexpr unsigned int ZeroQuestionMarkSiteOccupancy = 0x100;
}  // namespace KxIFlavor::CIF

// The most sites a block may hold: the bond search keeps N x N matrices.
inline constexpr size_t kMaxCifFileAtomSites = 3000;

struct CifFileAtomSite {
  std::string label;
  uint32_t atomicNum = 0;
  double occupancy = -1;  // -1: not given
  std::array<double, 3> frac{};

  CifFileAtomSite() = default;
  CifFileAtomSite(std::string label_, uint32_t atomicNum_, double x, double y, double z)
      : label(std::move(label_)), atomicNum(atomicNum_), frac{x, y, z} {}
};

struct CifFileAtomSites {
  bool valid = false;
  std::vector<CifFileAtomSite> read;
  std::vector<CifFileAtomSite> kept;
  std::vector<CifFileAtomSite> removed;
};

// Bonds of N sites: bond[i * N + j] is 1 for a bonded pair; dist holds the
// distances (the largest double on the diagonal), count the bonds per site
// before any hydrogen repair.
struct CifFileAtomSiteBonds {
  size_t n = 0;
  std::vector<uint8_t> bond;
  std::vector<double> dist;
  std::vector<uint64_t> count;
  bool Bonded(size_t i, size_t j) const { return bond[i * n + j] != 0; }
};

bool GetCifFileAtomSites(CifFileAtomSites& sites, const KxCIFDocument& doc, unsigned int flavor,
                         const std::vector<double>& m);
bool ReadCifFileAtomSites(std::vector<CifFileAtomSite>& out, const KxCIFDocument& doc);
bool FilterCifFileAtomSites(CifFileAtomSites& sites, unsigned int flavor, const std::vector<double>& m);
void ZeroQuestionMarkSiteOccupancy(std::vector<CifFileAtomSite>& sites);

// The first index of `list` whose site lies within 0.1 of `site` (nearest
// image), or list.size() when none, or at once on an element mismatch or a
// site between 0.1 and 0.3 away (the flags tell which).
size_t FindCifFileAtomSiteInVecOfCifFileAtomSites(bool& nearCollision, bool& elementMismatch,
                                                  std::vector<size_t>& matches, const CifFileAtomSite& site,
                                                  const std::vector<CifFileAtomSite>& list,
                                                  const std::vector<double>& m);
bool RemoveDuplicateCifFileAtomSites(std::vector<CifFileAtomSite>& unique, std::vector<CifFileAtomSite>& duplicates,
                                     const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m);
bool CheckCifFileAtomSitesForPbcImages(const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m);
bool CheckHydrogenSitesUniquelyBonded(const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m);

// Bonds closer than r(i) + r(j) + 0.45. A hydrogen with none or several is
// then given one bond to its nearest non-hydrogen site (when `repairHydrogens`;
// an unbonded one only within r(H) + r(X) + 0.9, and never to itself or to
// another hydrogen).
void GetCifFileAtomSiteBonds(CifFileAtomSiteBonds& bonds, const std::vector<CifFileAtomSite>& sites,
                             bool repairHydrogens, bool nearestImage, const std::vector<double>& m);

std::array<double, 3> MultiplyMatrix3x3Vector(const std::vector<double>& m, const std::array<double, 3>& v);
std::array<double, 3> GetNearestImageFractionalDelta(const std::array<double, 3>& a, const std::array<double, 3>& b);
double GetPbcDistance(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::vector<double>& m);
double GetCartesianDistance(const std::array<double, 3>& a, const std::array<double, 3>& b,
                            const std::vector<double>& m);

std::string CifFileAtomSiteToString(const CifFileAtomSite& site);

// One atom per site (name = label, Cartesian coordinates) and, when asked,
// single bonds from plain distances with the hydrogen repair.
void AddCifFileAtomSitesToMol(KxMolBase& mol, bool makeBonds, const std::string& title,
                              const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m);

}  // namespace KxChem
