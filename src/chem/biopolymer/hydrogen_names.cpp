/*
 * Gives PDB-style four-character names to the hydrogens bonded to a heavy atom, and moves each
 * hydrogen into that atom's residue record. Names are built in a small buffer seeded from columns
 * 2 and 3 of the heavy atom's name, with a digit placed last or first depending on the scheme. The
 * single-atom entry counts hydrogens with GetTotalHCount. The molecule-wide entry first tallies
 * each hydrogen under its first heavy neighbour, then names. A static initializer registers
 * NameAddedHydrogens as the naming hook when the program loads, so hydrogens added later to atoms
 * with residues are named too.
 */
#include "chem/biopolymer/hydrogen_names.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/predicates.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Residues whose name maps to this index keep their hydrogens' own names instead of derived ones.
constexpr KxResidueIndex kUnlIndex = 97;

// Reached from data (a file's atoms), so never at error level: the names
// made so far stay, the rest keep theirs.
[[gnu::cold]] void WarnTooManyHydrogens() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Can't create PDB name when there are more than 9 hydrogens on an atom.");
}

char HydrogenLetter(const KxAtomBase& h) {
  const unsigned iso = h.GetIsotope();
  // Isotope 2 gives 'D', 3 gives 'T', and anything else gives 'H'.
  return iso == 2 ? 'D' : iso == 3 ? 'T' : 'H';
}

// The heavy atom's record on the hydrogen; the hydrogen keeps its own
// serial number, and its occupancy and B-factor where they differ from 1.0
// and 0.0.
void ShareResidue(KxAtomBase& h, const KxResidue& heavy) {
  const KxResidue& own = KxAtomGetResidue(h);
  // The whole heavy record is copied first, then the hydrogen's own fields are put back.
  KxResidue copy = heavy;
  if (own.occupancy != 1.0f) copy.occupancy = own.occupancy;
  if (own.bfactor != 0.0f) copy.bfactor = own.bfactor;
  copy.serial_number = own.serial_number;
  KxAtomSetResidue(h, copy);
}

struct NameStart {
  char b[5] = {0, 0, 0, 0, 0};
  const char* s = "";
  size_t len = 0;
};

NameStart CommonStart(const KxAtomBase& heavy, const KxResidue& r) {
  NameStart n;
  const char* s = heavy.GetName();
  n.s = s ? s : "";
  n.len = std::strlen(n.s);
  // The heavy name " CA " gives b[2..3] = "A ". The name " C  " gets '1' in residue FOR and a
  // prime otherwise.
  if (n.len >= 4) {
    if (std::strcmp(n.s, " C  ") == 0) {
      n.b[2] = r.name == "FOR" ? '1' : '\'';
      n.b[3] = ' ';
    } else {
      n.b[2] = n.s[2];
      n.b[3] = n.s[3];
    }
  } else {
    // Names shorter than four characters leave both columns blank.
    n.b[2] = n.b[3] = ' ';
  }
  return n;
}

std::vector<KxAtomBase*> HydrogenNbrs(const KxAtomBase& heavy) {
  std::vector<KxAtomBase*> out;
  KxForEachLiveBond(heavy, [&](KxBondBase* bond) {
    KxAtomBase* nbr = bond->GetNbr(&heavy);
    if (nbr && nbr->IsHydrogen()) out.push_back(nbr);
  });
  return out;
}

// The names run out: warn, and let the hydrogens not reached yet still join
// their heavy atom's residue (keeping the names they have), so that no
// hydrogen is left in another residue than its atom.
void KeepRestInResidue(const std::vector<KxAtomBase*>& hydrogens, size_t from, const KxResidue& r) {
  WarnTooManyHydrogens();
  for (size_t k = from; k < hydrogens.size(); ++k) ShareResidue(*hydrogens[k], r);
}

void NameAddedHydrogens(KxAtomBase& atom) {
  if (KxHasResidue(atom)) KxAssignHydrogenPDBNames(atom, KxHydrogenNamesDigitLast);
}

// Hydrogen adding sits below this folder; it names the hydrogens it adds to
// atoms with residue records through this hook.
[[maybe_unused]] const bool kHydrogenHookInstalled = [] {
  KxSetHydrogenNamingHook(&NameAddedHydrogens);
  return true;
}();

}  // namespace

void KxMakeElementAtomName(const KxAtomBase& atom, char name[5], unsigned int number) {
  // Zero means "use the atom index plus one".
  if (number == 0) number = atom.GetIdx() + 1;
  const char* sym = KxGetAtomicSymbol(atom.GetAtomicNum());
  const size_t len = sym ? std::strlen(sym) : 0;
  char digits[16];
  if (len == 0) {
    std::memcpy(name, " UNK", 5);
  } else if (len >= 2) {
    // The second letter is uppercased, so Fe with 7 gives "FE7 ". The value 123 keeps only "12".
    std::snprintf(digits, sizeof digits, "%-2u", number);
    name[0] = sym[0];
    name[1] = static_cast<char>(sym[1] >= 'a' && sym[1] <= 'z' ? sym[1] - 'a' + 'A' : sym[1]);
    name[2] = digits[0];
    name[3] = digits[1];
    name[4] = 0;
  } else {
    // Three-digit numbers follow the symbol directly ("C123"). Shorter ones take a leading blank,
    // so C with 5 gives " C5 ".
    const int n = std::snprintf(digits, sizeof digits, "%-3u", number);
    if (std::strlen(digits) >= 3 && n >= 3 && digits[2] != ' ') {
      name[0] = sym[0];
      std::memcpy(name + 1, digits, 3);
    } else {
      name[0] = ' ';
      name[1] = sym[0];
      name[2] = digits[0];
      name[3] = digits[1];
    }
    name[4] = 0;
  }
}

