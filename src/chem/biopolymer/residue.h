#pragma once
// The residue record: where an atom sits in a macromolecular structure
// (residue name and number, insertion code, chain, model, fragment, entity)
// together with the per-atom fields of a PDB or mmCIF atom record. An atom
// carries at most one, as the generic-data item `KxResidueDataTag` (35); an
// atom without one reads the shared default record.
//
// There is no residue object: a residue is the set of atoms whose records
// compare equal under `KxResidue::operator<`. That order is NOT transitive:
// fragment numbers are compared only when both are at least 1, so within one
// chain a record of fragment 0 is equal to records of fragments 1 and 2 of the
// same residue while those two are ordered. Sorts and unique passes over
// records must tolerate that (use a merge sort, never std::sort).
//
//   KxResidue r;               // "UNL", number 1, chain " "
//   r.name = "ALA";
//   r.chain_id = "A";
//   KxAtomSetResidue(*atom, r);
//   const KxResidue& back = KxAtomGetResidue(*atom);
#include <cstdint>
#include <string>
#include <string_view>

#include "chem/molecule/mol_base.h"
#include "system/type_hash.h"

namespace KxChem {

struct KxResidue {
  // Three characters as a rule, filled with blanks in front ("  A", " DA").
  std::string name = "UNL";
  float occupancy = 1.0f;
  float bfactor = 20.0f;
  int32_t residue_number = 1;        // as the file gives it (mmCIF author numbering)
  int32_t serial_number = 0;         // number of the atom's ATOM/HETATM record
  int32_t model_number = 0;          // 0 = none given
  int32_t fragment_number = 0;       // separately terminated piece; 0 = not set
  int32_t secondary_structure = 0;   // secondary-structure code; 0 = none
  char alternate_location = ' ';
  char insertion_code = ' ';
  bool hetero = false;               // a HETATM atom
  int32_t sequence_index = -1;       // mmCIF label_seq_id; -1 = none
  std::string subchain_id = " ";     // mmCIF label_asym_id
  std::string chain_id = " ";        // PDB chain column, mmCIF author chain
  std::string entity_id = " ";       // mmCIF label_entity_id

  // The residue order, by the first of these that tells the records apart:
  // model number; chain id (a single blank after every other id, an empty id
  // first, else bytes unsigned, a proper prefix first); fragment number (only
  // when both are at least 1); entity id (as the chain id); residue number;
  // insertion code (signed characters); residue name (bytes unsigned).
  // Compares in place and allocates nothing.
  bool operator<(const KxResidue& other) const { return Compare(other) < 0; }
  // Neither record orders before the other. Per-atom fields (occupancy,
  // B-factor, serial number, secondary structure, alternate location,
  // hetero flag, sequence index, subchain id) play no part.
  // Equal exactly where Compare gives 0, the numbers tried first.
  bool operator==(const KxResidue& other) const;

  // Below 0 when this record orders first, above 0 when `other` does, 0 when
  // they are equal: `a < b` is `a.Compare(b) < 0` and `b < a` is
  // `a.Compare(b) > 0`, both found in one pass.
  int Compare(const KxResidue& other) const;
};

// The shared default record: every field at its default. Created on first
// use, never changed; thread-safe.
const KxResidue& KxGetDefaultResidue();

// Equal model numbers and equal chain ids.
bool KxSameChain(const KxResidue& a, const KxResidue& b);
bool KxSameChain(const KxAtomBase& a, const KxAtomBase& b);

// Name, residue number, insertion code, chain id, fragment number and
// alternate location joined by `separator`; nothing trimmed or padded
// ("ALA:12: :A:0: ").
std::string KxGetResidueLabel(const KxResidue& residue, std::string_view separator);

// The atom's record, or the shared default record when it has none (or,
// after the warning "data type mismatch found when using generic data", when
// its item 35 holds another type). The reference is valid until the atom's
// generic data next changes.
const KxResidue& KxAtomGetResidue(const KxAtomBase& atom);

// Stores a copy as item 35, overwriting a record already there. When item 35
// holds another type: the mismatch warning, false, nothing changed.
bool KxAtomSetResidue(KxAtomBase& atom, const KxResidue& residue);
// The same, taking the record over.
bool KxAtomSetResidue(KxAtomBase& atom, KxResidue&& residue);

// The atom has an item 35 (of whatever type).
bool KxHasResidue(const KxAtomBase& atom);
// Some atom of the molecule has one; stops at the first.
bool KxHasResidues(const KxMolBase& mol);
// Deletes every item 35 of every atom.
void KxClearResidues(KxMolBase& mol);

// The two atoms' records (default records for atoms without one) are equal.
bool KxInSameResidue(const KxAtomBase& a, const KxAtomBase& b);

// Equal alternate-location characters; when `lenient`, also when exactly one
// of the two is blank (space or tab).
bool KxSameAlternateLocation(const KxAtomBase& a, const KxAtomBase& b, bool lenient);

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxResidue> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::Residue> {};
