#pragma once
// Writing molecules as mmCIF data blocks: a macromolecular block (atom sites
// and the categories made from the structure) for molecules with two or more
// residues, a chemical-component block otherwise. A molecule read from mmCIF
// keeps its block; the writer starts from it and regenerates only what the
// options ask for or the block lacks.
//
//   KxCIFOptions options;
//   std::string text;
//   if (KxMolToMMCIFText(mol, text, options)) Save(text);
//
// Valid C++17: the sources that include gemmi's headers include this one.
#include <cstddef>
#include <string>

#include "chem/formats/cif/cif_options.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolostream;

// The data block name made from the title: " > " becomes "__DU__", blanks
// go, "(" becomes "_" and ")" goes ("A > B (x)" gives "A__DU__B_x").
std::string KxMolTitleToCIFBlockName(const KxMolBase& mol);

// The mmCIF text of the molecule and its length in bytes. False (text left
// as it was) when the stored block of the molecule cannot be read or gemmi
// fails; the reason has been warned.
bool KxMolToMMCIFText(const KxMolBase& mol, std::string& text, size_t& length, const KxCIFOptions& options);
bool KxMolToMMCIFText(const KxMolBase& mol, std::string& text, const KxCIFOptions& options);
// The same text made the long way: every value of the stored block read into
// gemmi's document and the block written by gemmi's own writer. The writer
// passes the stored loops that nothing reads on as read instead; its output
// must not differ from this one (the tests compare the two).
bool KxMolToMMCIFTextThroughGemmi(const KxMolBase& mol, std::string& text, const KxCIFOptions& options);

// One data block to the stream. Output flavor bit 0x1 regenerates entities,
// components, cell, symmetry and the structure groups. False, after the
// warning "Unable to write %s to a %s", when nothing or not all was written.
bool KxWriteMMCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

// A name for a data block written to `out` that no block written there
// before holds, compared as CIF readers compare block names (ignoring
// case): `name`, else `name` followed by "_2", "_3", ...; the name is taken.
// Shared by both CIF writers, as one stream may take blocks of either.
std::string KxTakeCIFBlockName(kxmolostream& out, const std::string& name);

}  // namespace KxChem
