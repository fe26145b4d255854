#pragma once
// Fixed numberings of the residue names and four-character PDB atom names
// that biopolymer code recognises, so that perception, ordering, bonding and
// writing switch on small integers instead of comparing strings. 0 means
// "not known" in both. Lookups are exact and case-sensitive, work on bytes
// of any value and never read past a name's terminating zero.
//
//   KxGetResidueIndexFromName("WAT") == 113      // "HOH"
//   KxGetPDBAtomIndexFromName(" CA ") == 2
//   KxGetPDBAtomIndexFromName("1HG1") == 114     // old spelling of "HG11"
//
// Every returned name is a static constant; the tables are read-only, so all
// of this is thread-safe.
#include <cstdint>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"
#include "system/predicate.h"

namespace KxChem {

// 1-20 standard amino acids, 21 "UNK", 22-23 ambiguous, 24-33 protonation
// variants, 35-40 ribo- and 41-46 deoxyribonucleotides, 50-60 modified
// bases, 70-90 modified amino acids and caps, 95-97 generic ligand names,
// 100-128 common hetero groups and caps, 129-158 metal ions.
using KxResidueIndex = unsigned int;
// 1-158 in PDB column layout (" CA ", "SE  ", "HG11").
using KxPDBAtomIndex = unsigned int;

inline constexpr KxResidueIndex KxMaxResidueIndex = 158;
inline constexpr KxPDBAtomIndex KxMaxPDBAtomIndex = 158;

// The three-character name; null for 0, unused numbers and every number
// above 128 (the ion names are only looked up by name).
const char* KxGetResidueName(KxResidueIndex index);

// Matches the first three characters against the names and their further
// spellings ("WAT", "SOL", ... for "HOH"). The string must be exactly three
// characters long or have a blank as its fourth (what follows that blank is
// not looked at); anything else, null included, gives 0.
KxResidueIndex KxGetResidueIndexFromName(const char* name);
KxResidueIndex KxGetResidueIndex(const KxResidue& residue);
// Of the atom's record; the default record ("UNL") gives 97.
KxResidueIndex KxGetAtomResidueIndex(const KxAtomBase& atom);

// 'A' ... 'V' for 1-20, 'X' for "UNK", 'B' and 'Z' for "ASX" and "GLX", the
// parent's letter for the variants 24-33; 0 for every other number.
char KxGetAminoAcidOneLetterCode(KxResidueIndex index);
// 1-31 except 21: the ambiguous residues and the protonation variants up to
// "HIP" count, "UNK", "LYN" and "TYM" do not.
bool KxIsStandardAminoAcidIndex(KxResidueIndex index);
bool KxIsStandardAminoAcid(const KxResidue& residue);

// The four-character name; null for 0, 49, 100-102 and above 158.
const char* KxGetPDBAtomName(KxPDBAtomIndex index);

// The first rule that applies, on the characters c1-c4 (c1 = PDB column 13;
// a string shorter than four characters has zeros in place of the missing
// ones, so " CA" is not " CA "):
// 1. "NA??" is 157 and "CL??" 158 (sodium and chlorine ions).
// 2. c2 'H' and c1 none of B, D, H, R, T: hydrogen names with one leading
//    character, including the old digit-first spellings ("1HG1" is "HG11",
//    "2HA " is " HA3") and the "HN" forms.
// 3. "DHnm" with digits 1-3 reads as "HHnm" (deuterium).
// 4. The table's names exactly; the sugar and phosphate names with a prime
//    also with an asterisk in its place (" C1*" is " C1'").
KxPDBAtomIndex KxGetPDBAtomIndexFromName(const char* name);
// Of the atom's name, which must be in the four-column form to be found.
KxPDBAtomIndex KxGetPDBAtomIndex(const KxAtomBase& atom);
// KxGetPDBAtomIndexFromName(name) == 2 (" CA "), without the search: the
// alpha carbon test asks it of every carbon of every structure.
inline bool KxIsAlphaCarbonName(const char* name) {
  return name && name[0] == ' ' && name[1] == 'C' && name[2] == 'A' && name[3] == ' ';
}

// Stateless element predicates used by residue perception.
class KxIsCarbon : public KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& atom) const override { return atom.IsCarbon(); }
  KxIsCarbon* CreateCopy() const override { return new KxIsCarbon; }
};

class KxIsNitrogen : public KxUnaryPredicate<KxAtomBase> {
 public:
  bool operator()(const KxAtomBase& atom) const override { return atom.IsNitrogen(); }
  KxIsNitrogen* CreateCopy() const override { return new KxIsNitrogen; }
};

}  // namespace KxChem
