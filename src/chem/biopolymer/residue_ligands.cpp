// Ligands, ions and water: what the backbone passes leave outside every
// residue. Known ligands are recognised by the canonical SMILES of their
// heavy-atom skeleton (every bond single, no hydrogens).
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue_perception.h"
#include "chem/biopolymer/residue_perception_internal.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/element_data.h"
#include "chem/perception/rings.h"

namespace KxChem {

namespace {

// The function that writes a skeleton's SMILES. While it is null, LookUp matches nothing, and
// every component the first naming pass visits becomes "UNL".
constinit std::atomic<KxLigandKeyFn> ligandKeyHook{nullptr};

}  // namespace

// The release store pairs with the acquire load in LookUp, so whatever was written before setting
// the hook is visible to the thread that loads it.
void KxSetLigandKeyHook(KxLigandKeyFn fn) { ligandKeyHook.store(fn, std::memory_order_release); }

// Each entry is a residue name, the skeleton SMILES that must match exactly, and the atom names as
// consecutive four-character fields; NameLigand gives the k-th field to the k-th atom of the
// canonically ordered skeleton.
const KxKnownLigand KxKnownLigandTable[21] = {
    {"ALF", "F[Al](F)(F)F", " F1  F2  F3  F4 AL  "},
    {"AF3", "F[Al](F)F", " F1  F2  F3 AL  "},
    {"GOL", "[C]([C]([C][O])[O])[O]", " C1  C3  C2  O1  O3  O2 "},
    {"EDO", "[C]([C][O])[O]", " C1  C2  O1  O2 "},
    {"BME", "[C]([C][S])[O]", " C1  C2  O1  S2 "},
    {"FMT", "[C]([O])[O]", " C   O1  O2 "},
    {"NAD",
     "[C]1[C][C]([C]N([C]1)[C]2[C]([C]([C](O2)[C]O[P]([O])([O])O[P]([O])([O])O[C][C]3[C]([C]([C](O3)N4[C][N][C]5["
     "C]4[N][C][N][C]5[N])[O])[O])[O])[O])[C]([N])[O]",
     "NC5 NC4 NC6 NC2 AC2 AC8 NC5*AC5*NC3 NC4*AC4*AC5 NC3*AC3*NC2*AC2*AC6 AC4 NC1*AC1*NC7 AN6 NN7 AN1 AN3 AN7 NN1 "
     "AN9 NO3*AO3*NO2*AO2*NO7 NO1 NO2 AO1 AO2 NO4*AO4*NO5*AO5* O3 NP  AP  "},
    {"ATP",
     "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])O[P]([O])([O])[O])[O])["
     "O])[N]",
     " C2  C8  C5* C4* C5  C3* C2* C6  C4  C1* N6  N1  N3  N7  N9  O3* O2* O1G O2G O3G O1A O2A O1B O2B O4* O5* O3B "
     "O3A PG  PA  PB "},
    {"ADP",
     "[C]1[N][C]([C]2[C]([N]1)N([C][N]2)[C]3[C]([C]([C](O3)[C]O[P]([O])([O])O[P]([O])([O])[O])[O])[O])[N]",
     " C2  C8  C5* C4* C5  C3* C2* C6  C4  C1* N6  N1  N3  N7  N9  O3* O2* O1B O2B O3B O1A O2A O4* O5* O3A PB  PA "},
    {"CAC", "[C][As]([C])([O])[O]", " C1  C2  O1  O2 AS  "},
    {"FAD",
     "[C][C]1[C][C]2[C]([C][C]1[C])N([C]3[C]([N]2)[C]([N][C]([N]3)[O])[O])[C][C]([C]([C]([C]O[P]([O])([O])O[P]([O]"
     ")([O])O[C][C]4[C]([C]([C](O4)N5[C][N][C]6[C]5[N][C][N][C]6[N])[O])[O])[O])[O])[O]",
     " C7M C8M C6  C9 AC2 AC8 AC5* C1* C5* C7  C8  C5A C9AAC4*AC5  C4AAC3*AC2*AC6 AC4  C10 C4 AC1* C2  C2* C4* C3*AN6 "
     "AN1 AN3 AN7  N5  N1  N3 AN9  N10AO3*AO2* O4  O2  O2* O4* O3*AO1 AO2  O1P O2PAO4*AO5* O5* O3PAP   P  "},
    {"EOH", "[C][C][O]", " C1  C2  O  "},
    {"DMS", "[C][S]([C])[O]", " C1  C2  O   S  "},
    {"HEM",
     "[C][C][C]1[C]([C]2[C][C]3[C]([C]([C]4N3[Fe]56N2[C]1[C][C]7N5[C]([C][C]8N6[C]([C]4)[C]([C]8[C])[C][C][C]([O])["
     "O])[C]([C]7[C])[C][C])[C][C][C]([O])[O])[C])[C]",
     " CBB CBC CMB CMC CMA CMD CHB CHC CHD CHA CAB CAC CAA CAD CBA CBD C2B C2C C3A C2D C1B C1C C4A C1D C4B C4C C1A C4D "
     "C3B C3C C2A C3D CGA CGD N B N C N A N D O1A O2A O1D O2DFE  "},
    {"NAG", "[C][C]([N][C]1[C]O[C]([C]([C]1[O])[O])[C][O])[O]",
     " C8  C1  C6  C2  C5  C3  C4  C7  N2  O6  O3  O4  O7  O5 "},
    {" SX", "[O][S]", " O   S  "},
    {"SO4", "[O]S([O])([O])[O]", " O1  O2  O3  O4  S  "},
    {"SO2", "[O]S[O]", " O1  O2  S  "},
    {"PEO", "[O][O]", " O1  O2 "},
    {"PO4", "[O][P]([O])([O])[O]", " O1  O2  O3  O4  P  "},
    {"PO2", "[O][P][O]", " O1  O2  P  "},
};

namespace residue_perception_internal {

namespace {

// Components of this many heavy atoms are never looked up, so copying stops
// there.
constexpr unsigned kMaxKeyAtoms = 60;

// The copy has the same element, and its map index is the work index i; NameLigand and the reset
// loop use it to find the record and the copyOf slot again.
KxAtomBase* KxCopyAtomForLigandKey(KxMolBase& key, const ResidueWork& w, uint32_t i) {
  KxAtomBase* copy = key.NewAtom(static_cast<unsigned int>(w.byIdx[i]->GetAtomicNum()));
  copy->SetMapIdx(i);
  return copy;
}

// Copies the heavy atoms reachable from `start` depth first, each bond once,
// with single bonds; returns the number of atoms added besides the start
// (stopping once the copy holds kMaxKeyAtoms atoms).
unsigned KxCopyHeavyComponent(KxMolBase& key, const ResidueWork& w, uint32_t start,
                              std::vector<KxAtomBase*>& copyOf, std::vector<uint8_t>& bondSeen,
                              std::vector<size_t>& seenSlots) {
  unsigned added = 0;
  struct Frame {
    uint32_t atom;
    const Nbr* next;
  };
  // An explicit stack instead of recursion; each frame keeps a cursor to the next neighbour of its
  // atom, so a long chain grows the heap, not the call depth.
  std::vector<Frame> stack{{start, w.NbrBegin(start)}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == w.NbrEnd(f.atom)) {
      stack.pop_back();
      continue;
    }
    // The cursor is advanced first because the push at the end may reallocate the stack and leave
    // f dangling.
    const Nbr* n = f.next++;
    // Hydrogens stay out of the key, matching the hydrogen-free SMILES in the table.
    if (w.IsHydrogen(n->idx)) continue;
    // A bond is met from both of its ends; its slot is found by the atom pair.
    const uint32_t a = f.atom, b = n->idx;
    const size_t slot = w.Slot(n);
    if (bondSeen[slot]) continue;
    bondSeen[slot] = 1;
    seenSlots.push_back(slot);
    // The same bond is also marked as seen from b's side, so when b's frame later walks back to a,
    // the bond is not copied a second time.
    for (const Nbr* back = w.NbrBegin(b); back != w.NbrEnd(b); ++back)
      if (back->idx == a && !bondSeen[w.Slot(back)]) {
        bondSeen[w.Slot(back)] = 1;
        seenSlots.push_back(w.Slot(back));
        break;
      }
    const bool fresh = copyOf[b] == nullptr;
    if (fresh) {
      // When the copy is full, the walk is abandoned; the caller then finds NumAtoms at the limit
      // and skips the lookup.
      if (key.NumAtoms() >= kMaxKeyAtoms) return added;
      copyOf[b] = KxCopyAtomForLigandKey(key, w, b);
      ++added;
    }
    // A bond to an atom that is already copied closes a ring: the bond is added, but that atom is
    // not entered again.
    key.NewBond(copyOf[a], copyOf[b], 1);
    if (fresh) stack.push_back({b, w.NbrBegin(b)});
  }
  return added;
}

// The table entry whose key equals the skeleton's SMILES, or null.
const KxKnownLigand* LookUp(KxMolBase& key) {
  // The acquire load pairs with the release store in KxSetLigandKeyHook.
  const KxLigandKeyFn smilesOf = ligandKeyHook.load(std::memory_order_acquire);
  if (!smilesOf) return nullptr;
  // Ring atoms and bonds are perceived on the key before the hook writes its SMILES.
  KxFindRingAtomsAndBonds(key);
  std::string smiles;
  smilesOf(smiles, key);
  // Exact string comparison against all 21 entries in table order; the first equal key wins.
  for (const KxKnownLigand& entry : KxKnownLigandTable)
    if (smiles == entry.key) return &entry;
  return nullptr;
}

void NameLigand(ResidueWork& w, KxMolBase& key, const KxKnownLigand& entry, int32_t number) {
  // Canonical order makes the pairing of atoms with names below independent of the input atom
  // order.
  KxCanonicalOrderAtoms(key);
  // Four characters per name: " C1  C2  O  " for EOH is 12 characters, so 3 names.
  const size_t names = std::strlen(entry.atomNames) / 4;
  size_t k = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(key.GetAtoms());
  // The loop stops when atoms or names run out, whichever comes first; atoms past the last name
  // are not touched here.
  for (; it->IsValid() && k < names; it->Next(), ++k) {
    // The map index is the work index, set when the atom was copied.
    KxResidueWorkRecord& r = w.rec[it->Current().GetMapIdx()];
    r.SetResidueName(entry.name);
    // Exactly four characters are copied and then terminated at index 4, so the record's atomName
    // needs room for five bytes.
    std::memcpy(r.atomName, entry.atomNames + 4 * k, 4);
    r.atomName[4] = 0;
    r.residueNumber = number;
  }
}

// Residue name of a lone atom, or null when it is left for later (oxygen, a
// hydrogen on a heavy atom) or keeps its name (no symbol).
bool SingleAtomName(const ResidueWork& w, uint32_t i, char name[4]) {
  // The element for the fixed names comes from the record, while the symbol below comes from the
  // atom itself.
  const unsigned z = w.rec[i].atomicNum;
  const char* fixed = nullptr;
  // These elements get a fixed residue name instead of one built from their symbol: iodine is
  // "IOD", nitrogen "NH4".
  switch (z) {
    case 1: fixed = "  H"; break;
    case 6: fixed = "CH4"; break;
    case 7: fixed = "NH4"; break;
    case 15: fixed = "PH4"; break;
    case 33: fixed = "ARS"; break;
    case 39: fixed = " Y1"; break;
    case 53: fixed = "IOD"; break;
    case 92: fixed = " U1"; break;
    default: break;
  }
  if (fixed) {
    // Copies three characters plus the literal's terminating zero.
    std::memcpy(name, fixed, 4);
    return true;
  }
  const char* sym = KxGetAtomicSymbol(w.byIdx[i]->GetAtomicNum());
  const size_t len = sym ? std::strlen(sym) : 0;
  // With no symbol, false is returned, and the caller leaves the name as it is.
  if (len == 0) return false;
  // A one-letter symbol is right-aligned in three columns: potassium "K" becomes "  K".
  if (len == 1) {
    name[0] = name[1] = ' ';
    name[2] = sym[0];
  } else {
    // A two-letter symbol follows a blank, with its second letter upper-cased: "Fe" becomes " FE",
    // the spelling of the ion names in the residue table.
    name[0] = ' ';
    name[1] = sym[0];
    name[2] = static_cast<char>(sym[1] >= 'a' && sym[1] <= 'z' ? sym[1] - 'a' + 'A' : sym[1]);
  }
  name[3] = 0;
  return true;
}

}  // namespace

// Three passes in a fixed order draw consecutive residue numbers from one counter, and a number of
// 0 marks an atom not yet placed. The first pass takes connected heavy-atom components, as known
// ligands or "UNL"; the second takes lone atoms other than oxygen and hydrogens on heavy atoms;
// the third makes the remaining oxygens water.
void KxNameLigandsIonsAndWater(ResidueWork& w) {
  int32_t r = 1;
  // copyOf maps a work index to its copy in the current key, bondSeen holds one flag per neighbour
  // slot, and seenSlots lists the flags that were set so they can be cleared.
  std::vector<KxAtomBase*> copyOf(w.rec.size(), nullptr);
  std::vector<uint8_t> bondSeen(w.NbrSlots(), 0);
  std::vector<size_t> seenSlots;
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    // Skips atoms already in a residue (including those placed with an earlier component),
    // hydrogens, and atoms whose heavy entry is zero; the later passes handle those.
    if (w.rec[i].residueNumber != 0 || w.IsHydrogen(i) || w.heavy[i] == 0) continue;
    const std::unique_ptr<KxMolBase> key(KxNewMolBase(KxMolBaseType::Graph));
    // The start atom is copied here because KxCopyHeavyComponent copies only the atoms it reaches
    // through bonds.
    copyOf[i] = KxCopyAtomForLigandKey(*key, w, i);
    KxCopyHeavyComponent(*key, w, i, copyOf, bondSeen, seenSlots);
    // A copy that reached kMaxKeyAtoms may be cut short, so it is never looked up and its
    // component falls to "UNL".
    if (key->NumAtoms() < kMaxKeyAtoms)
      if (const KxKnownLigand* entry = LookUp(*key)) NameLigand(w, *key, *entry, r);
    // Unless the start atom was named as a ligand, KxFloodWorkResidue is given it with number r, a
    // blank character and the name "UNL".
    if (w.rec[i].residueNumber == 0) KxFloodWorkResidue(w, i, r, ' ', "UNL");
    // The counter advances once per component, whether or not it matched.
    ++r;
    // Only what this component touched is reset, so each costs its size.
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(key->GetAtoms());
    for (; it->IsValid(); it->Next()) copyOf[it->Current().GetMapIdx()] = nullptr;
    for (size_t slot : seenSlots) bondSeen[slot] = 0;
    seenSlots.clear();
  }
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    KxResidueWorkRecord& rec = w.rec[i];
    // Oxygens wait for the water pass, and atoms already placed are skipped.
    if (rec.residueNumber != 0 || rec.atomicNum == 8) continue;
    // Hydrogens with a nonzero heavy entry stay unnumbered here and in the water pass.
    if (rec.atomicNum == 1 && w.heavy[i] != 0) continue;
    char name[4];
    // When SingleAtomName returns false the name is kept, but the atom still gets its own number.
    if (SingleAtomName(w, i, name)) rec.SetResidueName(name);
    rec.residueNumber = r++;
  }
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    KxResidueWorkRecord& rec = w.rec[i];
    // After the second pass only oxygens remain unplaced besides hydrogens, so each oxygen becomes
    // its own "HOH" residue.
    if (rec.residueNumber != 0 || rec.atomicNum == 1) continue;
    rec.SetResidueName("HOH");
    rec.residueNumber = r++;
  }
}

}  // namespace residue_perception_internal
}  // namespace KxChem
