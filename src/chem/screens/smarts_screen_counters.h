#pragma once
// The feature counters of the SMARTS screen: pairs of a molecule counter
// (called by MakeMoleculeScreen) and a query counter (MakeQueryScreen) that
// make the same calls with the same constants, the query side measuring
// only what the query's expressions require. Each names its features by
// feature index through the creator's feature bit array, reads the
// creator's pattern lists, and only sets bits of `screen`.
#include <cstdint>
#include <optional>
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/screens/screen.h"
#include "chem/screens/smarts_screen_creator.h"
#include "system/predicate.h"

namespace KxChem {

// Rings of 3, 4, 5 and 6 atoms: features 47 to 116. Nothing of a size is
// set without a ring of that size.
void KxSMARTSScreenSetRing3Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);
void KxSMARTSScreenQuerySetRing3Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query);
void KxSMARTSScreenSetRing4Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);
void KxSMARTSScreenQuerySetRing4Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query);
void KxSMARTSScreenSetRing5Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);
void KxSMARTSScreenQuerySetRing5Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query);
void KxSMARTSScreenSetRing6Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                const KxMolBase& mol);
void KxSMARTSScreenQuerySetRing6Bits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                     const KxQMolBase& query);
// Cycles of 10 to 30 atoms in five bands, features 128 to 132; any simple
// cycle counts (the rim of naphthalene is a 10-ring). One function for
// both sides: a query is read through its own graph.
void KxSMARTSScreenSetRingBandBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol);

// Paths and neighbour lists of nitrogen (143 to 155), oxygen (156 to 168),
// sulphur (169, 170) and nitrogen with oxygen (171 to 180), each followed by
// its path pattern list.
void KxSMARTSScreenSetNitrogenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                   const KxMolBase& mol);
void KxSMARTSScreenQuerySetNitrogenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                        const KxQMolBase& query);
void KxSMARTSScreenSetOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                 const KxMolBase& mol);
void KxSMARTSScreenQuerySetOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                      const KxQMolBase& query);
void KxSMARTSScreenSetSulphurBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol);
void KxSMARTSScreenQuerySetSulphurBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query);
void KxSMARTSScreenSetNitrogenOxygenBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                         const KxMolBase& mol);
void KxSMARTSScreenQuerySetNitrogenOxygenBits(const KxSMARTSSubSearchScreenCreator& creator,
                                              KxSubSearchScreen& screen, const KxQMolBase& query);

// Three-atom chains: the 'propane' patterns, then the uncommon (181) and
// rare (182) features. With a 3-membered ring the test is skipped and both
// features are set when `moleculeScreen` is true (a ring's atoms are matched
// by several chains, which the test cannot tell from uncommon chains).
void KxSMARTSScreenSetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                  const KxMolBase& mol, bool moleculeScreen);
void KxSMARTSScreenQuerySetPropaneBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                       const KxQMolBase& query, bool moleculeScreen);
// The five ring-substitution groups with their uncommon and rare features
// 133 to 142. A ring atom with five or more heavy neighbours or a bridged
// bicycle skips the uncommon and rare tests and, when `moleculeScreen` is
// true, sets all ten features.
void KxSMARTSScreenSetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator, KxSubSearchScreen& screen,
                                           const KxMolBase& mol, bool moleculeScreen);
void KxSMARTSScreenQuerySetRingSubstitutionBits(const KxSMARTSSubSearchScreenCreator& creator,
                                                KxSubSearchScreen& screen, const KxQMolBase& query,
                                                bool moleculeScreen);

// The shape of a pattern written as "*1~*~...~1~*~...*2~...~2" (or with the
// second ring opened inside the first, one bond before it closes); nullopt
// for anything else.
std::optional<KxSMARTSScreenRingPair> KxSMARTSScreenRingPairOf(const std::string& smarts);
// Whether the molecule of the thread's molecule scope holds the pair: what
// the pattern's single match answers, read off the scope's ring lists.
// nullopt without a scope or its flat graph, or when a ring list reached its
// limit. Spends a budget step per ring pair and chain step; once the budget
// is spent, false (as a search cut short).
std::optional<bool> KxSMARTSScreenHasRingPair(const KxMolBase& mol, const KxSMARTSScreenRingPair& pair);
// The unique matches (atom sets) of a fused pair, counted up to `enough`;
// for rings joined by a chain only `enough` 1 is answered (else nullopt).
// nullopt as above, and when the count reaches the patterns' match limit.
std::optional<uint32_t> KxSMARTSScreenCountRingPairs(const KxMolBase& mol, const KxSMARTSScreenRingPair& pair,
                                                    uint32_t enough);

// The shape of "*1~*~...~1~*~...~[#n]": a ring, and a chain from one of its
// atoms ending on element n ("~*" at the end: any atom); nullopt for
// anything else.
std::optional<KxSMARTSScreenRingChain> KxSMARTSScreenRingChainOf(const std::string& smarts);
// The unique matches (atom sets) of the ring-and-chain pattern on the
// molecule of the thread's molecule scope, counted up to `enough`, read off
// the scope's ring list; nullopt without a scope or its flat graph, or when
// the ring list reached its limit. Spends a budget step per chain step; once
// the budget is spent, 0 (as a search cut short).
std::optional<uint32_t> KxSMARTSScreenCountRingChains(const KxMolBase& mol, const KxSMARTSScreenRingChain& shape,
                                                     uint32_t enough);

// The shape of a pattern of one ring of `*` or "[#n]" atoms, written
// "*1~*~...~1" (a bond may be left out, also at the closure, which writes
// it before the digit), with up to two "(~X)" branches on ring atoms or one
// "~X" after the closure on the last ring atom (X: `*` or "[#n]"); nullopt
// for anything else.
std::optional<KxSMARTSScreenRingShape> KxSMARTSScreenRingShapeOf(const std::string& smarts);
// The unique matches (atom sets) of the shape on the molecule of the
// thread's molecule scope, read off the scope's ring list of its size:
// with `enough` 1 only whether there is one, else all up to the patterns'
// match limit. nullopt without a scope or its flat graph, when the ring
// list reached its limit, or when a listed ring has a chord (its atoms
// then close walks the list leaves out). Spends a budget step per ring
// walk and match; once the budget is spent, 0 (as a search cut short).
std::optional<uint32_t> KxSMARTSScreenCountRingShapes(const KxMolBase& mol, const KxSMARTSScreenRingShape& shape,
                                                     uint32_t enough);
// The shapes of `patterns` by position (none for a failed pattern).
std::vector<std::optional<KxSMARTSScreenRingShape>> KxSMARTSScreenRingShapesOf(const KxScreenPatternList& patterns);

// A ring atom with at least five heavy-atom neighbours.
class KxHighDegreeRingAtom : public KxSystem::KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& atom) const override { return atom.IsInRing() && atom.GetHvyDegree() >= 5; }
  KxHighDegreeRingAtom* CreateCopy() const override { return new KxHighDegreeRingAtom; }
};

}  // namespace KxChem
