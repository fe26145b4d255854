/*
 * Serializes the string items of an object's SD, PDB or CIF holder as entries of name, length and
 * bytes, for a molecule or for each conformer of a multi-conformer molecule. Writers stage entries
 * in a scratch stream and emit a record only when something was written. Each conformer record
 * starts with the conformer's position. Readers take a length-bounded payload, check that it is
 * complete and read entries until it is used up. SD and PDB entries are added as items, and CIF
 * entries are appended to one block value. The public functor methods only pick the record tag and
 * the Kind.
 */
#include "chem/records/annotation_records.h"

#include <cstring>
#include <memory>
#include <string>

#include "binaryio/binary_framing.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/sd_data.h"
#include "chem/records/records_internal.h"
#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBReadTagFailed;
using KxSystem::KxBSuccess;

namespace {

enum class Kind { SD, PDB, CIF };

// The two tags are looked up once and cached in statics; CIF is returned after the switch, so
// every path returns a value.
uint32_t HolderTag(Kind kind) {
  static const uint32_t pdb = KxSystem::KxGetTagId("PDBTagData");
  static const uint32_t cif = KxSystem::KxGetTagId("CIFBlockTagData");
  switch (kind) {
    case Kind::SD:
      return KxSDDataTag();
    case Kind::PDB:
      return pdb;
    case Kind::CIF:
      break;
  }
  return cif;
}

// The entry list of one object's holder into `s` as part of record `tag`;
// false when the output refuses bytes.
bool WriteEntries(kxostream& s, const KxBase& object, Kind kind, const char* tag) {
  bool ok = true;
  unsigned long long left_out = 0;
  // The lambda returns false after a failed write and true otherwise; ok carries the failure out
  // to the caller.
  sd_data_internal::ForEachHolder(object, HolderTag(kind), [&](const KxTagData& holder) {
    const KxSystem::KxBaseImpl* items = holder.GetImpl();
    if (!items) return true;
    for (const KxSystem::KxBaseData* item : items->Items()) {
      // Only string items are written, since the cast below reads the value as std::string; other
      // types are skipped without a warning.
      if (item->GetType() != KxSystem::KxTypeHashes::String) continue;
      const char* name = KxSystem::KxGetTagName(item->GetTag());
      // A name the tag writer refuses (empty, or 1024 bytes and more) leaves
      // its entry out rather than writing a value without its name.
      if (!name || !*name) continue;
      if (std::strlen(name) > KxSystem::kKxBMaxTagLength) {
        ++left_out;
        continue;
      }
      const std::string& value = static_cast<const KxSystem::KxBaseDataT<std::string>*>(item)->GetValue();
      // Short-circuits, so a failed tag write stops before the length and the bytes.
      ok = KxSystem::KxBWriteTag(s, name) && KxSystem::KxBWriteDataLength64(s, value.size()) &&
           KxSystem::KxBWriteBytes(s, value.data(), value.size());
      if (!ok) return false;
    }
    return true;
  });
  // One warning per call, reporting how many entries were left out and which record they belonged
  // to.
  if (left_out != 0)
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                      "%llu data items with names longer than %u bytes were left out of %s", left_out,
                                      static_cast<unsigned>(KxSystem::kKxBMaxTagLength), tag);
  return ok;
}

// Reads entries until the memory stream is used up.
KxBReturn ReadEntries(kxistream& s, KxBase& object, Kind kind) {
  const uint32_t holder = HolderTag(kind);
  // CIF pieces are joined here and stored once (also after a failure), so
  // that many small entries do not copy the growing block again and again.
  std::string block;
  bool anyBlock = false;
  KxBReturn result = KxBSuccess;
  char name[1024];
  while (!s.Exhausted()) {
    // An empty name counts as a failed tag, because the writer never writes one.
    if (!KxSystem::KxBReadTagName(s, name) || name[0] == '\0') {
      result = KxBReadTagFailed;
      break;
    }
    // A corrupt or cut length reads as 0, after the length reader's warning.
    const uint64_t size = KxSystem::KxBReadDataLength(s, KxSystem::kKxBMaxPayload);
    const unsigned char* value = records_detail::TakeBytes(s, size);
    // A null result means fewer bytes remain than the length claims; entries added before this
    // point stay on the object.
    if (!value) {
      result = KxBIncorrectSize;
      break;
    }
    const char* text = reinterpret_cast<const char*>(value);
    if (kind == Kind::CIF) {
      block.append(text, static_cast<size_t>(size));
      anyBlock = true;
    } else {
      // Adding rather than setting keeps repeated names, such as several REMARK lines, as separate
      // items in read order.
      KxAddSDData(object, KxSystem::KxGetTagId(name), std::string(text, static_cast<size_t>(size)), holder);
    }
  }
  // Runs after a break as well, and extends any existing block rather than replacing it; for
  // example, pieces "abc" and "def" append "abcdef".
  if (anyBlock) KxSetSDData(object, holder, KxGetSDData(object, holder, holder) + block, holder);
  return result;
}

