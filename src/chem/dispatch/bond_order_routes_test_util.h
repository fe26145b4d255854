#pragma once
// Records that state their bond orders sent through the reads that perceive
// them from coordinates, and the keys on which a read is compared with its
// record. Shared by the committed check over the ligand set and the shared
// test data and by bench/bond_order_routes.cpp, which stores the route
// inputs once so that other builds read the very same bytes.
//
//   std::string pdb = RouteText(record, Route::HeavyPdb);
//   KxGraphMol back;
//   KxReadMolFromBuffer(*back, RouteFormat(Route::HeavyPdb), KxDefaultIFlavor(...), false, pdb);
//   if (Key(RawSmiles(*back), Route::HeavyPdb) != Key(RawSmiles(record), Route::HeavyPdb)) ...
//
// The heavy-atom routes leave protonation open: their keys are taken after
// the same neutralisation on both sides (a charged N, O, S or P that holds a
// hydrogen gives it up; an anionic N, O or S takes one unless it sits on a
// cation), which still sees every charge a hydrogen count does not settle
// (a nitro group, an N-oxide, a quaternary N, a carbocation). The routes
// with hydrogens are compared exactly. Stereo and isotopes are left out of
// every key: neither depends on bond orders and both are judged elsewhere.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem::bond_order_routes {

enum class Route { HeavyPdb, HeavyXyz, HydrogenXyz, HydrogenPdb };
inline constexpr Route kRoutes[] = {Route::HeavyPdb, Route::HeavyXyz, Route::HydrogenXyz, Route::HydrogenPdb};

// "heavy.pdb", "heavy.xyz", "hydrogens.xyz", "hydrogens.pdb": the route's
// name in lists and its file name under a route folder.
const char* RouteName(Route route);
bool RouteHasHydrogens(Route route);
unsigned int RouteFormat(Route route);

// A record that can go through the routes: 3D, with atoms, every one of a
// real element.
bool Routable(const KxMolBase& record);

// The route input of a record. PDB: HETATM records of one residue UNL with
// element columns, no charges, then one CONECT record per bond, then END.
// XYZ: count, title, one line per atom. Heavy routes leave out every
// hydrogen atom; hydrogen routes first make every implicit hydrogen an atom
// placed by the toolkit's 3D hydrogen placement.
std::string RouteText(const KxMolBase& record, Route route);

// The canonical Kekulé SMILES, without stereo and isotopes, that carries a
// read from one build to the keys of another; "" for no molecule.
std::string RawSmiles(const KxMolBase& mol);
// The comparison key of a read or a record given its RawSmiles.
std::string Key(const std::string& raw, Route route);
// Where a proton sits on N, O, S or P, which heavy atoms leave open: a
// charged N, O, S or P that holds an implicit hydrogen gives one up; an
// anionic N, O or S takes one unless it sits on a cation. A charge that no
// proton explains stays.
void Neutralise(KxMolBase& mol);
// Why a read (raw `read`) differs from its record (raw `expected`), for
// keys that differ. What the route's file leaves open: "tautomer" (heavy
// atoms: the same molecule with a hydrogen on another N, O or S),
// "protonation" (heavy atoms: a proton less or more on an N, O or S, the
// read the less charged), "bonds" (XYZ: other connectivity), "resonance"
// (hydrogens listed: another resonance form of the same molecule), "record
// cannot exist" (the record holds an impossible atom). Faults:
// "fault: bonds" (PDB, whose CONECT records state every bond), "fault:
// hydrogen count" (heavy atoms: other saturation), "fault: carbon" (heavy
// atoms: other hydrogens or charge on a carbon), "fault: charge" (a charge
// the record does not hold), "fault: orders" (hydrogens listed: the same
// charge, other orders or charge sites), "fault: valence" (the read holds
// an atom no valence allows); "not read".
std::string Classify(const std::string& read, const std::string& expected, Route route);

// What a read gave each heavy atom, in the order of the file's atoms (which
// is the order of the record's heavy atoms), and its bonds between them.
struct ReadAtoms {
  struct Atom {
    unsigned int element = 0;
    int charge = 0;
    unsigned int hydrogens = 0;  // implicit and hydrogen atoms
  };
  struct Bond {
    unsigned int a = 0, b = 0, order = 0;  // atom positions; Kekule order
  };
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
};

// The heavy atoms of `mol` in its atom order and the bonds between them.
ReadAtoms HeavyAtomsOf(const KxMolBase& mol);

