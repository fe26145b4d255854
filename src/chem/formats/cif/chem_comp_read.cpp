// Chemical-component blocks (single-component files of the component
// dictionary's kind) read into molecules.
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/stated_bonds.h"
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/cif_metadata.h"
#include "chem/formats/cif/cif_predicates.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/live_items.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxSplitAny;
using KxSystem::KxTrim;

bool KxChemCompToMol(KxMolBase& mol, const KxCIFChemComp& comp, bool markStated) {
  KxResidue residue;
  residue.name = comp.name;
  mol.Clear();
  // A record without coordinates places no atom: a molecule of no dimension,
  // which nothing reads geometry from.
  mol.SetDimension(comp.has_coordinates ? 3 : 0);
  mol.SetTitle(comp.title.empty() ? comp.name : comp.title);
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(comp.atoms.size());
  // The last atom of each trimmed name, as a walk over the atoms would leave it.
  std::unordered_map<std::string, KxAtomBase*> byName;
  // A ligand (non-polymer component) is a HETATM group; the atoms are
  // numbered in order, as their records would be.
  residue.hetero = KxSystem::KxToLower(comp.type) == "non-polymer";
  for (const KxCIFChemCompAtom& in : comp.atoms) {
    KxAtomBase* atom = mol.NewAtom(static_cast<unsigned int>(in.atomic_number));
    if (!atom) continue;
    atoms.push_back(atom);
    KxSetPDBAlignedAtomName(*atom, in.id);
    ++residue.serial_number;
    KxAtomSetResidue(*atom, residue);
    if (comp.has_coordinates) {
      double xyz[3];
      for (int k = 0; k < 3; ++k) xyz[k] = std::isfinite(in.xyz[k]) ? in.xyz[k] : 0.0;
      mol.SetCoords(atom, xyz);
    }
    atom->SetPartialCharge(in.charge);
    // Every whole-number charge is formal, negative ones included: a
    // carboxylate oxygen left neutral would gain a hydrogen later.
    if (std::isfinite(in.charge) && in.charge == std::trunc(in.charge) && std::fabs(in.charge) <= 16.0f)
      atom->SetFormalCharge(static_cast<int>(in.charge));
    if (markStated && in.charge_stated && atom->GetFormalCharge() == 0) KxMarkStatedNeutral(*atom);
    // Without coordinates the labels are the only word on stereo.
    if (markStated && !comp.has_coordinates && in.stereo != 0) KxMarkStereoLabel(*atom, in.stereo);
    byName[KxTrim(atom->GetName())] = atom;
  }
  // The block is the one residue: the record states every bond of the
  // atoms it bonds, but those of a name that two atoms share. An atom of
  // no bond row (a bond row lost) is left to the coordinates.
  if (markStated && !comp.bonds.empty()) {
    std::unordered_map<std::string, unsigned int> uses;
    for (const KxAtomBase* atom : atoms) ++uses[KxTrim(atom->GetName())];
    for (const KxCIFChemCompBond& bond : comp.bonds)
      for (const std::string* name : {&bond.atom1, &bond.atom2}) {
        const auto found = uses.find(*name);
        if (found != uses.end() && found->second == 1) found->second = 0;
      }
    for (KxAtomBase* atom : atoms)
      if (uses[KxTrim(atom->GetName())] == 0) KxMarkStatedBonds(*atom, true);
  }
  bool ok = true;
  for (const KxCIFChemCompBond& bond : comp.bonds) {
    const auto first = byName.find(bond.atom1);
    // An atom never serves as both ends: with equal names the second is missing.
    const auto second = bond.atom1 == bond.atom2 ? byName.end() : byName.find(bond.atom2);
    if (first == byName.end() || second == byName.end()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Bond between %s and %s is incorrect.", bond.atom1.c_str(),
                              bond.atom2.c_str());
      ok = false;
      continue;
    }
    unsigned int order = 0;
    switch (bond.type) {
      case KxCIFBondType::Single: order = 1; break;
      case KxCIFBondType::Double: order = 2; break;
      case KxCIFBondType::Triple: order = 3; break;
      case KxCIFBondType::Aromatic:
      case KxCIFBondType::Deloc: return false;
      default: order = 0; break;
    }
    KxBondBase* made = mol.NewBond(first->second, second->second, order);
    if (made && bond.aromatic) made->SetAromatic(true);
  }
  return ok;
}

bool KxReadChemCompDataBlock(kxmolistream&, KxMolBase& mol, const std::string& name, const std::string& text) {
  KxErrorHandler::Debug(KxGlobalErrorHandler, "Reading datablock: %s", name.c_str());
  KxCIFChemComp comp;
  KxCIFParseFault fault;
  std::string error;
  KxCIFTextBlock block;
  switch (KxParseChemCompBlock(text, comp, fault, error, &block)) {
    case KxChemCompParse::Ok: break;
    case KxChemCompParse::NotChemComp:
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Content does not follow the expected form for a chemical component CIF file.");
      return false;
    case KxChemCompParse::Failed:
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Failed to parse Chem Comp file, header data is potentially incomplete or corrupted: %s",
                              error.c_str());
      return false;
  }
  if (comp.name.empty()) {
    std::vector<std::string> pieces;
    KxSplitAny(pieces, name, "_", true);
    comp.name = pieces.size() >= 2 ? pieces[1] : name;
  }
  if (!KxChemCompToMol(mol, comp, true)) return false;
  // Every bond is the record's: those of a stated order keep it through the
  // bond-order perception of the read (KxTakeChemCompBondOrders).
  for (KxBondBase* bond : KxListLiveBonds(mol))
    if (bond->GetOrder() >= 1 && bond->GetOrder() <= 3) KxMarkChemCompBondOrder(*bond);
  // The rest of the block, from the parse the component came from; its
  // atoms and bonds are the molecule now.
  static const std::vector<std::string> kMade = {"_chem_comp_atom.", "_chem_comp_bond."};
  KxCIFMetadata meta;
  meta.ParseBlock(block, text.size(), KxCIFMetadataSkipCategories(), kMade);
  meta.SetOwnBlockName();
  std::string rest;
  meta.ToText(rest);
  KxSetCIFBlock(mol, rest);
  return true;
}

}  // namespace KxChem
