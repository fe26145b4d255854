// Reading and writing the metadata model as CIF text, over the plain-string
// block of cif_document.h.
#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/cif_metadata.h"
#include "chem/formats/cif/cif_tag_set.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

bool InList(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

[[gnu::cold]] void WarnInvalidMetadata(const std::string& name) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid content for CIF metadata for %s, skipping", name.c_str());
}

// Bytes a string of `length` costs in the model, its object included.
constexpr size_t StoredSize(size_t length) { return length + sizeof(std::string); }

// The first block of the text. The duplicate-tag check of a strict reader is
// left out on purpose: a repeated item drops that item, not the whole block.
bool ParseDocument(const std::string& text, KxCIFTextBlock& block) {
  std::string error;
  if (KxParseCIFFirstBlock(text, block, error)) return true;
  KxErrorHandler::Debug(KxGlobalErrorHandler, "CIF metadata: %s", error.c_str());
  return false;
}

bool SplitsAsItemOf(const std::string& tag, const std::string& category) {
  std::string itsCategory, attribute;
  return KxCIFCategoryOfPair(tag, itsCategory, attribute) && itsCategory == category &&
         tag.size() == category.size() + attribute.size() && tag.ends_with(attribute);
}

}  // namespace

bool KxCIFMetadata::ParseText(const std::string& text, const std::vector<std::string>& skip) {
  KxCIFTextBlock block;
  return ParseDocument(text, block) && ParseBlock(block, text.size(), skip);
}

bool KxCIFMetadata::ParseBlock(KxCIFTextBlock& block, size_t textSize, const std::vector<std::string>& skip,
                               const std::vector<std::string>& drop) {
  try {
    blockName_ = block.name;
    // CIF compares tags without regard to letter case; so does gemmi's
    // reader, which refuses a block that repeats one.
    KxCIFTagSet tags, loopTags;
    for (const auto& entry : categories_)
      for (const std::string& tag : entry.second.GetTags()) tags.Insert(tag);
    std::vector<std::string> loopTagNames;
    // A single item of a category that came as a loop is copied into every
    // row; without a cap, a long loop and many such items would multiply a
    // small text into gigabytes.
    size_t budget = 4 * textSize + (size_t{1} << 20);

    for (KxCIFTextItem& item : block.items) {
      if (!item.is_loop) {
        std::string category, attribute;
        // Items without a category part, or with an unusable one, have no
        // place in the model.
        if (!KxCIFCategoryOfPair(item.tags[0], category, attribute) || category.empty()) continue;
        if (InList(skip, category)) continue;
        const std::string tag = category + attribute;
        if (tags.Contains(tag)) continue;
        auto found = categories_.find(category);
        if (found == categories_.end()) {
          KxCIFCategory fresh(category, attribute, item.values[0]);
          if (fresh.GetName().empty()) continue;
          categories_.emplace(category, std::move(fresh));
          tags.Insert(tag);
          continue;
        }
        const size_t rows = found->second.NumRows();
        if (rows >= 2) {
          const size_t cost = rows * StoredSize(item.values[0].size() + item.values[0].size() / KxCIFValueWidth + 4);
          if (cost > budget) {
            WarnInvalidMetadata(category);
            continue;
          }
          budget -= cost;
        }
        if (found->second.AddItem(attribute, item.values[0])) tags.Insert(tag);
      } else {
        KxCIFTextItem& loop = item;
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
        // A tag that is the category name alone names no item: kept whole, it
        // was written back as the category twice over and read as another
        // item, so such a loop is refused like any other bad tag.
        // A tag of another category, or one whose item the single-item rule
        // would read differently ("_..y" as "_.y"), would be written back as
        // a tag that reads as some other item: such loops are refused too.
        bool namesItems = true;
        for (const std::string& tag : loop.tags) {
          namesItems = namesItems && tag.size() > category.size() && SplitsAsItemOf(tag, category);
          fresh.attributes_.push_back(tag.size() > category.size() && tag.compare(0, category.size(), category) == 0
                                          ? tag.substr(category.size())
                                          : tag);
        }
        fresh.values_ = std::move(loop.values);
        if (!InList(drop, category))
          for (std::string& v : fresh.values_) KxFormatCIFValue(v, KxCIFValueWidth);
        bool usable = namesItems && fresh.HasValidAttributes() && fresh.IsConsistent();
        loopTags.Clear();
        loopTagNames.clear();
        for (size_t i = 0; usable && i < loop.tags.size(); ++i) {
          loopTagNames.push_back(category + fresh.attributes_[i]);
          usable = !tags.Contains(loopTagNames.back()) && loopTags.Insert(loopTagNames.back());
        }
        if (!usable) {
          WarnInvalidMetadata(category);
          continue;
        }
        for (const std::string& tag : loopTagNames) tags.Insert(tag);
        categories_.emplace(category, std::move(fresh));
      }
    }
  } catch (const std::exception& e) {
    // Only memory can run out here; what was filled stays.
    KxErrorHandler::Debug(KxGlobalErrorHandler, "CIF metadata: %s", e.what());
    for (const std::string& name : drop) categories_.erase(name);
    return false;
  }
  for (const std::string& name : drop) categories_.erase(name);
  return true;
}

