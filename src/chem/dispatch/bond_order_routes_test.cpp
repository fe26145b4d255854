// Bond orders and charges read from coordinates, over every record of the
// shared ligand set (13,952 records) and every 3D record of the shared test
// data: each record is written as heavy-atom PDB (CONECT records, no
// hydrogens, no charges), heavy-atom XYZ, and XYZ and PDB with every
// hydrogen placed by our 3D hydrogen placement, read back through the
// default reads and compared with the record (keys and classes in
// bond_order_routes_test_util.h).
//
// tests/data/bond_orders/open_records.txt lists the reads that differ from
// their record, each with its class: what the file leaves open, and faults
// still waiting for their mend. A read that enters or leaves the list, or
// changes class, fails; so the list only shrinks on purpose. To write the
// list as the build reads now, run this program with the environment
// variable KX_WRITE_OPEN_RECORDS set to the list's path. The clean sets'
// check keeps two more lists alike: clean_records.txt, and
// length_records.txt, the heavy-atom reads that place a bond against what
// its length says.
// Runs in optimised builds only: it reads some 56,000 records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/biopolymer/bond_orders_internal.h"
#include "chem/dispatch/bond_order_routes_test_util.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/record_list_check.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem::bond_order_routes {
namespace {

namespace fs = std::filesystem;

const char* const kHeader =
    "# Reads from coordinates that differ from their record: route, record (FILE#INDEX), class.\n"
    "# What the file leaves open:\n"
    "#   tautomer      heavy atoms only: the same molecule with a hydrogen on another N, O or S (which\n"
    "#                 ring N of an azole holds the H, lactam or lactim, the two N of an amidine)\n"
    "#   protonation   heavy atoms only: a proton less on an N, O or S than the record holds (an\n"
    "#                 imidazolium, a pyridinium read neutral); the read is the less charged\n"
    "#   bonds         XYZ states no bonds: long and metal bonds are guessed from distances\n"
    "#   record cannot exist   the record itself holds an atom no valence allows (a nitro N(=O)=O)\n"
    "#   coordinates   heavy atoms only: the record's own coordinates fit the read's bond orders at least\n"
    "#                 as well as the record's: bond lengths where the two differ (read and record with\n"
    "#                 the same bonds, no charged carbon, another saturation or carbon that would else\n"
    "#                 be a fault)\n"
    "#   resonance     hydrogens listed: the same hydrogens on the same atoms, closed shells and as many\n"
    "#                 charges, drawn in another resonance form (an imidazolium's + on the other ring N)\n"
    "# Faults, each waiting for its mend:\n"
    "#   fault: bonds            PDB: bonds other than the CONECT records state\n"
    "#   fault: hydrogen count   heavy atoms: another saturation (an sp3 CH in a flat ring, a lost C=C)\n"
    "#   fault: carbon           heavy atoms: the hydrogens or the charge of a carbon differ (a CH2 for a\n"
    "#                           ring CH, a carbocation)\n"
    "#   fault: charge           a charge the record does not hold (an ion invented)\n"
    "#   fault: orders           hydrogens listed: the same net charge, other orders or charge sites\n"
    "#   fault: valence          the read holds an atom no valence allows (an As of three bonds with a\n"
    "#                           double one)\n"
    "#   not read                nothing was read\n"
    "# Written by running dispatch_bond_order_routes_tests with KX_WRITE_OPEN_RECORDS=PATH.\n";

using Point = std::array<double, 3>;

// A molecule from SMILES, its atoms in SMILES order standing at `xyz`.
std::unique_ptr<KxMolBase> At(const std::string& smiles, const std::vector<Point>& xyz) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles)) << smiles;
  size_t i = 0;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms()); it->IsValid() && i < xyz.size(); it->Next())
    mol->SetCoords(it->CurrentPtr(), xyz[i++].data());
  mol->SetDimension(3);
  return mol;
}

// A chain in a plane, its bonds of the given lengths, zigzag.
std::vector<Point> Chain(Point at, const std::vector<double>& lengths) {
  std::vector<Point> out{at};
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < lengths.size(); ++i) {
    const double angle = i % 2 ? -pi / 6 : pi / 6;
    at = {at[0] + lengths[i] * std::cos(angle), at[1] + lengths[i] * std::sin(angle), at[2]};
    out.push_back(at);
  }
  return out;
}

