/*
 * Checks the element lookups against fixed expected values: symbol parsing with blanks, case, D, T
 * and placeholder names; round trips of every symbol from 1 to 118; average masses and default
 * mass numbers; covalent radii; exact isotope masses; and which pairs the isotope table holds. The
 * last test scans a range wider than the table and counts the pairs it finds.
 */
#include "chem/perception/element_data.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

using namespace KxChem;

TEST(ElementSymbol, AtomicNumberFromSymbolText) {
  struct Case {
    const char* symbol;
    unsigned int z;
  };
  // A tab is no terminator ("Fe\tx" gives 0); "Uu" is neither a symbol nor a placeholder; "Uue"
  // gives 119, past the symbol table.
  const Case cases[] = {
      {"  Fe", 26}, {"Fe ", 26},  {"Fe2", 0},   {"Fe\tx", 0}, {"c", 6},     {"cl", 17},   {"CL", 17},
      {"D", 1},     {"T", 1},     {"d", 1},     {"X", 0},     {"R", 0},     {"*", 0},     {"", 0},
      {"   ", 0},   {"Q", 0},     {"Xx", 0},    {"1H", 0},    {"H1", 0},    {"Og", 118},  {"ts", 117},
      {"Uuo", 118}, {"uUo", 118}, {"Unq", 104}, {"Uue", 119}, {"Ube", 129}, {"Uuuu", 0},  {"Uuo ", 118},
      {"Utn", 0},   {"Uux", 0},   {"Uu1", 0},   {"Auo", 0},   {"Cuo", 0},   {"U", 92},    {"Uu", 0},
  };
  // The symbol is printed in quotes so that blanks show in a failure.
  for (const Case& c : cases) EXPECT_EQ(KxGetAtomicNum(c.symbol), c.z) << '"' << c.symbol << '"';
  EXPECT_EQ(KxGetAtomicNum(nullptr), 0u);
}

TEST(ElementSymbol, EverySymbolRoundTripsInAnyCase) {
  for (unsigned int z = 1; z <= 118; ++z) {
    const std::string symbol = KxGetAtomicSymbol(z);
    ASSERT_FALSE(symbol.empty()) << z;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(symbol[0]))) << symbol;
    EXPECT_EQ(KxGetAtomicNum(symbol.c_str()), z) << symbol;
    std::string upper = symbol;
    // Fully capitalised symbols, such as "CL", must map back too.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(KxGetAtomicNum(upper.c_str()), z) << upper;
  }
  EXPECT_STREQ(KxGetAtomicSymbol(0), "");
  EXPECT_STREQ(KxGetAtomicSymbol(17), "Cl");
  EXPECT_STREQ(KxGetAtomicSymbol(117), "Ts");
  EXPECT_STREQ(KxGetAtomicSymbol(118), "Og");
  // 119 comes from a placeholder but has no symbol.
  EXPECT_STREQ(KxGetAtomicSymbol(KxGetAtomicNum("Uue")), "");
  EXPECT_STREQ(KxGetAtomicSymbol(4000000000u), "");
}

TEST(ElementMass, AverageMassesAndDefaultMassNumbers) {
  struct Case {
    unsigned int z;
    double average;
    unsigned int defaultMassNumber;
  };
  // Covers 117's missing average, default mass numbers of 0 from 112, and numbers past the table.
  const Case cases[] = {
      {0, 0.0, 0},          {1, 1.00794, 1},        {6, 12.0107, 12},    {7, 14.0067, 14},
      {8, 15.9994, 16},     {9, 18.9984032, 19},    {11, 22.98976928, 23}, {16, 32.065, 32},
      {17, 35.453, 35},     {26, 55.845, 56},       {28, 58.6934, 58},   {29, 63.546, 63},
      {43, 98.0, 97},       {82, 207.2, 208},       {84, 209.0, 209},    {92, 238.02891, 238},
      {94, 244.0, 244},     {104, 267.0, 261},      {105, 268.0, 262},   {106, 271.0, 263},
      {107, 272.0, 262},    {108, 270.0, 265},      {109, 276.0, 266},   {110, 281.0, 269},
      {111, 280.0, 272},    {112, 285.0, 0},        {113, 284.0, 0},     {115, 288.0, 0},
      {117, 0.0, 0},        {118, 294.0, 0},        {119, 0.0, 0},       {100000, 0.0, 0},
  };
  for (const Case& c : cases) {
    // Doubles are compared exactly, so the tables must hold these values exactly as written here.
    EXPECT_EQ(KxGetAverageMass(c.z), c.average) << c.z;
    EXPECT_EQ(KxGetDefaultMassNumber(c.z), c.defaultMassNumber) << c.z;
  }
}

