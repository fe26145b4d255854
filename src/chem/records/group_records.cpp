/*
 * Reads and writes two molecule records: one listing each group's type name and member numbers,
 * and one holding the generic data of those groups. Both writers first call GroupsToWrite, which
 * picks the groups and numbers their live atoms and bonds by place in the object's atom and bond
 * walks. Each body is built in a scratch stream and emitted as a tagged record only when it is
 * non-empty. Readers check that the payload is complete, then parse the body into the molecule or,
 * for multi-conformer molecules, into the conformer named by a leading number. The data reader
 * looks groups up by their place in the object's group walk, so it depends on the groups already
 * existing.
 */
#include "chem/records/group_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "binaryio/generic_data_record.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/records_internal.h"

namespace KxChem {

using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;

namespace {

// Marks an atom or bond index that the walk did not reach; a group member whose slot still holds
// it is dropped.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A group as it is written: its type name and its members' numbers.
struct WrittenGroup {
  const KxGroupBase* group;
  const char* type;
  std::vector<uint32_t> atoms;
  std::vector<uint32_t> bonds;
};

// The object's groups that are written, in group order, with the numbers of
// their live members in the object's atom and bond walks.
std::vector<WrittenGroup> GroupsToWrite(const KxMolBase& object) {
  std::vector<WrittenGroup> written;
  if (object.NumAtoms() == 0 || object.NumGroups() == 0) return written;
  // These tables map an object index to its place in the walk. For example, atoms with indices 0,
  // 2 and 5 in walk order get numbers 0, 1 and 2, while index 1 keeps kNone.
  std::vector<uint32_t> atomNumber(object.GetMaxAtomIdx(), kNone);
  std::vector<uint32_t> bondNumber(object.GetMaxBondIdx(), kNone);
  uint32_t n = 0;
  for (const KxAtomBase* atom : records_detail::AtomsInOrder(object))
    if (atom->GetIdx() < atomNumber.size()) atomNumber[atom->GetIdx()] = n++;
  n = 0;
  for (const KxBondBase* bond : records_detail::BondsInOrder(object))
    if (bond->GetIdx() < bondNumber.size()) bondNumber[bond->GetIdx()] = n++;

  const std::unique_ptr<KxIterBase<KxGroupBase>> groups(object.GetGroups());
  for (; groups->IsValid(); groups->Next()) {
    const KxGroupBase& g = groups->Current();
    const char* type = KxGroupTypeName(g.GetGroupType());
    // Deleted and empty groups are skipped, and so are groups whose type has no name, because the
    // reader can only rebuild a type through KxGroupTypeFromName.
    if (g.IsDeleted() || g.IsEmpty() || !type || !*type) continue;
    WrittenGroup w{&g, type, {}, {}};
    const std::unique_ptr<KxIterBase<KxAtomBase>> at(g.GetAtoms());
    for (; at->IsValid(); at->Next()) {
      const uint32_t idx = at->Current().GetIdx();
      // A member the walk does not reach (another molecule's) is left out.
      if (idx < atomNumber.size() && atomNumber[idx] != kNone) w.atoms.push_back(atomNumber[idx]);
    }
    const std::unique_ptr<KxIterBase<KxBondBase>> bt(g.GetBonds());
    for (; bt->IsValid(); bt->Next()) {
      const uint32_t idx = bt->Current().GetIdx();
      if (idx < bondNumber.size() && bondNumber[idx] != kNone) w.bonds.push_back(bondNumber[idx]);
    }
    // A group whose members all fall outside the walk is dropped, so a written group's number
    // counts only the groups pushed here; WriteGroupDataBody's entry numbers rely on this same
    // filter.
    if (!w.atoms.empty() || !w.bonds.empty()) written.push_back(std::move(w));
  }
  return written;
}

// Writes the count, then the raw 4-byte numbers in host byte order; the order flag in
// WriteGroupBody lets the reader reverse them.
bool PutNumbers(kxostream& s, const std::vector<uint32_t>& numbers) {
  return KxSystem::KxBWriteDataLength(s, static_cast<uint32_t>(numbers.size())) &&
         KxSystem::KxBWriteBytes(s, numbers.data(), 4 * numbers.size());
}

// The group body; nothing when no group is written.
bool WriteGroupBody(kxostream& s, const KxMolBase& object) {
  const std::vector<WrittenGroup> groups = GroupsToWrite(object);
  if (groups.empty()) return true;
  // The order byte; ReadGroupBody passes it to KxBIsForeignOrderFlag to decide whether to reverse
  // each member number.
  const char flag = 1;
  if (!KxSystem::KxBWriteDataLength(s, static_cast<uint32_t>(groups.size())) || !KxSystem::KxBWriteBytes(s, &flag, 1))
    return false;
  for (const WrittenGroup& g : groups) {
    const auto nameLength = static_cast<uint32_t>(std::strlen(g.type));
    if (!KxSystem::KxBWriteDataLength(s, nameLength) || !KxSystem::KxBWriteBytes(s, g.type, nameLength) ||
        !PutNumbers(s, g.atoms) || !PutNumbers(s, g.bonds))
      return false;
  }
  return true;
}

// The group-data body; nothing when no group is written, the count 0 alone
// when none of them has data.
bool WriteGroupDataBody(kxostream& s, const KxMolBase& object, KxBinaryIOHandlerBase& handler) {
  const std::vector<WrittenGroup> groups = GroupsToWrite(object);
  if (groups.empty()) return true;
  // Entries are gathered first because the count comes before them and is only known after groups
  // without data are skipped.
  KxSystem::KxBScratchOut entries;
  uint32_t count = 0;
  for (uint32_t g = 0; g < groups.size(); ++g) {
    KxSystem::KxBScratchOut data;
    // Each group's data goes into its own scratch stream so its length can be written ahead of it.
    // Empty output means the group gets no entry, and g stays its place among the written groups,
    // not among the object's groups.
    if (!KxSystem::KxBWriteGenericData(data.Stream(), *groups[g].group, "", handler)) return false;
    if (data.Size() == 0) continue;
    kxostream& e = entries.Stream();
    const std::string_view bytes = data.Bytes();
    if (!KxSystem::KxBWriteDataLength(e, g) || !KxSystem::KxBWriteDataLength64(e, bytes.size()) ||
        !KxSystem::KxBWriteBytes(e, bytes.data(), bytes.size()))
      return false;
    ++count;
  }
  const std::string_view list = entries.Bytes();
  // When no group has data, the count 0 alone is written, so the body is still non-empty and
  // WriteMolRecord emits a record.
  return KxSystem::KxBWriteDataLength(s, count) && KxSystem::KxBWriteBytes(s, list.data(), list.size());
}

// `count` 4-byte member numbers, each turned into its item through `items`;
// false when the payload is short or a number names no item.
template <class Item>
bool ReadMembers(kxistream& s, uint64_t count, bool swap, const std::vector<Item*>& items, std::vector<Item*>& out) {
  out.clear();
  // Takes every member's bytes at once, and a null result means the payload is too short. The
  // callers bound count by the object's largest index before this point, which limits the size
  // requested.
  const unsigned char* raw = records_detail::TakeBytes(s, 4 * count);
  if (!raw) return false;
  out.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t number;
    std::memcpy(&number, raw + 4 * i, 4);
    if (swap) KxSystem::KxBReverseElements(&number, 4, 1);
    // Numbers index the walk vectors. With three atoms in the walk, for example, number 3 fails
    // the read.
    if (number >= items.size()) return false;
    out.push_back(items[number]);
  }
  return true;
}

KxBReturn ReadGroupBody(kxistream& s, KxMolBase& object) {
  uint64_t count = 0;
  if (!records_detail::ReadNumber32(s, count)) return KxBIncorrectSize;
  // The order byte follows the count and is consumed before the zero check.
  const bool swap = KxSystem::KxBIsForeignOrderFlag(static_cast<unsigned char>(s.get()));
  if (count == 0) return KxBSuccess;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(object);
  const std::vector<KxBondBase*> bonds = records_detail::BondsInOrder(object);
  std::vector<KxAtomBase*> groupAtoms;
  std::vector<KxBondBase*> groupBonds;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t nameLength = 0, atomCount = 0, bondCount = 0;
    // Exhaustion is checked both before and after the name length, so a payload ending at either
    // point fails.
    if (s.Exhausted() || !records_detail::ReadNumber32(s, nameLength) || s.Exhausted()) return KxBIncorrectSize;
    const unsigned char* name = records_detail::TakeBytes(s, nameLength);
    if (!name) return KxBIncorrectSize;
    const uint32_t type =
        KxGroupTypeFromName(std::string(reinterpret_cast<const char*>(name), static_cast<size_t>(nameLength)));
    // An unknown type name fails the whole read, and groups made from earlier entries stay in the
    // object.
    if (type == KxGroupType::None) return KxBIncorrectSize;
    // The count is compared with the largest atom index before any member bytes are taken.
    if (!records_detail::ReadNumber32(s, atomCount) || atomCount > object.GetMaxAtomIdx() ||
        !ReadMembers(s, atomCount, swap, atoms, groupAtoms))
      return KxBIncorrectSize;
    if (!records_detail::ReadNumber32(s, bondCount) || bondCount > object.GetMaxBondIdx() ||
        !ReadMembers(s, bondCount, swap, bonds, groupBonds))
      return KxBIncorrectSize;
    // A group with no atoms and no bonds is passed over rather than treated as an error.
    if (groupAtoms.empty() && groupBonds.empty()) continue;
    if (!object.NewGroup(type, groupAtoms, groupBonds)) return KxBIncorrectSize;
  }
  return KxBSuccess;
}

