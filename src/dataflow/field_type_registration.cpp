// The grid and molecule field types, registered while the library loads,
// in this order and with priority 0. One translation unit keeps the order.
#include "dataflow/field_types.h"
#include "dataflow/grid_field_types.h"
#include "dataflow/mol_field_types.h"

namespace KxData {
namespace {

[[maybe_unused]] const bool kRegistered = [] {
  KxFieldTypeRegistryImpl& registry = KxFieldTypeRegistry();
  KxRegisterFieldType(registry, new KxFieldType<KxScalarGrid>, 0);
  KxRegisterFieldType(registry, new KxVectorFieldType<KxScalarGrid>, 0);
  KxRegisterFieldType(registry, new KxFieldType<KxSkewGrid>, 0);
  KxRegisterFieldType(registry, new KxVectorFieldType<KxSkewGrid>, 0);
  KxRegisterFieldType(registry, new KxFieldType<KxMol>, 0);
  KxRegisterFieldType(registry, new KxVectorFieldType<KxMol>, 0);
  return true;
}();

}  // namespace
}  // namespace KxData
