#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "chem/formats/xyz/xyz.h"
#include "chem/perception/element_data.h"
#include "chem/streams/mol_stream.h"
#include "system/number_text.h"
#include "system/string_util.h"

namespace KxChem {

namespace {

// Blank and TAB separate fields; runs count as one.
constexpr bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

// Up to `max` fields of `line` as views; the number of fields found, which
// stops counting at `max`.
size_t SplitFields(std::string_view line, std::string_view* fields, size_t max) {
  size_t n = 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (n < max) {
    while (p != end && IsSeparator(*p)) ++p;
    if (p == end) break;
    const char* const start = p;
    while (p != end && !IsSeparator(*p)) ++p;
    fields[n++] = std::string_view(start, static_cast<size_t>(p - start));
  }
  return n;
}

// A plain decimal ("-7.10990", the form of nearly every coordinate) whose
// digits make an integer of at most 2^53: the double holds that integer and
// the power of ten exactly, so one division rounds as the full conversion
// does. False, with `out` untouched, for any other form.
bool ParsePlainDecimal(std::string_view field, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = field.data();
  const char* const end = p + field.size();
  const bool negative = p != end && *p == '-';
  p += negative;
  const auto digit = [](char c) { return static_cast<unsigned int>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
  // Past 19 digits the sum may wrap; such a field is refused below.
  uint64_t value = 0;
  const char* const whole = p;
  for (; p != end && digit(*p) <= 9; ++p) value = value * 10 + digit(*p);
  size_t digits = static_cast<size_t>(p - whole);
  size_t fraction = 0;
  if (p != end && *p == '.') {
    const char* const first = ++p;
    for (; p != end && digit(*p) <= 9; ++p) value = value * 10 + digit(*p);
    fraction = static_cast<size_t>(p - first);
    digits += fraction;
  }
  if (p != end || digits == 0 || digits > 19 || value > (uint64_t{1} << 53)) return false;
  const double magnitude = static_cast<double>(static_cast<int64_t>(value)) / kPow10[fraction];
  out = negative ? -magnitude : magnitude;
  return true;
}

// A real as strtod reads it, the whole field. The common decimal forms go
// through from_chars; anything it leaves over ('+', hexadecimal, "infinity")
// gets the full conversion.
bool ParseReal(std::string_view field, double& out) {
  if (ParsePlainDecimal(field, out)) return true;
  const char* end = field.data() + field.size();
  const auto r = std::from_chars(field.data(), end, out);
  if (r.ec == std::errc() && r.ptr == end) return true;
  return KxSystem::KxStringToDouble(std::string(field), out);
}

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; }

// Whether [b, e) holds a byte below 32 other than TAB. Eight bytes at a time:
// a word with no byte below 32 (nearly every word of a line) passes on one
// test, exact for "some byte below 32" though not for which one, so a word
// that fails it is looked at byte by byte.
bool HoldsControlByte(const unsigned char* b, const unsigned char* e) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  for (; e - b >= 8; b += 8) {
    uint64_t w;
    std::memcpy(&w, b, sizeof w);
    if (((w - kOnes * 32) & ~w & kHigh) == 0) continue;
    for (int i = 0; i < 8; ++i)
      if (IsControlByte(static_cast<char>(b[i]))) return true;
  }
  for (; b < e; ++b)
    if (IsControlByte(static_cast<char>(*b))) return true;
  return false;
}

// One line as written: it ends where the stream's line reader ends it (LF,
// CR, CR LF, a run of CRs before an LF), but the other control bytes, which
// that reader drops, are kept. `control`: the line holds some. False only
// when no byte was left.
bool GetLineAsWritten(KxPlatform::kxistream& in, std::string& line, bool& control) {
  line.clear();
  control = false;
  if (in.peek() < 0) return false;
  for (;;) {
    const unsigned char* p = in.BufferCursor();
    const unsigned char* end = in.BufferEnd();
    // Most lines hold no byte below 32 but TAB before their LF: found with
    // memchr and one pass without branches.
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lf) {
      const unsigned char* e = static_cast<const unsigned char*>(lf);
      if (!HoldsControlByte(p, e)) {
        line.append(reinterpret_cast<const char*>(p), static_cast<size_t>(e - p));
        in.SetBufferCursor(e + 1);
        return true;
      }
    }
    const unsigned char* q = p;
    bool low = false;
    for (; q < end && *q != '\n' && *q != '\r'; ++q) low |= *q < 32 && *q != '\t';
    control = control || low;
    line.append(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
    in.SetBufferCursor(q);
    if (q == end) {
      if (in.peek() < 0) return true;
      continue;
    }
    if (in.get() == '\r') {
      while (in.peek() == '\r') in.get();
      if (in.peek() == '\n') in.get();
    }
    return true;
  }
}

// `line` without its control bytes: as the stream's line reader gives it.
void DropControlBytes(std::string& line) {
  line.erase(std::remove_if(line.begin(), line.end(), IsControlByte), line.end());
}

// Whether the coordinates of an atom line, as written, hold no control
// byte: the line reader would drop it and read the digits around it as
// another number. A field of control bytes alone is none, as that reader
// leaves no field of it.
bool CoordinatesAsWritten(std::string_view line) {
  size_t field = 0;
  for (size_t i = 0; i < line.size() && field < 4;) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    size_t control = 0, length = 0;
    for (; i < line.size() && !IsSeparator(line[i]); ++i, ++length) control += IsControlByte(line[i]);
    if (control == length) continue;
    if (field++ != 0 && control != 0) return false;
  }
  return true;
}

