#include "chem/dispatch/bond_order_routes_test_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
#include <vector>

#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace KxChem::bond_order_routes {

namespace fs = std::filesystem;

const char* RouteName(Route route) {
  switch (route) {
    case Route::HeavyPdb: return "heavy.pdb";
    case Route::HeavyXyz: return "heavy.xyz";
    case Route::HydrogenXyz: return "hydrogens.xyz";
    case Route::HydrogenPdb: return "hydrogens.pdb";
  }
  return "";
}

bool RouteHasHydrogens(Route route) { return route == Route::HydrogenXyz || route == Route::HydrogenPdb; }

unsigned int RouteFormat(Route route) {
  return route == Route::HeavyPdb || route == Route::HydrogenPdb ? KxFormat::PDB : KxFormat::XYZ;
}

namespace {

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

std::string OneLine(const char* title) {
  std::string out = title ? title : "";
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// PDB atom names put a one-letter element in column 14; the serial number
// follows while it fits in four columns.
std::string AtomName(const char* symbol, size_t serial) {
  std::string name = std::strlen(symbol) == 1 ? std::string(" ") + symbol : std::string(symbol);
  const std::string number = std::to_string(serial);
  if (name.size() + number.size() <= 4) name += number;
  return name;
}

void AppendPdb(std::string& out, const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  std::map<const KxAtomBase*, size_t> serial;
  char line[128];
  for (const KxAtomBase* atom : atoms) {
    const size_t n = serial.size() + 1;
    serial[atom] = n;
    double xyz[3] = {0, 0, 0};
    mol.GetCoords(atom, xyz);
    const char* symbol = KxGetAtomicSymbol(atom->GetAtomicNum());
    std::snprintf(line, sizeof line, "HETATM%5zu %-4s UNL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                  n, AtomName(symbol, n).c_str(), xyz[0], xyz[1], xyz[2], symbol);
    out += line;
  }
  for (const KxBondBase* bond : Bonds(mol)) {
    const auto a = serial.find(bond->GetBgn()), b = serial.find(bond->GetEnd());
    if (a == serial.end() || b == serial.end()) continue;
    std::snprintf(line, sizeof line, "CONECT%5zu%5zu\n", std::min(a->second, b->second),
                  std::max(a->second, b->second));
    out += line;
  }
  out += "END\n";
}

void AppendXyz(std::string& out, const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  out += std::to_string(atoms.size()) + "\n" + OneLine(mol.GetTitle()) + "\n";
  char line[128];
  for (const KxAtomBase* atom : atoms) {
    double xyz[3] = {0, 0, 0};
    mol.GetCoords(atom, xyz);
    std::snprintf(line, sizeof line, "%-2s %12.5f %12.5f %12.5f\n", KxGetAtomicSymbol(atom->GetAtomicNum()), xyz[0],
                  xyz[1], xyz[2]);
    out += line;
  }
}

constexpr unsigned int kRawFlavor = KxSmilesFlavor::Canonical | KxSmilesFlavor::Kekule;

std::unique_ptr<KxMolBase> Parse(const std::string& raw) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (raw.empty() || !KxSmilesToMol(*mol, raw)) return nullptr;
  return mol;
}

bool OnCation(const KxAtomBase& atom) {
  bool cation = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    cation = cation || (nbr && nbr->GetFormalCharge() > 0);
  });
  return cation;
}

std::string Smiles(const KxMolBase& mol, unsigned int flavor) {
  std::string out;
  KxGenerateSmiles(out, mol, flavor);
  return out;
}

// What a skeleton keeps of each atom beside its element.
enum class Kept { Nothing, Carbons, Hydrogens };