KxBReturn ReadGroupDataBody(kxistream& s, KxMolBase& object) {
  uint64_t count = 0;
  if (!records_detail::ReadNumber32(s, count)) return KxBIncorrectSize;
  if (count == 0) return KxBSuccess;
  std::vector<KxGroupBase*> groups;
  const std::unique_ptr<KxIterBase<KxGroupBase>> it(object.GetGroups());
  // Entry numbers index this list, which is built from the object's group walk at read time.
  for (; it->IsValid(); it->Next()) groups.push_back(it->CurrentPtr());
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t g = 0, length = 0;
    if (s.Exhausted() || !records_detail::ReadNumber32(s, g) || g >= groups.size()) return KxBIncorrectSize;
    KxGroupBase& group = *groups[static_cast<size_t>(g)];
    const char* type = KxGroupTypeName(group.GetGroupType());
    // An entry for a group whose type has no name returns KxBNoParentClass rather than
    // KxBIncorrectSize.
    if (!type || !*type) return KxBNoParentClass;
    // The entry length is capped at kKxBMaxPayload before its bytes are taken.
    if (!KxSystem::KxBReadDataLengthChecked(s, KxSystem::kKxBMaxPayload, length)) return KxBIncorrectSize;
    const unsigned char* data = records_detail::TakeBytes(s, length);
    if (!data) return KxBIncorrectSize;
    KxPlatform::kxisstream one;
    // Each entry is parsed from its own stream over its own bytes, so a data reader that stops
    // early or late cannot shift where the next entry starts.
    one.open(data, static_cast<size_t>(length), false);
    if (const KxBReturn r = KxSystem::KxBReadGenericDataWithHandler(one, group, length)) return r;
  }
  return KxBSuccess;
}

