#pragma once
// Item lookups in a parsed CIF block (cif_document.h), item names compared
// without regard to letter case. Values are the raw tokens as the parser
// keeps them: quotes and text-field marks are not removed.
#include <string>
#include <vector>

#include "chem/formats/cif/cif_document.h"

namespace KxChem {

using KxCIFDocument = std::vector<KxCIFTextBlock>;

// The value of `tag` written as a single name-value pair (not in a loop).
const std::string* KxCIFFindPair(const KxCIFTextBlock& block, const std::string& tag);
// As above, and also the value of a loop of one row.
const std::string* KxCIFFindValue(const KxCIFTextBlock& block, const std::string& tag);
// The loop column of `tag`, or the one value of a pair; empty when absent.
std::vector<const std::string*> KxCIFFindValues(const KxCIFTextBlock& block, const std::string& tag);

}  // namespace KxChem
