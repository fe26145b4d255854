// Fuzz target: arbitrary text parsed as SMARTS and, when it parses, the
// search built from it matched against one fixed molecule (all mappings,
// the single-match test and the per-atom test), and copied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "system/error_handler.h"

using namespace KxChem;

namespace {

// OC(=O)c1ccc(N)cc1/C=C/Cl with a separate [NH4+] and [2H]: rings,
// aromatic and double bonds, charges, an isotope, hydrogens.
std::unique_ptr<KxMolBase> Target() {
  struct AtomRow {
    unsigned num;
    bool aromatic;
    int charge;
    unsigned hydrogens;
  };
  static const AtomRow atoms[] = {
      {8, false, 0, 1}, {6, false, 0, 0}, {8, false, 0, 0}, {6, true, 0, 0},  {6, true, 0, 1},
      {6, true, 0, 1},  {6, true, 0, 0},  {7, false, 0, 2}, {6, true, 0, 1},  {6, true, 0, 0},
      {6, false, 0, 1}, {6, false, 0, 1}, {17, false, 0, 0}, {7, false, 1, 4}, {1, false, 0, 0},
  };
  static const unsigned bonds[][3] = {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}, {3, 4, 5},  {4, 5, 5},  {5, 6, 5},  {6, 7, 1},
                                      {6, 8, 5}, {8, 9, 5}, {9, 3, 5}, {9, 10, 1}, {10, 11, 2}, {11, 12, 1}};
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  std::vector<KxAtomBase*> made;
  for (const AtomRow& row : atoms) {
    KxAtomBase* a = mol->NewAtom(row.num);
    a->SetAromatic(row.aromatic);
    a->SetFormalCharge(row.charge);
    a->SetImplicitHCount(row.hydrogens);
    made.push_back(a);
  }
  made[14]->SetIsotope(2);
  for (const auto& b : bonds) {
    KxBondBase* bond = mol->NewBond(made[b[0]], made[b[1]], b[2] == 5 ? 1 : b[2]);
    bond->SetAromatic(b[2] == 5);
  }
  KxFindRingAtomsAndBonds(*mol);
  return mol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  if (size > 4096) return 0;
  static const std::unique_ptr<KxMolBase> target = Target();
  const std::string text(reinterpret_cast<const char*>(data), size);
  KxSubSearch search(text.c_str());
  if (search.IsFailed()) return 0;
  search.SetMaxMatches(64);
  std::unique_ptr<KxIterBase<KxMatchBase>> all(search.Match(*target, false));
  for (; all->IsValid(); all->Next()) {
  }
  search.SingleMatch(*target);
  const KxSubSearch copy(search);
  std::unique_ptr<KxIterBase<KxAtomBase>> atoms(target->GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) copy.AtomMatch(atoms->Current());
  return 0;
}
