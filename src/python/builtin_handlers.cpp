// The built-in handlers, registered when the library loads. One place
// registers them all, so that their order (and with it the registry's
// indexes 0, 1, 2) does not depend on the order in which the linker runs
// static initialisers.
#include <memory>

#include "python/cube_handler.h"
#include "python/fchk_handler.h"
#include "python/format_registry.h"
#include "python/kxchem_handler.h"

namespace kxio::builtin {
namespace {

bool RegisterBuiltinHandlers() {
  FormatRegistry& registry = FormatRegistry::instance();
  registry.register_handler(std::make_unique<KxChemHandler>());
  registry.register_handler(std::make_unique<CubeHandler>());
  registry.register_handler(std::make_unique<FchkHandler>());
  return true;
}
[[maybe_unused]] const bool builtin_handlers_registered = RegisterBuiltinHandlers();

}  // namespace
}  // namespace kxio::builtin
