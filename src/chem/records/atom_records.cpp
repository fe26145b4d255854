// The molecule-level values and the per-atom and per-bond records of the
// graph-molecule record: coordinates, dimension, energy, the generic data of
// single atoms and bonds, and the arrays of names, types, charges and radii.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "binaryio/generic_data_record.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_base.h"
#include "chem/records/mol_records.h"
#include "chem/records/records_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxBIncorrectSize;
using KxSystem::KxBNoParentClass;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// The byte at `i` of a payload; past its end the end-of-input value, all bits
// set (which counts as a foreign byte-order marker).
unsigned char ByteAt(const KxBPayload& payload, size_t i) { return i < payload.Size() ? payload.Data()[i] : 0xFF; }

// Marker byte and 4-byte values, one per item; `Get(item)` gives the value as
// the 4-byte type V.
template <class V, class Item, class Get>
bool WriteValueArray(kxostream& out, const char* tag, unsigned char marker, const std::vector<Item*>& items,
                     Get&& get) {
  // The payload is the marker byte followed by four bytes per item, in the order of `items`, so
  // three atoms give 13 bytes. Each value is copied as it lies in memory, so it is in this
  // machine's byte order, and the reader uses the marker to decide whether to swap.
  std::string payload(1 + 4 * items.size(), '\0');
  payload[0] = static_cast<char>(marker);
  char* p = payload.data() + 1;
  for (const Item* item : items) {
    const V value = get(*item);
    std::memcpy(p, &value, 4);
    p += 4;
  }
  return KxSystem::KxBWriteRecord(out, tag, payload);
}

// Reads a marker and `count` 4-byte values into `values`: 4 after `warning`
// when the length does not fit the count, 4 for a short payload.
KxBReturn ReadValueArray(kxistream& in, uint64_t length, uint32_t count, bool (*foreign)(unsigned char),
                         const char* warning, std::vector<uint32_t>& values) {
  // The payload is taken from the stream before any check. The size test wants one marker byte
  // plus four bytes per item, so 3 atoms need length 13. The warning goes out only on that
  // mismatch; a payload cut short returns 4 without one.
  KxBPayload payload(in, length);
  const unsigned char marker = ByteAt(payload, 0);
  if (static_cast<uint32_t>(length - 1) != 4u * count) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", warning);
    return KxBIncorrectSize;
  }
  if (!payload.Complete()) return KxBIncorrectSize;
  values.resize(count);
  if (count) std::memcpy(values.data(), payload.Data() + 1, 4 * size_t{count});
  // The values are copied raw, then byte-reversed in 4-byte units when the marker test says the
  // writer's order differs from this machine's.
  if (foreign(marker)) KxSystem::KxBReverseElements(values.data(), 4, values.size());
  return KxBSuccess;
}

// There are two tests of the first byte. The integer arrays are written with the fixed marker 1
// and read with ForeignFlag. The float arrays carry KxBNativeOrderMark and are read with
// ForeignMark.
bool ForeignMark(unsigned char m) { return KxSystem::KxBIsForeignOrder(m); }
bool ForeignFlag(unsigned char f) { return KxSystem::KxBIsForeignOrderFlag(f); }

// Reinterprets the stored bits as a float with no numeric conversion, so the float written is
// exactly the float read back.
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Zero, negative zero and NaN all count as nothing to store. A writer whose values are all of
// these writes no record at all.
bool CountsAsNonZero(float v) { return v != 0.0f && !std::isnan(v); }

// One text per atom, NUL-terminated, when some atom has a non-empty one.
template <class Get>
bool WriteStringList(kxostream& out, const char* tag, const KxMolBase& mol, Get&& get) {
  // An invalid molecule gets no record, and neither does one where every atom's text is null or
  // empty. The first loop stops at the first non-empty text.
  if (!mol.IsValid()) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  bool any = false;
  for (const KxAtomBase* atom : atoms) {
    const char* text = get(*atom);
    if (text && *text) {
      any = true;
      break;
    }
  }
  if (!any) return true;
  std::string payload;
  for (const KxAtomBase* atom : atoms) {
    // A null text adds nothing but its NUL, so every atom keeps its slot. The names "C1", null and
    // "O" give the 6 bytes C 1 NUL NUL O NUL.
    if (const char* text = get(*atom)) payload += text;
    payload.push_back('\0');
  }
  return KxSystem::KxBWriteRecord(out, tag, payload);
}

