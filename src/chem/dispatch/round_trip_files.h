#pragma once
// Test helper (no GoogleTest in here): the SD files that the round trips of
// the own formats go over, the committed fixtures and, when it sits beside
// the checkout, the SD folder of the shared test data; and the molecules of
// such a file.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem::roundtrip {

// The shared test data, some levels above the fixtures; empty when absent.
inline std::filesystem::path SharedTestData() {
  namespace fs = std::filesystem;
  for (fs::path up = fs::absolute(kxtest::DataPath("")); !up.empty() && up != up.parent_path(); up = up.parent_path())
    if (fs::is_directory(up / "shared/testdata/sdf")) return up / "shared/testdata";
  return {};
}

// The SD and molfiles of the committed `folders` under tests/data, then those
// of the shared test data's SD folder whose names are not among them, each
// list sorted.
inline std::vector<std::string> SDFiles(const std::vector<std::string>& folders = {"sdf", "stereo", "mdl", "own_formats"}) {
  namespace fs = std::filesystem;
  const auto isSD = [](const fs::path& p) {
    const std::string name = p.filename().string();
    for (const char* end : {".sdf", ".mol", ".sdf.gz"})
      if (name.size() > std::string(end).size() && name.ends_with(end)) return true;
    return false;
  };
  std::vector<std::string> committed, shared;
  std::set<std::string> names;
  std::error_code ec;
  for (const std::string& folder : folders)
    for (const auto& entry : fs::directory_iterator(kxtest::DataPath(folder), ec))
      if (entry.is_regular_file() && isSD(entry.path())) {
        committed.push_back(entry.path().string());
        names.insert(entry.path().filename().string());
      }
  const fs::path sharedData = SharedTestData();
  if (!sharedData.empty())
    for (const auto& entry : fs::directory_iterator(sharedData / "sdf", ec))
      if (entry.is_regular_file() && isSD(entry.path()) && !names.count(entry.path().filename().string()))
        shared.push_back(entry.path().string());
  std::sort(committed.begin(), committed.end());
  std::sort(shared.begin(), shared.end());
  committed.insert(committed.end(), shared.begin(), shared.end());
  return committed;
}

// Every molecule of the file at `path` that reads.
inline std::vector<KxGraphMol> ReadFile(const std::string& path) {
  std::vector<KxGraphMol> mols;
  kxmolistream in;
  if (!in.open(path.c_str())) return mols;
  for (KxGraphMol mol; KxReadMolecule(in, *mol);) mols.push_back(mol);
  return mols;
}

// The same read into multi-conformer molecules (single precision), each
// left as the reader filled it.
inline std::vector<std::unique_ptr<KxMCMolBase>> ReadFileMC(const std::string& path) {
  std::vector<std::unique_ptr<KxMCMolBase>> mols;
  kxmolistream in;
  if (!in.open(path.c_str())) return mols;
  for (;;) {
    std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(1));
    if (!KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

}  // namespace KxChem::roundtrip
