#pragma once
// Molecules of a gzip-compressed SMILES file of the shared benchmark data,
// one graph molecule per line that reads; `prepare` runs on each one kept.
#include <memory>
#include <string>
#include <vector>

#include "bench_data.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"

namespace kxbench {

inline std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadSmilesMolecules(
    const char* name, void (*prepare)(KxChem::KxMolBase&) = nullptr) {
  const std::string text = ReadBenchDataGz(name);
  std::vector<std::unique_ptr<KxChem::KxMolBase>> mols;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
    if (nl > pos && KxChem::KxSmilesToMol(*mol, text.substr(pos, nl - pos))) {
      if (prepare) prepare(*mol);
      mols.push_back(std::move(mol));
    }
    pos = nl + 1;
  }
  return mols;
}

}  // namespace kxbench
