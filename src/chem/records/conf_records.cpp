/*
 * Reads and writes the conformer records of a multi-conformer molecule in the binary format. One
 * template, configured by CartTraits, writes every conformer's Cartesian coordinates as float,
 * double or half-float blocks in atom order and reads them back onto atom indices. Other readers
 * and writers carry per-conformer generic data, energies and dimensions, each keyed to conformers
 * by their position in the molecule's conformer iteration. The molecule-record reader reads
 * molecule objects until its payload ends, adding an empty conformer if a read leaves none.
 * KxGetMCMolCoordType reports the storage code that decides which coordinate writer emits a
 * record.
 */
#include "chem/records/conf_records.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/generic_data_record.h"
#include "chem/molecule/mc_mol.h"
#include "chem/records/records_internal.h"
#include "system/half_float.h"

namespace KxChem {

using KxPlatform::KxHalfFloat;
using KxSystem::KxBCorruptHeader;
using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;
using records_detail::AtomsInOrder;

namespace {

template <class T>
struct CartTraits;
template <>
struct CartTraits<float> {
  // Tag written before the payload and returned by GetTagName.
  static constexpr const char* kTag = "KxMCMolCartConf";
  // The reader compares the payload's mark byte with this one; any other byte makes it reverse the
  // byte order of every value.
  static constexpr unsigned char kMark = '?';
  // Acts decides from the code returned by KxGetMCMolCoordType whether this writer emits a record:
  // the float writer acts for every code, the double writer for 2 and 3, and the half-float writer
  // for 4.
  static bool Acts(uint32_t) { return true; }
};
template <>
struct CartTraits<double> {
  static constexpr const char* kTag = "KxMCMolCartConfDouble";
  static constexpr unsigned char kMark = '?';
  static bool Acts(uint32_t code) { return code == 2 || code == 3; }
};
template <>
struct CartTraits<KxHalfFloat> {
  static constexpr const char* kTag = "KxMCMolCartConfHalfFloat";
  static constexpr unsigned char kMark = 0x01;
  static bool Acts(uint32_t code) { return code == 4; }
};

// Conformers in the iteration order that the records index by; the iterator is owned and freed
// here.
std::vector<KxConfBase*> ConfsInOrder(const KxMCMolBase& mol) {
  std::vector<KxConfBase*> confs;
  confs.reserve(mol.NumConfs());
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it && it->IsValid(); it->Next()) confs.push_back(it->CurrentPtr());
  return confs;
}

// Position of the active conformer in confs, or 0 when there is none or it is not in the list.
uint32_t ActiveOrdinal(const KxMCMolBase& mol, const std::vector<KxConfBase*>& confs) {
  const KxConfBase* active = mol.GetActive();
  for (size_t i = 0; i < confs.size(); ++i)
    if (confs[i] == active) return static_cast<uint32_t>(i);
  return 0;
}

// An index with no conformer leaves the active one unchanged.
void MakeActive(KxMCMolBase& mol, uint64_t idx) {
  KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(static_cast<uint32_t>(idx)));
  if (conf) mol.SetActive(conf);
}

}  // namespace

// ---------------------------------------------------------------- Cartesian

template <class T>
const char* KxMCMolCartConfReadFxnT<T>::GetTagName() const {
  return CartTraits<T>::kTag;
}
template <class T>
const char* KxMCMolCartConfWriteFxnT<T>::GetTagName() const {
  return CartTraits<T>::kTag;
}

