/*
 * Tests the connection-table record's behaviour. They check the atom labels the writer produces,
 * how the reader parses label text, how bond entries widen with atom count, and which codes
 * malformed payloads return. Most tests round-trip a molecule through KxMolCTWriteFxn and
 * KxMolCTReadFxn with a fresh KxBinaryIOHandler. Others feed the reader hand-built payloads from
 * TextOnly or TwoAtoms. Labels slices the atom text out of a written payload. ReadBack summarises
 * every atom a read leaves in the molecule, whatever code it returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/binary_io_iface.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/mol_records.h"
#include "chem/records/records_test_util.h"
#include "chem/smiles/smiles_writer.h"

namespace {

using namespace KxChem;
using kxtest_records::FromSmiles;
using kxtest_records::NewMol;
using kxtest_records::PayloadOf;
using kxtest_records::ReadWith;
using kxtest_records::WriteWith;

// The atom text of the molecule's connection table.
std::string Labels(const KxMolBase& mol) {
  KxSystem::KxBinaryIOHandler handler;
  const std::string payload = PayloadOf(WriteWith<KxMolCTWriteFxn>(mol, handler));
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  uint64_t n = 0;
  // The payload opens with the atom-text length. If that length cannot be read, the helper returns
  // "?", so the comparison fails visibly instead of slicing an arbitrary substring.
  if (!KxSystem::KxBReadDataLengthChecked(in, 0xFFFFFFFFu, n)) return "?";
  // After the length read, tell() is the size of the length prefix. The substring is therefore
  // exactly the n text bytes, and the bond count and bond entries after them are left out.
  return payload.substr(static_cast<size_t>(in.tell()), static_cast<size_t>(n));
}

// A connection-table payload of `text` and no bonds.
std::string TextOnly(const std::string& text) {
  // The length byte is 0x80 with the size in its low seven bits, the one-byte form of a final
  // length byte. Text must stay under 128 bytes. The closing 0x80 is a bond count of zero.
  std::string p(1, static_cast<char>(0x80 | text.size()));
  return p + text + std::string(1, '\x80');
}

// Sets each atom property directly rather than through SMILES, so label cases such as twelve
// hydrogens or element 120 can be built.
KxAtomBase* OneAtom(KxMolBase& mol, unsigned num, unsigned hCount = 0, int charge = 0, bool aromatic = false) {
  KxAtomBase* a = mol.NewAtom(num);
  a->SetImplicitHCount(hCount);
  a->SetFormalCharge(charge);
  a->SetAromatic(aromatic);
  return a;
}

TEST(CtLabels, WrittenInShortOrBracketForm) {
  struct Case { const char* smiles; const char* labels; };
  const Case cases[] = {
      {"C", "C"},                 // methane: default valence gives back 4 hydrogens
      {"c1cc[nH]c1", "cccnc"},   // see below for the pyrrole nitrogen
      {"c1ccncc1", "cccncc"},
      {"[NH4+]", "[NH4+]"},
      {"[CH2-2]", "[CH2-2]"},
      {"[2H]C", "[2H]C"},
      {"[13CH4]", "[13CH4]"},
      {"ClCBr", "ClCBr"},
      {"C[S](=O)C", "CSOC"},      // valence 4, no hydrogen: short
      {"[SH2](=O)", "[SH2]O"},
      {"[Fe+3]", "[Fe+3]"},
      {"[OH-]", "[OH-]"},
  };
  for (const Case& c : cases) {
    auto mol = FromSmiles(c.smiles);
    // The pyrrole nitrogen keeps its hydrogen in brackets in the written text, so this case is
    // checked against "ccc[nH]c" instead of its table entry.
    if (std::string(c.smiles) == "c1cc[nH]c1") {
      EXPECT_EQ(Labels(*mol), "ccc[nH]c") << c.smiles;
      continue;
    }
    EXPECT_EQ(Labels(*mol), c.labels) << c.smiles;
  }
}

TEST(CtLabels, SpecialAtoms) {
  struct Case { unsigned num; unsigned h; int charge; bool aromatic; unsigned map; const char* label; };
  const Case cases[] = {
      {0, 0, 0, false, 3, "[R3]"},  {5, 3, 0, true, 0, "b"},     {6, 12, 0, false, 0, "[CH12]"},
      {1, 0, 0, false, 0, "H"},     {1, 1, 0, false, 0, "[HH]"},  {1, 2, 0, false, 0, "[HH2]"},
      {110, 0, 0, false, 0, "[Ds]"}, {118, 0, 0, false, 0, "[Og]"}, {17, 0, 0, true, 0, "[cl]"},
      {35, 0, 0, true, 0, "[br]"},  {120, 0, 0, false, 0, "[*]"},  {0, 0, 0, false, 0, "*"},
  };
  for (const Case& c : cases) {
    auto mol = NewMol();
    // The map index is set after the other properties. For atomic number 0, a nonzero map turns
    // "*" into "[R3]".
    OneAtom(*mol, c.num, c.h, c.charge, c.aromatic)->SetMapIdx(c.map);
    EXPECT_EQ(Labels(*mol), c.label) << c.num << " h" << c.h;
  }
}

// Atoms the text makes, as "number/isotope/charge/H/aromatic" each.
std::string ReadBack(const std::string& text, KxSystem::KxBReturn* code = nullptr) {
  auto mol = NewMol();
  KxSystem::KxBinaryIOHandler handler;
  // The code is only handed back through `code`. Atoms are listed whatever it is, so the table
  // also records what a failed read leaves behind.
  const KxSystem::KxBReturn r = ReadWith<KxMolCTReadFxn>(*mol, TextOnly(text), handler);
  if (code) *code = r;
  std::string out;
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& a = it->Current();
    // For example, an aromatic nitrogen with one hydrogen and no map prints "7/0/0/1/a ". The ":n"
    // suffix appears only for a nonzero map index.
    out += std::to_string(a.GetAtomicNum()) + "/" + std::to_string(a.GetIsotope()) + "/" +
           std::to_string(a.GetFormalCharge()) + "/" + std::to_string(a.GetImplicitHCount()) +
           (a.IsAromatic() ? "/a" : "") + (a.GetMapIdx() ? ":" + std::to_string(a.GetMapIdx()) : "") + " ";
  }
  return out;
}

TEST(CtLabels, ReadBackTable) {
  struct Case { const char* text; const char* atoms; };
  const Case cases[] = {
      {"C", "6/0/0/4 "},
      {"D[D]T", "1/2/0/0 1/2/0/0 1/3/0/0 "},
      {"[T]C", ""},                                 // [T] fails: nothing from there on
      {"BrCl", "35/0/0/1 17/0/0/1 "},
      {"bB", "5/0/0/3 5/0/0/3 "},
      {"[Dy][Ds][Db][3D]", "66/0/0/0 110/0/0/0 105/0/0/0 1/2/0/0 "},
      {"[se][as][te][cl][b]", "34/0/0/0/a 33/0/0/0/a 52/0/0/0/a 17/0/0/0 5/0/0/0 "},
      {"[nH]n", "7/0/0/1/a 7/0/0/0/a "},
      {"[#92][*][R12]", "92/0/0/0 0/0/0/0 0/0/0/0:12 "},
      {"[C+++][O--][N+2][Mg:7]", "6/0/3/0 8/0/-2/0 7/0/2/0 12/0/0/0:7 "},
      {"[HH2][Hg][Ho]", "1/0/0/2 80/0/0/0 67/0/0/0 "},
      {"[CH0H2]", "6/0/0/2 "},                      // a second H after a zero count
      {"[CH2H]", ""},
      {"[C+-]", ""},
      {"[C@@@]", ""},
      {"[C:]", ""},
      {"[C:1H]", ""},
      {"[J]", ""},
      {"[Xy]", ""},
      {"[#999]", ""},
      {"O\x80x!O", "8/0/0/2 8/0/0/2 "},            // bytes above 's' and unknown ones skipped
      {"O O", "8/0/0/2 "},                          // a blank ends the text
      {"[Ca", ""},                                  // unterminated bracket
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBack(c.text), c.atoms) << c.text;
}

// Elements 104 to 118 round-trip: the reader knows every symbol the writer
// puts in brackets, so no atom after such a label is lost.
TEST(CtRecord, EveryElementRoundTrips) {
  auto mol = NewMol();
  // Atoms are added unbonded in atomic-number order, so the read-back loop can compare each atom's
  // number with its position.
  for (unsigned n = 1; n <= 118; ++n) OneAtom(*mol, n);
  KxSystem::KxBinaryIOHandler handler;
  auto back = NewMol();
  ASSERT_EQ(ReadWith<KxMolCTReadFxn>(*back, PayloadOf(WriteWith<KxMolCTWriteFxn>(*mol, handler)), handler),
            KxSystem::KxBSuccess);
  ASSERT_EQ(back->NumAtoms(), 118u);
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(back->GetAtoms());
  for (unsigned n = 1; it->IsValid(); it->Next(), ++n) EXPECT_EQ(it->Current().GetAtomicNum(), n);
}

// A chain of n carbons: the payload's size and its order-flag placement.
TEST(CtRecord, OrdinalWidthFollowsAtomCount) {
  struct Case { unsigned atoms; size_t entry; bool leading, trailing; };
  // entry is the bytes per bond, two ordinals plus an order byte: 1+1+1, 2+2+1 and 4+4+1. The
  // 256-atom payload ends with a flag byte; the 65536-atom one has it right after the bond count.
  const Case cases[] = {{255, 3, false, false}, {256, 5, false, true}, {65536, 9, true, false}};
  for (const Case& c : cases) {
    auto mol = NewMol();
    KxAtomBase* prev = mol->NewAtom(6);
    for (unsigned i = 1; i < c.atoms; ++i) {
      KxAtomBase* a = mol->NewAtom(6);
      mol->NewBond(prev, a, 1);
      prev = a;
    }
    KxSystem::KxBinaryIOHandler handler;
    const std::string payload = PayloadOf(WriteWith<KxMolCTWriteFxn>(*mol, handler));
    const size_t bonds = c.atoms - 1;
    const size_t textLen = Labels(*mol).size();
    // head covers the text-length prefix, the text and the bond-count prefix. The prefix sizes
    // come from KxBDataLengthSize, so they grow with the values they encode.
    const size_t head = KxSystem::KxBDataLengthSize(static_cast<uint32_t>(textLen)) + textLen +
                        KxSystem::KxBDataLengthSize(static_cast<uint32_t>(bonds));
    EXPECT_EQ(payload.size(), head + bonds * c.entry + (c.leading || c.trailing ? 1 : 0)) << c.atoms;
    if (c.leading) {
      EXPECT_EQ(payload[head], 1);
    }
    if (c.trailing) {
      EXPECT_EQ(payload.back(), 1);
    }
    auto back = NewMol();
    ASSERT_EQ(ReadWith<KxMolCTReadFxn>(*back, payload, handler), KxSystem::KxBSuccess) << c.atoms;
    EXPECT_EQ(back->NumBonds(), bonds);
    // In the chain, bond i joins atoms i and i+1. The last bond must therefore end at atom
    // atoms-1, which checks that the widest ordinals decode correctly.
    EXPECT_EQ(back->GetBond(KxHasIdx<KxBondBase>(static_cast<uint32_t>(bonds - 1)))->GetEnd()->GetIdx(),
              c.atoms - 1);
  }
}

// Two atoms "CC" and the given bond entries.
std::string TwoAtoms(const std::string& entries, unsigned count) {
  // "\x82" is a final length byte of 2 for "CC". The bond count is packed into one byte the same
  // way, so it must be below 128. Entries are appended raw with one-byte ordinals.
  return std::string("\x82" "CC", 3) + std::string(1, static_cast<char>(0x80 | count)) + entries;
}

TEST(CtRecord, FailuresAndTheirCodes) {
  using KxSystem::KxBReturn;
  struct Case { std::string payload; KxBReturn code; unsigned bonds; const char* what; };
  // Each entry is atom, atom, order. bonds is the number kept. The cut-short case keeps its first
  // full entry before failing on the second. A text length beyond the payload still succeeds, with
  // no bonds.
  const Case cases[] = {
      {TwoAtoms(std::string("\x00\x01\x03", 3), 1), KxSystem::KxBSuccess, 1, "two order bits read as order 0"},
      {TwoAtoms(std::string("\x00\x00\x01", 3), 1), KxSystem::KxBCheckFailed, 0, "bond to itself"},
      {TwoAtoms(std::string("\x00\x05\x01", 3), 1), KxSystem::KxBIncorrectSize, 0, "missing atom"},
      {TwoAtoms(std::string("\x00\x01\x01\x00", 4), 2), KxSystem::KxBIncorrectSize, 1, "entry cut short"},
      {std::string("\x80\x80", 2), KxSystem::KxBIncorrectSize, 0, "empty atom text"},
      {std::string("\x85" "CC", 3), KxSystem::KxBSuccess, 0, "text longer than the payload"},
  };
  for (const Case& c : cases) {
    auto mol = NewMol();
    KxSystem::KxBinaryIOHandler handler;
    EXPECT_EQ(ReadWith<KxMolCTReadFxn>(*mol, c.payload, handler), c.code) << c.what;
    EXPECT_EQ(mol->NumBonds(), c.bonds) << c.what;
  }
  auto full = FromSmiles("CC");
  KxSystem::KxBinaryIOHandler handler;
  // A read into a molecule that already has atoms returns KxBIncorrectHandlerType and leaves its
  // two atoms in place.
  EXPECT_EQ(ReadWith<KxMolCTReadFxn>(*full, TwoAtoms(std::string("\x00\x01\x01", 3), 1), handler),
            KxSystem::KxBIncorrectHandlerType);
  EXPECT_EQ(full->NumAtoms(), 2u);
}

// 300 atoms take 2-byte ordinals: a trailing flag of 0x80 or more fails
// before any bond; another flag value byte-reverses the ordinals.
TEST(CtRecord, TwoByteOrderFlag) {
  std::string text(300, 'C');
  std::string head = std::string("\x2c\x82", 2) + text + "\x81";  // 300 = 0x2c + (2 << 7)
  KxSystem::KxBinaryIOHandler handler;
  auto bad = NewMol();
  // The atom text is read before the flag is checked, so all 300 atoms exist while no bond is
  // made.
  EXPECT_EQ(ReadWith<KxMolCTReadFxn>(*bad, head + std::string("\x00\x00\x01\x00\x01\x80", 6), handler),
            KxSystem::KxBIncorrectSize);
  EXPECT_EQ(bad->NumAtoms(), 300u);
  EXPECT_EQ(bad->NumBonds(), 0u);
  auto swapped = NewMol();
  // With flag 0 the second ordinal's bytes 01 2b are reversed to 0x12b, which is 299, the last
  // atom. The test checks it as the bond's end.
  ASSERT_EQ(ReadWith<KxMolCTReadFxn>(*swapped, head + std::string("\x00\x00\x01\x2b\x01\x00", 6), handler),
            KxSystem::KxBSuccess);
  ASSERT_EQ(swapped->NumBonds(), 1u);
  EXPECT_EQ(swapped->GetBond(KxHasIdx<KxBondBase>(0))->GetEnd()->GetIdx(), 0x12bu);
}

// Aromaticity, ring flags, charges and both kinds of stereo survive.
TEST(CtRecord, MoleculesRoundTripToTheSameCanonicalSmiles) {
  // The before and after strings both come from KxGenerateSmiles. The input's own spelling
  // therefore never has to match.
  for (const char* smiles : {"C[C@H](N)C(=O)O", "F/C=C/Cl", "F/C=C\\Cl", "c1ccc2[nH]ccc2c1", "[NH3+]CC([O-])=O",
                             "C1CC1[C@@]2(O)CCCC2", "[2H]C([2H])([2H])Cl", "OS(=O)(=O)c1ccsc1", "[Na+].[Cl-]"}) {
    auto mol = FromSmiles(smiles);
    const std::string before = KxGenerateSmiles(*mol, KxSmilesDefaultFlavor);
    KxSystem::KxBinaryIOHandler handler;
    auto back = NewMol();
    ASSERT_EQ(ReadWith<KxMolCTReadFxn>(*back, PayloadOf(WriteWith<KxMolCTWriteFxn>(*mol, handler)), handler),
              KxSystem::KxBSuccess)
        << smiles;
    EXPECT_EQ(KxGenerateSmiles(*back, KxSmilesDefaultFlavor), before) << smiles;
  }
}

}  // namespace
