/*
 * Stores and rebuilds conformers as rotor offsets, where each conformer is a reference-conformer
 * index plus one angle per rotor bond. KxMakeRotorOffsetConverter finds the molecule's one
 * reference-coordinate array and wraps it in a KxBaseDataConverter of the matching element type.
 * KxGetRotorOffsetTorsions turns each marked bond into a rotor with its moving atoms, and
 * KxApplyRotorTorsion turns those atoms. The writer checks that every conformer's torsion data
 * fits the rotors and the stored references before emitting anything. The reader decodes the
 * angles, rebuilds each conformer from a copy of its reference, and then keeps or clears the
 * rotor-offset data.
 */
#include "chem/records/torsion_records.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/records/conf_records.h"
#include "chem/records/records_internal.h"
#include "system/error_handler.h"
#include "system/generic_data.h"
#include "system/half_float.h"
#include "system/tag_registry.h"

namespace KxSystem {

namespace {

using KxPlatform::KxHalfFloat;

// Half floats pass through float, because KxHalfFloat is read with ToFloat and built from a float;
// a double bound for a half float is first cast to float. Every other pair is a plain static_cast.
template <class To, class From>
To ConvertValue(From v) {
  if constexpr (std::is_same_v<From, KxHalfFloat>) {
    if constexpr (std::is_same_v<To, KxHalfFloat>) return v;
    else return static_cast<To>(v.ToFloat());
  } else if constexpr (std::is_same_v<To, KxHalfFloat>) {
    return KxHalfFloat(static_cast<float>(v));
  } else {
    return static_cast<To>(v);
  }
}

// float gives 1, double gives 2, and any other type gives 4. GetCoordType reports this code, and
// the torsion writers compare KxGetMCMolCoordType against it.
template <class T>
constexpr uint32_t kCoordCode = std::is_same_v<T, float> ? 1 : std::is_same_v<T, double> ? 2 : 4;

}  // namespace

// Reads reference coordinates stored as T, borrowed from the molecule.
template <class T>
class KxBaseDataConverter final : public KxBaseDataConvertorBase {
 public:
  // Keeps only a pointer, so the molecule must outlive the converter. The atom count is read on
  // every call rather than cached.
  explicit KxBaseDataConverter(const KxChem::KxMCMolBase& mol) : mol_(&mol) {}
  // The array is borrowed, not owned: the data item holding it must stay alive while the converter
  // is used.
  void SetReference(const T* data, uint32_t count) {
    data_ = data;
    count_ = count;
  }
  // Sets the count without a reference, so a converter refused later reports no reference through
  // HasReference.
  void SetCount(uint32_t count) { count_ = count; }

  bool HasReference() const override { return data_ != nullptr; }
  bool GetReferenceConf(double* out, uint32_t k) const override { return Conf(out, k); }
  bool GetReferenceConf(float* out, uint32_t k) const override { return Conf(out, k); }
  bool GetReferenceConf(KxHalfFloat* out, uint32_t k) const override { return Conf(out, k); }
  bool GetReferenceAtomCoords(std::vector<double>& out, const std::vector<uint32_t>& atoms) const override {
    return AtomCoords(out, atoms);
  }
  bool GetReferenceAtomCoords(std::vector<float>& out, const std::vector<uint32_t>& atoms) const override {
    return AtomCoords(out, atoms);
  }
  bool GetReferenceAtomCoords(std::vector<KxHalfFloat>& out, const std::vector<uint32_t>& atoms) const override {
    return AtomCoords(out, atoms);
  }
  bool GetReferenceCoords(std::vector<double>& out) const override { return All(out); }
  bool GetReferenceCoords(std::vector<float>& out) const override { return All(out); }
  bool GetReferenceCoords(std::vector<KxHalfFloat>& out) const override { return All(out); }
  uint32_t GetCoordType() const override { return kCoordCode<T>; }
  // Each reference conformer holds atoms times 3 values: 4 atoms and 36 values give 3 references.
  // A molecule with no atoms gives 0 rather than dividing by zero.
  uint32_t NumReferenceConfs() const override {
    const uint64_t per = uint64_t{mol_->GetMaxAtomIdx()} * 3;
    return per ? static_cast<uint32_t>(count_ / per) : 0;
  }