// A six-ring with every angle 120 degrees and its sides alternately `a`
// and `b` (atom 0 to 1 of length a), lifted by +-`pucker` by turns (a
// chair), then a zigzag chain from atom 5 outwards.
std::vector<Point> Ring(double a, double b, double pucker, const std::vector<double>& chain) {
  const double pi = std::acos(-1.0);
  std::vector<Point> out{{0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    const double side = i % 2 ? b : a, angle = i * pi / 3;
    const Point& p = out.back();
    out.push_back({p[0] + side * std::cos(angle), p[1] + side * std::sin(angle), 0});
  }
  for (size_t i = 0; i < out.size(); ++i) out[i][2] = i % 2 ? pucker : -pucker;
  const std::vector<Point> tail = Chain({out[5][0] + 1.48, out[5][1], 0}, chain);
  if (!chain.empty()) out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// A flat regular five-ring of side `side`.
std::vector<Point> Pentagon(double side) {
  const double pi = std::acos(-1.0), radius = side / (2 * std::sin(pi / 5));
  std::vector<Point> out;
  for (int i = 0; i < 5; ++i) out.push_back({radius * std::cos(2 * pi * i / 5), radius * std::sin(2 * pi * i / 5), 0});
  return out;
}

// A read that differs from its record in saturation or on a carbon is open
// where the record's own coordinates cannot tell the two apart, and a fault
// where they favour the record.
TEST(BondOrderRoutes, CoordinatesJudgeAReadThatDiffersInSaturation) {
  const double s = 1.54, d = 1.34, mid = 1.44;
  struct Case {
    const char* what;
    const char* record;
    const char* read;
    std::vector<Point> xyz;
    Route route;
    const char* why;
  };
  // C=C-C-N(O)O and C=C-C-C(O)O-.Na with both N-O, C-O at 1.22 A.
  std::vector<Point> nitro = Chain({0, 0, 0}, {mid, mid, 1.48, 1.22});
  nitro.push_back({nitro[3][0], nitro[3][1] - 1.22, 0});
  // C(C)(C)=CC with its first carbon's three bonds at 120 degrees in a plane.
  const double third = 2 * std::acos(-1.0) / 3;
  const std::vector<Point> trigonal = {{0, 0, 0},
                                       {s * std::cos(third), s * std::sin(third), 0},
                                       {s * std::cos(2 * third), s * std::sin(2 * third), 0},
                                       {mid, 0, 0},
                                       {mid * 1.5, mid * std::sin(third), 0}};
  std::vector<Point> salt = nitro;
  salt.push_back({salt[5][0], salt[5][1] - 2.3, 0});
  const std::vector<Case> cases = {
      {"lengths favour the record", "C=CCC", "CC=CC", Chain({0, 0, 0}, {d, 1.50, 1.53}), Route::HeavyPdb,
       "fault: carbon"},
      {"lengths favour the record by 0.04 A", "C=CCC", "CC=CC", Chain({0, 0, 0}, {1.43, 1.45, 1.53}),
       Route::HeavyXyz, "fault: carbon"},
      {"lengths between the two", "C=CCC", "CC=CC", Chain({0, 0, 0}, {mid, mid, 1.53}), Route::HeavyPdb,
       "coordinates"},
      {"lengths favour the read", "C=CCC", "CC=CC", Chain({0, 0, 0}, {1.50, d, 1.53}), Route::HeavyXyz,
       "coordinates"},
      {"hydrogens listed", "C=CCC", "CC=CC", Chain({0, 0, 0}, {mid, mid, 1.53}), Route::HydrogenXyz,
       "fault: orders"},
      {"a charged carbon", "C=CCC", "[CH2-]C=CC", Chain({0, 0, 0}, {mid, mid, 1.53}), Route::HeavyPdb,
       "fault: carbon"},
      {"a read holding an atom that cannot exist", "C=CC[N+](=O)[O-]", "CC=CN(=O)=O", nitro, Route::HeavyPdb,
       "fault: valence"},
      {"a metal's charge", "C=CCC(=O)[O-].[Na+]", "CC=CC(=O)[O-].[Na]", salt, Route::HeavyPdb,
       "fault: hydrogen count"},
      {"no order differs", "C=CCC", "C=C[CH+]C", Chain({0, 0, 0}, {mid, mid, 1.53}), Route::HeavyXyz,
       "fault: hydrogen count"},
      {"another Kekule form of a benzene ring", "C1=CC=CC=C1C=CC", "C1C=CC=CC=1CC=C", Ring(d, s, 0, {mid, mid}),
       Route::HeavyPdb, "coordinates"},
      {"an sp3 carbon in a flat ring", "C1CCCCC1=CC", "C1CCCCC1C=C", Ring(mid, mid, 0, {mid}), Route::HeavyPdb,
       "fault: carbon"},
      {"an sp3 carbon in a puckered ring", "C1CCCCC1=CC", "C1CCCCC1C=C", Ring(mid, mid, 0.25, {mid}),
       Route::HeavyPdb, "coordinates"},
      {"the record's sp3 carbon moved within a flat ring", "C1=CC=CCC1", "C1=CCC=CC1", Ring(mid, mid, 0, {}),
       Route::HeavyPdb, "coordinates"},
      {"an sp3 carbon whose three bonds lie flat", "C(C)(C)=CC", "C(C)(C)C=C", trigonal, Route::HeavyPdb,
       "fault: carbon"},
      {"the CH2 of a flat five-membered ring", "C1=CCC=C1", "C1CCC=C1", Pentagon(1.50), Route::HeavyXyz,
       "coordinates"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<KxMolBase> record = At(c.record, c.xyz), read = At(c.read, c.xyz);
    EXPECT_EQ(Classify(RawSmiles(*read), RawSmiles(*record), c.route, *record, HeavyAtomsOf(*read)), c.why)
        << c.what;
  }
  // A read whose atoms are not the record's in their order, or whose bonds
  // are others, does not stand on the record's coordinates.
  const std::unique_ptr<KxMolBase> record = At("C=CCC", Chain({0, 0, 0}, {mid, mid, 1.53}));
  ReadAtoms read = HeavyAtomsOf(*At("CC=CC", Chain({0, 0, 0}, {mid, mid, 1.53})));
  EXPECT_TRUE(CoordinatesFitRead(*record, read));
  read.atoms[0].element = 8;
  EXPECT_FALSE(CoordinatesFitRead(*record, read));
  const ReadAtoms ring = HeavyAtomsOf(*At("C1C=CC1", Chain({0, 0, 0}, {mid, mid, 1.53})));
  EXPECT_FALSE(CoordinatesFitRead(*record, ring));
}

// The verdict names each bond whose order differs and says which order's
// standard length its own is nearer: where the read's, the record's own
// coordinates contradict its order.
TEST(BondOrderRoutes, LengthsVerdictNamesTheBondsThatDiffer) {
  const std::vector<Point> favourRead = Chain({0, 0, 0}, {1.50, 1.34, 1.53});
  const std::unique_ptr<KxMolBase> record = At("C=CCC", favourRead);
  const std::string text = Describe(JudgeLengths(*record, HeavyAtomsOf(*At("CC=CC", favourRead))));
  EXPECT_NE(text.find("; bond C1-C2 1.500 A double/single, read's range"), std::string::npos) << text;
  EXPECT_NE(text.find("; bond C2-C3 1.340 A single/double, read's range"), std::string::npos) << text;

  const std::vector<Point> favourRecord = Chain({0, 0, 0}, {1.34, 1.50, 1.53});
  const std::unique_ptr<KxMolBase> stated = At("C=CCC", favourRecord);
  const LengthsVerdict v = JudgeLengths(*stated, HeavyAtomsOf(*At("CC=CC", favourRecord)));
  ASSERT_EQ(v.bonds.size(), 2u);
  for (const LengthsVerdict::Bond& b : v.bonds) EXPECT_EQ(b.nearer, b.recordOrder) << Describe(v);
  // A read on other atoms is not judged, and names no bond.
  ReadAtoms other = HeavyAtomsOf(*At("CC=CC", favourRecord));
  other.atoms[0].element = 8;
  EXPECT_EQ(Describe(JudgeLengths(*stated, other)), "lengths not comparable");
}

// A read with its hydrogens on other atoms is a tautomer only where every
// atom of it can exist.
TEST(BondOrderRoutes, AReadHoldingAnAtomThatCannotExistIsAFault) {
  EXPECT_EQ(Classify("Oc1ccccn1", "O=c1cccc[nH]1", Route::HeavyPdb), "tautomer");
  EXPECT_EQ(Classify("O[Mo]1O[As](=O)S1", "O[As]1O[Mo](=O)S1", Route::HeavyPdb), "fault: valence");
  EXPECT_EQ(Classify("O[Mo]1O[As](=O)S1", "O[As]1O[Mo](=O)S1", Route::HydrogenXyz), "fault: valence");
}

using bond_orders_internal::KxLengthSays;
using bond_orders_internal::KxOrderByLength;

// The bonds of `mol` that its coordinates put in one order's length range
// (KxOrderByLength) and the read gives the other: a double bond of its
// Kekule form in the single range, a single one outside aromatic rings in
// the double range; one line each. An aromatic flag alone says nothing of
// length: the aromatic model takes pyridones, pyranones and tropones, whose
// ring bonds beside the carbonyl are single in every Kekule form. Not those where
// an atom's valence leaves no reading within the ranges: a flat carbon of
// three heavy bonds and no hydrogen must hold a multiple bond, so where
// all three lie in the single range its double goes against one of them;
// an atom whose bonds to heavy atoms take its whole valence holds no
// further double bond, so where its multiple bonds all lie out of the
// single range a single one beside them in the double range has no other
// reading.
std::vector<std::string> AgainstTheLengths(const KxMolBase& mol) {
  std::vector<std::string> out;
  const auto says = [&](const KxBondBase* b) { return KxOrderByLength(mol, b); };
  const auto bondsOf = [](const KxAtomBase* a) {
    std::vector<const KxBondBase*> bonds;
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(a->GetBonds()); it->IsValid(); it->Next())
      if (it->Current().GetNbr(a)->GetAtomicNum() != 1) bonds.push_back(it->CurrentPtr());
    return bonds;
  };
  const auto mustHoldAMultipleBondAgainstTheLengths = [&](const KxAtomBase* a) {
    const std::vector<const KxBondBase*> bonds = bondsOf(a);
    if (a->GetAtomicNum() != 6 || a->GetFormalCharge() != 0 || a->GetTotalHCount() != 0 || bonds.size() != 3 ||
        !bond_orders_internal::KxIsFlatThreeBondCentre(mol, a))
      return false;
    for (const KxBondBase* b : bonds)
      if (says(b) != KxLengthSays::Single) return false;
    return true;
  };
  const auto holdsNoFurtherDouble = [&](const KxAtomBase* a) {
    const unsigned int z = a->GetAtomicNum();
    const int q = a->GetFormalCharge();
    const int full = z == 6 && q == 0 ? 4 : z == 7 ? 3 + q : z == 8 ? 2 + q : -1;
    if (a->GetTotalHCount() != 0 || static_cast<int>(a->GetHvyValence()) != full) return false;
    for (const KxBondBase* b : bondsOf(a))
      if (b->GetOrder() > 1 && says(b) == KxLengthSays::Single) return false;
    return true;
  };
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const KxBondBase* b = it->CurrentPtr();
    const KxAtomBase *p = b->GetBgn(), *q = b->GetEnd();
    const KxLengthSays length = says(b);
    if (length == KxLengthSays::Single && b->GetOrder() > 1) {
      if (mustHoldAMultipleBondAgainstTheLengths(p) || mustHoldAMultipleBondAgainstTheLengths(q)) continue;
    } else if (length == KxLengthSays::Double && b->GetOrder() == 1 && !b->IsAromatic()) {
      if (holdsNoFurtherDouble(p) || holdsNoFurtherDouble(q)) continue;
    } else {
      continue;
    }
    char line[160];
    std::snprintf(line, sizeof line, "%u-%u %s", p->GetIdx(), q->GetIdx(), b->GetOrder() > 1 ? "double" : "single");
    out.push_back(line);
  }
  return out;
}

// Where a file lists every hydrogen, what a read may not do whatever its
// orders: add a hydrogen or move one to another atom, leave an atom with an
// unpaired electron (but one where the molecule's electrons are odd) or at
// a valence its element cannot hold, or charge more atoms than the record,
// which is a form those hydrogens allow. "" for a read that does none.
std::string ListedHydrogenFault(const KxMolBase& record, const KxMolBase& read) {
  const ReadAtoms want = HeavyAtomsOf(record), got = HeavyAtomsOf(read);
  if (want.atoms.size() != got.atoms.size()) return "other atoms";
  size_t charged[2] = {0, 0};
  for (size_t i = 0; i < want.atoms.size(); ++i) {
    if (want.atoms[i].hydrogens != got.atoms[i].hydrogens) return "hydrogens of atom " + std::to_string(i);
    charged[0] += want.atoms[i].charge != 0;
    charged[1] += got.atoms[i].charge != 0;
  }
  if (charged[1] > charged[0]) return "more charges";
  unsigned int electrons = 0, unpaired = 0;
  std::string wrong;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(read.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& a = it->Current();
    electrons += a.GetAtomicNum() + a.GetImplicitHCount() - a.GetFormalCharge();
    if (!KxHasAllowedValence(a)) wrong = "valence of atom " + std::to_string(a.GetIdx());
    const unsigned int v = a.GetValence();
    const int next = KxNextAllowedValence(a.GetAtomicNum(), a.GetFormalCharge(), v);
    if (next > static_cast<int>(v)) unpaired += static_cast<unsigned int>(next) - v;
  }
  if (!wrong.empty()) return wrong;
  return unpaired > electrons % 2 ? "unpaired electrons" : "";
}

// What a read with every hydrogen listed may not do, against its record.
TEST(BondOrderRoutes, ListedHydrogensBindTheRead) {
  const struct {
    const char* record;
    const char* read;
    const char* fault;
  } cases[] = {
      {"[C-]#[N+]c1ccccc1", "[C-]#[N+]c1ccccc1", ""},
      {"[C-]#[N+]c1ccccc1", "[C]=Nc1ccccc1", "unpaired electrons"},
      {"[C-]#[N+]c1ccccc1", "C=Nc1ccccc1", "hydrogens of atom 0"},
      {"O=NC(N)=C1NSN=C1", "[O-][N+]=C(N)c1[nH+]snc1", "more charges"},
      {"CC[N+](=O)[O-]", "CCN(=O)=O", "valence of atom 2"},
      {"C[CH2]", "C[CH2]", ""},  // an odd electron count leaves one unpaired
  };
  for (const auto& c : cases) {
    const std::unique_ptr<KxMolBase> record = At(c.record, {}), read = At(c.read, {});
    EXPECT_EQ(ListedHydrogenFault(*record, *read), c.fault) << c.record << " read as " << c.read;
  }
}

// Every record of `set` through every route: the reads that differ from
// their record, keyed "route\tname", and the records read per route. With
// `listedFaults`, the reads of the routes that list every hydrogen that
// break what those hydrogens bind (ListedHydrogenFault), as "route name: why".
// With `against`, also the clean set's heavy-atom reads that place a bond
// against its length (AgainstTheLengths), keyed alike, the bonds as class.
std::map<std::string, ListedRecord> ReadEveryRoute(const fs::path& shared, RecordSet set, size_t& records,
                                                   std::vector<std::string>* listedFaults = nullptr,
                                                   std::map<std::string, ListedRecord>* against = nullptr) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::map<std::string, ListedRecord> now;
  records = 0;
  KxGraphMol back;
  ForEachRecord(
      shared,
      [&](const std::string& name, const KxMolBase& record) {
        ++records;
        const std::string expectedRaw = RawSmiles(record);
        for (Route route : kRoutes) {
          const unsigned int format = RouteFormat(route);
          const bool ok =
              KxReadMolFromBuffer(*back, format, KxDefaultIFlavor(format), false, RouteText(record, route));
          const std::string raw = ok ? RawSmiles(*back) : std::string();
          if (listedFaults && ok && RouteHasHydrogens(route)) {
            const std::string fault = ListedHydrogenFault(record, *back);
            if (!fault.empty())
              listedFaults->push_back(std::string(RouteName(route)) + ' ' + name + ": " + fault + "\n    read " + raw);
          }
          const std::string read = Key(raw, route), expected = Key(expectedRaw, route);
          if (against && ok && !RouteHasHydrogens(route)) {
            std::string bonds;
            for (const std::string& bond : AgainstTheLengths(*back)) bonds += (bonds.empty() ? "" : ", ") + bond;
            if (!bonds.empty())
              (*against)[std::string(RouteName(route)) + "\t" + name] = {
                  bonds, record.GetTitle() ? record.GetTitle() : "", raw, expectedRaw};
          }
          if (!raw.empty() && read == expected) continue;
          // Where geometry and record agree, the record's own lengths cannot
          // excuse a read: no "coordinates" class there.
          const std::string why = set == RecordSet::Clean
                                      ? Classify(raw, expectedRaw, route)
                                      : Classify(raw, expectedRaw, route, record, ok ? HeavyAtomsOf(*back) : ReadAtoms());
          now[std::string(RouteName(route)) + "\t" + name] = {why,
                                                              record.GetTitle() ? record.GetTitle() : "", read,
                                                              expected};
        }
      },
      set);
  return now;
}

