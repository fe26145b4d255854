// Our PDB and mmCIF writers against our reads of what they write, over every
// record of the shared ligand set and test data and of the two clean
// embedded sets: each record goes out through the default write of the
// format, as a user gets it, and back through the default read, and the
// read is compared with the record atom by atom (an atom of the read is the
// record's atom at its coordinates): the same bonds, the same orders but for
// the Kekule form of an aromatic ring, and on every heavy atom the same
// charge and hydrogens.
//
// Our PDB holds the charges in columns 79-80, which our default read leaves
// unread (but for an oxygen's beside an N-oxide's stated double bond): the
// read perceives them. Where the record's hydrogens are all
// implicit the file carries none, and where a proton sits on N, O, S or P
// is then the read's to perceive too (it ionises acids and amines by its
// rule): a read that differs from its record only there (one
// neutralisation, Neutralise, makes the two alike) is listed only where it
// loses an ion of the record, as "protonation"; other differences are
// judged after that neutralisation, which still sees every charge no
// proton explains (a nitro group, an N-oxide, a quaternary N, a metal
// ion). A PDB that lists its hydrogens, and mmCIF, which states orders and
// charges, are compared as they are.
//
// tests/data/round_trip/round_trip_records.txt lists the records that come
// back otherwise, each with its class. A record that enters or leaves the
// list, or changes class, fails. To write the list as the build reads now,
// run this program with the environment variable
// KX_WRITE_ROUND_TRIP_RECORDS set to the list's path.
// Runs in optimised builds only: it writes and reads some 50,000 files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chem/dispatch/bond_order_routes_test_util.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/record_list_check.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem::bond_order_routes {
namespace {

namespace fs = std::filesystem;

const char* const kHeader =
    "# Records that our default write and read of a format do not give back: format, record (FILE#INDEX),\n"
    "# class.\n"
    "# What the file leaves open:\n"
    "#   protonation           PDB of heavy atoms: another proton on an N, O, S or P than the record holds,\n"
    "#                         and a charged atom of the record's read neutral (an ammonium, a pyridinium,\n"
    "#                         a carboxylate): only the charge columns state it, which our default read\n"
    "#                         leaves unread. A read that keeps the record's ions and perceives more by\n"
    "#                         its rule (an acid read ionised, an amine as ammonium) is not listed; other\n"
    "#                         differences of such a PDB are judged with the protons of both sides set\n"
    "#                         aside alike\n"
    "#   record cannot exist   the record holds an atom no valence allows (a nitro N(=O)=O)\n"
    "# Faults, each waiting for its mend:\n"
    "#   not written           the writer gave nothing\n"
    "#   not read              the read gave nothing\n"
    "#   fault: atoms          other heavy atoms (lost, added, moved, of another element)\n"
    "#   fault: bonds          other atom pairs bonded\n"
    "#   fault: valence        the read holds an atom no valence allows\n"
    "#   fault: charge         another net charge or number of charged atoms (a charge lost or invented)\n"
    "#   fault: hydrogens      the same charges, other hydrogens on some atom (a tautomer, another\n"
    "#                         saturation)\n"
    "#   fault: orders         the same hydrogens and charges in number, other bond orders (beyond the\n"
    "#                         Kekule form of an aromatic ring) or charge sites\n"
    "#   fault: coordinates    PDB of heavy atoms, hydrogens or orders otherwise: the read's fit the\n"
    "#                         record's own coordinates as well as the record's (crystal coordinates that\n"
    "#                         disagree with their record); the read follows them where the file states\n"
    "#                         nothing else\n"
    "#   fault: molecule       every atom, charge, hydrogen and order alike, yet another canonical SMILES\n"
    "# Written by running dispatch_round_trip_records_tests with KX_WRITE_ROUND_TRIP_RECORDS=PATH.\n";

struct Format {
  const char* name;
  unsigned int id;
};
constexpr Format kFormats[] = {{"pdb", KxFormat::PDB}, {"mmcif", KxFormat::MMCIF}};

bool HoldsHydrogenAtom(const KxMolBase& mol) {
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    if (it->Current().GetAtomicNum() == 1) return true;
  return false;
}

// The read's heavy atoms in the record's order. The writers order atoms by
// the residues they perceive, so a read's atom is the record's atom at its
// coordinates (the files hold them to 0.001 A) of the same element. False
// where some atom has no partner.
bool InRecordOrder(ReadAtoms& read, const std::vector<std::array<double, 3>>& readXyz, const ReadAtoms& record,
                   const std::vector<std::array<double, 3>>& recordXyz) {
  constexpr double kWritten = 0.002;
  const auto near = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    return std::abs(p[0] - q[0]) <= kWritten && std::abs(p[1] - q[1]) <= kWritten && std::abs(p[2] - q[2]) <= kWritten;
  };
  const size_t n = record.atoms.size();
  if (read.atoms.size() != n) return false;
  bool inOrder = true;
  for (size_t i = 0; inOrder && i < n; ++i)
    inOrder = read.atoms[i].element == record.atoms[i].element && near(readXyz[i], recordXyz[i]);
  if (inOrder) return true;
  std::vector<unsigned int> position(n);
  std::vector<bool> taken(n, false);
  for (size_t i = 0; i < n; ++i) {
    size_t j = 0;
    while (j < n && (taken[j] || read.atoms[i].element != record.atoms[j].element || !near(readXyz[i], recordXyz[j])))
      ++j;
    if (j == n) return false;
    taken[j] = true;
    position[i] = static_cast<unsigned int>(j);
  }
  ReadAtoms ordered;
  ordered.atoms.resize(n);
  for (size_t i = 0; i < n; ++i) ordered.atoms[position[i]] = read.atoms[i];
  for (const ReadAtoms::Bond& b : read.bonds) ordered.bonds.push_back({position[b.a], position[b.b], b.order});
  read = std::move(ordered);
  return true;
}

