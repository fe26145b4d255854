#pragma once
// The annotation records: SD pairs, PDB header records and the stored CIF
// data block, kept as tag-data holders ("SDTagData", "PDBTagData",
// "CIFBlockTagData") on molecules and on single conformers.
//
// Payload: entries back to back, each the item's tag name written as a
// record tag, the value's length (64-bit form) and the value. The conformer
// records put the conformer's number (32-bit form) in front. On reading, SD
// and PDB entries are appended as pairs; CIF entries are appended to the
// block text. Items whose tag has no name (or one the tag writer refuses)
// are left out on writing.
//
// Readers: 0 for length 0 or all entries read; 4 for a payload or value cut
// short; 6 for an unreadable or empty entry name; conformer readers 1 when
// the number names no conformer. Entries read before a failure stay.
// The SD molecule record is declared in mol_records.h.
#include "chem/records/mol_records.h"

namespace KxChem {

class KxMolPDBDataReadFxn final : public KxMolRecordReadFxn<KxMolPDBDataReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolPDBData"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolPDBDataWriteFxn final : public KxMolRecordWriteFxn<KxMolPDBDataWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolPDBData"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolCIFBlockReadFxn final : public KxMolRecordReadFxn<KxMolCIFBlockReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolCIFBlock"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolCIFBlockWriteFxn final : public KxMolRecordWriteFxn<KxMolCIFBlockWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolCIFBlock"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// Conformer forms: one record per conformer that has data of the kind,
// numbered by the conformer's place in the conformer walk.
class KxMCMolConfSDDataReadFxn final : public KxMolRecordReadFxn<KxMCMolConfSDDataReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfSDData"; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfSDDataWriteFxn final : public KxMolRecordWriteFxn<KxMCMolConfSDDataWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfSDData"; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfPDBDataReadFxn final : public KxMolRecordReadFxn<KxMCMolConfPDBDataReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfPDBData"; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfPDBDataWriteFxn final : public KxMolRecordWriteFxn<KxMCMolConfPDBDataWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfPDBData"; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfCIFBlockReadFxn final : public KxMolRecordReadFxn<KxMCMolConfCIFBlockReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfCIFBlock"; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolConfCIFBlockWriteFxn final : public KxMolRecordWriteFxn<KxMCMolConfCIFBlockWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfCIFBlock"; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
