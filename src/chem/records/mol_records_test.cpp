/*
 * Tests the binary records that store a molecule and its compressed multi-conformer form. The
 * fixture registers the chem functors in one handler, and its Write and Read round-trip a molecule
 * through that handler as one "KxMolBase" record. The tests cover exact bytes, which sub-records
 * are written and in what order, and round trips that must rewrite the same bytes. Single-functor
 * checks go through ReadWith and WriteWith on raw payloads. The compressed tests check that
 * damaged input and input that inflates too far are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mol_base.h"
#include "chem/biopolymer/residue.h"
#include "chem/molecule/group.h"
#include "chem/molecule/sd_data.h"
#include "chem/records/chem_registration.h"
#include "chem/records/mol_records.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "chem/records/torsion_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/styles/style_json.h"
#include "system/generic_data_holder.h"
#include "system/tag_registry.h"
#include "system/compress.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::NewMol;
using kxtest_records::PayloadOf;
using kxtest_records::ReadWith;
using kxtest_records::WriteWith;

// Every TEST_F shares one handler, which is built once per test in the constructor, so Write and
// Read always use the same functor set.
class MolRecords : public testing::Test {
 protected:
  // Registers the chem functors with both flags off. The compressed multi-conformer tests make the
  // same call with the flags set, on handlers of their own.
  MolRecords() { KxSystem::KxBRegisterChemFunctors(handler_, false, false); }

  // Expects the write to succeed, then returns the bytes written. A molecule with nothing to write
  // gives an empty string here, not an empty record.
  std::string Write(const KxMolBase& mol) {
    KxSystem::KxBScratchOut out;
    EXPECT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), mol, handler_));
    return std::string(out.Bytes());
  }
  // Reads a whole record (tag, length, payload) from `bytes` into `mol` and returns the reader's
  // code, so tests can tell success from each failure kind.
  KxBReturn Read(const std::string& bytes, KxMolBase& mol) {
    KxPlatform::kxisstream in;
    in.open(bytes.data(), bytes.size(), false);
    return KxSystem::KxBReadObject<KxMolBase>(in, mol, handler_);
  }
  // The tags of the records inside a "KxMolBase" record, in order.
  static std::string SubRecordTags(const std::string& record) { return kxtest_records::SubRecordTags(record); }

  // Used by Write, Read and the single-functor calls that take the default set-up.
  KxSystem::KxBinaryIOHandler handler_;
};

// Methanol titled "m", no coordinates: every byte of the record.
TEST_F(MolRecords, SmallMoleculeRecordBytes) {
  // Two atoms and one bond keep the record short enough for every length to fit in one byte.
  auto mol = FromSmiles("CO");
  mol->SetTitle("m");
  const std::string expected = std::string(
      "\x0a\x8f"              // "KxMolBase", 15 bytes
      "\x19\x81m"             // "KxMolTitle"
      "\x13\x87\x82" "CO\x81" // "KxMolCT": text "CO", one bond
      "\x00\x01\x01"          //   atom 0 - atom 1, single
      "\x20\x81\x00",         // "KxMolDimension" 0
      17);
  EXPECT_EQ(Write(*mol), expected);
}

TEST_F(MolRecords, FullMoleculeRoundTripsAndRewritesIdentically) {
  auto mol = FromSmiles("C[C@@H](O)/C=C/c1ccccn1");
  // A 4000-character title cannot take a one-byte length, so its length encoding must span several
  // bytes.
  mol->SetTitle(std::string(4000, 't').c_str());
  float xyz[3] = {1.5f, -2.25f, 0.0f};
  std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol->GetAtoms());
  // Gives each atom its own z value, equal to its index, so coordinates that come back in the
  // wrong order show up.
  for (int i = 0; it->IsValid(); it->Next(), ++i) {
    xyz[2] = static_cast<float>(i);
    mol->SetCoords(it->CurrentPtr(), xyz);
    if (i == 1) it->Current().SetName("CA");
    if (i == 2) it->Current().SetPartialCharge(-0.5f);
    if (i == 3) it->Current().SetData<int>(KxSystem::KxGetTagId("atom_note"), 7);
  }
  mol->SetDimension(2);
  mol->SetEnergy(-12.5f);
  mol->SetData<std::string>(KxSystem::KxGetTagId("origin"), "test");
  KxAddSDData(*mol, "MW", "100.2");
  // Adds a second "MW" entry with an empty value. The lookup after the round trip must still give
  // the first value.
  KxAddSDData(*mol, "MW", "");
  mol->GetBond(KxHasIdx<KxBondBase>(0))->SetData<double>(KxSystem::KxGetTagId("bond_note"), 2.5);

  const std::string first = Write(*mol);
  // The writer fixes the order, not the order of the setters. For example, the SD data is added
  // after the partial charges but is written before them.
  EXPECT_EQ(SubRecordTags(first),
            "KxBase KxMolTitle KxMolCT KxMolAtomNames KxMolSDData KxMolPartialCharge KxMolEnergy KxAtomPOD "
            "KxBondPOD KxMolFloatCoord KxMolDimension");
  auto back = NewMol();
  ASSERT_EQ(Read(first, *back), KxSystem::KxBSuccess);
  EXPECT_EQ(std::string(back->GetTitle()).size(), 4000u);
  EXPECT_EQ(back->GetDimension(), 2u);
  EXPECT_FLOAT_EQ(static_cast<float>(back->GetEnergy()), -12.5f);
  EXPECT_EQ(KxGenerateSmiles(*back, KxSmilesDefaultFlavor), KxGenerateSmiles(*mol, KxSmilesDefaultFlavor));
  KxAtomBase* a3 = back->GetAtom(KxHasIdx<KxAtomBase>(3));
  EXPECT_EQ(a3->GetData<int>(KxSystem::KxGetTagId("atom_note")), 7);
  float got[3];
  back->GetCoords(a3, got);
  EXPECT_EQ(got[0], 1.5f);
  EXPECT_EQ(got[2], 3.0f);
  EXPECT_STREQ(back->GetAtom(KxHasIdx<KxAtomBase>(1))->GetName(), "CA");
  EXPECT_EQ(KxGetSDData(*back, KxSystem::KxGetTagId("MW"), KxSDDataTag()), "100.2");
  // Writing the read-back molecule again must give the same bytes, so nothing is lost or reordered
  // on reading.
  EXPECT_EQ(Write(*back), first);
}

TEST_F(MolRecords, CoordinatesOnlyWhenSomeBitIsSet) {
  auto zero = FromSmiles("CC");
  // All coordinates are zero, so no coordinate record is written.
  EXPECT_EQ(SubRecordTags(Write(*zero)), "KxMolCT KxMolDimension");
  const float negZero[3] = {-0.0f, 0.0f, 0.0f};
  // The x of -0.0 has only its sign bit set. That is enough to make the coordinates count as set.
  zero->SetCoords(zero->GetAtom(KxHasIdx<KxAtomBase>(1)), negZero);
  zero->SetDimension(3);
  // The dimension record disappears because 3 is the value a reader assumes when it is missing.
  EXPECT_EQ(SubRecordTags(Write(*zero)), "KxMolCT KxMolFloatCoord");
}

TEST_F(MolRecords, EnergyThatIsZeroAsAFloatIsNotWritten) {
  // 1e-50 rounds to zero as a float, so it is treated like 0.0. NaN also gives no energy record.
  for (double e : {0.0, 1e-50, std::numeric_limits<double>::quiet_NaN()}) {
    auto mol = FromSmiles("C");
    mol->SetEnergy(e);
    mol->SetDimension(3);
    EXPECT_EQ(SubRecordTags(Write(*mol)), "KxMolCT") << e;
  }
}

TEST_F(MolRecords, NothingToWriteGivesNoRecord) {
  auto mol = NewMol();
  mol->SetDimension(3);
  // With no atoms, no title and the default dimension, not even an empty "KxMolBase" record is
  // written.
  EXPECT_EQ(Write(*mol), "");
}

// A record this build does not know stays on the molecule and is written
// back, bytes unchanged, at the end of the molecule's record.
TEST_F(MolRecords, UnknownSubRecordIsKeptAndWrittenBackLast) {
  auto mol = FromSmiles("N");
  mol->SetDimension(3);
  const std::string known = PayloadOf(Write(*mol));
  const std::string unknown = std::string("\x00\x87SomeTag\x83xyz", 13);
  // Puts the unknown record first. The single length byte, 0x80 plus the size, only works while
  // both payloads together stay under 128 bytes.
  const std::string record = std::string("\x0a") + static_cast<char>(0x80 | (unknown.size() + known.size())) +
                             unknown + known;
  auto back = NewMol();
  ASSERT_EQ(Read(record, *back), KxSystem::KxBSuccess);
  // After the read, the known sub-records come first and the unknown one comes last, with its
  // bytes unchanged.
  EXPECT_EQ(Write(*back), std::string("\x0a") + static_cast<char>(0x80 | (unknown.size() + known.size())) + known +
                              unknown);
}

// Sub-records in another order read as long as the connection table comes
// before the per-atom records.
TEST_F(MolRecords, SubRecordsInAnotherOrderStillRead) {
  // The atom names come after the connection table, so the atoms they name already exist when they
  // are read.
  const std::string record(
      "\x0a\x95"
      "\x20\x81\x02"                       // "KxMolDimension" 2
      "\x13\x87\x82" "CO\x81\x00\x01\x01"  // "KxMolCT"
      "\x11\x84" "A\0B\0"                  // "KxMolAtomNames"
      "\x19\x81m",                          // "KxMolTitle"
      23);
  auto mol = NewMol();
  ASSERT_EQ(Read(record, *mol), KxSystem::KxBSuccess);
  EXPECT_STREQ(mol->GetTitle(), "m");
  EXPECT_EQ(mol->GetDimension(), 2u);
  EXPECT_STREQ(mol->GetAtom(KxHasIdx<KxAtomBase>(1))->GetName(), "B");
  EXPECT_EQ(KxGenerateSmiles(*mol, KxSmilesDefaultFlavor), "CO");
}

TEST_F(MolRecords, MissingDimensionReadsAsThree) {
  auto mol = FromSmiles("O");
  mol->SetDimension(3);
  auto back = NewMol();
  // "O" with dimension 3 is written without a dimension record, so the reader must supply 3
  // itself.
  ASSERT_EQ(Read(Write(*mol), *back), KxSystem::KxBSuccess);
  EXPECT_EQ(back->GetDimension(), 3u);
}

TEST_F(MolRecords, PerAtomRecordFailures) {
  auto mol = FromSmiles("CCO");
  struct Case { std::string payload; KxBReturn (*read)(KxMolBase&, const std::string&); KxBReturn code; };
  KxSystem::KxBinaryIOHandler& h = handler_;
  (void)h;
  // Each reader runs with an empty handler, since none of these sub-records needs a nested
  // functor.
  const auto atomPod = [](KxMolBase& m, const std::string& p) {
    KxSystem::KxBinaryIOHandler none;
    return ReadWith<KxMolAtomPODReadFxn>(m, p, none);
  };
  const auto bondPod = [](KxMolBase& m, const std::string& p) {
    KxSystem::KxBinaryIOHandler none;
    return ReadWith<KxMolBondPODReadFxn>(m, p, none);
  };
  const auto charges = [](KxMolBase& m, const std::string& p) {
    KxSystem::KxBinaryIOHandler none;
    return ReadWith<KxMolPartialChargeReadFxn>(m, p, none);
  };
  const auto coords = [](KxMolBase& m, const std::string& p) {
    KxSystem::KxBinaryIOHandler none;
    return ReadWith<KxMolFloatCoordReadFxn>(m, p, none);
  };
  const Case cases[] = {
      {"\x85\x01?", atomPod, KxSystem::KxBIncorrectSize},        // ordinal 5 of 3 atoms
      {"\x85\x01?", bondPod, KxSystem::KxBNoParentClass},        // past the last bond
      {"?" + std::string(36, '\0'), charges, KxSystem::KxBIncorrectSize},  // 9 values for 3 atoms
      {"?" + std::string(24, '\0'), coords, KxSystem::KxBIncorrectSize},
  };
  kxtest::StderrCapture err;
  // The ordinal failures print nothing. Only the two array readers warn, which is why exactly two
  // lines are expected.
  for (const Case& c : cases) EXPECT_EQ(c.read(*mol, c.payload), c.code) << c.payload.size();
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Warning: size of partial charge array appears to be corrupt");
  EXPECT_EQ(lines[1], "Warning: size of coordinate array appears to be corrupt");
}

TEST_F(MolRecords, AtomDataOrdinalsCountAtomsWithoutData) {
  auto mol = FromSmiles("CCO");
  // Only atom 2 carries data, so the first ordinal written is 2, not 0. The ordinals count atoms
  // that have no data too.
  mol->GetAtom(KxHasIdx<KxAtomBase>(2))->SetData<int>(KxSystem::KxGetTagId("n"), 1);
  const std::string record = WriteWith<KxMolAtomPODWriteFxn>(*mol, handler_);
  ASSERT_FALSE(record.empty());
  EXPECT_EQ(record[0], 12);                               // "KxAtomPOD"
  EXPECT_EQ(static_cast<unsigned char>(PayloadOf(record)[0]), 0x82);  // ordinal 2
}

TEST_F(MolRecords, StringListsOfNamesAndTypes) {
  auto mol = FromSmiles("CCO");
  mol->GetAtom(KxHasIdx<KxAtomBase>(2))->SetName("OX");
  // Atoms without a name still take a slot, written as an empty string, so a name lines up with
  // its atom by position.
  EXPECT_EQ(PayloadOf(WriteWith<KxMolAtomNamesWriteFxn>(*mol, handler_)), std::string("\0\0OX\0", 5));
  // No atom has a type, so the types writer writes nothing at all.
  EXPECT_EQ(WriteWith<KxMolAtomTypesWriteFxn>(*mol, handler_), "");
  struct Case { std::string payload; const char* names; };
  const Case cases[] = {
      {std::string("a\0b\0", 4), "a b -"},        // fewer strings than atoms
      {std::string("a\0b\0c\0d\0", 8), "a b c"},  // more: ignored
      {std::string("a\0bc", 4), "a bc -"},        // no final NUL: ends with the payload
      {"", "- - -"},
  };
  for (const Case& c : cases) {
    auto m = FromSmiles("CCO");
    ASSERT_EQ(ReadWith<KxMolAtomNamesReadFxn>(*m, c.payload, handler_), KxSystem::KxBSuccess);
    std::string names;
    std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(m->GetAtoms());
    for (; it->IsValid(); it->Next())
      names += std::string(names.empty() ? "" : " ") + (*it->Current().GetName() ? it->Current().GetName() : "-");
    EXPECT_EQ(names, c.names) << c.payload.size();
  }
}

TEST_F(MolRecords, NumberArraysSwapOnForeignMarkers) {
  auto mol = FromSmiles("C");
  // The value bytes are reversed from native order after this mark, so the reader has to swap them
  // back to get 0.25.
  std::string charge = "!";  // foreign mark
  const float value = 0.25f;
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  std::reverse(bytes, bytes + 4);
  charge.append(bytes, 4);
  ASSERT_EQ(ReadWith<KxMolPartialChargeReadFxn>(*mol, charge, handler_), KxSystem::KxBSuccess);
  EXPECT_FLOAT_EQ(static_cast<float>(mol->GetAtom(KxHasIdx<KxAtomBase>(0))->GetPartialCharge()), 0.25f);
  // A five-byte payload, one marker byte and four value bytes, sets the single atom's integer type
  // to 7.
  ASSERT_EQ(ReadWith<KxMolAtomIntTypeReadFxn>(*mol, std::string("\x00\x00\x00\x00\x07", 5), handler_),
            KxSystem::KxBSuccess);
  EXPECT_EQ(mol->GetAtom(KxHasIdx<KxAtomBase>(0))->GetIntType(), 7u);
}

TEST_F(MolRecords, IntegerTypesOnlyWithTheirWriteBits) {
  auto mol = FromSmiles("CC");
  mol->SetDimension(3);
  mol->GetAtom(KxHasIdx<KxAtomBase>(0))->SetIntType(4);
  mol->GetBond(KxHasIdx<KxBondBase>(0))->SetIntType(9);
  // With the default set-up, integer types are never written, even when set.
  EXPECT_EQ(SubRecordTags(Write(*mol)), "KxMolCT");
  KxSystem::KxBinaryIOHandler withTypes;
  // Registers with these flavor strings, a set-up that does write integer-type records for atoms
  // and bonds.
  KxSystem::KxBRegisterChemFunctorsByFlavor(withTypes, "0000F87E", "0000FE7E");
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *mol, withTypes));
  const std::string record(out.Bytes());
  EXPECT_EQ(SubRecordTags(record), "KxMolCT KxMolAtomIntType KxMolBondIntType");
  auto back = NewMol();
  ASSERT_EQ(Read(record, *back), KxSystem::KxBSuccess);  // read by the default set-up
  EXPECT_EQ(back->GetAtom(KxHasIdx<KxAtomBase>(0))->GetIntType(), 4u);
  EXPECT_EQ(back->GetBond(KxHasIdx<KxBondBase>(0))->GetIntType(), 9u);
}

// A byte read past the end of its payload is 0xFF, a foreign marker.
TEST_F(MolRecords, DimensionLengthAndEnergyLengthChecked) {
  auto mol = FromSmiles("C");
  // A dimension payload of two bytes is refused, and so is an energy payload of three bytes after
  // its mark. One dimension byte is accepted.
  EXPECT_EQ(ReadWith<KxMolDimensionReadFxn>(*mol, std::string("\x02\x02", 2), handler_), KxSystem::KxBIncorrectSize);
  EXPECT_EQ(ReadWith<KxMolEnergyReadFxn>(*mol, "?abc", handler_), KxSystem::KxBIncorrectSize);
  EXPECT_EQ(ReadWith<KxMolDimensionReadFxn>(*mol, std::string("\x02", 1), handler_), KxSystem::KxBSuccess);
  EXPECT_EQ(mol->GetDimension(), 2u);
}

TEST_F(MolRecords, SDDataEntries) {
  auto mol = FromSmiles("C");
  KxAddSDData(*mol, "KxMolTitle", "x");  // a predefined name goes out as its id byte
  KxAddSDData(*mol, "e", "");
  EXPECT_EQ(PayloadOf(WriteWith<KxMolSDDataWriteFxn>(*mol, handler_)), std::string("\x19\x81x\x00\x81" "e\x80", 7));
  auto back = FromSmiles("C");
  // Reading appends SD entries and does not replace them. The old "e" stays next to the two read,
  // which is why three pairs are counted.
  KxAddSDData(*back, "e", "old");
  ASSERT_EQ(ReadWith<KxMolSDDataReadFxn>(*back, std::string("\x19\x81x\x00\x81" "e\x80", 7), handler_),
            KxSystem::KxBSuccess);
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxSDDataPair>> pairs(KxGetSDDataPairs(*back));
  int count = 0;
  for (; pairs->IsValid(); pairs->Next()) ++count;
  EXPECT_EQ(count, 3);
  // The value claims five bytes but only two remain, so the entry is refused as the wrong size.
  EXPECT_EQ(ReadWith<KxMolSDDataReadFxn>(*back, std::string("\x00\x81x\x85" "ab", 6), handler_),
            KxSystem::KxBIncorrectSize);
  // A name that cannot be read as a tag gives KxBReadTagFailed, not a size error.
  EXPECT_EQ(ReadWith<KxMolSDDataReadFxn>(*back, std::string("\x00\x80", 2), handler_), KxSystem::KxBReadTagFailed);
}

// Residues, the three annotations, a rotor, a style list, groups and a
// reaction travel in their places and come back; a second write gives the
// same bytes.
TEST_F(MolRecords, EveryKindOfSubRecordRoundTrips) {
  auto mol = FromSmiles("CC(=O)NC");
  const auto atoms = records_detail::AtomsInOrder(*mol);
  const auto bonds = records_detail::BondsInOrder(*mol);
  KxResidue r;
  r.name = "ACE";
  r.chain_id = "B";
  r.hetero = true;
  KxAtomSetResidue(*atoms[1], r);
  KxAddSDData(*mol, "MW", "73.09");
  const uint32_t pdb = KxSystem::KxGetTagId("PDBTagData"), cif = KxSystem::KxGetTagId("CIFBlockTagData");
  KxAddSDData(*mol, KxSystem::KxGetTagId("REMARK"), "   1 x", pdb);
  KxSetSDData(*mol, cif, "data_t\n", cif);
  // The rotor is stored as the end atom's index, then the begin atom's index. The round trip must
  // keep that order.
  const std::pair<unsigned, unsigned> rotor{bonds[2]->GetEnd()->GetIdx(), bonds[2]->GetBgn()->GetIdx()};
  bonds[2]->SetData(KxSystem::KxGetTagId("__rotorTag__"), rotor);
  const std::string styles = R"({"stylelist":[{"atomstyle":"stick"}]})";
  ASSERT_TRUE(KxStyleListFromJSONText(*mol, styles, false));
  mol->NewGroup(KxGroupType::Abs, {atoms[0], atoms[1]}, {bonds[0]})->SetData<int>(KxSystem::KxGetTagId("g"), 3);
  mol->SetRxn(true);
  atoms[3]->SetRxnRole(1);

  const std::string first = Write(*mol);
  // All three SD annotations, the plain one, the PDB one and the CIF one, appear as separate
  // sub-records, in the order the writer fixes.
  EXPECT_EQ(SubRecordTags(first),
            "KxMolCT KxMolResidueV3 KxMolResidueV2 KxMolSDData KxMolPDBData KxMolCIFBlock KxMolDimension KxMolRotor "
            "KxStyleList2 KxGroup KxGroupPOD KxMolRxnComponent");
  auto back = NewMol();
  ASSERT_EQ(Read(first, *back), KxSystem::KxBSuccess);
  EXPECT_EQ(Write(*back), first);
  const auto got = records_detail::AtomsInOrder(*back);
  EXPECT_EQ(KxAtomGetResidue(*got[1]).name, "ACE");
  EXPECT_EQ(KxAtomGetResidue(*got[1]).chain_id, "B");
  // Atom 0 was given no residue, so it comes back with the residue name "UNL".
  EXPECT_EQ(KxAtomGetResidue(*got[0]).name, "UNL");
  EXPECT_EQ(KxGetSDData(*back, KxSystem::KxGetTagId("MW"), KxSDDataTag()), "73.09");
  EXPECT_EQ(KxGetSDData(*back, KxSystem::KxGetTagId("REMARK"), pdb), "   1 x");
  EXPECT_EQ(KxGetSDData(*back, cif, cif), "data_t\n");
  const auto gotBonds = records_detail::BondsInOrder(*back);
  EXPECT_EQ((gotBonds[2]->GetData<std::pair<unsigned, unsigned>>(KxSystem::KxGetTagId("__rotorTag__"))), rotor);
  EXPECT_EQ(KxStyleListToJSONText(*back), styles);
  ASSERT_EQ(back->NumGroups(), 1u);
  std::unique_ptr<KxSystem::KxIterBase<KxGroupBase>> group(back->GetGroups());
  EXPECT_EQ(group->Current().NumAtoms(), 2u);
  EXPECT_EQ(group->Current().GetData<int>(KxSystem::KxGetTagId("g")), 3);
  EXPECT_TRUE(back->IsRxn());
  EXPECT_EQ(got[3]->GetRxnRole(), 1u);
}

// A compressed multi-conformer payload that does not decode whole fails the
// record instead of reading as a truncated molecule.
TEST_F(MolRecords, DamagedCompressedMultiConformerRecordFails) {
  std::string packed;
  ASSERT_TRUE(KxPlatform::KxCompressBuffer(packed, "\x0a\x83\x13\x81\x80", 5, "zstd"));
  // Cutting three bytes off the end of the compressed stream leaves a payload that cannot decode
  // whole.
  packed.resize(packed.size() - 3);
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
  KxPlatform::kxisstream in;
  in.open(packed.data(), packed.size(), false);
  KxMCMolBaseReadFxn reader("zstdKxMCMolBase");
  // Captures stderr only to keep the decoder's warnings out of the test output.
  kxtest::StderrCapture quiet;
  EXPECT_EQ(reader.Read(in, *mc, packed.size(), handler_), KxSystem::KxBIncorrectSize);
}

// A payload inflating past what its size justifies is refused at that
// point, without inflating the rest: here a sub-record head claiming 4 GB
// followed by 20 MiB of zeros that pack into a few kilobytes.
TEST_F(MolRecords, CompressedPayloadStopsAtWhatItsSizeJustifies) {
  std::string plain = "\x0a\x7f\x7f\x7f\x7f\x8f";  // "KxMolBase", 4294967295 bytes
  // Adds 20 MiB of zeros (20971520 bytes). This is more than the 16777216-byte limit in the
  // warning, yet it packs very small.
  plain.resize(plain.size() + (size_t{20} << 20), '\0');
  // Each reader tag is paired with the compression method its prefix names.
  for (const auto& [tag, method] : {std::pair{"zstdKxMCMolBase", "zstd"}, std::pair{"zKxMCMolBase", "gz"}}) {
    std::string packed;
    ASSERT_TRUE(KxPlatform::KxCompressBuffer(packed, plain.data(), plain.size(), method));
    // Keeps the packed input below 1 MiB, so it is the packed size that cannot justify 4 GB.
    ASSERT_LT(packed.size(), size_t{1} << 20) << method;
    std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(1));
    KxPlatform::kxisstream in;
    in.open(packed.data(), packed.size(), false);
    KxMCMolBaseReadFxn reader(tag);
    kxtest::StderrCapture err;
    EXPECT_EQ(reader.Read(in, *mc, packed.size(), handler_), KxSystem::KxBIncorrectSize) << method;
    EXPECT_EQ(err.CountStartingWith("Warning: KxMCMolBase record inflates past 16777216 bytes"), 1) << method;
  }
}

// A record that inflates past 16 MiB reads whole when its compressed size
// justifies it, the window its frame asks for included.
TEST(CompressedMCRecords, LargeRecordReadsWhole) {
  auto mol = std::unique_ptr<KxMCMolBase>(KxNewMCMolBase(*FromSmiles("CCO"), 1));
  std::mt19937 rng(3);
  std::string big(size_t{20} << 20, '\0');
  for (char& c : big) c = static_cast<char>('a' + rng() % 16);  // packs to about a half
  mol->SetData<std::string>("big", big);
  KxSystem::KxBinaryIOHandler handler;
  KxSystem::KxBRegisterChemFunctors(handler, true, true);
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMCMolBase>(out.Stream(), *mol, handler));
  const std::string record(out.Bytes());
  // The inflate bound of the compressed size is above 20 MiB, so this record's size justifies its
  // inflated length.
  ASSERT_GT(KxPlatform::KxInflateBound(record.size()), big.size());
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(1));
  KxPlatform::kxisstream in;
  in.open(record.data(), record.size(), false);
  ASSERT_EQ(KxSystem::KxBReadObject<KxMCMolBase>(in, *back, handler), KxSystem::KxBSuccess);
  EXPECT_TRUE(back->GetData<std::string>(KxSystem::KxGetTagId("big")) == big);
}

// Many like conformers pack to almost nothing: the coordinate record's
// own count accounts for its size, whatever the ratio, once the graph has
// said how many atoms there are. Only that: a count that does not fit the
// record's length, a second coordinate record, or like bytes of any other
// record, is held to what the packed size justifies, and refused there.
TEST(CompressedMCRecords, CoordinateCountsAccountForLikeConformers) {
  auto mol = std::unique_ptr<KxMCMolBase>(KxNewMCMolBase(*FromSmiles("CCCCCCCCCCCCCCCCCCCC"), 1));
  std::vector<double> xyz(3 * mol->NumAtoms());
  for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.37 * static_cast<double>(i);
  // With the conformer made when the molecule is built, there are 75001 conformers. This is the
  // count checked after a successful read.
  for (int k = 0; k < 75000; ++k) mol->NewConf(xyz.data());  // 18 MB of float coordinates
  KxSystem::KxBinaryIOHandler plainHandler;
  KxSystem::KxBRegisterChemFunctors(plainHandler, false, false);
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMCMolBase>(out.Stream(), *mol, plainHandler));
  // The compound record's payload: the graph record, then the coordinates.
  const std::string payload = PayloadOf(std::string(out.Bytes()));
  uint64_t graph = 0, coords = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  // Each scan sets its out-value to the length of one whole record, head included. That lets the
  // next scan start right after it.
  ASSERT_EQ(KxSystem::KxBScanRecordHead(bytes, payload.size(), graph), KxSystem::KxBHead::Whole);
  ASSERT_EQ(KxSystem::KxBScanRecordHead(bytes + graph, payload.size() - graph, coords), KxSystem::KxBHead::Whole);
  ASSERT_EQ(payload[graph], '\x10');  // "KxMCMolCartConf"
  // The coordinate record alone is larger than 16 MiB, so only its own count can let it through.
  ASSERT_GT(coords, uint64_t{16} << 20);
  const std::string record = payload.substr(graph, coords);
  // count (three bytes), active ordinal 0 (one), order mark (one)
  const size_t count_at = record.size() - static_cast<size_t>(uint64_t{75001} * 20 * 12) - 5;
  std::string miscounted = record;
  ++miscounted[count_at];  // 75002: still three bytes long
  // Makes sure the last byte of the three-byte count still has its 0x80 bit after the increment.
  ASSERT_EQ(static_cast<unsigned char>(miscounted[count_at + 2]) & 0x80, 0x80);
  struct Case {
    const char* name;
    std::string plain;
    bool reads;
  };
  const std::string head = payload.substr(0, graph);
  KxSystem::KxBScratchOut more;
  // 17 MiB of 'x' bytes, under a made-up tag. Like the conformers, they pack small but are not
  // justified by any coordinate count.
  ASSERT_TRUE(KxSystem::KxBWriteRecord(more.Stream(), "LikeBytes", std::string(size_t{17} << 20, 'x')));
  const std::vector<Case> cases = {
      {"as written", payload, true},
      {"count one more than the blocks", head + miscounted, false},
      {"a second coordinate record", payload + record, false},
      {"like bytes beyond the count", payload + std::string(more.Bytes()), false},
      {"like bytes before the count", head + std::string(more.Bytes()) + record, false},
  };
  for (const auto& [tag, method] : {std::pair{"zstdKxMCMolBase", "zstd"}, std::pair{"zKxMCMolBase", "gz"}}) {
    for (const Case& c : cases) {
      std::string packed;
      ASSERT_TRUE(KxPlatform::KxCompressBuffer(packed, c.plain.data(), c.plain.size(), method));
      ASSERT_LT(packed.size(), size_t{1} << 20) << method;
      std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(1));
      KxPlatform::kxisstream in;
      in.open(packed.data(), packed.size(), false);
      KxMCMolBaseReadFxn reader(tag);
      kxtest::StderrCapture err;
      const KxBReturn got = reader.Read(in, *back, packed.size(), plainHandler);
      // Only "as written" may read. Each other case must fail.
      EXPECT_EQ(got == KxSystem::KxBSuccess, c.reads) << method << ": " << c.name;
      // The writer asks the same of what it is about to write.
      EXPECT_EQ(KxMCMolPayloadInflatesWithin(c.plain, packed.size(), 20), c.reads) << method << ": " << c.name;
      // A refused case prints the inflate warning exactly once, and a case that reads prints none.
      EXPECT_EQ(err.CountStartingWith("Warning: KxMCMolBase record inflates past "), c.reads ? 0 : 1)
          << method << ": " << c.name;
      if (c.reads) {
        EXPECT_EQ(back->NumConfs(), 75001u) << method;
      }
    }
  }
}

// Every cut and every flipped byte of compressed multi-conformer records
// (Cartesian and torsion conformers) reads to a clean code; a cut one never
// reads as a whole molecule.
TEST(CompressedMCRecords, CutAndFlippedBytesFailCleanly) {
  auto cartesian = std::unique_ptr<KxMCMolBase>(KxNewMCMolBase(*FromSmiles("CC(=O)OC1CCCCC1N"), 1));
  std::vector<double> xyz(3 * cartesian->NumAtoms());
  for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.37 * static_cast<double>(i);
  cartesian->NewConf(xyz.data());
  auto torsions = kxtest_records::Rotamers(5, {1, 2}, {{0, {0.5, 0.0}}, {0, {-1.0, 3.14159}}});
  for (const bool zstd : {false, true}) {
    KxSystem::KxBinaryIOHandler handler;
    // The outer loop runs the same checks with the zstd flag off and then on.
    KxSystem::KxBRegisterChemFunctors(handler, true, zstd);
    for (const KxMCMolBase* mol : {cartesian.get(), torsions.get()}) {
      KxSystem::KxBScratchOut out;
      ASSERT_TRUE(KxSystem::KxBWriteObject<KxMCMolBase>(out.Stream(), *mol, handler));
      const std::string record(out.Bytes());
      const auto read = [&handler](const std::string& bytes) {
        std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(1));
        KxPlatform::kxisstream in;
        in.open(bytes.data(), bytes.size(), false);
        return KxSystem::KxBReadObject<KxMCMolBase>(in, *back, handler);
      };
      kxtest::StderrCapture quiet;
      ASSERT_EQ(read(record), KxSystem::KxBSuccess);
      // Every cut shorter than the whole record must fail, so no prefix passes for a complete
      // molecule.
      for (size_t n = 1; n < record.size(); ++n) EXPECT_NE(read(record.substr(0, n)), KxSystem::KxBSuccess) << n;
      for (size_t i = 0; i < record.size(); ++i) {
        std::string flipped = record;
        flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
        // A flipped byte can leave a record that still reads, so the result is not compared. Each
        // read only has to return.
        read(flipped);
      }
    }
  }
}

}  // namespace
