/*
 * Writes and reads the Huffman-coded torsion records for float, double and half-float values. The
 * writer collects each conformer's reference index and angles, counts how often each value occurs,
 * checks that the molecule's rotors and reference conformers can rebuild them and that coding
 * makes them smaller, then writes the count, the coded stream and the active ordinal under the
 * type's tag. The reader decodes in the same order and rebuilds each conformer by applying the
 * angles, rotor by rotor, to a copy of its reference conformer's coordinates. With Keep it also
 * attaches the torsion data; otherwise the molecule's rotor offset data is cleared after the read.
 */
#include "chem/records/compression/compressed_torsion_records.h"

#include <cmath>
#include <memory>
#include <string>

#include "chem/molecule/mc_mol.h"
#include "chem/records/compression/huffman.h"
#include "chem/records/conf_records.h"
#include "chem/records/records_internal.h"
#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/half_float.h"
#include "system/number_text.h"

namespace KxChem {

using KxPlatform::KxHalfFloat;
using KxSystem::KxBCorruptHeader;
using KxSystem::KxBEndOfFile;
using KxSystem::KxBIncorrectSize;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Largest reference index the writer codes and the reader accepts; above it the writer steps
// aside.
constexpr uint32_t kMaxReference = 2048;

template <class V>
struct CompressedTraits;
template <>
struct CompressedTraits<float> {
  static constexpr const char* kTag = "KxConfTorsionCompressed";
  static constexpr unsigned kDecimals = 6;
  // Acts picks the coordinate type codes a writer serves: the float writer acts for every code,
  // the double writer only for 2 and 3, the half-float writer only for 4.
  static bool Acts(uint32_t) { return true; }
  static double AsDouble(float v) { return v; }
};
template <>
struct CompressedTraits<double> {
  static constexpr const char* kTag = "KxConfTorsionDoubleCompressed";
  static constexpr unsigned kDecimals = 12;
  static bool Acts(uint32_t code) { return code == 2 || code == 3; }
  static double AsDouble(double v) { return v; }
};
template <>
struct CompressedTraits<KxHalfFloat> {
  static constexpr const char* kTag = "KxConfTorsionHalfFloatCompressed";
  static constexpr unsigned kDecimals = 3;
  static bool Acts(uint32_t code) { return code == 4; }
  static double AsDouble(KxHalfFloat v) { return v.ToFloat(); }
};

// Used only for warning text: the value printed with the type's fixed number of decimals, or an
// empty text when formatting fails.
template <class V>
std::string ValueText(V v) {
  std::string text;
  if (!KxSystem::KxFormatNumberDefault(CompressedTraits<V>::AsDouble(v), text, 'f', CompressedTraits<V>::kDecimals))
    text.clear();
  return text;
}

void WarnInconsistent() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Corrupted KxConfTorsion data, number of torsions should be consistent");
}

}  // namespace

template <class V, bool Keep>
const char* KxMCMolConfTorsionsCompressedReadFxnT<V, Keep>::GetTagName() const {
  return CompressedTraits<V>::kTag;
}
template <class V>
const char* KxMCMolConfTorsionsCompressedWriteFxnT<V>::GetTagName() const {
  return CompressedTraits<V>::kTag;
}