// Heavy atoms and their bonds, orders and charges left out: the graph a
// reader was given; with Kept::Carbons, with the hydrogens and the charge
// of each carbon, which its geometry settles (sp3 or not, no carbocation),
// unlike where a proton or a charge sits among N, O and S; with
// Kept::Hydrogens, with every atom's hydrogens and no charge.
std::string Skeleton(const KxMolBase& mol, Kept kept) {
  std::unique_ptr<KxMolBase> bare(KxNewMolBase(KxMolBaseType::Graph));
  std::map<const KxAtomBase*, KxAtomBase*> copy;
  for (const KxAtomBase* atom : Atoms(mol)) {
    KxAtomBase* c = bare->NewAtom(atom->GetAtomicNum());
    const bool carbon = kept == Kept::Carbons && atom->GetAtomicNum() == 6;
    c->SetImplicitHCount(carbon || kept == Kept::Hydrogens ? atom->GetImplicitHCount() : 0);
    c->SetFormalCharge(carbon ? atom->GetFormalCharge() : 0);
    copy[atom] = c;
  }
  for (const KxBondBase* bond : Bonds(mol)) bare->NewBond(copy[bond->GetBgn()], copy[bond->GetEnd()], 1);
  return Smiles(*bare, KxSmilesFlavor::Canonical);
}

struct Tally {
  unsigned int hydrogens = 0;
  int charge = 0;
  unsigned int charged = 0;
};

Tally Count(const KxMolBase& mol) {
  Tally t;
  for (const KxAtomBase* atom : Atoms(mol)) {
    t.hydrogens += atom->GetImplicitHCount();
    t.charge += atom->GetFormalCharge();
    t.charged += atom->GetFormalCharge() != 0;
  }
  return t;
}

// Every atom at a closed shell: no radical, no carbene.
bool ClosedShell(const KxMolBase& mol) {
  for (const KxAtomBase* atom : Atoms(mol)) {
    if (atom->IsMetal()) continue;
    const unsigned int valence = atom->GetValence();
    if (KxNextAllowedValence(atom->GetAtomicNum(), atom->GetFormalCharge(), valence) != static_cast<int>(valence))
      return false;
  }
  return true;
}

// Two closed-shell structures with the same hydrogens on the same atoms and
// as many charged atoms of the same sum differ only in where their double
// bonds and charges are drawn: an imidazolium's + on either ring N, the
// other Kekule form of a conjugated system. One molecule, whichever the
// file chose to draw.
bool SameMoleculeDrawnOtherwise(const KxMolBase& a, const KxMolBase& e, const Tally& ta, const Tally& te) {
  return ta.charge == te.charge && ta.charged == te.charged && ClosedShell(a) && ClosedShell(e) &&
         Skeleton(a, Kept::Hydrogens) == Skeleton(e, Kept::Hydrogens);
}

}  // namespace

bool Routable(const KxMolBase& record) {
  // A drawing kept in a 3D format (every atom at one z) is no structure: its
  // reads keep the bonds they list, as drawings do.
  if (record.GetDimension() != 3 || record.NumAtoms() == 0 || KxHasDrawingCoordinates(record)) return false;
  for (const KxAtomBase* atom : Atoms(record))
    if (atom->GetAtomicNum() == 0 || atom->GetAtomicNum() > 118) return false;
  return true;
}

std::string RouteText(const KxMolBase& record, Route route) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(record, KxMolBaseType::Graph));
  if (RouteHasHydrogens(route)) KxAddExplicitHydrogens(*copy, false, true, false);
  std::vector<KxAtomBase*> atoms;
  for (KxAtomBase* atom : Atoms(*copy))
    if (RouteHasHydrogens(route) || atom->GetAtomicNum() != 1) atoms.push_back(atom);
  std::string out;
  if (RouteFormat(route) == KxFormat::PDB)
    AppendPdb(out, *copy, atoms);
  else
    AppendXyz(out, *copy, atoms);
  return out;
}

std::string RawSmiles(const KxMolBase& mol) { return mol.NumAtoms() ? Smiles(mol, kRawFlavor) : std::string(); }