// String i to atom i; a last string without its NUL ends with the payload.
template <class Set>
KxBReturn ReadStringList(kxistream& in, const KxMolBase& mol, uint64_t length, Set&& set) {
  // A payload cut short fails before any atom changes. Strings go to atoms in the molecule's
  // iteration order. Strings past the last atom are ignored, and atoms past the last string keep
  // their text.
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  const char* p = reinterpret_cast<const char*>(payload.Data());
  const char* const end = p + payload.Size();
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; p < end && it->IsValid(); it->Next()) {
    const char* nul = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (nul) {
      set(it->Current(), p);
      p = nul + 1;
    } else {
      set(it->Current(), std::string(p, end).c_str());
      p = end;
    }
  }
  return KxBSuccess;
}

// One record per item with generic data: its ordinal, then the data.
template <class Item>
bool WriteItemData(kxostream& out, const char* tag, const std::vector<Item*>& items,
                   KxBinaryIOHandlerBase& handler) {
  KxSystem::KxBScratchOut data;
  // The ordinal is the item's position in `items`, not its GetIdx. Items without an impl, or with
  // no stored items, are skipped. Any failed write returns false, and records already written stay
  // in the output.
  for (uint32_t ordinal = 0; ordinal < items.size(); ++ordinal) {
    const KxSystem::KxBaseImpl* impl = items[ordinal]->GetImpl();
    if (!impl || impl->Items().empty()) continue;
    KxSystem::KxBScratchOut one;
    if (!KxSystem::KxBWriteDataLength(one.Stream(), ordinal) ||
        !KxSystem::KxBWriteGenericData(one.Stream(), *items[ordinal], "", handler))
      return false;
    // If the scratch stream holds only the encoded ordinal, the generic-data writer added nothing
    // after it, so no record is written for that item.
    if (one.Size() == KxSystem::KxBDataLengthSize(ordinal)) continue;  // nothing writable
    if (!KxSystem::KxBWriteRecord(out, tag, one.Bytes())) return false;
  }
  return true;
}

// The payload's ordinal and the rest of it, read as generic data into the
// item the ordinal names. `pastEnd` is the code for an ordinal past the end.
template <class Item, class Iterate, class Find>
KxBReturn ReadItemData(kxistream& in, uint64_t length, KxBReturn pastEnd, Iterate&& iterate, Find&& find) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  uint64_t ordinal = 0;
  // The ordinal is read as a data length and refused above 0xFFFFFFFF, so the 32-bit casts below
  // keep its value.
  if (!KxSystem::KxBReadDataLengthChecked(s, 0xFFFFFFFFu, ordinal)) return KxBIncorrectSize;
  const std::unique_ptr<KxIterBase<Item>> it(iterate());
  // The ordinal is first tried as a position in iteration order. If the item there has a different
  // index, as when indices have gaps, the item is looked up by index instead. For example, ordinal
  // 5 landing on an item of index 7 calls find(5); if no item has that index, the result is
  // KxBNoParentClass.
  it->Forward(static_cast<uint32_t>(ordinal));
  if (!it->IsValid()) return pastEnd;
  Item* item = it->CurrentPtr();
  if (item->GetIdx() != ordinal) item = find(static_cast<uint32_t>(ordinal));
  if (!item) return KxBNoParentClass;
  // Everything after the ordinal is read as the item's generic data.
  return KxSystem::KxBReadGenericDataWithHandler(s, *item, records_detail::Remaining(s));
}

constexpr const char* kIntTypeSizeWarning = "size of integer type array appears to be corrupt";

}  // namespace

// ---------------------------------------------------------------- coordinates

