#include "chem/formats/fasta/fasta.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/mol_builder_test_util.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/mol_text_test_util.h"
#include "system/file_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using kxtest::AtomsOf;

bool ReadOne(const std::string& text, KxMolBase& mol, bool custom = false, bool smiles = false) {
  return kxtest::ReadFromText(KxFormat::FASTA, text,
                              [&](kxmolistream& in) { return KxReadFASTAFile(in, mol, custom, smiles); });
}

std::string Write(KxMolBase& mol) {
  return kxtest::WriteToText(KxFormat::FASTA, [&](kxmolostream& out) { KxWriteFASTAFile(out, mol, "Id"); });
}

struct Record {
  bool ok;
  std::string title;
  std::string residues;  // one-letter codes of the residue records, in atom order
};

// Every record of a stream, read until the input is used up.
std::vector<Record> ReadAll(kxmolistream& in) {
  std::vector<Record> records;
  while (in.HasBytes()) {
    KxGraphMol mol;
    Record r;
    r.ok = KxReadFASTAFile(in, *mol, false, false);
    r.title = mol->GetTitle() ? mol->GetTitle() : "";
    std::string text;
    KxAppendFASTARecords(text, *mol, "");
    for (char c : text.substr(text.find('\n') + 1))
      if (c != '\n') r.residues += c;
    records.push_back(r);
  }
  return records;
}

// The residue names of a molecule, one per residue, in atom order.
std::vector<std::string> ResidueNames(const KxMolBase& mol) {
  std::vector<std::string> names;
  int last = 0;
  for (const KxAtomBase* atom : AtomsOf(mol)) {
    const KxResidue& r = KxAtomGetResidue(*atom);
    if (r.residue_number != last) names.push_back(r.name);
    last = r.residue_number;
  }
  return names;
}

TEST(FASTARead, PeptideWithRecordsNumberingAndChargedEnds) {
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(">Id 1ABC\nACDEF\n", *mol));
  EXPECT_STREQ(mol->GetTitle(), "1ABC");
  const auto atoms = AtomsOf(*mol);
  ASSERT_EQ(atoms.size(), 40u);
  EXPECT_EQ(ResidueNames(*mol), (std::vector<std::string>{"ALA", "CYS", "ASP", "GLU", "PHE"}));
  int serial = 0;
  int number = 1;
  for (const KxAtomBase* atom : atoms) {
    const KxResidue& r = KxAtomGetResidue(*atom);
    EXPECT_EQ(r.serial_number, ++serial);
    EXPECT_GE(r.residue_number, number);
    number = r.residue_number;
    EXPECT_EQ(r.chain_id, " ");
    EXPECT_EQ(r.fragment_number, 1);
    EXPECT_EQ(r.bfactor, 0.0f);
    EXPECT_EQ(r.occupancy, 1.0f);
  }
  EXPECT_EQ(number, 5);
  // NH3+ at the start, one OXT of charge -1 on the last carbonyl carbon.
  EXPECT_STREQ(atoms[0]->GetName(), " N  ");
  EXPECT_EQ(atoms[0]->GetFormalCharge(), 1);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 3u);
  const KxAtomBase* oxt = atoms.back();
  EXPECT_STREQ(oxt->GetName(), " OXT");
  EXPECT_EQ(oxt->GetFormalCharge(), -1);
  EXPECT_EQ(KxAtomGetResidue(*oxt).name, "PHE");
  ASSERT_EQ(oxt->GetExplicitDegree(), 1u);
  const std::unique_ptr<KxIterBase<KxAtomBase>> nbr(oxt->GetAtoms());
  EXPECT_STREQ(nbr->Current().GetName(), " C  ");
  // Beside the two ends only the carboxylates of ASP and GLU are charged.
  int charged = 0;
  for (const KxAtomBase* atom : atoms) charged += atom->GetFormalCharge() != 0;
  EXPECT_EQ(charged, 4);
  // Four peptide bonds join the five residues.
  int peptide = 0;
  const std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol->GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxBondBase& b = bonds->Current();
    peptide += !KxInSameResidue(*b.GetBgn(), *b.GetEnd());
  }
  EXPECT_EQ(peptide, 4);
}

