#pragma once
// Binary record functors for the tests and the fuzz target of the read
// dispatch: stand-ins for the molecule record readers, with made-up payloads.
// "KxMolBase" records hold "<title>\n<atoms>"; "KxMCMolBase" records hold
// "<title>\n<atoms>\n<conformer title>..." (one conformer per further line);
// a title starting with '!' fills what it can and then fails.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_functor.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mol_base.h"
#include "chem/streams/mol_stream.h"

namespace kxtest_streams {

using KxChem::KxConfBase;
using KxChem::KxMCMolBase;
using KxChem::KxMolBase;
using KxPlatform::kxistream;
using KxSystem::KxBReturn;

// Atom counts above this are refused, so hostile input cannot ask for more.
inline constexpr long kMaxTestAtoms = 1000;

inline bool ReadCount(kxistream& in, long& count) {
  std::string text;
  if (!in.getline(text) || text.empty()) return false;
  char* end = nullptr;
  count = std::strtol(text.c_str(), &end, 10);
  return *end == '\0' && count >= 0 && count <= kMaxTestAtoms;
}

class TestMolReader : public KxSystem::KxReadFxn<KxMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolBase"; }
  TestMolReader* CreateCopy() const override { return new TestMolReader; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t, KxSystem::KxBinaryIOHandlerBase&) override {
    std::string title;
    long count = 0;
    in.getline(title);
    if (!ReadCount(in, count)) return KxSystem::KxBCheckFailed;
    for (long i = 0; i < count; ++i) mol.NewAtom(6);
    mol.SetTitle(title);
    return KxSystem::KxBSuccess;
  }
};

class TestMCMolReader : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxMCMolBase"; }
  TestMCMolReader* CreateCopy() const override { return new TestMCMolReader; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t, KxSystem::KxBinaryIOHandlerBase&) override {
    std::string title, conf;
    long count = 0;
    in.getline(title);
    const bool fail = !title.empty() && title[0] == '!';
    if (!ReadCount(in, count)) return KxSystem::KxBCheckFailed;
    mol.ClearConfs();
    for (long i = 0; i < count; ++i) mol.NewAtom(7);
    mol.SetTitle(title);
    double x = 0;
    while (in.getline(conf)) {
      std::vector<double> xyz(3 * (mol.GetMaxAtomIdx() + 1), x++);
      KxConfBase* c = mol.NewConf(xyz.data());
      c->SetTitle(conf);
    }
    std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol.GetConfs());
    if (it->IsValid()) mol.SetActive(it->CurrentPtr());
    return fail ? KxSystem::KxBIncorrectSize : KxSystem::KxBSuccess;
  }
};

// Makes the stand-ins the stream's only record readers.
inline void InstallTestFunctors(KxChem::kxmolistream& in) {
  in.GetBinaryIOHandler()->Clear();
  in.GetBinaryIOHandler()->AddReader(TestMolReader(), false);
  in.GetBinaryIOHandler()->AddReader(TestMCMolReader(), false);
}

}  // namespace kxtest_streams