// What one side of the comparison holds: its key (canonical SMILES) and
// heavy atoms, after the neutralisation where protons are set aside.
struct Side {
  std::string key;
  ReadAtoms atoms;
  std::vector<std::array<double, 3>> xyz;
};

Side SideOf(const KxMolBase& mol, bool protonsOpen) {
  std::unique_ptr<KxMolBase> copy;
  if (protonsOpen) {
    copy.reset(KxNewMolBase(mol, KxMolBaseType::Graph));
    Neutralise(*copy);
  }
  const KxMolBase& m = copy ? *copy : mol;
  return {Key(RawSmiles(m), protonsOpen ? Route::HeavyPdb : Route::HydrogenXyz), HeavyAtomsOf(m), HeavyCoords(m)};
}

// The read holds fewer cations or fewer anions than the record: a charge
// the file states (in the charge columns) is lost, not only another one
// perceived beside it.
bool LosesACharge(const Side& read, const Side& record) {
  const auto count = [](const Side& side, int sign) {
    return std::count_if(side.atoms.atoms.begin(), side.atoms.atoms.end(),
                         [sign](const ReadAtoms::Atom& a) { return a.charge * sign > 0; });
  };
  return count(read, 1) < count(record, 1) || count(read, -1) < count(record, -1);
}

std::set<std::pair<unsigned int, unsigned int>> Pairs(const ReadAtoms& atoms) {
  std::set<std::pair<unsigned int, unsigned int>> out;
  for (const ReadAtoms::Bond& b : atoms.bonds) out.insert({std::min(b.a, b.b), std::max(b.a, b.b)});
  return out;
}

// Why `read` is not `record`; "" where it is. `heavy`: the record, where
// its file holds heavy atoms only and the read perceives from them.
std::string Classify(const Side& record, Side& read, const KxMolBase* heavy) {
  if (!InRecordOrder(read.atoms, read.xyz, record.atoms, record.xyz)) return "fault: atoms";
  const ReadAtoms &a = read.atoms, &x = record.atoms;
  if (Pairs(a) != Pairs(x)) return "fault: bonds";
  // Atoms alike by symmetry (the two oxygens of a carboxylic acid, the ring
  // nitrogens of a tetrazole) may swap a hydrogen or a double bond: the
  // same molecule.
  if (read.key == record.key) return "";
  const KekuleFreeOrders ao = OrdersUpToKekule(a), xo = OrdersUpToKekule(x);
  if (!xo.canExist) return "record cannot exist";
  if (!ao.canExist) return "fault: valence";
  int aCharge = 0, xCharge = 0;
  unsigned int aCharged = 0, xCharged = 0;
  bool sameHydrogens = true, sameCharges = true;
  for (size_t i = 0; i < a.atoms.size(); ++i) {
    aCharge += a.atoms[i].charge, xCharge += x.atoms[i].charge;
    aCharged += a.atoms[i].charge != 0, xCharged += x.atoms[i].charge != 0;
    sameHydrogens = sameHydrogens && a.atoms[i].hydrogens == x.atoms[i].hydrogens;
    sameCharges = sameCharges && a.atoms[i].charge == x.atoms[i].charge;
  }
  std::string why = aCharge != xCharge || aCharged != xCharged ? "fault: charge"
                    : !sameHydrogens                              ? "fault: hydrogens"
                    : !sameCharges || ao.orders != xo.orders      ? "fault: orders"
                                                                  : "fault: molecule";
  if (heavy && why != "fault: charge" && CoordinatesFitRead(*heavy, a)) why = "fault: coordinates";
  return why;
}

// A molecule from SMILES, its atoms on a line in SMILES order, or in the
// reverse order (the same atom at the same place, as a writer that orders
// atoms by residue gives them back).
std::unique_ptr<KxMolBase> OnALine(const std::string& smiles, bool reversed = false) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  EXPECT_TRUE(KxSmilesToMol(*mol, smiles)) << smiles;
  std::vector<KxAtomBase*> atoms;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms()); it->IsValid(); it->Next())
    atoms.push_back(it->CurrentPtr());
  for (size_t i = 0; i < atoms.size(); ++i) {
    const double xyz[3] = {1.5 * static_cast<double>(reversed ? atoms.size() - 1 - i : i), 0, 0};
    mol->SetCoords(atoms[i], xyz);
  }
  mol->SetDimension(3);
  return mol;
}