template <class T>
bool KxMCMolCartConfWriteFxnT<T>::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  // A storage code this writer does not take, or a molecule with no conformers or no atoms, is not
  // an error: nothing is written and true is returned.
  if (!CartTraits<T>::Acts(KxSystem::KxGetMCMolCoordType(mol))) return true;
  if (mol.NumConfs() == 0 || mol.NumAtoms() == 0) return true;
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  const std::vector<KxAtomBase*> atoms = AtomsInOrder(mol);
  const uint32_t n = static_cast<uint32_t>(atoms.size());
  const uint32_t maxIdx = mol.GetMaxAtomIdx();
  bool dense = true;
  // The layout is dense when atom i in iteration order has index i for every atom, so the first n
  // triples of a conformer's storage are already in atom order.
  for (uint32_t i = 0; i < n && dense; ++i) dense = atoms[i]->GetIdx() == i;

  const uint32_t count = static_cast<uint32_t>(confs.size());
  const uint32_t active = ActiveOrdinal(mol, confs);
  // For example, 10 atoms as float give a 120-byte block, and 2 conformers give 240 bytes of
  // coordinates after the two number fields and the mark byte.
  const uint64_t block = uint64_t{n} * 3 * sizeof(T);
  const uint64_t length =
      KxSystem::KxBDataLengthSize(count) + KxSystem::KxBDataLengthSize(active) + 1 + block * count;
  // The payload length is computed up front because the tag and length come before the payload.
  bool ok = KxSystem::KxBWriteTag(out, CartTraits<T>::kTag) && KxSystem::KxBWriteDataLength64(out, length) &&
            KxSystem::KxBWriteDataLength(out, count) && KxSystem::KxBWriteDataLength(out, active);
  const unsigned char mark = CartTraits<T>::kMark;
  ok = ok && out.write(&mark, size_t{1}) == 1;

  std::vector<T> converted;
  std::vector<T> ordered;
  for (size_t c = 0; ok && c < confs.size(); ++c) {
    const void* own = nullptr;
    const T* values = nullptr;
    // Storage already of type T is written from its own buffer; any other storage is converted
    // through GetCoords into a buffer of GetMaxAtomIdx triples indexed by atom index.
    if (confs[c]->GetCoordsPtr(own) == KxCoordStorageCode<T> && own) {
      values = static_cast<const T*>(own);
    } else {
      converted.assign(size_t{maxIdx} * 3, T{});
      confs[c]->GetCoords(converted.data());
      values = converted.data();
    }
    if (dense) {
      // Dense storage goes out as one block of n triples.
      ok = out.write(values, static_cast<size_t>(block)) == block;
      continue;
    }
    ordered.resize(size_t{n} * 3);
    // Each atom's triple is gathered from its index slot into iteration order.
    for (uint32_t i = 0; i < n; ++i) std::memcpy(&ordered[3 * size_t{i}], values + 3 * size_t{atoms[i]->GetIdx()}, 3 * sizeof(T));
    ok = out.write(ordered.data(), static_cast<size_t>(block)) == block;
  }
  return ok;
}