// Element symbol first; a label starting with a digit is an atomic number
// when it is wholly one.
unsigned int LabelToAtomicNum(std::string_view label) {
  char buffer[16];
  unsigned int num = 0;
  if (label.size() < sizeof(buffer)) {
    std::memcpy(buffer, label.data(), label.size());
    buffer[label.size()] = '\0';
    num = KxGetAtomicNum(buffer);
  } else {
    num = KxGetAtomicNum(std::string(label).c_str());
  }
  if (num == 0 && label[0] >= '0' && label[0] <= '9') {
    unsigned int value = 0;
    const char* end = label.data() + label.size();
    const auto r = std::from_chars(label.data(), end, value);
    if (r.ec == std::errc() && r.ptr == end) num = value;
  }
  return num;
}

// An atom line: at least four fields, the second to fourth numbers.
bool IsAtomLine(std::string_view line) {
  std::string_view fields[4];
  if (SplitFields(line, fields, 4) < 4) return false;
  double v = 0.0;
  return ParseReal(fields[1], v) && ParseReal(fields[2], v) && ParseReal(fields[3], v);
}

// An atom line, or what damage left of one (a stray byte in a number, two
// numbers run together): at least three fields, the second to fourth
// beginning as numbers do. No count line is one, nor a title line of fewer
// than three words.
bool LooksLikeAtomLine(std::string_view line) {
  std::string_view fields[4];
  const size_t n = SplitFields(line, fields, 4);
  if (n < 3) return false;
  double v = 0.0;
  for (size_t i = 1; i < n; ++i) {
    const char c = fields[i][0];
    if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != '.' && !ParseReal(fields[i], v)) return false;
  }
  return true;
}

// The atom lines of a failed record, damaged ones too, are passed over; the
// first line that is none stays in the stream, where the next record (or
// the next damaged text, warned in turn) begins. Returns false.
bool SkipAtomLines(kxmolistream& in, std::string& line) {
  KxPlatform::kxistream& bytes = in.GetStream();
  for (;;) {
    const int64_t start = in.LineOffset();
    if (!bytes.getline(line)) return false;
    if (!LooksLikeAtomLine(line)) {
      in.Unread(start);
      return false;
    }
  }
}

// After a record failed at its first atom line, which is no atom line:
// whether the record's title line, which reads as a count `count`, starts
// a whole record (a count line written twice), so that the next read
// begins there. Its title is that first line and its atoms the lines after
// it, which are looked at ahead (the caller moves back).
bool TitleStartsRecord(kxmolistream& in, std::string& line, unsigned int count) {
  KxPlatform::kxistream& bytes = in.GetStream();
  for (unsigned int i = 0; i < count; ++i)
    if (!bytes.getline(line) || !IsAtomLine(line)) return false;
  return true;
}

}  // namespace

