// Residue perception and secondary structure on arbitrary graphs. The first
// byte picks the flags (bit 0: keep everything, 4095; else 0) and whether
// atoms start with names and records (bit 1). Then 4-byte records: a first
// byte below 200 adds an atom (element from a small table by that byte,
// coordinates from the next three bytes as signed quarter angstroms);
// otherwise the record bonds atoms (byte 1, byte 2, modulo
// the atom count) with order byte 3 modulo 4. After perception every atom
// must carry a record and a four-character name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/biopolymer/secondary_structure.h"
#include "chem/molecule/mol_factory.h"
#include "system/error_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  static const bool quiet = [] {
    KxSystem::KxErrorHandler::SetLevel(KxSystem::KxGlobalErrorHandler, 5);
    return true;
  }();
  (void)quiet;
  static constexpr unsigned kElements[] = {1, 1, 1, 6, 6, 6, 6, 7, 7, 8, 8, 15, 16, 34, 26, 0, 11, 17, 33, 9};
  constexpr size_t kMaxAtoms = 4000;
  if (size == 0) return 0;
  const unsigned flags = (data[0] & 1) ? KxPerceiveResiduesAll : 0;
  const bool preset = (data[0] & 2) != 0;
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->SetDimension(3);
  std::vector<KxAtomBase*> atoms;
  for (size_t off = 1; off + 4 <= size; off += 4) {
    const uint8_t* r = data + off;
    if (r[0] < 200) {
      if (atoms.size() >= kMaxAtoms) continue;
      KxAtomBase* a = mol->NewAtom(kElements[r[0] % std::size(kElements)]);
      const float xyz[3] = {static_cast<int8_t>(r[1]) * 0.25f, static_cast<int8_t>(r[2]) * 0.25f,
                            static_cast<int8_t>(r[3]) * 0.25f};
      mol->SetCoords(a, xyz);
      if (preset) {
        a->SetName((r[1] & 1) ? " CA " : "X");
        KxResidue res;
        res.serial_number = r[2];
        KxAtomSetResidue(*a, res);
      }
      atoms.push_back(a);
    } else if (atoms.size() >= 2) {
      KxAtomBase* a = atoms[r[1] % atoms.size()];
      KxAtomBase* b = atoms[r[2] % atoms.size()];
      if (a != b && !mol->GetBond(a, b)) mol->NewBond(a, b, r[3] % 4);
    }
  }
  KxPerceiveResidues(*mol, flags);
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms()); it->IsValid(); it->Next()) {
    if (!KxHasResidue(it->Current())) std::abort();
    if (!(flags & 128) && std::strlen(it->Current().GetName()) != 4) std::abort();
  }
  KxPerceiveSecondaryStructure(*mol, true);
  return 0;
}
