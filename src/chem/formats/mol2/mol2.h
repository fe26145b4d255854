#pragma once
// Tripos MOL2 records (formats 4 and 7): the reader, which rebuilds charges,
// Kekule bond orders and implicit hydrogens from the Tripos types, and the
// writer, which writes the types, names and substructures the molecule
// carries (tripos_types.h assigns them beforehand), and the formal charges
// that the types would not give back in a UNITY_ATOM_ATTR section.
//
//   kxmolistream in;  in.open("ligands.mol2");
//   KxMol mol;  while (KxReadMOL2File(in, *mol, false)) ...
//
// The reader is lenient as the format's users expect: unreadable fields keep
// defaults and bad bond lines are skipped; only a garbled header, a non-ASCII
// byte at a line start or input ending inside a section fail the record
// (with a warning, the molecule cleared).
#include <string>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

// The next byte (0-255) of the stream's current byte stream, consumed or
// not; -1 at the end of the input.
inline int KxMolStreamGetChar(kxmolistream& in) { return in.GetStream().get(); }
inline int KxMolStreamPeekChar(kxmolistream& in) { return in.GetStream().peek(); }

// One record into the cleared `mol`. `hydrogens`: the hydrogens are all
// explicit (no implicit ones are added). False, with the molecule cleared,
// when the record fails. Input flavor bit 0x2 of format 4 reads substructures
// as residue records and keeps atom types as written.
bool KxReadMOL2File(kxmolistream& in, KxMolBase& mol, bool hydrogens);

// The record's sections into `mol`, with nothing derived. True when a
// MOLECULE section was read and the record ended at the next record's header
// (whose first 11 bytes, "@<TRIPOS>MO", it consumes) or at the end of input.
bool KxParseMOL2Record(kxmolistream& in, KxMolBase& mol);

// The element that an atom name begins with ("CA" carbon, "Ca" calcium, "HG1"
// hydrogen); 0 when none.
unsigned int KxGetAtomicNumFromAtomName(const char* name);

// Turns the aromatic (type 5) bonds of the centre of a terminal group into
// double bonds, as many as the centre's element takes (carbon 1, C.cat 0,
// nitrogen 2, phosphorus 1, sulfur 2, chlorine 3), and the rest into single.
void KxResolveTerminalAromaticBonds(KxAtomBase& atom);

// Formal charges from the Tripos types and the integer bond types.
void KxAssignMOL2FormalCharges(KxMolBase& mol, bool hydrogens);

// With explicit hydrogens: moves an amidinium charge from its carbon to an
// NH2 nitrogen, and charges the oxygen or sulfur of an aromatic C-O (C-S)
// bond that Kekule assignment left single on a neutral trivalent carbon.
void KxRelocateMOL2Charges(KxMolBase& mol);

// One record. `writeHydrogens` writes every implicit hydrogen as an atom;
// `singleSubstructure` writes the SUBSTRUCTURE section also for one
// substructure. A record whose charges would read back otherwise states
// them (every charged atom, and a neutral one that would read back
// charged), with its hydrogens as atoms where the stated charges no longer
// imply them. Output flavor bits of format 4: 0x40 five-decimal charges,
// 0x80 force-field flavor. False, with nothing written, when the force-field
// flavor finds an atom without a type or a name.
bool KxWriteMOL2File(kxmolostream& out, KxMolBase& mol, bool writeHydrogens, bool singleSubstructure);

// The sections of a record, appended to `text`. `numbers` (GetMaxAtomIdx
// entries) receives each atom's number.
void KxWriteMOL2Atoms(std::string& text, const KxMolBase& mol, unsigned int* numbers, bool writeHydrogens,
                      unsigned int flavor);
void KxWriteMOL2Bonds(std::string& text, const KxMolBase& mol, const unsigned int* numbers,
                      bool writeHydrogens);
void KxWriteMOL2Substructures(std::string& text, const KxMolBase& mol, unsigned int flavor);

// Runs of consecutive atoms with equal residue records.
unsigned int KxCountMOL2Substructures(const KxMolBase& mol);

// "ALA" ... "VAL" for the amino acids, "CYS" and "HIS" for their variants,
// "HOH" for water; null for every other residue.
const char* KxGetMOL2StandardResidueName(const KxResidue& residue);

}  // namespace KxChem
