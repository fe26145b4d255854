/*
 * Writes and reads three small molecule records: the reaction flag with per-atom role and map
 * arrays, the style list as JSON text, and rotor bond marks. Every reader goes through
 * WithPayload, which treats length 0 as success and requires the whole payload before parsing. The
 * single-molecule and conformer forms share the reaction body. The conformer form puts the
 * conformer's walk position in front of each body and writes one record per reaction conformer.
 * Rotor marks are bond data under one tag and are stored as a bond position plus the fixed end.
 */
#include "chem/records/rxn_style_rotor_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/records_internal.h"
#include "chem/styles/style_json.h"
#include "chem/styles/style_list.h"
#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBCheckFailed;
using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

using RotorPair = std::pair<unsigned int, unsigned int>;

// Looked up once and cached in a function-local static, so the writer and the reader use the same
// id.
uint32_t RotorTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__rotorTag__");
  return tag;
}

template <class Body>
KxBReturn WithPayload(kxistream& in, uint64_t length, Body&& body) {
  // An empty record succeeds and leaves the molecule unchanged. A payload shorter than length
  // returns KxBIncorrectSize before body runs.
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  return body(payload);
}

// ---------------------------------------------------------------- reactions

// One 4-byte value per atom, or the number 0 when every value is 0.
template <class Get>
bool PutAtomValues(kxostream& s, const std::vector<KxAtomBase*>& atoms, Get&& get) {
  // Values are collected first because the choice between the full array and a lone 0 depends on
  // all of them. Three atoms with roles 0, 0, 0 write only the length 0.
  std::vector<uint32_t> values;
  values.reserve(atoms.size());
  bool any = false;
  for (const KxAtomBase* atom : atoms) {
    values.push_back(get(*atom));
    any = any || values.back() != 0;
  }
  if (!any) return KxSystem::KxBWriteDataLength(s, 0);
  // The length is 4 bytes per atom, and the values are in host order. The reader learns that order
  // from the flag byte.
  return KxSystem::KxBWriteDataLength64(s, 4 * uint64_t{values.size()}) &&
         KxSystem::KxBWriteBytes(s, values.data(), 4 * values.size());
}

bool WriteRxnBody(kxostream& s, const KxMolBase& object) {
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(object);
  // The leading number 1 is read back as the reaction flag, which must be non-zero. The byte after
  // it gives the integer order of both arrays.
  const char flag = 1;
  return KxSystem::KxBWriteDataLength(s, 1) && KxSystem::KxBWriteBytes(s, &flag, 1) &&
         PutAtomValues(s, atoms, [](const KxAtomBase& a) { return a.GetRxnRole(); }) &&
         PutAtomValues(s, atoms, [](const KxAtomBase& a) { return a.GetMapIdx(); });
}

// An array of one 4-byte value per atom, or its length 0; `set` receives
// each value.
template <class Set>
KxBReturn ReadAtomValues(kxistream& s, const std::vector<KxAtomBase*>& atoms, bool swap, const char* warning,
                         Set&& set) {
  // A length of 0 leaves every atom's value as it was. Any other length must be exactly 4 per
  // atom, for example 12 for three atoms, or the warning is raised.
  uint64_t length = 0;
  if (!KxSystem::KxBReadDataLengthChecked(s, 0xFFFFFFFFu, length)) return KxBIncorrectSize;
  if (length == 0) return KxBSuccess;
  if (length != 4 * uint64_t{atoms.size()}) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", warning);
    return KxBIncorrectSize;
  }
  // A null return means the stream is short of length bytes.
  const unsigned char* raw = records_detail::TakeBytes(s, length);
  if (!raw) return KxBIncorrectSize;
  for (size_t i = 0; i < atoms.size(); ++i) {
    uint32_t v;
    // memcpy is used because raw need not be aligned for uint32.
    std::memcpy(&v, raw + 4 * i, 4);
    if (swap) KxSystem::KxBReverseElements(&v, 4, 1);
    set(*atoms[i], v);
  }
  return KxBSuccess;
}

