/*
 * Looks up a ring system's layout in a dictionary keyed by the SMILES of a normalized copy, then
 * copies the matched coordinates back onto the molecule. KxAssignRingCoordsFromDictionary tags
 * each atom with a pointer to itself and tries the key with ring E/Z bonds kept, then without
 * them. On a hit it pairs the canonically ordered copy with the stored record atom by atom, and it
 * removes the tag afterwards. The rest reads and writes the four-flag options record.
 */
#include "chem/layout/ring_dictionary.h"

#include <algorithm>
#include <memory>

#include "chem/formats/mdl/mdl_parity.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/depiction_checks.h"
#include "chem/perception/hydrogens.h"
#include "chem/records/chem_registration.h"
#include "chem/smiles/smiles_writer.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBReturn;

const KxRingDictionary& KxGetRingDictionary() {
  // Constructed once on first call with default members, so loaded is false and keys is empty; it
  // is handed out only as const.
  static const KxRingDictionary dictionary;
  return dictionary;
}

bool KxRingDictionaryIsLoaded(const KxRingDictionary& d) { return d.loaded; }

int KxFindRingDictionaryKey(const KxRingDictionary& d, const std::string& key) {
  // keys must be sorted in std::string order for this binary search; the position found is also
  // the database record index.
  const auto it = std::lower_bound(d.keys.begin(), d.keys.end(), key);
  return it != d.keys.end() && *it == key ? int(it - d.keys.begin()) : -1;
}

void KxTagAtomsWithSelf(KxMolBase& mol, uint32_t tag) {
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* a = &it->Current();
    a->AddData<KxAtomBase*>(tag, a);
  }
}

void KxNormalizeDictionaryKeyMol(KxMolBase& k, bool keep) {
  // Hydrogens are collected first and deleted afterwards, so no atom is removed while the atom
  // iterator runs.
  KxAddExplicitHydrogens(k, false, false, false);
  std::vector<KxAtomBase*> hydrogens;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(k.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->Current().GetAtomicNum() == 1) hydrogens.push_back(&it->Current());
  }
  for (KxAtomBase* h : hydrogens) {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(h->GetAtoms());
    for (; it->IsValid(); it->Next()) it->Current().SetImplicitHCount(it->Current().GetImplicitHCount() + 1);
    k.DeleteAtom(h);
  }
  {
    std::unique_ptr<KxIterBase<KxBondBase>> it(k.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& b = it->Current();
      b.SetAromatic(false);
      // With keep, ring bonds carrying bond stereo keep their order; every other bond becomes
      // single.
      if (!(keep && b.IsInRing() && b.HasStereoSpecified(KxBondStereoTag))) b.SetOrder(1);
    }
  }
  std::unique_ptr<KxIterBase<KxAtomBase>> it(k.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& a = it->Current();
    a.SetFormalCharge(0);
    a.SetAromatic(false);
    a.SetIsotope(0);
    a.SetMapIdx(0);
    unsigned doubles = 0;
    std::unique_ptr<KxIterBase<KxBondBase>> bit(a.GetBonds());
    for (; bit->IsValid(); bit->Next()) doubles += bit->Current().GetOrder() == 2;
    // Only surviving double bonds count. For example, a ring atom with three neighbours and no
    // double bond gives t = 3 and becomes carbon with one hydrogen; t above 4 gives atomic number
    // 26 with no hydrogens.
    const unsigned t = a.GetExplicitDegree() + doubles;
    if (t > 4) {
      a.SetAtomicNum(26);
      a.SetImplicitHCount(0);
    } else {
      a.SetAtomicNum(6);
      a.SetImplicitHCount(4 - t);
    }
    if (a.HasStereoSpecified(KxAtomStereoTag)) {
      std::vector<KxAtomBase*> nbrs;
      std::unique_ptr<KxIterBase<KxAtomBase>> nit(a.GetAtoms());
      for (; nit->IsValid(); nit->Next()) nbrs.push_back(&nit->Current());
      a.SetStereo(nbrs, KxAtomStereoTag, 0);
    }
  }
  // Without keep, any remaining bond stereo is set to cis/trans value 0 over the first neighbour
  // on each side.
  if (!keep) {
    std::unique_ptr<KxIterBase<KxBondBase>> bit(k.GetBonds());
    for (; bit->IsValid(); bit->Next()) {
      KxBondBase& b = bit->Current();
      if (!b.HasStereoSpecified(KxBondStereoTag)) continue;
      KxAtomBase* x = nullptr;
      KxAtomBase* y = nullptr;
      std::unique_ptr<KxIterBase<KxAtomBase>> ai(b.GetBgn()->GetAtoms());
      for (; ai->IsValid() && !x; ai->Next())
        if (&ai->Current() != b.GetEnd()) x = &ai->Current();
      std::unique_ptr<KxIterBase<KxAtomBase>> ei(b.GetEnd()->GetAtoms());
      for (; ei->IsValid() && !y; ei->Next())
        if (&ei->Current() != b.GetBgn()) y = &ei->Current();
      if (x && y) b.SetStereo({x, y}, KxStereo::CisTrans, 0);
    }
  }
  KxClearMDLParity(k);
  KxClearTag55Data(k);
  KxClearSDData(k);
}

