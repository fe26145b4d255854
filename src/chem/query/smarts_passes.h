#pragma once
// Rewrites of a query that the SMARTS parser has just built: cis/trans
// requirements on double bonds from the directional marks around them, and
// the in-ring requirement on atoms and bonds in rings of the query's graph.
//
//   std::vector<uint32_t> marks = ...;   // KxSmartsBondStereoMark per bond index
//   KxSmartsDoubleBondStereo(query, marks.data());
//   KxSmartsRingPass(query);
#include <cstdint>

#include "chem/molecule/query_mol.h"

namespace KxChem {

// The directional mark of a bond expression: 1 "\", 2 "/", 5 "\?", 6 "/?",
// 0 none. The right operand of an And is searched before the left.
uint32_t KxSmartsBondStereoMark(const KxExprBase* expr);
// `marks` holds one value per bond index (GetMaxBondIdx of them), the
// directional marks on entry; it is used as scratch.
void KxSmartsDoubleBondStereo(KxQMolBase& query, uint32_t* marks);
void KxSmartsRingPass(KxQMolBase& query);

}  // namespace KxChem
