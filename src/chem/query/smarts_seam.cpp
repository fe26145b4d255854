// Until the SMARTS parser is linked in, no text parses, so a search made from
// SMARTS matches nothing. Weak, and kept out of unity batches, so that the
// parser's own definition replaces it wherever it is compiled.
#include "chem/query/sub_search.h"

namespace KxChem {

[[gnu::weak]] bool KxParseSmarts(KxQMolBase&, const char*, unsigned int) { return false; }

}  // namespace KxChem
