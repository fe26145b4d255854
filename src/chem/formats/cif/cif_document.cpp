// The only source that includes gemmi's CIF headers (compiled as C++17, see
// cif_document.h). Everything crossing this file is plain strings.
#include "chem/formats/cif/cif_document.h"

#include <exception>
#include <sstream>
#include <utility>

#include <gemmi/cif.hpp>
#include <gemmi/to_cif.hpp>

#include "chem/formats/cif/cif_gemmi_parse.h"

namespace KxChem {

namespace cif = gemmi::cif;

bool KxParseCIFFirstBlock(const std::string& text, KxCIFTextBlock& block, std::string& error) {
  try {
    cif::Document doc;
    // This parse uses the loop-sizing action and skips the duplicate-tag check, so a repeated tag
    // gets through; only missing values are checked next.
    cif_parse::ParseInto(doc, text.data(), text.size(), "string");
    cif::check_for_missing_values(doc);
    if (doc.blocks.empty()) {
      error = "no data block";
      return false;
    }
    // Only the first block is converted, and its strings are moved out of the gemmi document,
    // which is dropped when the function returns.
    cif_parse::ToTextBlock(doc.blocks.front(), block);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

bool KxReadCIFStrict(const std::string& text, std::vector<KxCIFTextBlock>& blocks, std::string& error) {
  try {
    cif::Document doc = cif::read_string(text);
    // The caller's blocks are replaced only after read_string has succeeded, so a failed read
    // leaves them as they were.
    blocks.clear();
    blocks.resize(doc.blocks.size());
    for (size_t i = 0; i < doc.blocks.size(); ++i) cif_parse::ToTextBlock(doc.blocks[i], blocks[i]);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

std::string KxWriteCIFBlock(const KxCIFTextBlock& block) {
  cif::Document doc;
  doc.blocks.emplace_back(block.name);
  cif::Block& out = doc.blocks.front();
  out.items.reserve(block.items.size());
  for (const KxCIFTextItem& item : block.items) {
    if (!item.is_loop) {
      // A pair with no tag or no value is skipped rather than written empty.
      if (!item.tags.empty() && !item.values.empty()) out.items.emplace_back(item.tags[0], item.values[0]);
      continue;
    }
    out.items.emplace_back(cif::LoopArg{});
    cif::Loop& loop = out.items.back().loop;
    loop.tags = item.tags;
    // The raw tokens are copied as parsed, so any quotes or text-field marks are written back
    // unchanged.
    loop.values = item.values;
  }
  std::ostringstream os;
  cif::write_cif_to_stream(os, doc, cif::Style::Pdbx);
  return std::move(os).str();
}

// Strips the quoting from a token; for example, 'C1 A' in single quotes becomes C1 A.
std::string KxCIFTokenValue(const std::string& raw) { return cif::as_string(raw); }

}  // namespace KxChem
