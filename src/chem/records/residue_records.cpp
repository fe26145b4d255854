/*
 * Packs each atom's residue record into one byte payload and parses it back. WriteResidues walks
 * the atoms in record order and writes nothing when no atom carries a residue. Otherwise it
 * appends two order bytes and one entry per atom, then frames the payload under the given tag.
 * ReadResidues checks those head bytes and hands the rest to an EntryReader, which consumes fields
 * in the same order the writer appends them, storing one residue per atom. The version argument
 * decides which trailing fields an entry has, and the public functors only fix the tag and the
 * version.
 */
#include "chem/records/residue_records.h"

#include <cstring>
#include <memory>
#include <string>

#include "binaryio/binary_framing.h"
#include "chem/biopolymer/residue.h"
#include "chem/records/records_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxBIncorrectSize;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;

namespace {

// Appends the raw bytes of a fixed-size value.
template <class V>
void Put(std::string& out, V value) {
  // Copies the value's bytes in host order. Readers learn that order from the two head bytes and
  // swap when it differs from their own.
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A counted id, cut to the longest length a reader accepts.
void PutId(std::string& out, const std::string& id, bool& cut) {
  // An id longer than kKxResidueIdMax is written as its first 256 bytes: a 300-byte chain id
  // becomes a count of 256 followed by 256 bytes, because EntryReader::Id refuses a larger count.
  // cut is only ever set, never cleared, so one warning covers the whole record.
  uint32_t n = static_cast<uint32_t>(id.size());
  if (id.size() > kKxResidueIdMax) {
    n = kKxResidueIdMax;
    cut = true;
  }
  Put(out, n);
  out.append(id.data(), n);
}

// Returns true without writing for an invalid molecule or when no atom has a residue. Otherwise it
// returns the result of framing the record.
bool WriteResidues(kxostream& out, const char* tag, const KxMolBase& mol, int version) {
  if (!mol.IsValid()) return true;
  // Entries are positional: the reader gives entry i to the i-th atom it iterates, so this order
  // has to match that walk.
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  bool any = false;
  for (const KxAtomBase* atom : atoms) {
    if (KxHasResidue(*atom)) {
      any = true;
      break;
    }
  }
  if (!any) return true;

  std::string payload;
  payload.reserve(2 + atoms.size() * (version == 3 ? 48 : 44));
  // The integer order flag 1 is written as a byte and tested by the reader with
  // KxBIsForeignOrderFlag. The second byte marks the float order.
  payload.push_back(1);
  payload.push_back(static_cast<char>(KxSystem::KxBNativeOrderMark()));
  bool cut = false;
  for (const KxAtomBase* atom : atoms) {
    // Atoms without a residue still get an entry, filled from what KxAtomGetResidue returns for
    // them, so the entry count equals the atom count.
    const KxResidue& r = KxAtomGetResidue(*atom);
    // Up to its first NUL: the name is stored NUL-terminated.
    payload.append(r.name.c_str());
    payload.push_back('\0');
    Put(payload, r.occupancy);
    Put(payload, r.bfactor);
    Put(payload, r.residue_number);
    Put(payload, r.serial_number);
    Put(payload, r.model_number);
    Put(payload, r.fragment_number);
    Put(payload, r.secondary_structure);
    // Single-byte fields need no order handling and are pushed as they are.
    payload.push_back(r.alternate_location);
    Put(payload, r.sequence_index);
    PutId(payload, r.chain_id, cut);
    PutId(payload, r.subchain_id, cut);
    payload.push_back(r.insertion_code);
    payload.push_back(r.hetero ? 1 : 0);
    // Only V3 carries the entity id; a V2 entry ends at the hetero byte.
    if (version == 3) PutId(payload, r.entity_id, cut);
  }
  // The record is still written after the warning, with the cut ids.
  if (cut)
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                      "residue ids longer than %u bytes were cut to %u bytes in %s",
                                      kKxResidueIdMax, kKxResidueIdMax, tag);
  return KxSystem::KxBWriteRecord(out, tag, payload);
}

// Reads entries from a bounded byte range.
class EntryReader {
 public:
  // p is the first entry byte and end is one past the payload. No getter moves p past end, and
  // fields assigned before a false return keep their values.
  EntryReader(const unsigned char* p, const unsigned char* end, bool swapInts, bool swapFloats)
      : p_(p), end_(end), swapInts_(swapInts), swapFloats_(swapFloats) {}

