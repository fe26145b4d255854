/*
 * Puts a molecule's atoms into residue order and compares atom names within a residue by rules
 * picked per residue index. kRules, built at compile time from the name lists below, maps each
 * KxResidueIndex to a rule: PDB atom index, input order, a fixed name list, or the general name
 * order. KxOrderAtomsByResidue first looks up each atom's residue record once, merge-sorts with
 * CompareResidueAtoms, and hands the order to the molecule. When chains are regrouped, it then
 * stable-sorts again by precomputed chain keys built from the molecule's order before that
 * hand-over.
 */
#include "chem/biopolymer/residue_order.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "system/merge_sort.h"

namespace KxChem {

namespace {

// Atom-name order lists, four characters per name; a name's place is its
// rank.
struct OrderList {
  uint16_t residues[2];  // the KxResidueIndex values that use it; 0 = none
  const char* names;
};

// Phosphate and sugar atoms, in the order every nucleotide list starts with.
#define KX_NUCLEOTIDE_BACKBONE \
  " O3P OXT P   O1P O2P O5' O5* C5' C5* C4' C4* O4' O4* C3' C3* O3' O3* C2' C2* O2'" \
  " O2* C1' C1*"

// Each list's rank is the offset of a name divided by four. In the " DA" list, for example, " O3P"
// is rank 0 and " P  " rank 2, so " P  " sorts after " O3P".
constexpr OrderList kOrderLists[] = {
    {{35, 41},  // 35 "  A", 41 " DA"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  N6  N1  C2  N3  C4 "},
    {{36, 42},  // 36 "  C", 42 " DC"
     KX_NUCLEOTIDE_BACKBONE " N1  C2  O2  N3  C4  N4  C5  C6 "},
    {{37, 43},  // 37 "  G", 43 " DG"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  O6  N1  C2  N2  N3  C4 "},
    {{39, 45},  // 39 "  T", 45 " DT"
     KX_NUCLEOTIDE_BACKBONE " N1  C2  O2  N3  C4  O4  C5  C5M C6 "},
    {{40, 46},  // 40 "  U", 46 " DU"
     KX_NUCLEOTIDE_BACKBONE " N1  C2  O2  N3  C4  O4  C5  C6 "},
    {{50, 0},  // 50 "1MA"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  N6  N1  CM1 C1  C2  N3  C4 "},
    {{51, 0},  // 51 "2MG"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  O6  N1  C2  N2  CM2 C2A N3  C4 "},
    {{52, 0},  // 52 "5MC"
     KX_NUCLEOTIDE_BACKBONE " N1  C2  O2  N3  C4  N4  C5  C5A C6  CM5"},
    {{53, 0},  // 53 "5MU"
     " N1  C2  N3  C4  C5  C5M C6  O2  O4  C1' C1* C2' C2* O2' O2* C3' C3* C4' C4* O3'"
     " O3* O4' O4* C5' C5* O5' O5* P   OP1 OP2 OP3 OXT"},
    {{54, 0},  // 54 "7MG"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C7  C5  C6  O6  N1  C2  N2  N3  C4  CM7"},
    {{56, 0},  // 56 "M2G"
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  O6  N1  C2  N2  C2A C2B N3  C4  CM1 CM2"},
    {{57, 0},  // 57 "OMC"
     " O3P OXT P   O1P O2P O5' O5* C5' C5* C4' C4* O4' O4* C3' C3* O3' O3* C2' C2* O2'"
     " O2* C2A C1' C1* N1  C2  O2  N3  C4  N4  C5  C6 "},
    {{58, 0},  // 58 "OMG"
     " O3P OXT P   O1P O2P O5' O5* C5' C5* C4' C4* O4' O4* C3' C3* O3' O3* C2' C2* O2'"
     " O2* C2A C1' C1* N9  C8  N7  C5  C6  O6  N1  C2  N2  N3  C4 "},
    {{59, 0},  // 59 "PSU"
     " N1  C2  N3  C4  C5  C6  O2  O4  C1' C1* C2' C2* O2' O2* C3' C3* C4' C4* O3' O3*"
     " O4' O4* C5' C5* O5' O5* P   OP1 OP2 OP3 OXT"},
    {{60, 0},  // 60 "YG "
     KX_NUCLEOTIDE_BACKBONE " N9  C8  N7  C5  C6  O6  N1  C2  N2  N3  C3  C4  C10 C11 C12 C13 C14"
     " C15 C16 O17 O18 C19 N20 C21 O22 O23 C24"},
    {{84, 0},  // 84 "ORN"
     " N   CA  CB  CG  CD  NE  C   O  "},
    {{102, 0},  // 102 "ADP"
     " PB  O1B O2B O3B PA  O1A O2A O3A O5* C5* C4* O4* C3* O3* C2* O2* C1* N9  C8  N7 "
     " C5  C6  N6  N1  C2  N3  C4 "},
    {{105, 0},  // 105 "ATP"
     " PG  O1G O2G O3G PB  O1B O2B O3B PA  O1A O2A O3A O5* C5* C4* O4* C3* O3* C2* O2*"
     " C1* N9  C8  N7  C5  C6  N6  N1  C2  N3  C4 "},
    {{106, 0},  // 106 "BME"
     " C1  C2  O1  S2 "},
    {{107, 0},  // 107 "DMS"
     " S   O   C1  C2 "},
    {{109, 0},  // 109 "EOH"
     " C1  C2  O  "},
    {{110, 0},  // 110 "FAD"
     "AP  AO1 AO2 AO5*AC5*AC4*AO4*AC3*AO3*AC2*AO2*AC1*AN9 AC8 AN7 AC5 AC6 AN6 AN1 AC2 "
     "AN3 AC4  N1  C2  O2  N3  C4  O4  C4A N5  C5A C6  C7  C7M C8  C8M C9  C9A N10 C10"
     " C1* C2* O2* C3* O3* C4* O4* C5* O5* P   O1P O2P O3P"},
    {{112, 0},  // 112 "HEM"
     "FE   CHA CHB CHC CHD N A C1A C2A C3A C4A CMA CAA CBA CGA O1A O2A N B C1B C2B C3B"
     " C4B CMB CAB CBB N C C1C C2C C3C C4C CMC CAC CBC N D C1D C2D C3D C4D CMD CAD CBD"
     " CGD O1D O2D"},
    {{116, 0},  // 116 "NAD"
     "AP  AO1 AO2 AO5*AC5*AC4*AO4*AC3*AO3*AC2*AO2*AC1*AN9 AC8 AN7 AC5 AC6 AN6 AN1 AC2 "
     "AN3 AC4  O3 NP  NO1 NO2 NO5*NC5*NC4*NO4*NC3*NO3*NC2*NO2*NC1*NN1 NC2 NC3 NC7 NO7 "
     "NN7 NC4 NC5 NC6 "},
    {{117, 0},  // 117 "NAG"
     " C1  C2  C3  C4  C5  C6  C7  C8  N2  O3  O4  O5  O6  O7 "},
    {{124, 0},  // 124 " SX"
     " S   O  "},
};
#undef KX_NUCLEOTIDE_BACKBONE

// The way a residue's atom names are ranked; General is also the fallback whenever the other rules
// leave two names tied.
enum class NameRule : uint8_t { General, ByPDBIndex, KeepInput, List };

struct ResidueRule {
  NameRule rule = NameRule::General;
  uint8_t list = 0;  // into kOrderLists, for NameRule::List
};

// Index 0 and every index that no loop touches stay General. Later loops overwrite earlier ones,
// so an index given an order list ends up with NameRule::List whatever was set before.
constexpr std::array<ResidueRule, KxMaxResidueIndex + 1> BuildRules() {
  std::array<ResidueRule, KxMaxResidueIndex + 1> rules{};
  for (unsigned i = 1; i <= 33; ++i)
    if (i != 21) rules[i].rule = NameRule::ByPDBIndex;
  for (unsigned i : {70, 72, 73, 74, 77, 79, 80, 82, 83, 85, 86, 88, 90}) rules[i].rule = NameRule::ByPDBIndex;
  for (unsigned i : {21, 95, 96, 97}) rules[i].rule = NameRule::KeepInput;
  // A zero slot in residues means no residue, so it is skipped and never overwrites index 0.
  for (uint8_t l = 0; l < std::size(kOrderLists); ++l)
    for (uint16_t r : kOrderLists[l].residues)
      if (r) rules[r] = {NameRule::List, l};
  return rules;
}

constexpr auto kRules = BuildRules();

constexpr bool ListsAreWholeNames() {
  for (const OrderList& l : kOrderLists)
    if (std::char_traits<char>::length(l.names) % 4 != 0) return false;
  return true;
}
// ListRank steps four bytes at a time and stops on the terminator, so every list length must be a
// multiple of four or the scan could step over the terminator.
static_assert(std::size(kOrderLists) == 26 && ListsAreWholeNames());

// The first four characters of a name, blanks filling up.
struct Name4 {
  char c[5] = {' ', ' ', ' ', ' ', '\0'};
  explicit Name4(const char* s) {
    // Stops at a null pointer, at the terminator or after four characters. " CA" and " CA " are
    // therefore equal, "" becomes four blanks, and longer names are cut.
    for (int i = 0; s && i < 4 && s[i]; ++i) c[i] = s[i];
  }
  bool operator==(const Name4& o) const { return std::memcmp(c, o.c, 4) == 0; }
};

// Compares as signed char whatever the platform's char is, so bytes from 0x80 up sort before
// ASCII; the result is -1, 0 or 1.
int SignedCompare(char a, char b) {
  const signed char x = static_cast<signed char>(a), y = static_cast<signed char>(b);
  return (x > y) - (x < y);
}

// " CG " comes before " CG1" because only the first ends in a blank. " CD1" comes before " ND1"
// because positions 2, 3 and 0 match and position 1 has 'C' before 'N'.
int GeneralNameOrder(const Name4& a, const Name4& b) {
  const bool blankA = a.c[3] == ' ', blankB = b.c[3] == ' ';
  if (blankA != blankB) return blankA ? -1 : 1;
  for (int i : {2, 3, 0, 1})
    if (const int c = SignedCompare(a.c[i], b.c[i])) return c;
  return 0;
}

// The rank of `name` in a list; the list's length when it is not listed.
size_t ListRank(const char* list, const Name4& name) {
  size_t i = 0;
  for (; list[i]; i += 4)
    if (std::memcmp(list + i, name.c, 4) == 0) break;
  return i / 4;
}

// An atom with its record looked up once for the whole sort; null when it
// has none.
struct RecordedAtom {
  const KxResidue* record;
  KxAtomBase* atom;
};

const KxResidue* RecordOf(const KxAtomBase& atom) { return KxHasResidue(atom) ? &KxAtomGetResidue(atom) : nullptr; }

// Three-way KxResidueAtomLess, in one pass: every step is antisymmetric, so
// "b before a" is the mirror of "a before b".
int CompareResidueAtoms(const KxAtomBase& a, const KxResidue* ra, const KxAtomBase& b, const KxResidue* rb) {
  const bool hydrogenA = a.GetAtomicNum() == 1, hydrogenB = b.GetAtomicNum() == 1;
  if (!ra || !rb) {
    if (ra || rb) return ra ? -1 : 1;
    // Two atoms without records differ only by hydrogen versus heavy atom.
    return hydrogenA == hydrogenB ? 0 : hydrogenA ? 1 : -1;
  }
  if (const int c = ra->Compare(*rb)) return c;
  if (ra->hetero != rb->hetero) return ra->hetero ? 1 : -1;
  if (hydrogenA != hydrogenB) return hydrogenA ? 1 : -1;
  // The residue name of a alone picks the naming rule for both atoms.
  if (const int c = KxCompareAtomNamesInResidue(ra->name.c_str(), a.GetName(), b.GetName())) return c;
  // Unsigned, so a blank (0x20) comes before 'A', and 'A' before 'B'.
  const unsigned char altA = static_cast<unsigned char>(ra->alternate_location);
  const unsigned char altB = static_cast<unsigned char>(rb->alternate_location);
  return (altA > altB) - (altA < altB);
}

// Adapter to the void-pointer comparator that KxMergeSort takes.
int CompareRecordedAtoms(const void* a, const void* b) {
  const auto* x = static_cast<const RecordedAtom*>(a);
  const auto* y = static_cast<const RecordedAtom*>(b);
  return CompareResidueAtoms(*x->atom, x->record, *y->atom, y->record);
}

struct KeyedAtom {
  uint32_t key;
  KxAtomBase* atom;
};

int CompareKeyedAtoms(const void* a, const void* b) {
  const uint32_t x = static_cast<const KeyedAtom*>(a)->key, y = static_cast<const KeyedAtom*>(b)->key;
  return (x > y) - (x < y);
}

// Compared as values, so chain "A1" residue 2 and chain "A" residue 12 stay apart; model number is
// not part of the key, so all models share one ordinal.
std::tuple<std::string, int32_t, char> ResidueKey(const KxResidue& r) {
  return {r.chain_id, r.residue_number, r.insertion_code};
}

}  // namespace

int KxCompareAtomNamesInResidue(const char* residueName, const char* a, const char* b) {
  const Name4 na(a), nb(b);
  // Names that are equal after blank-filling are equivalent before any rule, including KeepInput.
  if (na == nb) return 0;
  const KxResidueIndex index = KxGetResidueIndexFromName(residueName);
  const ResidueRule rule = kRules[index];
  switch (rule.rule) {
    case NameRule::ByPDBIndex: {
      const int ia = static_cast<int>(KxGetPDBAtomIndexFromName(na.c));
      const int ib = static_cast<int>(KxGetPDBAtomIndexFromName(nb.c));
      // A PDB index of 0 counts as an unknown name; with both known, the difference of the indexes
      // orders them.
      if (ia && ib) return ia - ib;
      // Exactly one known name: the known one comes first; two unknown names fall through to the
      // general order.
      if (ia || ib) return ia ? -1 : 1;
      break;
    }
    case NameRule::KeepInput:
      // 0 leaves the atoms equivalent, so the stable sort keeps their input order.
      return 0;
    case NameRule::List: {
      const char* list = kOrderLists[rule.list].names;
      const size_t ra = ListRank(list, na), rb = ListRank(list, nb);
      if (ra != rb) return ra < rb ? -1 : 1;  // both unlisted: equal ranks
      break;
    }
    case NameRule::General:
      break;
  }
  return GeneralNameOrder(na, nb);
}

// Looks up both records on every call; the sort below avoids that through RecordedAtom.
bool KxResidueAtomLess(const KxAtomBase& a, const KxAtomBase& b) {
  return CompareResidueAtoms(a, RecordOf(a), b, RecordOf(b)) < 0;
}

KxChainOrderKeyMap KxChainOrderKeys(const KxMolBase& mol) {
  KxChainOrderKeyMap keys;
  std::map<std::string, uint32_t> counters;
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    if (!KxHasResidue(it->Current())) continue;
    const KxResidue& r = KxAtomGetResidue(it->Current());
    // Each chain's counter starts at 0 and only goes up when emplace inserts a new residue. For
    // chain B residues 1, 2 and then chain A residues 7, 3, the ordinals are B1 0, B2 1, A7 0, A3
    // 1.
    uint32_t& counter = counters[r.chain_id];
    if (keys.ordinals.emplace(ResidueKey(r), counter).second) ++counter;
  }
  return keys;
}

uint32_t KxChainOrderKey(const KxChainOrderKeyMap& keys, const KxAtomBase& atom) {
  const KxResidue& r = KxAtomGetResidue(atom);
  uint32_t sum = 0;
  // Bytes go through signed char and int32 first, so a byte from 0x80 up adds a negative amount,
  // which wraps in uint32. Chain "A1" sums to 65 + 49 = 114.
  for (char c : r.chain_id) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  const auto found = keys.ordinals.find(ResidueKey(r));
  const uint32_t ordinal = found == keys.ordinals.end() ? 0 : found->second;
  // Chain "A1" with ordinal 0 gives 114000000, and the second residue of chain "A" gives 65000001.
  // A residue missing from the map takes ordinal 0.
  return sum * 1000000u + ordinal;
}

bool KxChainOrderLess(const KxChainOrderKeyMap& keys, const KxAtomBase& a, const KxAtomBase& b) {
  return KxChainOrderKey(keys, a) < KxChainOrderKey(keys, b);
}

bool KxOrderAtomsByResidue(KxMolBase& mol, bool regroupChains) {
  std::vector<RecordedAtom> recorded;
  recorded.reserve(mol.NumAtoms());
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    // The block ends the iterator's life before the molecule is reordered.
    for (; it->IsValid(); it->Next()) recorded.push_back({RecordOf(it->Current()), it->CurrentPtr()});
  }
  KxSystem::KxMergeSort(recorded.data(), recorded.size(), sizeof(recorded[0]), CompareRecordedAtoms);
  std::vector<KxAtomBase*> atoms(recorded.size());
  // Without regrouping, the residue sort's order is final.
  if (!regroupChains) {
    for (size_t i = 0; i < recorded.size(); ++i) atoms[i] = recorded[i].atom;
    mol.OrderAtoms(atoms);
    return true;
  }
  // Keyed once per atom rather than per comparison; sorting by the key is
  // the same stable sort. The keys come from the atoms' unchanged order.
  const KxChainOrderKeyMap keys = KxChainOrderKeys(mol);
  std::vector<KeyedAtom> keyed;
  keyed.reserve(recorded.size());
  // The records in recorded are not used from here on; only the atoms, already in residue order,
  // are keyed.
  for (const RecordedAtom& r : recorded) keyed.push_back({KxChainOrderKey(keys, *r.atom), r.atom});
  KxSystem::KxMergeSort(keyed.data(), keyed.size(), sizeof(keyed[0]), CompareKeyedAtoms);
  for (size_t i = 0; i < keyed.size(); ++i) atoms[i] = keyed[i].atom;
  mol.OrderAtoms(atoms);
  // Only the regrouping path calls Sweep.
  mol.Sweep();
  return true;
}

}  // namespace KxChem