void KxNameHydrogensDigitLast(KxAtomBase& heavy, unsigned int count) {
  const KxResidue r = KxAtomGetResidue(heavy);
  NameStart n = CommonStart(heavy, r);
  char* b = n.b;
  char d = '1';
  const bool unl = KxGetResidueIndexFromName(r.name.c_str()) == kUnlIndex;
  const bool water = r.name == "HOH";
  const std::vector<KxAtomBase*> hydrogens = HydrogenNbrs(heavy);
  for (size_t k = 0; k < hydrogens.size(); ++k) {
    KxAtomBase* h = hydrogens[k];
    ShareResidue(*h, r);
    const char letter = HydrogenLetter(*h);
    if (unl) {
      const char* own = h->GetName();
      // For these residues the hydrogen's own name is kept, cut to four characters, or an
      // element-based name is made when it has none.
      if (own && *own) {
        const std::string cut(own, std::min<size_t>(std::strlen(own), 4));
        h->SetName(cut);
      } else {
        char made[5];
        KxMakeElementAtomName(*h, made, 0);
        h->SetName(made);
      }
      continue;
    }
    b[0] = ' ';
    b[1] = letter;
    if (count >= 2) {
      // Exactly two hydrogens, outside water and on a non-nitrogen atom (or in PRO), are numbered
      // from '2', for example HB2 and HB3.
      const unsigned shift = count == 2 && !water && (!heavy.IsNitrogen() || r.name == "PRO") ? 1 : 0;
      unsigned place = 3;
      // A four-character heavy name ending in a non-blank shifts its columns left. " CD1" gives
      // "HD11", "HD12" and so on.
      if (n.len == 4 && n.s[3] != ' ') {
        b[1] = n.s[2];
        b[2] = n.s[3];
        b[0] = letter;
      }
      // Water and names such as " N  " put the digit in column 2, giving " H1 " and " H2 ".
      if (water || (n.len >= 3 && n.s[1] == 'N' && n.s[2] == ' ')) place = 2;
      const char digit = static_cast<char>(d + shift);
      // Past '9' no name fits, so naming stops and the remaining hydrogens only join the residue.
      if (digit > '9') {
        KeepRestInResidue(hydrogens, k + 1, r);
        return;
      }
      b[place] = digit;
      ++d;
    }
    // A single hydrogen keeps the plain form, so " CA " gives " HA ".
    h->SetName(std::string(b, 4));
  }
}

void KxNameHydrogensDigitFirst(KxAtomBase& heavy, unsigned int count) {
  const KxResidue r = KxAtomGetResidue(heavy);
  NameStart n = CommonStart(heavy, r);
  char* b = n.b;
  char d = '1';
  const std::vector<KxAtomBase*> hydrogens = HydrogenNbrs(heavy);
  for (size_t k = 0; k < hydrogens.size(); ++k) {
    KxAtomBase* h = hydrogens[k];
    ShareResidue(*h, r);
    if (count > 1) {
      if (d > '9') {
        KeepRestInResidue(hydrogens, k + 1, r);
        return;
      }
      // The digit goes first, as in "1HB " and "2HB ".
      b[0] = d++;
    } else {
      b[0] = ' ';
    }
    b[1] = HydrogenLetter(*h);
    h->SetName(std::string(b, 4));
  }
}

void KxAssignHydrogenPDBNames(KxAtomBase& atom, unsigned int scheme) {
  // Hydrogens are never named through their own entry. Only their heavy atom names them.
  if (atom.IsHydrogen()) return;
  const unsigned int count = atom.GetTotalHCount();
  if (count == 0) return;
  if (scheme == KxHydrogenNamesDigitFirst)
    KxNameHydrogensDigitFirst(atom, count);
  else
    KxNameHydrogensDigitLast(atom, count);
}

void KxAssignMolHydrogenPDBNames(KxMolBase& mol, unsigned int scheme) {
  const unsigned int bound = mol.GetMaxAtomIdx();
  // Counts are indexed by atom index, so the vector is sized by the largest index, not by the atom
  // count.
  std::vector<unsigned int> counts(bound, 0);
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(mol.NumAtoms());
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) atoms.push_back(it->CurrentPtr());
  }
  for (KxAtomBase* atom : atoms) {
    if (!atom->IsHydrogen()) continue;
    // Each hydrogen counts only toward its first neighbour, and never toward another hydrogen.
    const KxAtomBase* first = KxGetFirstNbr(*atom);
    if (first && !first->IsHydrogen() && first->GetIdx() < bound) ++counts[first->GetIdx()];
  }
  for (KxAtomBase* atom : atoms) {
    const unsigned int i = atom->GetIdx();
    // The tally from the first pass is used here, not GetTotalHCount as in the single-atom entry.
    if (i >= bound || counts[i] == 0) continue;
    if (scheme == KxHydrogenNamesDigitFirst)
      KxNameHydrogensDigitFirst(*atom, counts[i]);
    else
      KxNameHydrogensDigitLast(*atom, counts[i]);
  }
}

}  // namespace KxChem