template <class V>
bool KxMCMolConfTorsionsCompressedWriteFxnT<V>::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  // Returning true with nothing written lets the next candidate writer stand in.
  if (!CompressedTraits<V>::Acts(KxSystem::KxGetMCMolCoordType(mol))) return true;
  if (mol.NumConfs() == 0) return true;
  const uint32_t tag = KxGetConfTorsionTag();
  std::vector<const KxConfBase*> confs;
  std::vector<const KxConfTorsion*> data;
  KxHuffmanFrequencies<V> frequencies;
  uint64_t values = 0;
  {
    const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
    for (; it && it->IsValid(); it->Next()) {
      const KxConfBase& conf = it->Current();
      // A conformer without torsion data, or with reference 0xFFFFFFFF, makes the writer step
      // aside.
      if (!conf.HasData(tag)) return true;
      const KxConfTorsion& t = conf.GetData<KxConfTorsion>(tag);
      if (t.reference == 0xFFFFFFFFu) return true;
      // An empty angle list fails the write, even when a later conformer would have made the
      // writer step aside, because the loop stops at the first conformer it cannot use.
      if (t.torsions.empty()) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Corrupted KxConfTorsion data, number of torsions should be greater than zero");
        return false;
      }
      if (!data.empty() && t.torsions.size() != data.front()->torsions.size()) {
        WarnInconsistent();
        return false;
      }
      // This check comes after the count checks, so inconsistent data still fails rather than
      // stepping aside.
      if (t.reference > kMaxReference) return true;
      // The reference index is counted as a value of V, converted through float, so it shares one
      // dictionary with the angles. `values` counts every coded item, one reference plus r angles
      // per conformer, for the size test below.
      ++frequencies[V(static_cast<float>(t.reference))];
      for (double angle : t.torsions) ++frequencies[V(angle)];
      values += 1 + t.torsions.size();
      confs.push_back(&conf);
      data.push_back(&t);
    }
  }
  if (data.empty()) {
    WarnInconsistent();
    return false;
  }
  KxMCMolBase& self = const_cast<KxMCMolBase&>(mol);  // the converter only reads
  const KxSystem::KxRotorOffsetConverter converter = KxSystem::KxMakeRotorOffsetConverter(self);
  if (!KxSystem::KxIsRotorOffsetConverterValid(converter)) return false;
  // Data the reader could not rebuild from this molecule: the next
  // candidate keeps the conformers instead.
  std::vector<KxRotorOffsetRotor> rotors;
  KxGetRotorOffsetTorsions(rotors, mol);
  const size_t r = data.front()->torsions.size();
  // The record does not carry the rotors, so the reader takes them from the molecule: their count
  // must match the number of angles, none may have a negative first atom, and each reference must
  // name a stored reference conformer.
  if (r != rotors.size()) return true;
  for (const KxRotorOffsetRotor& rotor : rotors)
    if (rotor.first < 0) return true;
  for (const KxConfTorsion* t : data)
    if (t->reference >= converter.first->NumReferenceConfs()) return true;

  KxPlatform::kxosstream payload;
  // The conformer count goes first, ahead of the dictionary and codes written by the encoder.
  if (!KxSystem::KxBWriteDataLength(payload, static_cast<uint32_t>(confs.size()))) return false;
  uint32_t active = 0;
  {
    KxHuffmanEncoder<V> encoder(payload, frequencies);
    const uint64_t estimate = encoder.GetCompressedSize(frequencies);
    if (estimate == 0) return false;
    // Coding must make the values strictly smaller. Example: two float conformers with one rotor
    // give 4 values, so the estimate must be below 16.
    if (estimate >= values * sizeof(V)) return true;
    for (size_t i = 0; i < confs.size(); ++i) {
      // The active ordinal is the active conformer's position in iteration order; it stays 0 when
      // none matches.
      if (confs[i] == mol.GetActive()) active = static_cast<uint32_t>(i);
      if (!encoder.Encode(V(static_cast<float>(data[i]->reference)))) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to encode reference conformer index: %s",
                                KxSystem::KxUnsignedToString(data[i]->reference).c_str());
        return false;
      }
      for (double angle : data[i]->torsions) {
        const V v(angle);
        if (!encoder.Encode(v)) {
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to encode torsion value: %s", ValueText(v).c_str());
          return false;
        }
      }
    }
    // End finishes the code stream, so the ordinal written next starts on a whole byte after it.
    if (!encoder.End()) return false;
  }
  // An ordinal of 0 is left out; the reader defaults to 0 when no bytes follow the codes.
  if (active != 0 && !KxSystem::KxBWriteDataLength(payload, active)) return false;
  const std::string bytes = payload.str();
  // The record is the tag, a 64-bit payload length, then the payload bytes.
  return KxSystem::KxBWriteTag(out, CompressedTraits<V>::kTag) && KxSystem::KxBWriteDataLength64(out, bytes.size()) &&
         out.write(bytes.data(), bytes.size()) == bytes.size();
}