TEST(RoundTripRecords, ClassesNameWhatDiffers) {
  struct Case {
    const char* record;
    const char* read;
    bool reversed;  // the read's atoms in the reverse order of the record's
    const char* why;
  };
  const Case cases[] = {
      {"CC(=O)O", "CC(O)=O", false, ""},  // the acid's H on the other O: the same molecule
      {"CCC=O", "O=CCC", true, ""},
      {"CCC=O", "OC=CC", true, "fault: hydrogens"},
      {"CC(=O)O", "CC(=O)O", false, ""},
      {"CC(=O)[O-]", "CC(=O)O", false, "fault: charge"},
      {"C=CCC", "CC=CC", false, "fault: hydrogens"},
      {"Oc1ccccn1", "O=c1cccc[nH]1", false, "fault: hydrogens"},
      {"C[n+]1ccn(CC)c1", "Cn1cc[n+](CC)c1", false, "fault: orders"},
      {"C1=CC=CC=C1C", "C1C=CC=CC=1C", false, ""},  // another Kekule form
      {"CCCC", "C1CC1C", false, "fault: bonds"},
      {"CCCC", "CCCO", false, "fault: atoms"},
      {"CN(=O)=O", "C[N+](=O)[O-]", false, "record cannot exist"},
      {"C[N+](=O)[O-]", "CN(=O)=O", false, "fault: valence"},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<KxMolBase> record = OnALine(c.record), read = OnALine(c.read, c.reversed);
    Side r = SideOf(*read, false);
    EXPECT_EQ(Classify(SideOf(*record, false), r, nullptr), c.why) << c.record << " read as " << c.read;
  }
  // A heavy-atom read that only adds ions by its rule keeps the record's;
  // one that reads an ion of the record neutral loses it.
  const Side acid = SideOf(*OnALine("NCC(=O)O"), false), zwitterion = SideOf(*OnALine("[NH3+]CC(=O)[O-]"), false),
             anion = SideOf(*OnALine("NCC(=O)[O-]"), false);
  EXPECT_FALSE(LosesACharge(zwitterion, acid));
  EXPECT_FALSE(LosesACharge(zwitterion, anion));
  EXPECT_TRUE(LosesACharge(acid, anion));
  EXPECT_TRUE(LosesACharge(anion, zwitterion));
}

TEST(RoundTripRecords, EveryRecordReadsBackAsItsRecordOrIsListed) {
  const fs::path shared = SharedData();
  if (!fs::exists(shared / "bench-data/rcsb_ligands_14k.sdf.gz")) GTEST_SKIP() << "no shared ligand set";
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::map<std::string, ListedRecord> now;  // "format\tname"
  size_t records = 0;
  KxGraphMol back;
  const auto check = [&](const std::string& name, const KxMolBase& record) {
    ++records;
    // A PDB of a record without hydrogen atoms holds none: where a proton
    // sits is the read's to perceive.
    const bool protonsOpen = !HoldsHydrogenAtom(record);
    const Side exact = SideOf(record, false), neutral = protonsOpen ? SideOf(record, true) : Side();
    for (const Format& format : kFormats) {
      const std::string text = KxWriteMolToBuffer(format.id, KxDefaultOFlavor(format.id), false, record);
      std::string why = text.empty() ? "not written" : "";
      if (why.empty() && (!KxReadMolFromBuffer(*back, format.id, KxDefaultIFlavor(format.id), false, text) ||
                          !back->NumAtoms()))
        why = "not read";
      const bool readBack = why.empty();
      Side read;
      const Side* expected = &exact;
      if (readBack) {
        read = SideOf(*back, false);
        why = Classify(exact, read, nullptr);
      }
      if (readBack && !why.empty() && protonsOpen && format.id == KxFormat::PDB) {
        Side aside = SideOf(*back, true);
        const std::string otherwise = Classify(neutral, aside, &record);
        if (otherwise.empty()) {
          why = LosesACharge(read, exact) ? "protonation" : "";
        } else {
          why = otherwise;
          read = std::move(aside);
          expected = &neutral;
        }
      }
      if (why.empty()) continue;
      now[std::string(format.name) + "\t" + name] = {why, record.GetTitle() ? record.GetTitle() : "", read.key,
                                                     expected->key};
    }
  };
  ForEachRecord(shared, check, RecordSet::Ligands);
  EXPECT_GT(records, 13952u);
  const size_t ligands = records;
  ForEachRecord(shared, check, RecordSet::Clean);
  EXPECT_GE(records - ligands, 10800u);

  CheckRecordList(now, kxtest::DataPath("round_trip/round_trip_records.txt"), kHeader, "KX_WRITE_ROUND_TRIP_RECORDS");
}

}  // namespace
}  // namespace KxChem::bond_order_routes
