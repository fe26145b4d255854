#pragma once
// The small rules that turn counts and flags into screen bits, the
// uncommon-and-rare rule over pattern counts, and the fixed element sets
// (bit z set for atomic number z; a number at or beyond a set's length is no
// member).
//
// Setting bit b lengthens a shorter screen to b + 1 bits first; no rule ever
// clears a bit. (A screen longer than its type is refused by the record
// writer, so creators keep their bits inside the type.)
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "chem/screens/screen_pattern.h"
#include "system/bit_vector.h"

namespace KxChem {

using KxSystem::KxBitVector;
using KxScreenCountMap = std::map<uint32_t, uint32_t>;

void KxScreenSetBits(KxBitVector& screen, const std::vector<uint32_t>& bits);
// The first min(n, size) bits of the list.
void KxScreenSetFirstBits(KxBitVector& screen, const std::vector<uint32_t>& bits, uint32_t n);
void KxScreenSetBitIfAtLeast(KxBitVector& screen, uint32_t bit, uint32_t count, uint32_t threshold);
void KxScreenSetBitIf(KxBitVector& screen, uint32_t bit, bool flag);
// Sets `bit` when the counts of all keys >= keyThreshold add up to at least
// sumThreshold.
void KxScreenSetBitIfSumAtLeast(KxBitVector& screen, uint32_t bit, const KxScreenCountMap& counts,
                                uint32_t keyThreshold, uint32_t sumThreshold);

// With total = count of `general`: the uncommon bit when the common
// patterns' counts, added in order, never equal total and end below it; the
// rare bit when, going on with the uncommon patterns, the sum never meets
// total and ends below it (with no uncommon patterns it follows the uncommon
// bit). A sum that passes total without meeting it sets nothing.
void KxScreenSetUncommonRareBits(KxBitVector& screen, const KxMolBase& mol, const KxScreenPatternBase& general,
                                 uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                 const KxScreenPatternList& uncommon);
// The same with the matches that count on a query.
void KxScreenQuerySetUncommonRareBits(KxBitVector& screen, const KxQMolBase& query,
                                      const KxScreenPatternBase& general, uint32_t uncommonBit,
                                      const KxScreenPatternList& common, uint32_t rareBit,
                                      const KxScreenPatternList& uncommon);
// The same rule with each pattern's count given by `count`.
void KxScreenSetUncommonRareBitsBy(KxBitVector& screen, const std::function<uint32_t(const KxScreenPatternBase&)>& count,
                                   const KxScreenPatternBase& general, uint32_t uncommonBit,
                                   const KxScreenPatternList& common, uint32_t rareBit,
                                   const KxScreenPatternList& uncommon);
// Sets `bit` when the patterns' counts add up to less than `count`.
void KxScreenSetBitIfPatternSumBelow(KxBitVector& screen, const KxMolBase& mol, uint32_t bit, uint32_t count,
                                     const KxScreenPatternList& patterns);
// The same on a query; nothing when some query atom's element is open.
void KxScreenQuerySetBitIfPatternSumBelow(KxBitVector& screen, const KxQMolBase& query, uint32_t bit,
                                          uint32_t count, const KxScreenPatternList& patterns);

// Element sets (lengths 118, 119 or 120 as built).
KxBitVector KxScreenElementsNaMgFeZn();
KxBitVector KxScreenElementsNO();
KxBitVector KxScreenElementsNOS();
KxBitVector KxScreenElementsNOPS();
KxBitVector KxScreenElementsOS();
KxBitVector KxScreenRareElements();
KxBitVector KxScreenElementsNotHC();
KxBitVector KxScreenElementsNotHCNO();
KxBitVector KxScreenElementsNotHCNOS();
KxBitVector KxScreenMetalElements();
KxBitVector KxScreenMetalElementsNotNaMgFeZn();

// Whether `element` is in `set`.
inline bool KxScreenInElementSet(const KxBitVector& set, uint32_t element) { return set.IsSet(element); }

}  // namespace KxChem
