// The mmCIF writer's gemmi side: the molecule's data as a gemmi structure
// (header, residues, atoms, entities, component descriptions, connections),
// what a stored block adds to it, and the block merged and written by
// gemmi's category writer; PDB header text made from a block. Built as C++17
// (gemmi); gemmi's writers themselves are compiled in gemmi_write.cpp.
// Numbers through the C library, as there: the packaged gemmi ships without
// the formatting library it bundles elsewhere.
#define USE_STD_SNPRINTF
#include "chem/formats/cif/mmcif_structure_write.h"

#include "chem/formats/cif/cif_gemmi_parse.h"
#include "chem/formats/cif/mmcif_blank_chains.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <exception>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gemmi/align.hpp>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/polyheur.hpp>
#include <gemmi/sprintf.hpp>
#include <gemmi/to_cif.hpp>
#include <gemmi/to_mmcif.hpp>
#include <gemmi/to_pdb.hpp>

#include "system/number_text.h"

namespace KxChem {

namespace {

namespace cif = gemmi::cif;

// The entity ids that residues read from a file carry are kept: a stored
// block's entity categories name them, and the atom sites must name the
// same. Each subchain whose residues carry an id joins the entity of that
// id (the first residue's id when they differ). Returns the ids taken.
std::set<std::string> AdoptStoredEntities(gemmi::Structure& st) {
  std::set<std::string> stored;
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains)
      for (gemmi::ResidueSpan& sub : chain.subchains()) {
        const std::string* id = nullptr;
        for (const gemmi::Residue& res : sub)
          if (!res.entity_id.empty()) {
            id = &res.entity_id;
            break;
          }
        if (id == nullptr || gemmi::find_entity_of_subchain(sub.subchain_id(), st.entities) != nullptr) continue;
        gemmi::Entity* ent = st.get_entity(*id);
        if (ent == nullptr) {
          st.entities.emplace_back(*id);
          ent = &st.entities.back();
          ent->entity_type = sub[0].entity_type;
        }
        ent->subchains.push_back(sub.subchain_id());
        stored.insert(*id);
      }
  return stored;
}

// gemmi 0.5.7 names the entities it makes after chains and components
// ("A", "HOH!", "water"); mmCIF numbers them. Those get the lowest numbers
// that no kept id uses; every residue takes its subchain's entity, and a
// residue in no entity its `fallback` (the fragment number).
void NumberEntities(gemmi::Structure& st, const std::set<std::string>& stored,
                    const std::vector<std::vector<std::vector<std::string>>>& fallback) {
  int n = 0;
  for (gemmi::Entity& ent : st.entities) {
    if (stored.count(ent.name) != 0) continue;
    do ++n;
    while (stored.count(std::to_string(n)) != 0);
    ent.name = std::to_string(n);
  }
  for (size_t m = 0; m < st.models.size(); ++m)
    for (size_t c = 0; c < st.models[m].chains.size(); ++c) {
      gemmi::Chain& chain = st.models[m].chains[c];
      for (size_t r = 0; r < chain.residues.size(); ++r) {
        gemmi::Residue& res = chain.residues[r];
        if (const gemmi::Entity* ent = gemmi::find_entity_of_subchain(res.subchain, st.entities))
          res.entity_id = ent->name;
        else
          res.entity_id = fallback[m][c][r];
      }
    }
}

// The block has a pair or a loop column of the tag (letter case ignored).
bool HasTag(const cif::Block& block, const std::string& tag) {
  const std::string lower = gemmi::to_lower(tag);
  for (const cif::Item& item : block.items)
    if ((item.type == cif::ItemType::Pair && gemmi::iequal(item.pair[0], lower)) ||
        (item.type == cif::ItemType::Loop && item.loop.find_tag_lc(lower) != -1))
      return true;
  return false;
}

bool HasCategory(cif::Block& block, const std::string& category) {
  return block.find_mmcif_category(category).ok();
}

// The stored block read with gemmi's own grammar, so a text gemmi refuses is
// refused the same way, but the values of most loops are not copied into
// the document: a stored block holds the atom sites and component loops of
// the whole entry, and a string per value (and the memory behind them) was
// most of the writer's time. Such a loop keeps its tags and gets one marker
// row (a value no CIF token can begin with, then the loop's index in `kept`);
// only where its values lie in the stored text is kept, and the writer reads
// them from there again with the same grammar. The categories whose values
// the writer or gemmi's category writer read are stored whole.
constexpr char kKeptMark = '\x01';
// The name that stands for a blank chain id in the structure.
constexpr const char* kBlankChain = "?";
// The one value of the atom-site loops, whose text is made beside the
// document (KxCIFKeptLoops).
const char* const kAtomSitesMark = "\x02_atom_site.";
const char* const kAnisoMark = "\x02_atom_site_anisotrop.";

bool ReadInWhole(const std::string& tag) {
  static const char* const kRead[] = {"_entry.", "_entity.",      "_entity_poly_seq.", "_struct_ref.", "_struct_ref_seq.",
                                      "_cell.",  "_atom_sites.",  "_symmetry.",        "_struct_asym."};
  for (const char* category : kRead) {
    const size_t n = std::char_traits<char>::length(category);
    if (tag.size() > n && gemmi::iequal(tag.substr(0, n), category)) return true;
  }
  return false;
}

// The category of a tag: up to its first '.', the whole tag without one.
std::string_view CategoryOf(const std::string& tag) {
  const size_t dot = tag.find('.');
  return std::string_view(tag).substr(0, dot == std::string::npos ? tag.size() : dot + 1);
}

// A loop whose tags belong to more than one category, which mmCIF does not
// allow: it is read whole and split (SplitMixedLoops).
bool MixesCategories(const std::vector<std::string>& tags) {
  for (const std::string& tag : tags)
    if (!gemmi::iequal(std::string(CategoryOf(tag)), std::string(CategoryOf(tags[0])))) return true;
  return false;
}

struct SkimDocument : cif::Document {
  KxCIFKeptLoops* kept = nullptr;
  bool decided = false;  // for the loop being read
  bool skimmed = false;
};

template <typename Rule>
struct SkimAction : cif::Action<Rule> {};

template <>
struct SkimAction<cif::rules::str_loop> {
  template <typename Input>
  static void apply(const Input& in, SkimDocument& out) {
    cif::Action<cif::rules::str_loop>::apply(in, out);
    out.decided = out.skimmed = false;
  }
};

// The length of an unquoted value of ordinary characters followed by white
// space at the input's position, else 0. Most values are such; this is the
// grammar's first alternative for a value, so where it matches, the grammar
// matches the same characters, without its machinery.
template <typename Input>
size_t PlainValueLength(const Input& in) {
  const char* p = in.current();
  const char* end = in.end();
  const char* q = p;
  while (q != end && cif::char_table(*q) == 1) ++q;
  return q != p && q != end && cif::char_table(*q) == 2 ? static_cast<size_t>(q - p) : 0;
}

bool Blank(char c) { return cif::char_table(c) == 2; }
bool Ordinary(char c) { return cif::char_table(c) == 1; }

// Past blanks, line ends and comments: what the grammar reads as white
// space.
const char* SkipWhiteSpace(const char* p, const char* end) {
  while (p != end) {
    if (Blank(*p)) {
      ++p;
    } else if (*p == '#') {
      while (p != end && *p != '\n') ++p;
    } else {
      break;
    }
  }
  return p;
}

void TakeValue(SkimDocument& out, const char* begin, const char* end, size_t column) {
  cif::Loop& loop = out.items_->back().loop;
  if (!out.decided) {
    out.decided = true;
    // Loops of the first block only, outside save frames: later blocks are
    // dropped anyway.
    out.skimmed = out.blocks.size() == 1 && out.items_ == &out.blocks[0].items && !ReadInWhole(loop.tags[0]) &&
                  !MixesCategories(loop.tags);
    if (out.skimmed) out.kept->loops.push_back({begin, end, column, 0});
  }
  if (!out.skimmed) {
    loop.values.emplace_back(begin, end);
    return;
  }
  out.kept->loops.back().end = end;
  ++out.kept->loops.back().count;
}

template <>
struct SkimAction<cif::rules::loop_value> {
  template <typename Rule, tao::pegtl::apply_mode A, tao::pegtl::rewind_mode M, template <typename...> class Action,
            template <typename...> class Control, typename Input>
  static bool match(Input& in, SkimDocument& out) {
    const size_t n = PlainValueLength(in);
    if (n == 0) return tao::pegtl::match<Rule, A, M, Action, Control>(in, out);
    if constexpr (A == tao::pegtl::apply_mode::action)
      TakeValue(out, in.current(), in.current() + n, in.column());
    in.bump_in_this_line(n);
    return true;
  }
  template <typename Input>
  static void apply(const Input& in, SkimDocument& out) {
    TakeValue(out, in.begin(), in.end(), in.iterator().column);
  }
};

template <>
struct SkimAction<cif::rules::loop> {
  template <typename Input>
  static void apply(const Input& in, SkimDocument& out) {
    cif::Loop& loop = out.items_->back().loop;
    if (out.skimmed && out.kept->loops.back().count % loop.tags.size() != 0)
      throw tao::pegtl::parse_error("Wrong number of values in the loop", in);
    if (!out.skimmed) cif::Action<cif::rules::loop>::apply(in, out);
    Finish(out);
  }
  static void Finish(SkimDocument& out) {
    if (out.skimmed) {
      cif::Loop& loop = out.items_->back().loop;
      loop.values.assign(loop.tags.size(), std::string());
      loop.values[0] = kKeptMark + std::to_string(out.kept->loops.size() - 1);
    }
    out.decided = out.skimmed = false;
  }
};

// False when no tag of the document's one block can be repeated (their
// hashes, letter case ignored, all differ): gemmi's check, which makes a
// lower-case copy of every tag, then has nothing to find.
bool MayHaveDuplicates(const cif::Document& doc) {
  if (doc.blocks.size() != 1) return true;
  std::vector<uint64_t> hashes;
  // Eight bytes at a time with bit 5 set, which folds letter case (and a
  // few other pairs of characters: a false alarm only costs gemmi's check).
  auto add = [&hashes](const std::string& tag) {
    uint64_t h = tag.size();
    size_t i = 0;
    for (uint64_t chunk; i + 8 <= tag.size(); i += 8) {
      std::memcpy(&chunk, tag.data() + i, 8);
      h = (h ^ (chunk | 0x2020202020202020ull)) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, tag.data() + i, tag.size() - i);
    h = (h ^ (tail | 0x2020202020202020ull)) * 0x9E3779B97F4A7C15ull;
    hashes.push_back(h ^ (h >> 32));
  };
  for (const cif::Item& item : doc.blocks[0].items) {
    if (item.type == cif::ItemType::Pair) add(item.pair[0]);
    if (item.type == cif::ItemType::Loop)
      for (const std::string& tag : item.loop.tags) add(tag);
    if (item.type == cif::ItemType::Frame) return true;
  }
  std::sort(hashes.begin(), hashes.end());
  return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
}

// The stored block read by hand for the common shape: one named data block
// of pairs and loops, every value in one of the grammar's forms. It gives
// the document and kept loops that the grammar gives, or false at anything
// else (a fault, a frame, "stop_", a second block, a tag that may be
// repeated, ...), and the grammar then reads the block and words any fault
// as gemmi does. The grammar cost some 30 instructions a byte; a stored
// block holds the whole entry.
class StoredBlockScanner {
 public:
  StoredBlockScanner(const std::string& text, KxCIFKeptLoops& kept)
      : begin_(text.data()), end_(text.data() + text.size()), counted_(begin_), kept_(kept) {}

