/*
 * Round-trip tests for the conformer records. Each test builds a multi-conformer molecule with
 * Conformers, writes it through the handler's molecule writer and reads it back into a fresh
 * molecule with KxBReadObject. SubRecord and SubRecordTags look inside the outer record's payload
 * to check which sub-records were written and their exact bytes, while ReadWith feeds one payload
 * to a single reader to test damaged or mismatched input. CoordsOf and ActiveOrdinalOf compare
 * conformers by their position, since a read recreates them in conformer order. The fixture
 * registers the chem functors on its handler before any Write or Read uses it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/records/conf_records.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::PayloadOf;
using kxtest_records::SubRecordTags;

// A molecule of `smiles` with `n` conformers of storage `type`; conformer c
// has atom a at (c + a/10, -a, 0.25 c).
std::unique_ptr<KxMCMolBase> Conformers(const std::string& smiles, unsigned type, unsigned n) {
  // The graph supplies the atoms; the multi-conformer copy takes storage `type` and is emptied so
  // that only the conformers made below remain.
  auto graph = FromSmiles(smiles);
  std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(*graph, type));
  // Removes whatever conformers the factory made, so `n` is the exact count afterwards; n = 0
  // leaves the molecule with none.
  mol->ClearConfs();
  // One x, y, z triple per atom index, reused for each conformer; NewConf takes it in index order.
  std::vector<double> xyz(3 * size_t{mol->GetMaxAtomIdx()});
  for (unsigned c = 0; c < n; ++c) {
    for (size_t a = 0; a < mol->GetMaxAtomIdx(); ++a) {
      // For atom 1 of conformer 2 this gives (2.1, -1, 0.5), so every conformer and atom differs
      // and a misplaced block would show.
      xyz[3 * a] = c + a / 10.0;
      xyz[3 * a + 1] = -static_cast<double>(a);
      xyz[3 * a + 2] = 0.25 * c;
    }
    mol->NewConf(xyz.data());
  }
  return mol;
}

std::vector<std::vector<double>> CoordsOf(const KxMCMolBase& mol) {
  std::vector<std::vector<double>> all;
  // Conformers come in stored order, the order the Cartesian record writes and a read recreates.
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) {
    std::vector<double> xyz(3 * size_t{mol.GetMaxAtomIdx()});
    it->Current().GetCoords(xyz.data());
    all.push_back(xyz);
  }
  return all;
}

unsigned ActiveOrdinalOf(const KxMCMolBase& mol) {
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (unsigned i = 0; it->IsValid(); it->Next(), ++i)
    if (it->CurrentPtr() == mol.GetActive()) return i;
  // ~0u when no conformer is the active one, e.g. with no conformers at all, so it never equals a
  // real ordinal.
  return ~0u;
}

class ConfRecords : public testing::Test {
 protected:
  // Without this registration the handler has no reader or writer for the molecule's sub-records.
  ConfRecords() { KxSystem::KxBRegisterChemFunctors(handler_, false, false); }

  std::string Write(const KxMCMolBase& mol, bool gzip = false, bool zstd = false) {
    // gzip and zstd select the compressed forms of the molecule record.
    std::unique_ptr<KxSystem::KxCollectWriteFxn<KxMCMolBase>> writer(KxSystem::KxBMakeMCMolWriter(gzip, zstd, false));
    KxSystem::KxBScratchOut out;
    EXPECT_TRUE(writer->Write(out.Stream(), mol, handler_));
    return std::string(out.Bytes());
  }
  KxBReturn Read(const std::string& bytes, KxMCMolBase& mol) {
    KxPlatform::kxisstream in;
    in.open(bytes.data(), bytes.size(), false);
    // Reads one whole record, dispatching on its tag through the handler.
    return KxSystem::KxBReadObject<KxMCMolBase>(in, mol, handler_);
  }
  // The one sub-record of `record` tagged `tag`, whole.
  static std::string SubRecord(const std::string& record, const char* tag) {
    // Only the outer payload holds the sub-records; each is a tag, a length and that many bytes.
    const std::string payload = PayloadOf(record);
    KxPlatform::kxisstream in;
    in.open(payload.data(), payload.size(), false);
    char name[1024];
    uint8_t id = 0;
    while (!in.Exhausted()) {
      // Offset before the tag, so the returned string includes tag and length and PayloadOf can
      // unwrap it.
      const size_t at = static_cast<size_t>(in.tell());
      // An unreadable tag ends the walk, as does running out of payload; then "" is returned.
      if (!KxSystem::KxBReadTag(in, name, id)) break;
      uint64_t n = 0;
      KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, n);
      // Skipping by the length moves to the next sub-record without parsing this one.
      in.skip(static_cast<int64_t>(n));
      if (std::string(name) == tag) return payload.substr(at, static_cast<size_t>(in.tell()) - at);
    }
    return "";
  }
  KxSystem::KxBinaryIOHandler handler_;
};

TEST_F(ConfRecords, FloatConformersWriteTwoSubRecordsAndReadBackExactly) {
  auto mol = Conformers("CO", KxMCMolBaseType::Float, 3);
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol->GetConfs());
  // Moving one step makes the second conformer, ordinal 1, the active one.
  it->Next();
  mol->SetActive(it->CurrentPtr());
  const std::string bytes = Write(*mol);
  // Float storage with no energies, dimensions or conformer data writes only the graph record and
  // the float Cartesian record.
  EXPECT_EQ(SubRecordTags(bytes), "KxMolBase KxMCMolCartConf");
  const std::string cart = PayloadOf(SubRecord(bytes, "KxMCMolCartConf"));
  // 3 header bytes plus 3 conformers x 2 atoms x 3 floats x 4 bytes: 3 + 72 = 75.
  ASSERT_EQ(cart.size(), 75u);
  // Count, active ordinal and order mark, each one byte here.
  EXPECT_EQ(cart.substr(0, 3), "\x83\x81\x3F");

  // The fresh molecule has no atoms; the graph record comes first and supplies them before the
  // Cartesian record places coordinates.
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(bytes, *back), KxSystem::KxBSuccess);
  EXPECT_EQ(back->NumAtoms(), 2u);
  EXPECT_EQ(CoordsOf(*back), CoordsOf(*mol));
  EXPECT_EQ(ActiveOrdinalOf(*back), 1u);
  // Writing what was read gives the same bytes, so nothing is lost or reordered.
  EXPECT_EQ(Write(*back), bytes);

  // With conformer 0 deleted and the former third one active, the active
  // ordinal is 1 of 2.
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> again(mol->GetConfs());
  // Conformer 0; the two Next calls reach ordinal 2, which becomes active before conformer 0 is
  // deleted.
  KxConfBase* first = again->CurrentPtr();
  again->Next();
  again->Next();
  mol->SetActive(again->CurrentPtr());
  // Deleting conformer 0 moves the active one from ordinal 2 to ordinal 1, which the writer
  // records.
  mol->DeleteConf(first);
  std::unique_ptr<KxMCMolBase> fewer(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(Write(*mol), *fewer), KxSystem::KxBSuccess);
  EXPECT_EQ(fewer->NumConfs(), 2u);
  EXPECT_EQ(ActiveOrdinalOf(*fewer), 1u);
}

TEST_F(ConfRecords, DoubleAndHalfFloatMoleculesTakeTheirOwnRecords) {
  // Coordinate code 2 selects the double record.
  auto dbl = Conformers("CCO", KxMCMolBaseType::Double, 2);
  const std::string dbytes = Write(*dbl);
  EXPECT_EQ(SubRecordTags(dbytes), "KxMolBase KxMCMolCartConfDouble");
  std::unique_ptr<KxMCMolBase> dback(KxNewMCMolBase(KxMCMolBaseType::Double));
  ASSERT_EQ(Read(dbytes, *dback), KxSystem::KxBSuccess);
  EXPECT_EQ(CoordsOf(*dback), CoordsOf(*dbl));

  // Coordinate code 4 selects the half-float record, whose order mark is 0x01 rather than "?".
  auto half = Conformers("CCO", KxMCMolBaseType::Half, 2);
  const std::string hbytes = Write(*half);
  EXPECT_EQ(SubRecordTags(hbytes), "KxMolBase KxMCMolCartConfHalfFloat");
  const std::string hpayload = PayloadOf(SubRecord(hbytes, "KxMCMolCartConfHalfFloat"));
  EXPECT_EQ(hpayload[2], '\x01');
  // A float molecule reads the half-float record too; values come back rounded to half precision.
  std::unique_ptr<KxMCMolBase> hback(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(hbytes, *hback), KxSystem::KxBSuccess);
  // Exact reference values come from double storage, since the half-stored originals are already
  // rounded.
  const auto want = CoordsOf(*Conformers("CCO", KxMCMolBaseType::Double, 2));
  const auto got = CoordsOf(*hback);
  ASSERT_EQ(got.size(), want.size());
  // Relative tolerance: for a coordinate of 2.2 the allowance is 1e-3 x 3.2 = 0.0032.
  for (size_t c = 0; c < got.size(); ++c)
    for (size_t i = 0; i < got[c].size(); ++i) EXPECT_NEAR(got[c][i], want[c][i], 1e-3 * (1 + std::fabs(want[c][i])));

  // A reader seeing "?" in place of 0x01 reverses the two bytes of each value.
  std::string swapped = hpayload;
  swapped[2] = '?';
  // Values start at byte 3, after count, ordinal and mark; each two-byte half value gets its bytes
  // exchanged.
  for (size_t i = 3; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  // A lone Cartesian record needs atoms already present, so this target is built from the graph.
  std::unique_ptr<KxMCMolBase> sback(KxNewMCMolBase(*FromSmiles("CCO"), KxMCMolBaseType::Float));
  EXPECT_EQ(kxtest_records::ReadWith<KxMCMolCartConfHalfFloatReadFxn>(*sback, swapped, handler_), KxSystem::KxBSuccess);
  EXPECT_EQ(CoordsOf(*sback), got);
}

TEST_F(ConfRecords, PlainGzipAndZstdFormsReadBackToOneMolecule) {
  auto mol = Conformers("c1ccccc1O", KxMCMolBaseType::Float, 4);
  const std::string plain = Write(*mol);
  const std::string gz = Write(*mol, true, false);
  const std::string zstd = Write(*mol, false, true);
  // Each compressed form begins with its own leading byte, distinct from the plain record.
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 34u);
  EXPECT_EQ(static_cast<unsigned char>(zstd[0]), 55u);
  for (const std::string* form : {&plain, &gz, &zstd}) {
    std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
    ASSERT_EQ(Read(*form, *back), KxSystem::KxBSuccess);
    EXPECT_EQ(CoordsOf(*back), CoordsOf(*mol));
    // Every form is written back uncompressed, because Write defaults to neither gzip nor zstd,
    // and matches the plain bytes.
    EXPECT_EQ(Write(*back), plain);
  }
}

TEST_F(ConfRecords, EnergiesDimensionsAndConformerDataTravelPerConformer) {
  auto mol = Conformers("CC", KxMCMolBaseType::Float, 3);
  std::vector<KxConfBase*> confs;
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol->GetConfs());
  for (; it->IsValid(); it->Next()) confs.push_back(it->CurrentPtr());
  // All energies are 0 and all dimensions 3 here, so the writers leave out those records.
  const std::string none = Write(*mol);
  EXPECT_EQ(SubRecordTags(none), "KxMolBase KxMCMolCartConf");

  // One non-zero energy, one dimension other than 3 and one title are each enough to bring their
  // own extra record.
  confs[1]->SetEnergy(1.5);
  confs[2]->SetDimension(2);
  confs[1]->SetTitle("second");
  const std::string bytes = Write(*mol);
  // The extra records follow the Cartesian record in this fixed order.
  EXPECT_EQ(SubRecordTags(bytes), "KxMolBase KxMCMolCartConf KxConfPOD KxConfEnergy KxConfDimension");
  const std::string energy = PayloadOf(SubRecord(bytes, "KxConfEnergy"));
  // 0x01, four count bytes, "?" and three float energies: 1 + 4 + 1 + 12 = 18.
  ASSERT_EQ(energy.size(), 18u);
  EXPECT_EQ(energy.substr(0, 6), std::string("\x01\x03\x00\x00\x00?", 6));
  // One dimension byte per conformer, in conformer order.
  EXPECT_EQ(PayloadOf(SubRecord(bytes, "KxConfDimension")), "\x03\x03\x02");
  // Only conformer 1 has a title, so it alone gets a conformer-data record.
  EXPECT_EQ(PayloadOf(SubRecord(bytes, "KxConfPOD"))[0], '\x81');  // ordinal 1

  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(bytes, *back), KxSystem::KxBSuccess);
  std::vector<KxConfBase*> got;
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> bit(back->GetConfs());
  for (; bit->IsValid(); bit->Next()) got.push_back(bit->CurrentPtr());
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1]->GetEnergy(), 1.5);
  // A conformer without a stored energy reads back as 0.
  EXPECT_EQ(got[0]->GetEnergy(), 0.0);
  EXPECT_EQ(got[2]->GetDimension(), 2u);
  EXPECT_EQ(std::string(got[1]->GetTitle()), "second");
  EXPECT_FALSE(got[0]->HasTitle());
  EXPECT_EQ(Write(*back), bytes);

  // Counts that do not match the conformers change nothing.
  EXPECT_EQ(kxtest_records::ReadWith<KxMCMolConfDimensionReadFxn>(*back, "\x02\x02", handler_),
            KxSystem::KxBIncorrectSize);
  // Conformer 0 keeps its 3: two dimension bytes against three conformers were refused before any
  // byte was applied.
  EXPECT_EQ(got[0]->GetDimension(), 3u);
  EXPECT_EQ(kxtest_records::ReadWith<KxMCMolConfEnergyReadFxn>(*back, std::string("\x01\x02\x00\x00\x00?", 6) + std::string(8, '\x11'),
                                                              handler_),
            KxSystem::KxBIncorrectSize);
  // Conformer 1 keeps 1.5: a count of 2 against three conformers refuses the record even though
  // its 8 bytes hold two floats.
  EXPECT_EQ(got[1]->GetEnergy(), 1.5);
}

TEST_F(ConfRecords, DamagedCartesianRecords) {
  auto mol = Conformers("CO", KxMCMolBaseType::Float, 2);
  const std::string cart = PayloadOf(SubRecord(Write(*mol), "KxMCMolCartConf"));

  // No atoms to place the coordinates on: 1, conformers untouched.
  std::unique_ptr<KxMCMolBase> empty(KxNewMCMolBase(KxMCMolBaseType::Float));
  // Whatever conformers the factory gave the atomless molecule must survive the refused read.
  const unsigned before = empty->NumConfs();
  EXPECT_EQ(kxtest_records::ReadWith<KxMCMolCartConfReadFxn>(*empty, cart, handler_), KxSystem::KxBNoParentClass);
  EXPECT_EQ(empty->NumConfs(), before);

  // Blocks read before the damage stay: the extra-block case keeps both full blocks, a cut last
  // block keeps the first, and with no mark or no block the reader still leaves one conformer.
  const struct {
    const char* what;
    std::string payload;
    unsigned confs;
  } cases[] = {
      {"one block more than the count", "\x81" + cart.substr(1), 2},
      {"last block cut short", cart.substr(0, cart.size() - 5), 1},
      {"no mark byte", cart.substr(0, 2), 1},
      {"no block at all", cart.substr(0, 3), 1},
  };
  for (const auto& c : cases) {
    // A fresh molecule with atoms per case, so no earlier failure leaks into the next.
    std::unique_ptr<KxMCMolBase> target(KxNewMCMolBase(*FromSmiles("CO"), KxMCMolBaseType::Float));
    EXPECT_EQ(kxtest_records::ReadWith<KxMCMolCartConfReadFxn>(*target, c.payload, handler_), KxSystem::KxBIncorrectSize)
        << c.what;
    EXPECT_EQ(target->NumConfs(), c.confs) << c.what;
    // Even a failed read leaves an active conformer.
    EXPECT_NE(target->GetActive(), nullptr) << c.what;
  }
}

TEST_F(ConfRecords, UnknownSubRecordsAreKeptAndWrittenBackLast) {
  auto mol = Conformers("CC", KxMCMolBaseType::Float, 2);
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol->GetConfs());
  // A non-zero energy on conformer 0 makes the writer add the energy record, used below as the
  // splice point.
  it->CurrentPtr()->SetEnergy(-3.0);
  const std::string bytes = Write(*mol);
  const std::string payload = PayloadOf(bytes);
  const std::string energy = SubRecord(bytes, "KxConfEnergy");
  // The unknown record is inserted directly before the energy record inside the outer payload.
  const size_t at = payload.find(energy);
  ASSERT_NE(at, std::string::npos);
  std::string unknown;
  {
    KxSystem::KxBScratchOut out;
    // A record whose tag no registered functor reads, with payload "abc".
    ASSERT_TRUE(KxSystem::KxBWriteRecord(out.Stream(), "MysteryRecord", "abc"));
    unknown = std::string(out.Bytes());
  }
  std::string spliced_payload = payload.substr(0, at) + unknown + payload.substr(at);
  std::string spliced;
  {
    KxSystem::KxBScratchOut out;
    // Rewraps the spliced payload under the outer tag, so its length covers the added record.
    ASSERT_TRUE(KxSystem::KxBWriteRecord(out.Stream(), "KxMCMolBase", spliced_payload));
    spliced = std::string(out.Bytes());
  }
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(spliced, *back), KxSystem::KxBSuccess);
  const std::string again = Write(*back);
  // The unknown record survives and is written after all known records rather than where it was
  // read.
  EXPECT_EQ(SubRecordTags(again), "KxMolBase KxMCMolCartConf KxConfEnergy MysteryRecord");
}

TEST_F(ConfRecords, GraphRecordReadIntoMultiConformerMoleculeFillsTheActiveConformer) {
  auto graph = FromSmiles("CO");
  // Two atoms, x, y, z each.
  std::vector<float> xyz = {1, 2, 3, 4, 5, 6};
  graph->SetCoords(xyz.data());
  KxSystem::KxBScratchOut out;
  // Written as a plain graph-molecule record, not a multi-conformer one.
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *graph, handler_));
  const std::string bytes(out.Bytes());
  std::unique_ptr<KxMCMolBase> mc(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(bytes, *mc), KxSystem::KxBSuccess);
  EXPECT_EQ(mc->NumAtoms(), 2u);
  ASSERT_NE(mc->GetActive(), nullptr);
  float got[6] = {};
  // The molecule's coordinates are those of its active conformer, where the graph record's
  // coordinates landed.
  mc->GetCoords(got);
  EXPECT_EQ(std::vector<float>(got, got + 6), xyz);
}

// The writers leave dimension 3 implicit; a multi-conformer molecule without
// atoms has no conformer-coordinate record to restore it, so its molecule
// record must stand for 3 on its own, as a graph-molecule record does.
TEST_F(ConfRecords, MoleculeRecordWithoutDimensionGivesDimensionThree) {
  // Wraps a payload as one tagged record.
  auto record = [](const char* tag, const std::string& payload) {
    KxSystem::KxBScratchOut out;
    EXPECT_TRUE(KxSystem::KxBWriteRecord(out.Stream(), tag, payload));
    return std::string(out.Bytes());
  };
  // A graph record holding only a title, so nothing in it sets a dimension.
  const std::string graph = record("KxMolBase", record("KxMolTitle", "t"));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"compound record", record("KxMCMolBase", graph)},
      {"compound record without a graph record", record("KxMCMolBase", record("MysteryRecord", "abc"))},
      {"graph record", graph},
      {"graph record within a graph record", record("KxMolBase", graph)},
  };
  for (const auto& c : cases) {
    std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(KxMCMolBaseType::Float));
    // No case carries a dimension or coordinate record, yet each must come out with 3.
    ASSERT_EQ(Read(c.bytes, *mol), KxSystem::KxBSuccess) << c.what;
    EXPECT_EQ(mol->GetDimension(), 3u) << c.what;
  }

  // A compressed compound record that decompresses to nothing (a zstd frame
  // of no bytes) leaves the molecule it is read into as it was.
  {
    std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(KxMCMolBaseType::Float));
    mol->SetDimension(2);
    const std::string empty("\x28\xb5\x2f\xfd\x20\x00\x01\x00\x00", 9);
    ASSERT_EQ(Read(record("zstdKxMCMolBase", empty), *mol), KxSystem::KxBSuccess);
    // The dimension set before the read stays, since nothing was decoded into the molecule.
    EXPECT_EQ(mol->GetDimension(), 2u);
  }

  // Whatever dimension it has, such a molecule reads back as it was and
  // writes the same bytes again, with a graph record (for its title) or
  // without one (only a conformer energy to tell).
  for (const bool titled : {true, false})
    for (const unsigned dim : {0u, 2u, 3u}) {
      std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(KxMCMolBaseType::Float));
      // A title forces a graph record; an energy on the active conformer forces an energy record
      // with no graph record.
      if (titled) mol->SetTitle("t");
      else mol->GetActive()->SetEnergy(1.5);
      // Dimensions 0 and 2 must be carried explicitly, while 3 is the default the cases above rely
      // on.
      mol->SetDimension(dim);
      const std::string bytes = Write(*mol);
      std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Float));
      ASSERT_EQ(Read(bytes, *back), KxSystem::KxBSuccess) << titled << dim;
      EXPECT_EQ(back->GetDimension(), dim) << titled;
      EXPECT_EQ(Write(*back), bytes) << titled << dim;
    }

  // Atoms without coordinates: no coordinate record sets the dimension either.
  auto graph3d = FromSmiles("CO");
  // No coordinates are set, so the writer puts out only the connection-table record.
  graph3d->SetDimension(3);
  std::unique_ptr<KxMCMolBase> atoms(KxNewMCMolBase(KxMCMolBaseType::Float));
  KxSystem::KxBScratchOut out;
  ASSERT_TRUE(KxSystem::KxBWriteObject<KxMolBase>(out.Stream(), *graph3d, handler_));
  // Only "KxMolCT": no coordinate record is there to carry dimension 3.
  ASSERT_EQ(SubRecordTags(std::string(out.Bytes())), "KxMolCT");
  ASSERT_EQ(Read(std::string(out.Bytes()), *atoms), KxSystem::KxBSuccess);
  EXPECT_EQ(atoms->GetDimension(), 3u);
}

}  // namespace
