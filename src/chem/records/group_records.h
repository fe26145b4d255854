#pragma once
// The group records: "KxGroup" holds the type and the members of every
// written group, "KxGroupPOD" the generic data of those that have any.
//
// A group is written when it is not deleted, has a live member, and its type
// has a name ("abs", "or", "and", "comp", "user"). Members are named by
// their place in the molecule's atom and bond walks, so a molecule with
// deleted atoms is written compactly.
//
// "KxGroup" body: group count (32-bit form), order flag 1, then per group:
// type name (counted), atom count and that many 4-byte atom numbers, bond
// count and that many bond numbers.
// "KxGroupPOD" body: entry count, then per group with data: its number among
// the written groups, the data length (64-bit form) and the data in the
// "KxBasePOD" payload form. Written, as the single byte 0x80, also when no
// group has data.
//
// The multi-conformer forms write one record per conformer that has groups,
// its place in the conformer walk (32-bit form) in front of the body; every
// conformer is looked at, whichever one is active.
//
// Readers: 0 for length 0, count 0 or all read; 4 for a payload used up
// early, an unknown type name, a member count or number out of range, a
// group that cannot be made, or a data entry naming no group; 1 for a
// conformer number without a conformer or a data entry naming a group
// without a named type; otherwise the generic-data reader's code. Groups
// and data read before a failure stay.
#include "chem/records/mol_records.h"

namespace KxChem {

class KxMolKxGroupBaseReadFxn final : public KxMolRecordReadFxn<KxMolKxGroupBaseReadFxn> {
 public:
  const char* GetTagName() const override;
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
// Nothing for a multi-conformer molecule or one without atoms or groups.
class KxMolKxGroupBaseWriteFxn final : public KxMolRecordWriteFxn<KxMolKxGroupBaseWriteFxn> {
 public:
  const char* GetTagName() const override;
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolKxGroupPODReadFxn final : public KxMolRecordReadFxn<KxMolKxGroupPODReadFxn> {
 public:
  const char* GetTagName() const override;
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolKxGroupPODWriteFxn final : public KxMolRecordWriteFxn<KxMolKxGroupPODWriteFxn> {
 public:
  const char* GetTagName() const override;
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

class KxMCMolKxGroupBaseReadFxn final : public KxMolRecordReadFxn<KxMCMolKxGroupBaseReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
// False, nothing written after that point, when a conformer reports larger
// index bounds than its molecule.
class KxMCMolKxGroupBaseWriteFxn final : public KxMolRecordWriteFxn<KxMCMolKxGroupBaseWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolKxGroupPODReadFxn final : public KxMolRecordReadFxn<KxMCMolKxGroupPODReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolKxGroupPODWriteFxn final : public KxMolRecordWriteFxn<KxMCMolKxGroupPODWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override;
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
