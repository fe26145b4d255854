/*
 * Turns the connection table of a molecule into residue records and PDB-style atom names.
 * KxPerceiveResidues builds one ResidueWork, runs the peptide passes, floods their leftovers, runs
 * the nucleotide passes and floods again, names ligands, ions and water, then copies the work
 * records into the atoms under the caller's flags. After the work state is gone it names
 * hydrogens, orders atoms by residue, names any atom still unnamed and numbers serials. The two
 * serial numberers are also public.
 */
#include "chem/biopolymer/residue_perception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/biopolymer/hydrogen_names.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_order.h"
#include "chem/biopolymer/residue_perception_internal.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/element_data.h"

namespace KxChem {

using namespace residue_perception_internal;

namespace {

// Residue indices that KxStoreResidueRecords treats as unrecognised: atoms in them get
// element-based names instead of the perceived atom name.
constexpr KxResidueIndex kUnkIndex = 21;
constexpr KxResidueIndex kUnlIndex = 97;

// Gives the atoms that hang on recognised atoms (roles in `mask`) the
// residue of that atom, named "UNK"; then everything else that hangs on a
// chain, named "UNL".
void KxFloodUnassignedNeighbours(ResidueWork& w, uint32_t mask) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const KxResidueWorkRecord& r = w.rec[i];
    // Only atoms holding a role in `mask` and already in a chain spread their residue; since a
    // flood stops at chained atoms, this "UNK" pass claims neighbours before the "UNL" pass below
    // can.
    if (!(r.roles & mask) || r.chain == 0) continue;
    for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n)
      KxFloodWorkResidue(w, n->idx, r.residueNumber, r.chain, "UNK");
  }
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const KxResidueWorkRecord& r = w.rec[i];
    if (r.chain == 0) continue;
    for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n)
      KxFloodWorkResidue(w, n->idx, r.residueNumber, r.chain, "UNL");
  }
}

bool IsPolymerName(KxResidueIndex index) {
  // For these residue names an atom is hetero only when perception gave it no PDB index; every
  // other name is always hetero.
  return (index >= 1 && index <= 20) || index == 35 || index == 36 || index == 37 || index == 39 || index == 40;
}

void KxStoreResidueRecords(ResidueWork& w, unsigned int flags) {
  unsigned int unnamedCount = 0;
  for (KxAtomBase* atom : w.atoms) {
    const KxResidueWorkRecord& rec = w.rec[atom->GetIdx()];
    const char* oldName = atom->GetName();
    // The old name survives only under flag 128 and only when it is not empty.
    if (!((flags & 128) && oldName && *oldName)) {
      const KxResidueIndex index = KxGetResidueIndexFromName(rec.residueName);
      if (index == kUnlIndex || index == kUnkIndex) {
        char name[5];
        // unnamedCount runs over the whole molecule, not per residue, so the first such atom gets
        // 1, the next 2, and so on.
        KxMakeElementAtomName(*atom, name, ++unnamedCount);
        atom->SetName(name);
      } else {
        atom->SetName(rec.atomName);
      }
    }
    KxResidue res;
    res.residue_number = rec.residueNumber;
    // Chain 0 means none was given and becomes a blank chain identifier.
    char chain = rec.chain ? static_cast<char>(rec.chain) : ' ';
    res.name = rec.residueName;
    // Old fields are copied back only for atoms that carried a record before the call.
    if (flags != 0 && KxHasResidue(*atom)) {
      const KxResidue& old = KxAtomGetResidue(*atom);
      if (flags & 1) chain = old.chain_id.empty() ? ' ' : old.chain_id[0];
      if (flags & 2) res.residue_number = old.residue_number;
      if (flags & 4) res.name = old.name;
      if (flags & 8) res.serial_number = old.serial_number;
      if (flags & 16) res.alternate_location = old.alternate_location;
      if (flags & 32) res.insertion_code = old.insertion_code;
      if (flags & 64) res.hetero = old.hetero;
      if (flags & 256) res.fragment_number = old.fragment_number;
      if (flags & 512) res.bfactor = old.bfactor;
      if (flags & 1024) res.occupancy = old.occupancy;
    }
    // Set after the flags, so a kept residue number is also the sequence index.
    res.sequence_index = res.residue_number;
    res.chain_id.assign(1, chain);
    res.subchain_id = res.chain_id;
    // Without flag 64 and an old record, hetero is recomputed from the final residue name, which
    // flag 4 may have restored.
    if (!((flags & 64) && KxHasResidue(*atom))) {
      const KxResidueIndex index = KxGetResidueIndexFromName(res.name.c_str());
      res.hetero = IsPolymerName(index) ? rec.pdbIndex == 0 : true;
    }
    KxAtomSetResidue(*atom, res);
  }
}

// Two characters numbering the n-th atom of a residue: 1-9, 10-99, then
// letter pairs, then "??".
void CounterSuffix(unsigned int n, char out[2]) {
  static constexpr char kDigits[] = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (n <= 9) {
    // The counter starts at 1, so this branch yields "1 " to "9 ".
    out[0] = static_cast<char>('0' + n);
    out[1] = ' ';
  } else if (n <= 99) {
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
  } else if (n <= 333) {
    // n = 100 gives "1A", n = 333 gives "9Z".
    out[0] = static_cast<char>('1' + (n - 100) / 26);
    out[1] = static_cast<char>('A' + (n - 100) % 26);
  } else if (n <= 1243) {
    // n = 334 gives "A1", n = 1243 gives "ZZ".
    out[0] = static_cast<char>('A' + (n - 334) / 35);
    out[1] = kDigits[(n - 334) % 35];
  } else {
    out[0] = out[1] = '?';
  }
}

