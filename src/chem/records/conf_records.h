#pragma once
// The conformer records inside a multi-conformer molecule record, after its
// "KxMolBase" graph record:
//
//   "KxMCMolCartConf"          every conformer's x, y, z per atom as floats,
//   "KxMCMolCartConfDouble"    as doubles,
//   "KxMCMolCartConfHalfFloat" as half floats: count N, active ordinal A
//                              (length-encoded), an order mark ("?", or 0x01
//                              for half floats), then N blocks of n atoms x 3
//                              values in atom order;
//   "KxConfPOD"                one conformer's generic data after its ordinal;
//   "KxConfEnergy"             0x01, N as 4 bytes, "?", N float energies;
//   "KxConfDimension"          one dimension byte per conformer.
//
// Conformers are named by their ordinal in conformer order; a Cartesian read
// recreates them with the indices 0, 1, 2 ..., which the later records
// match. Writers write nothing when there is nothing to say (true) and never
// fail; readers give 1 for a molecule without atoms or a conformer that does
// not exist and 4 for short or mismatched payloads.
#include <cstdint>

#include "chem/records/mol_records.h"

namespace KxChem {

// Coordinates of all conformers in precision T (float, double, KxHalfFloat).
// The double and half-float writers act only for molecules whose coordinate
// code (KxGetMCMolCoordType) is 2 or 3, and 4; the float writer always.
// Reading replaces every conformer and always leaves at least one; the
// blocks read stay even when the count or a block is short (then 4).
template <class T>
class KxMCMolCartConfReadFxnT final : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolCartConfReadFxnT* CreateCopy() const override { return new KxMCMolCartConfReadFxnT; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
template <class T>
class KxMCMolCartConfWriteFxnT final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxMCMolCartConfWriteFxnT* CreateCopy() const override { return new KxMCMolCartConfWriteFxnT; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

using KxMCMolCartConfReadFxn = KxMCMolCartConfReadFxnT<float>;
using KxMCMolCartConfWriteFxn = KxMCMolCartConfWriteFxnT<float>;
using KxMCMolCartConfDoubleReadFxn = KxMCMolCartConfReadFxnT<double>;
using KxMCMolCartConfDoubleWriteFxn = KxMCMolCartConfWriteFxnT<double>;
using KxMCMolCartConfHalfFloatReadFxn = KxMCMolCartConfReadFxnT<KxPlatform::KxHalfFloat>;
using KxMCMolCartConfHalfFloatWriteFxn = KxMCMolCartConfWriteFxnT<KxPlatform::KxHalfFloat>;

// One "KxConfPOD" record per conformer that has generic data.
class KxMCMolConfPODWriteFxn final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfPOD"; }
  KxMCMolConfPODWriteFxn* CreateCopy() const override { return new KxMCMolConfPODWriteFxn; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// Energies, written only when one is not 0. Reading gives 4 (nothing
// changed) when the count is not the number of conformers or the payload
// is short.
class KxMCMolConfEnergyReadFxn final : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfEnergy"; }
  KxMCMolConfEnergyReadFxn* CreateCopy() const override { return new KxMCMolConfEnergyReadFxn; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfEnergyWriteFxn final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfEnergy"; }
  KxMCMolConfEnergyWriteFxn* CreateCopy() const override { return new KxMCMolConfEnergyWriteFxn; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// Dimensions, written only when one is not 3. A length other than the
// number of conformers gives 4 with nothing read.
class KxMCMolConfDimensionReadFxn final : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfDimension"; }
  KxMCMolConfDimensionReadFxn* CreateCopy() const override { return new KxMCMolConfDimensionReadFxn; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfDimensionWriteFxn final : public KxSystem::KxWriteFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfDimension"; }
  KxMCMolConfDimensionWriteFxn* CreateCopy() const override { return new KxMCMolConfDimensionWriteFxn; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolBase" read into a multi-conformer molecule: its sub-records go to
// the molecule's single-conformer readers, so coordinates, energy and
// dimension land on the active conformer. A molecule left without any
// conformer gets an empty one and the read ends with 7.
class KxMCMolBaseGroupReadFxn final : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolBase"; }
  KxMCMolBaseGroupReadFxn* CreateCopy() const override { return new KxMCMolBaseGroupReadFxn; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem

namespace KxSystem {
// Storage code of the active conformer's coordinates, else of the first
// conformer; 0 without conformers. 1 float, 2 double, 3 long double, 4 half.
uint32_t KxGetMCMolCoordType(const KxChem::KxMCMolBase& mol);
}  // namespace KxSystem