 private:
  template <class U>
  bool Conf(U* out, uint32_t k) const {
    // out must have room for one full conformer. With 4 atoms (per 12) and 36 values, k=2 starts
    // at 24 and is read, while k=3 starts at 36 and is refused.
    const uint64_t per = uint64_t{mol_->GetMaxAtomIdx()} * 3;
    const uint64_t start = uint64_t{k} * per;
    if (!data_ || start >= count_ || start + per > count_) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Attempting to read a reference conformer that doesn't exist");
      return false;
    }
    for (uint64_t i = 0; i < per; ++i) out[i] = ConvertValue<U>(data_[start + i]);
    return true;
  }
  template <class U>
  bool AtomCoords(std::vector<U>& out, const std::vector<uint32_t>& atoms) const {
    // Fills one block per reference conformer, with 3 values for each requested atom in list
    // order.
    if (count_ == 0 || !data_) return false;
    const uint32_t n = mol_->GetMaxAtomIdx();
    const uint32_t confs = NumReferenceConfs();
    // Every slot is zeroed first, so an atom index at or past the atom count keeps zeros while its
    // slot still advances, keeping positions in step with `atoms`. For example, atoms {0,5} with 4
    // atoms and 2 references give 12 values, and atom 5's six values stay 0.
    out.assign(atoms.size() * 3 * size_t{confs}, U{});
    size_t at = 0;
    for (uint32_t c = 0; c < confs; ++c)
      for (uint32_t a : atoms) {
        for (uint32_t d = 0; d < 3; ++d)
          if (a < n) out[at + d] = ConvertValue<U>(data_[(uint64_t{c} * n + a) * 3 + d]);
        at += 3;
      }
    return true;
  }
  template <class U>
  bool All(std::vector<U>& out) const {
    if (count_ == 0 || !data_) return false;
    // Copies every stored value across all reference conformers, converted to U.
    out.resize(count_);
    for (uint32_t i = 0; i < count_; ++i) out[i] = ConvertValue<U>(data_[i]);
    return true;
  }

  const KxChem::KxMCMolBase* mol_;
  const T* data_ = nullptr;
  uint32_t count_ = 0;
};

namespace {

// Each refusal returns a null converter but still passes the item back, so callers see
// KxIsRotorOffsetConverterValid false.
template <class T>
KxRotorOffsetConverter MakeConverter(KxChem::KxMCMolBase& mol, KxBaseData* item) {
  auto converter = std::make_shared<KxBaseDataConverter<T>>(mol);
  const uint32_t n = mol.GetMaxAtomIdx();
  if (n == 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "No atoms found for rotor offset compressed molecule, something is very broken.");
    return {nullptr, item};
  }
  // The count is recorded before validation.
  const uint32_t count = item->GetSize();
  converter->SetCount(count);
  // The value count must be a nonzero multiple of atoms times 3, and the product is taken in 64
  // bits. With 5 atoms, 15 and 30 values are accepted and 20 is refused.
  if (count == 0 || count % (uint64_t{n} * 3) != 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Incorrect number of reference coordinates (%i), a rotor offset compressed molecule was "
                            "probably improperly altered.",
                            static_cast<int>(count));
    return {nullptr, item};
  }
  // The cast relies on the caller having chosen T from the item's type hash.
  const T* array = static_cast<KxBaseDataTPtr<T*>*>(item)->GetArray();
  if (!array) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "NULL pointer encountered for reference coordinates while");
    return {nullptr, item};
  }
  // The reference is set only after every check has passed, so HasReference is true only for a
  // validated array.
  converter->SetReference(array, count);
  return {converter, item};
}

}  // namespace