void Neutralise(KxMolBase& mol) {
  std::vector<KxAtomBase*> gain;
  for (KxAtomBase* atom : Atoms(mol)) {
    const unsigned int z = atom->GetAtomicNum();
    const int charge = atom->GetFormalCharge();
    const unsigned int h = atom->GetImplicitHCount();
    if (charge == 1 && h > 0 && (z == 7 || z == 8 || z == 15 || z == 16)) {
      atom->SetFormalCharge(0);
      atom->SetImplicitHCount(h - 1);
    } else if (charge == -1 && (z == 7 || z == 8 || z == 16) && !OnCation(*atom)) {
      gain.push_back(atom);
    }
  }
  for (KxAtomBase* atom : gain) {
    atom->SetFormalCharge(0);
    atom->SetImplicitHCount(atom->GetImplicitHCount() + 1);
  }
}

std::string Key(const std::string& raw, Route route) {
  std::unique_ptr<KxMolBase> mol = Parse(raw);
  if (!mol) return raw;
  if (!RouteHasHydrogens(route)) Neutralise(*mol);
  return Smiles(*mol, KxSmilesFlavor::Canonical);
}

namespace {

// Standard average bond lengths (A) by order: single, double, triple,
// aromatic; 0 where the pair has no such bond. Written here, apart from the
// perception code, so the check judges it from outside.
struct IdealLengths {
  unsigned int z1, z2;
  double single, twofold, threefold, aromatic;
};
constexpr IdealLengths kIdeal[] = {
    {6, 6, 1.54, 1.34, 1.20, 1.39},  {6, 7, 1.47, 1.28, 1.16, 1.34},  {6, 8, 1.43, 1.21, 0, 1.36},
    {6, 16, 1.82, 1.67, 0, 1.71},    {7, 7, 1.45, 1.25, 1.10, 1.35},  {7, 8, 1.40, 1.21, 0, 1.37},
    {7, 16, 1.68, 1.54, 0, 1.63},    {8, 16, 1.58, 1.43, 0, 0},       {8, 15, 1.60, 1.48, 0, 0},
    {6, 15, 1.84, 1.67, 0, 1.72},    {8, 8, 1.48, 0, 0, 0},           {16, 16, 2.05, 0, 0, 0},
};

constexpr unsigned int kAromatic = 4;

double Ideal(unsigned int z1, unsigned int z2, unsigned int order) {
  if (z1 > z2) std::swap(z1, z2);
  for (const IdealLengths& row : kIdeal) {
    if (row.z1 != z1 || row.z2 != z2) continue;
    switch (order) {
      case 1: return row.single;
      case 2: return row.twofold;
      case 3: return row.threefold;
      case kAromatic: return row.aromatic;
    }
  }
  return 0;
}

using Point = std::array<double, 3>;

double Distance(const Point& p, const Point& q) {
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// The atoms with their charges and hydrogens and the bonds with their
// orders, aromatised under the default model: the Kekule form either side
// chose inside an aromatic ring is then no difference.
std::unique_ptr<KxMolBase> Aromatised(const ReadAtoms& in) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> atoms;
  for (const ReadAtoms::Atom& a : in.atoms) {
    KxAtomBase* atom = mol->NewAtom(a.element);
    atom->SetFormalCharge(a.charge);
    atom->SetImplicitHCount(a.hydrogens);
    atoms.push_back(atom);
  }
  for (const ReadAtoms::Bond& b : in.bonds) mol->NewBond(atoms[b.a], atoms[b.b], b.order);
  KxAssignAromaticFlags(*mol, KxAroModel::Quorvel, true, 0, false);
  return mol;
}

using BondKey = std::pair<unsigned int, unsigned int>;

BondKey KeyOf(unsigned int a, unsigned int b) { return {std::min(a, b), std::max(a, b)}; }

struct Perceived {
  std::map<BondKey, unsigned int> orders;  // kAromatic for an aromatic bond
  std::vector<bool> saturated;             // no multiple or aromatic bond
  bool canExist = true;                    // every atom at a valence it can have
};

Perceived Perceive(const ReadAtoms& in) {
  const std::unique_ptr<KxMolBase> mol = Aromatised(in);
  std::map<const KxAtomBase*, unsigned int> position;
  Perceived out;
  for (const KxAtomBase* atom : Atoms(*mol)) {
    position.emplace(atom, static_cast<unsigned int>(position.size()));
    out.canExist = out.canExist && KxHasAllowedValence(*atom);
  }
  out.saturated.assign(position.size(), true);
  for (const KxBondBase* bond : Bonds(*mol)) {
    const unsigned int a = position[bond->GetBgn()], b = position[bond->GetEnd()];
    const bool multiple = bond->IsAromatic() || bond->GetOrder() > 1;
    out.orders[KeyOf(a, b)] = bond->IsAromatic() ? kAromatic : bond->GetOrder();
    if (multiple) out.saturated[a] = out.saturated[b] = false;
  }
  return out;
}

// The atoms of the smallest ring (up to eight atoms) through `atom`, empty
// when it is on none: the shortest path between two of its neighbours that
// avoids it, closed through it.
std::vector<unsigned int> SmallestRing(const std::vector<std::vector<unsigned int>>& nbrs, unsigned int atom) {
  std::vector<unsigned int> best;
  for (size_t i = 0; i < nbrs[atom].size(); ++i) {
    const unsigned int from = nbrs[atom][i];
    std::vector<int> parent(nbrs.size(), -1);
    parent[from] = static_cast<int>(from);
    parent[atom] = static_cast<int>(atom);
    std::vector<unsigned int> queue{from};
    for (size_t q = 0; q < queue.size(); ++q)
      for (unsigned int next : nbrs[queue[q]])
        if (parent[next] < 0) parent[next] = static_cast<int>(queue[q]), queue.push_back(next);
    for (size_t j = i + 1; j < nbrs[atom].size(); ++j) {
      const unsigned int to = nbrs[atom][j];
      if (parent[to] < 0) continue;
      std::vector<unsigned int> ring{atom};
      for (unsigned int at = to; at != from; at = static_cast<unsigned int>(parent[at])) ring.push_back(at);
      ring.push_back(from);
      if (ring.size() <= 8 && (best.empty() || ring.size() < best.size())) best = std::move(ring);
    }
  }
  return best;
}

// Every atom of the ring within `tolerance` of one plane: the normal by
// Newell's sum over the ring's edges, through the ring's centroid.
bool Flat(const std::vector<unsigned int>& ring, const std::vector<Point>& xyz, double tolerance) {
  Point normal{0, 0, 0}, centre{0, 0, 0};
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point& p = xyz[ring[i]];
    const Point& q = xyz[ring[(i + 1) % ring.size()]];
    normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
    normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
    normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<double>(ring.size());
  }
  const double length = Distance(normal, Point{0, 0, 0});
  if (length == 0) return false;
  for (unsigned int atom : ring) {
    double along = 0;
    for (int k = 0; k < 3; ++k) along += (xyz[atom][k] - centre[k]) * normal[k] / length;
    if (std::abs(along) > tolerance) return false;
  }
  return true;
}

