#pragma once
// Conformers stored as rotor offsets: a few reference conformers kept on the
// molecule ("KxMCMolRotorCart", an array of float, double or half-float
// values, GetMaxAtomIdx x 3 per reference conformer), rotor bonds marked
// "__rotorTag__" (fixed atom index, moving atom index), and per conformer a
// KxConfTorsion: its reference conformer and one angle per rotor. A
// conformer is rebuilt by copying its reference conformer and turning each
// rotor's moving side by its angle, rotor after rotor.
//
// Records "KxConfTorsion" (float angles), "KxConfTorsionDouble" and
// "KxConfTorsionHalfFloat": an order mark ("?", 0x01 for half floats), the
// conformer count N, per conformer its reference index and R angles, then
// the active ordinal when it is not 0. R is not stored: the reader takes it
// from the molecule's rotors.
#include <cstdint>
#include <vector>

#include "chem/records/mol_records.h"
#include "system/binary_io_iface.h"
#include "system/type_hash.h"

namespace KxChem {

// Rotor-offset data of one conformer.
struct KxConfTorsion {
  std::vector<double> torsions;  // radians, rotor order
  uint32_t reference = 0xFFFFFFFFu;  // unset
  bool operator==(const KxConfTorsion&) const = default;
};

// One rotor: the atom that stays, the atom whose side turns, and the atoms
// of that side. -1 when the bond names an atom the molecule lacks.
struct KxRotorOffsetRotor {
  int32_t first = -1;
  int32_t second = -1;
  std::vector<uint32_t> moving;
};

uint32_t KxGetConfTorsionTag();
uint32_t KxGetRotorTag();
const char* KxMCMolRotorCartTagName();
const char* KxRotorTagName();

// Appends the molecule's rotors in bond order; returns the list's length.
unsigned KxGetRotorOffsetTorsions(std::vector<KxRotorOffsetRotor>& out, const KxMCMolBase& mol);
// Turns the rotor's moving atoms in `xyz` (3 doubles per atom index) by
// `angle` radians, right-handed about the axis from the first atom to the
// second. 0, NaN and infinite angles and coinciding rotor atoms move nothing.
void KxApplyRotorTorsion(const KxRotorOffsetRotor& rotor, double* xyz, double angle);
// Removes every "KxConfTorsion", "KxMCMolRotorCart" and "__rotorTag__" item.
bool KxClearRotorOffsetData(KxMCMolBase& mol);

// Torsion records in precision T. `keep` readers leave the rotor-offset data
// and a KxConfTorsion on each conformer; the Default ones remove all of it
// after decoding, whatever the result. Writers write nothing (true) when some
// conformer lacks torsion data, and also when the angles or reference
// indices do not fit the molecule's rotors and reference conformers, so that
// the Cartesian record stands in; they fail without usable reference
// coordinates or with differing angle counts.
template <class T, bool Keep>
class KxMCMolConfTorsionsReadFxnT : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolConfTorsionsReadFxnT* CreateCopy() const override { return new KxMCMolConfTorsionsReadFxnT; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
template <class T>
class KxMCMolConfTorsionsWriteFxnT final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolConfTorsionsWriteFxnT* CreateCopy() const override { return new KxMCMolConfTorsionsWriteFxnT; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

using KxMCMolConfTorsionsReadFxn = KxMCMolConfTorsionsReadFxnT<float, true>;
using KxMCMolConfTorsionsDefaultReadFxn = KxMCMolConfTorsionsReadFxnT<float, false>;
using KxMCMolConfTorsionsDoubleReadFxn = KxMCMolConfTorsionsReadFxnT<double, true>;
using KxMCMolConfTorsionsDoubleDefaultReadFxn = KxMCMolConfTorsionsReadFxnT<double, false>;
using KxMCMolConfTorsionsHalfFloatReadFxn = KxMCMolConfTorsionsReadFxnT<KxPlatform::KxHalfFloat, true>;
using KxMCMolConfTorsionsHalfFloatDefaultReadFxn = KxMCMolConfTorsionsReadFxnT<KxPlatform::KxHalfFloat, false>;
using KxMCMolConfTorsionsWriteFxn = KxMCMolConfTorsionsWriteFxnT<float>;
using KxMCMolConfTorsionsDoubleWriteFxn = KxMCMolConfTorsionsWriteFxnT<double>;
using KxMCMolConfTorsionsHalfFloatWriteFxn = KxMCMolConfTorsionsWriteFxnT<KxPlatform::KxHalfFloat>;

}  // namespace KxChem

namespace KxSystem {
template <>
struct KxTypeHashOf<KxChem::KxConfTorsion> : KxTypeHashIs<KxTypeHashes::ConfTorsion> {};

bool KxHasRotorOffsetData(const KxBase& object);
bool KxIsRotorOffsetConverterValid(const KxRotorOffsetConverter& converter);
}  // namespace KxSystem