KxBReturn ReadRxnBody(kxistream& s, KxMolBase& object) {
  uint64_t rxn = 0;
  if (!records_detail::ReadNumber32(s, rxn) || rxn == 0) return KxBIncorrectSize;
  const bool swap = KxSystem::KxBIsForeignOrderFlag(static_cast<unsigned char>(s.get()));
  // The molecule is marked as a reaction before the arrays are read, so a later array failure
  // leaves the flag set.
  object.SetRxn(true);
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(object);
  if (const KxBReturn r = ReadAtomValues(s, atoms, swap, "size of atom role array appears to be corrupt",
                                         [](KxAtomBase& a, uint32_t v) { a.SetRxnRole(v); }))
    return r;
  return ReadAtomValues(s, atoms, swap, "size of atom aamap array appears to be corrupt",
                        [](KxAtomBase& a, uint32_t v) { a.SetMapIdx(v); });
}

}  // namespace

bool KxMolRxnComponentWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  // Nothing is written for an invalid molecule, a multi-conformer molecule or a molecule not
  // flagged as a reaction.
  if (!mol.IsValid() || mol.IsType(KxMolTypeHashes::MCMolBase) || !mol.IsRxn()) return true;
  // The body is built in a scratch stream first so the record can be framed with its final length.
  KxSystem::KxBScratchOut body;
  if (!WriteRxnBody(body.Stream(), mol)) return false;
  return KxSystem::KxBWriteRecord(out, "KxMolRxnComponent", body.Bytes());
}

KxBReturn KxMolRxnComponentReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return WithPayload(in, length, [&](KxBPayload& p) { return ReadRxnBody(p.Stream(), mol); });
}

bool KxMCMolRxnComponentWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  if (mol.NumConfs() == 0) return true;
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  // k counts every conformer walked, skipped ones included, so the number in each record is the
  // conformer's walk position.
  for (uint32_t k = 0; it->IsValid(); it->Next(), ++k) {
    const KxConfBase& conf = it->Current();
    if (!conf.IsRxn()) continue;
    KxSystem::KxBScratchOut body;
    // The conformer number goes in front of the shared reaction body.
    if (!KxSystem::KxBWriteDataLength(body.Stream(), k) || !WriteRxnBody(body.Stream(), conf)) return false;
    if (!KxSystem::KxBWriteRecord(out, "KxMolRxnComponent", body.Bytes())) return false;
  }
  return true;
}

KxBReturn KxMCMolRxnComponentReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                           KxBinaryIOHandlerBase&) {
  return WithPayload(in, length, [&](KxBPayload& p) {
    kxistream& s = p.Stream();
    uint64_t k = 0;
    if (!records_detail::ReadNumber32(s, k)) return KxBIncorrectSize;
    // A number that names no conformer returns KxBNoParentClass without reading the rest of the
    // body.
    KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(static_cast<uint32_t>(k)));
    return conf ? ReadRxnBody(s, *conf) : KxBNoParentClass;
  });
}

// ---------------------------------------------------------------- styles

namespace {

bool WriteStyles(kxostream& out, const KxMolBase& mol) {
  // An empty list (left by a list whose every style was refused on reading)
  // would be written as a record the reader refuses, taking the molecule
  // with it; it carries nothing, so it is not written.
  if (!KxHasStyles(mol) || KxGetStyleList(mol).empty()) return true;
  const std::string text = KxStyleListToJSONText(mol);
  // Empty JSON text also writes nothing.
  if (text.empty()) return true;
  return KxSystem::KxBWriteRecord(out, "KxStyleList2", text);
}

KxBReturn ReadStyles(kxistream& in, KxMolBase& mol, uint64_t length) {
  return WithPayload(in, length, [&](KxBPayload& p) {
    // The whole payload is the JSON text, and text the parser refuses gives KxBCheckFailed.
    const std::string text(reinterpret_cast<const char*>(p.Data()), p.Size());
    return KxStyleListFromJSONText(mol, text, false) ? KxBSuccess : KxBCheckFailed;
  });
}

}  // namespace

bool KxMolStyleWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  // Multi-conformer molecules are left to KxMCMolStyleWriteFxn.
  if (mol.IsType(KxMolTypeHashes::MCMolBase)) return true;
  return WriteStyles(out, mol);
}

