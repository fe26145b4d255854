// The name tables of the JSON molecule document.
#include <string>
#include <string_view>

#include "chem/formats/json/json_mol.h"
#include "chem/formats/json/json_mol_internal.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// One row of a name table: the stored value and its document name.
struct Named {
  unsigned value;
  const char* name;
};

constexpr Named kAroModels[] = {{0, "Undefined"}, {1, "Daylight"}, {2, "Quorvel"},
                                {3, "Tripos"},    {4, "MMFF"},     {5, "MDL"}};
constexpr Named kRxnRoles[] = {{1, "reac"}, {2, "agent"}, {3, "prod"}, {4, "catalyst"}};
// Atom stereo values are sparse: 1 and 4 to 56 have no name, so writing one of them is reported.
constexpr Named kAtomStereo[] = {{0, "Undefined"}, {2, "Right"}, {3, "Left"}, {57, "Tetra"}};
// 65, the value the decoders return for an unknown name, is in neither stereo table, so callers
// can tell it from every real value.
constexpr Named kBondStereo[] = {{0, "Undefined"}, {1, "Hash"}, {2, "Wedge"},        {3, "Cis"},
                                 {4, "Trans"},     {5, "Wavy"}, {6, "DoubleEither"}, {64, "CisTrans"}};

template <size_t N>
const char* NameOf(const Named (&table)[N], unsigned value) {
  for (const Named& n : table)
    if (n.value == value) return n.name;
  return nullptr;
}

template <size_t N>
bool ValueOf(const Named (&table)[N], std::string_view name, unsigned& value) {
  for (const Named& n : table)
    if (name == n.name) {
      value = n.value;
      return true;
    }
  return false;
}

}  // namespace

const char* encodeAromodel(unsigned model) {
  if (const char* name = NameOf(kAroModels, model)) return name;
  // The value is cast to int for %d, so a very large unsigned value prints as negative.
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: encodeAromodel: %d is not a valid value", static_cast<int>(model));
  return "error";
}

unsigned decodeAroModel(const std::string& name) {
  unsigned model = 0;
  if (ValueOf(kAroModels, name, model)) return model;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: decodeAroModel: %s is not a valid aromodel value", name.c_str());
  return 0;
}

const char* encodeRxnRole(unsigned role) {
  // Role 0 means no role; it is checked before the table, which has no row for it.
  if (role == 0) return nullptr;
  if (const char* name = NameOf(kRxnRoles, role)) return name;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: encodeRxnRole: %d is not a valid value", static_cast<int>(role));
  return "error";
}

unsigned decodeRxnRole(const std::string& name) {
  unsigned role = 0;
  // "none" matches first and leaves `role` at 0, and a known name sets it; an unknown name also
  // yields 0, but with a warning.
  if (name == "none" || ValueOf(kRxnRoles, name, role)) return role;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: decodeRxnRole: %s is not a valid reaction role value",
                          name.c_str());
  return 0;
}

std::string KxGetAtomStereoName(unsigned value) {
  if (const char* name = NameOf(kAtomStereo, value)) return name;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: KxGetAtomStereoName: %d is not a valid stereo name",
                          static_cast<int>(value));
  return "error";
}

unsigned KxGetAtomStereoFromName(const std::string& name) {
  unsigned value = 0;
  if (ValueOf(kAtomStereo, name, value)) return value;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: KxGetAtomStereoFromName: '%s' is not a valid stereo name",
                          name.c_str());
  // ParseAtom and ParseAtomDefaults refuse the document on this value instead of clamping it.
  return json_mol::kInvalidStereo;
}

const char* GetBondStereoName(unsigned value) {
  if (const char* name = NameOf(kBondStereo, value)) return name;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: GetBondStereoName: %d is not a valid stereo value",
                          static_cast<int>(value));
  return "error";
}

unsigned GetBondStereoFromName(const std::string& name) {
  unsigned value = 0;
  if (ValueOf(kBondStereo, name, value)) return value;
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: GetBondStereoFromName: %s is not a valid stereo name",
                          name.c_str());
  return json_mol::kInvalidStereo;
}

}  // namespace KxChem
