#pragma once
// The option bits of KxQMolBase::BuildExpressions: which properties of a
// query atom or bond become predicates, and which elements or bond orders
// count as equivalent.
//
//   q->BuildExpressions(KxExprOpts::DefaultAtoms, KxExprOpts::DefaultBonds);
#include <cstdint>

namespace KxChem {

namespace KxExprOpts {
// Atoms.
inline constexpr uint32_t Mass = 0x1, HCount = 0x2, ImplicitHCount = 0x4, FormalCharge = 0x8,
                          StrictFormalCharge = 0x10, Degree = 0x20, ExplicitDegree = 0x40, Valence = 0x80,
                          Hybridization = 0x100, AtomicNumber = 0x200, EqMetal = 0x400, EqHalogen = 0x800,
                          EqON = 0x1000, EqONS = 0x2000, EqPS = 0x4000, EqAromatic = 0x8000, EqCHalogen = 0x10000,
                          EqCAliphaticONS = 0x20000, EqCPSAcidRoot = 0x40000, EqKetoneSulfoneRoot = 0x80000;
// Bonds (EqNotAromatic also drops the element of non-aromatic atoms).
inline constexpr uint32_t BondOrder = 0x100000, EqSingleDouble = 0x200000, EqDoubleTriple = 0x400000,
                          EqNotAromatic = 0x800000;
// Both.
inline constexpr uint32_t Aromaticity = 0x1000000, RingMember = 0x2000000, Chiral = 0x4000000, IntType = 0x8000000,
                          StringType = 0x10000000, HvyDegree = 0x20000000, SymmetryClass = 0x40000000;
inline constexpr uint32_t DefaultAtoms = 0x1000208, ExactAtoms = 0x7000233, AutomorphAtoms = 0x23000200;
inline constexpr uint32_t DefaultBonds = 0x1100000, ExactBonds = 0x7100000, AutomorphBonds = 0x1000000;
}  // namespace KxExprOpts

struct KxExprOptName {
  const char* name;
  uint32_t value;
};
// The named atom and bond options, each table ending with its three
// combined masks.
extern const KxExprOptName KxAtomExprOptNames[];
extern const unsigned int KxNumAtomExprOptNames;
extern const KxExprOptName KxBondExprOptNames[];
extern const unsigned int KxNumBondExprOptNames;

}  // namespace KxChem