bool KxMolFloatCoordWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  // Nothing is written for an invalid molecule or a multi-conformer one.
  if (!mol.IsValid() || mol.IsType(KxMolTypeHashes::MCMolBase)) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  // One order mark, then 12 bytes per atom in AtomsInOrder order, so 2 atoms give 25 bytes.
  std::string payload(1 + 12 * atoms.size(), '\0');
  payload[0] = static_cast<char>(KxSystem::KxBNativeOrderMark());
  char* p = payload.data() + 1;
  bool allZero = true;
  bool nonFinite = false;
  for (const KxAtomBase* atom : atoms) {
    float xyz[3] = {0, 0, 0};
    mol.GetCoords(atom, xyz);
    // Each coordinate goes through KxFiniteCoordinate, which may set `nonFinite`. The warning is
    // given at most once per molecule, after the loop.
    for (float& c : xyz) c = KxFiniteCoordinate(c, nonFinite);
    std::memcpy(p, xyz, 12);
    p += 12;
    uint32_t bits[3];
    std::memcpy(bits, xyz, 12);
    // On the bit patterns, so that -0.0 counts as a coordinate.
    if (bits[0] | bits[1] | bits[2]) allZero = false;
  }
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  // A molecule whose coordinates are all +0.0 gets no record, so reading it back leaves its
  // coordinates untouched.
  if (allZero) return true;
  return KxSystem::KxBWriteRecord(out, "KxMolFloatCoord", payload);
}

KxBReturn KxMolFloatCoordReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  KxBPayload payload(in, length);
  const unsigned char mark = ByteAt(payload, 0);
  // The size must be one mark byte plus 12 per atom, so 4 atoms need 49. Only this mismatch is
  // warned about; a short payload returns 4 silently.
  if (static_cast<uint32_t>(length - 1) != 12u * mol.NumAtoms()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "size of coordinate array appears to be corrupt");
    return KxBIncorrectSize;
  }
  if (!payload.Complete()) return KxBIncorrectSize;
  // This counts floats, three per atom, so a 49-byte payload gives 12.
  const size_t count = (payload.Size() - 1) / 4;
  // These per-thread buffers keep their storage between calls on the same thread. The resize and
  // assign calls below reset their contents before each use.
  thread_local std::vector<float> values, byIndex;
  values.resize(count);
  if (count) std::memcpy(values.data(), payload.Data() + 1, 4 * count);
  if (KxSystem::KxBIsForeignOrder(mark)) KxSystem::KxBReverseElements(values.data(), 4, count);
  // No writer of ours puts an infinite or NaN coordinate in a record: such a
  // record is damaged, and refused.
  for (const float v : values)
    if (!std::isfinite(v)) [[unlikely]] {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "coordinate array holds a value that is not finite");
        // The molecule is left unchanged when any value fails the test.
        return KxSystem::KxBCheckFailed;
      }
  // Placed by atom index, which on a molecule made by the connection table
  // is the ordinal.
  byIndex.assign(3 * size_t{mol.GetMaxAtomIdx()}, 0.0f);
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (size_t i = 0; it->IsValid() && 3 * i < count; it->Next(), ++i) {
    const size_t idx = it->Current().GetIdx();
    if (3 * idx + 3 <= byIndex.size()) std::memcpy(&byIndex[3 * idx], &values[3 * i], 12);
  }
  mol.SetCoords(byIndex.data());
  // Reading coordinates always sets the dimension to 3. A KxMolDimension record, which the
  // molecule writer list places after the coordinates, can then set another value.
  mol.SetDimension(3);
  return KxBSuccess;
}

// ---------------------------------------------------------------- dimension, energy

bool KxMolDimensionWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  const unsigned dimension = mol.GetDimension();
  // Dimension 3 is what the coordinate reader sets, so it needs no record. Other values keep only
  // their low byte, so 258 would come back as 2.
  if (dimension == 3) return true;
  const char byte = static_cast<char>(dimension & 0xFF);
  return KxSystem::KxBWriteRecord(out, "KxMolDimension", std::string_view(&byte, 1));
}

