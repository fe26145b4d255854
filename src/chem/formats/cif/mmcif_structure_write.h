#pragma once
// The molecule's data as a gemmi structure, the form from which gemmi writes
// the categories of an mmCIF block, and the two block writers. Only sources
// built as C++17 include this header (gemmi's headers do not compile as
// C++20 with clang).
//
//   KxMMCIFWriteStructure s;
//   KxMolToStructure(s, data);
//   KxAddStructConn(s, data);
#include <map>
#include <string>
#include <vector>

#include <gemmi/cifdoc.hpp>
#include <gemmi/model.hpp>

#include "chem/formats/cif/mmcif_write_data.h"

namespace KxChem {

// gemmi 0.5.7 keeps no component descriptions on its structure, so they
// travel beside it and are written after gemmi's update.
struct KxMMCIFWriteStructure {
  gemmi::Structure st;
  std::vector<KxChemCompDescription> chem_comps;
  // The orders that links state, by connection name: gemmi 0.5.7 keeps no
  // order on a connection, so the column is added after its update.
  std::map<std::string, unsigned int> conn_orders;
};

// The PDB header, residues, atoms and entities as a structure with one
// model. Never fails; no residues give one empty model. The component
// descriptions are left to the two calls below, which the block writers
// make only when they write the `_chem_comp` rows.
void KxMolToStructure(KxMMCIFWriteStructure& out, const KxMMCIFWriteData& data);
// Drops the descriptions of the data's residue names.
void KxRemoveMolChemComps(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data);
// Adds the data's descriptions (made now) whose ids are not present yet.
void KxAddMolChemComps(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data);

// One connection per link, unless the two atoms are connected already.
void KxAddStructConn(KxMMCIFWriteStructure& s, const KxMMCIFWriteData& data);
gemmi::AtomAddress KxAtomToAtomAddress(const KxMMCIFWriteAddress& address);
// Names the connection `word` + the first free number from `counter` on
// (the counter keeps that number) and sets its type from the word.
void KxNameStructConn(const gemmi::Structure& st, gemmi::Connection& conn, const std::string& word, int& counter);

// Sequences, database references, cell, fractionalisation and space-group
// name of a stored block taken into the structure. Throws what gemmi's
// table access and number parsing throw.
void KxFillStructureFromCIFBlock(const gemmi::cif::Block& block, gemmi::Structure& st);

// Where the values of a stored loop that is passed on as read lie in the
// stored block text, which must outlive it: from the first value to the end
// of the last, the first value's column (a text field begins a line) and the
// number of values.
struct KxCIFKeptLoop {
  const char* begin;
  const char* end;
  size_t column;
  size_t count;
  bool plain = false;  // words of ordinary characters between blanks only
};
struct KxCIFKeptLoops {
  std::vector<KxCIFKeptLoop> loops;
  // The `_atom_site` and `_atom_site_anisotrop` loops as written text.
  std::string atom_sites;
  std::string aniso_sites;
};

// The macromolecular (chemical-component) block in the document. False with
// the warning text in `error` when the stored block cannot be read. With
// `kept`, the values of stored loops that nothing reads go there instead of
// into the document, which then holds a marker row for each such loop.
// With `open`, what further models must match to join the block.
bool KxWriteMacroMolBlock(gemmi::cif::Document& doc, const KxMMCIFWriteData& data,
                          const KxMMCIFWriteOptions& options, std::string& error, KxCIFKeptLoops* kept = nullptr,
                          KxMMCIFOpenBlock* open = nullptr);
bool KxWriteChemCompBlock(gemmi::cif::Document& doc, const KxMMCIFWriteData& data,
                          const KxMMCIFWriteOptions& options, std::string& error, KxCIFKeptLoops* kept = nullptr);
// Removes item pairs with an empty tag and loops without values from the
// first block.
void KxRemoveEmptyCIFItems(gemmi::cif::Document& doc);

}  // namespace KxChem