TEST(BondOrderRoutes, EveryRecordReadsAsItsRecordOrIsListed) {
  const fs::path shared = SharedData();
  if (!fs::exists(shared / "bench-data/rcsb_ligands_14k.sdf.gz")) GTEST_SKIP() << "no shared ligand set";
  size_t records = 0;
  const std::map<std::string, ListedRecord> now = ReadEveryRoute(shared, RecordSet::Ligands, records);
  EXPECT_GT(records, 13952u);
  CheckRecordList(now, kxtest::DataPath("bond_orders/open_records.txt"), kHeader, "KX_WRITE_OPEN_RECORDS");
}

const char* const kCleanHeader =
    "# Reads of the clean sets (embedded from their own bond orders and optimised, every hydrogen listed)\n"
    "# that differ from their record where the file leaves it open: route, record (FILE#INDEX), class.\n"
    "# Their geometry decides every bond order, so heavy atoms leave open only\n"
    "#   tautomer      which N, O or S holds a hydrogen (an azole, an amidine or a guanidine, lactam or lactim)\n"
    "#   protonation   a proton less on an N, O, S or P than the record holds; the read is the less charged\n"
    "# and the routes that list every hydrogen, which read the records' own hydrogens, only\n"
    "#   resonance     the same hydrogens on the same atoms, drawn in another resonance form\n"
    "# Any other class is a fault: it is never listed here, but counted against the share each route must\n"
    "# read right (98 % from heavy atoms, 99.9 % with every hydrogen listed).\n"
    "# Written by running dispatch_bond_order_routes_tests with KX_WRITE_CLEAN_RECORDS=PATH.\n";

