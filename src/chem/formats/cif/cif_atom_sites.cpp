// Atom sites of small-molecule CIF blocks: reading, flavor filters, the
// duplicate, periodic-image and hydrogen checks, and atoms with bonds.
#include "chem/formats/cif/cif_atom_sites.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include "chem/formats/cif/crystal_data.h"
#include "chem/perception/element_data.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Two sites are bonded when their distance is below the sum of their covalent radii plus this
// margin.
constexpr double kBondTolerance = 0.45;
// This looser margin applies only to a hydrogen with no bond at all, which is then bonded to its
// nearest non-hydrogen if that lies within the radii sum plus this.
constexpr double kRepairTolerance = 0.9;

void Warn(const std::string& text) { KxErrorHandler::WarningText(KxGlobalErrorHandler, text); }

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// The element symbol a label starts with: two letters, or one followed by a
// non-letter. Three leading letters or a non-letter first are refused.
bool SymbolFromLabel(const std::string& label, std::string& symbol) {
  // Traces: "C12" gives "C", "Cl3" gives "Cl", "Ca1" gives "Ca", "CaX" is refused, and "1C" is
  // refused.
  if (label.empty() || !IsLetter(label[0])) return false;
  if (label.size() >= 3 && IsLetter(label[1]) && IsLetter(label[2])) return false;
  symbol = label.substr(0, label.size() >= 2 && IsLetter(label[1]) ? 2 : 1);
  return true;
}

// The element of a type symbol. A charge suffix, as in "Si4+" or "O2-"
// (the usual form where atom types carry oxidation states), names the
// element of its leading letters; reading such a site as a dummy atom
// would silently change the molecule.
uint32_t TypeSymbolAtomicNum(const std::string& symbol) {
  // A symbol the lookup knows is used as it is, and 0 is taken to mean not found.
  const uint32_t num = KxGetAtomicNum(symbol.c_str());
  if (num != 0) return num;
  size_t letters = 0;
  while (letters < symbol.size() && IsLetter(symbol[letters])) ++letters;
  // "Si4+" has two letters followed by the suffix "4+" of digits and signs, so "Si" is looked up,
  // and "O2-" gives "O". A symbol that is all letters has already failed the lookup above, and one
  // with three or more letters is refused; both give 0.
  if (letters == 0 || letters == symbol.size() || letters > 2) return 0;
  for (size_t i = letters; i < symbol.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(symbol[i])) && symbol[i] != '+' && symbol[i] != '-') return 0;
  return KxGetAtomicNum(symbol.substr(0, letters).c_str());
}

// `finite`: "nan", "inf" and absurd distances from the cell convert, but a
// site needs a place the cell matrix can map.
bool ConvertColumn(const std::vector<const std::string*>& column, std::vector<double>& out, const char* what,
                   bool finite) {
  out.resize(column.size());
  for (size_t i = 0; i < column.size(); ++i)
    if (!CifValueToDouble(out[i], *column[i]) || (finite && !(std::fabs(out[i]) < 1e6))) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s: %s", what, column[i]->c_str());
      return false;
    }
  return true;
}

double SiteRadius(uint32_t atomicNum) { return KxGetCovalentRadius(static_cast<int>(atomicNum)); }

void WarnLookupFailure(bool nearCollision, bool elementMismatch) {
  if (nearCollision)
    Warn("FindCifFileAtomSiteInVecOfCifFileAtomSites: near collision");
  else if (elementMismatch)
    Warn("FindCifFileAtomSiteInVecOfCifFileAtomSites: element mismatch!");
  else
    Warn("FindCifFileAtomSiteInVecOfCifFileAtomSites: more than one match!");
}

}  // namespace

