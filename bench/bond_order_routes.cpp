// Route inputs for comparing builds on bond orders read from coordinates.
//
//   kx_bond_order_routes generate SHARED OUTDIR
//       every 3D record of SHARED/bench-data/rcsb_ligands_14k.sdf.gz and of
//       the SD, MOL2 and MacroModel files of SHARED/testdata, through the
//       four routes (heavy-atom PDB with CONECT records, heavy-atom XYZ,
//       XYZ and PDB with hydrogens placed): OUTDIR/<route> holds the
//       records one after the other; OUTDIR/records.tsv has per record
//       "index<TAB>name<TAB>raw SMILES of the record".
//   kx_bond_order_routes compare OUTDIR READS SHARED
//       READS is what bench/bond_orders_read.cpp wrote for one build
//       ("route<TAB>index<TAB>raw SMILES<TAB>atoms<TAB>bonds" per read);
//       prints per mismatch "route<TAB>name<TAB>class<TAB>read key<TAB>
//       expected key", for a heavy-atom read that differs in saturation or
//       on a carbon followed by "<TAB>" and what the record's bond lengths
//       say of the two, then per route the records read and the mismatches
//       per class on stderr. The records are read again from SHARED, as
//       generate read them, for their coordinates: a read's atoms and bonds
//       are put on them to judge the "coordinates" class.
//
// The keys and the classes are those of the committed check
// (src/chem/dispatch/bond_order_routes_test_util.h); a read of any build is
// judged by this build's keys, so that builds are compared on one scale.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "chem/dispatch/bond_order_routes_test_util.h"
#include "chem/molecule/mol_factory.h"

namespace {

using namespace KxChem::bond_order_routes;

int Generate(const std::string& shared, const std::string& outdir, RecordSet set) {
  std::filesystem::create_directories(outdir);
  std::map<Route, std::ofstream> files;
  for (Route route : kRoutes) files[route].open(outdir + "/" + RouteName(route), std::ios::binary);
  std::ofstream records(outdir + "/records.tsv", std::ios::binary);
  size_t index = 0;
  ForEachRecord(shared, [&](const std::string& name, const KxChem::KxMolBase& record) {
    for (Route route : kRoutes) files[route] << RouteText(record, route);
    records << index++ << '\t' << name << '\t' << RawSmiles(record) << '\n';
  }, set);
  std::fprintf(stderr, "%zu records\n", index);
  return 0;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) out.push_back(field);
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

int Compare(const std::string& outdir, const std::string& readsPath, const std::string& shared, RecordSet set) {
  std::vector<std::pair<std::string, std::string>> records;  // name, raw
  std::ifstream in(outdir + "/records.tsv");
  for (std::string line; std::getline(in, line);) {
    const auto f = Split(line);
    if (f.size() >= 3) records.emplace_back(f[1], f[2]);
  }
  std::vector<std::unique_ptr<KxChem::KxMolBase>> sources;
  ForEachRecord(shared, [&](const std::string& name, const KxChem::KxMolBase& record) {
    const size_t index = sources.size();
    if (index >= records.size() || records[index].first != name || RawSmiles(record) != records[index].second) {
      std::fprintf(stderr, "%s: not the record %zu of %s/records.tsv\n", name.c_str(), index, outdir.c_str());
      std::exit(1);
    }
    sources.emplace_back(KxChem::KxNewMolBase(record, KxChem::KxMolBaseType::Graph));
  }, set);
  if (sources.size() != records.size()) {
    std::fprintf(stderr, "%s holds %zu records, %s/records.tsv %zu\n", shared.c_str(), sources.size(),
                 outdir.c_str(), records.size());
    return 1;
  }
  std::map<std::string, Route> routes;
  for (Route route : kRoutes) routes[RouteName(route)] = route;
  std::map<std::string, std::map<std::string, size_t>> tally;
  std::map<std::string, size_t> reads, unreadable;
  std::ifstream readsIn(readsPath);
  for (std::string line; std::getline(readsIn, line);) {
    const auto f = Split(line);
    if (f.size() < 2 || !routes.count(f[0])) continue;
    const Route route = routes[f[0]];
    const size_t index = std::stoul(f[1]);
    if (index >= records.size()) continue;
    const std::string raw = f.size() > 2 ? f[2] : "";
    ++reads[f[0]];
    const std::string read = Key(raw, route), expected = Key(records[index].second, route);
    if (!raw.empty() && read == expected) continue;
    ReadAtoms atoms;
    if (f.size() > 4 && !ParseReadAtoms(f[3], f[4], atoms)) ++unreadable[f[0]];
    const std::string why = Classify(raw, records[index].second, route, *sources[index], atoms);
    ++tally[f[0]][why];
    std::cout << f[0] << '\t' << records[index].first << '\t' << why << '\t' << read << '\t' << expected;
    if (why == "coordinates" || why == "fault: hydrogen count" || why == "fault: carbon")
      std::cout << '\t' << Describe(JudgeLengths(*sources[index], atoms));
    std::cout << '\n';
  }
  for (const auto& [route, n] : reads) {
    std::fprintf(stderr, "%s: %zu reads", route.c_str(), n);
    for (const auto& [why, count] : tally[route]) std::fprintf(stderr, ", %s %zu", why.c_str(), count);
    if (unreadable[route]) std::fprintf(stderr, ", atoms unreadable %zu", unreadable[route]);
    std::fprintf(stderr, "\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A last word "clean" takes the two clean sets in place of the ligand set.
  const bool clean = argc > 1 && std::strcmp(argv[argc - 1], "clean") == 0;
  const RecordSet set = clean ? RecordSet::Clean : RecordSet::Ligands;
  if (clean) --argc;
  if (argc == 4 && std::strcmp(argv[1], "generate") == 0) return Generate(argv[2], argv[3], set);
  if (argc == 5 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3], argv[4], set);
  std::fprintf(stderr,
               "usage: kx_bond_order_routes generate SHARED OUTDIR [clean] | compare OUTDIR READS SHARED [clean]\n");
  return 2;
}