const char* const kLengthHeader =
    "# Heavy-atom reads of the clean sets that place a bond against what its length says (a double bond\n"
    "# in the single range of its elements, a single one outside aromatic rings in the double range;\n"
    "# KxOrderLengthRange): route, record (FILE#INDEX), the bonds as atom positions in the file. Each is\n"
    "# a fault waiting for its mend; the list may only shrink.\n"
    "# Written by running dispatch_bond_order_routes_tests with KX_WRITE_LENGTH_RECORDS=PATH.\n";

bool LeftOpenByTheFile(const std::string& why) {
  return why == "tautomer" || why == "protonation" || why == "resonance";
}

// On geometry that agrees with its record a read may differ from it only
// where the file leaves it open: those reads are pinned by the list, and
// any other is a fault. Faults are counted, not listed, against the share
// each route must read right of each set.
TEST(BondOrderRoutes, CleanSetsReadAsTheirRecordsOrAreListed) {
  const fs::path shared = SharedData();
  if (!fs::exists(shared / "bench-data/clean3d_zinc.sdf.gz") || !fs::exists(shared / "bench-data/clean3d_rcsb.sdf.gz"))
    GTEST_SKIP() << "no shared clean sets";
  size_t records = 0;
  std::vector<std::string> listedFaults;
  std::map<std::string, ListedRecord> against;
  const std::map<std::string, ListedRecord> now =
      ReadEveryRoute(shared, RecordSet::Clean, records, &listedFaults, &against);
  EXPECT_EQ(records, 10800u);
  // Every hydrogen listed: no read adds or moves one, leaves a radical or
  // an impossible valence, or takes more charges than it needs.
  std::string faultList;
  for (const std::string& f : listedFaults) faultList += "\n  " + f;
  EXPECT_EQ(listedFaults.size(), 0u) << "reads that break their listed hydrogens:" << faultList;
  // No heavy-atom read places a bond against what its length says: the
  // reads that still do are pinned, each with its bonds, so that none
  // enters and the list only shrinks.
  size_t bonds = 0;
  for (const auto& [where, m] : against) bonds += 1 + static_cast<size_t>(std::count(m.why.begin(), m.why.end(), ','));
  std::printf("heavy-atom reads placing a bond against its length: %zu bonds in %zu reads\n", bonds, against.size());
  CheckRecordList(against, kxtest::DataPath("bond_orders/length_records.txt"), kLengthHeader,
                  "KX_WRITE_LENGTH_RECORDS");
  std::map<std::string, ListedRecord> open;
  // Per route and set, the reads wrong beyond what the file leaves open.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> faults;
  for (const auto& [where, m] : now) {
    if (LeftOpenByTheFile(m.why)) {
      open.emplace(where, m);
      continue;
    }
    const size_t tab = where.find('\t'), hash = where.find('#');
    faults[where.substr(0, tab)][where.substr(tab + 1, hash - tab - 1)].push_back(
        where.substr(tab + 1) + " (" + m.why + ")\n    read     " + m.read + "\n    expected " + m.expected);
  }
  CheckRecordList(open, kxtest::DataPath("bond_orders/clean_records.txt"), kCleanHeader, "KX_WRITE_CLEAN_RECORDS");
  if (std::getenv("KX_WRITE_CLEAN_RECORDS")) return;
  const std::map<std::string, size_t> sizes{{"bench-data/clean3d_zinc.sdf.gz", 6000},
                                            {"bench-data/clean3d_rcsb.sdf.gz", 4800}};
  for (Route route : kRoutes)
    for (const auto& [file, size] : sizes) {
      const std::vector<std::string>& wrong = faults[RouteName(route)][file];
      const bool heavy = route == Route::HeavyPdb || route == Route::HeavyXyz;
      // 98 % and 99.9 %, in whole records.
      const size_t allowed = heavy ? size / 50 : size / 1000;
      std::printf("%s %s: %zu of %zu read as the record up to what the file leaves open (%.2f %%), %zu allowed wrong\n",
                  RouteName(route), file.c_str(), size - wrong.size(), size,
                  100.0 * static_cast<double>(size - wrong.size()) / static_cast<double>(size), allowed);
      std::string all;
      for (const std::string& w : wrong) all += "\n  " + w;
      EXPECT_LE(wrong.size(), allowed) << RouteName(route) << ' ' << file << " reads wrong:" << all;
    }
}