bool KxReadXYZFile(kxmolistream& in, KxMolBase& mol) {
  mol.SetDimension(3);
  KxPlatform::kxistream& bytes = in.GetStream();
  std::string line;
  bool control = false;
  int64_t recordAt = 0;
  // Blank lines between records are no record.
  do {
    recordAt = in.LineOffset();
    if (!GetLineAsWritten(bytes, line, control)) return false;
    if (control) DropControlBytes(line);
  } while (line.find_first_not_of(" \t") == std::string::npos);
  // The read dispatch names a failed record by its title: one without a
  // title is named by where it begins.
  const auto named = [&mol, recordAt]() {
    if (*mol.GetTitle() == '\0') mol.SetTitle("at byte " + std::to_string(recordAt));
    return false;
  };
  unsigned int count = 0;
  // A count that held a control byte is no count: the digits around it
  // would read as another one.
  if (control || !KxSystem::KxStringToUInt(line, count)) {
    // Atom lines left over from the record before go up to the next line
    // that is none; a damaged count line takes its title line and atom lines
    // (but never the next record's count line).
    in.NoteRecordDamaged();
    if (!LooksLikeAtomLine(line)) {
      const int64_t start = in.LineOffset();
      if (!bytes.getline(line)) return named();
      if (KxSystem::KxStringToUInt(line, count)) {
        in.Unread(start);
        return named();
      }
      // The line after a damaged count line is its title, unless it is an
      // atom line (the count line was a stray line among atom lines).
      if (!LooksLikeAtomLine(line)) mol.SetTitle(KxSystem::KxTrim(line));
    }
    named();
    return SkipAtomLines(in, line);
  }
  // From here on a failure costs a record, even at the end of the input.
  const auto fail = [&in, &named]() {
    in.NoteRecordDamaged();
    return named();
  };
  const int64_t titleAt = in.LineOffset();
  if (!bytes.getline(line)) return fail();
  mol.SetTitle(KxSystem::KxTrim(line));
  unsigned int titleCount = 0;
  const bool titleIsCount = KxSystem::KxStringToUInt(line, titleCount);

  std::string_view fields[5];
  for (unsigned int i = 0; i < count; ++i) {
    const int64_t start = in.LineOffset();
    if (!GetLineAsWritten(bytes, line, control)) return fail();
    // A coordinate that held a control byte is no number: the record is
    // refused with its atom lines, as for one that is no finite number.
    if (control) {
      if (!CoordinatesAsWritten(line)) {
        fail();
        return SkipAtomLines(in, line);
      }
      DropControlBytes(line);
    }
    // A line that is no atom line (the next record's count line when this
    // one is short of lines) ends the record and stays in the stream; when
    // the title line was a second count line, the record starts there.
    const auto failAt = [&]() {
      in.Unread(i == 0 && titleIsCount && titleCount != 0 && TitleStartsRecord(in, line, titleCount) ? titleAt : start);
      return fail();
    };
    const size_t n = SplitFields(line, fields, 5);
    if (n == 0) return failAt();
    KxAtomBase* atom = mol.NewAtom(0u);
    if (!atom) return fail();
    const unsigned int num = LabelToAtomicNum(fields[0]);
    if (num != 0) {
      atom->SetAtomicNum(num);
    } else {
      atom->SetName(std::string(fields[0]));
    }
    double xyz[3];
    if (n < 4 || !ParseReal(fields[1], xyz[0]) || !ParseReal(fields[2], xyz[1]) || !ParseReal(fields[3], xyz[2]))
      return failAt();
    // An infinite or NaN coordinate has no place in any molecule: the
    // record is refused (the read dispatch names it) with its atom lines.
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
      fail();
      return SkipAtomLines(in, line);
    }
    mol.SetCoords(atom, xyz);
    double charge = 0.0;
    if (n == 5 && ParseReal(fields[4], charge) && std::isfinite(charge)) atom->SetPartialCharge(charge);
  }
  return true;
}

}  // namespace KxChem