// Three bonds whose angles sum to at least this lie as a trigonal centre's:
// over the records' own three-connected carbons, 98 % of the sp3 ones sum to
// less and 99.5 % of the sp2 ones to more.
constexpr double kTrigonalAngleSum = 355.0;

bool TrigonalCentre(const std::vector<unsigned int>& nbrs, unsigned int atom, const std::vector<Point>& xyz) {
  if (nbrs.size() != 3) return false;
  double sum = 0;
  for (size_t j = 0; j < 3; ++j) {
    const Point &c = xyz[atom], &p = xyz[nbrs[j]], &q = xyz[nbrs[(j + 1) % 3]];
    const double dp = Distance(p, c), dq = Distance(q, c);
    if (dp == 0 || dq == 0) return false;
    double dot = 0;
    for (int k = 0; k < 3; ++k) dot += (p[k] - c[k]) * (q[k] - c[k]);
    sum += std::acos(std::clamp(dot / (dp * dq), -1.0, 1.0)) * 180.0 / std::numbers::pi;
  }
  return sum >= kTrigonalAngleSum;
}

// The standard lengths differ by 0.1 A and more between orders; deposited
// ligand coordinates carry some 0.02 A of error per bond, so a read within
// that of the record is one the coordinates cannot tell from it.
constexpr double kCoordinatesTolerance = 0.02;
// The deviation from a plane that a ring of sp2 atoms keeps in deposited
// coordinates, and that a ring holding an sp3 carbon exceeds.
constexpr double kFlatRing = 0.1;

}  // namespace

