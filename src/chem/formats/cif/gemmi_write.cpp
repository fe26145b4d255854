// gemmi's mmCIF and PDB writers (its category writer and its PDB header
// records), compiled here once. The writer's sources include only their
// declarations, so a change to those sources does not compile these again,
// and the two halves build side by side. Built as C++17, like every source
// that includes gemmi's headers.
#define GEMMI_WRITE_IMPLEMENTATION
// Numbers through the C library: the packaged gemmi ships without the
// formatting library it bundles elsewhere (as in mmcif_structure_write.cpp).
#define USE_STD_SNPRINTF

// gemmi's PDB record formatting leaves the C library's truncation checks
// unsure of field widths it bounds itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
#include <gemmi/to_mmcif.hpp>
#include <gemmi/to_pdb.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
