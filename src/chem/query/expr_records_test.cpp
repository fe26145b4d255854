/*
 * Tests for the binary expression and bit-vector records: exact bytes of small records, round
 * trips through writer then reader, cut and hostile payloads, the writers' refusals, the
 * query-molecule expression pair and bit vectors. The ExprRecords fixture owns a handler with the
 * functors registered. Its Write expects success and returns the bytes. Its Read checks the return
 * code it is given and hands back ownership of whatever tree was built, or null. Hand-built inputs
 * start with kExprTag or kBitsTag, the bytes the writers here emit before each payload.
 */
#include "chem/query/expr_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chem/molecule/query_mol.h"
#include "system/bit_vector.h"
#include "test_support.h"

namespace KxChem {
namespace {

using KxPlatform::kxisstream;
using KxPlatform::kxosstream;
using KxSystem::KxBitVector;
using Expr = std::unique_ptr<KxExprBase>;

// Each value is cast to char, so 0xFF gives the byte 0xFF.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
const std::string kExprTag = Bytes({0, 0x8A}) + "KxExprBase";
const std::string kBitsTag = Bytes({0, 0x8B}) + "KxBitVector";

class ExprRecords : public testing::Test {
 protected:
  ExprRecords() { KxRegisterExprRecordFunctors(handler_); }
  std::string Write(const KxExprBase& e) {
    kxosstream out;
    EXPECT_TRUE(KxSystem::KxBinaryWriteObject(out, e, handler_));
    return out.str();
  }
  // want is the expected return code; the tree, possibly null, is returned whatever the code.
  Expr Read(const std::string& bytes, KxBReturn want = KxSystem::KxBSuccess) {
    kxisstream in;
    in.open(bytes);
    KxExprBase* e = nullptr;
    EXPECT_EQ(KxSystem::KxBinaryReadObject(in, e, handler_), want);
    return Expr(e);
  }
  KxSystem::KxBinaryIOHandler handler_;
};

TEST_F(ExprRecords, ByteExamplesAndRoundTrips) {
  // Charge -1 is stored as its low 8 bits, 0xFF, after the type byte 11; reading those bytes gives
  // -1 back.
  EXPECT_EQ(Write(KxChargeExpr(-1)), kExprTag + Bytes({0x82, 11, 0xFF}));
  Expr charge = Read(kExprTag + Bytes({0x82, 11, 0xFF}));
  ASSERT_TRUE(charge);
  EXPECT_EQ(static_cast<const KxChargeExpr&>(*charge).GetValue(), -1);

  const KxAndExpr tree(new KxElementExpr(6), new KxHCountExpr(1, 1));
  Expr back = Read(Write(tree));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetType(), KxExprType::And);
  const auto& a = static_cast<const KxAndExpr&>(*back);
  EXPECT_EQ(static_cast<const KxElementExpr*>(a.GetLeft())->GetAtomicNum(), 6u);
  EXPECT_EQ(static_cast<const KxHCountExpr*>(a.GetRight())->GetMin(), 1);
  EXPECT_EQ(static_cast<const KxHCountExpr*>(a.GetRight())->GetMax(), 1);

  kxtest::StderrCapture cap;
  // Mass 258 is 0x102, so only the byte 2 is kept, with one warning.
  EXPECT_EQ(Write(KxMassExpr(258)), kExprTag + Bytes({0x82, 8, 2}));
  EXPECT_EQ(cap.CountStartingWith("Warning: expression value 258 does not fit"), 1);
  // A range with -1 as maximum keeps only its minimum, so it reads back as 1..1 and warns once.
  Expr open = Read(Write(KxHCountExpr(1, -1)));
  EXPECT_EQ(static_cast<const KxHCountExpr&>(*open).GetMax(), 1);
  EXPECT_EQ(cap.CountStartingWith("Warning: hydrogen count range 1..-1"), 1);
  // Heavy degree is read back as a KxDegreeExpr with the same value.
  Expr heavy = Read(Write(KxHvyDegreeExpr(3)));
  ASSERT_NE(dynamic_cast<const KxDegreeExpr*>(heavy.get()), nullptr);
  EXPECT_EQ(static_cast<const KxDegreeExpr&>(*heavy).GetValue(), 3u);