namespace {

template <class V>
KxBReturn DecodeCompressed(kxistream& in, KxMCMolBase& mol, uint64_t length, bool keep) {
  KxBPayload payload(in, length);
  // A payload shorter than `length` is refused before the molecule changes.
  if (!payload.Complete()) return KxBIncorrectSize;
  KxPlatform::kxisstream s;
  s.open(reinterpret_cast<const char*>(payload.Data()), payload.Size(), false);
  std::vector<KxRotorOffsetRotor> rotors;
  // The rotors come from the molecule being read into, so it must have the rotors the writer used.
  const size_t r = KxGetRotorOffsetTorsions(rotors, mol);
  uint64_t n = 0;
  if (!records_detail::ReadNumber32(s, n) || n == 0) return KxBIncorrectSize;
  // Every code takes at least one bit: a count the payload cannot hold is
  // refused before anything changes.
  if (n > payload.Size() * 8 / (r + 1)) return KxBIncorrectSize;
  for (const KxRotorOffsetRotor& rotor : rotors)
    if (rotor.first < 0) return KxBIncorrectSize;
  const KxSystem::KxRotorOffsetConverter converter = KxSystem::KxMakeRotorOffsetConverter(mol);
  if (!KxSystem::KxIsRotorOffsetConverterValid(converter)) return KxBIncorrectSize;

  KxHuffmanDecoder<V> decoder(s);
  // From here the conformers are replaced: any later failure leaves only those already built, or
  // one empty conformer.
  mol.ClearConfs();
  // One buffer sized by the highest atom index serves every conformer: reloaded from the
  // reference, then turned by each rotor's angle.
  std::vector<double> xyz(3 * size_t{mol.GetMaxAtomIdx()});
  const uint32_t tag = KxGetConfTorsionTag();
  KxBReturn result = KxBSuccess;
  for (uint64_t i = 0; i < n && result == KxBSuccess; ++i) {
    V value{};
    if (!decoder.Decode(value)) {
      result = KxBEndOfFile;
      break;
    }
    // The index travels as a number of the record's type: only whole
    // numbers in range name a reference conformer.
    const double index = CompressedTraits<V>::AsDouble(value);
    // The negated form also refuses NaN, which fails every comparison; 0.5 is refused because its
    // floor, 0, differs.
    if (!(index >= 0 && index <= kMaxReference) || index != std::floor(index)) {
      result = KxBCorruptHeader;
      break;
    }
    const uint32_t k = static_cast<uint32_t>(index);
    if (!converter.first->GetReferenceConf(xyz.data(), k)) {
      result = KxBCorruptHeader;
      break;
    }
    KxConfTorsion kept;
    kept.reference = k;
    kept.torsions.reserve(r);
    for (size_t j = 0; j < r && result == KxBSuccess; ++j) {
      if (!decoder.Decode(value)) {
        result = KxBEndOfFile;
        break;
      }
      const double angle = CompressedTraits<V>::AsDouble(value);
      kept.torsions.push_back(angle);
      // Angles are applied in rotor order onto the reference coordinates, each turning the result
      // of the one before.
      KxApplyRotorTorsion(rotors[j], xyz.data(), angle);
    }
    if (result != KxBSuccess) break;
    KxConfBase* conf = mol.NewConf(xyz.data());
    // A conformer the molecule refuses is skipped, but its values were already decoded, so the
    // next conformer starts at the right code.
    if (!conf) continue;
    conf->SetDimension(3);
    if (keep) conf->SetData<KxConfTorsion>(tag, std::move(kept));
  }
  // Even after a failure the molecule keeps at least one conformer.
  if (mol.NumConfs() == 0) mol.NewConf();
  if (result != KxBSuccess) return result;
  // The code stream ends at CodeStart plus its decoded bits rounded up to a byte, not where the
  // decoder's stream stands. Example: codes starting at byte 9 with 30 bits decoded end at byte
  // 13, where the ordinal begins.
  const uint64_t end = decoder.CodeStart() + (decoder.BitsDecoded() + 7) / 8;
  uint64_t active = 0;
  if (end < payload.Size()) {
    KxPlatform::kxisstream tail;
    tail.open(reinterpret_cast<const char*>(payload.Data() + end), payload.Size() - end, false);
    // A missing or unreadable ordinal, or one beyond the conformers, makes the first conformer
    // active.
    if (!records_detail::ReadNumber32(tail, active)) active = 0;
  }
  if (active >= mol.GetMaxConfIdx()) active = 0;
  KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(static_cast<uint32_t>(active)));
  if (conf) mol.SetActive(conf);
  return KxBSuccess;
}

}  // namespace

template <class V, bool Keep>
KxBReturn KxMCMolConfTorsionsCompressedReadFxnT<V, Keep>::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                                               KxBinaryIOHandlerBase&) {
  const KxBReturn result = DecodeCompressed<V>(in, mol, length, Keep);
  // Without Keep the rotor offset data is cleared whether the decode succeeded or not.
  if (!Keep) KxClearRotorOffsetData(mol);
  return result;
}

// Explicit instantiations supply the six readers and three writers named in the header.
template class KxMCMolConfTorsionsCompressedReadFxnT<float, true>;
template class KxMCMolConfTorsionsCompressedReadFxnT<float, false>;
template class KxMCMolConfTorsionsCompressedReadFxnT<double, true>;
template class KxMCMolConfTorsionsCompressedReadFxnT<double, false>;
template class KxMCMolConfTorsionsCompressedReadFxnT<KxHalfFloat, true>;
template class KxMCMolConfTorsionsCompressedReadFxnT<KxHalfFloat, false>;
template class KxMCMolConfTorsionsCompressedWriteFxnT<float>;
template class KxMCMolConfTorsionsCompressedWriteFxnT<double>;
template class KxMCMolConfTorsionsCompressedWriteFxnT<KxHalfFloat>;

}  // namespace KxChem
