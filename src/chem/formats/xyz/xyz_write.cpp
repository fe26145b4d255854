/*
 * Writes a molecule as one XYZ record: a line with the atom count, the title cut at its first line
 * break, then one line per atom holding a label, three coordinates and, when asked for, a partial
 * charge. KxAppendXYZRecord builds the whole record in a string through AppendFormat, which prints
 * into a stack buffer and, for longer output, prints a second time straight into the string.
 * KxWriteXYZFile hands the finished text to the stream in one write and one flush. Each coordinate
 * passes through KxFiniteCoordinate with one shared flag, and a single warning follows the loop
 * when that flag is set.
 */
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "chem/formats/xyz/xyz.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/element_data.h"
#include "chem/perception/predicates.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

namespace {

// printf into the end of `text`; the format is always one of ours.
[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string& text, const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) return;
  // n counts characters without the terminator, so n < 256 means the whole output fit in the
  // buffer.
  if (static_cast<size_t>(n) < sizeof(buffer)) {
    text.append(buffer, static_cast<size_t>(n));
    return;
  }
  // Huge coordinates print hundreds of digits.
  const size_t old = text.size();
  // Room for n characters plus the terminator that vsnprintf always writes; for n = 300 the string
  // grows to old + 301 and is trimmed back to old + 300 below.
  text.resize(old + static_cast<size_t>(n) + 1);
  // The first vsnprintf used up the argument list, so it must be started again before the second
  // one.
  va_start(args, format);
  std::vsnprintf(text.data() + old, static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  text.resize(old + static_cast<size_t>(n));
}

}  // namespace

void KxAppendXYZRecord(std::string& text, const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision) {
  // The charge column appears only when it is asked for and the molecule has partial charges, so
  // every line of a record has the same column count.
  const bool chargeColumn = charges && KxHasPartialCharges(mol);
  const char* format = nullptr;
  if (doublePrecision) {
    format = chargeColumn ? "%-3s %23.18f %23.18f %23.18f %6.3f\n" : "%-3s %23.18f %23.18f %23.18f\n";
  } else {
    format = chargeColumn ? "%-3s %10.5f %10.5f %10.5f %6.3f\n" : "%-3s %10.5f %10.5f %10.5f\n";
  }
  AppendFormat(text, "%u\n", mol.NumAtoms());
  const std::string_view title = mol.GetTitle();
  // Cutting at the first CR or LF keeps the title on the record's second line; with no break, npos
  // keeps the whole title.
  text.append(title.substr(0, title.find_first_of("\r\n")));
  text += '\n';

  char number[16];
  bool nonFinite = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    const unsigned int num = atom.GetAtomicNum();
    // An empty label falls back to the atomic number (for example "6" when symbols are off),
    // except that atomic number 0 with symbols on is written as "X".
    const char* label = symbols ? KxGetAtomicSymbol(num) : "";
    if (*label == '\0') {
      if (symbols && num == 0) {
        label = "X";
      } else {
        std::snprintf(number, sizeof(number), "%u", num);
        label = number;
      }
    }
    double xyz[3] = {0.0, 0.0, 0.0};
    mol.GetCoords(&atom, xyz);
    for (double& c : xyz) c = KxFiniteCoordinate(c, nonFinite);
    // The format was chosen above from our four literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (chargeColumn) {
      AppendFormat(text, format, label, xyz[0], xyz[1], xyz[2], atom.GetPartialCharge());
    } else {
      AppendFormat(text, format, label, xyz[0], xyz[1], xyz[2]);
    }
#pragma GCC diagnostic pop
  }
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
}

void KxWriteXYZFile(kxmolostream& out, const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision) {
  std::string text;
  KxAppendXYZRecord(text, mol, charges, symbols, doublePrecision);
  // One write and one flush per record: the bytes are those of a flush at
  // every line end.
  KxPlatform::kxostream& bytes = out.GetStream();
  bytes.write(text);
  bytes.flush();
}

}  // namespace KxChem