std::vector<std::array<double, 3>> HeavyCoords(const KxMolBase& mol) {
  std::vector<std::array<double, 3>> out;
  for (const KxAtomBase* atom : Atoms(mol)) {
    if (atom->GetAtomicNum() == 1) continue;
    std::array<double, 3> p{0, 0, 0};
    mol.GetCoords(atom, p.data());
    out.push_back(p);
  }
  return out;
}

KekuleFreeOrders OrdersUpToKekule(const ReadAtoms& atoms) {
  Perceived p = Perceive(atoms);
  return {std::move(p.orders), p.canExist};
}

ReadAtoms HeavyAtomsOf(const KxMolBase& mol) {
  ReadAtoms out;
  std::map<const KxAtomBase*, unsigned int> position;
  for (const KxAtomBase* atom : Atoms(mol)) {
    if (atom->GetAtomicNum() == 1) continue;
    position[atom] = static_cast<unsigned int>(out.atoms.size());
    out.atoms.push_back({atom->GetAtomicNum(), atom->GetFormalCharge(), atom->GetTotalHCount()});
  }
  for (const KxBondBase* bond : Bonds(mol)) {
    const auto a = position.find(bond->GetBgn()), b = position.find(bond->GetEnd());
    if (a != position.end() && b != position.end()) out.bonds.push_back({a->second, b->second, bond->GetOrder()});
  }
  return out;
}

bool ParseReadAtoms(const std::string& atoms, const std::string& bonds, ReadAtoms& out) {
  out = ReadAtoms();
  std::istringstream a(atoms), b(bonds);
  for (std::string word; a >> word;) {
    ReadAtoms::Atom atom;
    char colon1 = 0, colon2 = 0;
    std::istringstream w(word);
    if (!(w >> atom.element >> colon1 >> atom.charge >> colon2 >> atom.hydrogens) || colon1 != ':' || colon2 != ':')
      return false;
    out.atoms.push_back(atom);
  }
  for (std::string word; b >> word;) {
    ReadAtoms::Bond bond;
    char dash = 0, colon = 0;
    std::istringstream w(word);
    if (!(w >> bond.a >> dash >> bond.b >> colon >> bond.order) || dash != '-' || colon != ':' ||
        bond.a >= out.atoms.size() || bond.b >= out.atoms.size())
      return false;
    out.bonds.push_back(bond);
  }
  return true;
}

