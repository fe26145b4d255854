#pragma once
// A molecule as plain data for the mmCIF writer's gemmi side. gemmi's
// structure and CIF headers do not compile as C++20 with clang (see
// cif_document.h) and the molecule headers need C++20, so the writer takes
// what it needs from the molecule into these types (mmcif_write.cpp) and
// mmcif_structure_write.cpp, compiled as C++17, turns them into a gemmi
// structure and CIF text. This header must stay valid C++17.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/formats/cif/cif_document.h"

namespace KxChem {

struct KxMMCIFWriteAtom {
  std::string name;               // trimmed
  int32_t serial = 0;
  char altloc = '\0';             // '\0' for none
  double xyz[3] = {0.0, 0.0, 0.0};
  float occupancy = 1.0f;
  float b_iso = 20.0f;
  int atomic_number = 0;          // outside 1-118: unknown element
  int charge = 0;
  bool has_aniso = false;
  float aniso[6] = {0, 0, 0, 0, 0, 0};  // U11, U22, U33, U12, U13, U23
};

struct KxMMCIFWriteResidue {
  std::string chain;              // "?" for a blank chain id
  std::string name;               // trimmed
  int32_t number = 1;
  char icode = ' ';
  int32_t label_seq = -1;         // unset when not above 0
  bool hetero = false;
  std::string subchain;           // empty: left to gemmi's assignment
  // The entity id the record carries (read from a file), or, when
  // `entity_stored` is false, the fragment number: entities are then made
  // and numbered, and this number serves only a residue left without one.
  std::string entity_id;
  bool entity_stored = false;
  int32_t model = 0;              // 0 for none: written as model 1
  int32_t fragment = 0;           // the record's: tells the chains of a blank chain id apart
  std::vector<KxMMCIFWriteAtom> atoms;
};

// An atom address of a connection partner, fields as stored on the record.
struct KxMMCIFWriteAddress {
  std::string chain;
  int32_t number = 1;
  char icode = ' ';
  std::string residue;            // trimmed
  std::string atom;               // trimmed
};

// A bond between residues that is no peptide bond, with its type word
// ("disulf", "metalc" or "covale").
struct KxMMCIFWriteLink {
  std::string word;
  KxMMCIFWriteAddress partner1;
  KxMMCIFWriteAddress partner2;
  // The bond order a drawing states (written as pdbx_value_order); 0 for
  // a link of a structure, whose order its geometry gives.
  unsigned int order = 0;
};

// One `_chem_comp` row.
struct KxChemCompDescription {
  std::string id;
  std::string type;
  std::string mon_nstd_flag;      // "y" or empty (written ".")
  std::string name;
  std::string pdbx_synonyms;      // empty (written "?")
  std::string formula;
  double formula_weight = 0.0;
};

struct KxMMCIFWriteData {
  std::string title;              // for messages
  std::string structure_name;     // block name from the title, "molecule" when empty
  bool titled = false;            // the title gave the block name
  std::vector<std::pair<std::string, std::string>> pdb_header;  // (key, text) in stored order
  bool has_stored_block = false;
  std::string stored_block;
  size_t residue_records = 0;     // distinct records, counted up to 2
  std::vector<KxMMCIFWriteResidue> residues;  // in residue order
  std::vector<std::string> residue_names;     // of the distinct records, as stored
  // The `_chem_comp` rows of the residue names, made when asked for: each
  // takes a copy of a residue for its formula and weight, and only a block
  // whose component category is regenerated writes them.
  std::function<std::vector<KxChemCompDescription>()> chem_comp_rows;
  // In bond order. A drawing's geometry gives no bond back: its links are
  // every bond that the component records do not give its residues.
  std::vector<KxMMCIFWriteLink> links;
  // Appends the component loops of the molecule's residue names, with or
  // without coordinates, to a text block.
  std::function<void(KxCIFTextBlock&, bool)> component_loops;
};

// The seven writer options by index ("-perceive_entity" ... "-perceive_other").
using KxMMCIFWriteOptions = std::array<bool, 7>;

// A macromolecular block written last to a stream whose atom sites, its
// last loop, can take the rows of further models of the same structure:
// the NMR models that the readers give one molecule each belong in one
// block, each under its model number (blocks of one name each were refused
// by readers). `appendable` is false when nothing may be added.
struct KxMMCIFOpenBlock {
  bool appendable = false;
  int32_t last_model = 0;                 // the highest model number written
  std::set<std::string> subchains;        // "subchain\tentity" of every residue written
  std::set<std::string> residue_names;    // trimmed
  std::vector<int> ids;                   // _atom_site.id values written, sorted
};

// What the writer keeps for one stream: the data block names it has used
// (each block gets a name of its own; kept lower-cased, as readers compare
// them) and the block still open.
struct KxMMCIFStreamContext {
  std::set<std::string> block_names;
  // Per name taken (lower-cased): the first suffix not yet tried. Names are
  // never given back, so the suffixes below it stay used: a stream of many
  // molecules of one title (or none) asks once per block, not once per
  // earlier block.
  std::unordered_map<std::string, int> next_suffix;
  KxMMCIFOpenBlock open;
  // Takes `name`, or the first of `name`_2, `name`_3, ... not yet used.
  std::string Take(const std::string& name) {
    const std::string lower = Lower(name);
    if (block_names.insert(lower).second) return name;
    int& k = next_suffix.try_emplace(lower, 2).first->second;
    std::string suffix = "_" + std::to_string(k);
    while (!block_names.insert(lower + suffix).second) suffix = "_" + std::to_string(++k);
    ++k;
    return name + suffix;
  }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  }
};

// The mmCIF text of the data: a chemical-component block for fewer than two
// residue records, else a macromolecular one. False with `error` holding the
// whole warning text when the stored block cannot be read, or gemmi's
// message when gemmi fails. `wholeDocument` takes the long way, every
// stored value read into gemmi's document and the block written by gemmi's
// writer: the text must be the same (the tests compare the two).
// With `context`, the block takes a name that it does not hold yet (a
// suffix "_2", "_3", ... when needed) and its open block is set.
bool KxMMCIFWriteDataToText(const KxMMCIFWriteData& data, const KxMMCIFWriteOptions& options, std::string& text,
                            std::string& error, bool wholeDocument = false, KxMMCIFStreamContext* context = nullptr);

// The atom-site rows of the data as a further model of the open block,
// then a "#" line; false (nothing made) when the data is no such model: a
// stored block or header, fewer than two residues, a model number not
// above the block's, anisotropic factors (their loop is closed), or a
// subchain, entity or residue name that the block does not have.
bool KxMMCIFModelRowsText(const KxMMCIFWriteData& data, KxMMCIFOpenBlock& open, std::string& text);

// The PDB header text gemmi makes from the first block of `cifText` (header
// records only). False when the text does not read or has no block.
bool KxPDBHeaderTextFromCIF(const std::string& cifText, std::string& header);

}  // namespace KxChem