  // The name up to its NUL, which is consumed; false when none is left.
  bool Name(std::string& name) {
    // The search is bounded by end, so a name missing its NUL fails instead of running past the
    // payload. An empty name is a lone NUL.
    const void* nul = std::memchr(p_, 0, static_cast<size_t>(end_ - p_));
    if (!nul) return false;
    const auto* stop = static_cast<const unsigned char*>(nul);
    name.assign(reinterpret_cast<const char*>(p_), static_cast<size_t>(stop - p_));
    p_ = stop + 1;
    return true;
  }
  bool Int(int32_t& v) { return Fixed(v, swapInts_); }
  bool Float(float& v) { return Fixed(v, swapFloats_); }
  bool Char(char& c) {
    if (p_ == end_) return false;
    c = static_cast<char>(*p_++);
    return true;
  }
  // A counted id of at most 256 bytes. Its length follows the integer
  // order flag like every other int32 of the entry.
  bool Id(std::string& id) {
    // The count is read as int32 and reinterpreted as unsigned, so a stored -1 becomes 4294967295
    // and fails the limit check instead of passing as negative.
    int32_t n = 0;
    if (!Int(n)) return false;
    const auto length = static_cast<uint32_t>(n);
    // The 256 bound matches what the writer cuts to. The remaining-bytes bound keeps assign from
    // reading past end.
    if (length > kKxResidueIdMax || length > static_cast<size_t>(end_ - p_)) return false;
    id.assign(reinterpret_cast<const char*>(p_), length);
    p_ += length;
    return true;
  }

 private:
  template <class V>
  bool Fixed(V& v, bool swap) {
    // Refuses when fewer than sizeof v bytes remain. The memcpy does not require p_ to be aligned
    // for V.
    if (static_cast<size_t>(end_ - p_) < sizeof v) return false;
    std::memcpy(&v, p_, sizeof v);
    p_ += sizeof v;
    // Reverses the bytes of this one value, turning a foreign-order int32 or float into host
    // order.
    if (swap) KxSystem::KxBReverseElements(&v, sizeof v, 1);
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
  bool swapInts_;
  bool swapFloats_;
};

// length is the payload size taken from the record frame. A length of 0 is an empty record and
// succeeds without touching the molecule.
KxBReturn ReadResidues(kxistream& in, KxMolBase& mol, uint64_t length, int version) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  // Two head bytes, and a complete payload, before any entry.
  if (!payload.Complete() || payload.Size() < 2) return KxBIncorrectSize;
  const unsigned char* data = payload.Data();
  // data[0] decides swapping for every int32, id counts included, and data[1] decides it for the
  // two floats, so the two orders are judged separately.
  EntryReader entry(data + 2, data + payload.Size(), KxSystem::KxBIsForeignOrderFlag(data[0]),
                    KxSystem::KxBIsForeignOrder(data[1]));

  // One record is reused for every atom. Fields a version does not read keep this object's
  // defaults, and every field the version does read is overwritten before the atom is set.
  KxResidue r;
  // The loop ends with success once the atoms are used up, so trailing entries are ignored.
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    // The second of a V3/V2 pair finds the residues of the first.
    if (KxHasResidue(atom)) return KxBSuccess;
    // Any short or malformed field fails the whole read with KxBIncorrectSize, while atoms set in
    // earlier iterations keep their residues.
    if (!entry.Name(r.name) || !entry.Float(r.occupancy) || !entry.Float(r.bfactor) ||
        !entry.Int(r.residue_number) || !entry.Int(r.serial_number) || !entry.Int(r.model_number) ||
        !entry.Int(r.fragment_number) || !entry.Int(r.secondary_structure) || !entry.Char(r.alternate_location))
      return KxBIncorrectSize;
    char hetero = 0;
    // Version 1 stores the chain as one byte, which becomes a one-character chain_id.
    if (version == 1) {
      char chain = 0;
      if (!entry.Char(chain) || !entry.Char(r.insertion_code) || !entry.Char(hetero)) return KxBIncorrectSize;
      r.chain_id.assign(1, chain);
    } else {
      if (!entry.Int(r.sequence_index) || !entry.Id(r.chain_id) || !entry.Id(r.subchain_id) ||
          !entry.Char(r.insertion_code) || !entry.Char(hetero))
        return KxBIncorrectSize;
      if (version == 3 && !entry.Id(r.entity_id)) return KxBIncorrectSize;
    }
    // Any non-zero hetero byte reads as true.
    r.hetero = hetero != 0;
    KxAtomSetResidue(atom, r);
  }
  return KxBSuccess;
}

}  // namespace

KxBReturn KxMolResidueReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 1);
}
KxBReturn KxMolResidueReadFxnV2::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 2);
}
KxBReturn KxMolResidueReadFxnV3::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadResidues(in, mol, length, 3);
}

bool KxMolResidueWriteFxnV2::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteResidues(out, "KxMolResidueV2", mol, 2);
}
bool KxMolResidueWriteFxnV3::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteResidues(out, "KxMolResidueV3", mol, 3);
}

}  // namespace KxChem
