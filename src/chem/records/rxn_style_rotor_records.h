#pragma once
// Three small sub-records of molecule records:
//
//   "KxMolRxnComponent"  the reaction flag of a molecule (or of one conformer,
//                        its place in the conformer walk in front) and, when
//                        any is set, every atom's reaction role and atom map
//                        index as 4-byte arrays after an order flag
//   "KxStyleList2"       the 3D display-style list as its JSON text
//   "KxMolRotor"         the bonds marked as rotors (bond data
//                        "__rotorTag__": the fixed atom's index, then the
//                        moving atom's), as the bond's place in the bond walk
//                        and 'b' or 'e' for the fixed end
//
// The molecule-form writers of the reaction and style records leave
// multi-conformer molecules to their own forms.
//
// Readers: 0 for length 0 or a body read whole; 4 for a payload cut short,
// a reaction flag of 0, or a role or map array whose length is not 4 per
// atom (with the warning "size of atom role array appears to be corrupt" or
// "size of atom aamap array appears to be corrupt"); 1 for a conformer
// number without a conformer; 2 for style text that is refused or a fixed-end
// byte other than 'b' and 'e'. A rotor entry naming no bond warns "rotor
// bond not found" and is skipped. What was set before a failure stays.
//
// The rotor writer returns false, writing nothing, after the warning
// "Corrupted rotor data" when a mark names neither end of its bond; the
// molecule's record is then not written at all.
#include "chem/records/mol_records.h"

namespace KxChem {

class KxMolRxnComponentReadFxn final : public KxMolRecordReadFxn<KxMolRxnComponentReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRxnComponent"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolRxnComponentWriteFxn final : public KxMolRecordWriteFxn<KxMolRxnComponentWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRxnComponent"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolRxnComponentReadFxn final : public KxMolRecordReadFxn<KxMCMolRxnComponentReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolRxnComponent"; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolRxnComponentWriteFxn final : public KxMolRecordWriteFxn<KxMCMolRxnComponentWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxMolRxnComponent"; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

class KxMolStyleReadFxn final : public KxMolRecordReadFxn<KxMolStyleReadFxn> {
 public:
  const char* GetTagName() const override { return "KxStyleList2"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolStyleWriteFxn final : public KxMolRecordWriteFxn<KxMolStyleWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxStyleList2"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolStyleReadFxn final : public KxMolRecordReadFxn<KxMCMolStyleReadFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxStyleList2"; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMCMolStyleWriteFxn final : public KxMolRecordWriteFxn<KxMCMolStyleWriteFxn, KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxStyleList2"; }
  bool Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

class KxMolRotorReadFxn final : public KxMolRecordReadFxn<KxMolRotorReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRotor"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolRotorWriteFxn final : public KxMolRecordWriteFxn<KxMolRotorWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRotor"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
