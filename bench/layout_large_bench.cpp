// 2D layout of large molecules, single thread: seconds for each of
//   - the 4,334-atom AURKA protein of 2C6E with its hydrogens
//     ($KX_LAYOUT_PROTEIN, else tests/data/layout/aurka_protein_2c6e.pdb.gz),
//     laid out and written as CDX (the writer lays it out again);
//   - crambin (tests/data/pdb/rdkit_1CRN.pdb) with every hydrogen added;
//   - a chain of 10,000 atoms (C3333 with its hydrogens) and crowded ones
//     (every carbon of a 400- and of a 2,000-carbon chain carrying a
//     tert-butyl: 2,000 and 10,000 atoms);
//   - ring systems: 400 six-rings fused in a row, a 40 x 40 sheet of fused
//     six-rings (a saturated graphene cut) and a ring of 2,000 atoms;
//   - many fragments: 700 aspirins in one molecule.
// Each line gives the time and the drawing's close pairs: atoms not bonded
// to each other less than half the mean bond length apart.
// A layout of up to 10,000 atoms is to take seconds: exit status 1 when one
// takes more than 10.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench_file.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/hydrogens.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

std::unique_ptr<KxMolBase> ReadFirst(const std::string& path) {
  kxmolistream in;
  if (!in.open(path.c_str())) return nullptr;
  KxMol holder(1);
  if (!KxReadMolecule(in, *holder)) return nullptr;
  return std::unique_ptr<KxMolBase>(KxNewMolBase(*holder, KxMolBaseType::Graph));
}

std::unique_ptr<KxMolBase> WithHydrogens(std::unique_ptr<KxMolBase> mol) {
  if (mol) KxAddExplicitHydrogens(*mol, false, false, false);
  return mol;
}

std::unique_ptr<KxMolBase> Chain(int carbons, bool tertButyls) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* last = nullptr;
  for (int i = 0; i < carbons; ++i) {
    KxAtomBase* a = mol->NewAtom(6);
    if (last) mol->NewBond(last, a, 1);
    last = a;
    if (!tertButyls) continue;
    KxAtomBase* q = mol->NewAtom(6);
    mol->NewBond(a, q, 1);
    for (int k = 0; k < 3; ++k) mol->NewBond(q, mol->NewAtom(6), 1);
  }
  KxAssignImplicitHydrogens(*mol);
  if (!tertButyls) KxAddExplicitHydrogens(*mol, false, false, false);
  return mol;
}

// Saturated six-rings on a sheet of `rows` x `cols` (one row: rings fused
// in a row), as a brick wall: atoms on a grid, every horizontal bond, and
// the vertical bonds where x + y is even.
std::unique_ptr<KxMolBase> Sheet(int rows, int cols) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  const int w = 2 * cols + 1, h = rows + 1;
  std::vector<KxAtomBase*> at(size_t(w) * h);
  for (KxAtomBase*& a : at) a = mol->NewAtom(6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x + 1 < w) mol->NewBond(at[size_t(y) * w + x], at[size_t(y) * w + x + 1], 1);
      if (y + 1 < h && (x + y) % 2 == 0) mol->NewBond(at[size_t(y) * w + x], at[size_t(y + 1) * w + x], 1);
    }
  KxAssignImplicitHydrogens(*mol);
  return mol;
}

std::unique_ptr<KxMolBase> Ring(int n) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* first = mol->NewAtom(6);
  KxAtomBase* last = first;
  for (int i = 1; i < n; ++i) {
    KxAtomBase* a = mol->NewAtom(6);
    mol->NewBond(last, a, 1);
    last = a;
  }
  mol->NewBond(last, first, 1);
  KxAssignImplicitHydrogens(*mol);
  return mol;
}

std::unique_ptr<KxMolBase> FromSmiles(const std::string& text) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (!KxSmilesToMol(*mol, text)) return nullptr;
  return mol;
}

std::string Repeated(const std::string& part, int n) {
  std::string text = part;
  for (int i = 1; i < n; ++i) text += "." + part;
  return text;
}