KxBReturn KxMolDimensionReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  // A payload of any other length is taken off the stream and refused.
  if (length != 1) {
    KxBPayload skipped(in, length);
    return KxBIncorrectSize;
  }
  // The byte is read straight from the stream. At end of input get() returns a negative value, and
  // the dimension becomes 0xFF.
  const int byte = in.get();
  mol.SetDimension(static_cast<unsigned>(byte < 0 ? 0xFF : byte));
  return KxBSuccess;
}

bool KxMolEnergyWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  if (!mol.IsValid() || mol.IsType(KxMolTypeHashes::MCMolBase)) return true;
  // The energy is stored as a float, so a double loses precision. A value that rounds to zero, or
  // is NaN, writes no record.
  const float energy = static_cast<float>(mol.GetEnergy());
  if (!CountsAsNonZero(energy)) return true;
  char payload[5];
  payload[0] = static_cast<char>(KxSystem::KxBNativeOrderMark());
  std::memcpy(payload + 1, &energy, 4);
  return KxSystem::KxBWriteRecord(out, "KxMolEnergy", std::string_view(payload, 5));
}

KxBReturn KxMolEnergyReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  KxBPayload payload(in, length);
  // The payload is taken before the length is checked. A valid record is 1 mark byte plus 4 bytes
  // of float.
  if (length != 5 || !payload.Complete()) return KxBIncorrectSize;
  uint32_t bits;
  std::memcpy(&bits, payload.Data() + 1, 4);
  if (KxSystem::KxBIsForeignOrder(payload.Data()[0])) KxSystem::KxBReverseElements(&bits, 4, 1);
  mol.SetEnergy(AsFloat(bits));
  return KxBSuccess;
}

// ---------------------------------------------------------------- generic data of atoms and bonds

bool KxMolAtomPODWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) {
  // Ordinals count positions in AtomsInOrder. The reader tries them first as positions in GetAtoms
  // order, then as atom indices.
  return WriteItemData(out, "KxAtomPOD", records_detail::AtomsInOrder(mol), handler);
}

bool KxMolBondPODWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) {
  return WriteItemData(out, "KxBondPOD", records_detail::BondsInOrder(mol), handler);
}

KxBReturn KxMolAtomPODReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  // An ordinal past the last atom gives 4. The bond reader below gives KxBNoParentClass for the
  // same case.
  return ReadItemData<KxAtomBase>(
      in, length, KxBIncorrectSize, [&] { return mol.GetAtoms(); },
      [&](uint32_t idx) { return mol.GetAtom(KxHasIdx<KxAtomBase>(idx)); });
}

KxBReturn KxMolBondPODReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadItemData<KxBondBase>(
      in, length, KxBNoParentClass, [&] { return mol.GetBonds(); },
      [&](uint32_t idx) { return mol.GetBond(KxHasIdx<KxBondBase>(idx)); });
}

// ---------------------------------------------------------------- names and text types

bool KxMolAtomNamesWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteStringList(out, "KxMolAtomNames", mol, [](const KxAtomBase& a) { return a.GetName(); });
}

KxBReturn KxMolAtomNamesReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadStringList(in, mol, length, [](KxAtomBase& a, const char* text) { a.SetName(text); });
}

bool KxMolAtomTypesWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  return WriteStringList(out, "KxMolAtomTypes", mol, [](const KxAtomBase& a) { return a.GetStringType(); });
}

KxBReturn KxMolAtomTypesReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  return ReadStringList(in, mol, length, [](KxAtomBase& a, const char* text) { a.SetStringType(text); });
}

// ---------------------------------------------------------------- number arrays

bool KxMolAtomIntTypeWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  if (!mol.IsValid()) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  bool any = false;
  // A record is written only when some atom has a non-zero integer type. Its marker is the fixed
  // byte 1, which is read back with ForeignFlag.
  for (const KxAtomBase* a : atoms) any = any || a->GetIntType() != 0;
  if (!any) return true;
  return WriteValueArray<uint32_t>(out, "KxMolAtomIntType", 1, atoms,
                                   [](const KxAtomBase& a) { return static_cast<uint32_t>(a.GetIntType()); });
}

KxBReturn KxMolAtomIntTypeReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  std::vector<uint32_t> values;
  if (const KxBReturn r = ReadValueArray(in, length, mol.NumAtoms(), ForeignFlag, kIntTypeSizeWarning, values))
    return r;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  // Values go to atoms in AtomsInOrder order, the order the writer used. ReadValueArray already
  // refused a count mismatch, so the two-sided bound only guards the loop.
  for (size_t i = 0; i < atoms.size() && i < values.size(); ++i) atoms[i]->SetIntType(values[i]);
  return KxBSuccess;
}

bool KxMolBondIntTypeWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  if (!mol.IsValid()) return true;
  const std::vector<KxBondBase*> bonds = records_detail::BondsInOrder(mol);
  bool any = false;
  for (const KxBondBase* b : bonds) any = any || b->GetIntType() != 0;
  if (!any) return true;
  return WriteValueArray<uint32_t>(out, "KxMolBondIntType", 1, bonds,
                                   [](const KxBondBase& b) { return static_cast<uint32_t>(b.GetIntType()); });
}

KxBReturn KxMolBondIntTypeReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  std::vector<uint32_t> values;
  // The expected count here is NumBonds, matching the one value per bond that the writer stores.
  if (const KxBReturn r = ReadValueArray(in, length, mol.NumBonds(), ForeignFlag, kIntTypeSizeWarning, values))
    return r;
  const std::vector<KxBondBase*> bonds = records_detail::BondsInOrder(mol);
  for (size_t i = 0; i < bonds.size() && i < values.size(); ++i) bonds[i]->SetIntType(values[i]);
  return KxBSuccess;
}

bool KxMolPartialChargeWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  if (!mol.IsValid()) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  bool any = false;
  // Charges are compared after narrowing to float, the form that is stored, so a tiny double
  // charge that rounds to zero counts as none.
  for (const KxAtomBase* a : atoms) any = any || CountsAsNonZero(static_cast<float>(a->GetPartialCharge()));
  if (!any) return true;
  return WriteValueArray<float>(out, "KxMolPartialCharge", KxSystem::KxBNativeOrderMark(), atoms,
                                [](const KxAtomBase& a) { return static_cast<float>(a.GetPartialCharge()); });
}

KxBReturn KxMolPartialChargeReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  std::vector<uint32_t> values;
  if (const KxBReturn r = ReadValueArray(in, length, mol.NumAtoms(), ForeignMark,
                                         "size of partial charge array appears to be corrupt", values))
    return r;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  for (size_t i = 0; i < atoms.size() && i < values.size(); ++i) atoms[i]->SetPartialCharge(AsFloat(values[i]));
  return KxBSuccess;
}

bool KxMolRadiiWriteFxn::Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase&) {
  if (!mol.IsValid()) return true;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  bool any = false;
  for (const KxAtomBase* a : atoms) any = any || CountsAsNonZero(static_cast<float>(a->GetRadius()));
  if (!any) return true;
  return WriteValueArray<float>(out, "KxMolRadii", KxSystem::KxBNativeOrderMark(), atoms,
                                [](const KxAtomBase& a) { return static_cast<float>(a.GetRadius()); });
}

KxBReturn KxMolRadiiReadFxn::Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase&) {
  if (length == 0) return KxBSuccess;
  std::vector<uint32_t> values;
  if (const KxBReturn r =
          ReadValueArray(in, length, mol.NumAtoms(), ForeignMark, "size of radii array appears to be corrupt", values))
    return r;
  const std::vector<KxAtomBase*> atoms = records_detail::AtomsInOrder(mol);
  for (size_t i = 0; i < atoms.size() && i < values.size(); ++i)
    atoms[i]->SetRadius(static_cast<double>(AsFloat(values[i])));
  return KxBSuccess;
}

}  // namespace KxChem
