/*
 * Builds a Hill-ordered formula string and a molecular weight, each from one walk over the
 * molecule's atoms. The formula first counts atoms per atomic number in a fixed array, then writes
 * them in one of two symbol orders fixed at compile time; the order is chosen by whether any
 * carbon was counted. Hydrogen isotopes split only the explicit hydrogen atoms, and implicit ones
 * stay plain.
 */
#include "chem/perception/formula.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>

#include "chem/perception/element_data.h"
#include "chem/perception/element_tables.h"

namespace KxChem {
namespace {

using element_tables::kNumElements;

// Atomic numbers 112 and above are counted but never written.
constexpr unsigned kNumWritten = 112;

// The dummy atom is written, and sorted, as "X".
constexpr std::string_view FormulaSymbol(unsigned z) {
  return z == 0 ? std::string_view("X") : std::string_view(element_tables::kSymbols[z]);
}

// Hill orders: every written atomic number once, by symbol in byte order;
// with carbon, C and H lead.
constexpr std::array<uint8_t, kNumWritten> BuildOrder(bool carbonFirst) {
  // Both branches fill all kNumWritten slots: either C and H followed by the 110 others, or all
  // 112 numbers.
  std::array<uint8_t, kNumWritten> order{};
  unsigned n = 0;
  if (carbonFirst) {
    order[n++] = 6;
    order[n++] = 1;
  }
  const unsigned sortedFrom = n;
  for (unsigned z = 0; z < kNumWritten; ++z)
    if (!carbonFirst || (z != 6 && z != 1)) order[n++] = static_cast<uint8_t>(z);
  // Only the part after the leaders is sorted, so C and H keep their places. A shorter prefix
  // sorts first, so B comes before Ba and Be, and X falls between W and Xe.
  std::sort(order.begin() + sortedFrom, order.end(),
            [](uint8_t a, uint8_t b) { return FormulaSymbol(a) < FormulaSymbol(b); });
  return order;
}
constexpr std::array<uint8_t, kNumWritten> kOrderWithCarbon = BuildOrder(true);
constexpr std::array<uint8_t, kNumWritten> kOrderWithoutCarbon = BuildOrder(false);

void AppendNumber(std::string& out, long long value) {
  // 24 bytes hold any long long in decimal with its sign, which is at most 20 characters, so r.ptr
  // marks the written end.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof(buf), value);
  out.append(buf, r.ptr);
}

// The symbol, then the count when it is above 1.
void AppendElement(std::string& out, std::string_view symbol, uint64_t count) {
  out.append(symbol);
  if (count > 1) AppendNumber(out, static_cast<long long>(count));
}

}  // namespace

void KxMolecularFormula(std::string& formula, const KxMolBase& mol, bool isotopes) {
  std::array<uint64_t, kNumElements> counts{};
  uint64_t deuterium = 0;
  uint64_t tritium = 0;
  long long charge = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    unsigned z = atom.GetAtomicNum();
    // Atomic numbers beyond the table share the dummy slot, so 120 is written as X.
    if (z >= kNumElements) z = 0;
    ++counts[z];
    // Implicit hydrogens raise only the plain hydrogen count. Deuterium and tritium come only from
    // explicit hydrogen atoms.
    counts[1] += atom.GetImplicitHCount();
    charge += atom.GetFormalCharge();
    if (isotopes && z == 1) {
      const unsigned a = atom.GetIsotope();
      if (a == 2) ++deuterium;
      if (a == 3) ++tritium;
    }
  }

  formula.clear();
  const auto& order = counts[6] != 0 ? kOrderWithCarbon : kOrderWithoutCarbon;
  for (const uint8_t z : order) {
    const uint64_t count = counts[z];
    if (count == 0) continue;
    if (z != 1 || !isotopes) {
      AppendElement(formula, FormulaSymbol(z), count);
      continue;
    }
    // This cannot wrap, because every deuterium or tritium atom also raised counts[1]. Example:
    // one implicit H plus explicit hydrogens of mass 1, 2, 3 and 3 give 5 - 1 - 2 = 2, written
    // H2DT2.
    const uint64_t plain = count - deuterium - tritium;
    if (plain != 0) AppendElement(formula, "H", plain);
    if (deuterium != 0) AppendElement(formula, "D", deuterium);
    if (tritium != 0) AppendElement(formula, "T", tritium);
  }

  // +1 writes only '+' and +2 writes '+2'. For a negative charge, to_chars supplies the minus
  // sign, so -2 writes '-2', while -1 is shortened to '-'. A zero charge writes nothing.
  if (charge > 0) {
    formula += '+';
    if (charge > 1) AppendNumber(formula, charge);
  } else if (charge == -1) {
    formula += '-';
  } else if (charge < 0) {
    AppendNumber(formula, charge);
  }
}

double KxCalculateMolecularWeight(const KxMolBase& mol, bool isotopic) {
  double weight = 0.0;
  uint64_t implicitH = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    const unsigned z = atom.GetAtomicNum();
    const unsigned a = atom.GetIsotope();
    // Every isotope in the table has a nonzero mass, so 0.0 means unknown.
    const double exact = isotopic && z != 0 && a != 0 ? KxGetIsotopicMass(z, a) : 0.0;
    // Dummy atoms, atoms with isotope 0, and every atom when `isotopic` is false skip the lookup.
    // Carbon of mass 99 has no table entry, so it falls back to carbon's average mass.
    weight += exact != 0.0 ? exact : KxGetAverageMass(z);
    implicitH += atom.GetImplicitHCount();
  }
  // Implicit hydrogens are summed as a count and multiplied once. Unlike the formula, atomic
  // numbers reach the mass lookup unfolded.
  return weight + static_cast<double>(implicitH) * KxGetAverageMass(1);
}

}  // namespace KxChem