  bool Read(cif::Document& doc) {
    doc.source = "string";
    const char* p = SkipWhiteSpace(begin_, end_);
    if (!StartsWithWord(p, "data_")) return false;
    const char* name = p + 5;
    const char* q = NonBlankEnd(name);
    if (q == name || (q != end_ && !Blank(*q))) return false;
    doc.blocks.emplace_back(std::string(name, q));
    std::vector<cif::Item>& items = doc.blocks.back().items;
    p = SkipWhiteSpace(q, end_);
    while (p != end_) {
      if (*p == '_') {
        if ((p = Pair(p, items)) == nullptr) return false;
      } else if (StartsWithWord(p, "loop_") && p + 5 != end_ && Blank(p[5])) {
        if ((p = Loop(p, items)) == nullptr) return false;
      } else {
        return false;  // another block, a frame, "stop_", a stray value
      }
    }
    return true;
  }

 private:
  static bool NonBlank(char c) { return c >= '!' && c <= '~'; }

  const char* NonBlankEnd(const char* p) const {
    while (p != end_ && NonBlank(*p)) ++p;
    return p;
  }

  bool StartsWithWord(const char* p, const char* word) const {
    for (; *word != '\0'; ++p, ++word)
      if (p == end_ || gemmi::lower(*p) != *word) return false;
    return true;
  }

  bool AtKeyword(const char* p) const {
    const char c = gemmi::lower(*p);
    if (c != 'd' && c != 'l' && c != 'g' && c != 's') return false;
    return StartsWithWord(p, "data_") || StartsWithWord(p, "loop_") || StartsWithWord(p, "global_") ||
           StartsWithWord(p, "save_") || StartsWithWord(p, "stop_");
  }

  bool AtLineStart(const char* p) const { return p == begin_ || p[-1] == '\n'; }

  // The line of `p`, counted on from the last place asked (places only
  // move forward).
  int LineOf(const char* p) {
    for (const void* nl; (nl = std::memchr(counted_, '\n', static_cast<size_t>(p - counted_))) != nullptr; ++line_)
      counted_ = static_cast<const char*>(nl) + 1;
    counted_ = p;
    return line_;
  }

  size_t ColumnOf(const char* p) const {
    const char* q = p;
    while (q != begin_ && q[-1] != '\n') --q;
    return static_cast<size_t>(p - q) + 1;
  }

  enum class Scan { kWord, kValue, kNone, kFault };  // a word: ordinary characters only

  // The value that starts at `p` (not the end, not white space), its end in
  // `q`: kNone where the grammar finds no value (a tag or a reserved word
  // follows), kFault where it would fail or this reader does not follow.
  Scan Value(const char* p, const char*& q) const {
    const char c = *p;
    if (Ordinary(c)) {
      // Most values: ordinary characters up to a blank, which no reserved
      // word (they hold '_') can be.
      q = p + 1;
      while (q != end_ && Ordinary(*q)) ++q;
      if (q != end_ && Blank(*q)) return Scan::kWord;
    }
    if (c == '\'' || c == '"') {
      for (q = p + 1; q != end_ && *q != '\n'; ++q)
        if (*q == c && (q + 1 == end_ || Blank(q[1]) || q[1] == '#')) {
          ++q;
          return Scan::kValue;
        }
      return Scan::kFault;
    }
    if (c == ';' && AtLineStart(p)) {
      for (q = p + 1; q != end_; ++q)
        if (*q == ';' && q[-1] == '\n') {
          ++q;
          return q == end_ || Blank(*q) || *q == '#' ? Scan::kValue : Scan::kFault;
        }
      return Scan::kFault;
    }
    if (c == '_' || AtKeyword(p)) return Scan::kNone;
    if (!NonBlank(c) || c == '$') return Scan::kFault;
    q = NonBlankEnd(p);
    return q == end_ || Blank(*q) ? Scan::kValue : Scan::kFault;
  }

  // A tag and what follows it, else nullptr.
  const char* Tag(const char* p, std::string& tag) const {
    const char* q = NonBlankEnd(p);
    if (q - p < 2 || q == end_ || !Blank(*q)) return nullptr;
    tag = std::string(p, q);
    return SkipWhiteSpace(q, end_);
  }

  const char* Pair(const char* p, std::vector<cif::Item>& items) {
    const int line = LineOf(p);
    std::string tag;
    if ((p = Tag(p, tag)) == nullptr || p == end_) return nullptr;
    const char* q;
    const Scan scan = Value(p, q);
    if (scan != Scan::kValue && scan != Scan::kWord) return nullptr;  // a missing value too
    items.emplace_back(std::move(tag));
    items.back().line_number = line;
    items.back().pair[1] = std::string(p, q);
    return SkipWhiteSpace(q, end_);
  }

  const char* Loop(const char* p, std::vector<cif::Item>& items) {
    const int line = LineOf(p);
    items.emplace_back(cif::LoopArg{});
    cif::Item& item = items.back();
    item.line_number = line;
    cif::Loop& loop = item.loop;
    p = SkipWhiteSpace(p + 5, end_);
    for (std::string tag; p != end_ && *p == '_'; loop.tags.push_back(std::move(tag)))
      if ((p = Tag(p, tag)) == nullptr) return nullptr;
    if (loop.tags.empty()) return nullptr;
    const bool skim = !ReadInWhole(loop.tags[0]) && !MixesCategories(loop.tags);
    const char* first = p;
    const char* last = p;
    size_t count = 0;
    const char* q;
    bool plain = true;  // words of ordinary characters between blanks
    for (Scan scan; p != end_ && (scan = Value(p, q)) != Scan::kNone;) {
      if (scan == Scan::kFault) return nullptr;
      if (!skim) loop.values.emplace_back(p, q);
      plain = plain && scan == Scan::kWord;
      ++count;
      last = q;
      p = SkipWhiteSpace(q, end_);
    }
    if (count == 0 || count % loop.tags.size() != 0 || StartsWithWord(p, "stop_")) return nullptr;
    if (skim) {
      plain = plain && std::memchr(first, '#', static_cast<size_t>(last - first)) == nullptr;
      kept_.loops.push_back({first, last, ColumnOf(first), count, plain});
      loop.values.assign(loop.tags.size(), std::string());
      loop.values[0] = kKeptMark + std::to_string(kept_.loops.size() - 1);
    }
    return p;
  }

