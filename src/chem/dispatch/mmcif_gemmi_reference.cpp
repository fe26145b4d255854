// gemmi's reading of a structure file, for comparison in the tests.
#include "chem/dispatch/mmcif_gemmi_reference.h"

#include <exception>
#include <iterator>
#include <map>
#include <set>
#include <utility>

#define GEMMI_READ_COOR_IMPLEMENTATION
#include <gemmi/read_coor.hpp>

namespace kxtest {

namespace {

// Flattens one gemmi atom, with its chain and residue, into a GemmiAtom; a residue without a
// sequence number gets 0.
GemmiAtom Copy(const gemmi::Chain& chain, const gemmi::Residue& res, const gemmi::Atom& atom) {
  GemmiAtom a;
  a.chain = chain.name;
  a.residue = res.name;
  a.name = atom.name;
  a.number = res.seqid.num.has_value() ? res.seqid.num.value : 0;
  a.icode = res.seqid.icode;
  a.altloc = atom.altloc;
  a.charge = atom.charge;
  a.x = atom.pos.x;
  a.y = atom.pos.y;
  a.z = atom.pos.z;
  return a;
}

using NamePair = std::pair<std::string, std::string>;

constexpr int kNull = -100;  // no charge stated

void StatedChargesOfBlock(gemmi::cif::Block& block, std::vector<GemmiAtom>& out) {
  namespace cif = gemmi::cif;
  // An atom id that repeats in its component names no one atom.
  std::map<NamePair, int> component;
  // A key seen twice lands here and is later erased from the map altogether, first row included:
  // two LIG N rows leave no charge for LIG N.
  std::set<NamePair> repeated;
  for (auto row : block.find("_chem_comp_atom.", {"comp_id", "atom_id", "?charge"})) {
    const NamePair key(row.str(0), row.str(1));
    if (!component.emplace(key, row.has2(2) ? cif::as_int(row[2]) : kNull).second) repeated.insert(key);
  }
  for (const NamePair& key : repeated) component.erase(key);
  // Drops rows whose charge was null; erase returns the next iterator, so only kept entries
  // advance the loop.
  for (auto it = component.begin(); it != component.end();)
    it = it->second == kNull ? component.erase(it) : std::next(it);
  // Without atom sites, as a single value or a loop, the component charges themselves are the
  // output, each marked with number kComponentAtom.
  if (!block.find_loop("_atom_site.id") && !block.find_value("_atom_site.id")) {
    for (const auto& [names, charge] : component) {
      GemmiAtom a;
      a.number = kComponentAtom;
      a.residue = names.first;
      a.name = names.second;
      a.charge = charge;
      out.push_back(a);
    }
    return;
  }
  // A null charge column reads as 0 in gemmi's structure: the nulls are
  // given a value no file states first.
  cif::Column column = block.find_values("_atom_site.pdbx_formal_charge");
  // Done before the structure is built so that each null site carries kNull as its charge instead
  // of 0.
  for (std::string& v : column)
    if (cif::is_null(v)) v = std::to_string(kNull);
  const bool hasColumn = static_cast<bool>(column);
  gemmi::Structure st = gemmi::make_structure_from_block(block);
  if (st.models.empty()) return;
  // First pass: the (residue, atom name) pairs that some site of model 0 states a charge for. With
  // record N at 1, a site N of 1 in one residue and ? in another, the second N gets 0, not 1.
  std::set<NamePair> siteStated;
  for (const gemmi::Chain& chain : st.models[0].chains)
    for (const gemmi::Residue& res : chain.residues)
      for (const gemmi::Atom& atom : res.atoms)
        if (hasColumn && atom.charge != kNull) siteStated.emplace(res.name, atom.name);
  for (const gemmi::Chain& chain : st.models[0].chains)
    for (const gemmi::Residue& res : chain.residues)
      for (const gemmi::Atom& atom : res.atoms) {
        // Only sites without an alternate location or with A are kept.
        if (atom.altloc != '\0' && atom.altloc != 'A') continue;
        GemmiAtom a = Copy(chain, res, atom);
        if (!hasColumn || atom.charge == kNull) {
          const NamePair key(res.name, atom.name);
          const auto found = component.find(key);
          // A site with no stated charge and no record charge is left out.
          if (found == component.end()) continue;
          a.charge = siteStated.count(key) != 0 ? 0 : found->second;
        }
        out.push_back(a);
      }
}

}  // namespace

bool GemmiStatedCharges(const std::string& path, const std::string* text, std::vector<GemmiAtom>& out,
                        std::string& error) {
  try {
    // Only the first block is read; with no blocks the call still returns true and adds nothing.
    gemmi::cif::Document doc = text ? gemmi::cif::read_string(*text) : gemmi::cif::read(gemmi::MaybeGzipped(path));
    if (!doc.blocks.empty()) StatedChargesOfBlock(doc.blocks[0], out);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

bool GemmiReadStructure(const std::string& path, GemmiStructure& out, std::string& error) {
  try {
    gemmi::Structure st = gemmi::read_structure_gz(path);
    // Every model and alternate location is copied, in chain, residue and atom order.
    for (const gemmi::Model& model : st.models) {
      out.models.emplace_back();
      for (const gemmi::Chain& chain : model.chains)
        for (const gemmi::Residue& res : chain.residues)
          for (const gemmi::Atom& atom : res.atoms) out.models.back().push_back(Copy(chain, res, atom));
    }
    if (st.models.empty()) return true;
    for (const gemmi::Connection& conn : st.connections) {
      const gemmi::CRA a = st.models[0].find_cra(conn.partner1, true);
      const gemmi::CRA b = st.models[0].find_cra(conn.partner2, true);
      // Connections with a partner not found in the first model are dropped.
      if (!a.atom || !b.atom) continue;
      GemmiConnection c;
      c.type = static_cast<int>(conn.type);
      c.partner[0] = Copy(*a.chain, *a.residue, *a.atom);
      c.partner[1] = Copy(*b.chain, *b.residue, *b.atom);
      out.connections.push_back(c);
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

}  // namespace kxtest
