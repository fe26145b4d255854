// The reads of bench/bond_orders_read.py without Python: every record of the
// route inputs of bench/bond_order_routes.cpp read through the default PDB
// and XYZ reads, one record at a time, each written as "route<TAB>index<TAB>
// raw SMILES<TAB>atoms<TAB>bonds": the canonical Kekule SMILES without
// stereo and isotopes, empty when nothing was read; the heavy atoms in the
// file's order as "Z:charge:hydrogens"; the bonds between them as
// "a-b:order" (positions from 0, Kekule orders), each list separated by
// spaces. From the atoms and bonds kx_bond_order_routes rebuilds the read
// on the record's coordinates. A route folder that holds only some of the
// records of its records.tsv (bench/bond_order_routes_rdkit.py skips those
// RDKit cannot take) lists in ROUTEDIR/indices each record's index there,
// one a line in the files' order. bench/bond_orders_builds.py builds it
// against the headers and library of each build it compares, so it keeps
// to calls every one of them has.
//
//   bond_orders_read ROUTEDIR OUT [ROUTE...]
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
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

// The atoms and bonds fields of a read.
void AppendAtoms(std::string& out, const KxChem::KxMolBase& mol) {
  std::map<const KxChem::KxAtomBase*, size_t> position;
  std::string atoms, bonds;
  for (std::unique_ptr<KxChem::KxIterBase<KxChem::KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxChem::KxAtomBase* atom = it->CurrentPtr();
    if (atom->GetAtomicNum() == 1) continue;
    position[atom] = position.size();
    if (!atoms.empty()) atoms += ' ';
    atoms += std::to_string(atom->GetAtomicNum()) + ':' + std::to_string(atom->GetFormalCharge()) + ':' +
             std::to_string(atom->GetTotalHCount());
  }
  for (std::unique_ptr<KxChem::KxIterBase<KxChem::KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const KxChem::KxBondBase* bond = it->CurrentPtr();
    const auto a = position.find(bond->GetBgn()), b = position.find(bond->GetEnd());
    if (a == position.end() || b == position.end()) continue;
    if (!bonds.empty()) bonds += ' ';
    bonds += std::to_string(a->second) + '-' + std::to_string(b->second) + ':' + std::to_string(bond->GetOrder());
  }
  out += '\t' + atoms + '\t' + bonds;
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
  std::vector<size_t> indices;
  for (const std::string& line : Lines(std::string(argv[1]) + "/indices")) indices.push_back(std::stoul(line));
  KxChem::KxGraphMol mol;
  for (const std::string& route : routes) {
    const bool pdb = route.size() > 4 && route.compare(route.size() - 4, 4, ".pdb") == 0;
    const unsigned int format = pdb ? KxChem::KxFormat::PDB : KxChem::KxFormat::XYZ;
    const std::vector<std::string> records = Records(Lines(std::string(argv[1]) + "/" + route), pdb);
    if (!indices.empty() && indices.size() != records.size()) {
      std::fprintf(stderr, "%s: %zu records, %zu indices\n", route.c_str(), records.size(), indices.size());
      return 1;
    }
    for (size_t index = 0; index < records.size(); ++index) {
      std::string raw, atoms;
      if (KxChem::KxReadMolFromBuffer(*mol, format, KxChem::KxDefaultIFlavor(format), false, records[index]) &&
          mol->NumAtoms() != 0) {
        KxChem::KxGenerateSmiles(raw, *mol, 0x40 | 0x80);
        AppendAtoms(atoms, *mol);
      }
      out << route << '\t' << (indices.empty() ? index : indices[index]) << '\t' << raw << atoms << '\n';
    }
  }
  return 0;
}