namespace {

// Bytes gemmi's writer takes as the mark of a text field (see
// gemmi::cif::is_text_field).
bool IsTextField(const std::string& value) {
  const size_t n = value.size();
  return n > 2 && value[0] == ';' && (value[n - 2] == '\n' || value[n - 2] == '\r');
}

// A value as gemmi's writer puts it: a text field without the carriage
// return of each CR LF.
void AppendValue(std::string& out, const std::string& value) {
  if (!IsTextField(value) || value.find('\r') == std::string::npos) {
    out.append(value);
    return;
  }
  for (size_t pos = 0, end = 0; end != std::string::npos; pos = end + 1) {
    end = value.find("\r\n", pos);
    out.append(value, pos, (end == std::string::npos ? value.size() : end) - pos);
  }
}

// One tag-value pair as gemmi's writer gives it in the PDBx style.
void AppendPair(std::string& out, const std::string& tag, const std::string& value) {
  out.append(tag);
  if (IsTextField(value)) out.push_back('\n');
  else out.push_back(tag.size() + value.size() > 120 ? '\n' : ' ');
  AppendValue(out, value);
  out.push_back('\n');
}

// Whether the category goes into the written block: attributes and values,
// sound content, and no tag that repeats one written before (its tags then
// count as written). An unusable category warns.
bool UsableForText(const KxCIFCategory& category, KxCIFTagSet& written, KxCIFTagSet& own) {
  if (category.GetAttributes().empty() || category.GetValues().empty()) return false;
  bool usable = category.IsConsistent() && category.HasValidAttributes() &&
                KxIsValidCIFCategoryName(category.GetName());
  own.Clear();
  std::string tag;
  for (size_t i = 0; usable && i < category.GetAttributes().size(); ++i) {
    tag.assign(category.GetName()).append(category.GetAttributes()[i]);
    usable = !written.Contains(tag) && own.Insert(tag);
  }
  if (!usable) {
    WarnInvalidMetadata(category.GetName());
    return false;
  }
  for (const std::string& attribute : category.GetAttributes())
    written.Insert(tag.assign(category.GetName()).append(attribute));
  return true;
}

bool SameCategoryPart(const std::string& a, const std::string& b) {
  const size_t dot = a.find('.');
  return dot == b.find('.') && a.compare(0, dot, b, 0, dot) == 0;
}
}  // namespace

// The block gemmi's PDBx writer would give for ToTextBlock, written in one
// pass over the model: no copy of the values, no document, no stream.
void KxCIFMetadata::ToText(std::string& out) const {
  out.clear();
  out.append("data_").append(blockName_).append("\n#\n");
  KxCIFTagSet written, own;
  std::string tag;
  // The category of the last item written when it was a pair, to put the
  // "#" line between categories as the writer does between items.
  const std::string* pairCategory = nullptr;
  bool any = false;
  for (const auto& entry : categories_) {
    const KxCIFCategory& category = entry.second;
    if (!UsableForText(category, written, own)) continue;
    const std::string& name = category.GetName();
    const std::vector<std::string>& attributes = category.GetAttributes();
    const std::vector<std::string>& values = category.GetValues();
    const bool pairs = category.NumRows() < 2;
    // The tags of one category share their part up to the first period
    // (valid category names end with one): pairs of one category stand
    // together, anything else is set apart.
    if (any && !(pairs && pairCategory && SameCategoryPart(*pairCategory, name))) out.append("#\n");
    any = true;
    if (pairs) {
      for (size_t i = 0; i < attributes.size(); ++i) AppendPair(out, tag.assign(name).append(attributes[i]), values[i]);
      pairCategory = &name;
      continue;
    }
    pairCategory = nullptr;
    out.append("loop_");
    for (const std::string& attribute : attributes) out.append("\n").append(name).append(attribute);
    const size_t columns = attributes.size();
    size_t column = 0;
    bool newLine = true;
    for (const std::string& value : values) {
      const bool text = IsTextField(value);
      out.push_back(newLine || text ? '\n' : ' ');
      newLine = text;
      AppendValue(out, value);
      if (++column == columns) {
        column = 0;
        newLine = true;
      }
    }
    out.push_back('\n');
  }
  out.append("#\n");
}

void KxCIFMetadata::ToTextBlock(KxCIFTextBlock& block) const {
  block.name = blockName_;
  block.items.clear();
  KxCIFTagSet written, own;
  for (const auto& entry : categories_) {
    const KxCIFCategory& category = entry.second;
    if (!UsableForText(category, written, own)) continue;
    std::vector<std::string> tags = category.GetTags();
    const std::vector<std::string>& values = category.GetValues();
    if (category.NumRows() < 2) {
      for (size_t i = 0; i < tags.size(); ++i) {
        KxCIFTextItem pair;
        pair.tags.push_back(tags[i]);
        pair.values.push_back(values[i]);
        block.items.push_back(std::move(pair));
      }
    } else {
      KxCIFTextItem loop;
      loop.is_loop = true;
      loop.tags = std::move(tags);
      loop.values = values;
      block.items.push_back(std::move(loop));
    }
  }
}


}  // namespace KxChem
