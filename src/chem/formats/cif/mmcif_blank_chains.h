#pragma once
// Where gemmi's rules for the polymers of a structure fall short on
// structures made from molecules, the mmCIF writer's own: the chains of a
// blank chain id, and polymers that begin or end with a cap. Only sources
// built as C++17 include this header (gemmi's headers do not compile as
// C++20 with clang).
//
//   KxChainPieces pieces;                // filled beside the chains
//   KxMarkCappedPolymers(st);            // before gemmi's entity types
//   gemmi::assign_subchains(st, false);
//   KxNameBlankPieces(st, pieces);       // before the entities are made
#include <cstdint>
#include <limits>
#include <vector>

#include <gemmi/model.hpp>

namespace KxChem {

// Per model and per chain of the structure, what tells the chain apart: its
// name (kNamedChain), or, for a blank chain id, which names no chain, the
// fragment number of its residues: the pieces that the file separated (TER
// records in PDB) are its chains.
inline constexpr int64_t kNamedChain = std::numeric_limits<int64_t>::min();
using KxChainPieces = std::vector<std::vector<int64_t>>;

// In each chain whose residues have no entity type yet: a polymer that
// begins with caps (ACE before the first amino acid) or ends with them
// (NME, NH2) takes them in, as linked residues of the chain; gemmi's rule
// stops the polymer at its first residue that is no monomer, so a leading
// cap made the whole chain non-polymer, one entity a residue. Chains
// without a polymer, or led by anything else, are left to gemmi's rule.
void KxMarkCappedPolymers(gemmi::Structure& st);

// gemmi names the subchains of a chain after the chain ("?poly", "?12",
// "?wat"), which the pieces of a blank chain would share, and puts every
// polymer of a chain name into one entity. Each subchain of a blank piece
// gets a label of its own (A, B, ..., Z, AA, AB, ...; none that another
// subchain or chain has, or the header's sequences name), the same in every
// model, and each polymer piece an entity
// of its own. Where a model holds several polymer pieces, each of its
// pieces takes the label of its first residue as its chain name (readers
// join the residues of one author chain and number). Call after the
// subchains are assigned, before the entities are made.
void KxNameBlankPieces(gemmi::Structure& st, const KxChainPieces& pieces);

}  // namespace KxChem