// Exactly one reference-coordinate item must exist: none or several is refused. The first item
// found is the one used.
KxRotorOffsetConverter KxMakeRotorOffsetConverter(KxChem::KxMCMolBase& mol) {
  KxBaseData* item = nullptr;
  unsigned items = 0;
  const std::unique_ptr<KxIterBase<KxBaseData>> it(mol.GetDataItems(KxGetTagId(KxChem::KxMCMolRotorCartTagName())));
  for (; it && it->IsValid(); it->Next()) {
    if (!item) item = it->CurrentPtr();
    ++items;
  }
  if (items == 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "No reference coordinates for rotor offset compression.");
    return {nullptr, nullptr};
  }
  if (items > 1) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Multiple sets of reference coordinates for rotor offset compression.");
    return {nullptr, nullptr};
  }
  // The stored array's type picks T, so the converter reads float, half-float or double values as
  // they are stored.
  switch (item->GetType()) {
    case KxTypeHashes::FloatArray: return MakeConverter<float>(mol, item);
    case KxTypeHashes::HalfFloatArray: return MakeConverter<KxHalfFloat>(mol, item);
    case KxTypeHashes::DoubleArray: return MakeConverter<double>(mol, item);
    default:
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Reference coordinates are the improper type for rotor offset compression.");
      return {nullptr, nullptr};
  }
}

bool KxHasRotorOffsetData(const KxBase& object) { return object.HasData(KxChem::KxMCMolRotorCartTagName()); }

bool KxIsRotorOffsetConverterValid(const KxRotorOffsetConverter& converter) {
  return converter.first && converter.first->HasReference();
}

}  // namespace KxSystem

namespace KxChem {

using KxPlatform::KxHalfFloat;
using KxSystem::KxBCorruptHeader;
using KxSystem::KxBIncorrectSize;
using KxSystem::KxBPayload;
using KxSystem::KxBSuccess;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// Each id is looked up once and cached in a function-local static.
uint32_t KxGetConfTorsionTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("KxConfTorsion");
  return tag;
}
uint32_t KxGetRotorTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__rotorTag__");
  return tag;
}
const char* KxMCMolRotorCartTagName() { return "KxMCMolRotorCart"; }
const char* KxRotorTagName() { return "__rotorTag__"; }

// Appends one rotor per bond carrying a rotor mark, in bond iteration order. If a marked atom is
// missing, the rotor keeps -1 and an empty moving list but is still appended, so position j stays
// in step with angle j. The return value counts any entries already in out.
unsigned KxGetRotorOffsetTorsions(std::vector<KxRotorOffsetRotor>& out, const KxMCMolBase& mol) {
  const uint32_t tag = KxGetRotorTag();
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (!bond.HasData(tag)) continue;
    const auto& pair = bond.GetData<std::pair<unsigned int, unsigned int>>(tag);
    KxRotorOffsetRotor rotor;
    const KxAtomBase* fixed = mol.GetAtom(KxHasIdx<KxAtomBase>(pair.first));
    const KxAtomBase* moving = mol.GetAtom(KxHasIdx<KxAtomBase>(pair.second));
    if (fixed && moving) {
      rotor.first = static_cast<int32_t>(fixed->GetIdx());
      rotor.second = static_cast<int32_t>(moving->GetIdx());
      // The atoms this iterator yields become the moving set that KxApplyRotorTorsion turns.
      const std::unique_ptr<KxIterBase<KxAtomBase>> side(KxBondSideAtoms(fixed, moving, 0));
      for (; side && side->IsValid(); side->Next()) rotor.moving.push_back(side->Current().GetIdx());
    }
    out.push_back(std::move(rotor));
  }
  return static_cast<unsigned>(out.size());
}

// Rotates each moving atom about the second rotor atom with the axis-angle rotation matrix for the
// unit axis from the first atom to the second. xyz is changed in place.
void KxApplyRotorTorsion(const KxRotorOffsetRotor& rotor, double* xyz, double angle) {
  if (!std::isfinite(angle) || angle == 0 || rotor.first < 0 || rotor.second < 0) return;
  const double* a = xyz + 3 * size_t(rotor.first);
  // The pivot is copied before the loop, so it stays fixed even if the second atom itself is in
  // the moving set.
  const double b[3] = {xyz[3 * size_t(rotor.second)], xyz[3 * size_t(rotor.second) + 1],
                       xyz[3 * size_t(rotor.second) + 2]};
  double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  // Coinciding rotor atoms give no axis, so nothing moves.
  if (len == 0) return;
  for (double& v : u) v /= len;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Worked example: angle pi/2 about u=(0,0,1) gives c=0, s=1, t=1 and
  // r=[[0,-1,0],[1,0,0],[0,0,1]]. An offset (1,0,0) from the pivot becomes (0,1,0), a right-handed
  // turn.
  const double r[3][3] = {{t * u[0] * u[0] + c, t * u[0] * u[1] - s * u[2], t * u[0] * u[2] + s * u[1]},
                          {t * u[0] * u[1] + s * u[2], t * u[1] * u[1] + c, t * u[1] * u[2] - s * u[0]},
                          {t * u[0] * u[2] - s * u[1], t * u[1] * u[2] + s * u[0], t * u[2] * u[2] + c}};
  for (uint32_t m : rotor.moving) {
    double* p = xyz + 3 * size_t{m};
    const double d[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]};
    for (int i = 0; i < 3; ++i) p[i] = b[i] + r[i][0] * d[0] + r[i][1] * d[1] + r[i][2] * d[2];
  }
}