TEST(FASTARead, LettersOfEitherCaseAndTitles) {
  struct Case {
    const char* text;
    const char* title;
    const char* residues;
  } cases[] = {
      {">Id 1ABC\nBXZ\n", "1ABC", "BXZ"},
      {"> 1ABC  \r\nwyg\r\n\r\n", "1ABC", "WYG"},
      {">IdA T\nA\n", "A T", "A"},
      {">Identity\nA\n", "entity", "A"},
      {">\nA\n", "", "A"},
      {">Id\n", "", ""},
      {">x\nAC>next\nG\n", "x", "AC"},
  };
  for (const Case& c : cases) {
    KxGraphMol mol;
    ASSERT_TRUE(ReadOne(c.text, *mol)) << c.text;
    std::string text;
    KxAppendFASTARecords(text, *mol, "");
    const std::string residues = text.empty() ? "" : text.substr(text.find('\n') + 1);
    EXPECT_EQ(residues, *c.residues ? std::string(c.residues) + "\n" : "") << c.text;
    EXPECT_STREQ(mol->GetTitle(), c.title) << c.text;
  }
  // At most 80 characters of the title line are read.
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(">" + std::string(79, 'a') + "bcd\nA", *mol));
  EXPECT_EQ(std::string(mol->GetTitle()), std::string(79, 'a'));
}

TEST(FASTARead, FailuresWarnAndKeepWhatWasBuilt) {
  const std::string long_bracket = ">x\nA[" + std::string(1025, 'C') + "]\n";
  struct Case {
    const char* text;
    bool custom, smiles;
    const char* warning;  // "" for none
    unsigned atoms;
  } cases[] = {
      {"", false, false, "", 0},
      {"ACD\n", false, false, "", 0},
      {"\n>x\nA\n", false, false, "", 0},
      {">x\nA C\n", false, false, "Warning: Unknown character encountered in FASTA reader: ' '", 5},
      {">x\nA1\n", false, false, "Warning: Unknown character encountered in FASTA reader: '1'", 5},
      {">x\nAJ\n", false, false, "Warning: Unknown character encountered in FASTA reader: 'J'", 5},
      {">x\nA*\n", false, false, "Warning: Unknown character encountered in FASTA reader: '*'", 5},
      {">x\nA[C]\n", false, false, "Warning: Unknown character encountered in FASTA reader: '['", 5},
      {">x\nA\xC3\xA9\n", false, false,
       "Warning: Unable to read FASTA character because of (int)195 is greater than the maximum (char)127 ", 5},
      {">x\nA[CC[*:1]]\n", true, false, "Warning: Unable to find custom residue: CC[*:1]", 5},
      {">x\nA[C(C\n", false, true, "Warning: Unable to interpret FASTA field as SMILES: C(C", 5},
      // The chain before a parsed bracketed residue has ended: A with its OXT.
      {">x\nA[C[*:1]C]\n", false, true,
       "Warning: More than one atom attached to RGroup atom in SMILES, unable to determine how to attach it", 6},
      // A point whose neighbour is another point would be gone before it is bonded.
      {">x\nA[[*:1][*:2]C]\n", false, true,
       "Warning: More than one atom attached to RGroup atom in SMILES, unable to determine how to attach it", 6},
      {">x\nA[CC[*:2]]\n", false, true, "Warning: Unable to find attachment on residue 2 with SMARTS: [$(C(=O)CN)]", 6},
      // Each atom of the residue would carry a copy of the text as its name.
      {long_bracket.c_str(), false, true, "Warning: FASTA bracketed field longer than 1024 characters", 5},
  };
  for (const Case& c : cases) {
    KxGraphMol mol;
    kxtest::StderrCapture err;
    EXPECT_FALSE(ReadOne(c.text, *mol, c.custom, c.smiles)) << c.text;
    const std::vector<std::string> lines = err.Lines();
    if (*c.warning) {
      ASSERT_FALSE(lines.empty()) << c.text;
      EXPECT_EQ(lines[0].substr(0, std::string(c.warning).size()), c.warning) << c.text;
    } else {
      EXPECT_TRUE(lines.empty()) << c.text;
    }
    EXPECT_EQ(mol->NumAtoms(), c.atoms) << c.text;
  }
}

TEST(FASTARead, RecordsOneAfterAnotherAndAfterAFailure) {
  kxmolistream in;
  ASSERT_TRUE(in.openstring(std::string(">a\nAC\nG\n>b\nW-Y\nKK\n>c\nM\n")));
  in.SetFormat(KxFormat::FASTA);
  kxtest::StderrCapture err;
  const std::vector<Record> records = ReadAll(in);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0].ok);
  EXPECT_EQ(records[0].title, "a");
  EXPECT_EQ(records[0].residues, "ACG");
  EXPECT_FALSE(records[1].ok);  // the gap character
  EXPECT_EQ(records[1].residues, "W");
  // The rest of the failed record is passed over with it, up to the next
  // title line.
  EXPECT_TRUE(records[2].ok);
  EXPECT_EQ(records[2].title, "c");
  EXPECT_EQ(records[2].residues, "M");
}