// The 3x3 row-major matrix times a column vector; with the cell matrix, this turns fractional into
// Cartesian coordinates.
std::array<double, 3> MultiplyMatrix3x3Vector(const std::vector<double>& m, const std::array<double, 3>& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Each fractional difference has its nearest integer taken off, with a tie going to the ceiling.
// So 0.7 becomes -0.3, 0.5 becomes -0.5, and -0.5 stays -0.5.
std::array<double, 3> GetNearestImageFractionalDelta(const std::array<double, 3>& a,
                                                     const std::array<double, 3>& b) {
  std::array<double, 3> out{};
  for (int k = 0; k < 3; ++k) {
    const double d = a[k] - b[k];
    const double f = std::floor(d), c = std::ceil(d);
    out[k] = std::fabs(d - f) >= std::fabs(d - c) ? d - c : d - f;
  }
  return out;
}

static double SiteVectorLength(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The distance is the Cartesian length of the fractional difference after each component is
// reduced separately to its nearest integer.
double GetPbcDistance(const std::array<double, 3>& a, const std::array<double, 3>& b, const std::vector<double>& m) {
  return SiteVectorLength(MultiplyMatrix3x3Vector(m, GetNearestImageFractionalDelta(a, b)));
}

// Unlike GetPbcDistance, the difference is not reduced, so two sites near opposite cell faces come
// out far apart.
double GetCartesianDistance(const std::array<double, 3>& a, const std::array<double, 3>& b,
                            const std::vector<double>& m) {
  return SiteVectorLength(MultiplyMatrix3x3Vector(m, {a[0] - b[0], a[1] - b[1], a[2] - b[2]}));
}

std::string CifFileAtomSiteToString(const CifFileAtomSite& site) {
  std::ostringstream os;
  os << site.label << " element: " << KxGetAtomicSymbol(site.atomicNum) << "; frac coords: (" << site.frac[0]
     << ", " << site.frac[1] << ", " << site.frac[2] << ")";
  if (site.occupancy > -0.5) os << " occupancy: " << site.occupancy;
  return std::move(os).str();
}

// Only the first block is read. The label and three fractional-coordinate columns must have the
// same count. A block with none of them gives zero sites and succeeds.
bool ReadCifFileAtomSites(std::vector<CifFileAtomSite>& out, const KxCIFDocument& doc) {
  out.clear();
  if (doc.empty()) {
    Warn("atom sites not found in cif file!");
    return false;
  }
  const KxCIFTextBlock& block = doc.front();
  const auto labels = KxCIFFindValues(block, "_atom_site_label");
  const auto xs = KxCIFFindValues(block, "_atom_site_fract_x");
  const auto ys = KxCIFFindValues(block, "_atom_site_fract_y");
  const auto zs = KxCIFFindValues(block, "_atom_site_fract_z");
  const size_t n = labels.size();
  if (xs.size() != n || ys.size() != n || zs.size() != n) {
    Warn("num atom site essentialfields not matching!");
    return false;
  }
  if (n > kMaxCifFileAtomSites) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "too many atom sites (%zu, at most %zu)", n,
                            kMaxCifFileAtomSites);
    return false;
  }
  std::vector<double> x, y, z;
  if (!ConvertColumn(xs, x, "Bad Fractional X Coords", true) || !ConvertColumn(ys, y, "Bad Fractional Y Coords", true) ||
      !ConvertColumn(zs, z, "Bad Fractional Z Coords", true))
    return false;
  std::vector<std::string> symbols(n);
  const auto types = KxCIFFindValues(block, "_atom_site_type_symbol");
  for (size_t i = 0; i < n; ++i) {
    // Type symbols are used only when there is one per label; otherwise every element is taken
    // from its label.
    if (types.size() == n) {
      symbols[i] = *types[i];
    } else if (!SymbolFromLabel(*labels[i], symbols[i])) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "can't convert label %s to atom element", labels[i]->c_str());
      return false;
    }
  }
  // Occupancy defaults to 1 for every site when the column is absent or its count differs from the
  // labels.
  std::vector<double> occupancy(n, 1.0);
  const auto occupancies = KxCIFFindValues(block, "_atom_site_occupancy");
  if (occupancies.size() == n && !ConvertColumn(occupancies, occupancy, "Bad _atom_site_occupancy string", false))
    return false;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A symbol no element matches gives atomic number 0.
    CifFileAtomSite site(*labels[i], TypeSymbolAtomicNum(symbols[i]), x[i], y[i], z[i]);
    // Written so that a NaN is refused too.
    if (!(occupancy[i] >= 0 && occupancy[i] <= 1)) {
      Warn("unable to correctly handle an occupancy!-- not a fraction");
      std::ostringstream os;
      os << "occupancy for site " << CifFileAtomSiteToString(site) << " given as " << occupancy[i];
      Warn(os.str());
      // The sites already added are dropped, so failure never returns a partial list.
      out.clear();
      return false;
    }
    site.occupancy = occupancy[i];
    out.push_back(std::move(site));
  }
  return true;
}

