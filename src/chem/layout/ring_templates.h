#pragma once
// The built-in ring template library: ready-made 2D layouts of ring-system
// skeletons, found by the canonical SMILES of the simplified skeleton.
//
//   std::string key;
//   const int i = KxLookupRingTemplate(copy, key);   // simplifies `copy`
//   if (i >= 0) KxApplyRingTemplate(copy, i, sources);
//
// The table is generated (ring_template_gen.cpp) with this toolkit's own
// SMILES writer and canonical order, so it must be rebuilt whenever either
// changes; a test checks every key.
#include <cstdint>
#include <functional>
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

struct KxRingTemplateRecord {
  uint32_t firstCoord;  // index in floats into the coordinate table
  int32_t firstWeight;  // index into the weight table, -1 for none
  const char* key;
};

// The tables, sorted by key byte-wise (ring_template_table.cpp).
extern const KxRingTemplateRecord kKxRingTemplates[];
extern const uint32_t kKxRingTemplateCount;
extern const float kKxRingTemplateCoords[];
extern const uint32_t kKxRingTemplateCoordCount;
extern const int8_t kKxRingTemplateWeights[];
extern const uint32_t kKxRingTemplateWeightCount;

// Index of the record with exactly this key, or -1.
int KxFindRingTemplateIndex(const char* key);

// Simplifies the ring-system molecule in place along the retry ladder
// (E/Z kept in large rings, then stereo-free, nitrogen made carbon, all
// atoms carbon) and returns the index of the first template found, or -1.
// `key` holds the last key tried.
int KxLookupRingTemplate(KxMolBase& mol, std::string& key);

// The ladder itself: `visit` sees each key in turn with the molecule in the
// form it was written from, and the walk stops at the first answer of 0 or
// more, which it returns (-1 when every try answered -1).
using KxRingKeyVisitor = std::function<int(const std::string& key, const KxMolBase& mol)>;
int KxWalkRingTemplateLadder(KxMolBase& mol, std::string& key, const KxRingKeyVisitor& visit);

// Reorders the molecule's atoms canonically and sets 2D coordinates (z = 0)
// on each from the template. `sources` is indexed by the atoms' map indices
// and gives the atom each copy atom stands for; the atoms' substituents
// there choose among the symmetric placements when the template has
// weights. Template flags go to the atoms' integer types.
void KxApplyRingTemplate(KxMolBase& mol, int index, KxAtomBase* const* sources, uint32_t sourceCount);

// The simplifications of the ladder.
bool KxMakeRingBondsSingle(KxMolBase& mol, bool keepLargeRingStereo);
bool KxNormalizeRingAtoms(KxMolBase& mol, bool keepHeteroClasses);
void KxSaturateRingBonds(KxMolBase& mol);
bool KxCarbonizeRingNitrogens(KxMolBase& mol);
bool KxCarbonizeRingAtoms(KxMolBase& mol);

}  // namespace KxChem