// Every bond's order and aromatic flag, by bond index, with each atom's
// charge and hydrogens: a read's Kekule structure as placed, not only the
// molecule it stands for.
std::string Placed(const KxMolBase& mol) {
  std::ostringstream out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out << it->Current().GetFormalCharge() << ',' << it->Current().GetImplicitHCount() << ' ';
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next())
    out << it->Current().GetIdx() << ':' << it->Current().GetOrder() << (it->Current().IsAromatic() ? "a " : " ");
  return out.str();
}

// The ring step settles a system whose outcome it holds no order can change
// without walking it; that holds only if the walk, in its own order, ends
// alike on every record.
TEST(BondOrderRoutes, RingSystemsSettledWithoutTheWalkEndAsWalked) {
  const fs::path shared = SharedData();
  if (!fs::exists(shared / "bench-data/rcsb_ligands_14k.sdf.gz")) GTEST_SKIP() << "no shared ligand set";
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  bool& settle = bond_orders_internal::KxSettleRingSystemsDirectly();
  KxGraphMol back;
  size_t records = 0;
  ForEachRecord(shared, [&](const std::string& name, const KxMolBase& record) {
    ++records;
    for (Route route : {Route::HeavyPdb, Route::HydrogenXyz}) {
      const unsigned int format = RouteFormat(route);
      const std::string text = RouteText(record, route);
      std::string placed[2];
      for (const bool on : {true, false}) {
        settle = on;
        placed[on] = KxReadMolFromBuffer(*back, format, KxDefaultIFlavor(format), false, text) ? Placed(*back) : "";
      }
      settle = true;
      EXPECT_EQ(placed[true], placed[false]) << RouteName(route) << ' ' << name;
    }
  });
  EXPECT_GT(records, 13952u);
}

}  // namespace
}  // namespace KxChem::bond_order_routes
