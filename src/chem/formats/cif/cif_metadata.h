#pragma once
// The categories of one CIF data block held in memory for editing: what a
// macromolecular molecule carries over from the block it was read from.
//
// A category ("_entity.") is a table: its attributes ("id", "type") and its
// values, row-major. One row is written as single items, two or more as a
// loop. Values are kept in their written CIF form (quoted, null marker or
// text field): everything that enters goes through `KxFormatCIFValue`, and
// `GetColumn(attr, false)` gives plain text back.
//
//   KxCIFMetadata meta(blockText);            // parse; "_atom_site." is left out
//   if (KxCIFCategory* entity = meta.GetCategory("_entity."))
//     entity->SortRowsByNumber("id");
//   std::string text;
//   meta.ToText(text);                        // one data block again
//
// Every value, tag and block name the model writes is a single CIF token, so
// no content can forge syntax: values that would not read back as one token
// are quoted or become text fields, and names with blanks or control
// characters are refused (tags) or have those characters replaced by "_"
// (block names). Editing refusals leave the category unchanged and return
// false; malformed names are reported at debug level, unusable content as a
// warning. Objects are used by one thread at a time.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "chem/formats/cif/cif_document.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Width at which every caller formats values.
inline constexpr size_t KxCIFValueWidth = 80;

// Puts a value into its written form, in place: "" and " " become "?", a
// value of blanks only ".", a value with blanks or a leading "_" is quoted
// (single quotes, or double quotes when it has a single quote), a multi-line
// value or one longer than `width` becomes a text field (a blank-free long
// value broken into lines of `width`). Values already written as a token are
// kept, so formatting twice gives the same text.
void KxFormatCIFValue(std::string& value, size_t width);
// Written values back to plain text, in place: "?", "." and ";" become "",
// the text-field semicolons and every line feed go, then one leading and one
// trailing quote, then blanks and tabs at both ends.
void KxUnquoteCIFValues(std::vector<std::string>& values);

// Begins with "_", ends with ".", printable ASCII without blanks; false with
// the debug message "Category name is formatted incorrectly. Must start with
// underscore and end with a peroid."
bool KxIsValidCIFCategoryName(const std::string& name);
// At most one non-empty piece between periods (the empty name and "id." are
// valid, "a.b" is not), printable ASCII without blanks. Silent.
bool KxIsValidCIFAttributeName(const std::string& name);
// The non-empty pieces of `tag` between periods; true with two or more, else
// the debug message "Data item is in incorrect format: %s. Category name may
// be missing." and false.
bool KxSplitCIFDataName(const std::string& tag, std::vector<std::string>& pieces);
// Category (first piece and ".") and attribute (second piece) of an item tag;
// "_a.b.c" gives "_a." and "b". An invalid category name gives "". When the
// tag has no period both outputs are left as they were and false is returned.
bool KxCIFCategoryOfPair(const std::string& tag, std::string& category, std::string& attribute);
// The category of a loop's first tag, as above.
bool KxCIFCategoryOfLoop(const std::string& tag, std::string& category);

class KxCIFMetadata;

class KxCIFCategory {
 public:
  KxCIFCategory() = default;
  // One attribute (`tag` without a leading `name`) and the formatted value.
  // An invalid attribute warns "Invalid content for CIF metadata for %s,
  // skipping" and leaves the category empty (no name either).
  KxCIFCategory(const std::string& name, const std::string& tag, const std::string& value);

  const std::string& GetName() const { return name_; }
  const std::vector<std::string>& GetAttributes() const { return attributes_; }
  // Written form, row-major.
  const std::vector<std::string>& GetValues() const { return values_; }
  // Values / attributes; 0 without attributes.
  size_t NumRows() const { return attributes_.empty() ? 0 : values_.size() / attributes_.size(); }

  // With two or more rows: AddColumn with the value in every row. Otherwise
  // appends the attribute and the value (a leading category name is
  // stripped from `item`); an invalid or present attribute is refused.
  bool AddItem(const std::string& item, const std::string& value);
  // One value per row, appended as the last attribute. Refuses an invalid or
  // present attribute and a category without attributes; a count other than
  // the number of rows warns "When adding data item %s, number of input
  // values does not match the size of the existing data."
  bool AddColumn(const std::string& item, const std::vector<std::string>& values);
  // One value per attribute, else the warning "Number of row values do not
  // match number of attributes (%i)."
  bool AddRow(const std::vector<std::string>& values);
  bool AddRowOf(const std::string& value);
  // Removes the attribute and its value in every row.
  bool RemoveAttribute(const std::string& attribute);
  // The value of a present attribute in an existing row.
  bool SetCell(const std::string& attribute, size_t row, const std::string& value);
  // One-row edit: a loop warns "Edit to Loop data for %s without row value."
  // (category name and attribute) and refuses; an absent attribute is added.
  bool SetItem(const std::string& attribute, const std::string& value);
  // Adds the attribute (filled with `fill`) when absent and rows of `fill`
  // up to `row`, then sets the cell. An invalid attribute is refused.
  bool SetLoopValue(const std::string& attribute, size_t row, const std::string& value,
                    const std::string& fill = "?");