  const char* begin_;
  const char* end_;
  const char* counted_;
  int line_ = 1;
  KxCIFKeptLoops& kept_;
};

// As gemmi::cif::read_memory does, with the loops skimmed into `kept`.
cif::Document ReadStoredBlock(const std::string& text, KxCIFKeptLoops& kept) {
  {
    cif::Document fast;
    if (StoredBlockScanner(text, kept).Read(fast) && !MayHaveDuplicates(fast)) return fast;
    kept.loops.clear();
  }
  SkimDocument doc;
  doc.kept = &kept;
  tao::pegtl::memory_input<> in(text.data(), text.size(), "string");
  doc.source = in.source();
  tao::pegtl::parse<cif::rules::file, SkimAction, cif::Errors>(in, doc);
  cif::check_for_missing_values(doc);
  if (MayHaveDuplicates(doc)) cif::check_for_duplicates(doc);
  return cif::Document(std::move(static_cast<cif::Document&>(doc)));
}

// A stored loop that mixes categories becomes one loop per category, in
// place: passed on whole, a category the writer makes afresh (`_entity`,
// `_chem_comp`) would be written a second time beside it, and no reader
// takes a tag twice.
void SplitMixedLoops(cif::Block& block) {
  for (size_t i = 0; i < block.items.size(); ++i) {
    if (block.items[i].type != cif::ItemType::Loop || !MixesCategories(block.items[i].loop.tags)) continue;
    const cif::Loop mixed = block.items[i].loop;
    std::vector<std::string> order;  // categories, lower-cased, as met
    for (const std::string& tag : mixed.tags) {
      const std::string category = gemmi::to_lower(std::string(CategoryOf(tag)));
      if (std::find(order.begin(), order.end(), category) == order.end()) order.push_back(category);
    }
    std::vector<cif::Item> parts;
    const size_t width = mixed.tags.size();
    for (const std::string& category : order) {
      parts.emplace_back(cif::LoopArg{});
      parts.back().line_number = block.items[i].line_number;
      cif::Loop& loop = parts.back().loop;
      std::vector<size_t> columns;
      for (size_t c = 0; c < width; ++c)
        if (gemmi::iequal(std::string(CategoryOf(mixed.tags[c])), category)) {
          columns.push_back(c);
          loop.tags.push_back(mixed.tags[c]);
        }
      for (size_t r = 0; r + width <= mixed.values.size(); r += width)
        for (const size_t c : columns) loop.values.push_back(mixed.values[r + c]);
    }
    block.items.erase(block.items.begin() + static_cast<std::ptrdiff_t>(i));
    block.items.insert(block.items.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(parts.begin()),
                       std::make_move_iterator(parts.end()));
    i += parts.size() - 1;
  }
}

// Steps shared by both blocks: the structure, the stored block read into the
// document and the structure, one block left. False with the warning text
// in `error` when the stored block does not read. Without `kept` every
// stored value is read into the document.
bool StartBlock(cif::Document& doc, KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data, KxCIFKeptLoops* kept,
                std::string& error) {
  KxMolToStructure(s, data);
  if (data.has_stored_block) {
    try {
      doc = kept != nullptr ? ReadStoredBlock(data.stored_block, *kept)
                            : cif::read_memory(data.stored_block.data(), data.stored_block.size(), "string");
      if (!doc.blocks.empty()) {
        cif_parse::KxClearOutOfRangeCIFIntegers(doc.blocks[0], false);
        SplitMixedLoops(doc.blocks[0]);
        KxFillStructureFromCIFBlock(doc.blocks[0], s.st);
      }
    } catch (const std::exception& e) {
      error = "Failed to read stored MMCIF data for " + data.title +
              ", header data is potentially incomplete or corrupted: " + e.what();
      return false;
    }
  }
  if (doc.blocks.size() > 1) doc.blocks.resize(1);
  if (doc.blocks.empty()) doc.blocks.emplace_back("");
  return true;
}

// The component loops of the molecule's residues, moved from the text block
// that the component code fills into the gemmi block (a category already
// there is replaced in place).
void AddComponentLoops(cif::Block& block, const KxMMCIFWriteData& data, bool withCoordinates) {
  if (!data.component_loops) return;
  KxCIFTextBlock text;
  data.component_loops(text, withCoordinates);
  for (KxCIFTextItem& item : text.items) {
    if (item.tags.empty()) continue;
    const std::string& first = item.tags[0];
    const std::string category = first.substr(0, first.find('.') + 1);
    if (!item.is_loop) {
      block.set_pair(first, item.values.empty() ? "?" : item.values[0]);
      continue;
    }
    std::vector<std::string> attributes;
    for (const std::string& tag : item.tags) attributes.push_back(tag.substr(category.size()));
    cif::Loop& loop = block.init_mmcif_loop(category, attributes);
    loop.values = std::move(item.values);
  }
}

// gemmi 0.5.7 writes only the component id and a "." type; the rows made
// from the molecule's residues replace them.
void WriteChemCompRows(cif::Block& block, const std::vector<KxChemCompDescription>& rows) {
  cif::Loop& loop = block.init_mmcif_loop(
      "_chem_comp.", {"id", "type", "mon_nstd_flag", "name", "pdbx_synonyms", "formula", "formula_weight"});
  for (const KxChemCompDescription& d : rows)
    loop.add_row({cif::quote(d.id), cif::quote(d.type), d.mon_nstd_flag.empty() ? "." : cif::quote(d.mon_nstd_flag),
                  cif::quote(d.name), d.pdbx_synonyms.empty() ? "?" : cif::quote(d.pdbx_synonyms),
                  d.formula.empty() ? "?" : cif::quote(d.formula), gemmi::to_str(d.formula_weight)});
}

// gemmi 0.5.7 writes no author component and atom names; readers that
// prefer the author columns find them equal to the label columns.
void AddAuthorNameColumns(cif::Block& block) {
  cif::Table table = block.find_mmcif_category("_atom_site.");
  if (!table.ok() || table.loop_item == nullptr) return;
  cif::Loop& loop = table.loop_item->loop;
  const int comp = loop.find_tag("_atom_site.label_comp_id");
  const int atom = loop.find_tag("_atom_site.label_atom_id");
  if (comp < 0 || atom < 0 || loop.find_tag("_atom_site.auth_comp_id") >= 0 ||
      loop.find_tag("_atom_site.auth_atom_id") >= 0)
    return;
  const size_t width = loop.width();
  const size_t rows = loop.length();
  std::vector<std::string> values;
  values.reserve(rows * (width + 2));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < width; ++c) values.push_back(std::move(loop.values[r * width + c]));
    values.push_back(values[values.size() - width + static_cast<size_t>(comp)]);
    values.push_back(values[values.size() - width - 1 + static_cast<size_t>(atom)]);
  }
  loop.tags.push_back("_atom_site.auth_comp_id");
  loop.tags.push_back("_atom_site.auth_atom_id");
  loop.values = std::move(values);
}

void MoveToHead(cif::Block& block, const std::string& tag, int& place) {
  if (!HasTag(block, tag)) return;
  block.move_item(static_cast<int>(block.get_index(tag)), place);
  ++place;
}

// gemmi's block writer (prefer pairs, "#" between categories, nothing
// aligned) into a string, writing skimmed loops from their views: the text
// is that of gemmi::cif::write_cif_block_to_stream, character for
// character (the tests compare the two).
bool IsTextField(std::string_view v) {
  return v.size() > 2 && v[0] == ';' && (v[v.size() - 2] == '\n' || v[v.size() - 2] == '\r');
}

void AppendTextField(std::string& out, std::string_view v) {
  // Line ends "\r\n" lose their "\r", as in gemmi.
  for (size_t pos = 0, end = 0; end != std::string_view::npos; pos = end + 1) {
    end = v.find("\r\n", pos);
    out.append(v.substr(pos, (end == std::string_view::npos ? v.size() : end) - pos));
  }
}

void AppendPair(std::string& out, std::string_view name, std::string_view value) {
  out.append(name);
  if (IsTextField(value)) {
    out += '\n';
    AppendTextField(out, value);
  } else {
    out += name.size() + value.size() > 120 ? '\n' : ' ';
    out.append(value);
  }
  out += '\n';
}

// Writes loop values one at a time: as pairs for a single row, else rows
// on lines of their own and text fields on theirs.
struct LoopWriter {
  std::string& out;
  const std::vector<std::string>& tags;
  bool pairs;
  size_t col = 0;
  bool newLine = true;

  void Start() {
    if (pairs) return;
    out += "loop_";
    for (const std::string& tag : tags) {
      out += '\n';
      out += tag;
    }
  }
  void Value(std::string_view v) {
    if (pairs) {
      AppendPair(out, tags[col++], v);
      return;
    }
    const bool field = IsTextField(v);
    out += newLine || field ? '\n' : ' ';
    newLine = field;
    if (field)
      AppendTextField(out, v);
    else
      out.append(v);
    if (++col == tags.size()) {
      col = 0;
      newLine = true;
    }
  }
  void Finish() {
    if (!pairs) out += '\n';
  }
};

void AppendLoop(std::string& out, const cif::Loop& loop) {
  if (loop.values.empty()) return;
  const size_t width = loop.tags.size();
  const size_t rows = loop.values.size() / width;
  LoopWriter w{out, loop.tags, rows == 1};
  w.Start();
  for (const std::string& value : loop.values) w.Value(value);
  w.Finish();
}

template <typename Rule>
struct RewriteAction : tao::pegtl::nothing<Rule> {};