template <class Body>
KxBReturn ReadMolRecord(kxistream& in, uint64_t length, Body&& body) {
  // A zero-length record succeeds without reading anything.
  if (length == 0) return KxBSuccess;
  // The payload bounds what the body may read; if it cannot be fully taken, the read fails with
  // KxBIncorrectSize.
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  return body(payload.Stream());
}

// The conformer number, then `body` read into that conformer.
template <class Body>
KxBReturn ReadConfRecord(kxistream& in, KxMCMolBase& mol, uint64_t length, Body&& body) {
  return ReadMolRecord(in, length, [&](kxistream& s) {
    // The conformer's place in the walk, as written by WriteConfRecords; a number that finds no
    // conformer gives KxBNoParentClass.
    const auto k = static_cast<uint32_t>(KxSystem::KxBReadDataLength(s, 0xFFFFFFFFu));
    KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(k));
    return conf ? body(s, *conf) : KxBNoParentClass;
  });
}

template <class Body>
bool WriteMolRecord(kxostream& out, const char* tag, const KxMolBase& mol, Body&& body) {
  // Multi-conformer molecules write nothing here; their groups go out per conformer through
  // WriteConfRecords.
  if (mol.IsType(KxMolTypeHashes::MCMolBase)) return true;
  KxSystem::KxBScratchOut scratch;
  if (!body(scratch.Stream(), mol)) return false;
  // An empty body writes no record at all.
  if (scratch.Size() == 0) return true;
  return KxSystem::KxBWriteRecord(out, tag, scratch.Bytes());
}