namespace {

uint32_t DictionaryKeyTag() {
  static const uint32_t tag = KxSystem::KxGetTagId("__assigne_ring_coords_atom_tag");
  return tag;
}

}  // namespace

bool KxAssignRingCoordsFromDictionary(const KxRingDictionary& d, KxMolBase& mol) {
  const uint32_t tag = DictionaryKeyTag();
  KxTagAtomsWithSelf(mol, tag);
  KxGraphMol holder(mol);
  KxMolBase& k = holder.Get();
  std::string key;
  // If the key with ring E/Z bonds kept misses, the same copy is stripped of them and looked up
  // again.
  KxNormalizeDictionaryKeyMol(k, true);
  KxGenerateDefaultSmiles(key, k);
  int i = KxFindRingDictionaryKey(d, key);
  if (i < 0) {
    KxNormalizeDictionaryKeyMol(k, false);
    KxGenerateDefaultSmiles(key, k);
    i = KxFindRingDictionaryKey(d, key);
  }
  bool set = false;
  if (i >= 0) {
    // After canonical ordering, copy atom i pairs with record atom i, and its tag names the atom
    // of mol that takes the coordinates. The record must have as many atoms as mol.
    KxCanonicalOrderAtoms(k);
    KxGraphMol entry(KxMolBaseType::Graph);
    if (d.database.GetMolecule(entry.Get(), unsigned(i)) && entry->NumAtoms() == mol.NumAtoms()) {
      std::unique_ptr<KxIterBase<KxAtomBase>> ti(entry->GetAtoms());
      std::unique_ptr<KxIterBase<KxAtomBase>> ki(k.GetAtoms());
      for (; ti->IsValid() && ki->IsValid(); ti->Next(), ki->Next()) {
        if (!ki->Current().HasData(tag)) continue;
        KxAtomBase* source = ki->Current().GetData<KxAtomBase*>(tag);
        double xyz[3] = {0, 0, 0};
        entry->GetCoords(&ti->Current(), xyz);
        if (source) mol.SetCoords(source, xyz);
      }
      set = true;
    }
  }
  // Runs on every path, so no self-pointer tag outlives the call.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) it->Current().DeleteData(tag);
  return set;
}

// ---------------------------------------------------------------------------
// Binary records of the options.

bool Kx2DRingDictionaryCreatorOptionsWriteFxn::Write(KxPlatform::kxostream& out,
                                                     const Kx2DRingDictionaryCreatorOptions& options,
                                                     KxSystem::KxBinaryIOHandlerBase&) {
  char payload[4];
  for (unsigned i = 0; i < 4; ++i) payload[i] = options.GetFlag(i) ? 't' : 'f';
  return KxSystem::KxBWriteRecord(out, GetTagName(), std::string_view(payload, 4));
}

KxBReturn Kx2DRingDictionaryCreatorOptionsReadFxn::Read(KxPlatform::kxistream& in,
                                                        Kx2DRingDictionaryCreatorOptions& options, uint64_t length,
                                                        KxSystem::KxBinaryIOHandlerBase&) {
  // A length or stream that is too short leaves the options untouched. Only 't' sets a flag; any
  // other byte clears it.
  if (length < 4) return KxSystem::KxBIncorrectSize;
  char payload[4];
  if (in.read(payload, 4) != 4) return KxSystem::KxBIncorrectSize;
  for (unsigned i = 0; i < 4; ++i) options.SetFlag(i, payload[i] == 't');
  return KxSystem::KxBSuccess;
}

bool KxBRegisterRingDictionaryOptionFunctors(KxSystem::KxBinaryIOHandler& handler) {
  // Registers the tagged-record pair, then a generic data writer and reader for the same type
  // under a second name.
  handler.AddWriter(Kx2DRingDictionaryCreatorOptionsWriteFxn(), false);
  handler.AddReader(Kx2DRingDictionaryCreatorOptionsReadFxn(), false);
  handler.AddDataWriter(
      KxSystem::KxBaseKxBWriteFxn<Kx2DRingDictionaryCreatorOptions>("KxBaseKx2DRingDictionaryCreatorOptions"));
  handler.AddReader(
      KxSystem::KxBaseKxBReadFxn<Kx2DRingDictionaryCreatorOptions>("KxBaseKx2DRingDictionaryCreatorOptions"), false);
  return true;
}

}  // namespace KxChem

namespace KxSystem {
bool Kx2DRingDictionaryOptionsInitializer(KxBinaryIOHandler& handler) {
  return KxChem::KxBRegisterRingDictionaryOptionFunctors(handler);
}
}  // namespace KxSystem
