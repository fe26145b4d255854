/*
 * Writes one molecule as Macromodel text, built in a string and sent with one write and flush.
 * Partner numbers are fixed first from iteration order, keyed by GetIdx, so a bond can name an
 * atom printed later. Each atom line holds the integer type, six partner places, three coordinates
 * through AppendCoordinate, then residue number, ResidueLetter's code, chain, the charge twice,
 * and residue and atom names padded by AppendName4. Atoms without a residue get defaults and a
 * name built from the element symbol.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/formats/mmod/mmod.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/element_data.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// The one-letter code of column 95 by residue index; 'X' for the rest.
const char* ResidueLetters() {
  // Built once on first use. Indices not listed, and names whose lookup gives 0 or an index past
  // KxMaxResidueIndex, keep 'X'.
  static const std::vector<char> letters = [] {
    static constexpr struct {
      const char* name;
      char letter;
    } kNames[] = {
        {"ALA", 'A'}, {"ARG", 'R'}, {"ASN", 'N'}, {"ASP", 'D'}, {"CYS", 'C'}, {"CYX", 'C'}, {"CYH", 'C'},
        {"GLN", 'Q'}, {"GLU", 'E'}, {"GLY", 'G'}, {"HIS", 'H'}, {"HID", 'H'}, {"HIE", 'H'}, {"HIP", 'H'},
        {"ILE", 'I'}, {"LEU", 'L'}, {"LYS", 'K'}, {"MET", 'M'}, {"PHE", 'F'}, {"PRO", 'P'}, {"SER", 'S'},
        {"THR", 'T'}, {"TRP", 'W'}, {"TYR", 'Y'}, {"VAL", 'V'}, {"ASX", 'B'}, {"GLX", 'Z'}, {"  A", 'a'},
        {"  C", 'b'}, {"  G", 'c'}, {"  T", 'p'}, {"  U", 'd'}, {"1MA", 'e'}, {"2MG", 'h'}, {"5MC", 'f'},
        {"5MU", 'l'}, {"7MG", 'j'}, {"H2U", 'm'}, {"M2G", 'i'}, {"OMC", 'g'}, {"OMG", 'k'}, {"PSU", 'n'},
        {"YG ", 'o'}, {"ACE", '8'}, {"FOR", '9'}, {"HSE", 'J'}, {"HYP", 'O'}, {"HYL", 'U'}, {"ORN", '1'},
        {"PCA", '7'}, {"SAR", '2'}, {"TAU", '3'}, {"HOH", '0'},
    };
    std::vector<char> table(KxMaxResidueIndex + 1, 'X');
    for (const auto& entry : kNames) {
      const KxResidueIndex index = KxGetResidueIndexFromName(entry.name);
      if (index != 0 && index <= KxMaxResidueIndex) table[index] = entry.letter;
    }
    table[0] = 'X';
    return table;
  }();
  return letters.data();
}

char ResidueLetter(const KxResidue& residue) {
  const KxResidueIndex index = KxGetResidueIndex(residue);
  // Indices above the table map to 'X' without reading it.
  return index <= KxMaxResidueIndex ? ResidueLetters()[index] : 'X';
}

// " %11.6f", or the column's extreme when the value needs more room.
void AppendCoordinate(std::string& text, double value, unsigned int atomNumber, bool& clamped) {
  char field[400];
  const int n = std::snprintf(field, sizeof(field), " %11.6f", value);
  // The 400-byte buffer holds any double's "%f" text, so `n` is the real width. Above 12 columns,
  // such as 12345.6789 giving 13, the column's extreme is used instead: positive values take the
  // top value, zero and negatives the bottom.
  if (n > 0 && n <= 12) {
    text.append(field, static_cast<size_t>(n));
    return;
  }
  text += value > 0 ? " 9999.999999" : " -999.999999";
  // `clamped` outlives this call, so the whole write warns at most once.
  if (!clamped) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Macromodel: coordinate of atom %u does not fit its column and was clamped.", atomNumber);
    clamped = true;
  }
}

// Four characters of `name`, blank-filled.
void AppendName4(std::string& text, std::string_view name) {
  char field[4] = {' ', ' ', ' ', ' '};
  // Longer names are cut, e.g. "LIGAND" to "LIGA".
  std::memcpy(field, name.data(), name.size() < 4 ? name.size() : 4);
  text.append(field, 4);
}

}  // namespace

bool KxWriteMMODFile(kxmolostream& out, KxMolBase& mol) {
  std::string text;
  char buffer[128];
  std::string_view title = mol.GetTitle();
  // Without a line break, find_first_of gives npos and the whole title stays.
  title = title.substr(0, title.find_first_of("\r\n"));
  // The count takes columns 2-6 and two blanks follow, so the title starts at column 9.
  std::snprintf(buffer, sizeof(buffer), " %5u  ", mol.NumAtoms());
  text += buffer;
  text.append(title.substr(0, 70));
  text += '\n';

  // 1-based numbers in iteration order. A missing neighbour is written as 0.
  std::vector<unsigned int> numbers(mol.GetMaxAtomIdx(), 0);
  {
    unsigned int n = 0;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) numbers[it->Current().GetIdx()] = ++n;
  }

  unsigned int number = 0;
  bool clamped = false;
  bool nonFinite = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    ++number;
    std::snprintf(buffer, sizeof(buffer), " %3d", static_cast<int>(atom.GetIntType()));
    text += buffer;
    int written = 0;
    const std::unique_ptr<KxIterBase<KxBondBase>> bonds(atom.GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      // Checked before the seventh place, so each crowded atom warns once and the rest of its
      // bonds are skipped.
      if (written == 6) {
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "Macromodel: atom %u has more than 6 bonds; only the first 6 were written.", number);
        break;
      }
      const KxBondBase& bond = bonds->Current();
      const KxAtomBase* nbr = bond.GetNbr(&atom);
      const unsigned int order = bond.GetOrder();
      // One column holds the order, so orders above 9 are written as '9'.
      const char digit = static_cast<char>('0' + (order > 9 ? 9 : order));
      std::snprintf(buffer, sizeof(buffer), " %5u %c", nbr ? numbers[nbr->GetIdx()] : 0u, digit);
      text += buffer;
      ++written;
    }
    for (; written < 6; ++written) text += "     0 0";

    double xyz[3] = {0.0, 0.0, 0.0};
    mol.GetCoords(&atom, xyz);
    // KxFiniteCoordinate may set `nonFinite`; its single warning comes after all atoms.
    for (double v : xyz) AppendCoordinate(text, KxFiniteCoordinate(v, nonFinite), number, clamped);

    const bool hasResidue = KxHasResidue(atom);
    const KxResidue& residue = KxAtomGetResidue(atom);
    int residueNumber = 1;
    char letter = 'X';
    char chain = 'A';
    std::string residueName = "MOL";
    std::string atomName;
    if (hasResidue) {
      residueNumber = residue.residue_number;
      letter = ResidueLetter(residue);
      chain = residue.chain_id.empty() ? ' ' : residue.chain_id[0];
      residueName = residue.name;
      atomName = atom.GetName();
    } else {
      const char* symbol = KxGetAtomicSymbol(atom.GetAtomicNum());
      const size_t len = std::strlen(symbol);
      // "C" becomes " C  " and "Cl" becomes "CL  "; any other length becomes " UNK".
      if (len == 1) {
        atomName = std::string(" ") + symbol + "  ";
      } else if (len == 2) {
        atomName = std::string(1, symbol[0]) + static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[1]))) +
                   "  ";
      } else {
        atomName = " UNK";
      }
    }
    char charge[64];
    const int chargeLength =
        std::snprintf(charge, sizeof(charge), "%9.5f", static_cast<double>(atom.GetPartialCharge()));
    // Columns 89-100: residue number in " %5d", the letter, the chain, then "   0".
    std::snprintf(buffer, sizeof(buffer), " %5d%c%c   0", residueNumber, letter, chain);
    text += buffer;
    text.append(charge, chargeLength > 0 ? static_cast<size_t>(chargeLength) : 0);
    // Columns 110 to 118 repeat the charge's nine characters.
    char repeat[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // "%9.5f" of -0.25 is " -0.25000". Nine characters are copied and the tenth stays a blank
    // separator; a longer charge is cut in this copy only.
    std::memcpy(repeat, charge, chargeLength > 9 ? 9 : static_cast<size_t>(chargeLength > 0 ? chargeLength : 0));
    text.append(repeat, 10);
    AppendName4(text, residueName);
    text += ' ';
    AppendName4(text, atomName);
    text += '\n';
  }
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  KxPlatform::kxostream& bytes = out.GetStream();
  bytes.write(text);
  bytes.flush();
  return true;
}

}  // namespace KxChem
