#pragma once
// Token rules of the CIF 1.1 syntax shared by the metadata code of this
// folder: what may stand bare, quoted or as a text field so that a reader
// sees exactly one value.
#include <string>

namespace KxChem::cif_text_internal {

// Every byte is printable ASCII other than the blank ('!' to '~').
bool IsTagCharacters(const std::string& s);
// Begins with data_, loop_, save_, global_ or stop_ in any letter case.
bool StartsWithReservedWord(const std::string& v);
// May be written without quotes: printable non-blank ASCII, not starting with
// a character that opens another token or a comment, not a reserved word.
bool IsBareToken(const std::string& v);
// Reads back as exactly this one value: a bare word, a quoted string that no
// inner quote closes early, or a text field whose only line beginning with
// ";" is its last.
bool IsCIFToken(const std::string& v);

// Every occurrence of `from` in `text` replaced by `to`, left to right, never
// rescanning what was put in.
inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

}  // namespace KxChem::cif_text_internal
