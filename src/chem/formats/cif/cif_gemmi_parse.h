#pragma once
// gemmi's CIF parse with each loop's value list sized before it fills. For
// the sources that include gemmi's CIF headers (C++17 only, see
// cif_document.h).
//
// gemmi appends loop values one by one: an atom_site loop of n values grows
// its list by doubling, holding up to three times its final size while it
// moves, and that peak is fresh memory on every read (the allocator gives it
// back to the system once the read frees it). Counting the loop's lines
// before its first value (cif_loop_size.h) gives the list its size in one
// step. The grammar, the values and every error stay gemmi's: only the
// list's capacity changes.
#include <cstddef>
#include <utility>

#include <gemmi/cif.hpp>

#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/cif_loop_size.h"
#include "chem/formats/cif/cif_tag_set.h"

namespace KxChem {
namespace cif_parse {

template <typename Rule>
struct Action : gemmi::cif::Action<Rule> {};

template <>
struct Action<gemmi::cif::rules::loop_value> {
  template <typename Input>
  static void apply(const Input& in, gemmi::cif::Document& out) {
    gemmi::cif::Loop& loop = out.items_->back().loop;
    if (loop.values.empty() && !loop.tags.empty())
      loop.values.reserve(EstimateLoopValues(in.begin(), in.input().end(), loop.tags.size()));
    gemmi::cif::Action<gemmi::cif::rules::loop_value>::apply(in, out);
  }
};

// As gemmi::cif::parse_input.
inline void ParseInto(gemmi::cif::Document& doc, const char* data, size_t size, const char* name) {
  tao::pegtl::memory_input<> in(data, size, name);
  tao::pegtl::parse<gemmi::cif::rules::file, Action, gemmi::cif::Errors>(in, doc);
}

// As gemmi::cif::check_for_duplicates, the same faults in the same order
// with the same messages, without a string and a node allocated per tag.
inline void CheckForDuplicates(const gemmi::cif::Document& d) {
  KxCIFTagSet names, frameNames;
  for (const gemmi::cif::Block& block : d.blocks)
    if (!names.Insert(block.name) && !block.name.empty())
      gemmi::fail(d.source + ": duplicate block name: ", block.name);
  for (const gemmi::cif::Block& block : d.blocks) {
    names.Clear();
    frameNames.Clear();
    for (const gemmi::cif::Item& item : block.items) {
      if (item.type == gemmi::cif::ItemType::Pair) {
        if (!names.Insert(item.pair[0]))
          gemmi::cif::cif_fail(d.source, block, item, "duplicate tag " + item.pair[0]);
      } else if (item.type == gemmi::cif::ItemType::Loop) {
        for (const std::string& t : item.loop.tags)
          if (!names.Insert(t)) gemmi::cif::cif_fail(d.source, block, item, "duplicate tag " + t);
      } else if (item.type == gemmi::cif::ItemType::Frame) {
        if (!frameNames.Insert(item.frame.name))
          gemmi::cif::cif_fail(d.source, block, item, "duplicate save_" + item.frame.name);
      }
    }
  }
}

// Values of the items that gemmi's structure and component conversions
// read as integers (atom ids, sequence numbers, charges, ...) that lie
// beyond their ranges become nulls, so that the conversions, which add
// digits up in an int unchecked, read them as absent; a warning names the
// block and the item (unless `warn` is false: a block stored from a read
// that warned already). For every block handed to those conversions.
void KxClearOutOfRangeCIFIntegers(gemmi::cif::Block& block, bool warn = true);

// As gemmi::cif::read_memory.
inline gemmi::cif::Document ReadMemory(const char* data, size_t size, const char* name) {
  gemmi::cif::Document doc;
  doc.source = name;
  ParseInto(doc, data, size, name);
  gemmi::cif::check_for_missing_values(doc);
  CheckForDuplicates(doc);
  return doc;
}

// The block's items as plain strings, moved out of `in`.
inline void ToTextBlock(gemmi::cif::Block& in, KxCIFTextBlock& out) {
  out.name = std::move(in.name);
  out.items.clear();
  out.items.reserve(in.items.size());
  for (gemmi::cif::Item& item : in.items) {
    if (item.type == gemmi::cif::ItemType::Pair) {
      KxCIFTextItem pair;
      pair.tags.push_back(std::move(item.pair[0]));
      pair.values.push_back(std::move(item.pair[1]));
      out.items.push_back(std::move(pair));
    } else if (item.type == gemmi::cif::ItemType::Loop) {
      KxCIFTextItem loop;
      loop.is_loop = true;
      loop.tags = std::move(item.loop.tags);
      loop.values = std::move(item.loop.values);
      out.items.push_back(std::move(loop));
    }
  }
}

}  // namespace cif_parse
}  // namespace KxChem
