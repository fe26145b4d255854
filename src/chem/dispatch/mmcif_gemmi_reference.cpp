// gemmi's reading of a structure file, for comparison in the tests.
#include "chem/dispatch/mmcif_gemmi_reference.h"

#include <exception>

#define GEMMI_READ_COOR_IMPLEMENTATION
#include <gemmi/read_coor.hpp>

namespace kxtest {

namespace {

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

}  // namespace

bool GemmiReadStructure(const std::string& path, GemmiStructure& out, std::string& error) {
  try {
    gemmi::Structure st = gemmi::read_structure_gz(path);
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