  Expr text = Read(Write(KxStringTypeExpr("C.ar")));
  EXPECT_EQ(static_cast<const KxStringTypeExpr&>(*text).GetStringType(), "C.ar");
  // 0x01020304 has four distinct bytes, so any change of byte order would show.
  Expr word = Read(Write(KxIntTypeExpr(0x01020304u)));
  EXPECT_EQ(static_cast<const KxIntTypeExpr&>(*word).GetIntType(), 0x01020304u);
  // A word stored in the other byte order (order flag 0) is reversed.
  Expr swapped = Read(kExprTag + Bytes({0x86, 27, 0, 1, 2, 3, 4}));
  EXPECT_EQ(static_cast<const KxIntTypeExpr&>(*swapped).GetIntType(), 0x01020304u);
  Expr notRing = Read(Write(KxNotExpr(new KxRingExpr(true))));
  ASSERT_EQ(notRing->GetType(), KxExprType::Not);
}

TEST_F(ExprRecords, CutAndHostileRecords) {
  // A field byte missing at the end reads as all bits set.
  Expr element = Read(kExprTag + Bytes({0x81, 5}));
  // For element this gives 0xFFFFFFFF; below, the hydrogen count gets -1 as both bounds and
  // aromatic gets true.
  EXPECT_EQ(static_cast<const KxElementExpr&>(*element).GetAtomicNum(), 0xFFFFFFFFu);
  Expr count = Read(kExprTag + Bytes({0x81, 9}));
  EXPECT_EQ(static_cast<const KxHCountExpr&>(*count).GetMin(), -1);
  EXPECT_EQ(static_cast<const KxHCountExpr&>(*count).GetMax(), -1);
  EXPECT_TRUE(static_cast<const KxAromaticExpr&>(*Read(kExprTag + Bytes({0x81, 7}))).GetAromatic());
  // Unknown codes and missing operands build nothing.
  EXPECT_FALSE(Read(kExprTag + Bytes({0x81, 44})));
  // Both reads still return KxBSuccess, Read's default, only with no tree.
  EXPECT_FALSE(Read(kExprTag + Bytes({0x81, 1})));
  // A text longer than its payload.
  EXPECT_FALSE(Read(kExprTag + Bytes({0x84, 28, 0x85, 'a', 'b'}), KxSystem::KxBIncorrectSize));
  // A recursive expression has no record: a warning and a failed record.
  kxtest::StderrCapture cap;
  // Unlike an unknown code, the recursive code returns KxBCheckFailed as well as the warning.
  EXPECT_FALSE(Read(kExprTag + Bytes({0x81, 21}), KxSystem::KxBCheckFailed));
  EXPECT_EQ(cap.CountStartingWith("Warning: Recurs not implemented yet, dammit!"), 1);
  // Nesting deeper than the format allows stops with a failure.
  std::string nested = kExprTag + Bytes({0x81, 4});
  // Wraps the innermost record 100 times, each level a payload of the byte 3 then the record
  // below, with its length written by KxBWriteDataLength64 after the tag.
  for (int k = 0; k < 100; ++k) {
    std::string payload = Bytes({3}) + nested;
    kxosstream len;
    KxSystem::KxBWriteDataLength64(len, payload.size());
    nested = kExprTag + len.str() + payload;
  }
  // The outer read still returns KxBSuccess, as Read's default expects, but no tree is built.
  EXPECT_FALSE(Read(nested));
}

// An And whose right operand has no record is refused whole, with no bytes of its left operand;
// each of the three refusals warns once and out stays empty.
TEST_F(ExprRecords, WritersRefuseWhatTheyCannotStore) {
  kxtest::StderrCapture cap;
  kxosstream out;
  auto write = [&](const KxExprBase& e) { return KxSystem::KxBinaryWriteObject(out, e, handler_); };
  EXPECT_FALSE(write(KxElemMinDegreeExpr(6, 2)));
  EXPECT_FALSE(write(KxAndExpr(new KxElementExpr(6), new KxRingElemExpr(6, true))));
  EXPECT_FALSE(write(KxRecursExpr(nullptr)));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(cap.CountStartingWith("Warning: attempt to write unknown expression to KxBinary file"), 3);
}

// Writing needs an expression on every atom and bond: at the first write atom b has none, at the
// second the bond has none; the first refusal writes nothing.
TEST_F(ExprRecords, QueryMoleculeExpressions) {
  KxQueryMolecule q;
  KxAtomBase* a = q.NewAtom(6);
  KxAtomBase* b = q.NewAtom(8);
  q.NewBond(a, b, 1);
  static_cast<KxQAtomBase*>(a)->SetExpr(KxElementExpr(6));
  KxQMolExprWriteFxn writer;
  kxosstream out;
  {
    kxtest::StderrCapture cap;
    EXPECT_FALSE(writer.Write(out, q, handler_));
    EXPECT_EQ(cap.CountStartingWith("Warning: unable to write KxQMolBase -- missing atom expression"), 1);
    EXPECT_EQ(out.str(), "");
  }
  static_cast<KxQAtomBase*>(b)->SetExpr(KxElementExpr(8));
  {
    kxtest::StderrCapture cap;
    EXPECT_FALSE(writer.Write(out, q, handler_));
    EXPECT_EQ(cap.CountStartingWith("Warning: unable to write KxQMolBase -- mising bond expression"), 1);
  }
  KxBondBase* bond = nullptr;
  {
    std::unique_ptr<KxIterBase<KxBondBase>> it(q.GetBonds());
    bond = it->CurrentPtr();
  }
  static_cast<KxQBondBase*>(bond)->SetExpr(KxBondOrderExpr(1));
  ASSERT_TRUE(writer.Write(out, q, handler_));

  // The reader is added only here because KxRegisterExprRecordFunctors leaves the query-molecule
  // pair out.
  handler_.AddReader(KxQMolExprReadFxn(), false);
  KxQueryMolecule copy;
  copy.CopyFrom(static_cast<const KxMolBase&>(q));
  kxisstream in;
  in.open(out.str());
  EXPECT_EQ(KxSystem::KxBinaryReadObject(in, static_cast<KxQMolBase&>(copy), handler_), KxSystem::KxBSuccess);
  std::unique_ptr<KxIterBase<KxQAtomBase>> atoms(copy.GetQAtoms());
  EXPECT_EQ(atoms->Current().GetExpr()->GetType(), KxExprType::Element);
  std::unique_ptr<KxIterBase<KxQBondBase>> bonds(copy.GetQBonds());
  EXPECT_EQ(bonds->Current().GetExpr()->GetType(), KxExprType::BondOrder);

  // Fewer records than atoms: the atoms covered keep what they got, then 4.
  KxQueryMolecule three;
  three.CopyFrom(static_cast<const KxMolBase&>(q));
  // Three atoms and one bond need four records, but only one element-9 record follows the tag.
  three.NewAtom(7);
  std::string oneAtom = Write(KxElementExpr(9));
  kxosstream len;
  KxSystem::KxBWriteDataLength64(len, oneAtom.size());
  kxisstream short_in;
  short_in.open(Bytes({0, 0x8B}) + "KxQMolExprs" + len.str() + oneAtom);
  EXPECT_EQ(KxSystem::KxBinaryReadObject(short_in, static_cast<KxQMolBase&>(three), handler_),
            KxSystem::KxBIncorrectSize);
  std::unique_ptr<KxIterBase<KxQAtomBase>> first(three.GetQAtoms());
  EXPECT_EQ(static_cast<const KxElementExpr*>(first->Current().GetExpr())->GetAtomicNum(), 9u);
}

// 33 bits need two 32-bit words. The count is big-endian 0,0,0,0x21; bit 0 sets 0x01 in the first
// word byte, bit 9 sets 0x02 in the second, and bit 32 sets 0x01 in the first byte of the second
// word, so each word's bytes run low to high.
TEST_F(ExprRecords, BitVectors) {
  KxBitVector bits(33);
  bits.SetBit(0);
  bits.SetBit(9);
  bits.SetBit(32);
  kxosstream out;
  ASSERT_TRUE(KxSystem::KxBinaryWriteObject(out, bits, handler_));
  EXPECT_EQ(out.str(), kBitsTag + Bytes({0x8C, 0, 0, 0, 0x21, 0x01, 0x02, 0, 0, 0x01, 0, 0, 0}));
  KxBitVector back;
  kxisstream in;
  in.open(out.str());
  ASSERT_EQ(KxSystem::KxBinaryReadObject(in, back, handler_), KxSystem::KxBSuccess);
  EXPECT_TRUE(back == bits);

  kxosstream empty;
  // An empty vector is only a zero count; reading it into a five-bit vector resizes that vector to
  // zero bits.
  ASSERT_TRUE(KxSystem::KxBinaryWriteObject(empty, KxBitVector(0), handler_));
  EXPECT_EQ(empty.str(), kBitsTag + Bytes({0x84, 0, 0, 0, 0}));
  KxBitVector none(5);
  kxisstream in0;
  in0.open(empty.str());
  ASSERT_EQ(KxSystem::KxBinaryReadObject(in0, none, handler_), KxSystem::KxBSuccess);
  EXPECT_EQ(none.GetSize(), 0u);

  // A count of 2^31 or more, or words shorter than the count needs: a
  // warning or a failure, the vector unchanged, nothing allocated for it.
  kxtest::StderrCapture cap;
  // Count exactly 2^31, count 2^31-1 with one word, and count 64 with two word bytes; only the
  // first warns, the others fail on short words.
  for (const std::string& payload : {Bytes({0x88, 0x80, 0, 0, 0, 1, 2, 3, 4}), Bytes({0x88, 0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}),
                                     Bytes({0x86, 0, 0, 0, 0x40, 1, 2})}) {
    KxBitVector kept(3);
    kept.SetBit(1);
    kxisstream bad;
    bad.open(kBitsTag + payload);
    EXPECT_EQ(KxSystem::KxBinaryReadObject(bad, kept, handler_), KxSystem::KxBIncorrectSize);
    EXPECT_EQ(kept.GetSize(), 3u);
    EXPECT_TRUE(kept.IsSet(1));
  }
  EXPECT_EQ(cap.CountStartingWith("Warning: Max size for an KxBitVector is INT_MAX"), 1);
}

}  // namespace
}  // namespace KxChem