// The bonds of `atoms` aromatised under the default model, by atom pair
// (smaller position first), 4 for an aromatic bond: the Kekule form either
// side drew inside an aromatic ring is then no difference. `canExist`: every
// atom at a valence it can have.
struct KekuleFreeOrders {
  std::map<std::pair<unsigned int, unsigned int>, unsigned int> orders;
  bool canExist = true;
};
KekuleFreeOrders OrdersUpToKekule(const ReadAtoms& atoms);

// The coordinates of the heavy atoms of `mol`, in the order of HeavyAtomsOf.
std::vector<std::array<double, 3>> HeavyCoords(const KxMolBase& mol);

// ReadAtoms from the two text fields bench/bond_orders_read.cpp writes:
// atoms "Z:charge:hydrogens" and bonds "a-b:order" (positions from 0), each
// separated by spaces. False for a field it cannot read.
bool ParseReadAtoms(const std::string& atoms, const std::string& bonds, ReadAtoms& out);

// The record's own coordinates fit the read's bond orders at least as well
// as the record's. It takes the heavy atoms of both to be the same
// elements in the same order with the same bonds, and no carbon of either
// charged. Both are aromatised, so that a Kekule form inside an aromatic
// ring is no difference; over the bonds whose order still differs, each
// side scores the sum of |length - standard length of its order| (a small
// table of standard lengths; some order must differ, and every differing
// bond must be in the table), and the read fits unless its score exceeds
// the record's by more than 0.02 A. A read that makes more carbons of flat
// rings sp3 than the record does (a dihydro read of an aromatic ring) does
// not fit whatever the lengths.
bool CoordinatesFitRead(const KxMolBase& record, const ReadAtoms& read);

// The figures behind CoordinatesFitRead, and a line that states them.
struct LengthsVerdict {
  bool comparable = false;  // same skeleton, a difference the table scores
  double read = 0, record = 0;  // summed |length - standard length| (A)
  int flatSp3 = 0;  // sp3 carbons the coordinates hold flat, the read's less the record's
  // Each bond whose order differs once both are aromatised: heavy-atom
  // positions (from 0), its length, and the record's and the read's order
  // (4 aromatic); `nearer` the one of the two whose standard length is the
  // nearer, 0 where the table has no length for either.
  struct Bond {
    unsigned int a = 0, b = 0, za = 0, zb = 0, recordOrder = 0, readOrder = 0, nearer = 0;
    double length = 0;
  };
  std::vector<Bond> bonds;
};
LengthsVerdict JudgeLengths(const KxMolBase& record, const ReadAtoms& read);
// The verdict and, for a comparable one, each bond whose order differs, as
// "; bond C3-N4 1.312 A single/double, read's range": the elements with heavy-atom
// numbers from 1, the record's order then the read's, and whose standard
// length the bond's is nearer ("record's range", "read's range",
// "unscored"): a bond in the read's range is one where the record's own
// coordinates contradict its order.
std::string Describe(const LengthsVerdict& verdict);

// Classify with the record and the read's atoms: a heavy-atom read that
// would be "fault: hydrogen count" or "fault: carbon" is "coordinates"
// where CoordinatesFitRead: the file carries only those coordinates, so it
// leaves the choice open. Shared by the committed check and by
// bench/bond_order_routes.cpp, so that both judge every build alike.
std::string Classify(const std::string& read, const std::string& expected, Route route, const KxMolBase& record,
                     const ReadAtoms& atoms);

// A committed list of records that differ: "WHERE\tCLASS" lines, WHERE
// itself holding one tab ("ROUTE\tFILE#INDEX"), '#' lines comments; the
// class by WHERE. Empty when the file cannot be read.
std::map<std::string, std::string> LoadRecordList(const std::filesystem::path& path);

// Which records go through the routes. Ligands: the shared ligand set,
// whose crystal coordinates often disagree with their own records, and the
// shared test data's SD, MOL2 and MacroModel files. Clean: the two sets
// embedded from their own bond orders and optimised, every hydrogen listed,
// where the geometry decides every order (the hydrogen routes carry the
// records' own hydrogens, as no implicit one is left to place).
enum class RecordSet { Ligands, Clean };

// Every routable record of `set`, as the readers give it, with a name
// "FILE#INDEX" (FILE relative to `shared`, INDEX from 0 in the file).
void ForEachRecord(const std::filesystem::path& shared,
                   const std::function<void(const std::string& name, const KxMolBase& record)>& fn,
                   RecordSet set = RecordSet::Ligands);

}  // namespace KxChem::bond_order_routes
