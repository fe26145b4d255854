/*
 * Combines records read from a stream into a multi-conformer molecule for the default conformer
 * test. The first record replaces the molecule's contents and resets its generic data, keeping
 * only copies of the last "MDLParity" and "KxGroup" items; later records, once the molecule is
 * valid, become new conformers.
 */
#include "chem/streams/conf_test.h"

#include <memory>

#include "chem/molecule/conformer.h"
#include "chem/molecule/mol_base.h"
#include "system/tag_registry.h"

namespace KxChem {

namespace {

uint32_t MDLParityTagId() {
  static const uint32_t tag = KxSystem::KxGetTagId("MDLParity");
  return tag;
}

uint32_t GroupTagId() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxGroup");
  return tag;
}

// Searches from the end so the item added last wins; null when the object has no data store or no
// item has the tag.
std::unique_ptr<KxSystem::KxBaseData> CloneLast(const KxSystem::KxBase& object, uint32_t tag) {
  const KxSystem::KxBaseImpl* store = object.GetImpl();
  if (!store) return nullptr;
  const auto& items = store->Items();
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (*it && (*it)->GetTag() == tag) return std::unique_ptr<KxSystem::KxBaseData>((*it)->CreateCopy());
  return nullptr;
}

}  // namespace

bool KxDefaultConfTest::CombineMols(KxMCMolBase& mcmol, const KxMolBase& mol) {
  if (mol.NumAtoms() == 0) return false;
  if (mcmol.IsValid()) return mcmol.NewConf(&mol) != nullptr;
  // Copying is skipped when both arguments are the same object.
  if (static_cast<const KxMolBase*>(&mcmol) != &mol) mcmol.CopyFrom(mol);
  if (KxConfBase* active = mcmol.GetActive()) active->SetTitle("");
  auto parity = CloneLast(mcmol, MDLParityTagId());
  auto groups = CloneLast(mcmol, GroupTagId());
  // The two items were cloned beforehand, so they survive this reset of the generic data.
  mcmol.KxSystem::KxBase::Clear();
  if (parity) mcmol.Store().AdoptData(std::move(parity));
  if (groups) mcmol.Store().AdoptData(std::move(groups));
  return true;
}

}  // namespace KxChem
