// The reads of bench/bond_orders_read.py without Python: every record of the
// route inputs of bench/bond_order_routes.cpp read through the default PDB
// and XYZ reads, one record at a time, each written as "route<TAB>index<TAB>
// raw SMILES" (canonical Kekule SMILES without stereo and isotopes, empty
// when nothing was read). bench/bond_orders_builds.py builds it against the
// library of each build it compares.
//
//   bond_orders_read ROUTEDIR OUT [ROUTE...]
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"

namespace {

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The records of a route file: PDB records end at END, an XYZ record is
// its count line, its title and that many atoms.
std::vector<std::string> Records(const std::vector<std::string>& lines, bool pdb) {
  std::vector<std::string> out;
  std::string record;
  for (size_t i = 0; i < lines.size();) {
    if (pdb) {
      record += lines[i];
      if (lines[i].compare(0, 3, "END") == 0) out.push_back(std::move(record)), record.clear();
      ++i;
      continue;
    }
    const size_t n = std::stoul(lines[i]);
    for (size_t k = i; k < i + n + 2 && k < lines.size(); ++k) record += lines[k];
    out.push_back(std::move(record));
    record.clear();
    i += n + 2;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bond_orders_read ROUTEDIR OUT [ROUTE...]\n");
    return 2;
  }
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::vector<std::string> routes;
  for (int i = 3; i < argc; ++i) routes.emplace_back(argv[i]);
  if (routes.empty()) routes = {"heavy.pdb", "heavy.xyz", "hydrogens.xyz", "hydrogens.pdb"};
  std::ofstream out(argv[2], std::ios::binary);
  KxChem::KxGraphMol mol;
  for (const std::string& route : routes) {
    const bool pdb = route.size() > 4 && route.compare(route.size() - 4, 4, ".pdb") == 0;
    const unsigned int format = pdb ? KxChem::KxFormat::PDB : KxChem::KxFormat::XYZ;
    const std::vector<std::string> records = Records(Lines(std::string(argv[1]) + "/" + route), pdb);
    for (size_t index = 0; index < records.size(); ++index) {
      std::string raw;
      if (KxChem::KxReadMolFromBuffer(*mol, format, KxChem::KxDefaultIFlavor(format), false, records[index]) &&
          mol->NumAtoms() != 0)
        KxChem::KxGenerateSmiles(raw, *mol, 0x40 | 0x80);
      out << route << '\t' << index << '\t' << raw << '\n';
    }
  }
  return 0;
}
