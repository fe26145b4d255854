/*
 * Turns counts, flags and pattern-match sums into screen bits, and builds the fixed element sets
 * in which bit z stands for atomic number z. Every setter here only sets bits and none reads the
 * screen, so calls can be made in any order on one screen. The uncommon-and-rare rule is one
 * template shared by three entry points, which differ only in how a pattern is counted: on a
 * molecule, on a query, or by a function the caller supplies. The element sets come from two
 * builders, Members and AllBut, plus a metal set built from a list of non-metals.
 */
#include "chem/screens/screen_bits.h"

#include <initializer_list>

namespace KxChem {

namespace {


// The rule behind both uncommon-and-rare forms; `count` gives a pattern's
// count on the molecule or query.
template <class Count>
void UncommonRare(KxBitVector& screen, Count count, const KxScreenPatternBase& general, uint32_t uncommonBit,
                  const KxScreenPatternList& common, uint32_t rareBit, const KxScreenPatternList& uncommon) {
  const uint32_t total = count(general);
  // A zero total sets neither bit, even when both pattern lists are empty.
  if (total == 0) return;
  uint32_t sum = 0;
  for (const auto& p : common) {
    sum += count(*p);
    // Counts only grow, so once the sum meets total neither bit can be set, and the remaining
    // patterns are not counted.
    if (sum == total) return;
  }
  // A sum that passed total leaves this false, and the rare sum then starts above total too, so
  // neither bit is set. Example: total 5 with common counts 4 then 3 gives 7.
  const bool isUncommon = sum < total;
  KxScreenSetBitIf(screen, uncommonBit, isUncommon);
  // With no uncommon patterns the rare sum equals the common sum, so the rare bit copies the
  // uncommon one.
  if (uncommon.empty()) {
    KxScreenSetBitIf(screen, rareBit, isUncommon);
    return;
  }
  uint32_t extra = 0;
  for (const auto& p : uncommon) {
    extra += count(*p);
    // Meeting total here keeps the rare bit clear, and the break skips the remaining counts.
    // Example: total 5, common 2 + 1, then uncommon 1 + 1 reaches 5.
    if (sum + extra == total) break;
  }
  KxScreenSetBitIf(screen, rareBit, sum + extra < total);
}

KxBitVector Members(std::initializer_list<uint32_t> elements) {
  // Every listed number is below 118, so the set keeps that length.
  KxBitVector set(118);
  for (uint32_t z : elements) set.SetBit(z);
  return set;
}

// Every number 0..top, less the excluded ones; starts from 118 bits, so the
// set ends up top + 1 bits long.
KxBitVector AllBut(uint32_t top, std::initializer_list<uint32_t> excluded) {
  KxBitVector set(118);
  for (uint32_t z = 0; z <= top; ++z) set.SetBit(z);
  for (uint32_t z : excluded) set.ClearBit(z);
  return set;
}

}  // namespace

void KxScreenSetBits(KxBitVector& screen, const std::vector<uint32_t>& bits) {
  for (uint32_t b : bits) screen.SetBit(b);
}

void KxScreenSetFirstBits(KxBitVector& screen, const std::vector<uint32_t>& bits, uint32_t n) {
  for (size_t i = 0; i < bits.size() && i < n; ++i) screen.SetBit(bits[i]);
}

void KxScreenSetBitIfAtLeast(KxBitVector& screen, uint32_t bit, uint32_t count, uint32_t threshold) {
  if (count >= threshold) screen.SetBit(bit);
}

void KxScreenSetBitIf(KxBitVector& screen, uint32_t bit, bool flag) {
  if (flag) screen.SetBit(bit);
}

void KxScreenSetBitIfSumAtLeast(KxBitVector& screen, uint32_t bit, const KxScreenCountMap& counts,
                                uint32_t keyThreshold, uint32_t sumThreshold) {
  uint32_t sum = 0;
  // lower_bound finds the first key not below keyThreshold, and the map is ordered, so the loop
  // adds exactly the counts of keys >= keyThreshold. An empty range sums to 0, which sets the bit
  // only when sumThreshold is 0.
  for (auto it = counts.lower_bound(keyThreshold); it != counts.end(); ++it) sum += it->second;
  if (sum >= sumThreshold) screen.SetBit(bit);
}

void KxScreenSetUncommonRareBits(KxBitVector& screen, const KxMolBase& mol, const KxScreenPatternBase& general,
                                 uint32_t uncommonBit, const KxScreenPatternList& common, uint32_t rareBit,
                                 const KxScreenPatternList& uncommon) {
  // The lambda holds mol by reference and is called once for each pattern counted.
  UncommonRare(
      screen, [&](const KxScreenPatternBase& p) { return KxScreenPatternCountMatches(p, mol); }, general,
      uncommonBit, common, rareBit, uncommon);
}

void KxScreenQuerySetUncommonRareBits(KxBitVector& screen, const KxQMolBase& query,
                                      const KxScreenPatternBase& general, uint32_t uncommonBit,
                                      const KxScreenPatternList& common, uint32_t rareBit,
                                      const KxScreenPatternList& uncommon) {
  UncommonRare(
      screen, [&](const KxScreenPatternBase& p) { return KxScreenPatternCountQueryMatches(p, query); }, general,
      uncommonBit, common, rareBit, uncommon);
}

void KxScreenSetUncommonRareBitsBy(KxBitVector& screen, const std::function<uint32_t(const KxScreenPatternBase&)>& count,
                                   const KxScreenPatternBase& general, uint32_t uncommonBit,
                                   const KxScreenPatternList& common, uint32_t rareBit,
                                   const KxScreenPatternList& uncommon) {
  UncommonRare(screen, count, general, uncommonBit, common, rareBit, uncommon);
}

void KxScreenSetBitIfPatternSumBelow(KxBitVector& screen, const KxMolBase& mol, uint32_t bit, uint32_t count,
                                     const KxScreenPatternList& patterns) {
  // Counts only grow the sum: once it reaches `count` the bit stays clear,
  // and the remaining patterns need not be searched.
  uint32_t sum = 0;
  for (const auto& p : patterns) {
    sum += KxScreenPatternCountMatches(*p, mol);
    if (sum >= count) return;
  }
  // Reached only with sum below count, so the bit is set here. A count of 0 either returns inside
  // the loop or, with no patterns, fails 0 < 0, so it never sets the bit.
  KxScreenSetBitIf(screen, bit, sum < count);
}

void KxScreenQuerySetBitIfPatternSumBelow(KxBitVector& screen, const KxQMolBase& query, uint32_t bit,
                                          uint32_t count, const KxScreenPatternList& patterns) {
  // Checked before any pattern is counted, so such a query sets nothing however small its sum
  // would be.
  if (KxQueryHasUndeterminedElement(query)) return;
  uint32_t sum = 0;
  for (const auto& p : patterns) {
    sum += KxScreenPatternCountQueryMatches(*p, query);
    if (sum >= count) return;
  }
  KxScreenSetBitIf(screen, bit, sum < count);
}

KxBitVector KxScreenElementsNaMgFeZn() { return Members({11, 12, 26, 30}); }
KxBitVector KxScreenElementsNO() { return Members({7, 8}); }
KxBitVector KxScreenElementsNOS() { return Members({7, 8, 16}); }
KxBitVector KxScreenElementsNOPS() { return Members({7, 8, 15, 16}); }
KxBitVector KxScreenElementsOS() { return Members({8, 16}); }
// A top of 119 puts 0..119 in the set, making it 120 bits long; 0, 118 and 119 are all members.
KxBitVector KxScreenRareElements() { return AllBut(119, {1, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53}); }
// 0..118 less H and C gives 119 bits, with bit 0 set.
KxBitVector KxScreenElementsNotHC() { return AllBut(118, {1, 6}); }
KxBitVector KxScreenElementsNotHCNO() { return AllBut(118, {1, 6, 7, 8}); }
KxBitVector KxScreenElementsNotHCNOS() { return AllBut(118, {1, 6, 7, 8, 16}); }

KxBitVector KxScreenMetalElements() {
  static constexpr uint32_t kNonMetals[] = {1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86};
  KxBitVector set(118);
  // The loop starts at 1, so bit 0 stays clear; setting 118 lengthens the 118-bit set to 119.
  for (uint32_t z = 1; z <= 118; ++z) {
    bool excluded = false;
    // Scans all 22 non-metals for every z; once a match is found, excluded stays true.
    for (uint32_t n : kNonMetals) excluded = excluded || n == z;
    if (!excluded) set.SetBit(z);
  }
  return set;
}

KxBitVector KxScreenMetalElementsNotNaMgFeZn() {
  KxBitVector set = KxScreenMetalElements();
  // Clearing bits leaves the length at 119.
  for (uint32_t z : {11u, 12u, 26u, 30u}) set.ClearBit(z);
  return set;
}

}  // namespace KxChem
