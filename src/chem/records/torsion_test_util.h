#pragma once
// Molecules in rotor-offset form for the torsion record tests.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/records_internal.h"
#include "chem/records/chem_registration.h"
#include "chem/records/records_test_util.h"
#include "chem/records/torsion_records.h"
#include "system/bit_vector.h"
#include "system/tag_registry.h"

namespace kxtest_records {

using TorsionEntry = std::pair<uint32_t, std::vector<double>>;

// A chain of `atoms` carbons with a zigzag reference conformer per
// `references` (atom a at (1.25 a, 0.9 (a mod 2), 0.5 k)), rotors on the
// listed bonds (bond b joins atoms b and b + 1; atom b + 1's side moves),
// and one conformer per entry carrying that reference index and those
// angles.
inline std::unique_ptr<KxChem::KxMCMolBase> Rotamers(unsigned atoms, const std::vector<unsigned>& rotorBonds,
                                                     const std::vector<TorsionEntry>& confs,
                                                     unsigned type = KxChem::KxMCMolBaseType::Float,
                                                     unsigned references = 1) {
  using namespace KxChem;
  std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(*FromSmiles(std::string(atoms, 'C')), type));
  const auto bonds = records_detail::BondsInOrder(*mol);
  for (unsigned b : rotorBonds) bonds[b]->SetData(KxGetRotorTag(), std::pair<unsigned, unsigned>(b, b + 1));
  std::vector<float> ref;
  for (unsigned k = 0; k < references; ++k)
    for (unsigned a = 0; a < atoms; ++a) ref.insert(ref.end(), {1.25f * a, (a % 2) * 0.9f, 0.5f * k});
  mol->AddData(KxSystem::KxBaseDataTPtr<float*>(KxSystem::KxGetTagId("KxMCMolRotorCart"), ref.data(),
                                                static_cast<uint32_t>(ref.size())));
  mol->ClearConfs();
  std::vector<double> zero(3 * size_t{atoms}, 0.0);
  for (const auto& [reference, torsions] : confs) {
    KxConfBase* conf = mol->NewConf(zero.data());
    KxConfTorsion t;
    t.reference = reference;
    t.torsions = torsions;
    conf->SetData<KxConfTorsion>(KxGetConfTorsionTag(), t);
  }
  return mol;
}

inline std::vector<KxChem::KxConfBase*> ConfsOf(const KxChem::KxMCMolBase& mol) {
  std::vector<KxChem::KxConfBase*> out;
  std::unique_ptr<KxSystem::KxIterBase<KxChem::KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Registers the default functors with keeping torsion readers.
inline void RegisterKeepingTorsions(KxSystem::KxBinaryIOHandler& handler) {
  KxSystem::KxBitVector bits(32);
  bits.FromHex(KxSystem::kKxBDefaultChemFlavor);
  bits.SetBit(8);
  std::string flavor;
  bits.ToString(flavor);
  KxSystem::KxBRegisterChemFunctorsByFlavor(handler, flavor.c_str(), KxSystem::kKxBDefaultChemFlavor);
}

// The sub-record of a compound record that follows its "KxMolBase" part.
inline std::string SecondSubRecord(const std::string& record) {
  const std::string payload = PayloadOf(record);
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  char name[1024];
  uint8_t id = 0;
  uint64_t n = 0;
  KxSystem::KxBReadTag(in, name, id);
  KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, n);
  in.skip(static_cast<int64_t>(n));
  const size_t at = static_cast<size_t>(in.tell());
  KxSystem::KxBReadTag(in, name, id);
  KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, n);
  return payload.substr(at, static_cast<size_t>(in.tell() + n) - at);
}

}  // namespace kxtest_records