// Run before the low-occupancy filter, this makes sites whose label contains '?' fall below its
// threshold.
void ZeroQuestionMarkSiteOccupancy(std::vector<CifFileAtomSite>& sites) {
  for (CifFileAtomSite& site : sites)
    if (site.label.find('?') != std::string::npos) site.occupancy = 0;
}

// Against each listed site, a distance below 0.1 is the same site. It must have the same element,
// or the search stops. A distance from 0.1 up to 0.3 is a near collision and also stops the
// search. Otherwise the index of the first match is returned, and list.size() means no match or a
// stop. matches receives every hit found.
size_t FindCifFileAtomSiteInVecOfCifFileAtomSites(bool& nearCollision, bool& elementMismatch,
                                                  std::vector<size_t>& matches, const CifFileAtomSite& site,
                                                  const std::vector<CifFileAtomSite>& list,
                                                  const std::vector<double>& m) {
  nearCollision = elementMismatch = false;
  matches.clear();
  size_t result = list.size();
  for (size_t j = 0; j < list.size(); ++j) {
    const double d = GetPbcDistance(site.frac, list[j].frac, m);
    // Both thresholds are nearest-image distances in the units of the cell matrix.
    if (d < 0.1) {
      if (site.atomicNum != list[j].atomicNum) {
        elementMismatch = true;
        return list.size();
      }
      if (matches.empty()) result = j;
      matches.push_back(j);
    } else if (d < 0.3) {
      nearCollision = true;
      matches.push_back(j);
      return list.size();
    }
  }
  return result;
}

// Each site is compared with the unique sites kept so far. The first of a group within 0.1 is
// kept, and later ones go to duplicates in input order. A near collision, an element mismatch or
// several matches fails the whole pass.
bool RemoveDuplicateCifFileAtomSites(std::vector<CifFileAtomSite>& unique, std::vector<CifFileAtomSite>& duplicates,
                                     const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m) {
  unique.clear();
  duplicates.clear();
  bool nearCollision = false, elementMismatch = false;
  std::vector<size_t> matches;
  for (const CifFileAtomSite& site : sites) {
    FindCifFileAtomSiteInVecOfCifFileAtomSites(nearCollision, elementMismatch, matches, site, unique, m);
    if (nearCollision || elementMismatch || matches.size() > 1) {
      WarnLookupFailure(nearCollision, elementMismatch);
      if (nearCollision) {
        std::string text = "atoms involved: " + CifFileAtomSiteToString(site) + "\n matches: ";
        for (size_t j : matches) text += CifFileAtomSiteToString(unique[j]) + "\n";
        Warn(text);
      }
      return false;
    }
    (matches.empty() ? unique : duplicates).push_back(site);
  }
  return true;
}