template <>
struct RewriteAction<cif::rules::loop_value> {
  template <typename Rule, tao::pegtl::apply_mode A, tao::pegtl::rewind_mode M, template <typename...> class Action,
            template <typename...> class Control, typename Input>
  static bool match(Input& in, LoopWriter& w) {
    const size_t n = PlainValueLength(in);
    if (n == 0) return tao::pegtl::match<Rule, A, M, Action, Control>(in, w);
    if constexpr (A == tao::pegtl::apply_mode::action) w.Value(std::string_view(in.current(), n));
    in.bump_in_this_line(n);
    return true;
  }
  template <typename Input>
  static void apply(const Input& in, LoopWriter& w) {
    w.Value(std::string_view(in.begin(), in.size()));
  }
};

// The values of a kept loop read again from the stored text, where they
// were read before with the same rules, so the tokens are the same.
void AppendKeptLoop(std::string& out, const std::vector<std::string>& tags, const KxCIFKeptLoop& kept) {
  using Values = tao::pegtl::plus<tao::pegtl::seq<cif::rules::loop_value, cif::rules::ws_or_eof, tao::pegtl::discard>>;
  LoopWriter w{out, tags, kept.count == tags.size()};
  w.Start();
  if (kept.plain && !w.pairs) {
    // What the loop writer makes of plain words, without a call a value:
    // each word after a line end (first of a row) or a blank. The text
    // cannot grow: one separator a word, at least one blank between words.
    const size_t width = tags.size();
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(kept.end - kept.begin) + 1);
    char* o = out.data() + start;
    size_t col = 0;
    for (const char* p = kept.begin; p != kept.end;) {
      if (!Ordinary(*p)) throw std::runtime_error("a stored loop did not read again");
      *o++ = col == 0 ? '\n' : ' ';
      while (p != kept.end && Ordinary(*p)) *o++ = *p++;
      if (++col == width) col = 0;
      while (p != kept.end && Blank(*p)) ++p;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    if (col != 0) throw std::runtime_error("a stored loop did not read again");
    w.Finish();
    return;
  }
  // Plain words between blanks need no grammar to be told apart.
  bool plain = true;
  for (const char* p = kept.begin; plain && p != kept.end; ++p)
    plain = Ordinary(*p) || Blank(*p);
  if (plain) {
    for (const char* p = kept.begin; p != kept.end;) {
      const char* q = p;
      while (q != kept.end && Ordinary(*q)) ++q;
      w.Value(std::string_view(p, static_cast<size_t>(q - p)));
      p = SkipWhiteSpace(q, kept.end);
    }
  } else {
    tao::pegtl::memory_input<> in(kept.begin, kept.end, "string", 0, 1, kept.column);
    if (!tao::pegtl::parse<tao::pegtl::seq<Values, tao::pegtl::eof>, RewriteAction>(in, w))
      throw std::runtime_error("a stored loop did not read again");
  }
  if (w.col != (w.pairs ? tags.size() : 0)) throw std::runtime_error("a stored loop did not read again");
  w.Finish();
}

void AppendItem(std::string& out, const cif::Item& item, const KxCIFKeptLoops* kept) {
  switch (item.type) {
    case cif::ItemType::Pair:
      AppendPair(out, item.pair[0], item.pair[1]);
      break;
    case cif::ItemType::Loop: {
      const std::vector<std::string>& values = item.loop.values;
      if (kept != nullptr && !values.empty() && !values[0].empty() && values[0][0] == kKeptMark) {
        const size_t index = std::strtoul(values[0].c_str() + 1, nullptr, 10);
        if (index < kept->loops.size()) {
          AppendKeptLoop(out, item.loop.tags, kept->loops[index]);
          break;
        }
      }
      if (kept != nullptr && !values.empty() && values[0] == kAtomSitesMark) {
        out += kept->atom_sites;
        break;
      }
      if (kept != nullptr && !values.empty() && values[0] == kAnisoMark) {
        out += kept->aniso_sites;
        break;
      }
      AppendLoop(out, item.loop);
      break;
    }
    case cif::ItemType::Frame:
      out += "save_";
      out += item.frame.name;
      out += '\n';
      for (const cif::Item& inner : item.frame.items) AppendItem(out, inner, kept);
      out += "save_\n";
      break;
    case cif::ItemType::Comment:
      out += item.pair[1];
      out += '\n';
      break;
    case cif::ItemType::Erased:
      break;
  }
}

std::string WriteDocument(const cif::Document& doc, const KxCIFKeptLoops* kept, size_t sizeHint) {
  if (kept == nullptr) {
    std::ostringstream os;
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
      if (i > 0) os << '\n';
      cif::write_cif_block_to_stream(os, doc.blocks[i], cif::Style::Pdbx);
    }
    return os.str();
  }
  std::string out;
  out.reserve(sizeHint);
  for (size_t i = 0; i < doc.blocks.size(); ++i) {
    if (i > 0) out += '\n';
    const cif::Block& block = doc.blocks[i];
    out += "data_";
    out += block.name;
    out += "\n#\n";
    const cif::Item* prev = nullptr;
    for (const cif::Item& item : block.items) {
      if (item.type == cif::ItemType::Erased) continue;
      if (prev != nullptr && cif::should_be_separated_(*prev, item)) out += "#\n";
      AppendItem(out, item, kept);
      prev = &item;
    }
    out += "#\n";
  }
  return out;
}

// gemmi 0.5.7 numbers the atom sites 1, 2, ... whatever the atoms' serial
// numbers; the atoms' own serials go out when they are all positive. PDB
// files may repeat a serial (edited or merged files), and renumbering those
// lost every serial of the file on the way back to PDB; repeats within the
// first model are kept unless anisotropic rows are written, whose ids must
// each name one site. A later model (NMR models repeat the first one's
// serials) keeps its serials only when they name no site written before,
// else it is numbered on from the highest id. `used` holds the ids written
// so far in the block, sorted, and gets these.
std::vector<int> SiteIds(const gemmi::Structure& st, std::vector<int>& used) {
  bool anyAniso = false;
  for (const gemmi::Model& model : st.models)
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues)
        for (const gemmi::Atom& atom : res.atoms) anyAniso = anyAniso || atom.aniso.nonzero();
  std::vector<int> ids;
  bool first = used.empty();
  for (const gemmi::Model& model : st.models) {
    const size_t begin = ids.size();
    bool valid = true;
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues)
        for (const gemmi::Atom& atom : res.atoms) {
          valid = valid && atom.serial > 0;
          ids.push_back(atom.serial);
        }
    if (valid && (anyAniso || !first)) {
      std::vector<int> sorted(ids.begin() + static_cast<std::ptrdiff_t>(begin), ids.end());
      std::sort(sorted.begin(), sorted.end());
      valid = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    for (size_t i = begin; valid && !first && i < ids.size(); ++i)
      valid = !std::binary_search(used.begin(), used.end(), ids[i]);
    if (!valid) {
      int next = used.empty() ? 1 : used.back() + 1;
      for (size_t i = begin; i < ids.size(); ++i) ids[i] = next++;
    }
    const auto middle = static_cast<std::ptrdiff_t>(used.size());
    used.insert(used.end(), ids.begin() + static_cast<std::ptrdiff_t>(begin), ids.end());
    std::sort(used.begin() + middle, used.end());
    std::inplace_merge(used.begin(), used.begin() + middle, used.end());
    first = false;
  }
  return ids;
}

// gemmi's ids (the sites' positions, from 1) replaced by `ids`.
void WriteAtomSerials(cif::Block& block, const std::vector<int>& ids) {
  for (const char* tag : {"_atom_site.id", "_atom_site_anisotrop.id"}) {
    cif::Column column = block.find_values(tag);
    for (std::string& value : column) {
      const long index = std::strtol(value.c_str(), nullptr, 10);
      if (index < 1 || static_cast<size_t>(index) > ids.size()) return;
      value = std::to_string(ids[static_cast<size_t>(index - 1)]);
    }
  }
}

// A value as cif::quote gives it, without a copy when it needs no quotes.
std::string_view Quoted(const std::string& v, std::string& scratch) {
  if (!v.empty() && std::all_of(v.begin(), v.end(), Ordinary) && !cif::is_null(v)) return v;
  scratch = cif::quote(v);
  return scratch;
}

// A real as gemmi's to_str writes it (printf's "%.9g" for a double, "%.6g"
// for a float), without the C library's cost.
template <typename T>
std::string_view Real(char (&buf)[48], T v, int precision) {
  return std::string_view(buf, static_cast<size_t>(KxSystem::KxFormatG(buf, v, precision) - buf));
}

std::string_view Int(char (&buf)[48], long v) {
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

// The columns of the atom sites (as gemmi's add_cif_atoms makes them, with
// the author name columns that AddAuthorNameColumns adds).
std::vector<std::string> SiteTags(const gemmi::Structure& st, bool groupPdb, bool& calcFlag, bool& tlsGroup) {
  std::vector<std::string> tags = {"id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                                   "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code",
                                   "Cartn_x", "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv",
                                   "pdbx_formal_charge", "auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"};
  if (groupPdb) tags.insert(tags.begin(), "group_PDB");
  calcFlag = tlsGroup = false;
  for (const gemmi::Model& model : st.models)
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues)
        for (const gemmi::Atom& atom : res.atoms) {
          calcFlag = calcFlag || atom.calc_flag != gemmi::CalcFlag::NotSet;
          tlsGroup = tlsGroup || atom.tls_group_id >= 0;
        }
  if (calcFlag) tags.push_back("calc_flag");
  if (tlsGroup) tags.push_back("pdbx_tls_group_id");
  tags.push_back("auth_comp_id");
  tags.push_back("auth_atom_id");
  return tags;
}

