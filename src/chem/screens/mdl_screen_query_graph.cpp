// The query side's pattern pass of the MDL and SMARTS screens.
#include <memory>

#include "chem/screens/mdl_screen_creator.h"
#include "chem/screens/mdl_screen_sides.h"

namespace KxChem {

void mdl_screen_internal::QuerySide::Apply(const KxScreenPatternList& patterns, KxSubSearchScreen& screen) const {
  KxMDLScreenQueryApplyPatterns(patterns, screen, query);
}

}  // namespace KxChem
