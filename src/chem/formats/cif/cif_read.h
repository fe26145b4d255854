#pragma once
// Reading CIF: the next "data_" block is cut out of the stream and sent by
// its content to the macromolecular (mmCIF) reader, the chemical-component
// reader or the small-molecule crystal reader. An mmCIF block with several
// models gives its first model to the caller and queues the others on the
// stream, which hands them out on the next reads before cutting further
// blocks.
//
//   kxmolistream in;  in.open("1abc.cif");
//   while (KxReadCIFFile(in, *mol, in.GetFlavor(KxFormat::CIF))) use(*mol);
//
// Every reader here catches what gemmi throws: bad input gives a warning and
// false (the block is consumed), never an exception.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/structure_steps.h"
#include "chem/formats/cif/mmcif_structure.h"
#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

class kxmolistream;

namespace KxIFlavor::MMCIF {
// Every alternate location, not only the blank, "A" and "!" ones.
inline constexpr unsigned int AllAltLocs = 0x40;
}  // namespace KxIFlavor::MMCIF

// The read dispatch's entry for the CIF and mmCIF formats: KxReadCIFDataBlock.
bool KxReadCIFFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);

// One molecule: a pending one when the stream holds any, else the next block
// read by its reader. False at the end of the input, when the chosen reader
// fails (the block is consumed all the same), for text outside any block
// ("CIF text outside any data block is passed over: %s", named by its first
// word) and, with the warning "Unable to
// use ConfTest comparison with CIF and MMCIF formats", when the stream's
// conformer test gathers records. The first block that mentions "pdbx_" or
// "_chem_comp" switches the stream to mmCIF for good.
bool KxReadCIFDataBlock(kxmolistream& in, KxMolBase& mol, unsigned int flavor);

// Cuts the next block: its name (the start line after "data_", up to the
// first blank, else at most 32 characters) and its lines, each ending in
// "\n", the start line rewritten to "data_" + name and every line through
// KxQuoteCIFItemValue for the five space-group and deposition items. Blank
// and comment lines before a block are dropped, and so are global_ and
// data_comp_list sections ("data_comp_list" starts no block); other text
// there is what is left of a block whose data_ line was lost: it is cut as a
// block of its own, named by its first word, whose text does not begin
// with "data_" (KxReadCIFDataBlock refuses it with a warning). A tag that
// the block already holds ends the block after its last complete item or
// loop row: a second block runs into it there. The stream is left at the
// next block's start: lines read past it that are no longer in the stream's
// buffer (gzip input, standard input) become its carried bytes, which the
// next call reads first. True when text was gathered.
bool KxNextCIFDataBlock(kxmolistream& in, std::string& name, std::string& text);

// `line` with the unquoted multi-word value of `item` single-quoted: the
// value runs from the second token to the first run of two blanks (what
// follows is dropped) or the end of the line, and loses one pair of
// enclosing double, then single quotes. A line of one or two tokens, or
// without `item`, comes back unchanged.
std::string KxQuoteCIFItemValue(const std::string& line, const std::string& item);

// The small-molecule crystal reader (cif_small_read.h): true with nothing
// added, silently, for a block that names no structure and holds no
// complete unit cell (journal data), unless the input ends in it and it is
// not the global block; otherwise true only with atoms.
bool KxReadCrystalCIFDataBlock(kxmolistream& in, KxMolBase& mol, const std::string& name, const std::string& text,
                               unsigned int flavor);

// ------------------------------------------------------------ mmCIF blocks

// One macromolecular block: parsed, its component records collected, the
// structure converted by KxStructureToMol. False after a parse failure, with
// the warning "Failed to parse MMCIF file, header data is potentially
// incomplete or corrupted: %s" for a syntax error and "Failed to parse MMCIF
// file, file is potentially incomplete or corrupted: %s" for any other.
bool KxReadMMCIFDataBlock(kxmolistream& in, KxMolBase& mol, const std::string& name, const std::string& text,
                          unsigned int flavor);

