#pragma once
// Steps of InChI generation shared inside this folder, over the library's own
// record types. No other folder includes this header.
#include <inchi_api.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chem/inchi/inchi.h"

namespace KxChem {

static_assert(sizeof(inchi_Atom) == 120, "unexpected InChI library atom record");
static_assert(sizeof(inchi_Stereo0D) == 12, "unexpected InChI library stereo record");

// Range-tested narrowings into the library's fields. Out of range: the
// warning "Unable to create InChI because of invalid <field>: <range text>"
// and false, `out` unchanged.
bool KxInChINarrow(int value, signed char& out, const char* field);             // -128..127
bool KxInChINarrow(unsigned int value, signed char& out, const char* field);    // ..127
bool KxInChINarrow(unsigned int value, short& out, const char* field);          // ..32767
bool KxInChINarrow(unsigned long value, short& out, const char* field);         // ..32767

// Fills `record` (zeroed first) for `atom` of the working copy `mol`: element,
// isotope, charge, implicit hydrogens, coordinates and one entry per live
// bond with neighbour, order and wedge value. False, with the warning that
// says why, for a wild-card atom without `allowWildcard`, more than 20 bonds
// or a value that does not fit its field.
bool KxInChIAddAtom(inchi_Atom& record, const KxAtomBase& atom, const KxMolBase& mol, bool allowWildcard);

// Appends the tetrahedral record of centre `atom`. With three neighbours the
// centre itself stands for the missing fourth (the lone pair or hydrogen): in
// front with the parity inverted for a sulfur or selenium lone pair, at the
// end otherwise, which is where the toolkit's own stereo puts it. False, with
// a warning, for a centre without 3 or 4 neighbours or an index that does
// not fit.
bool KxInChIAddAtomStereo(std::vector<inchi_Stereo0D>& stereo, const KxAtomBase& atom);

// What the library answered, into `out`: its message (debug level for a
// warning status, else warning level); its InChI only for status 0 or 1
// (else, or without text, "KxCreateInChI: No InChI string generated!");
// then the key when asked (a key the library refuses empties `out`); then
// AuxInfo when asked. True when `out` holds a result.
bool KxInChITakeAnswer(int status, const inchi_Output& answer, const KxInChIOptions& options, std::string& out);

// The library's InChIKey of `inchi`; on a non-zero status `key` stays empty,
// with a warning naming the status.
bool KxInChIKeyFromInChI(const std::string& inchi, std::string& key);

// True when `text` keeps to the InChI layer grammar (formula; connection,
// hydrogen, charge, proton, stereo, isotope, fixed-H and reconnected
// layers) with every atom number inside its component and at most 1024
// atoms. Only such text is handed to the library, whose decoder does not
// survive malformed layers.
bool KxInChITextIsSafe(std::string_view text);

}  // namespace KxChem