TEST(ElementMass, DefaultIsotopeOfEveryElementIsInTheIsotopeTable) {
  // Up to 111, since default mass numbers end there.
  for (unsigned int z = 1; z <= 111; ++z) {
    const unsigned int a = KxGetDefaultMassNumber(z);
    EXPECT_TRUE(KxIsKnownIsotope(z, a)) << z << "-" << a;
  }
}

TEST(ElementRadius, CovalentRadii) {
  struct Case {
    int z;
    double radius;
  };
  // Covers a negative number and one far beyond the array.
  const Case cases[] = {
      {0, 0.0},   {1, 0.23},  {2, 0.0},   {3, 0.68},   {6, 0.68},  {10, 0.0}, {17, 0.99}, {20, 0.99},
      {26, 1.34}, {63, 1.99}, {85, 0.0},  {87, 0.0},   {88, 1.9},  {95, 1.51}, {96, 0.0}, {118, 0.0},
      {-1, 0.0},  {1000, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(KxGetCovalentRadius(c.z), c.radius) << c.z;
}

TEST(Isotopes, ExactMassesAndUnknownPairs) {
  struct Case {
    unsigned int z, a;
    double mass;
  };
  // Includes the free neutron (0/1), mass numbers just past a run (6/274, 110/274) and a huge mass
  // number.
  const Case cases[] = {
      {0, 1, 1.008664923},     {1, 1, 1.007825032},      {1, 2, 2.014101778},     {1, 3, 3.016049268},
      {6, 12, 12.0},           {6, 13, 13.003354838},    {17, 35, 34.968852707},  {17, 37, 36.9659026},
      {92, 235, 235.043923062}, {92, 238, 238.050782583}, {110, 273, 273.149245},
      {6, 0, 12.0107},         {0, 0, 0.0},              {6, 99, 0.0},            {1, 7, 0.0},
      {112, 285, 0.0},         {6, 274, 0.0},            {110, 274, 0.0},         {111, 4000000000u, 0.0},
      {0, 2, 0.0},             {119, 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KxGetIsotopicMass(c.z, c.a), c.mass) << c.z << "-" << c.a;
    // Ties the two functions together: a pair is known exactly when its mass number and exact mass
    // are both nonzero.
    EXPECT_EQ(KxIsKnownIsotope(c.z, c.a), c.a != 0 && c.mass != 0.0) << c.z << "-" << c.a;
  }
}

TEST(Isotopes, TableHoldsExactlyTheKnownRangeOfEachElement) {
  // Each element's isotopes form one unbroken run of mass numbers.
  struct Run {
    unsigned int z, first, last;
  };
  // Each run is checked over mass numbers 1 to 300, so both of its ends are tested.
  const Run runs[] = {{0, 1, 1}, {1, 1, 6}, {6, 8, 22}, {17, 28, 51}, {92, 218, 242}, {111, 272, 272}};
  for (const Run& r : runs) {
    for (unsigned int a = 1; a <= 300; ++a)
      EXPECT_EQ(KxIsKnownIsotope(r.z, a), a >= r.first && a <= r.last) << r.z << "-" << a;
  }
  // The search finds every entry only when the table is sorted as it must be.
  unsigned int count = 0;
  // The scan runs past the table's bounds, so a stray entry would show up in the bound checks
  // below.
  for (unsigned int z = 0; z <= 120; ++z) {
    for (unsigned int a = 0; a <= 300; ++a) {
      if (!KxIsKnownIsotope(z, a)) continue;
      ++count;
      EXPECT_LE(z, 111u);
      EXPECT_LE(a, 273u);
      // Each exact mass must lie within one of its mass number.
      EXPECT_GT(KxGetIsotopicMass(z, a), a - 1.0) << z << "-" << a;
      EXPECT_LT(KxGetIsotopicMass(z, a), a + 1.0) << z << "-" << a;
    }
  }
  // 2931 equals kNumIsotopes, so every entry was found.
  EXPECT_EQ(count, 2931u);
}

}  // namespace