// The rows of every atom of `st`, with `ids`; atoms with anisotropic
// factors go to `aniso` with their ids.
void AppendSiteRows(LoopWriter& w, const gemmi::Structure& st, const std::vector<int>& ids, bool groupPdb,
                    bool calcFlag, bool tlsGroup, std::vector<std::pair<int, const gemmi::Atom*>>& aniso) {
  char buf[48];
  std::string name, resName, subchain, entity, chainName, modelName;
  size_t index = 0;
  for (const gemmi::Model& model : st.models) {
    const std::string_view modelText = model.name.empty() ? std::string_view("?") : Quoted(model.name, modelName);
    for (const gemmi::Chain& chain : model.chains) {
      const std::string_view chainText =
          chain.name == kBlankChain ? std::string_view(kBlankChain) : Quoted(chain.name, chainName);
      for (const gemmi::Residue& res : chain.residues) {
        const std::string labelSeq = res.label_seq.str('.');
        const std::string authSeq = res.seqid.num.str();
        const std::string_view resText = Quoted(res.name, resName);
        const std::string_view subchainText = res.subchain.empty() ? std::string_view(".") : Quoted(res.subchain, subchain);
        std::string_view entityText;
        if (const gemmi::Entity* ent = gemmi::find_entity_of_subchain(res.subchain, st.entities))
          entityText = Quoted(ent->name, entity);
        else
          entityText = res.entity_id.empty() ? std::string_view(".") : Quoted(res.entity_id, entity);
        const char icode = res.seqid.has_icode() ? res.seqid.icode : '?';
        for (const gemmi::Atom& atom : res.atoms) {
          const int id = ids[index++];
          if (groupPdb) w.Value(res.het_flag != 'H' ? "ATOM" : "HETATM");
          w.Value(Int(buf, id));
          w.Value(atom.element.uname());
          const std::string_view nameText = Quoted(atom.name, name);
          w.Value(nameText);
          const char alt = atom.altloc_or('.');
          w.Value(std::string_view(&alt, 1));
          w.Value(resText);
          w.Value(subchainText);
          w.Value(entityText);
          w.Value(labelSeq);
          w.Value(std::string_view(&icode, 1));
          w.Value(Real(buf, atom.pos.x, 9));
          w.Value(Real(buf, atom.pos.y, 9));
          w.Value(Real(buf, atom.pos.z, 9));
          w.Value(Real(buf, atom.occ, 6));
          w.Value(Real(buf, atom.b_iso, 6));
          w.Value(atom.charge == 0 ? std::string_view("?") : Int(buf, atom.charge));
          w.Value(authSeq);
          w.Value(chainText);
          w.Value(modelText);
          if (calcFlag) w.Value(&".\0d\0c\0dum"[2 * static_cast<int>(atom.calc_flag)]);
          if (tlsGroup) w.Value(atom.tls_group_id >= 0 ? Int(buf, atom.tls_group_id) : std::string_view("?"));
          w.Value(resText);
          w.Value(nameText);
          if (atom.aniso.nonzero()) aniso.emplace_back(id, &atom);
        }
      }
    }
  }
}

// The atom sites as gemmi's add_cif_atoms makes them, with the ids and the
// author name columns that WriteAtomSerials and AddAuthorNameColumns then
// give them, written straight into loop text: the loops in the block hold
// one marker value. gemmi's way makes a string of every value and formats
// numbers through the C library, which was half the writer's time. The
// tests compare this text with that of gemmi's way.
void AddAtomSiteText(cif::Block& block, const gemmi::Structure& st, bool groupPdb, const std::vector<int>& ids,
                     KxCIFKeptLoops& kept) {
  bool calcFlag = false, tlsGroup = false;
  cif::Loop& loop = block.init_mmcif_loop("_atom_site.", SiteTags(st, groupPdb, calcFlag, tlsGroup));
  kept.atom_sites.clear();
  if (ids.empty()) {
    block.find_mmcif_category("_atom_site_anisotrop.").erase();
    return;  // no values: the empty loop is dropped as gemmi's is
  }
  loop.values.assign(loop.tags.size(), std::string());
  loop.values[0] = kAtomSitesMark;
  kept.atom_sites.reserve(ids.size() * 110);
  LoopWriter w{kept.atom_sites, loop.tags, ids.size() == 1};
  w.Start();
  std::vector<std::pair<int, const gemmi::Atom*>> aniso;
  AppendSiteRows(w, st, ids, groupPdb, calcFlag, tlsGroup, aniso);
  w.Finish();

  kept.aniso_sites.clear();
  if (aniso.empty()) {
    block.find_mmcif_category("_atom_site_anisotrop.").erase();
    return;
  }
  cif::Loop& anisoLoop = block.init_mmcif_loop(
      "_atom_site_anisotrop.", {"id", "type_symbol", "U[1][1]", "U[2][2]", "U[3][3]", "U[1][2]", "U[1][3]", "U[2][3]"});
  anisoLoop.values.assign(anisoLoop.tags.size(), std::string());
  anisoLoop.values[0] = kAnisoMark;
  LoopWriter a{kept.aniso_sites, anisoLoop.tags, aniso.size() == 1};
  a.Start();
  char buf[48];
  for (const auto& [id, atom] : aniso) {
    a.Value(Int(buf, id));
    a.Value(atom->element.uname());
    for (const float u : {atom->aniso.u11, atom->aniso.u22, atom->aniso.u33, atom->aniso.u12, atom->aniso.u13,
                          atom->aniso.u23})
      a.Value(Real(buf, u, 6));
  }
  a.Finish();
}

// A chain without an id is written as CIF's null value, which readers take
// for no value: gemmi quotes the stand-in name ("'?'"), which reads back as
// a chain named "?".
void WriteBlankChainsAsNull(cif::Block& block) {
  static const std::string kQuoted = "'" + std::string(kBlankChain) + "'";
  const auto isChainTag = [](const std::string& tag) {
    const std::string lower = gemmi::to_lower(tag);
    return lower.size() >= 12 && lower.compare(lower.size() - 12, 12, "auth_asym_id") == 0;
  };
  for (cif::Item& item : block.items) {
    if (item.type == cif::ItemType::Pair && isChainTag(item.pair[0]) && item.pair[1] == kQuoted) {
      item.pair[1] = kBlankChain;
    } else if (item.type == cif::ItemType::Loop) {
      cif::Loop& loop = item.loop;
      const size_t width = loop.width();
      for (size_t c = 0; c < width; ++c) {
        if (!isChainTag(loop.tags[c])) continue;
        for (size_t i = c; i < loop.values.size(); i += width)
          if (loop.values[i] == kQuoted) loop.values[i] = kBlankChain;
      }
    }
  }
}

// Moves the loop of `category` to the end of the block.
void MoveLoopToEnd(cif::Block& block, const char* category) {
  const size_t n = std::char_traits<char>::length(category);
  for (size_t i = 0; i < block.items.size(); ++i) {
    const cif::Item& item = block.items[i];
    if (item.type != cif::ItemType::Loop || item.loop.tags.empty() || item.loop.tags[0].size() <= n ||
        !gemmi::iequal(item.loop.tags[0].substr(0, n), category))
      continue;
    std::rotate(block.items.begin() + static_cast<std::ptrdiff_t>(i),
                block.items.begin() + static_cast<std::ptrdiff_t>(i) + 1, block.items.end());
    return;
  }
}

// `used` holds the atom-site ids already in the block and gets these.
void Finish(cif::Block& block, KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data,
            const gemmi::MmcifOutputGroups& groups, KxCIFKeptLoops* kept, std::vector<int>& used) {
  const std::vector<int> ids = groups.atoms ? SiteIds(s.st, used) : std::vector<int>();
  if (kept == nullptr || !groups.atoms) {
    gemmi::update_mmcif_block(s.st, block, groups);
  } else {
    // gemmi's update in two halves around the atom sites, which go where
    // gemmi would put them but are formatted straight into text.
    gemmi::MmcifOutputGroups before = groups;
    before.atoms = before.tls = before.software = false;
    gemmi::update_mmcif_block(s.st, block, before);
    AddAtomSiteText(block, s.st, groups.group_pdb, ids, *kept);
    gemmi::MmcifOutputGroups after(false);
    after.tls = groups.tls;
    after.software = groups.software;
    if (after.tls || after.software) gemmi::update_mmcif_block(s.st, block, after);
  }
  if (groups.chem_comp) {
    // The structure's component list feeds only these rows, so it is made
    // only for them.
    KxRemoveMolChemComps(s, data);
    KxAddMolChemComps(s, data);
    WriteChemCompRows(block, s.chem_comps);
  }
  if (groups.atoms && kept == nullptr) {
    WriteAtomSerials(block, ids);
    AddAuthorNameColumns(block);
  }
  WriteBlankChainsAsNull(block);
  if (groups.atoms) {
    // The atom sites last: the rows of further models of the structure can
    // then follow the block as it stands (see KxMMCIFModelRowsText).
    MoveLoopToEnd(block, "_atom_site_anisotrop.");
    MoveLoopToEnd(block, "_atom_site.");
  }
}

