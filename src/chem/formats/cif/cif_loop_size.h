#pragma once
// The size a CIF loop's value list is given before the parse fills it (see
// cif_gemmi_parse.h). Plain C++: no gemmi here, so that tests compile it.
#include <cstddef>
#include <cstring>

namespace KxChem {
namespace cif_parse {

// The values on the line that starts at `begin`, at most `tags` (a quoted
// value's blanks may split it: only the guess is off then). A text field
// is one value.
inline size_t FirstLineValues(const char* begin, const char* end, size_t tags) {
  if (begin < end && *begin == ';') return 1;
  size_t values = 0;
  bool inValue = false;
  for (const char* c = begin; c < end && *c != '\n' && values < tags; ++c) {
    const bool blank = *c == ' ' || *c == '\t' || *c == '\r';
    if (!blank && !inValue) ++values;
    inValue = !blank;
  }
  return values != 0 ? values : 1;
}

// Values the loop whose first value starts at `begin` holds, were each of
// its lines as full as its first: its lines up to the first that starts a
// tag, a loop, a block, a frame or a comment (text fields counted as their
// opening line) times the values of the first line (at most `tags`). Rows
// on one line each give the loop's values, and rows wrapped evenly over
// lines about them (one value a line: the values); only a first line
// fuller than the others overshoots. Never more than the loop's bytes can
// hold as values (two bytes a value at least), whatever the lines: a guess
// costs growth when short, and when long at most the value strings that a
// loop of that text could need.
inline size_t EstimateLoopValues(const char* begin, const char* end, size_t tags) {
  const auto lineEnd = [end](const char* p) {
    const void* eol = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return eol ? static_cast<const char*>(eol) + 1 : end;
  };
  size_t lines = 1;  // the first value's own
  // A line opening with ';' opens or closes a text field, as in the grammar.
  bool inText = begin < end && *begin == ';';
  const char* p = begin < end ? lineEnd(begin) : end;
  while (p < end) {
    const char* next = lineEnd(p);
    if (*p == ';') {
      inText = !inText;
      if (inText) ++lines;
    } else if (!inText) {
      const char* c = p;
      while (c < next && (*c == ' ' || *c == '\t')) ++c;
      if (c < next && (*c == '_' || *c == '#')) break;
      if (next - c >= 5 && (std::strncmp(c, "loop_", 5) == 0 || std::strncmp(c, "LOOP_", 5) == 0 ||
                            std::strncmp(c, "data_", 5) == 0 || std::strncmp(c, "save_", 5) == 0))
        break;
      ++lines;
    }
    p = next;
  }
  const size_t byBytes = static_cast<size_t>(p - begin) / 2 + 1;
  const size_t byLines = lines * FirstLineValues(begin, end, tags);
  return byLines < byBytes ? byLines : byBytes;
}

}  // namespace cif_parse
}  // namespace KxChem