LengthsVerdict JudgeLengths(const KxMolBase& record, const ReadAtoms& read) {
  LengthsVerdict v;
  const ReadAtoms stated = HeavyAtomsOf(record);
  if (stated.atoms.size() != read.atoms.size() || stated.bonds.size() != read.bonds.size()) return v;
  for (size_t i = 0; i < stated.atoms.size(); ++i) {
    const ReadAtoms::Atom &s = stated.atoms[i], &r = read.atoms[i];
    if (s.element != r.element) return v;
    // Lengths settle neither a carbanion nor a metal's charge; where a
    // proton or a charge sits among N, O, S and P the keys already leave open.
    const bool protonSite = s.element == 7 || s.element == 8 || s.element == 15 || s.element == 16;
    if ((s.element == 6 && (s.charge != 0 || r.charge != 0)) || (!protonSite && s.charge != r.charge)) return v;
  }
  std::set<BondKey> skeleton;
  for (const ReadAtoms::Bond& b : stated.bonds) skeleton.insert(KeyOf(b.a, b.b));
  for (const ReadAtoms::Bond& b : read.bonds)
    if (!skeleton.count(KeyOf(b.a, b.b))) return v;

  const std::vector<Point> xyz = HeavyCoords(record);
  const Perceived s = Perceive(stated), r = Perceive(read);
  // A read that holds an atom that cannot exist (a nitro N(=O)=O) is no
  // reading of the coordinates, however well its lengths fit.
  if (!r.canExist) return v;
  size_t differ = 0, scored = 0;
  for (const auto& [key, sOrder] : s.orders) {
    const auto it = r.orders.find(key);
    if (it == r.orders.end()) return v;
    if (it->second == sOrder) continue;
    ++differ;
    const unsigned int z1 = stated.atoms[key.first].element, z2 = stated.atoms[key.second].element;
    const double sIdeal = Ideal(z1, z2, sOrder), rIdeal = Ideal(z1, z2, it->second);
    const double length = Distance(xyz[key.first], xyz[key.second]);
    LengthsVerdict::Bond named;
    named.a = key.first, named.b = key.second, named.za = z1, named.zb = z2;
    named.recordOrder = sOrder, named.readOrder = it->second, named.length = length;
    if (sIdeal != 0 && rIdeal != 0)
      named.nearer = std::abs(length - rIdeal) < std::abs(length - sIdeal) ? it->second : sOrder;
    v.bonds.push_back(named);
    if (sIdeal == 0 || rIdeal == 0) continue;
    ++scored;
    v.record += std::abs(length - sIdeal);
    v.read += std::abs(length - rIdeal);
  }
  // The coordinates speak only where the orders differ, and only through
  // lengths the table knows: a read that differs elsewhere (a B=P) is not
  // theirs to judge.
  if (scored == 0 || scored < differ) return v;
  v.comparable = true;

  // An sp3 carbon where the coordinates hold it flat is what they speak
  // against: three bonds whose angles sum to a trigonal centre's, or a ring
  // of six or more lying in one plane, which an sp3 carbon puckers. A five-
  // membered ring fused to a flat one stays flat around its CH2 (an
  // isoindoline), so its flatness tells nothing. A read that makes more such
  // carbons sp3 than the record (a dihydro read of an aromatic ring) loses;
  // one that moves the record's own sp3 carbon within a flat ring does not.
  std::vector<std::vector<unsigned int>> nbrs(read.atoms.size());
  for (const ReadAtoms::Bond& b : read.bonds) nbrs[b.a].push_back(b.b), nbrs[b.b].push_back(b.a);
  for (unsigned int i = 0; i < read.atoms.size(); ++i) {
    if (read.atoms[i].element != 6 || r.saturated[i] == s.saturated[i]) continue;
    const std::vector<unsigned int> ring = SmallestRing(nbrs, i);
    const bool flatRing = ring.size() >= 6 && Flat(ring, xyz, kFlatRing);
    if (flatRing || TrigonalCentre(nbrs[i], i, xyz)) v.flatSp3 += r.saturated[i] ? 1 : -1;
  }
  return v;
}

bool CoordinatesFitRead(const KxMolBase& record, const ReadAtoms& read) {
  const LengthsVerdict v = JudgeLengths(record, read);
  return v.comparable && v.read <= v.record + kCoordinatesTolerance && v.flatSp3 <= 0;
}

std::string Describe(const LengthsVerdict& v) {
  if (!v.comparable) return "lengths not comparable";
  const char* verdict = v.read > v.record + kCoordinatesTolerance   ? "favour the record"
                        : v.read < v.record - kCoordinatesTolerance ? "favour the read"
                                                                    : "even";
  char text[160];
  std::snprintf(text, sizeof text, "lengths %s: read %.3f, record %.3f A off; flat-ring sp3 carbons %+d", verdict,
                v.read, v.record, v.flatSp3);
  std::string out = text;
  static constexpr const char* kOrderNames[] = {"none", "single", "double", "triple", "aromatic"};
  const auto orderName = [](unsigned int order) { return order < 5 ? kOrderNames[order] : "other"; };
  for (const LengthsVerdict::Bond& b : v.bonds) {
    const char* range = b.nearer == 0 ? "unscored" : b.nearer == b.readOrder ? "read's range" : "record's range";
    std::snprintf(text, sizeof text, "; bond %s%u-%s%u %.3f A %s/%s, %s", KxGetAtomicSymbol(b.za), b.a + 1,
                  KxGetAtomicSymbol(b.zb), b.b + 1, b.length, orderName(b.recordOrder), orderName(b.readOrder), range);
    out += text;
  }
  return out;
}