void KxNameRemainingAtoms(KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  unsigned int counter = 1;
  const KxResidue* prev = nullptr;
  // A copy of the previous record is kept so that each atom is compared with the record values of
  // the atom before it.
  KxResidue prevCopy;
  for (KxAtomBase* atom : atoms) {
    const KxResidue& res = KxAtomGetResidue(*atom);
    // Counting restarts at each change of record; this relies on KxOrderAtomsByResidue having made
    // residues contiguous.
    if (prev && res.Compare(*prev) != 0) counter = 1;
    prevCopy = res;
    prev = &prevCopy;
    const char* own = atom->GetName();
    if (own && *own) continue;
    const char* sym = KxGetAtomicSymbol(atom->GetAtomicNum());
    const size_t len = sym ? std::strlen(sym) : 0;
    // An element without a symbol keeps " X  ".
    char name[5] = {' ', 'X', ' ', ' ', 0};
    if (len >= 2) {
      name[0] = sym[0];
      // A two-letter symbol fills the first two columns in capitals, so "Cl" becomes "CL".
      name[1] = static_cast<char>(sym[1] >= 'a' && sym[1] <= 'z' ? sym[1] - 'a' + 'A' : sym[1]);
    } else if (len == 1) {
      name[1] = sym[0];
    }
    // Only atoms with heavy neighbours get a numbered suffix; their hydrogens take 'H' and the
    // same two characters, keeping their own first character.
    if (KxCountHeavyConnections(*atom) != 0) {
      CounterSuffix(counter++, name + 2);
      KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
        KxAtomBase* h = bond->GetNbr(atom);
        if (!h || !h->IsHydrogen()) return;
        const char* hn = h->GetName();
        const char hname[5] = {hn && *hn ? hn[0] : ' ', 'H', name[2], name[3], 0};
        h->SetName(hname);
      });
    } else if (len == 0) {
      // An atom with no symbol and no heavy neighbours is named " UNK".
      std::memcpy(name, " UNK", 5);
    }
    atom->SetName(name);
  }
}

}  // namespace

void KxNumberAtomSerials(KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  int32_t counter = 1;
  bool prevHad = false, first = true;
  int32_t prevFragment = 0;
  for (KxAtomBase* atom : atoms) {
    if (!KxHasResidue(*atom)) {
      // With records on atoms 1 and 3 only, atom 1 gets 1, atom 2 moves the counter to 4, and atom
      // 3 gets 4.
      counter += prevHad ? 2 : 1;
      prevHad = false;
    } else {
      KxResidue res = KxAtomGetResidue(*atom);
      // A change of fragment number between consecutive recorded atoms leaves one unused serial.
      if (!first && prevHad && res.fragment_number != prevFragment) ++counter;
      res.serial_number = counter++;
      KxAtomSetResidue(*atom, res);
      prevHad = true;
      prevFragment = res.fragment_number;
    }
    first = false;
  }
}

void KxNumberNewAtomSerials(KxMolBase& mol) {
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  int32_t m = 0;
  for (KxAtomBase* atom : atoms) m = std::max(m, KxAtomGetResidue(*atom).serial_number);
  if (m == 0) {
    KxNumberAtomSerials(mol);
    return;
  }
  for (KxAtomBase* atom : atoms) {
    const KxResidue& current = KxAtomGetResidue(*atom);
    if (current.serial_number != 0) continue;
    KxResidue res = current;
    // At INT32_MAX the counter stops, so every later atom shares that serial.
    res.serial_number = m < INT32_MAX ? ++m : m;
    KxAtomSetResidue(*atom, res);
  }
}

void KxPerceiveResidues(KxMolBase& mol, unsigned int flags) {
  if (mol.NumAtoms() == 0) return;
  {
    // The work state lives only in this block; every step after it reads and writes the molecule
    // itself.
    ResidueWork w(mol);
    KxInitPeptideRoles(w);
    KxRelaxPeptideRoles(w);
    KxWalkPeptideChains(w);
    KxNameSideChains(w);
    KxDropResiduesUnlikeTheirTemplates(w);
    KxNameTwinsByTheirBonds(w);
    // Each flood runs right after the passes of its polymer kind, with that kind's role mask.
    KxFloodUnassignedNeighbours(w, 0x1C);
    KxInitNucleotideRoles(w);
    KxRelaxNucleotideRoles(w);
    KxWalkNucleotideChains(w);
    KxNameNucleotideBases(w);
    KxFloodUnassignedNeighbours(w, 0x44000);
    KxNameLigandsIonsAndWater(w);
    KxNumberNTerminalCaps(w);
    // Records are stored before hydrogens are named and atoms reordered, both of which read them.
    KxStoreResidueRecords(w, flags);
  }
  KxAssignMolHydrogenPDBNames(mol, KxHydrogenNamesDigitLast);
  KxOrderAtomsByResidue(mol, false);
  // Runs after ordering, so the per-residue counters restart at real residue boundaries.
  KxNameRemainingAtoms(mol);
  // Flag 8 keeps serial numbers already present and numbers only atoms whose serial is 0.
  if (flags & 8)
    KxNumberNewAtomSerials(mol);
  else
    KxNumberAtomSerials(mol);
}

}  // namespace KxChem
