/*
 * Builds the seven boolean parameters of the mmCIF writer options from a table of names and help
 * texts, and reads and writes them by their position. The constructor fills each slot in table
 * order with a parameter that starts false. The free getter and setter both go through BoolAt, so
 * a slot that yields no boolean parameter reads as false and refuses a setting.
 */
#include "chem/formats/cif/cif_options.h"

#include <memory>

namespace KxChem {

namespace {

// Row i fills parameter slot i, so the rows must stay in the order of the index enum in the
// header.
struct OptionText {
  const char* name;
  const char* brief;
};

// "structre" is the option's help text as users know it.
constexpr OptionText kCIFOptionTexts[KxCIFOptions::kCount] = {
    {"-perceive_entity", "Option to overwrite CIF entity groups using molecule data."},
    {"-perceive_chem_comp", "Option to overwrite CIF chemical component groups using molecule data."},
    {"-perceive_cell", "Option to overwrite CIF cell groups using data stored on the molecule."},
    {"-perceive_symmetry", "Option to overwrite CIF symmetry groups using data stored on the molecule."},
    {"-perceive_struct",
     "Option to overwrite CIF structre groups using the molecule and data stored on the molecule."},
    {"-perceive_experiment", "Option to overwrite CIF experimental groups using data stored on the molecule."},
    {"-perceive_other", "Option to overwrite all other relevant CIF groups using molecule data."},
};

// dynamic_cast gives null when the slot holds no boolean parameter or is null, and both callers
// turn that into false.
KxSystem::KxBoolParameter* BoolAt(const KxCIFOptions& options, size_t index) {
  return dynamic_cast<KxSystem::KxBoolParameter*>(options.GetParameter(index));
}

}  // namespace

KxCIFOptions::KxCIFOptions() : KxOptions("MMCIF Writer Options", kCount, 0) {
  for (size_t i = 0; i < kCount; ++i) {
    // Every option starts off, so an unset option reads false.
    auto p = std::make_unique<KxSystem::KxBoolParameter>(kCIFOptionTexts[i].name, false);
    p->SetBrief(kCIFOptionTexts[i].brief);
    SetParameter(i, std::move(p));
  }
}

bool KxGetCIFOption(const KxCIFOptions& options, size_t index) {
  const KxSystem::KxBoolParameter* p = BoolAt(options, index);
  bool value = false;
  // The result is false when the slot is not a boolean parameter, when GetValue fails, or when the
  // stored value is false.
  return p && p->GetValue(value, 0) && value;
}

bool KxSetCIFOption(KxCIFOptions& options, size_t index, bool value) {
  KxSystem::KxBoolParameter* p = BoolAt(options, index);
  return p && p->SetSetting(value);
}

}  // namespace KxChem