std::string Classify(const std::string& read, const std::string& expected, Route route, const KxMolBase& record,
                     const ReadAtoms& atoms) {
  std::string why = Classify(read, expected, route);
  if (!RouteHasHydrogens(route) && (why == "fault: hydrogen count" || why == "fault: carbon") &&
      CoordinatesFitRead(record, atoms))
    why = "coordinates";
  return why;
}

std::string Classify(const std::string& read, const std::string& expected, Route route) {
  if (read.empty()) return "not read";
  std::unique_ptr<KxMolBase> a = Parse(read), e = Parse(expected);
  if (!a || !e) return "fault";
  const bool pdb = RouteFormat(route) == KxFormat::PDB;
  if (Skeleton(*a, Kept::Nothing) != Skeleton(*e, Kept::Nothing)) return pdb ? "fault: bonds" : "bonds";
  // A record holding an atom that cannot exist (a nitro N(=O)=O) is no
  // measure of a read that gives the atoms it can be.
  for (const KxAtomBase* atom : Atoms(*e))
    if (!KxHasAllowedValence(*atom)) return "record cannot exist";
  // Nor is a read that holds one (an As of three bonds given a double one)
  // a reading of anything, whatever its hydrogens tally.
  for (const KxAtomBase* atom : Atoms(*a))
    if (!KxHasAllowedValence(*atom)) return "fault: valence";
  if (!RouteHasHydrogens(route)) {
    Neutralise(*a);
    Neutralise(*e);
  }
  const Tally ta = Count(*a), te = Count(*e);
  const int dh = static_cast<int>(ta.hydrogens) - static_cast<int>(te.hydrogens), dq = ta.charge - te.charge;
  if (RouteHasHydrogens(route)) {
    if (SameMoleculeDrawnOtherwise(*a, *e, ta, te)) return "resonance";
    return dq != 0 ? "fault: charge" : "fault: orders";
  }
  if (dh != dq) return "fault: hydrogen count";
  if (Skeleton(*a, Kept::Carbons) != Skeleton(*e, Kept::Carbons)) return "fault: carbon";
  if (dh == 0) return "tautomer";
  // A proton more or less on an N, O or S: open where the read is the
  // less charged of the two; a read that charges what the record does not
  // invents the ion.
  return std::abs(ta.charge) < std::abs(te.charge) ? "protonation" : "fault: charge";
}

std::map<std::string, std::string> LoadRecordList(const fs::path& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t second = line.find('\t', line.find('\t') + 1);
    if (second == std::string::npos) continue;
    out[line.substr(0, second)] = line.substr(second + 1);
  }
  return out;
}

void ForEachRecord(const fs::path& shared,
                   const std::function<void(const std::string& name, const KxMolBase& record)>& fn,
                   RecordSet set) {
  std::vector<fs::path> files;
  if (set == RecordSet::Clean)
    files = {shared / "bench-data/clean3d_zinc.sdf.gz", shared / "bench-data/clean3d_rcsb.sdf.gz"};
  else
    files = {shared / "bench-data/rcsb_ligands_14k.sdf.gz"};
  std::vector<fs::path> more;
  for (const char* folder : {"testdata/sdf", "testdata/mol2", "testdata/macromodel"}) {
    if (set == RecordSet::Clean) break;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(shared / folder, ec))
      if (entry.is_regular_file()) more.push_back(entry.path());
  }
  std::sort(more.begin(), more.end());
  files.insert(files.end(), more.begin(), more.end());
  for (const fs::path& path : files) {
    kxmolistream in;
    if (!in.open(path.string().c_str())) continue;
    const unsigned int format = in.GetFormat();
    if (format != KxFormat::SDF && format != KxFormat::MOL2 && format != KxFormat::MMOD) continue;
    const std::string file = path.lexically_relative(shared).generic_string();
    for (size_t index = 0;; ++index) {
      std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
      if (!KxReadMolecule(in, *mol)) break;
      if (Routable(*mol)) fn(file + "#" + std::to_string(index), *mol);
    }
  }
}

}  // namespace KxChem::bond_order_routes
