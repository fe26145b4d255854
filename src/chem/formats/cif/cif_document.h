#pragma once
// A CIF data block as plain strings: the part of a CIF document the metadata
// code reads and writes. The parser and writer behind it are gemmi's, whose
// CIF headers clang cannot compile as C++20 (a vector of a type still
// incomplete where it is used); this header keeps them out of every other
// source, and cif_document.cpp, which alone includes them, is compiled as
// C++17. So this header, too, must stay valid C++17.
#include <string>
#include <vector>

namespace KxChem {

// One item of a block: a tag-value pair (one tag, one value) or a loop
// (tags, then the values row by row). Values are raw tokens as written,
// quotes and text-field marks included.
struct KxCIFTextItem {
  bool is_loop = false;
  std::vector<std::string> tags;
  std::vector<std::string> values;
};

struct KxCIFTextBlock {
  std::string name;
  std::vector<KxCIFTextItem> items;  // save frames and comments are left out
};

// The first block of `text`. A tag repeated within the block is no error
// here (the caller drops the repeat). False, with `error` set, when the text
// is not CIF, a value is missing, or there is no block; nothing is thrown.
bool KxParseCIFFirstBlock(const std::string& text, KxCIFTextBlock& block, std::string& error);

// Every block of `text`, read as strictly as any CIF reader: a repeated tag
// fails the read. False, with `error` set, on any fault.
bool KxReadCIFStrict(const std::string& text, std::vector<KxCIFTextBlock>& blocks, std::string& error);

// `block` as CIF text in the PDBx layout (categories apart, "#" between).
std::string KxWriteCIFBlock(const KxCIFTextBlock& block);

// The value a raw token stands for: quotes and text-field marks removed.
std::string KxCIFTokenValue(const std::string& raw);

}  // namespace KxChem