// The order matters: '?' occupancies are zeroed before the occupancy filter, which runs before
// duplicate removal. Sites at 0.55 or below are removed, so two disorder positions at 0.5 each
// both go.
bool FilterCifFileAtomSites(CifFileAtomSites& sites, unsigned int flavor, const std::vector<double>& m) {
  sites.kept = sites.read;
  sites.removed.clear();
  if (flavor & KxIFlavor::CIF::ZeroQuestionMarkSiteOccupancy) ZeroQuestionMarkSiteOccupancy(sites.kept);
  if (flavor & KxIFlavor::CIF::RemoveLowOccupancySites) {
    std::vector<CifFileAtomSite> stay;
    for (CifFileAtomSite& site : sites.kept) (site.occupancy <= 0.55 ? sites.removed : stay).push_back(site);
    sites.kept = std::move(stay);
  }
  if (flavor & KxIFlavor::CIF::RemoveDuplicateSites) {
    std::vector<CifFileAtomSite> unique, duplicates;
    if (!RemoveDuplicateCifFileAtomSites(unique, duplicates, sites.kept, m)) return false;
    sites.kept = std::move(unique);
    sites.removed.insert(sites.removed.end(), duplicates.begin(), duplicates.end());
  }
  return true;
}

// The same lookup as duplicate removal, except that any single match also fails. After filtering,
// no site may lie on or near a lattice image of an earlier one.
bool CheckCifFileAtomSitesForPbcImages(const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m) {
  bool nearCollision = false, elementMismatch = false;
  std::vector<size_t> matches;
  std::vector<CifFileAtomSite> before;
  before.reserve(sites.size());
  for (const CifFileAtomSite& site : sites) {
    FindCifFileAtomSiteInVecOfCifFileAtomSites(nearCollision, elementMismatch, matches, site, before, m);
    if (nearCollision || elementMismatch || matches.size() > 1) {
      WarnLookupFailure(nearCollision, elementMismatch);
      return false;
    }
    if (matches.size() == 1) {
      Warn("atom site has a pbc image!");
      Warn("test site: " + CifFileAtomSiteToString(site) + "\nimage site: " +
           CifFileAtomSiteToString(before[matches[0]]) + "\n");
      return false;
    }
    before.push_back(site);
  }
  return true;
}

// The bond and distance tables are n x n and row-major. Row i computes only j > i and copies j < i
// from rows already done, so each pair's distance is computed once, and count[i] ends as site i's
// bond total.
void GetCifFileAtomSiteBonds(CifFileAtomSiteBonds& bonds, const std::vector<CifFileAtomSite>& sites,
                             bool repairHydrogens, bool nearestImage, const std::vector<double>& m) {
  const size_t n = sites.size();
  bonds.n = n;
  bonds.bond.assign(n * n, 0);
  bonds.dist.assign(n * n, std::numeric_limits<double>::max());
  bonds.count.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      bonds.bond[i * n + j] = bonds.bond[j * n + i];
      bonds.dist[i * n + j] = bonds.dist[j * n + i];
      bonds.count[i] += bonds.bond[i * n + j];
    }
    const double ri = SiteRadius(sites[i].atomicNum);
    for (size_t j = i + 1; j < n; ++j) {
      const double d = nearestImage ? GetPbcDistance(sites[i].frac, sites[j].frac, m)
                                    : GetCartesianDistance(sites[i].frac, sites[j].frac, m);
      bonds.dist[i * n + j] = d;
      if (d < ri + SiteRadius(sites[j].atomicNum) + kBondTolerance) {
        bonds.bond[i * n + j] = 1;
        ++bonds.count[i];
      }
    }
  }
  if (!repairHydrogens) return;
  for (size_t i = 0; i < n; ++i) {
    // Hydrogens with exactly one bond keep it. Those with none or several lose all their bonds in
    // the loop below, clearing both halves of the table.
    if (sites[i].atomicNum != 1 || bonds.count[i] == 1) continue;
    // The search starts with no candidate: a hydrogen must never be bonded to
    // itself or to another hydrogen by the repair.
    size_t candidate = n;
    // The nearest non-hydrogen is found from the stored distances; another hydrogen is never
    // chosen.
    double best = std::numeric_limits<double>::max();
    for (size_t j = 0; j < n; ++j) {
      bonds.bond[i * n + j] = bonds.bond[j * n + i] = 0;
      if (sites[j].atomicNum != 1 && bonds.dist[i * n + j] < best) {
        best = bonds.dist[i * n + j];
        candidate = j;
      }
    }
    // A hydrogen with no non-hydrogen site stays without bonds.
    if (candidate == n) continue;
    const double limit = SiteRadius(1) + SiteRadius(sites[candidate].atomicNum) + kRepairTolerance;
    // A hydrogen that had several bonds is always rebonded to its nearest non-hydrogen. One that
    // had none is rebonded only within the looser repair limit.
    if (bonds.count[i] > 1 || best < limit) bonds.bond[i * n + candidate] = bonds.bond[candidate * n + i] = 1;
  }
}