// Backbone N of residue 1 and carbonyl C of residue 3 take the two points of
// a SMILES residue; the letter after it starts a chain of its own.
TEST(FASTARead, SmilesResidueBondsToTheNamedBackboneAtoms) {
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(">x\nAGA[[*:1]CC(=O)[*:3]]G\n", *mol, false, true));
  const auto atoms = AtomsOf(*mol);
  // ALA 5, GLY 4, ALA 5, three SMILES atoms, GLY 4 and its OXT.
  ASSERT_EQ(atoms.size(), 22u);
  EXPECT_EQ(ResidueNames(*mol), (std::vector<std::string>{"ALA", "GLY", "ALA", "[*:1]CC(=O)[*:3]", "GLY"}));
  std::vector<std::string> links;
  const std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol->GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    const KxAtomBase* a = bonds->Current().GetBgn();
    const KxAtomBase* b = bonds->Current().GetEnd();
    const KxResidue& ra = KxAtomGetResidue(*a);
    const KxResidue& rb = KxAtomGetResidue(*b);
    if (ra.residue_number != 4 && rb.residue_number != 4) continue;
    if (ra.residue_number == rb.residue_number) continue;
    const KxAtomBase* other = ra.residue_number == 4 ? b : a;
    links.push_back(std::to_string(KxAtomGetResidue(*other).residue_number) + other->GetName());
  }
  EXPECT_EQ(links, (std::vector<std::string>{"1 N  ", "3 C  "}));
  // The linked N is now a neutral NH; the new chain starts charged.
  EXPECT_EQ(atoms[0]->GetFormalCharge(), 0);
  EXPECT_EQ(atoms[0]->GetImplicitHCount(), 1u);
  EXPECT_STREQ(atoms[17]->GetName(), " N  ");
  EXPECT_EQ(atoms[17]->GetFormalCharge(), 1);
  EXPECT_STREQ(atoms.back()->GetName(), " OXT");
  EXPECT_EQ(KxAtomGetResidue(*atoms.back()).residue_number, 5);
  for (size_t i = 0; i < atoms.size(); ++i) EXPECT_EQ(KxAtomGetResidue(*atoms[i]).serial_number, int(i + 1));
  // The chain before the SMILES residue has no OXT.
  int oxt = 0;
  for (const KxAtomBase* atom : atoms) oxt += std::string(atom->GetName()) == " OXT";
  EXPECT_EQ(oxt, 1);
}

// A chain ends the same way before a bracketed residue that does not bond to
// it as at the end of the record: with its terminal oxygen, no radical.
TEST(FASTARead, ChainBeforeAnUnbondedBracketedResidueEnds) {
  KxPlatform::kxifstream file(kxtest::DataPath("fasta/fasta_bracket_chain_end.fasta").c_str());
  std::string text;
  file >> text;
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(text, *mol, false, true));
  std::vector<int> oxtResidues;
  for (const KxAtomBase* atom : AtomsOf(*mol)) {
    if (std::string(atom->GetName()) == " OXT") oxtResidues.push_back(KxAtomGetResidue(*atom).residue_number);
    if (atom->IsCarbon()) {
      EXPECT_EQ(atom->GetValence(), 4u) << KxAtomGetResidue(*atom).name << atom->GetName();
    }
  }
  EXPECT_EQ(oxtResidues, (std::vector<int>{2, 4}));
}

TEST(FASTAWrite, SeventyTwoLettersToALine) {
  std::string sequence;
  for (int i = 0; i < 150; ++i) sequence += "ACDEFGHIKLMNPQRSTVWY"[i % 20];
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(">Id T\n" + sequence + "\n", *mol));
  EXPECT_EQ(Write(*mol), ">Id T\n" + sequence.substr(0, 72) + "\n" + sequence.substr(72, 72) + "\n" +
                             sequence.substr(144) + "\n");
}

TEST(FASTAWrite, OneRecordPerChainAndTitleCutAtLineBreak) {
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(">x\nACG\n", *mol));
  for (KxAtomBase* atom : AtomsOf(*mol)) {
    KxResidue r = KxAtomGetResidue(*atom);
    r.chain_id = r.residue_number == 1 ? "A" : "B";
    KxAtomSetResidue(*atom, r);
  }
  mol->SetTitle("T\n>forged\nWWW");
  EXPECT_EQ(Write(*mol), ">IdA T\nA\n>IdB T\nCG\n");
  // The header reads back as the title "A T".
  KxGraphMol back;
  ASSERT_TRUE(ReadOne(">IdA T\nA\n", *back));
  EXPECT_STREQ(back->GetTitle(), "A T");
}

