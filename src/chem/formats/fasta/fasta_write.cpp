/*
 * Turns a molecule's per-atom residue records into FASTA text. Atoms are walked in order, and
 * consecutive atoms with equal records count as one residue, which adds its one-letter code if its
 * name has one. A header line built from the prefix, the chain id and the title's first line
 * starts each run of residues that KxSameChain puts in one chain. KxWriteFASTAFile writes to the
 * stream only when at least one letter was produced.
 */
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "chem/formats/fasta/fasta.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

namespace {

struct NameLetter {
  const char* name;
  char letter;
};

// Residue names with a letter; every other name (the protonation variants
// without their own entry, the deoxynucleotides) is not written.
constexpr NameLetter kLetters[] = {
    {"ALA", 'A'}, {"  A", 'A'}, {"CYS", 'C'}, {"CYX", 'C'}, {"CYH", 'C'}, {"  C", 'C'}, {"GLY", 'G'},
    {"  G", 'G'}, {"HIS", 'H'}, {"HID", 'H'}, {"HIE", 'H'}, {"HIP", 'H'}, {"THR", 'T'}, {"  T", 'T'},
    {"  U", 'U'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"GLN", 'Q'}, {"GLU", 'E'}, {"ILE", 'I'},
    {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"SER", 'S'}, {"TRP", 'W'},
    {"TYR", 'Y'}, {"VAL", 'V'}, {"UNK", 'X'}, {"ASX", 'B'}, {"GLX", 'Z'},
};

char ResidueLetter(const std::string& name) {
  // memcmp reads exactly three bytes, so any other length (such as "AL") gets no letter.
  if (name.size() != 3) return 0;
  for (const NameLetter& e : kLetters)
    if (std::memcmp(e.name, name.data(), 3) == 0) return e.letter;
  return 0;
}

// Text up to its first line break: a title or chain id can never start a
// line of its own.
std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

bool KxAppendFASTARecords(std::string& text, const KxMolBase& mol, const char* prefix) {
  const std::string_view title = FirstLine(mol.GetTitle() ? mol.GetTitle() : "");
  const KxResidue* last = nullptr;
  unsigned int onLine = 0;
  bool wrote = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    if (!KxHasResidue(atom)) continue;
    const KxResidue& record = KxAtomGetResidue(atom);
    // `last` moves only on lettered residues, so unlettered atoms between two lettered residues
    // never start a new header.
    if (last && *last == record) continue;
    const char letter = ResidueLetter(record.name);
    if (!letter) continue;
    if (!last || !KxSameChain(*last, record)) {
      if (onLine) text += '\n';
      onLine = 0;
      text += '>';
      if (prefix) text += prefix;
      // A blank chain id adds nothing: prefix "Id", chain "A" and title "T" give ">IdA T".
      if (record.chain_id != " ") text += FirstLine(record.chain_id);
      if (!title.empty()) {
        text += ' ';
        text += title;
      }
      text += '\n';
    }
    last = &record;
    text += letter;
    wrote = true;
    // Lines wrap after 72 letters, so 150 letters give lines of 72, 72 and 6.
    if (++onLine == 72) {
      text += '\n';
      onLine = 0;
    }
  }
  // A full line already ended with its newline, so only a partial one needs closing.
  if (onLine) text += '\n';
  return wrote;
}

bool KxWriteFASTAFile(kxmolostream& out, KxMolBase& mol, const char* prefix) {
  std::string text;
  if (!KxAppendFASTARecords(text, mol, prefix)) return false;
  KxPlatform::kxostream& bytes = out.GetStream();
  bytes.write(text);
  bytes.flush();
  return true;
}

}  // namespace KxChem
