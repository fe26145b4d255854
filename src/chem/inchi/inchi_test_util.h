#pragma once
// Test helpers for InChI: a small MDL V2000 reader that keeps what InChI
// generation reads (coordinates, charges, isotopes, bond orders and the
// wedge, hash, wavy and either-double marks under "KxBondStereo"), and
// one-call generation.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace kxtest {

// The V2000 records of an SD text, at most `maxRecords`. Records that cannot
// be read are skipped. Implicit hydrogens fill the lowest normal valence of
// B, C, N, O, P, S and the halogens (cations of N, O, P, S one bond more,
// carbanions and carbocations one fewer); atoms with explicit hydrogen
// neighbours get none.
std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadInChITestRecords(std::string_view sdf,
                                                                     size_t maxRecords = SIZE_MAX);

// The first line of the data item `tag` of one SD record; "" when absent.
std::string SdfDataValue(std::string_view record, std::string_view tag);

// KxCreateInChI (or KxCreateInChIKey) with the options of `flavor`.
std::string InChIOf(const KxChem::KxMolBase& mol, unsigned char flavor = 0x82);
std::string InChIKeyOf(const KxChem::KxMolBase& mol, unsigned char flavor = 0x82);

// A new graph molecule read from `inchi` with KxParseInChI; null when it fails.
std::unique_ptr<KxChem::KxMolBase> MolFromInChI(const std::string& inchi);

// Splits an SD text into its records (each ending with its "$$$$" line).
std::vector<std::string_view> SdfRecords(std::string_view sdf);

}  // namespace kxtest