// Bonds here use nearest-image distances with hydrogen repair, so a hydrogen bonded across a cell
// face counts as bonded.
bool CheckHydrogenSitesUniquelyBonded(const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m) {
  CifFileAtomSiteBonds bonds;
  GetCifFileAtomSiteBonds(bonds, sites, true, true, m);
  const size_t n = sites.size();
  for (size_t i = 0; i < n; ++i) {
    if (sites[i].atomicNum != 1) continue;
    std::vector<size_t> partners;
    for (size_t j = 0; j < n; ++j)
      if (bonds.Bonded(i, j)) partners.push_back(j);
    // Every hydrogen must end with exactly one partner; the first that does not is reported and
    // fails the check.
    if (partners.size() == 1) continue;
    Warn("hydrogen atom site not uniquely bonded!");
    std::string text = "site " + std::to_string(i) + ": " + CifFileAtomSiteToString(sites[i]);
    if (partners.empty()) {
      text += " is not bonded to anything\n";
    } else {
      text += " is bonded to:\n";
      for (size_t j : partners)
        text += "site " + std::to_string(j) + ": " + CifFileAtomSiteToString(sites[j]) + "\n";
    }
    Warn(text);
    return false;
  }
  return true;
}

// The steps run in order: read, filter by flavor, then the image check and the hydrogen check,
// each on the kept sites. The first failure stops the rest.
bool GetCifFileAtomSites(CifFileAtomSites& sites, const KxCIFDocument& doc, unsigned int flavor,
                         const std::vector<double>& m) {
  std::vector<CifFileAtomSite> read;
  if (!ReadCifFileAtomSites(read, doc)) return false;
  sites.read = std::move(read);
  return FilterCifFileAtomSites(sites, flavor, m) && CheckCifFileAtomSitesForPbcImages(sites.kept, m) &&
         CheckHydrogenSitesUniquelyBonded(sites.kept, m);
}

// Cartesian coordinates are the cell matrix times each fractional site. Bonds use unreduced
// distances, so sites in different cell images get no bond here.
void AddCifFileAtomSitesToMol(KxMolBase& mol, bool makeBonds, const std::string& title,
                              const std::vector<CifFileAtomSite>& sites, const std::vector<double>& m) {
  mol.SetDimension(3);
  mol.SetTitle(title);
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(sites.size());
  for (const CifFileAtomSite& site : sites) {
    KxAtomBase* atom = mol.NewAtom(0u);
    atom->SetAtomicNum(site.atomicNum);
    atom->SetName(site.label);
    const std::array<double, 3> xyz = MultiplyMatrix3x3Vector(m, site.frac);
    mol.SetCoords(atom, xyz.data());
    atoms.push_back(atom);
  }
  if (!makeBonds) return;
  CifFileAtomSiteBonds bonds;
  GetCifFileAtomSiteBonds(bonds, sites, true, false, m);
  for (size_t i = 0; i < sites.size(); ++i)
    for (size_t j = i + 1; j < sites.size(); ++j)
      if (bonds.Bonded(i, j)) {
        // Every perceived bond is written as a single bond with integer and string type 1.
        KxBondBase* bond = mol.NewBond(atoms[i], atoms[j], 0);
        bond->SetIntType(1);
        bond->SetStringType("1");
        bond->SetOrder(1);
      }
}

}  // namespace KxChem
