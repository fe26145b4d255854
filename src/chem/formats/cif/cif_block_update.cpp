// The stored CIF block of a molecule regenerated from the molecule before a
// PDB write, with the entry ids set to the title and the entities in numeric
// order.
#include "chem/formats/cif/cif_block_update.h"

#include <string>
#include <vector>

#include "chem/formats/cif/cif_metadata.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/formats/cif/pdb_cif_data.h"

namespace KxChem {

namespace {

std::string EntryTitle(const KxMolBase& mol) {
  const char* title = mol.GetTitle();
  return title != nullptr ? title : "";
}

}  // namespace

void KxSetCIFEntryIds(KxCIFMetadata& metadata, const KxMolBase& mol) {
  std::string title = EntryTitle(mol);
  metadata.SetBlockName(title);
  for (const std::string& name : metadata.GetCategoryNames()) {
    KxCIFCategory* category = metadata.GetCategory(name);
    if (category == nullptr || !category->HasAttribute("entry_id")) continue;
    const std::vector<std::string> column = category->GetColumn("entry_id", false);
    for (size_t row = 0; row < column.size(); ++row)
      if (column[row] != title) category->SetLoopValue("entry_id", row, title);
  }
}

void KxDropChemCompExtraItems(KxCIFMetadata& metadata, const KxCIFOptions& options) {
  if (!KxGetCIFOption(options, KxCIFOptions::kPerceiveChemComp)) return;
  if (KxCIFCategory* atoms = metadata.GetCategory("_chem_comp_atom."))
    if (atoms->HasAttribute("type_energy")) atoms->RemoveAttribute("type_energy");
  if (KxCIFCategory* bonds = metadata.GetCategory("_chem_comp_bond."))
    for (const char* attribute : {"value_dist_esd", "value_dist_nucleus", "value_dist_nucleus_esd"})
      if (bonds->HasAttribute(attribute)) bonds->RemoveAttribute(attribute);
}

bool KxUpdateCIFMetadata(KxCIFMetadata& metadata, KxMolBase& mol, const KxCIFOptions& options) {
  std::string text;
  metadata.ToText(text);
  KxSetCIFBlock(mol, text);
  std::string generated;
  if (!KxMolToMMCIFText(mol, generated, options)) return false;
  metadata.ClearCategories();
  KxClearCIFBlock(mol);
  KxClearPDBData(mol);
  const KxCIFMetadata fresh(generated);
  for (const auto& entry : fresh.GetCategories()) metadata.AddCategory(entry.second);
  KxSetCIFEntryIds(metadata, mol);
  // A non-numeric id keeps the order (with a warning): the block and the
  // header made from it survive.
  if (KxCIFCategory* entities = metadata.GetCategory("_entity.")) entities->SortRowsByNumber("id");
  KxDropChemCompExtraItems(metadata, options);
  text.clear();
  metadata.ToText(text);
  return KxSetCIFBlock(mol, text);
}

bool KxUpdateCIFBlock(KxMolBase& mol, const KxCIFOptions& options) {
  KxCIFMetadata metadata(mol);
  return KxUpdateCIFMetadata(metadata, mol, options);
}

}  // namespace KxChem