TEST(FASTAWrite, LettersByResidueName) {
  const char* names[] = {"ALA", "  A", "CYX", "CYH", "  C", "  G", "HID", "HIE", "HIP", "  T", "  U", "UNK",
                         "ASX", "GLX", "TRP", "ASH", "CYM", "GLH", "LYN", "TYM", "  I", " DA", "HOH", "UNL", "AL"};
  KxGraphMol mol;
  int number = 0;
  for (const char* name : names) {
    KxResidue r;
    r.name = name;
    r.residue_number = ++number;
    KxAtomSetResidue(*mol->NewAtom(6), r);
  }
  mol->NewAtom(6);  // no record: passed over
  EXPECT_EQ(Write(*mol), ">Id\nAACCCGHHHTUXBZW\n");

  KxGraphMol none;
  KxResidue r;
  r.name = "HOH";
  KxAtomSetResidue(*none->NewAtom(8), r);
  EXPECT_FALSE(KxWriteFASTAFile(*std::make_unique<kxmolostream>(), *none, "Id"));
  EXPECT_EQ(Write(*none), "");
}

TEST(FASTARoundTrip, TextReadWrittenAndReadAgain) {
  const std::string text = ">Id 1ABC\nACDEFGHIKLMNPQRSTVWYBXZ\n";
  KxGraphMol mol;
  ASSERT_TRUE(ReadOne(text, *mol));
  EXPECT_EQ(Write(*mol), text);
  KxGraphMol again;
  ASSERT_TRUE(ReadOne(Write(*mol), *again));
  EXPECT_EQ(again->NumAtoms(), mol->NumAtoms());
  EXPECT_EQ(again->NumBonds(), mol->NumBonds());
  EXPECT_EQ(ResidueNames(*again), ResidueNames(*mol));
}

// Opened over the file's bytes: ".faa" and ".fa" name no format.
bool OpenFixture(kxmolistream& in, const std::string& name) {
  if (!in.openstring(kxtest::ReadFileBytes(kxtest::DataPath("fasta/" + name)))) return false;
  in.SetFormat(KxFormat::FASTA);
  return true;
}

class FASTARealFile : public testing::TestWithParam<const char*> {};

// Records read, written and read again give the same sequences; titles
// come back as far as the 80 characters of a title line hold them.
TEST_P(FASTARealFile, ReadsAndRoundTrips) {
  kxmolistream in;
  ASSERT_TRUE(OpenFixture(in, GetParam()));
  kxtest::StderrCapture err;
  const std::vector<Record> records = ReadAll(in);
  ASSERT_FALSE(records.empty());
  std::string written;
  std::vector<Record> good;
  for (const Record& r : records) {
    if (!r.ok) continue;
    good.push_back(r);
    written += ">Id " + r.title + "\n";
    for (size_t i = 0; i < r.residues.size(); i += 72) written += r.residues.substr(i, 72) + "\n";
  }
  kxmolistream again;
  if (good.empty()) return;
  ASSERT_TRUE(again.openstring(written));
  again.SetFormat(KxFormat::FASTA);
  const std::vector<Record> back = ReadAll(again);
  ASSERT_EQ(back.size(), good.size());
  for (size_t i = 0; i < good.size(); ++i) {
    EXPECT_TRUE(back[i].ok);
    EXPECT_EQ(back[i].residues, good[i].residues) << i;
    EXPECT_EQ(good[i].title.substr(0, back[i].title.size()), back[i].title) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FASTARealFile,
                         testing::Values("biopython_NC_005816.faa", "biopython_f002", "biopython_fa01",
                                         "biopython_protein_lib.fa"));

TEST(FASTARealFile, WhatEachFileGives) {
  struct Case {
    const char* file;
    size_t ok;
    const char* firstTitle;
    size_t firstLength;
  } cases[] = {
      {"biopython_NC_005816.faa", 10, "gi|45478712|ref|NP_995567.1| putative transposase [Yersinia pestis biovar Micro",
       340},
      // The "^A" separator is kept; the blank cut at column 80 is dropped.
      {"biopython_f002", 3, "gi|1348912|gb|G26680|G26680 human STS STS_D11729.^Agi|1396336|gb|G27617|G27617",
       633},
      {"biopython_fa01", 0, "", 0},
      {"biopython_protein_lib.fa", 12, "sp|P00193|FER_PEPAS Ferredoxin OS=Peptostreptococcus asaccharolyticus PE=1 SV=1",
       54},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    ASSERT_TRUE(OpenFixture(in, c.file));
    kxtest::StderrCapture err;
    const std::vector<Record> records = ReadAll(in);
    size_t ok = 0;
    for (const Record& r : records) ok += r.ok;
    EXPECT_EQ(ok, c.ok) << c.file;
    if (ok == 0) continue;
    EXPECT_EQ(records[0].title, c.firstTitle) << c.file;
    EXPECT_EQ(records[0].residues.size(), c.firstLength) << c.file;
  }
}

}  // namespace
}  // namespace KxChem