// Deletes the torsion item from every conformer, the reference array from the molecule and the
// mark from every bond. It returns true whatever was present.
bool KxClearRotorOffsetData(KxMCMolBase& mol) {
  const uint32_t conf = KxGetConfTorsionTag(), rotor = KxGetRotorTag();
  {
    const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
    for (; it && it->IsValid(); it->Next()) it->Current().DeleteData(conf);
  }
  mol.DeleteData(KxMCMolRotorCartTagName());
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) it->Current().DeleteData(rotor);
  return true;
}

namespace {

// Per element type: the record tag, the order mark the writer emits and the reader compares
// against, and which molecule coordinate codes make the writer act.
template <class T>
struct TorsionTraits;
template <>
struct TorsionTraits<float> {
  static constexpr const char* kTag = "KxConfTorsion";
  static constexpr unsigned char kMark = '?';
  // The float writer acts for every coordinate code, the double writer only for codes 2 and 3, and
  // the half-float writer only for code 4.
  static bool Acts(uint32_t) { return true; }
};
template <>
struct TorsionTraits<double> {
  static constexpr const char* kTag = "KxConfTorsionDouble";
  static constexpr unsigned char kMark = '?';
  static bool Acts(uint32_t code) { return code == 2 || code == 3; }
};
template <>
struct TorsionTraits<KxHalfFloat> {
  static constexpr const char* kTag = "KxConfTorsionHalfFloat";
  static constexpr unsigned char kMark = 0x01;
  static bool Acts(uint32_t code) { return code == 4; }
};

double AsDouble(float v) { return v; }
double AsDouble(double v) { return v; }
double AsDouble(KxHalfFloat v) { return v.ToFloat(); }

}  // namespace

template <class T, bool Keep>
const char* KxMCMolConfTorsionsReadFxnT<T, Keep>::GetTagName() const {
  return TorsionTraits<T>::kTag;
}
template <class T>
const char* KxMCMolConfTorsionsWriteFxnT<T>::GetTagName() const {
  return TorsionTraits<T>::kTag;
}