// mmCIF gives each subchain (label_asym_id) one entity. Molecules read from
// PDB carry the chain id as their subchain label, which would put a chain's
// polymer, ligands and waters in one subchain and so one entity: a chain
// whose labels mix entity types gets gemmi's subchain names instead, and its
// residues outside the polymer lose their sequence numbers.
void SplitMixedSubchains(gemmi::Structure& st) {
  for (gemmi::Model& model : st.models) {
    for (gemmi::Chain& chain : model.chains) {
      std::map<std::string, gemmi::EntityType> types;
      bool mixed = false;
      for (const gemmi::Residue& res : chain.residues) {
        if (res.subchain.empty()) continue;
        auto inserted = types.emplace(res.subchain, res.entity_type);
        if (!inserted.second && inserted.first->second != res.entity_type) mixed = true;
      }
      if (!mixed) continue;
      gemmi::assign_subchain_names(chain);
      for (gemmi::Residue& res : chain.residues)
        if (res.entity_type != gemmi::EntityType::Polymer) res.label_seq = gemmi::SeqId::OptionalNum();
    }
  }
}

// The header's SEQRES records give each chain's sequence (gemmi names that
// entity after the chain). gemmi's own PDB reader learns from TER records
// which residues form the polymer; the molecule has no such records, so the
// leading residues that follow the sequence are marked as polymer here.
// Without this a chain that starts with a modified residue (a HETATM)
// would become non-polymer throughout.
void MarkSequencedResidues(gemmi::Structure& st) {
  for (gemmi::Model& model : st.models) {
    for (gemmi::Chain& chain : model.chains) {
      const gemmi::Entity* ent = nullptr;
      for (const gemmi::Entity& e : st.entities)
        if (e.name == chain.name && e.entity_type == gemmi::EntityType::Polymer && !e.full_sequence.empty()) ent = &e;
      if (ent == nullptr) continue;
      size_t i = 0;
      for (gemmi::Residue& res : chain.residues) {
        if (i >= ent->full_sequence.size() || res.is_water()) break;
        const std::string& expected = ent->full_sequence[i];
        if (expected.substr(0, expected.find(',')) != res.name) break;
        res.entity_type = gemmi::EntityType::Polymer;
        ++i;
      }
    }
  }
}

// A polymer whose entity has no sequence (no SEQRES, no stored block) is its
// own sequence: its residues are numbered in order (the alternatives of one
// residue share a number) and, the first time, give the entity its
// sequence, so that every label number names a row of `_entity_poly_seq`.
void NumberUnsequencedPolymers(gemmi::Structure& st) {
  std::set<const gemmi::Entity*> made;
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains) {
      gemmi::ResidueSpan polymer = chain.get_polymer();
      if (!polymer || polymer.front().label_seq) continue;
      gemmi::Entity* ent = st.get_entity_of(polymer);
      if (ent != nullptr && ent->entity_type != gemmi::EntityType::Polymer) ent = nullptr;
      if (ent != nullptr && !ent->full_sequence.empty() && made.count(ent) == 0) continue;
      const bool fill = ent != nullptr && made.insert(ent).second;
      int id = 0;
      const gemmi::Residue* prev = nullptr;
      for (gemmi::Residue& res : polymer) {
        const bool same = prev != nullptr && prev->seqid == res.seqid;
        if (!same) ++id;
        res.label_seq = id;
        if (fill) {
          if (same)
            ent->full_sequence.back() += "," + res.name;
          else
            ent->full_sequence.push_back(res.name);
        }
        prev = &res;
      }
    }
}

}  // namespace

void KxMolToStructure(KxMMCIFWriteStructure& out, const KxMMCIFWriteData& data) {
  out.st = gemmi::Structure();
  out.chem_comps.clear();
  gemmi::Structure& st = out.st;
  if (!data.pdb_header.empty()) {
    std::string header;
    for (const auto& record : data.pdb_header) {
      const size_t start = header.size();
      header += record.first;
      header += record.second;
      // gemmi's SEQRES reader takes 80 columns and reads a shorter line's
      // missing ones from the line before: a last SEQRES line cut after
      // its final residue gave the sequence a copy of the previous residues.
      if (header.size() - start < 80) header.append(80 - (header.size() - start), ' ');
      header += '\n';
    }
    try {
      st = gemmi::read_pdb_from_memory(header.data(), header.size(), "pdb.pdb");
    } catch (const std::exception&) {
      // A header gemmi cannot read adds nothing; the atoms still go out.
      st = gemmi::Structure();
    }
    st.models.clear();
  }
  st.name = data.structure_name;
  // One model per model number of the records, in the order met; records
  // without one (0) belong to model 1. An empty molecule gives model 1.
  const auto modelName = [](int32_t number) { return std::to_string(number > 0 ? number : 1); };
  st.models.emplace_back(modelName(data.residues.empty() ? 1 : data.residues.front().model));
  // The fragment numbers of residues whose entity is made here, by model,
  // chain and residue, as the structure holds them.
  std::vector<std::vector<std::vector<std::string>>> fallback(1);
  KxChainPieces pieces(1);
  for (const KxMMCIFWriteResidue& record : data.residues) {
    const std::string name = modelName(record.model);
    size_t m = 0;
    while (m < st.models.size() && st.models[m].name != name) ++m;
    if (m == st.models.size()) {
      st.models.emplace_back(name);
      fallback.emplace_back();
      pieces.emplace_back();
    }
    gemmi::Model& model = st.models[m];
    // A record whose subchain label was read keeps the grouping of its
    // labels; a blank chain without labels goes by its pieces.
    const int64_t piece = record.chain == kBlankChain && record.subchain.empty() ? record.fragment : kNamedChain;
    size_t c = 0;
    while (c < model.chains.size() && (model.chains[c].name != record.chain || pieces[m][c] != piece)) ++c;
    if (c == model.chains.size()) {
      model.chains.emplace_back(record.chain);
      fallback[m].emplace_back();
      pieces[m].push_back(piece);
    }
    gemmi::Chain* chain = &model.chains[c];
    fallback[m][c].push_back(record.entity_id);
    gemmi::Residue res;
    res.seqid.num = record.number;
    res.seqid.icode = record.icode;
    res.name = record.name;
    // The label numbers index the entity's sequence: those of a molecule
    // read from mmCIF came with the block whose sequence is written again;
    // others (read from PDB they are the author numbers) are made below.
    if (record.label_seq > 0 && data.has_stored_block) res.label_seq = record.label_seq;
    res.het_flag = record.hetero ? 'H' : 'A';
    res.subchain = record.subchain;
    if (record.entity_stored) res.entity_id = record.entity_id;
    res.atoms.reserve(record.atoms.size());
    for (const KxMMCIFWriteAtom& source : record.atoms) {
      gemmi::Atom atom;
      atom.name = source.name;
      atom.serial = source.serial;
      atom.altloc = source.altloc;
      atom.pos = gemmi::Position(source.xyz[0], source.xyz[1], source.xyz[2]);
      atom.occ = source.occupancy;
      atom.b_iso = source.b_iso;
      atom.element = (source.atomic_number >= 1 && source.atomic_number <= 118)
                         ? gemmi::Element(source.atomic_number)
                         : gemmi::Element(gemmi::El::X);
      atom.charge = static_cast<signed char>(std::clamp(source.charge, -128, 127));
      if (source.has_aniso)
        atom.aniso = {source.aniso[0], source.aniso[1], source.aniso[2],
                      source.aniso[3], source.aniso[4], source.aniso[5]};
      res.atoms.push_back(std::move(atom));
    }
    chain->residues.push_back(std::move(res));
  }
  MarkSequencedResidues(st);
  KxMarkCappedPolymers(st);
  gemmi::add_entity_types(st, false);
  SplitMixedSubchains(st);
  gemmi::assign_subchains(st, false);
  KxNameBlankPieces(st, pieces);
  const std::set<std::string> stored = AdoptStoredEntities(st);
  gemmi::ensure_entities(st);
  gemmi::deduplicate_entities(st);
  NumberEntities(st, stored, fallback);
  gemmi::assign_label_seq_id(st, false);
  NumberUnsequencedPolymers(st);
}

void KxRemoveMolChemComps(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data) {
  const std::set<std::string> names(data.residue_names.begin(), data.residue_names.end());
  s.chem_comps.erase(std::remove_if(s.chem_comps.begin(), s.chem_comps.end(),
                                    [&](const KxChemCompDescription& d) { return names.count(d.id) != 0; }),
                     s.chem_comps.end());
}

void KxAddMolChemComps(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data) {
  std::set<std::string> ids;
  for (const KxChemCompDescription& d : s.chem_comps) ids.insert(d.id);
  if (!data.chem_comp_rows) return;
  for (KxChemCompDescription& d : data.chem_comp_rows())
    if (ids.insert(d.id).second) s.chem_comps.push_back(std::move(d));
}

// ---------------------------------------------------------------------------
// Connections

gemmi::AtomAddress KxAtomToAtomAddress(const KxMMCIFWriteAddress& address) {
  return gemmi::AtomAddress(address.chain, gemmi::SeqId(address.number, address.icode), address.residue,
                            address.atom);
}