  // The attribute's value in each row, written (`raw`) or plain. An invalid
  // or absent attribute gives the debug message "Attribute %s formatted
  // incorrectly or does not exist." and an empty vector.
  std::vector<std::string> GetColumn(const std::string& attribute, bool raw) const;
  // Name followed by each attribute.
  std::vector<std::string> GetTags() const;
  bool HasAttribute(const std::string& attribute) const;
  bool HasValidAttributes() const;
  // No attributes and no values, or a whole number (at least 1) of rows.
  bool IsConsistent() const;

  // Reorders the rows by the number in the attribute's column (the standard
  // single-precision conversion: leading blanks skipped, trailing text
  // ignored), ascending and stable. Rows move whole, text fields and all.
  // A value that is not a number, or is out of range, warns "Unable to sort
  // %s by %s: %s is not a number" (category, attribute, value), keeps the
  // order and returns false. An absent column or one already in order
  // changes nothing and returns true.
  bool SortRowsByNumber(const std::string& attribute);

  bool operator==(const KxCIFCategory& other) const = default;

 private:
  friend class KxCIFMetadata;  // builds loops from parsed values, formatted in place

  // `item` without a leading category name.
  std::string AttributeOf(const std::string& item) const;
  // Index of the attribute, or -1.
  long IndexOf(const std::string& attribute) const;

  std::string name_;
  std::vector<std::string> attributes_;
  std::vector<std::string> values_;
};

class KxCIFMetadata {
 public:
  KxCIFMetadata() = default;
  // ParseText with the skip list (its result ignored), then SetOwnBlockName.
  explicit KxCIFMetadata(const std::string& text);
  // ParseText of the molecule's CIF block when it has one (a failure warns
  // "Unable to read CIF metadata for: %s, invalid content" with the title),
  // then SetBlockName with the title.
  explicit KxCIFMetadata(const KxMolBase& mol);

  // Fills the model from the first data block of the text: single items go
  // into their category (a new one, or a new attribute of one present), each
  // loop becomes a category unless one of that name is present (debug
  // "Multiple copies of Loop type %s, skipping.\n"). Categories in `skip`,
  // save frames and items without a category are left out; loops and items
  // of unusable content warn "Invalid content for CIF metadata for %s,
  // skipping". False, the model unchanged, when the text does not parse or
  // has no data block. Never throws. Memory is bounded by a small multiple of
  // the text's size.
  bool ParseText(const std::string& text, const std::vector<std::string>& skip);
  // ParseText over a block already parsed from a text of `textSize` bytes
  // (its values are moved out): the same model ParseText gives. Categories
  // in `drop` are read and checked as any other, warnings and all, then
  // left out, their values never formatted (for a caller that would remove
  // them at once).
  bool ParseBlock(KxCIFTextBlock& block, size_t textSize, const std::vector<std::string>& skip,
                  const std::vector<std::string>& drop = {});
  // The model as one data block: categories in name order, one row as
  // single items, more as a loop, "#" lines between categories. Categories
  // without attributes or values are left out, as is any tag that would
  // repeat an earlier one (tags compare without regard to case in CIF):
  // that category warns "Invalid content for CIF metadata for %s, skipping".
  void ToText(std::string& out) const;
  // The same block as items (with the same warnings), which KxWriteCIFBlock
  // writes as the text ToText gives.
  void ToTextBlock(KxCIFTextBlock& block) const;

  // A copy under its name; refused for an invalid name (debug message) or a
  // name present.
  bool AddCategory(const KxCIFCategory& category);
  bool RemoveCategory(const std::string& name);
  bool HasCategory(const std::string& name) const;
  // Null when absent.
  KxCIFCategory* GetCategory(const std::string& name);
  const KxCIFCategory* GetCategory(const std::string& name) const;
  std::vector<std::string> GetCategoryNames() const;
  const std::map<std::string, KxCIFCategory>& GetCategories() const { return categories_; }
  // Removes every category; the block name stays.
  void ClearCategories() { categories_.clear(); }

  // Replaces every blank, and every byte that cannot stand in a block name
  // (control characters, bytes above 126), by "_" in `name` itself, makes it
  // the block name and sets "_entry.id" to it (adding "_entry." when absent).
  void SetBlockName(std::string& name);
  const std::string& GetBlockName() const { return blockName_; }
  // SetBlockName with the model's own block name (the one read).
  void SetOwnBlockName();

  bool operator==(const KxCIFMetadata& other) const = default;

 private:
  std::map<std::string, KxCIFCategory> categories_;
  std::string blockName_;
};

// The categories that never enter a model: "_atom_site." and "_atom_type.".
// The list is built once; thread-safe.
const std::vector<std::string>& KxCIFMetadataSkipCategories();
// A copy of it.
std::vector<std::string> KxGetCIFMetadataSkipCategories();

}  // namespace KxChem