template <class T>
KxBReturn KxMCMolCartConfReadFxnT<T>::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                           KxBinaryIOHandlerBase&) {
  // Coordinates are placed on existing atoms, so the atom graph must already have been read.
  if (mol.NumAtoms() == 0) return KxBNoParentClass;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  uint64_t count = 0, active = 0;
  // count is only compared with the number of blocks found, at the end.
  if (!records_detail::ReadNumber32(s, count) || !records_detail::ReadNumber32(s, active)) return KxBIncorrectSize;
  const int mark = s.get();
  if (mark < 0) return KxBIncorrectSize;
  // Any mark other than this type's own means the values were stored in the other byte order.
  const bool reverse = static_cast<unsigned char>(mark) != CartTraits<T>::kMark;

  // Reading replaces every existing conformer.
  mol.ClearConfs();
  // Triples follow the atom order and go to each atom's index, which for a
  // graph just read are the same; a molecule with gaps still gets each
  // triple on its own atom.
  const std::vector<KxAtomBase*> atoms = AtomsInOrder(mol);
  const size_t blockValues = atoms.size() * 3;
  const size_t blockBytes = blockValues * sizeof(T);
  std::vector<T> block(blockValues);
  // byIndex is reused for every block; slots of indices that have no atom stay zero.
  std::vector<T> byIndex(size_t{mol.GetMaxAtomIdx()} * 3, T{});
  KxBReturn error = KxBSuccess;
  uint64_t blocks = 0;
  // Blocks are read until the payload is used up, not count times.
  while (error == KxBSuccess && records_detail::Remaining(s) > 0) {
    ++blocks;
    const unsigned char* bytes = records_detail::TakeBytes(s, blockBytes);
    // A short last block stops reading; the conformers already made are kept.
    if (!bytes) {
      error = KxBIncorrectSize;
      break;
    }
    std::memcpy(block.data(), bytes, blockBytes);
    if (reverse) KxSystem::KxBReverseElements(block.data(), sizeof(T), blockValues);
    for (size_t i = 0; i < atoms.size(); ++i)
      std::memcpy(&byIndex[3 * size_t{atoms[i]->GetIdx()}], &block[3 * i], 3 * sizeof(T));
    KxConfBase* conf = mol.NewConf(byIndex.data());
    if (conf) conf->SetDimension(3);
  }
  // The molecule must keep a conformer, so an empty one is added before the error is returned.
  if (mol.NumConfs() == 0) {
    mol.NewConf();
    return KxBIncorrectSize;
  }
  // A block count that differs from the header is reported as an error, but the conformers read
  // are kept.
  const KxBReturn result = blocks != count ? KxBIncorrectSize : error;
  // An active ordinal past the last conformer falls back to the first.
  MakeActive(mol, active < mol.NumConfs() ? active : 0);
  return result;
}

template class KxMCMolCartConfReadFxnT<float>;
template class KxMCMolCartConfReadFxnT<double>;
template class KxMCMolCartConfReadFxnT<KxHalfFloat>;
template class KxMCMolCartConfWriteFxnT<float>;
template class KxMCMolCartConfWriteFxnT<double>;
template class KxMCMolCartConfWriteFxnT<KxHalfFloat>;

// ---------------------------------------------------------------- conformer data

bool KxMCMolConfPODWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase& handler) {
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  for (size_t p = 0; p < confs.size(); ++p) {
    // Each conformer's generic data is serialized into a scratch stream first, so its size is
    // known before the length field; a conformer with no data gets no record.
    KxSystem::KxBScratchOut data;
    if (!KxSystem::KxBWriteGenericData(data.Stream(), *confs[p], "", handler)) return false;
    if (data.Size() == 0) continue;
    const std::string_view bytes = data.Bytes();
    const uint32_t ordinal = static_cast<uint32_t>(p);
    // Payload: the conformer's ordinal in iteration order, then the data bytes; the length counts
    // both.
    if (!KxSystem::KxBWriteTag(out, "KxConfPOD") ||
        !KxSystem::KxBWriteDataLength64(out, KxSystem::KxBDataLengthSize(ordinal) + bytes.size()) ||
        !KxSystem::KxBWriteDataLength(out, ordinal) || out.write(bytes.data(), bytes.size()) != bytes.size())
      return false;
  }
  return true;
}

bool KxMCMolConfEnergyWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  bool any = false;
  // Zero and NaN energies both fail this test, so a molecule with only those writes no record.
  for (const KxConfBase* c : confs) any = any || c->GetEnergy() < 0 || c->GetEnergy() > 0;
  if (!any) return true;
  const uint32_t n = static_cast<uint32_t>(confs.size());
  // Layout: a 0x01 byte, the count as 4 bytes in native order, a '?' byte, then one 4-byte float
  // per conformer; 3 conformers give 18 bytes.
  std::string payload(6 + 4 * size_t{n}, '\0');
  payload[0] = 0x01;
  std::memcpy(&payload[1], &n, 4);
  payload[5] = '?';
  for (uint32_t i = 0; i < n; ++i) {
    // Energies are narrowed to float.
    const float e = static_cast<float>(confs[i]->GetEnergy());
    std::memcpy(&payload[6 + 4 * size_t{i}], &e, 4);
  }
  return KxSystem::KxBWriteRecord(out, "KxConfEnergy", payload);
}

KxBReturn KxMCMolConfEnergyReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  KxBPayload payload(in, length);
  const unsigned char* p = payload.Data();
  const size_t size = payload.Complete() ? payload.Size() : 0;
  if (size < 6) return KxBIncorrectSize;
  uint32_t count = 0;
  std::memcpy(&count, p + 1, 4);
  // A first byte other than 0x01 means the count was written in the other byte order.
  if (p[0] != 0x01) KxSystem::KxBReverseElements(&count, 4, 1);
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  // The record must match the molecule's current conformer count and hold that many floats after
  // the 6-byte head.
  if (count != confs.size() || size < 6 + 4 * size_t{count}) return KxBIncorrectSize;
  // A sixth byte other than '?' means every energy needs its bytes reversed.
  const bool reverse = p[5] != '?';
  for (size_t i = 0; i < confs.size(); ++i) {
    float e = 0;
    std::memcpy(&e, p + 6 + 4 * i, 4);
    if (reverse) KxSystem::KxBReverseElements(&e, 4, 1);
    confs[i]->SetEnergy(e);
  }
  return KxBSuccess;
}

bool KxMCMolConfDimensionWriteFxn::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  std::string payload;
  payload.reserve(confs.size());
  bool other = false;
  for (const KxConfBase* c : confs) {
    const unsigned dim = c->GetDimension();
    other = other || dim != 3;
    // One byte per conformer, in iteration order.
    payload.push_back(static_cast<char>(dim));
  }
  // When every conformer is 3-dimensional, no record is written.
  if (!other) return true;
  return KxSystem::KxBWriteRecord(out, "KxConfDimension", payload);
}

KxBReturn KxMCMolConfDimensionReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                            KxBinaryIOHandlerBase&) {
  // The payload is one byte per conformer, so its length must equal the conformer count.
  if (length != mol.NumConfs()) return KxBIncorrectSize;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  const std::vector<KxConfBase*> confs = ConfsInOrder(mol);
  // Byte i sets the dimension of conformer i in iteration order.
  for (size_t i = 0; i < confs.size(); ++i) confs[i]->SetDimension(payload.Data()[i]);
  return KxBSuccess;
}

// ---------------------------------------------------------------- molecule part

KxBReturn KxMCMolBaseGroupReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                        KxBinaryIOHandlerBase& handler) {
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  KxMolBase& asMol = mol;
  // The writers leave dimension 3 implicit. A graph-molecule record read on
  // its own starts from 3, and so must one read into the active conformer:
  // without atoms, or with coordinates all zero, no coordinate record sets it.
  if (KxConfBase* active = mol.GetActive()) active->SetDimension(3);
  KxBReturn result = KxBSuccess;
  // Molecule objects are read one after another until the payload ends or a read fails.
  while (result == KxBSuccess && !s.Exhausted()) {
    result = KxSystem::KxBinaryReadObject<KxMolBase>(s, asMol, handler);
    // A read that leaves no conformer gets an empty one back so the molecule keeps one, and the
    // record counts as corrupt.
    if (mol.NumConfs() == 0) {
      mol.NewConf();
      return KxBCorruptHeader;
    }
  }
  return result;
}

}  // namespace KxChem

namespace KxSystem {

// Returns the coordinate storage code of the active conformer, or of the first conformer when none
// is active; returns 0 when the molecule has no conformer.
uint32_t KxGetMCMolCoordType(const KxChem::KxMCMolBase& mol) {
  const KxChem::KxConfBase* conf = mol.GetActive();
  if (!conf) {
    const std::unique_ptr<KxIterBase<KxChem::KxConfBase>> it(mol.GetConfs());
    if (it && it->IsValid()) conf = it->CurrentPtr();
  }
  if (!conf) return 0;
  const void* coords = nullptr;
  return conf->GetCoordsPtr(coords);
}

}  // namespace KxSystem