template <class T>
bool KxMCMolConfTorsionsWriteFxnT<T>::Write(kxostream& out, const KxMCMolBase& mol, KxBinaryIOHandlerBase&) {
  // A writer that does not match the molecule's coordinate type writes nothing and succeeds.
  if (!TorsionTraits<T>::Acts(KxSystem::KxGetMCMolCoordType(mol))) return true;
  const uint32_t tag = KxGetConfTorsionTag();
  std::vector<const KxConfBase*> confs;
  {
    const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
    for (; it && it->IsValid(); it->Next()) {
      // One conformer without torsion data is enough to write nothing, leaving the conformers to
      // the Cartesian record.
      if (!it->Current().HasData(tag)) return true;
      confs.push_back(it->CurrentPtr());
    }
  }
  if (confs.empty()) return true;
  KxMCMolBase& self = const_cast<KxMCMolBase&>(mol);  // the converter only reads
  const KxSystem::KxRotorOffsetConverter converter = KxSystem::KxMakeRotorOffsetConverter(self);
  // Unlike the other skips, missing or unusable reference coordinates fail the whole write.
  if (!KxSystem::KxIsRotorOffsetConverterValid(converter)) return false;

  std::vector<KxRotorOffsetRotor> rotors;
  KxGetRotorOffsetTorsions(rotors, mol);
  size_t r = 0;
  std::vector<const KxConfTorsion*> data;
  data.reserve(confs.size());
  for (size_t i = 0; i < confs.size(); ++i) {
    const KxConfTorsion& t = confs[i]->GetData<KxConfTorsion>(tag);
    // The first conformer fixes the angle count, and any other count is corrupt data.
    if (i == 0) r = t.torsions.size();
    if (t.torsions.size() != r) {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "Corrupted KxConfTorsion data, number of torsions should be consistent");
      return false;
    }
    data.push_back(&t);
  }
  // Angles that do not match the rotors, or reference conformers that are
  // not stored, could not be rebuilt on reading: the Cartesian record keeps
  // the conformers instead.
  if (r != rotors.size()) return true;
  for (const KxRotorOffsetRotor& rotor : rotors)
    if (rotor.first < 0) return true;
  // Every conformer's reference index must name a stored reference conformer, or the reader could
  // not rebuild it.
  const uint32_t references = converter.first->NumReferenceConfs();
  for (const KxConfTorsion* t : data)
    if (t->reference >= references) return true;

  KxSystem::KxBScratchOut scratch;
  kxostream& s = scratch.Stream();
  const unsigned char mark = TorsionTraits<T>::kMark;
  // The payload starts with the order mark and the conformer count N.
  bool ok = s.write(&mark, size_t{1}) == 1 && KxSystem::KxBWriteDataLength(s, static_cast<uint32_t>(confs.size()));
  uint32_t active = 0;
  for (size_t i = 0; ok && i < confs.size(); ++i) {
    // The active conformer is stored as its position in this list, not as its index; it stays 0 if
    // the active conformer is not found.
    if (confs[i] == mol.GetActive()) active = static_cast<uint32_t>(i);
    ok = KxSystem::KxBWriteDataLength(s, data[i]->reference);
    for (double angle : data[i]->torsions) {
      // Angles are narrowed to T here, so the float and half-float records lose precision.
      const T v = static_cast<T>(angle);
      ok = ok && s.write(&v, sizeof v) == sizeof v;
    }
  }
  // The active ordinal is written only when nonzero, and the reader treats a payload that ends
  // after the entries as ordinal 0.
  if (ok && active != 0) ok = KxSystem::KxBWriteDataLength(s, active);
  if (!ok) return false;
  // The payload is built in scratch first so that its byte length can follow the tag before the
  // bytes themselves.
  const std::string_view bytes = scratch.Bytes();
  return KxSystem::KxBWriteTag(out, TorsionTraits<T>::kTag) && KxSystem::KxBWriteDataLength64(out, bytes.size()) &&
         out.write(bytes.data(), bytes.size()) == bytes.size();
}

