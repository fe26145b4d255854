#pragma once
// Test and benchmark helpers for the canonical ranking (no GoogleTest in
// here, so the benchmark links it too):
// - a minimal reader of MDL V2000 records (counts line, atom and bond blocks,
//   "M  CHG" and "M  ISO"); records it cannot read are skipped;
// - copies of a molecule with atoms and bonds created in a shuffled order;
// - the class ranks and a canonical text form of a molecule.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "chem/perception/canonical_rank.h"

namespace kxtest {

// Every V2000 record of an SD text. Aromatic bonds (type 4) become order 1
// with integer type 5 and the aromatic flag; implicit hydrogens fill the
// lowest normal valence of B, C, N, O, P, S and the halogens.
std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadV2000Records(std::string_view sdf, size_t maxRecords = SIZE_MAX);

// The same records with what InChI and stereo code read besides: the
// coordinates (dimension 3 when some z is not 0, else 2), the bond marks
// (molfile wedge, hash, either single and either double as the values 2, 1,
// 5 and 6 under "KxBondStereo"), D and T as hydrogen isotopes; atoms with
// explicit hydrogen neighbours get no implicit ones.
std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadV2000RecordsWithGeometry(std::string_view sdf,
                                                                             size_t maxRecords = SIZE_MAX);
// Every V2000 record of a gzip-compressed SD file (the benchmark data).
std::vector<std::unique_ptr<KxChem::KxMolBase>> ReadV2000GzFile(const std::string& path);

// A copy of `mol` whose atoms (and bonds, each with its ends in either
// order) were created in an order drawn from `seed`; `image[i]` is the copy
// of the atom with index i.
std::unique_ptr<KxChem::KxMolBase> ShuffledCopy(const KxChem::KxMolBase& mol, uint64_t seed,
                                                std::vector<KxChem::KxAtomBase*>& image);

// Rings perceived, every live atom listed, KxCanonRankAtoms run and, with
// `breakTies`, the ties broken with KxSmilesCompareNeighbours.
std::unique_ptr<KxChem::KxSmilesState> RankAllAtoms(KxChem::KxMolBase& mol, bool breakTies);

// Rings perceived, then each atom's class rank (KxCanonRankAtoms, no tie
// breaking), by atom index.
std::vector<uint32_t> ClassRanks(KxChem::KxMolBase& mol);

// Rings perceived, the atoms ranked and their ties broken, and the molecule
// written as text in that order: per atom its element, charge, hydrogens
// and aromatic flag (the ranking's keys; isotopes are not among them), then the bonds as sorted position pairs with
// their orders. Equal for two atom orders of one molecule exactly when the
// canonical order is truly canonical for it.
std::string CanonicalForm(KxChem::KxMolBase& mol);

// Carbon skeletons: `n` carbons joined by single bonds along `edges`, each
// with implicit hydrogens up to four connections; the fullerene C60 and
// dodecahedrane built on the icosahedron.
std::unique_ptr<KxChem::KxMolBase> Carbons(size_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges);
std::unique_ptr<KxChem::KxMolBase> Fullerene60();
std::unique_ptr<KxChem::KxMolBase> Dodecahedrane();

}  // namespace kxtest
