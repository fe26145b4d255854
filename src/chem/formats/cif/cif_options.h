#pragma once
// The options of the mmCIF writer and of the CIF block update: which groups
// of categories of a molecule's stored CIF block are rebuilt from the
// molecule instead of being carried over as read. All seven are off by
// default; they are found by their place in the list.
//
//   KxCIFOptions options;
//   KxSetCIFOption(options, KxCIFOptions::kPerceiveChemComp, true);
//   bool on = KxGetCIFOption(options, KxCIFOptions::kPerceiveChemComp);   // true
#include <cstddef>

#include "system/parameters.h"

namespace KxChem {

class KxCIFOptions : public KxSystem::KxOptions {
 public:
  // Places of the parameters, in list order.
  enum : size_t {
    kPerceiveEntity = 0,      // "-perceive_entity"
    kPerceiveChemComp = 1,    // "-perceive_chem_comp"
    kPerceiveCell = 2,        // "-perceive_cell"
    kPerceiveSymmetry = 3,    // "-perceive_symmetry"
    kPerceiveStruct = 4,      // "-perceive_struct"
    kPerceiveExperiment = 5,  // "-perceive_experiment"
    kPerceiveOther = 6,       // "-perceive_other"
    kCount = 7
  };

  // Title "MMCIF Writer Options", the seven parameters with their help
  // texts, no nested sets.
  KxCIFOptions();
  KxCIFOptions(const KxCIFOptions& other) = default;
  KxCIFOptions* CreateCopy() const override { return new KxCIFOptions(*this); }
};

// The value of the option at `index` (the setting made last, else the
// default false); false for an index past the list.
bool KxGetCIFOption(const KxCIFOptions& options, size_t index);
// Sets the option at `index`; false for an index past the list.
bool KxSetCIFOption(KxCIFOptions& options, size_t index, bool value);

}  // namespace KxChem