void KxNameStructConn(const gemmi::Structure& st, gemmi::Connection& conn, const std::string& word, int& counter) {
  std::string candidate = word + std::to_string(counter);
  auto taken = [&](const std::string& name) {
    for (const gemmi::Connection& c : st.connections)
      if (c.name == name) return true;
    return false;
  };
  while (taken(candidate)) candidate = word + std::to_string(++counter);
  conn.name = candidate;
  static const char* const kTypes[] = {"covale", "disulf", "hydrog", "metalc"};
  conn.type = gemmi::Connection::Unknown;
  for (int i = 0; i < 4; ++i)
    if (word == kTypes[i]) conn.type = static_cast<gemmi::Connection::Type>(i);
}

void KxAddStructConn(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data) {
  gemmi::Structure& st = s.st;
  int disulf = 1, covale = 1, metalc = 1;
  for (const KxMMCIFWriteLink& link : data.links) {
    gemmi::Connection conn;
    int& counter = link.word == "disulf" ? disulf : link.word == "metalc" ? metalc : covale;
    KxNameStructConn(st, conn, link.word, counter);
    conn.asu = gemmi::Asu::Any;
    conn.partner1 = KxAtomToAtomAddress(link.partner1);
    conn.partner2 = KxAtomToAtomAddress(link.partner2);
    if (st.find_connection(conn.partner1, conn.partner2) != nullptr) continue;
    if (link.order != 0) s.conn_orders.emplace(conn.name, link.order);
    st.connections.push_back(std::move(conn));
  }
}

namespace {

// The orders the links state, as `_struct_conn.pdbx_value_order` ("?"
// for a connection without one); nothing when no link states one.
void WriteConnectionOrders(cif::Block& block, const KxMMCIFWriteStructure& s) {
  if (s.conn_orders.empty()) return;
  cif::Column ids = block.find_loop("_struct_conn.id");
  cif::Loop* loop = ids.get_loop();
  if (loop == nullptr || loop->has_tag("_struct_conn.pdbx_value_order")) return;
  static const char* const kWords[] = {"?", "sing", "doub", "trip", "quad"};
  const size_t width = loop->width();
  const size_t rows = loop->length();
  const auto id = static_cast<size_t>(loop->find_tag("_struct_conn.id"));
  std::vector<std::string> values;
  values.reserve(rows * (width + 1));
  for (size_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < width; ++c) values.push_back(std::move(loop->values[r * width + c]));
    const auto found = s.conn_orders.find(values[r * (width + 1) + id]);
    values.emplace_back(found == s.conn_orders.end() || found->second > 4 ? "?" : kWords[found->second]);
  }
  loop->tags.push_back("_struct_conn.pdbx_value_order");
  loop->values = std::move(values);
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored block

void KxFillStructureFromCIFBlock(const gemmi::cif::Block& constBlock, gemmi::Structure& st) {
  // gemmi's lookups are not const; nothing here changes the block.
  cif::Block& block = const_cast<cif::Block&>(constBlock);
  for (auto row : block.find("_entity_poly_seq.", {"entity_id", "num", "mon_id"}))
    if (gemmi::Entity* ent = st.get_entity(row.str(0))) {
      const int pos = cif::as_int(row[1], 0) - 1;
      if (pos == static_cast<int>(ent->full_sequence.size()))
        ent->full_sequence.push_back(row.str(2));
      else if (pos >= 0 && pos < static_cast<int>(ent->full_sequence.size()))
        ent->full_sequence[pos] += "," + row.str(2);
    }

  cif::Table structRef =
      block.find("_struct_ref.", {"id", "entity_id", "db_name", "db_code", "?pdbx_db_accession", "?pdbx_db_isoform"});
  cif::Table structRefSeq = block.find(
      "_struct_ref_seq.", {"ref_id", "seq_align_beg", "seq_align_end", "db_align_beg", "db_align_end",
                           "?pdbx_auth_seq_align_beg", "?pdbx_seq_align_beg_ins_code", "?pdbx_auth_seq_align_end",
                           "?pdbx_seq_align_end_ins_code"});
  std::set<std::string> seen;
  for (cif::Table::Row seq : structRefSeq) {
    std::string key = seq[0];
    for (int i = 1; i < 5; ++i) key += '\t' + seq[i];
    if (!seen.insert(key).second) continue;
    cif::Table::Row row = structRef.find_row(seq.str(0));
    gemmi::Entity* ent = st.get_entity(row.str(1));
    if (ent == nullptr) continue;
    gemmi::Entity::DbRef dbref;
    dbref.db_name = row.str(2);
    dbref.id_code = row.str(3);
    if (row.has(4)) dbref.accession_code = row.str(4);
    if (row.has(5)) dbref.isoform = row.str(5);
    constexpr int None = gemmi::SeqId::OptionalNum::None;
    dbref.label_seq_begin = cif::as_int(seq[1], None);
    dbref.label_seq_end = cif::as_int(seq[2], None);
    dbref.db_begin.num = cif::as_int(seq[3], None);
    dbref.db_end.num = cif::as_int(seq[4], None);
    if (seq.has(5)) dbref.seq_begin = gemmi::impl::make_seqid(seq.str(5), seq.ptr_at(6));
    if (seq.has(7)) dbref.seq_end = gemmi::impl::make_seqid(seq.str(7), seq.ptr_at(8));
    ent->dbrefs.push_back(std::move(dbref));
  }
  // gemmi 0.5.7 keeps no sequence differences on its entities, so
  // _struct_ref_seq_dif stays as the stored block has it.

  gemmi::impl::set_cell_from_mmcif(block, st.cell);

  cif::Table fract = block.find("_atom_sites.fract_transf_", gemmi::impl::transform_tags("matrix", "vector"));
  if (fract.length() > 0) {
    const gemmi::Transform given = gemmi::impl::get_transform_matrix(fract[0]);
    bool differs = false;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        if (std::fabs(given.mat[i][j] - st.cell.frac.mat[i][j]) > 0.0001) differs = true;
      if (std::fabs(given.vec.at(i) - st.cell.frac.vec.at(i)) >= 0.000001) differs = true;
    }
    const double first = given.mat[0][0];
    if (differs && (st.cell.frac.mat[0][0] != 1.0 || (first > 0.0 && first <= 1.0))) {
      st.cell.frac = given;
      st.cell.orth = given.inverse();
      st.cell.explicit_matrices = true;
    }
  }

  const std::string* hm = block.find_value("_symmetry.space_group_name_H-M");
  st.spacegroup_hm = hm != nullptr ? cif::as_string(*hm) : std::string();
}

