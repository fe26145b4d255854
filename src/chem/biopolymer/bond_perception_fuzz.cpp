// Bonds and bond orders from arbitrary coordinates. Each 15-byte record is
// one atom: atomic number, x, y, z as raw 32-bit floats (NaN, infinities and
// huge values included), a residue byte (bits 0-2 residue name from a small
// table, bit 3 model 2, bit 4 fragment 2, bits 5-6 alternate location) and a
// name byte (bit 0: " SG "). The pair search runs with every method and must
// give one pair set; then connectivity, rings and bond orders run, settled
// to valences that can exist and fitted to the hydrogens listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "chem/biopolymer/bond_order_listed_hydrogens.h"
#include "chem/biopolymer/bond_order_valence.h"
#include "chem/biopolymer/bond_orders.h"
#include "chem/biopolymer/connectivity.h"
#include "chem/biopolymer/nearest_nbrs.h"
#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace {

using namespace KxChem;

std::set<std::pair<unsigned, unsigned>> PairSet(KxIterBase<KxNbrs>* raw) {
  std::unique_ptr<KxIterBase<KxNbrs>> it(raw);
  std::set<std::pair<unsigned, unsigned>> out;
  for (; it && it->IsValid(); it->Next()) {
    unsigned a = it->Current().first->GetIdx(), b = it->Current().second->GetIdx();
    out.insert({a < b ? a : b, a < b ? b : a});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
    return true;
  }();
  (void)quiet;
  constexpr size_t kRecord = 15;
  constexpr size_t kMaxAtoms = 3000;
  static const char* const kNames[8] = {"UNL", "HOH", "CYS", "ALA", "PRO", " ZN", "ACY", "GLY"};
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetDimension(3);
  for (size_t off = 0; off + kRecord <= size && mol->NumAtoms() < kMaxAtoms; off += kRecord) {
    const uint8_t* r = data + off;
    KxAtomBase* atom = mol->NewAtom(r[0] % 120);
    float xyz[3];
    std::memcpy(xyz, r + 1, sizeof xyz);
    mol->SetCoords(atom, xyz);
    const uint8_t res = r[13];
    if (res != 0) {
      KxResidue residue;
      residue.name = kNames[res & 7];
      residue.model_number = (res & 8) ? 2 : 1;
      residue.fragment_number = (res & 16) ? 2 : 1;
      residue.alternate_location = " AB"[((res >> 5) & 3) % 3];
      residue.residue_number = res >> 4;
      KxAtomSetResidue(*atom, residue);
    }
    atom->SetName((r[14] & 1) ? " SG " : " CA ");
  }
  const auto all = PairSet(KxGetNearestNbrs(*mol, 1.9, 1));
  if (PairSet(KxGetNearestNbrs(*mol, 1.9, 2)) != all || PairSet(KxGetNearestNbrs(*mol, 1.9, 3)) != all) std::abort();
  KxDetermineConnectivity(*mol, true);
  KxFindRingAtomsAndBonds(*mol);
  KxPerceiveBondOrders(*mol);
  KxSettlePerceivedValences(*mol, {});
  KxFitOrdersToListedHydrogens(*mol, {});
  return 0;
}
