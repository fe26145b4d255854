#pragma once
// The residue records of the graph-molecule record: one entry per atom, in
// the molecule's atom iteration order, holding the atom's residue record
// (chem/biopolymer/residue.h).
//
//   "KxMolResidue"    version 1, read only: one-character chain id
//   "KxMolResidueV2"  adds the sequence index and the chain and subchain ids
//                     as counted strings
//   "KxMolResidueV3"  adds the entity id
//
// Payload: the integer order flag 1, the float order mark '?', then the
// entries packed back to back. An entry is the residue name up to its first
// NUL plus one NUL, occupancy and B-factor (float32), residue, serial, model
// and fragment numbers and the secondary-structure code (int32), the
// alternate location; then by version the fields named above, the insertion
// code and the hetero byte.
//
// A molecule is written with V3 followed by V2, so that a reader knowing
// only V2 finds the residues. Reading stops with 0 at the first atom that
// already has a residue record, which makes the second record of such a
// pair a no-op. An id longer than 256 bytes is cut to 256 on writing (with
// a warning) so that what is written can always be read back.
#include "chem/records/mol_records.h"

namespace KxChem {

// Longest chain, subchain or entity id a residue record carries.
inline constexpr uint32_t kKxResidueIdMax = 256;

// Readers: 0 for length 0, when every atom got its entry (further entries
// are ignored) or at an atom that already has a residue; 4 for a payload
// short of its length or of one entry per atom, a length of 1, a name
// without its NUL, a field cut short or an id length above 256. Residues
// stored before a failure stay. Name bytes of 128 and above are accepted.
class KxMolResidueReadFxn final : public KxMolRecordReadFxn<KxMolResidueReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolResidue"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolResidueReadFxnV2 final : public KxMolRecordReadFxn<KxMolResidueReadFxnV2> {
 public:
  const char* GetTagName() const override { return "KxMolResidueV2"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolResidueReadFxnV3 final : public KxMolRecordReadFxn<KxMolResidueReadFxnV3> {
 public:
  const char* GetTagName() const override { return "KxMolResidueV3"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// Writers: nothing for a molecule without atoms or without any atom that
// carries a residue record; otherwise an entry for every atom (the default
// record for atoms without one). True unless the output refuses bytes.
class KxMolResidueWriteFxnV2 final : public KxMolRecordWriteFxn<KxMolResidueWriteFxnV2> {
 public:
  const char* GetTagName() const override { return "KxMolResidueV2"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolResidueWriteFxnV3 final : public KxMolRecordWriteFxn<KxMolResidueWriteFxnV3> {
 public:
  const char* GetTagName() const override { return "KxMolResidueV3"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