// One record per conformer with groups, every conformer looked at.
template <class Body>
bool WriteConfRecords(kxostream& out, const char* tag, const KxMCMolBase& mol, bool checkBounds, Body&& body) {
  if (mol.NumConfs() == 0) return true;
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  // k advances for every conformer, including skipped ones, so the number written is always the
  // conformer's place in the walk.
  for (uint32_t k = 0; it->IsValid(); it->Next(), ++k) {
    const KxConfBase& conf = it->Current();
    if (conf.NumGroups() == 0) continue;
    // Only the group record asks for this check. A failure stops the write, and records already
    // emitted for earlier conformers remain in the output.
    if (checkBounds && (conf.GetMaxAtomIdx() > mol.GetMaxAtomIdx() || conf.GetMaxBondIdx() > mol.GetMaxBondIdx()))
      return false;
    KxSystem::KxBScratchOut scratch;
    kxostream& s = scratch.Stream();
    if (!KxSystem::KxBWriteDataLength(s, k)) return false;
    // The size after the conformer number is remembered so that a body writing nothing can be
    // detected and the record left out.
    const uint64_t head = scratch.Size();
    if (!body(s, conf)) return false;
    if (scratch.Size() == head) continue;
    if (!KxSystem::KxBWriteRecord(out, tag, scratch.Bytes())) return false;
  }
  return true;
}

}  // namespace

// Each read and write pair uses the same tag, so a written record finds its reader.
const char* KxMolKxGroupBaseReadFxn::GetTagName() const { return KxGroupTag(); }
const char* KxMolKxGroupBaseWriteFxn::GetTagName() const { return KxGroupTag(); }
const char* KxMolKxGroupPODReadFxn::GetTagName() const { return KxGroupPODTag(); }
const char* KxMolKxGroupPODWriteFxn::GetTagName() const { return KxGroupPODTag(); }
const char* KxMCMolKxGroupBaseReadFxn::GetTagName() const { return KxGroupTag(); }
const char* KxMCMolKxGroupBaseWriteFxn::GetTagName() const { return KxGroupTag(); }
const char* KxMCMolKxGroupPODReadFxn::GetTagName() const { return KxGroupPODTag(); }
const char* KxMCMolKxGroupPODWriteFxn::GetTagName() const { return KxGroupPODTag(); }

KxBReturn KxMolKxGroupBaseReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadMolRecord(in, length, [&](kxistream& s) { return ReadGroupBody(s, mol); });
}

bool KxMolKxGroupBaseWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteMolRecord(out, KxGroupTag(), mol, WriteGroupBody);
}

KxBReturn KxMolKxGroupPODReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadMolRecord(in, length, [&](kxistream& s) { return ReadGroupDataBody(s, mol); });
}

bool KxMolKxGroupPODWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) {
  return WriteMolRecord(out, KxGroupPODTag(), mol,
                        [&](kxostream& s, const KxMolBase& m) { return WriteGroupDataBody(s, m, handler); });
}

KxBReturn KxMCMolKxGroupBaseReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                          KxBinaryIOHandlerBase&) {
  return ReadConfRecord(in, mol, length, ReadGroupBody);
}

bool KxMCMolKxGroupBaseWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  // Bounds are checked here, before member numbers are taken from a conformer's index range.
  return WriteConfRecords(out, KxGroupTag(), mol, true, WriteGroupBody);
}

KxBReturn KxMCMolKxGroupPODReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                         KxBinaryIOHandlerBase&) {
  return ReadConfRecord(in, mol, length, ReadGroupDataBody);
}

bool KxMCMolKxGroupPODWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) {
  return WriteConfRecords(out, KxGroupPODTag(), mol, false,
                          [&](kxostream& s, const KxMolBase& m) { return WriteGroupDataBody(s, m, handler); });
}

}  // namespace KxChem