bool KxMCMolStyleWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteStyles(out, mol);
}

KxBReturn KxMolStyleReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadStyles(in, mol, length);
}

KxBReturn KxMCMolStyleReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadStyles(in, mol, length);
}

// ---------------------------------------------------------------- rotors

bool KxMolRotorWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  const uint32_t tag = RotorTag();
  const std::vector<KxBondBase*> bonds = records_detail::BondsInOrder(mol);
  uint32_t count = 0;
  // count includes only bonds carrying data under the tag, and zero means no record.
  for (const KxBondBase* bond : bonds) count += bond->HasData(tag) ? 1 : 0;
  if (count == 0) return true;

  KxSystem::KxBScratchOut body;
  kxostream& s = body.Stream();
  if (!KxSystem::KxBWriteDataLength(s, count)) return false;
  // number is the bond's position in BondsInOrder, which the reader turns back into a bond through
  // GetBond.
  for (uint32_t number = 0; number < bonds.size(); ++number) {
    const KxBondBase& bond = *bonds[number];
    const KxSystem::KxBaseData* item = bond.GetImpl() ? bond.GetImpl()->FindData(tag) : nullptr;
    if (!item) continue;
    RotorPair pair{0, 0};
    // An item of another type is reported, and the pair stays {0, 0} for the end test below.
    if (item->GetType() == KxSystem::KxTypeHashOf<RotorPair>::value)
      pair = static_cast<const KxSystem::KxBaseDataT<RotorPair>*>(item)->GetValue();
    else
      KxSystem::KxReportDataTypeMismatch();
    char end;
    // pair.first is the fixed atom: 'b' when it is the begin atom, 'e' when it is the end atom. A
    // pair {5, 9} on a bond from atom 5 to atom 9 writes 'b'.
    if (bond.GetBgn() && pair.first == bond.GetBgn()->GetIdx()) {
      end = 'b';
    } else if (bond.GetEnd() && pair.first == bond.GetEnd()->GetIdx()) {
      end = 'e';
    } else {
      // A mark naming neither end fails the whole write, so no rotor record is written.
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Corrupted rotor data");
      return false;
    }
    if (!KxSystem::KxBWriteDataLength(s, number) || !KxSystem::KxBWriteBytes(s, &end, 1)) return false;
  }
  return KxSystem::KxBWriteRecord(out, "KxMolRotor", body.Bytes());
}

KxBReturn KxMolRotorReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return WithPayload(in, length, [&](KxBPayload& p) {
    kxistream& s = p.Stream();
    uint64_t count = 0;
    // The count comes first and bounds the loop. Each entry is a number followed by one end byte.
    if (!records_detail::ReadNumber32(s, count)) return KxBIncorrectSize;
    const uint32_t tag = RotorTag();
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t number = 0;
      // Exhaustion is checked before the number and again before the end byte, so a cut entry
      // gives KxBIncorrectSize.
      if (s.Exhausted() || !records_detail::ReadNumber32(s, number) || s.Exhausted()) return KxBIncorrectSize;
      const int end = s.get();
      // Any other byte fails with KxBCheckFailed, and rotors set by earlier entries stay.
      if (end != 'b' && end != 'e') return KxBCheckFailed;
      // A missing bond, or one lacking an end, is warned about and skipped. Its number and end
      // byte are already consumed, so the next entry starts in place.
      KxBondBase* bond = mol.GetBond(KxHasIdx<KxBondBase>(static_cast<uint32_t>(number)));
      if (!bond || !bond->GetBgn() || !bond->GetEnd()) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "rotor bond not found");
        continue;
      }
      // The stored pair puts the fixed atom first: 'b' gives {begin, end} and 'e' gives {end,
      // begin}, the inverse of the writer's end test.
      const unsigned bgn = bond->GetBgn()->GetIdx();
      const unsigned other = bond->GetEnd()->GetIdx();
      // An item of another type under the tag stays, after the mismatch
      // warning.
      bond->SetData<RotorPair>(tag, end == 'b' ? RotorPair{bgn, other} : RotorPair{other, bgn});
    }
    return KxBSuccess;
  });
}

}  // namespace KxChem