void KxRemoveEmptyCIFItems(cif::Document& doc) {
  if (doc.blocks.empty()) return;
  std::vector<cif::Item>& items = doc.blocks[0].items;
  std::vector<cif::Item> kept;
  kept.reserve(items.size());
  for (cif::Item& item : items) {
    if (item.type == cif::ItemType::Pair && item.pair[0].empty()) continue;
    if (item.type == cif::ItemType::Loop && item.loop.values.empty()) continue;
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

namespace {

// The stored block declares every entity that the structure's subchains
// belong to, and gives each of those subchains the same entity. A molecule
// changed after it was read may hold what the block does not: the entity or
// subchain categories are then made anew, never left naming other entities
// than the atom sites.
bool DeclaresEntities(cif::Block& block, const gemmi::Structure& st) {
  std::set<std::string> ids;
  for (const std::string& v : block.find_values("_entity.id")) ids.insert(cif::as_string(v));
  for (const gemmi::Entity& ent : st.entities)
    if (!ent.subchains.empty() && ids.count(ent.name) == 0) return false;
  return true;
}

bool DeclaresSubchains(cif::Block& block, const gemmi::Structure& st) {
  std::map<std::string, std::string> declared;
  for (auto row : block.find("_struct_asym.", {"id", "entity_id"})) declared[row.str(0)] = row.str(1);
  for (const gemmi::Entity& ent : st.entities)
    for (const std::string& sub : ent.subchains) {
      const auto found = declared.find(sub);
      if (found == declared.end() || found->second != ent.name) return false;
    }
  return true;
}

}  // namespace

namespace {

int32_t ModelNumber(const std::string& name) {
  const long n = std::strtol(name.c_str(), nullptr, 10);
  return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

std::string SubchainKey(const gemmi::Structure& st, const gemmi::Residue& res) {
  const gemmi::Entity* ent = gemmi::find_entity_of_subchain(res.subchain, st.entities);
  return res.subchain + '\t' + (ent != nullptr ? ent->name : res.entity_id);
}

// What a further model must match to join the block just made.
void DescribeOpenBlock(const gemmi::Structure& st, const cif::Block& block, size_t sites, KxMMCIFOpenBlock& open) {
  open.subchains.clear();
  open.residue_names.clear();
  open.last_model = 0;
  for (const gemmi::Model& model : st.models) {
    open.last_model = std::max(open.last_model, ModelNumber(model.name));
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues) {
        open.subchains.insert(SubchainKey(st, res));
        open.residue_names.insert(res.name);
      }
  }
  // More than one site: a loop, not pairs, which rows can follow.
  const cif::Item* last = block.items.empty() ? nullptr : &block.items.back();
  open.appendable = sites > 1 && open.last_model > 0 && last != nullptr && last->type == cif::ItemType::Loop &&
                    !last->loop.tags.empty() && gemmi::iequal(last->loop.tags[0].substr(0, 11), "_atom_site.");
}

}  // namespace

bool KxWriteMacroMolBlock(cif::Document& doc, const KxMMCIFWriteData& data, const KxMMCIFWriteOptions& options,
                          std::string& error, KxCIFKeptLoops* kept, KxMMCIFOpenBlock* open) {
  KxMMCIFWriteStructure s;
  if (!StartBlock(doc, s, data, kept, error)) return false;
  cif::Block& block = doc.blocks[0];
  auto on = [&](size_t index) { return options[index]; };
  auto missing = [&](const char* tag) { return !HasTag(block, tag); };
  auto noCategory = [&](const char* category) { return !HasCategory(block, category); };
  const bool perceiveStruct = on(4);
  const bool experiment = on(5);
  const bool other = on(6);

  gemmi::MmcifOutputGroups groups(false);
  groups.atoms = groups.block_name = groups.entry = groups.atom_type = groups.group_pdb = true;
  groups.entity = on(0) || missing("_entity.id") || missing("_entity.type");
  groups.entity_poly =
      on(0) || missing("_entity_poly.entity_id") || missing("_entity_poly.type");
  groups.entity_poly_seq = on(0) || missing("_entity_poly_seq.entity_id") ||
                           missing("_entity_poly_seq.num") || missing("_entity_poly_seq.mon_id");
  groups.chem_comp = on(1) || noCategory("_chem_comp.");
  groups.cell = on(2) || noCategory("_cell.");
  groups.scale = on(2);
  groups.symmetry =
      on(3) || missing("_symmetry.entry_id") || missing("_symmetry.space_group_name_H-M");
  groups.struct_asym = perceiveStruct || noCategory("_struct_asym.");
  groups.conn = perceiveStruct || noCategory("_struct_conn.");
  groups.assembly = perceiveStruct || noCategory("_pdbx_struct_assembly.");
  groups.struct_ref = groups.title_keywords = groups.ncs = groups.struct_conf = groups.struct_sheet =
      groups.struct_biol = groups.cis = perceiveStruct;
  groups.exptl = groups.diffrn = groups.reflns = groups.refine = groups.tls = experiment;
  groups.database_status = groups.author = groups.origx = groups.software = other;
  if (data.has_stored_block && !groups.entity && !DeclaresEntities(block, s.st))
    groups.entity = groups.entity_poly = groups.entity_poly_seq = true;
  if (data.has_stored_block && !groups.struct_asym && !DeclaresSubchains(block, s.st)) groups.struct_asym = true;

  if (groups.chem_comp) AddComponentLoops(block, data, false);
  if (perceiveStruct) s.st.connections.clear();
  if (groups.conn) KxAddStructConn(s, data);
  std::vector<int> ids;
  Finish(block, s, data, groups, kept, ids);
  WriteConnectionOrders(block, s);
  KxRemoveEmptyCIFItems(doc);
  int place = 0;
  MoveToHead(doc.blocks[0], "_entry.id", place);
  if (open != nullptr) {
    size_t sites = 0;
    for (const KxMMCIFWriteResidue& r : data.residues) sites += r.atoms.size();
    DescribeOpenBlock(s.st, doc.blocks[0], sites, *open);
    open->ids = std::move(ids);
  }
  return true;
}

bool KxWriteChemCompBlock(cif::Document& doc, const KxMMCIFWriteData& data, const KxMMCIFWriteOptions& options,
                          std::string& error, KxCIFKeptLoops* kept) {
  KxMMCIFWriteStructure s;
  if (!StartBlock(doc, s, data, kept, error)) return false;
  // Named after the molecule's title, which the component reader takes
  // from the block name (the residue name comes from _chem_comp.id); a
  // molecule without a title is named after its component (the residue,
  // "UNL" without one), as the component dictionary names its blocks.
  if (!data.titled) {
    std::string_view id = data.residue_names.empty() ? std::string_view("UNL") : data.residue_names.front();
    while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.remove_prefix(1);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t')) id.remove_suffix(1);
    s.st.name = id.empty() ? "UNL" : std::string(id);
  }
  cif::Block& block = doc.blocks[0];
  AddComponentLoops(block, data, true);
  const bool entity = options[0];
  const bool perceiveStruct = options[4];
  auto missing = [&](const char* tag) { return !HasTag(block, tag); };
  auto noCategory = [&](const char* category) { return !HasCategory(block, category); };

  gemmi::MmcifOutputGroups groups(false);
  groups.block_name = groups.entry = groups.chem_comp = groups.atom_type = groups.group_pdb = true;
  groups.entity = entity || missing("_entity.id") || missing("_entity.type");
  groups.entity_poly = entity || missing("_entity_poly.entity_id") || missing("_entity_poly.type");
  groups.entity_poly_seq = entity;
  groups.struct_asym = perceiveStruct || noCategory("_struct_asym.");
  groups.conn = perceiveStruct || noCategory("_struct_conn.");
  groups.assembly = perceiveStruct || noCategory("_pdbx_struct_assembly.");
  groups.struct_ref = groups.title_keywords = groups.ncs = groups.struct_conf = groups.struct_sheet =
      groups.struct_biol = groups.cis = perceiveStruct;

  if (perceiveStruct) s.st.connections.clear();
  if (groups.conn) KxAddStructConn(s, data);
  std::vector<int> ids;
  Finish(block, s, data, groups, kept, ids);
  WriteConnectionOrders(block, s);
  KxRemoveEmptyCIFItems(doc);
  int place = 0;
  cif::Block& out = doc.blocks[0];
  MoveToHead(out, "_entry.id", place);
  MoveToHead(out, "_chem_comp.id", place);
  MoveToHead(out, "_chem_comp_atom.comp_id", place);
  MoveToHead(out, "_chem_comp_bond.comp_id", place);
  return true;
}

bool KxMMCIFWriteDataToText(const KxMMCIFWriteData& data, const KxMMCIFWriteOptions& options, std::string& text,
                            std::string& error, bool wholeDocument, KxMMCIFStreamContext* context) {
  cif::Document doc;
  KxCIFKeptLoops kept;
  KxCIFKeptLoops* skim = wholeDocument ? nullptr : &kept;
  try {
    KxMMCIFOpenBlock open;
    const bool written = data.residue_records < 2
                             ? KxWriteChemCompBlock(doc, data, options, error, skim)
                             : KxWriteMacroMolBlock(doc, data, options, error, skim, context ? &open : nullptr);
    if (!written) return false;
    if (context != nullptr) {
      // Blocks of one name in one file make it unreadable.
      std::string& name = doc.blocks[0].name;
      name = context->Take(name);
      context->open = std::move(open);
    }
    // The stored text and some 120 bytes an atom site: one allocation, not
    // a series of copies as the text grows.
    size_t atoms = 0;
    for (const KxMMCIFWriteResidue& r : data.residues) atoms += r.atoms.size();
    text = WriteDocument(doc, skim, data.stored_block.size() + 128 * atoms + 4096);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool KxMMCIFModelRowsText(const KxMMCIFWriteData& data, KxMMCIFOpenBlock& open, std::string& text) {
  if (!open.appendable || data.has_stored_block || !data.pdb_header.empty() || data.residue_records < 2) return false;
  KxMMCIFWriteStructure s;
  KxMolToStructure(s, data);
  int32_t last = open.last_model;
  for (const gemmi::Model& model : s.st.models) {
    const int32_t number = ModelNumber(model.name);
    if (number <= open.last_model) return false;
    last = std::max(last, number);
    for (const gemmi::Chain& chain : model.chains)
      for (const gemmi::Residue& res : chain.residues) {
        if (open.subchains.count(SubchainKey(s.st, res)) == 0 || open.residue_names.count(res.name) == 0) return false;
        for (const gemmi::Atom& atom : res.atoms)
          if (atom.aniso.nonzero()) return false;
      }
  }
  bool calcFlag = false, tlsGroup = false;
  const std::vector<std::string> tags = SiteTags(s.st, true, calcFlag, tlsGroup);
  if (calcFlag || tlsGroup) return false;
  std::vector<int> used = open.ids;
  const std::vector<int> ids = SiteIds(s.st, used);
  if (ids.empty()) return false;
  std::string rows;
  rows.reserve(ids.size() * 110);
  LoopWriter w{rows, tags, false};
  std::vector<std::pair<int, const gemmi::Atom*>> aniso;
  AppendSiteRows(w, s.st, ids, true, false, false, aniso);
  w.Finish();
  // The rows go on from the block's last line (its "#"), each on a line.
  text.assign(rows, rows.empty() || rows[0] != '\n' ? 0 : 1, std::string::npos);
  text += "#\n";
  open.ids = std::move(used);
  open.last_model = last;
  return true;
}

bool KxPDBHeaderTextFromCIF(const std::string& cifText, std::string& header) {
  try {
    cif::Document doc = cif::read_memory(cifText.data(), cifText.size(), "string");
    if (doc.blocks.empty()) return false;
    cif_parse::KxClearOutOfRangeCIFIntegers(doc.blocks[0], false);
    const gemmi::Structure st = gemmi::make_structure_from_block(doc.blocks[0]);
    header = gemmi::make_pdb_headers(st);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace KxChem