// The first model into `mol` (its CIF block gets `text` appended), every
// further model as a new molecule on the stream's pending queue; then, on
// `mol` alone, bonds from the structure's connections, from the component
// records and between the C and N of consecutive residues. Fragment numbers
// count the (chain, entity) pairs of the whole structure from 1.
void KxStructureToMol(kxmolistream& in, KxMolBase& mol, const KxMMCIFStructure& structure, unsigned int flavor,
                      const std::vector<KxCIFChemComp>& comps, const std::string& text);

// Bonds of the components named like `residue` between the atoms of `atoms`
// (names compared without surrounding blanks and tabs, residue names
// without leading blanks): a missing bond is made with the mark
// "__MMCIF_SPEC_BOND_FLAG__", an existing one gets the component's order;
// both take its aromatic flag and their atoms the mark "__ChemComp_FLAG__".
// Atoms of two different alternate locations are never bonded. A bond type
// other than single, double or triple warns "Incorrect bond type from input
// file." and is skipped.
void KxSetBondOrdersFromChemComp(KxMolBase& mol, const KxAtomBondSet& atoms, const std::vector<KxCIFChemComp>& comps,
                                 const KxResidue& residue);

// The bonds whose order a component record gave, and that order: the bonds
// the block reader created from records (marked "__MMCIF_SPEC_BOND_FLAG__"),
// and those it or the component-block reader marked with the bool item
// "__ChemComp_ORDER__" (KxMarkChemCompBondOrder), which is removed here.
// The read dispatch takes them before bond-order perception and gives them
// their orders back after it: perception so decides only the bonds that no
// record gives.
void KxMarkChemCompBondOrder(KxBondBase& bond);
std::vector<KxGivenBondOrder> KxTakeChemCompBondOrders(KxMolBase& mol);

// The atoms whose charge the block states as 0 (an atom-site charge of 0,
// or a component record's where the atom site gives none; a nitrogen or
// oxygen of a PDB atom line read for its charges whose charge columns are
// blank): perception after
// reading gives them no charge and the hydrogens of a neutral atom. The
// readers mark them with the bool item "__CIF_STATED_NEUTRAL__"; the read
// dispatch takes the marks (removing them) as one flag per atom index, empty
// when no atom is marked.
void KxMarkStatedNeutral(KxAtomBase& atom);
std::vector<uint8_t> KxTakeStatedNeutralAtoms(KxMolBase& mol);

// The R/S labels of a component block without coordinates (its
// pdbx_stereo_config), held as the unsigned item "__CIF_STEREO_LABEL__"
// (1 S, 2 R) until the read dispatch has given the atoms their hydrogens:
// then each labelled centre takes its stereo from the label (KxSetStereoFromCIP)
// and the items are removed. Nothing else states stereo without geometry.
void KxMarkStereoLabel(KxAtomBase& atom, char label);
void KxApplyStereoLabels(KxMolBase& mol);

// --------------------------------------------------- chemical components

// One chemical-component block as a molecule, the rest of the block (less
// its atom and bond loops) kept as the molecule's CIF block. False with the
// warning "Content does not follow the expected form for a chemical
// component CIF file." for a block of another kind, with "Failed to parse
// Chem Comp file, header data is potentially incomplete or corrupted: %s"
// when gemmi cannot read it, and when KxChemCompToMol fails.
bool KxReadChemCompDataBlock(kxmolistream& in, KxMolBase& mol, const std::string& name, const std::string& text);

// `mol` cleared and built from `comp`: one atom per record atom (PDB-aligned
// name, residue record named as the component, coordinates when the record
// has them, the charge as partial charge and, when it is a whole number, as
// formal charge) and its bonds. A bond naming a missing atom warns "Bond
// between %s and %s is incorrect." and makes the result false; an aromatic
// or delocalised bond ends the conversion at once with false. A record
// without coordinates gives a molecule of dimension 0. With `markStated`
// the atoms get the marks of KxMarkStatedNeutral and, without coordinates,
// KxMarkStereoLabel, for the read dispatch to take.
bool KxChemCompToMol(KxMolBase& mol, const KxCIFChemComp& comp, bool markStated = false);

}  // namespace KxChem
