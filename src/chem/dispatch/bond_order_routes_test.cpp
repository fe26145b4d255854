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
// variable KX_WRITE_OPEN_RECORDS set to the list's path.
// Runs in optimised builds only: it reads some 56,000 records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "chem/dispatch/bond_order_routes_test_util.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem::bond_order_routes {
namespace {

namespace fs = std::filesystem;

fs::path Shared() { return fs::path(kxtest::DataPath("")) / "../../../shared"; }

const char* const kHeader =
    "# Reads from coordinates that differ from their record: route, record (FILE#INDEX), class.\n"
    "# What the file leaves open:\n"
    "#   tautomer      heavy atoms only: the same molecule with a hydrogen on another N, O or S (which\n"
    "#                 ring N of an azole holds the H, lactam or lactim, the two N of an amidine)\n"
    "#   protonation   heavy atoms only: a proton less on an N, O or S than the record holds (an\n"
    "#                 imidazolium, a pyridinium read neutral); the read is the less charged\n"
    "#   bonds         XYZ states no bonds: long and metal bonds are guessed from distances\n"
    "#   record cannot exist   the record itself holds an atom no valence allows (a nitro N(=O)=O)\n"
    "#   resonance     hydrogens listed: the same hydrogens on the same atoms, closed shells and as many\n"
    "#                 charges, drawn in another resonance form (an imidazolium's + on the other ring N)\n"
    "# Faults, each waiting for its mend:\n"
    "#   fault: bonds            PDB: bonds other than the CONECT records state\n"
    "#   fault: hydrogen count   heavy atoms: another saturation (an sp3 CH in a flat ring, a lost C=C)\n"
    "#   fault: carbon           heavy atoms: the hydrogens or the charge of a carbon differ (a CH2 for a\n"
    "#                           ring CH, a carbocation)\n"
    "#   fault: charge           a charge the record does not hold (an ion invented)\n"
    "#   fault: orders           hydrogens listed: the same net charge, other orders or charge sites\n"
    "#   not read                nothing was read\n"
    "# Written by running dispatch_bond_order_routes_tests with KX_WRITE_OPEN_RECORDS=PATH.\n";

struct Mismatch {
  std::string why, title, read, expected;
};

std::map<std::string, std::string> LoadList(const std::string& path) {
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

TEST(BondOrderRoutes, EveryRecordReadsAsItsRecordOrIsListed) {
  const fs::path shared = Shared();
  if (!fs::exists(shared / "bench-data/rcsb_ligands_14k.sdf.gz")) GTEST_SKIP() << "no shared ligand set";
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::map<std::string, Mismatch> now;  // "route\tname"
  size_t records = 0;
  KxGraphMol back;
  ForEachRecord(shared, [&](const std::string& name, const KxMolBase& record) {
    ++records;
    const std::string expectedRaw = RawSmiles(record);
    for (Route route : kRoutes) {
      const unsigned int format = RouteFormat(route);
      const bool ok = KxReadMolFromBuffer(*back, format, KxDefaultIFlavor(format), false, RouteText(record, route));
      const std::string raw = ok ? RawSmiles(*back) : std::string();
      const std::string read = Key(raw, route), expected = Key(expectedRaw, route);
      if (!raw.empty() && read == expected) continue;
      now[std::string(RouteName(route)) + "\t" + name] = {Classify(raw, expectedRaw, route),
                                                           record.GetTitle() ? record.GetTitle() : "", read,
                                                           expected};
    }
  });
  EXPECT_GT(records, 13952u);

  if (const char* path = std::getenv("KX_WRITE_OPEN_RECORDS")) {
    std::ofstream out(path);
    out << kHeader;
    for (const auto& [where, m] : now) out << where << '\t' << m.why << '\n';
    return;
  }
  const std::map<std::string, std::string> listed = LoadList(kxtest::DataPath("bond_orders/open_records.txt"));
  for (const auto& [where, m] : now) {
    const auto it = listed.find(where);
    EXPECT_TRUE(it != listed.end() && it->second == m.why)
        << where << " \"" << m.title << "\" (" << m.why << ")"
        << (it == listed.end() ? " not listed" : " listed as " + it->second) << "\n  read     " << m.read
        << "\n  expected " << m.expected;
  }
  for (const auto& [where, why] : listed)
    EXPECT_TRUE(now.count(where)) << where << " listed as " << why << " now reads as its record";
}

}  // namespace
}  // namespace KxChem::bond_order_routes
