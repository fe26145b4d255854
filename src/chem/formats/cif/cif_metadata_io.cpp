// Reading and writing the metadata model as CIF text. The only file of the
// metadata code that sees gemmi (its headers are slow to compile).
#include <algorithm>
#include <exception>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gemmi/cif.hpp>
#include <gemmi/to_cif.hpp>

#include "chem/formats/cif/cif_metadata.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

namespace cif = gemmi::cif;

// CIF compares tags without regard to letter case; so does gemmi's reader,
// which refuses a block that repeats one.
std::string LowerTag(const std::string& tag) {
  std::string lower = tag;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool InList(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

[[gnu::cold]] void WarnInvalidMetadata(const std::string& name) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid content for CIF metadata for %s, skipping", name.c_str());
}

// Bytes a string of `length` costs in the model, its object included.
constexpr size_t StoredSize(size_t length) { return length + sizeof(std::string); }

// The whole text as one document. The duplicate-tag check of gemmi's own
// reader is left out on purpose: a repeated item drops that item, not the
// whole block.
bool ParseDocument(const std::string& text, cif::Document& doc) {
  try {
    tao::pegtl::memory_input<> in(text.data(), text.size(), "string");
    cif::parse_input(doc, in);
    cif::check_for_missing_values(doc);
    return true;
  } catch (const tao::pegtl::parse_error& e) {
    KxErrorHandler::Debug(KxGlobalErrorHandler, "CIF metadata: %s", e.what());
  } catch (const std::exception& e) {
    KxErrorHandler::Debug(KxGlobalErrorHandler, "CIF metadata: %s", e.what());
  }
  return false;
}

}  // namespace

bool KxCIFMetadata::ParseText(const std::string& text, const std::vector<std::string>& skip) {
  cif::Document doc;
  if (!ParseDocument(text, doc) || doc.blocks.empty()) return false;
  cif::Block& block = doc.blocks.front();

  try {
    blockName_ = block.name;
    std::unordered_set<std::string> tags;
    for (const auto& entry : categories_)
      for (const std::string& tag : entry.second.GetTags()) tags.insert(LowerTag(tag));
    // A single item of a category that came as a loop is copied into every
    // row; without a cap, a long loop and many such items would multiply a
    // small text into gigabytes.
    size_t budget = 4 * text.size() + (size_t{1} << 20);

    for (cif::Item& item : block.items) {
      if (item.type == cif::ItemType::Pair) {
        std::string category, attribute;
        // Items without a category part, or with an unusable one, have no
        // place in the model.
        if (!KxCIFCategoryOfPair(item.pair[0], category, attribute) || category.empty()) continue;
        if (InList(skip, category)) continue;
        const std::string lower = LowerTag(category + attribute);
        if (tags.count(lower)) continue;
        auto found = categories_.find(category);
        if (found == categories_.end()) {
          KxCIFCategory fresh(category, attribute, item.pair[1]);
          if (fresh.GetName().empty()) continue;
          categories_.emplace(category, std::move(fresh));
          tags.insert(lower);
          continue;
        }
        const size_t rows = found->second.NumRows();
        if (rows >= 2) {
          const size_t cost = rows * StoredSize(item.pair[1].size() + item.pair[1].size() / KxCIFValueWidth + 4);
          if (cost > budget) {
            WarnInvalidMetadata(category);
            continue;
          }
          budget -= cost;
        }
        if (found->second.AddItem(attribute, item.pair[1])) tags.insert(lower);
      } else if (item.type == cif::ItemType::Loop) {
        cif::Loop& loop = item.loop;
        std::string category;
        if (loop.tags.empty() || !KxCIFCategoryOfLoop(loop.tags.front(), category) || category.empty()) continue;
        if (InList(skip, category)) continue;
        if (categories_.count(category)) {
          KxErrorHandler::Debug(KxGlobalErrorHandler, "Multiple copies of Loop type %s, skipping.\n",
                                category.c_str());
          continue;
        }
        KxCIFCategory fresh;
        fresh.name_ = category;
        fresh.attributes_.reserve(loop.tags.size());
        for (const std::string& tag : loop.tags)
          fresh.attributes_.push_back(tag.size() > category.size() && tag.compare(0, category.size(), category) == 0
                                          ? tag.substr(category.size())
                                          : tag);
        fresh.values_ = std::move(loop.values);
        for (std::string& v : fresh.values_) KxFormatCIFValue(v, KxCIFValueWidth);
        bool usable = fresh.HasValidAttributes() && fresh.IsConsistent();
        std::vector<std::string> lowers;
        for (size_t i = 0; usable && i < loop.tags.size(); ++i) {
          lowers.push_back(LowerTag(category + fresh.attributes_[i]));
          usable = !tags.count(lowers.back()) &&
                   std::find(lowers.begin(), lowers.end() - 1, lowers.back()) == lowers.end() - 1;
        }
        if (!usable) {
          WarnInvalidMetadata(category);
          continue;
        }
        tags.insert(lowers.begin(), lowers.end());
        categories_.emplace(category, std::move(fresh));
      }
    }
  } catch (const std::exception& e) {
    // Only memory can run out here; what was filled stays.
    KxErrorHandler::Debug(KxGlobalErrorHandler, "CIF metadata: %s", e.what());
    return false;
  }
  return true;
}

void KxCIFMetadata::ToText(std::string& out) const {
  cif::Document doc;
  doc.blocks.emplace_back(blockName_);
  cif::Block& block = doc.blocks.front();
  std::unordered_set<std::string> written;
  for (const auto& entry : categories_) {
    const KxCIFCategory& category = entry.second;
    if (category.GetAttributes().empty() || category.GetValues().empty()) continue;
    std::vector<std::string> tags = category.GetTags();
    bool usable = category.IsConsistent() && category.HasValidAttributes() &&
                  KxIsValidCIFCategoryName(category.GetName());
    std::vector<std::string> lowers;
    for (size_t i = 0; usable && i < tags.size(); ++i) {
      lowers.push_back(LowerTag(tags[i]));
      usable = !written.count(lowers.back()) &&
               std::find(lowers.begin(), lowers.end() - 1, lowers.back()) == lowers.end() - 1;
    }
    if (!usable) {
      WarnInvalidMetadata(category.GetName());
      continue;
    }
    written.insert(lowers.begin(), lowers.end());
    const std::vector<std::string>& values = category.GetValues();
    if (category.NumRows() < 2) {
      for (size_t i = 0; i < tags.size(); ++i) block.items.emplace_back(tags[i], values[i]);
    } else {
      block.items.emplace_back(cif::LoopArg{});
      cif::Loop& loop = block.items.back().loop;
      loop.tags = std::move(tags);
      loop.values = values;
    }
  }
  std::ostringstream os;
  cif::write_cif_to_stream(os, doc, cif::Style::Pdbx);
  out = std::move(os).str();
}

}  // namespace KxChem