namespace {

template <class T>
KxBReturn DecodeTorsions(kxistream& in, KxMCMolBase& mol, uint64_t length, bool keep) {
  std::vector<KxRotorOffsetRotor> rotors;
  // R comes from the molecule's own rotors, because the record does not store it.
  const size_t r = KxGetRotorOffsetTorsions(rotors, mol);
  KxBPayload payload(in, length);
  // A payload shorter than `length` is refused before anything is read.
  if (!payload.Complete()) return KxBIncorrectSize;
  kxistream& s = payload.Stream();
  const int mark = s.get();
  // Any first byte other than this type's mark is taken to mean the values are stored in the
  // opposite byte order.
  const bool reverse = mark != TorsionTraits<T>::kMark;
  uint64_t n = 0;
  if (!records_detail::ReadNumber32(s, n) || n == 0) return KxBIncorrectSize;
  // Every entry takes at least its one-byte index and R values: a count the
  // payload cannot hold is refused before anything changes.
  if (n > records_detail::Remaining(s) / (1 + r * sizeof(T))) return KxBIncorrectSize;
  // A rotor naming a missing atom cannot be rebuilt, so the record is refused while the molecule
  // is still untouched.
  for (const KxRotorOffsetRotor& rotor : rotors)
    if (rotor.first < 0) return KxBIncorrectSize;
  const KxSystem::KxRotorOffsetConverter converter = KxSystem::KxMakeRotorOffsetConverter(mol);
  if (!KxSystem::KxIsRotorOffsetConverterValid(converter)) return KxBIncorrectSize;

  // From here on the molecule's conformers are replaced; a later failure keeps only those decoded
  // so far.
  mol.ClearConfs();
  // One buffer is reused for all entries, and GetReferenceConf overwrites all of it each time, so
  // earlier rotations do not carry over.
  std::vector<double> xyz(3 * size_t{mol.GetMaxAtomIdx()});
  std::vector<T> values(r);
  const uint32_t tag = KxGetConfTorsionTag();
  KxBReturn result = KxBSuccess;
  for (uint64_t i = 0; i < n && result == KxBSuccess; ++i) {
    uint64_t ref = 0;
    const unsigned char* bytes = nullptr;
    if (!records_detail::ReadNumber32(s, ref) || !(bytes = records_detail::TakeBytes(s, r * sizeof(T)))) {
      result = KxBIncorrectSize;
      break;
    }
    if (r) std::memcpy(values.data(), bytes, r * sizeof(T));
    // Swaps the bytes within each of the R elements of sizeof(T) bytes.
    if (reverse) KxSystem::KxBReverseElements(values.data(), sizeof(T), r);
    // A reference index past the stored references stops decoding with KxBCorruptHeader;
    // conformers already built remain.
    if (!converter.first->GetReferenceConf(xyz.data(), static_cast<uint32_t>(ref))) {
      result = KxBCorruptHeader;
      break;
    }
    KxConfTorsion kept;
    kept.reference = static_cast<uint32_t>(ref);
    kept.torsions.reserve(r);
    // Rotors are applied in order, each on coordinates already turned by the ones before it.
    for (size_t j = 0; j < r; ++j) {
      const double angle = AsDouble(values[j]);
      kept.torsions.push_back(angle);
      KxApplyRotorTorsion(rotors[j], xyz.data(), angle);
    }
    KxConfBase* conf = mol.NewConf(xyz.data());
    // A conformer the molecule refuses to create is skipped without an error.
    if (!conf) continue;
    conf->SetDimension(3);
    if (keep) conf->SetData<KxConfTorsion>(tag, std::move(kept));
  }
  // If no conformer was built, a blank one is added so the molecule is never left empty. A run
  // that otherwise succeeded reports a size error.
  if (mol.NumConfs() == 0) {
    mol.NewConf();
    return result == KxBSuccess ? KxBIncorrectSize : result;
  }
  if (result != KxBSuccess) return result;
  uint64_t active = 0;
  // The trailing active ordinal is optional. An unreadable value or one past GetMaxConfIdx falls
  // back to 0, so 3 conformers with ordinal 5 make conformer 0 active.
  if (records_detail::Remaining(s) > 0 && !records_detail::ReadNumber32(s, active)) active = 0;
  if (active >= mol.GetMaxConfIdx()) active = 0;
  KxConfBase* conf = mol.GetConf(KxHasIdx<KxConfBase>(static_cast<uint32_t>(active)));
  if (conf) mol.SetActive(conf);
  return KxBSuccess;
}

}  // namespace

template <class T, bool Keep>
KxBReturn KxMCMolConfTorsionsReadFxnT<T, Keep>::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                                     KxBinaryIOHandlerBase&) {
  // Decoding comes first because it needs the rotor marks and reference array. Non-keeping readers
  // then clear them whatever the result.
  const KxBReturn result = DecodeTorsions<T>(in, mol, length, Keep);
  if (!Keep) KxClearRotorOffsetData(mol);
  return result;
}

// The members are defined in this file, so every combination behind the header's aliases is
// instantiated here for other files to link against.
template class KxMCMolConfTorsionsReadFxnT<float, true>;
template class KxMCMolConfTorsionsReadFxnT<float, false>;
template class KxMCMolConfTorsionsReadFxnT<double, true>;
template class KxMCMolConfTorsionsReadFxnT<double, false>;
template class KxMCMolConfTorsionsReadFxnT<KxHalfFloat, true>;
template class KxMCMolConfTorsionsReadFxnT<KxHalfFloat, false>;
template class KxMCMolConfTorsionsWriteFxnT<float>;
template class KxMCMolConfTorsionsWriteFxnT<double>;
template class KxMCMolConfTorsionsWriteFxnT<KxHalfFloat>;

}  // namespace KxChem
