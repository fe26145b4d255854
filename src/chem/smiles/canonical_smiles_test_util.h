#pragma once
// Test helper (no GoogleTest in here): canonical isomeric SMILES of a
// molecule as the line writers give it (aromaticity under the toolkit's
// model on a copy, then canonical SMILES with isotopes, stereo and maps), and
// the same for SMILES text, so that format tests compare molecules without
// going through the dispatch.
#include <memory>
#include <string>

#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"

namespace kxtest {

inline std::string CanonicalSmilesOf(const KxChem::KxMolBase& mol) {
  std::unique_ptr<KxChem::KxMolBase> copy(KxChem::KxNewMolBase(mol, KxChem::KxMolBaseType::Graph));
  KxChem::KxAssignAromaticFlags(*copy, 2, true, 0, false);
  return KxChem::KxGenerateSmiles(*copy, 0x107D);
}

// "<unparsable>" when the text does not parse.
inline std::string CanonicalSmiles(const std::string& text) {
  std::unique_ptr<KxChem::KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  if (!KxChem::KxParseSmiles(*mol, text, KxChem::KxSmilesParseOptions{})) return "<unparsable>";
  KxChem::KxFindRingAtomsAndBonds(*mol);
  KxChem::KxAssignAromaticFlags(*mol, 2, true, 0, false);
  KxChem::KxPerceiveChirality(*mol, false);
  return CanonicalSmilesOf(*mol);
}

}  // namespace kxtest
