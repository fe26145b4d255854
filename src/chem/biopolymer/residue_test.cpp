/*
 * Tests the KxResidue record: the order given by operator<, operator== and Compare, the defaults
 * read for atoms with no record, the label text, chain and alternate-location matching, and how a
 * record is stored on an atom under KxResidueDataTag, copied with the molecule and cleared. Each
 * pair is ordered through the Order helper, which checks every operator in both directions, so any
 * disagreement between them shows at the case that caused it.
 */
#include "chem/biopolymer/residue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue_test_support.h"
#include "chem/biopolymer/structure_test_support.h"
#include "chem/molecule/graph_mol.h"
#include "test_support.h"

namespace KxChem {
namespace {

using namespace residue_testing;

// -1 when a orders first, 1 when b does, 0 when equal; checked against both
// operators and both argument orders so that the order stays antisymmetric.
int Order(const KxResidue& a, const KxResidue& b) {
  // Both directions are computed, because antisymmetry and the tie rule can only be checked with
  // both at hand.
  const bool ab = a < b, ba = b < a;
  EXPECT_FALSE(ab && ba);
  EXPECT_EQ(a == b, !ab && !ba);
  EXPECT_EQ(b == a, !ab && !ba);
  // Compare has to report the same sign that operator< implies, with 0 on a tie.
  EXPECT_EQ(a.Compare(b), ab ? -1 : ba ? 1 : 0);
  return ab ? -1 : ba ? 1 : 0;
}

// Equality, which tries the numbers first, holds exactly where the order
// finds no difference: over every pair of records of the test structures
// (all atoms of a residue, its neighbours, other chains and models).
TEST(Residue, EqualityIsTheOrdersTie) {
  size_t equal = 0, pairs = 0;
  // Each record at every third index is compared with every record, which cuts the pairs to a
  // third while still meeting atoms of the same residue, its neighbours, other chains and models
  // on the right side.
  for (const char* file : structure_testing::kStructures) {
    auto mol = structure_testing::ReadAtomRecords(file);
    ASSERT_TRUE(mol) << file;
    std::vector<const KxResidue*> records;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms());
    for (; it->IsValid(); it->Next()) records.push_back(&KxAtomGetResidue(it->Current()));
    // The shared default record is appended so that comparisons against an atom without a record
    // are covered too.
    records.push_back(&KxGetDefaultResidue());
    for (size_t i = 0; i < records.size(); i += 3)
      for (size_t j = 0; j < records.size(); ++j) {
        const bool tie = records[i]->Compare(*records[j]) == 0;
        ASSERT_EQ(*records[i] == *records[j], tie) << file << " " << i << " " << j;
        equal += tie;
        ++pairs;
      }
  }
  // The bounds show the data is mixed: over a thousand ties, yet ties make up under a tenth of all
  // pairs.
  EXPECT_GT(equal, 1000u);
  EXPECT_GT(pairs, 10 * equal);
}

TEST(Residue, AtomWithoutRecordReadsTheDefaults) {
  KxGraphMolecule mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(8);
  const KxResidue& r = KxAtomGetResidue(*a);
  // The reference is the shared default object itself, so its address matches.
  EXPECT_EQ(&r, &KxGetDefaultResidue());
  EXPECT_EQ(r.name, "UNL");
  EXPECT_EQ(r.occupancy, 1.0f);
  EXPECT_EQ(r.bfactor, 20.0f);
  EXPECT_EQ(r.residue_number, 1);
  EXPECT_EQ(r.serial_number, 0);
  EXPECT_EQ(r.model_number, 0);
  EXPECT_EQ(r.fragment_number, 0);
  EXPECT_EQ(r.secondary_structure, 0);
  EXPECT_EQ(r.alternate_location, ' ');
  EXPECT_EQ(r.insertion_code, ' ');
  EXPECT_FALSE(r.hetero);
  EXPECT_EQ(r.sequence_index, -1);
  EXPECT_EQ(r.subchain_id, " ");
  EXPECT_EQ(r.chain_id, " ");
  EXPECT_EQ(r.entity_id, " ");
  // Two atoms without records both read the default, so they count as one residue while neither
  // has a record.
  EXPECT_TRUE(KxInSameResidue(*a, *b));
  EXPECT_FALSE(KxHasResidue(*a));
}

TEST(Residue, OrderOfRecords) {
  struct Case {
    const char* what;
    KxResidue a, b;
    int expected;
  };
  KxResidue model1 = Res("ALA", 1, "A");
  model1.model_number = 1;
  KxResidue insA = Res("ALA", 5, "A");
  insA.insertion_code = 'A';
  KxResidue highByte = Res("\xc8XX", 5, "A");  // names are bytes of any value
  KxResidue entity2 = Res("ALA", 1, "A");
  entity2.entity_id = "2";
  KxResidue entityBlank = Res("ALA", 1, "A");
  KxResidue entity12 = Res("ALA", 1, "A"), entity13 = Res("ALA", 1, "A");
  entity12.entity_id = "12";
  entity13.entity_id = "13";
  KxResidue perAtom = Res("GLY", 7, "B", 2);
  perAtom.occupancy = 0.5f;
  perAtom.bfactor = 3.0f;
  perAtom.serial_number = 99;
  perAtom.alternate_location = 'B';
  perAtom.hetero = true;
  perAtom.secondary_structure = 0x20;
  perAtom.sequence_index = 12;
  perAtom.subchain_id = "C";
  // Together these cases fix the key order: model, then chain, then a fragment number above 0 (0
  // and negatives are skipped), then residue number, insertion code and name. Blank chains and
  // blank entities sort after named ones, bytes compare unsigned, a prefix comes before any longer
  // string, and per-atom fields never count.
  const Case cases[] = {
      {"named chain before a blank chain", Res("ALA", 9, "A"), Res("ALA", 1, " "), -1},
      {"empty chain before A", Res("ALA", 9, ""), Res("ALA", 1, "A"), -1},
      {"empty chain before blank", Res("ALA", 9, ""), Res("ALA", 1, " "), -1},
      {"AB before B", Res("ALA", 9, "AB"), Res("ALA", 1, "B"), -1},
      {"A before AB (prefix first)", Res("ALA", 9, "A"), Res("ALA", 1, "AB"), -1},
      {"chain bytes unsigned", Res("ALA", 1, "Z"), Res("ALA", 1, "\xe9"), -1},
      {"model before chain", Res("ALA", 1, "Z"), model1, -1},
      {"fragment 0 and 3 are equal", Res("ALA", 1, "A", 0), Res("ALA", 1, "A", 3), 0},
      {"fragment 2 before 3 before the number", Res("ALA", 10, "A", 2), Res("ALA", 1, "A", 3), -1},
      {"fragment 0 leaves the number to decide", Res("ALA", 10, "A", 0), Res("ALA", 1, "A", 3), 1},
      {"negative fragment is not set", Res("ALA", 10, "A", -1), Res("ALA", 1, "A", 3), 1},
      {"entity blank after a named entity", entity2, entityBlank, -1},
      {"residue number -1 before 1", Res("ALA", -1, "A"), Res("ALA", 1, "A"), -1},
      {"insertion blank before A", Res("ALA", 5, "A"), insA, -1},
      {"insertion before name", insA, Res("AAA", 6, "A"), -1},
      {"name decides last", Res("ALA", 5, "A"), Res("GLY", 5, "A"), -1},
      {"name bytes unsigned", Res("ZZZ", 5, "A"), highByte, -1},
      {"name differs in its last byte", Res("ALA", 5, "A"), Res("ALB", 5, "A"), -1},
      {"shorter name first", Res("AL", 5, "A"), Res("ALA", 5, "A"), -1},
      {"long names differ in their last byte", Res("LONGRESIDUENAME1", 5, "A"), Res("LONGRESIDUENAME2", 5, "A"), -1},
      {"long names equal", Res("LONGRESIDUENAME1", 5, "A"), Res("LONGRESIDUENAME1", 5, "A"), 0},
      {"entity differs in its last byte", entity12, entity13, -1},
      {"per-atom fields play no part", Res("GLY", 7, "B", 2), perAtom, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Order(c.a, c.b), c.expected);
  }
}

TEST(Residue, FragmentZeroMakesTheOrderNonTransitive) {
  const KxResidue f0 = Res("ALA", 1, "A", 0), f1 = Res("ALA", 1, "A", 1), f2 = Res("ALA", 1, "A", 2);
  // Fragment 0 ties with both 1 and 2 while 1 orders before 2, so ties are not transitive.
  EXPECT_TRUE(f0 == f1);
  EXPECT_TRUE(f0 == f2);
  EXPECT_TRUE(f1 < f2);
}

TEST(Residue, LabelJoinsTheFieldsUnpadded) {
  KxResidue r = Res("ALA", 12, "A");
  // The fields are joined in the order name, residue number, insertion code, chain, fragment,
  // alternate location, each without padding.
  EXPECT_EQ(KxGetResidueLabel(r, ":"), "ALA:12: :A:0: ");
  r.insertion_code = 'B';
  r.alternate_location = 'A';
  r.fragment_number = 3;
  r.residue_number = -4;
  EXPECT_EQ(KxGetResidueLabel(r, ", "), "ALA, -4, B, A, 3, A");
}

TEST(Residue, SameChainAndAlternateLocation) {
  KxGraphMolecule mol;
  KxAtomBase* a = mol.NewAtom(6);
  KxAtomBase* b = mol.NewAtom(6);
  KxResidue ra = Res("ALA", 1, "A", 1), rb = Res("GLY", 9, "A", 4);
  rb.entity_id = "7";
  // Chain matching ignores the name, number, fragment and entity, but a different model number
  // breaks it.
  EXPECT_TRUE(KxSameChain(ra, rb));
  rb.model_number = 2;
  EXPECT_FALSE(KxSameChain(ra, rb));

  struct Case {
    char a, b;
    bool strict, lenient;
  };
  // The strict test holds only for equal codes; the lenient one also accepts a letter against a
  // blank or tab, but not a blank against a tab.
  const Case cases[] = {
      {'A', ' ', false, true}, {' ', 'A', false, true}, {'A', '\t', false, true}, {'A', 'B', false, false},
      {' ', ' ', true, true},  {' ', '\t', false, false}, {'A', 'A', true, true},
  };
  for (const Case& c : cases) {
    ra.alternate_location = c.a;
    rb.alternate_location = c.b;
    ASSERT_TRUE(KxAtomSetResidue(*a, ra));
    ASSERT_TRUE(KxAtomSetResidue(*b, rb));
    EXPECT_EQ(KxSameAlternateLocation(*a, *b, false), c.strict) << int(c.a) << " " << int(c.b);
    EXPECT_EQ(KxSameAlternateLocation(*a, *b, true), c.lenient) << int(c.a) << " " << int(c.b);
  }
  // After the loop b's record still carries model 2, so the atoms are in different chains.
  EXPECT_FALSE(KxSameChain(*a, *b));
}

TEST(Residue, StoredRecordIsOverwrittenCopiedAndCleared) {
  KxGraphMolecule mol;
  EXPECT_FALSE(KxHasResidues(mol));
  KxAtomBase* a = mol.NewAtom(6);
  mol.NewAtom(7);
  KxClearResidues(mol);  // nothing to clear
  EXPECT_FALSE(KxHasResidues(mol));

  KxResidue r = Res("LYS", 4, "B");
  r.serial_number = 17;
  ASSERT_TRUE(KxAtomSetResidue(*a, r));
  r.name = "ARG";
  // Setting a record again overwrites it in place, and the fields not changed, such as the serial,
  // carry over.
  ASSERT_TRUE(KxAtomSetResidue(*a, r));
  EXPECT_EQ(KxAtomGetResidue(*a).name, "ARG");
  EXPECT_EQ(KxAtomGetResidue(*a).serial_number, 17);
  EXPECT_TRUE(KxHasResidues(mol));

  // The copy holds its own record, which the original's clearing leaves in place.
  std::unique_ptr<KxMolBase> copy(mol.CreateMolCopy());
  std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
  EXPECT_EQ(KxAtomGetResidue(it->Current()).name, "ARG");

  KxClearResidues(mol);
  EXPECT_FALSE(KxHasResidue(*a));
  EXPECT_EQ(KxAtomGetResidue(it->Current()).chain_id, "B");  // the copy keeps its own
}

TEST(Residue, ItemOfAnotherTypeIsLeftAloneWithAWarning) {
  KxGraphMolecule mol;
  KxAtomBase* a = mol.NewAtom(6);
  // An int stored under the residue tag blocks the record: the set fails, the get falls back to
  // the default, the two calls print two type warnings, and the int stays, so the atom still
  // counts as having a residue.
  ASSERT_TRUE(a->SetData<int>(KxResidueDataTag, 42));
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxAtomSetResidue(*a, Res("ALA", 1, "A")));
  EXPECT_EQ(&KxAtomGetResidue(*a), &KxGetDefaultResidue());
  EXPECT_EQ(err.CountStartingWith("Warning: data type mismatch found when using generic data"), 2);
  EXPECT_EQ(a->GetData<int>(KxResidueDataTag), 42);
  EXPECT_TRUE(KxHasResidue(*a));
}

}  // namespace
}  // namespace KxChem
