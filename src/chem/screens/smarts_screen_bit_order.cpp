// The SMARTS screen's bit order. Some entries are fixed by the screen
// format: registrations 0 to 7 and 875, and entries 876 to 895, whose bits
// are never used. The table is generated here, at compile time, from those
// entries by one rule: every other registration number, in increasing
// order, takes the smallest bit not yet handed out. The rule is part of the
// screen format, as the table it gives.
#include "chem/screens/smarts_screen_bit_order.h"

#include <utility>

namespace KxChem {

namespace {

constexpr std::pair<uint32_t, uint32_t> kFixedEntries[] = {
    {0, 441},   {1, 19},    {2, 194},   {3, 345},   {4, 482},   {5, 575},   {6, 78},    {7, 362},   {875, 823},
    {876, 893}, {877, 892}, {878, 891}, {879, 890}, {880, 889}, {881, 888}, {882, 887}, {883, 886}, {884, 873},
    {885, 884}, {886, 883}, {887, 882}, {888, 881}, {889, 880}, {890, 879}, {891, 878}, {892, 877}, {893, 876},
    {894, 875}, {895, 874},
};

constexpr std::array<uint32_t, 896> MakeSmartsBitOrder() {
  std::array<uint32_t, 896> order{};
  std::array<bool, 896> fixedIndex{};
  std::array<bool, 896> usedBit{};
  for (const auto& [k, bit] : kFixedEntries) {
    order[k] = bit;
    fixedIndex[k] = true;
    usedBit[bit] = true;
  }
  uint32_t bit = 0;
  for (uint32_t k = 0; k < 896; ++k) {
    if (fixedIndex[k]) continue;
    while (usedBit[bit]) ++bit;
    order[k] = bit;
    usedBit[bit] = true;
  }
  return order;
}

}  // namespace

const std::array<uint32_t, 896> kKxSMARTSScreenBitOrder = MakeSmartsBitOrder();

}  // namespace KxChem
