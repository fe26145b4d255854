#include "chem/formats/cif/mmcif_blank_chains.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include <gemmi/polyheur.hpp>

namespace KxChem {

namespace {

// A residue that joins the polymer beside it (`before` precedes `after` in
// the chain): linked to it as monomers are, and no water.
bool Linked(const gemmi::Residue& before, const gemmi::Residue& after, gemmi::PolymerType type,
            const gemmi::Residue& candidate) {
  return !candidate.is_water() && gemmi::are_connected(before, after, type);
}

void MarkCappedPolymer(gemmi::Chain& chain) {
  std::vector<gemmi::Residue>& res = chain.residues;
  for (const gemmi::Residue& r : res)
    if (r.entity_type != gemmi::EntityType::Unknown) return;
  const gemmi::PolymerType type = gemmi::check_polymer_type(chain.whole());
  if (!gemmi::is_polypeptide(type) && !gemmi::is_polynucleotide(type)) return;
  size_t first = 0;
  while (first < res.size() && !gemmi::is_polymer_residue(res[first], type)) ++first;
  if (first == res.size()) return;
  size_t begin = first;
  while (begin > 0 && Linked(res[begin - 1], res[begin], type, res[begin - 1])) --begin;
  if (begin != 0) return;
  size_t end = first;
  while (end < res.size() && gemmi::is_polymer_residue(res[end], type)) ++end;
  while (end < res.size() && Linked(res[end - 1], res[end], type, res[end])) ++end;
  for (size_t i = 0; i < end; ++i) res[i].entity_type = gemmi::EntityType::Polymer;
}

bool HoldsPolymer(const gemmi::Chain& chain) {
  for (const gemmi::Residue& res : chain.residues)
    if (res.entity_type == gemmi::EntityType::Polymer) return true;
  return false;
}

// The n-th label from 0: A, ..., Z, AA, AB, ...
std::string Label(size_t n) {
  std::string out;
  for (++n; n > 0; n /= 26) {
    --n;
    out.insert(out.begin(), static_cast<char>('A' + n % 26));
  }
  return out;
}

}  // namespace

void KxMarkCappedPolymers(gemmi::Structure& st) {
  for (gemmi::Model& model : st.models)
    for (gemmi::Chain& chain : model.chains) MarkCappedPolymer(chain);
}

void KxNameBlankPieces(gemmi::Structure& st, const KxChainPieces& pieces) {
  // Nor a chain that the header's sequences name.
  std::set<std::string> used;
  for (const gemmi::Entity& ent : st.entities) used.insert(ent.name);
  bool blank = false;
  for (size_t m = 0; m < st.models.size(); ++m)
    for (size_t c = 0; c < st.models[m].chains.size(); ++c) {
      if (pieces[m][c] != kNamedChain) {
        blank = true;
        continue;
      }
      used.insert(st.models[m].chains[c].name);
      for (const gemmi::Residue& res : st.models[m].chains[c].residues) used.insert(res.subchain);
    }
  if (!blank) return;
  // By the piece's place among the blank pieces of its model and gemmi's
  // name: a piece of the next model takes the labels of its namesake.
  std::map<std::pair<size_t, std::string>, std::string> labels;
  size_t next = 0;
  for (size_t m = 0; m < st.models.size(); ++m) {
    size_t place = 0, polymers = 0;
    for (size_t c = 0; c < st.models[m].chains.size(); ++c)
      if (pieces[m][c] != kNamedChain) polymers += HoldsPolymer(st.models[m].chains[c]);
    for (size_t c = 0; c < st.models[m].chains.size(); ++c) {
      if (pieces[m][c] == kNamedChain) continue;
      gemmi::Chain& chain = st.models[m].chains[c];
      for (gemmi::Residue& res : chain.residues) {
        auto found = labels.emplace(std::make_pair(place, res.subchain), std::string());
        if (found.second) {
          do found.first->second = Label(next++);
          while (used.count(found.first->second) != 0);
        }
        res.subchain = found.first->second;
      }
      for (gemmi::ResidueSpan& sub : chain.subchains()) {
        if (sub[0].entity_type != gemmi::EntityType::Polymer ||
            gemmi::find_entity_of_subchain(sub.subchain_id(), st.entities) != nullptr)
          continue;
        // Named apart from gemmi's entities (chain names, "HOH!", "water")
        // until the entities are numbered.
        st.entities.emplace_back("?" + sub.subchain_id());
        gemmi::Entity& ent = st.entities.back();
        ent.entity_type = gemmi::EntityType::Polymer;
        ent.polymer_type = gemmi::check_polymer_type(sub);
        ent.subchains.push_back(sub.subchain_id());
      }
      // Readers know chains by their author ids and join the residues of
      // one number in one: two polymers of the blank id (two copies of a
      // protein) would read back as one. Each piece then takes a label as
      // its id (the residues after the last polymer too, which would
      // otherwise sort first); a lone polymer keeps the blank.
      if (polymers > 1) chain.name = chain.residues.front().subchain;
      ++place;
    }
  }
}

}  // namespace KxChem