bool WriteMolEntries(kxostream& out, const char* tag, const KxMolBase& mol, Kind kind) {
  KxSystem::KxBScratchOut entries;
  if (!WriteEntries(entries.Stream(), mol, kind, tag)) return false;
  // No entries means no record at all, so an object without items adds zero bytes to the output.
  if (entries.Size() == 0) return true;
  return KxSystem::KxBWriteRecord(out, tag, entries.Bytes());
}

KxBReturn ReadMolEntries(kxistream& in, KxMolBase& mol, uint64_t length, Kind kind) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  // An incomplete payload fails before any entry touches the molecule.
  if (!payload.Complete()) return KxBIncorrectSize;
  return ReadEntries(payload.Stream(), mol, kind);
}

bool WriteConfEntries(kxostream& out, const char* tag, const KxMCMolBase& mol, Kind kind) {
  if (mol.NumConfs() == 0) return true;
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  // k counts positions in conformer iteration order and is written as the conformer number; the
  // reader looks it up by index.
  for (uint32_t k = 0; it->IsValid(); it->Next(), ++k) {
    KxSystem::KxBScratchOut body;
    kxostream& s = body.Stream();
    if (!KxSystem::KxBWriteDataLength(s, k)) return false;
    const uint64_t head = body.Size();
    if (!WriteEntries(s, it->Current(), kind, tag)) return false;
    // If the body did not grow past the number, this conformer had no entries and gets no record.
    if (body.Size() == head) continue;
    if (!KxSystem::KxBWriteRecord(out, tag, body.Bytes())) return false;
  }
  return true;
}

KxBReturn ReadConfEntries(kxistream& in, KxMCMolBase& mol, uint64_t length, Kind kind) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  // A corrupt number reads as 0.
  const auto k = static_cast<uint32_t>(KxSystem::KxBReadDataLength(s, 0xFFFFFFFFu));
  KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(k));
  // An unknown conformer fails with KxBNoParentClass before any entry is read, so nothing on the
  // molecule changes.
  if (!conf) return KxBNoParentClass;
  return ReadEntries(s, *conf, kind);
}

}  // namespace

// The molecule-level functors differ only in the record tag and the Kind; the tag also appears in
// the long-name warning.
bool KxMolSDDataWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteMolEntries(out, "KxMolSDData", mol, Kind::SD);
}
KxBReturn KxMolSDDataReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadMolEntries(in, mol, length, Kind::SD);
}
bool KxMolPDBDataWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteMolEntries(out, "KxMolPDBData", mol, Kind::PDB);
}
KxBReturn KxMolPDBDataReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadMolEntries(in, mol, length, Kind::PDB);
}
bool KxMolCIFBlockWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteMolEntries(out, "KxMolCIFBlock", mol, Kind::CIF);
}
KxBReturn KxMolCIFBlockReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadMolEntries(in, mol, length, Kind::CIF);
}

// The conformer-level functors use their own record tags, and each writes one record per conformer
// that has entries.
bool KxMCMolConfSDDataWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteConfEntries(out, "KxConfSDData", mol, Kind::SD);
}
KxBReturn KxMCMolConfSDDataReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                         KxBinaryIOHandlerBase&) {
  return ReadConfEntries(in, mol, length, Kind::SD);
}
bool KxMCMolConfPDBDataWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteConfEntries(out, "KxConfPDBData", mol, Kind::PDB);
}
KxBReturn KxMCMolConfPDBDataReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                          KxBinaryIOHandlerBase&) {
  return ReadConfEntries(in, mol, length, Kind::PDB);
}
bool KxMCMolConfCIFBlockWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteConfEntries(out, "KxConfCIFBlock", mol, Kind::CIF);
}
KxBReturn KxMCMolConfCIFBlockReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                           KxBinaryIOHandlerBase&) {
  return ReadConfEntries(in, mol, length, Kind::CIF);
}

}  // namespace KxChem
