#pragma once
// Torsion records with Huffman-coded values: "KxConfTorsionCompressed"
// (float), "KxConfTorsionDoubleCompressed" and
// "KxConfTorsionHalfFloatCompressed". Payload: the conformer count N, one
// dictionary holding every distinct reference index and angle (as values of
// the record's type), the code stream (per conformer its reference index,
// then one angle per rotor), and the active ordinal when it is not 0.
//
// A writer writes nothing (true) when some conformer lacks torsion data, a
// reference index exceeds 2048, the angles or references do not fit the
// molecule, or coding would not make the values strictly smaller; the next
// candidate then stands in. Readers check the count against the payload,
// refuse decoded reference indices that are not whole numbers in 0..2048
// (7), and never leave the molecule without a conformer.
#include "chem/records/torsion_records.h"

namespace KxChem {

template <class V, bool Keep>
class KxMCMolConfTorsionsCompressedReadFxnT : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolConfTorsionsCompressedReadFxnT* CreateCopy() const override {
    return new KxMCMolConfTorsionsCompressedReadFxnT;
  }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
template <class V>
class KxMCMolConfTorsionsCompressedWriteFxnT final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolConfTorsionsCompressedWriteFxnT* CreateCopy() const override {
    return new KxMCMolConfTorsionsCompressedWriteFxnT;
  }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

using KxMCMolConfTorsionsCompressedReadFxn = KxMCMolConfTorsionsCompressedReadFxnT<float, true>;
using KxMCMolConfTorsionsDefaultCompressedReadFxn = KxMCMolConfTorsionsCompressedReadFxnT<float, false>;
using KxMCMolConfTorsionsDoubleCompressedReadFxn = KxMCMolConfTorsionsCompressedReadFxnT<double, true>;
using KxMCMolConfTorsionsDoubleDefaultCompressedReadFxn = KxMCMolConfTorsionsCompressedReadFxnT<double, false>;
using KxMCMolConfTorsionsHalfFloatCompressedReadFxn =
    KxMCMolConfTorsionsCompressedReadFxnT<KxPlatform::KxHalfFloat, true>;
using KxMCMolConfTorsionsHalfFloatDefaultCompressedReadFxn =
    KxMCMolConfTorsionsCompressedReadFxnT<KxPlatform::KxHalfFloat, false>;
using KxMCMolConfTorsionsCompressedWriteFxn = KxMCMolConfTorsionsCompressedWriteFxnT<float>;
using KxMCMolConfTorsionsDoubleCompressedWriteFxn = KxMCMolConfTorsionsCompressedWriteFxnT<double>;
using KxMCMolConfTorsionsHalfFloatCompressedWriteFxn = KxMCMolConfTorsionsCompressedWriteFxnT<KxPlatform::KxHalfFloat>;

}  // namespace KxChem
