#include "chem/perception/allowed_valence.h"

#include <cstdint>
#include <memory>

namespace KxChem {
namespace {

// How many electrons an element's shell closes at: 2 (duet), 8 (octet), or
// more pairs beyond 8 (hypervalent).
enum class Shell : uint8_t { None, Duet, Octet, Expanding };

struct ShellRule {
  Shell shell;
  uint8_t electrons;  // valence electrons of the neutral atom
};

// The non-metals; every other element is a metal (or a dummy atom) and has
// no bound. The same split as KxAtomBase::IsMetal.
constexpr ShellRule Rule(unsigned int z) {
  switch (z) {
    case 1: return {Shell::Duet, 1};
    case 2: return {Shell::Duet, 2};
    case 5: return {Shell::Octet, 3};
    case 6: return {Shell::Octet, 4};
    case 7: return {Shell::Octet, 5};
    case 8: return {Shell::Octet, 6};
    case 9: return {Shell::Octet, 7};
    case 10: return {Shell::Octet, 8};
    case 14: return {Shell::Expanding, 4};
    case 15: case 33: return {Shell::Expanding, 5};
    case 16: case 34: case 52: return {Shell::Expanding, 6};
    case 17: case 35: case 53: case 85: return {Shell::Expanding, 7};
    case 18: case 36: case 54: case 86: return {Shell::Expanding, 8};
    default: return {Shell::None, 0};
  }
}

// The closed shells of an atom with `e` valence electrons, as the lowest
// one and the highest one; the ones between lie two apart. False for no
// bound.
bool ClosedShells(unsigned int z, int charge, int& lowest, int& highest) {
  const ShellRule rule = Rule(z);
  if (rule.shell == Shell::None) return false;
  const int e = static_cast<int>(rule.electrons) - charge;
  const int full = rule.shell == Shell::Duet ? 2 : 8;
  if (e <= 0 || e >= full) {
    // Nothing left to share, or a closed shell already (F-, Ne, H-); only
    // an expanding shell may open a pair at a time (I3-, XeF2).
    lowest = highest = 0;
    if (rule.shell == Shell::Expanding && e == full) highest = full;
    return true;
  }
  lowest = 2 * e <= full ? e : full - e;
  highest = rule.shell == Shell::Expanding ? e : lowest;
  return true;
}

}  // namespace

bool KxIsAllowedValence(unsigned int atomicNum, int charge, unsigned int valence) {
  int lowest = 0;
  int highest = 0;
  if (!ClosedShells(atomicNum, charge, lowest, highest)) return true;
  const int v = static_cast<int>(valence);
  if (v <= lowest) return true;
  return v <= highest && (v - lowest) % 2 == 0;
}

int KxNextAllowedValence(unsigned int atomicNum, int charge, unsigned int valence) {
  int lowest = 0;
  int highest = 0;
  if (!ClosedShells(atomicNum, charge, lowest, highest)) return -1;
  const int v = static_cast<int>(valence);
  if (v <= lowest) return lowest;
  if (v > highest) return -1;
  return (v - lowest) % 2 == 0 ? v : v + 1;
}

unsigned int KxBondOrdersToMetals(const KxAtomBase& atom) {
  unsigned int toMetals = 0;
  for (std::unique_ptr<KxIterBase<KxBondBase>> b(atom.GetBonds()); b->IsValid(); b->Next()) {
    const KxAtomBase* other = b->Current().GetNbr(&atom);
    if (other != nullptr && other->IsMetal()) toMetals += b->Current().GetOrder();
  }
  return toMetals;
}

bool KxHasAllowedValence(const KxAtomBase& atom) {
  const unsigned int z = atom.GetAtomicNum();
  const unsigned int valence = atom.GetValence();
  if (KxIsAllowedValence(z, atom.GetFormalCharge(), valence)) return true;
  const unsigned int toMetals = KxBondOrdersToMetals(atom);
  return toMetals != 0 && toMetals <= valence && KxIsAllowedValence(z, atom.GetFormalCharge(), valence - toMetals);
}

}  // namespace KxChem
