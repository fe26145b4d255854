#pragma once
// Data that PDB and mmCIF readers leave on molecules and atoms so that a
// later writer can put it out again:
//
//   - PDB header records: the holder "PDBTagData" of the molecule, an ordered
//     list of (record key, rest of line) pairs; keys may repeat.
//   - The CIF data block: the holder "CIFBlockTagData" of the molecule, one
//     pair whose text is the whole block ("data_" line included).
//   - Anisotropic displacement factors: item 67 of an atom, six 32-bit values
//     U11, U22, U33, U12, U13, U23, each the factor times 10000 rounded, as in
//     PDB ANISOU records; negative values are stored as their two's-complement
//     bit pattern and read back signed.
//
// All three are generic data, so copying a molecule or an atom copies them.
//
//   KxAddPDBData(mol, "TITLE ", "    CRAMBIN");
//   KxSetCIFBlock(mol, blockText);
//   KxSetAnisou(*atom, 1234, 2345, 3456, static_cast<unsigned>(-12), 0, 0);
#include <cstdint>
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/sd_data.h"
#include "system/predicate.h"

namespace KxChem {

// The generic-data item of an atom that holds its anisotropic factors.
inline constexpr uint32_t KxAnisouDataTag = 67;

// --- PDB header records ----------------------------------------------------

// Tag id of "PDBTagData"; looked up once, thread-safe.
uint32_t KxGetPDBDataTag();
// Appends (tag id of `key`, text), creating the holder when missing. The key
// is the six-character record name as read ("TITLE ").
bool KxAddPDBData(KxBase& object, const std::string& key, const std::string& text);
// Deletes the holder and all its pairs; true when anything was deleted.
bool KxClearPDBData(KxBase& object);
// The destination's records become a copy of the source's (the destination's
// own records are dropped first, so a copy never leaves stale records in
// front). False, nothing changed, when both are the same object.
bool KxCopyPDBData(KxBase& destination, const KxBase& source);
// New iterators over the holder's items / (key name, text) pairs; the caller
// deletes them.
KxIterBase<KxBaseData>* KxGetPDBDataPairs(const KxBase& object);
KxIterBase<KxSDDataPair>* KxGetPDBDataList(const KxBase& object);
bool KxHasPDBData(const KxBase& object);

// --- CIF data block --------------------------------------------------------

// Tag id of "CIFBlockTagData"; looked up once, thread-safe.
uint32_t KxGetCIFBlockTag();
// A copy of the block text; empty when there is none.
std::string KxGetCIFBlock(const KxBase& object);
// Replaces the block text, or stores it when there is none.
bool KxSetCIFBlock(KxBase& object, const std::string& text);
// Stores the present text (empty when none) followed by `text`.
bool KxAppendCIFBlock(KxBase& object, const std::string& text);
// Deletes the holder; true when anything was deleted.
bool KxClearCIFBlock(KxBase& object);
// The destination's block becomes the source's (the destination's own block
// is dropped first; a source without a block leaves none). False, nothing
// changed, when both are the same object.
bool KxCopyCIFBlock(KxBase& destination, const KxBase& source);
KxIterBase<KxBaseData>* KxGetCIFBlockPairs(const KxBase& object);
bool KxHasCIFBlock(const KxBase& object);

// --- Anisotropic factors ---------------------------------------------------

// Sets item 67 to the six values, replacing earlier factors. False (after
// the generic-data mismatch warning) when item 67 holds another type.
bool KxSetAnisou(KxAtomBase& atom, uint32_t u11, uint32_t u22, uint32_t u33, uint32_t u12, uint32_t u13,
                 uint32_t u23);
// Writes the six factors and returns true; writes zeros and returns false
// when the atom has none, or (after the mismatch warning) when item 67
// holds another type or fewer than six values.
bool KxGetAnisou(const KxAtomBase& atom, int& u11, int& u22, int& u33, int& u12, int& u13, int& u23);
bool KxGetAnisouArray(int out[6], const KxAtomBase& atom);

// A displacement factor (square angstrom) in its stored form: times 10000,
// rounded half away from zero, as a 32-bit pattern. Values beyond the 32-bit
// range are clamped to it and NaN gives 0, so no file value can overflow.
uint32_t KxAnisouToStored(double factor);
// The factor back from its stored form.
double KxAnisouFromStored(int stored);

// True when the atom has an item 67, whatever its type.
class KxHasAnisou : public KxUnaryPredicate<KxAtomBase> {
 public:
  KxHasAnisou() = default;
  bool operator()(const KxAtomBase& atom) const override { return atom.HasData(KxAnisouDataTag); }
  KxHasAnisou* CreateCopy() const override { return new KxHasAnisou(); }
};

}  // namespace KxChem
