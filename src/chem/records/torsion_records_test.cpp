/*
 * Tests rotor-offset torsion records, in which conformers are stored as a reference conformer
 * index plus one angle per rotor bond. Every test builds a pentane through Rotamers and writes it
 * with the default handler. It then reads the bytes back in one of two ways. With keeping_, the
 * torsion data stays on the conformers and rewrites to the same payload. With default_, the
 * conformers are rebuilt as plain Cartesian ones with the rotor data dropped. Further tests cover
 * the rotation helper, the reference-coordinate converter, the double and half-float record forms,
 * when the writer falls back to Cartesian records, and damaged payloads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "chem/records/records_internal.h"
#include "chem/records/records_test_util.h"
#include "chem/records/torsion_records.h"
#include "chem/records/torsion_test_util.h"
#include "system/bit_vector.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxSystem::KxBReturn;
using kxtest_records::FromSmiles;
using kxtest_records::PayloadOf;
using kxtest_records::SubRecordTags;

// Pentane with rotors on bonds 1-2 and 2-3.
std::unique_ptr<KxMCMolBase> Rotamers(const std::vector<kxtest_records::TorsionEntry>& confs,
                                      unsigned type = KxMCMolBaseType::Float, unsigned references = 1) {
  // Bond b joins atoms b and b + 1, and atom b + 1's side moves; each entry gives a conformer its
  // reference index and its angles.
  return kxtest_records::Rotamers(5, {1, 2}, confs, type, references);
}

std::vector<KxConfBase*> Confs(const KxMCMolBase& mol) { return kxtest_records::ConfsOf(mol); }

// Reads 15 doubles, which is 5 atoms × 3, so it only fits the pentane molecules built here.
std::vector<double> CoordsOf(const KxConfBase& conf) {
  std::vector<double> xyz(15);
  conf.GetCoords(xyz.data());
  return xyz;
}

// Returns the signed torsion a-b-c-d in radians from atan2, so the result lies in (-π, π].
double Dihedral(const std::vector<double>& x, int a, int b, int c, int d) {
  auto sub = [&](int i, int j, double* o) {
    for (int k = 0; k < 3; ++k) o[k] = x[3 * i + k] - x[3 * j + k];
  };
  auto cross = [](const double* p, const double* q, double* o) {
    o[0] = p[1] * q[2] - p[2] * q[1];
    o[1] = p[2] * q[0] - p[0] * q[2];
    o[2] = p[0] * q[1] - p[1] * q[0];
  };
  double b1[3], b2[3], b3[3], n1[3], n2[3], m[3];
  sub(b, a, b1);
  sub(c, b, b2);
  sub(d, c, b3);
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  const double len = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  cross(n1, n2, m);
  // y is |n1||n2|·sin φ, signed by the direction of b2, and xx is |n1||n2|·cos φ, so atan2 needs
  // no normalised normals.
  const double y = (m[0] * b2[0] + m[1] * b2[1] + m[2] * b2[2]) / len;
  const double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return std::atan2(y, xx);
}

class TorsionRecords : public testing::Test {
 protected:
  // Both handlers are registered before any test body runs. keeping_ uses the default chem flavor
  // with bit 8 also set, which makes torsion records read back as torsion data rather than
  // Cartesian conformers.
  TorsionRecords() {
    KxSystem::KxBRegisterChemFunctors(default_, false, false);
    kxtest_records::RegisterKeepingTorsions(keeping_);
  }
  // Always writes through default_. The optional ok receives the writer's own result, and the
  // bytes are returned even when that result is false.
  std::string Write(const KxMCMolBase& mol, bool* ok = nullptr) {
    std::unique_ptr<KxSystem::KxCollectWriteFxn<KxMCMolBase>> writer(KxSystem::KxBMakeMCMolWriter(false, false, false));
    KxSystem::KxBScratchOut out;
    const bool result = writer->Write(out.Stream(), mol, default_);
    if (ok) *ok = result;
    return std::string(out.Bytes());
  }
  // The handler passed in decides whether the torsion data survives the read.
  KxBReturn Read(const std::string& bytes, KxMCMolBase& mol, KxSystem::KxBinaryIOHandler& h) {
    KxPlatform::kxisstream in;
    in.open(bytes.data(), bytes.size(), false);
    return KxSystem::KxBReadObject<KxMCMolBase>(in, mol, h);
  }
  static std::string SecondSubRecord(const std::string& r) { return kxtest_records::SecondSubRecord(r); }
  KxSystem::KxBinaryIOHandler default_, keeping_;
};

// Atom 0 sits at the origin and atom 1 at (0,0,1), so the axis is +z. Angles of 0 and NaN leave
// the coordinates unchanged. A turn of π/2 moves atom 2 from (1,0,1) to (0,1,1), which is
// right-handed about +z. Atom 1 lies on the axis and keeps z = 1.
TEST(RotorOffsets, TurningARotorFollowsTheRightHandAboutFirstToSecond) {
  KxRotorOffsetRotor rotor;
  rotor.first = 0;
  rotor.second = 1;
  rotor.moving = {1, 2};
  std::vector<double> xyz = {0, 0, 0, 0, 0, 1, 1, 0, 1};
  KxApplyRotorTorsion(rotor, xyz.data(), 0.0);
  KxApplyRotorTorsion(rotor, xyz.data(), std::nan(""));
  EXPECT_EQ(xyz, (std::vector<double>{0, 0, 0, 0, 0, 1, 1, 0, 1}));
  KxApplyRotorTorsion(rotor, xyz.data(), M_PI / 2);
  EXPECT_NEAR(xyz[6], 0.0, 1e-12);
  EXPECT_NEAR(xyz[7], 1.0, 1e-12);
  EXPECT_NEAR(xyz[8], 1.0, 1e-12);
  EXPECT_EQ(xyz[5], 1.0);
}

// Only reference conformer 0 exists, so asking for index 1 fails. Adding a second set of 16 floats
// gives two sets, which is refused. Deleting by tag leaves no set, which is also refused. A single
// 16-float set is refused because 5 atoms need 15 values. Each refusal is checked through its
// logged message.
TEST(RotorOffsets, ConverterRefusesMissingDuplicateAndMisSizedReferences) {
  kxtest::StderrCapture err;
  auto mol = Rotamers({{0, {0.0, 0.0}}});
  {
    const auto converter = KxSystem::KxMakeRotorOffsetConverter(*mol);
    ASSERT_TRUE(KxSystem::KxIsRotorOffsetConverterValid(converter));
    EXPECT_EQ(converter.first->NumReferenceConfs(), 1u);
    EXPECT_EQ(converter.first->GetCoordType(), 1u);
    std::vector<double> xyz(15);
    EXPECT_FALSE(converter.first->GetReferenceConf(xyz.data(), 1));
  }
  const float extra[16] = {};
  mol->AddData(KxSystem::KxBaseDataTPtr<float*>(KxSystem::KxGetTagId("KxMCMolRotorCart"), extra, 16));
  EXPECT_FALSE(KxSystem::KxIsRotorOffsetConverterValid(KxSystem::KxMakeRotorOffsetConverter(*mol)));
  mol->DeleteData("KxMCMolRotorCart");
  EXPECT_FALSE(KxSystem::KxIsRotorOffsetConverterValid(KxSystem::KxMakeRotorOffsetConverter(*mol)));
  mol->AddData(KxSystem::KxBaseDataTPtr<float*>(KxSystem::KxGetTagId("KxMCMolRotorCart"), extra, 16));
  EXPECT_FALSE(KxSystem::KxIsRotorOffsetConverterValid(KxSystem::KxMakeRotorOffsetConverter(*mol)));
  const std::string text = err.Text();
  EXPECT_NE(text.find("Attempting to read a reference conformer that doesn't exist"), std::string::npos);
  EXPECT_NE(text.find("Multiple sets of reference coordinates for rotor offset compression."), std::string::npos);
  EXPECT_NE(text.find("No reference coordinates for rotor offset compression."), std::string::npos);
  EXPECT_NE(text.find("Incorrect number of reference coordinates (16)"), std::string::npos);
}

// All three conformers use reference 0. Making the third one active grows the payload from 29 to
// 30 bytes, and the kept read restores it as the active conformer.
TEST_F(TorsionRecords, RecordBytesAndTheRebuiltConformers) {
  auto mol = Rotamers({{0, {0.5, 0.0}}, {0, {0.0, 0.0}}, {0, {-1.0, 3.14159}}});
  const std::string bytes = Write(*mol);
  EXPECT_EQ(SubRecordTags(bytes), "KxMolBase KxConfTorsion");
  const std::string record = PayloadOf(SecondSubRecord(bytes));
  ASSERT_EQ(record.size(), 29u);
  EXPECT_EQ(record.substr(0, 3), "\x3F\x83\x80");
  EXPECT_EQ(record[11], '\x80');

  mol->SetActive(Confs(*mol)[2]);
  const std::string third = PayloadOf(SecondSubRecord(Write(*mol)));
  ASSERT_EQ(third.size(), 30u);
  EXPECT_EQ(third.back(), '\x82');

  // Kept: the same record comes back; the rotations are those stored.
  std::unique_ptr<KxMCMolBase> kept(KxNewMCMolBase(KxMCMolBaseType::Float));
  ASSERT_EQ(Read(Write(*mol), *kept, keeping_), KxSystem::KxBSuccess);
  const auto confs = Confs(*kept);
  ASSERT_EQ(confs.size(), 3u);
  EXPECT_EQ(kept->GetActive(), confs[2]);
  const std::vector<double> ref = CoordsOf(*confs[1]);
  // Atom 1 of the zigzag reference lies at x = 1.25 × 1. The second conformer has zero angles, so
  // it equals the reference.
  EXPECT_EQ(ref[3], 1.25);  // the reference conformer itself
  const std::vector<double> first = CoordsOf(*confs[0]);
  // std::remainder wraps the dihedral difference into [-π, π], so a change across ±π is not
  // reported as roughly 2π.
  const auto turn = [&](int a) { return std::remainder(Dihedral(first, a, a + 1, a + 2, a + 3) - Dihedral(ref, a, a + 1, a + 2, a + 3), 2 * M_PI); };
  // Rotor bond 1 joins atoms 1 and 2, so its 0.5 shows in dihedral 0-1-2-3, and the 0.0 of bond 2
  // shows in 1-2-3-4.
  EXPECT_NEAR(turn(0), 0.5, 1e-5);
  EXPECT_NEAR(turn(1), 0.0, 1e-5);
  // Atoms 0 and 1 lie on the fixed side, and atom 2 lies on the rotation axis, so the first 9
  // coordinates are unchanged.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(first[k], ref[k], 1e-6) << k;  // fixed side and rotor atoms stay
  EXPECT_EQ(confs[2]->GetData<KxConfTorsion>(KxGetConfTorsionTag()).torsions[0], -1.0);
  EXPECT_EQ(PayloadOf(SecondSubRecord(Write(*kept))), third);

  // Default: plain Cartesian conformers with no rotor data left.
  std::unique_ptr<KxMCMolBase> plain(KxNewMCMolBase(KxMCMolBaseType::Float));
  // The default read leaves no rotor tags, so a rewrite produces a Cartesian conformer record with
  // the same coordinates as the kept rebuild.
  ASSERT_EQ(Read(Write(*mol), *plain, default_), KxSystem::KxBSuccess);
  EXPECT_FALSE(plain->HasData("KxMCMolRotorCart"));
  EXPECT_FALSE(Confs(*plain)[0]->HasData(KxGetConfTorsionTag()));
  for (KxBondBase* b : records_detail::BondsInOrder(*plain)) EXPECT_FALSE(b->HasData(KxGetRotorTag()));
  EXPECT_EQ(SubRecordTags(Write(*plain)), "KxMolBase KxMCMolCartConf");
  EXPECT_EQ(CoordsOf(*Confs(*plain)[0]), first);
}

// The molecule's coordinate type picks the record tag. The half-float round trip is checked for
// exact equality, which holds because 0.25 and -0.5 are exact in half precision.
TEST_F(TorsionRecords, DoubleAndHalfFloatMoleculesTakeTheirForms) {
  auto dbl = Rotamers({{0, {0.25, -0.5}}}, KxMCMolBaseType::Double);
  EXPECT_EQ(SubRecordTags(Write(*dbl)), "KxMolBase KxConfTorsionDouble");
  auto half = Rotamers({{0, {0.25, -0.5}}}, KxMCMolBaseType::Half);
  const std::string bytes = Write(*half);
  EXPECT_EQ(SubRecordTags(bytes), "KxMolBase KxConfTorsionHalfFloat");
  EXPECT_EQ(PayloadOf(SecondSubRecord(bytes))[0], '\x01');
  std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(KxMCMolBaseType::Half));
  ASSERT_EQ(Read(bytes, *back, keeping_), KxSystem::KxBSuccess);
  EXPECT_EQ(Confs(*back)[0]->GetData<KxConfTorsion>(KxGetConfTorsionTag()).torsions,
            (std::vector<double>{0.25, -0.5}));
}

// The first molecule names reference 1 while only reference 0 is stored. The second gives one
// angle for two rotors. In both cases the writer still succeeds, using the Cartesian record.
TEST_F(TorsionRecords, WriterStepsAsideWhenTheDataDoesNotFitTheMolecule) {
  // A reference conformer that is not stored, and angles that do not match
  // the two rotors: the Cartesian record keeps the conformers.
  std::unique_ptr<KxMCMolBase> unfit[] = {Rotamers({{0, {0.1, 0.2}}, {1, {0.1, 0.2}}}), Rotamers({{0, {0.1}}})};
  for (const auto& mol : unfit) {
    bool ok = false;
    EXPECT_EQ(SubRecordTags(Write(*mol, &ok)), "KxMolBase KxMCMolCartConf");
    EXPECT_TRUE(ok);
  }
  // Differing counts fail the write; no rotors and no angles is a record.
  kxtest::StderrCapture err;
  bool ok = true;
  // Conformers with 2 and 1 angles make the write fail with a logged message, rather than falling
  // back.
  Write(*Rotamers({{0, {0.1, 0.2}}, {0, {0.1}}}), &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.Text().find("Corrupted KxConfTorsion data, number of torsions should be consistent"), std::string::npos);
  // There are two references, every rotor tag is removed and no conformer has angles, yet this
  // still writes a 4-byte torsion payload.
  auto rigid = Rotamers({{0, {}}, {1, {}}}, KxMCMolBaseType::Float, 2);
  for (KxBondBase* b : records_detail::BondsInOrder(*rigid)) b->DeleteData(KxGetRotorTag());
  const std::string bytes = Write(*rigid, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(PayloadOf(SecondSubRecord(bytes)), "\x3F\x82\x80\x81");
}

// Each case reads a bare payload into a fresh molecule that has two conformers. It checks the
// returned code and how many conformers remain: a corrupt-header failure leaves 1, and each size
// failure leaves 2.
TEST_F(TorsionRecords, DamagedPayloads) {
  auto mol = Rotamers({{0, {0.5, 0.0}}, {0, {0.0, 0.0}}});
  const std::string good = PayloadOf(SecondSubRecord(Write(*mol)));
  std::string missing = good;
  missing[11] = '\x81';  // second entry names reference conformer 1
  kxtest::StderrCapture err;
  const struct {
    const char* what;
    std::string payload;
    KxBReturn code;
    unsigned confs;
  } cases[] = {
      {"reference conformer not stored", missing, KxSystem::KxBCorruptHeader, 1},
      {"more entries than the payload holds", "\x3F\x8A" + good.substr(2), KxSystem::KxBIncorrectSize, 2},
      {"no conformers", std::string("\x3F\x80", 2), KxSystem::KxBIncorrectSize, 2},
      {"payload cut inside the last entry", good.substr(0, good.size() - 3), KxSystem::KxBIncorrectSize, 2},
  };
  for (const auto& c : cases) {
    auto target = Rotamers({{0, {0.0, 0.0}}, {0, {0.0, 0.0}}});
    // ReadWith passes the payload alone to the torsion read functor under keeping_, without the
    // compound record around it.
    EXPECT_EQ(kxtest_records::ReadWith<KxMCMolConfTorsionsReadFxn>(*target, c.payload, keeping_), c.code) << c.what;
    EXPECT_EQ(target->NumConfs(), c.confs) << c.what;
  }
  EXPECT_NE(err.Text().find("Attempting to read a reference conformer that doesn't exist"), std::string::npos);
}

}  // namespace