// Pairs of atoms not bonded to each other and closer than half the mean
// bond length, found in cells of that size.
size_t ClosePairs(const KxMolBase& mol) {
  std::vector<const KxAtomBase*> atoms;
  std::vector<std::pair<double, double>> xy;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    double p[3] = {0, 0, 0};
    mol.GetCoords(&it->Current(), p);
    atoms.push_back(&it->Current());
    xy.emplace_back(p[0], p[1]);
  }
  double total = 0;
  size_t bonds = 0;
  std::unique_ptr<KxIterBase<KxBondBase>> bt(mol.GetBonds());
  for (; bt->IsValid(); bt->Next()) {
    double p[3], q[3];
    mol.GetCoords(bt->Current().GetBgn(), p);
    mol.GetCoords(bt->Current().GetEnd(), q);
    total += std::hypot(p[0] - q[0], p[1] - q[1]);
    ++bonds;
  }
  if (bonds == 0) return 0;
  const double cut = 0.5 * total / double(bonds);
  auto key = [&](double x, double y) {
    return (uint64_t(uint32_t(int32_t(std::floor(x / cut)))) << 32) | uint32_t(int32_t(std::floor(y / cut)));
  };
  std::unordered_map<uint64_t, std::vector<size_t>> cells;
  for (size_t i = 0; i < atoms.size(); ++i) cells[key(xy[i].first, xy[i].second)].push_back(i);
  size_t close = 0;
  for (size_t i = 0; i < atoms.size(); ++i)
    for (int ox = -1; ox <= 1; ++ox)
      for (int oy = -1; oy <= 1; ++oy) {
        const auto found = cells.find(key(xy[i].first + ox * cut, xy[i].second + oy * cut));
        if (found == cells.end()) continue;
        for (const size_t j : found->second)
          if (j > i && std::hypot(xy[i].first - xy[j].first, xy[i].second - xy[j].second) < cut &&
              !mol.GetBond(atoms[i], atoms[j]))
            ++close;
      }
  return close;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// An argument picks the cases whose names hold it.
int main(int argc, char** argv) {
  const std::string pick = argc > 1 ? argv[1] : "";
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string protein = kxbench::BenchFilePath("KX_LAYOUT_PROTEIN", KX_DEFAULT_LAYOUT_PROTEIN);
  const std::string crambin = std::string(KX_TEST_DATA_DIR) + "/pdb/rdkit_1CRN.pdb";
  struct Input {
    const char* name;
    std::unique_ptr<KxMolBase> mol;
  };
  std::vector<Input> inputs;
  inputs.push_back({"AURKA 2C6E with hydrogens", ReadFirst(protein)});
  inputs.push_back({"crambin, hydrogens added", WithHydrogens(ReadFirst(crambin))});
  inputs.push_back({"chain C3333 with hydrogens", Chain(3333, false)});
  inputs.push_back({"chain of 400 tert-butyl carbons", Chain(400, true)});
  inputs.push_back({"chain of 2,000 tert-butyl carbons", Chain(2000, true)});
  inputs.push_back({"400 six-rings fused in a row", Sheet(1, 400)});
  inputs.push_back({"40 x 40 sheet of six-rings", Sheet(40, 40)});
  inputs.push_back({"ring of 2,000 atoms", Ring(2000)});
  inputs.push_back({"700 aspirins", FromSmiles(Repeated("CC(=O)Oc1ccccc1C(=O)O", 700))});
  bool slow = false;
  for (Input& in : inputs) {
    if (std::string(in.name).find(pick) == std::string::npos) continue;
    if (!in.mol) {
      std::printf("%-36s cannot be read\n", in.name);
      slow = true;
      continue;
    }
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(*in.mol, KxMolBaseType::Graph));
    bool ok = false;
    const double s = Seconds([&] { ok = KxGenerate2DCoordinates(*copy, false); });
    std::printf("%-36s %6u atoms  layout %7.3f s  %6zu close pairs%s\n", in.name, copy->NumAtoms(), s,
                ClosePairs(*copy), ok ? "" : "  (failed)");
    std::fflush(stdout);
    slow = slow || s > 10.0 || !ok;
  }
  // The path of the report: the protein as read, written as CDX.
  if (inputs[0].mol && std::string(inputs[0].name).find(pick) != std::string::npos) {
    size_t bytes = 0;
    const double s = Seconds([&] {
      bytes = KxWriteMolToBytes(KxFormat::CDX, KxDefaultOFlavor(KxFormat::CDX), false, *inputs[0].mol).size();
    });
    std::printf("%-36s written as CDX: %zu bytes in %.3f s\n", inputs[0].name, bytes, s);
    slow = slow || s > 10.0 || bytes == 0;
  }
  return slow ? 1 : 0;
}
