// gemmi's macromolecular structure and component records, copied out as
// plain data (compiled as C++17 beside cif_document.cpp: see
// mmcif_structure.h).
#include "chem/formats/cif/mmcif_structure.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gemmi/chemcomp.hpp>
#include <gemmi/chemcomp_xyz.hpp>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>
#include <gemmi/resinfo.hpp>

#include "chem/formats/cif/cif_gemmi_parse.h"

namespace KxChem {

namespace {

namespace cif = gemmi::cif;

KxCIFBondType FromGemmi(gemmi::BondType type) {
  switch (type) {
    case gemmi::BondType::Single: return KxCIFBondType::Single;
    case gemmi::BondType::Double: return KxCIFBondType::Double;
    case gemmi::BondType::Triple: return KxCIFBondType::Triple;
    case gemmi::BondType::Aromatic: return KxCIFBondType::Aromatic;
    case gemmi::BondType::Deloc: return KxCIFBondType::Deloc;
    case gemmi::BondType::Metal: return KxCIFBondType::Metal;
    default: return KxCIFBondType::Unspec;
  }
}

// A model name is a number written as text; anything else counts as 0.
int32_t ModelNumber(const std::string& name) {
  char* end = nullptr;
  const long n = std::strtol(name.c_str(), &end, 10);
  if (end == name.c_str() || n < INT32_MIN || n > INT32_MAX) return 0;
  return static_cast<int32_t>(n);
}

// A file without `_atom_site.group_PDB` (gemmi's own writer leaves it out)
// says which residues are HETATM records through their entity: as gemmi's
// PDB writer decides, residues of non-polymer, water and branched entities
// and polymer residues that are no standard monomer.
char HetFlag(const gemmi::Residue& res) {
  if (res.het_flag == 'H' || res.het_flag == 'A') return res.het_flag;
  if (res.entity_type == gemmi::EntityType::NonPolymer || res.entity_type == gemmi::EntityType::Water ||
      res.entity_type == gemmi::EntityType::Branched)
    return 'H';
  return gemmi::find_tabulated_residue(res.name).is_standard() ? 'A' : 'H';
}

// CIF's null values: a chain written as "?" or "." has no id (gemmi reads
// the bare forms as empty already; quoted ones come from older writers). It
// reads as a blank chain column of PDB does, one blank: residues order after
// those of every chain id there, and the file's order comes back.
std::string ChainName(const std::string& name) {
  return name.empty() || name == "?" || name == "." ? std::string(1, ' ') : name;
}

void CopyResidue(const gemmi::Residue& in, KxMMCIFResidue& out) {
  out.name = in.name;
  out.has_number = in.seqid.num.has_value();
  out.number = out.has_number ? static_cast<int32_t>(in.seqid.num.value) : 0;
  out.icode = in.seqid.icode;
  out.has_label_seq = in.label_seq.has_value();
  out.label_seq = out.has_label_seq ? static_cast<int32_t>(in.label_seq.value) : 0;
  out.subchain = in.subchain;
  out.entity_id = in.entity_id;
  out.het_flag = HetFlag(in);
}

// gemmi reads a null pdbx_formal_charge as 0, like a stated 0; a nonzero
// value is always a statement. The stated zeros are given this value, which
// is no charge an atom carries, and read back as stated zeros; a column that
// states it itself keeps its zeros unmarked (they then read as no statement).
constexpr int kStatedZero = -128;

// The leading integer of a charge value as gemmi reads it is 0 (blanks, a
// sign, digits: "0", "+0", "-00").
bool ZeroValue(const std::string& value) {
  size_t i = 0;
  while (i < value.size() && gemmi::is_space(value[i])) ++i;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  bool digit = false;
  for (; i < value.size() && gemmi::is_digit(value[i]); ++i) {
    if (value[i] != '0') return false;
    digit = true;
  }
  return digit;
}

// True when the stated zeros of the atom sites' charge column were marked.
bool MarkStatedZeroCharges(cif::Block& block) {
  cif::Column column = block.find_values("_atom_site.pdbx_formal_charge");
  if (!column) return false;
  bool zeros = false;
  for (const std::string& value : column) {
    if (cif::is_null(value)) continue;
    if (cif::as_int(value, 0) == kStatedZero) return false;
    zeros = zeros || ZeroValue(value);
  }
  if (!zeros) return false;
  for (std::string& value : column)
    if (!cif::is_null(value) && ZeroValue(value)) value = "-128";
  return true;
}

void CopyStructure(const gemmi::Structure& st, KxMMCIFStructure& out, bool zerosMarked) {
  out.name = st.name;
  size_t atoms = 0, residues = 0, chains = 0;
  for (const gemmi::Model& model : st.models)
    for (const gemmi::Chain& chain : model.chains) {
      ++chains;
      residues += chain.residues.size();
      for (const gemmi::Residue& res : chain.residues) atoms += res.atoms.size();
    }
  // Sizes counted from the structure gemmi already holds, not from the text.
  out.models.reserve(st.models.size());
  out.chains.reserve(chains);
  out.residues.reserve(residues);
  out.atoms.reserve(atoms);
  for (const gemmi::Model& model : st.models) {
    KxMMCIFModel m;
    m.number = ModelNumber(model.name);
    m.chain_begin = static_cast<uint32_t>(out.chains.size());
    for (const gemmi::Chain& chain : model.chains) {
      KxMMCIFChain c;
      c.name = ChainName(chain.name);
      c.residue_begin = static_cast<uint32_t>(out.residues.size());
      for (const gemmi::Residue& res : chain.residues) {
        out.residues.emplace_back();
        KxMMCIFResidue& r = out.residues.back();
        CopyResidue(res, r);
        r.atom_begin = static_cast<uint32_t>(out.atoms.size());
        for (const gemmi::Atom& atom : res.atoms) {
          out.atoms.emplace_back();
          KxMMCIFAtom& a = out.atoms.back();
          a.name = atom.name;
          a.atomic_number = atom.element.atomic_number();
          a.altloc = atom.altloc;
          const bool statedZero = zerosMarked && atom.charge == kStatedZero;
          a.charge_stated = statedZero || atom.charge != 0;
          a.charge = statedZero ? 0 : atom.charge;
          a.serial = atom.serial;
          a.xyz[0] = atom.pos.x;
          a.xyz[1] = atom.pos.y;
          a.xyz[2] = atom.pos.z;
          a.occupancy = atom.occ;
          a.b_iso = atom.b_iso;
          const gemmi::SMat33<float>& u = atom.aniso;
          const float aniso[6] = {u.u11, u.u22, u.u33, u.u12, u.u13, u.u23};
          std::copy(aniso, aniso + 6, a.aniso);
        }
        r.atom_end = static_cast<uint32_t>(out.atoms.size());
      }
      c.residue_end = static_cast<uint32_t>(out.residues.size());
      out.chains.push_back(std::move(c));
    }
    m.chain_end = static_cast<uint32_t>(out.chains.size());
    out.models.push_back(m);
  }
}

void FindPartner(gemmi::Model& model, const gemmi::AtomAddress& address, KxMMCIFPartner& out) {
  const gemmi::CRA cra = model.find_cra(address, true);
  if (!cra.residue || !cra.chain) return;
  out.found = true;
  out.chain = ChainName(cra.chain->name);
  CopyResidue(*cra.residue, out.residue);
  if (cra.atom) {
    out.has_atom = true;
    out.atom_name = cra.atom->name;
    if (cra.atom->altloc) out.altloc = cra.atom->altloc;
  }
}

// The bond orders the connections state (pdbx_value_order), by id.
std::unordered_map<std::string, uint8_t> ConnectionOrders(cif::Block& block) {
  std::unordered_map<std::string, uint8_t> out;
  for (const auto row : block.find("_struct_conn.", {"id", "pdbx_value_order"})) {
    const std::string word = cif::as_string(row[1]);
    const uint8_t order = gemmi::iequal(word, "sing")   ? 1
                          : gemmi::iequal(word, "doub") ? 2
                          : gemmi::iequal(word, "trip") ? 3
                          : gemmi::iequal(word, "quad") ? 4
                                                        : 0;
    if (order != 0) out.emplace(cif::as_string(row[0]), order);
  }
  return out;
}

void CopyConnections(gemmi::Structure& st, cif::Block& block, KxMMCIFStructure& out) {
  if (st.models.empty()) return;
  const std::unordered_map<std::string, uint8_t> orders = ConnectionOrders(block);
  gemmi::Model& first = st.models.front();
  out.connections.reserve(st.connections.size());
  // Each lookup walks a chain's residues: a hostile block of many models
  // and many connections stops here, its later models then bonded from
  // their coordinates alone. Real ensembles (tens of models, tens of
  // connections) stay far below.
  constexpr size_t kMaxLaterLookups = 2'000'000;
  const bool laterModels = (st.models.size() - 1) * st.connections.size() <= kMaxLaterLookups;
  for (const gemmi::Connection& conn : st.connections) {
    out.connections.emplace_back();
    KxMMCIFConnection& c = out.connections.back();
    c.name = conn.name;
    if (const auto found = orders.find(conn.name); found != orders.end()) c.order = found->second;
    switch (conn.type) {
      case gemmi::Connection::Covale: c.type = KxMMCIFConnType::Covale; break;
      case gemmi::Connection::Disulf: c.type = KxMMCIFConnType::Disulf; break;
      case gemmi::Connection::Hydrog: c.type = KxMMCIFConnType::Hydrog; break;
      case gemmi::Connection::MetalC: c.type = KxMMCIFConnType::MetalC; break;
      default: c.type = KxMMCIFConnType::Unknown; break;
    }
    FindPartner(first, conn.partner1, c.partner[0]);
    FindPartner(first, conn.partner2, c.partner[1]);
    if (!laterModels) continue;
    c.later.resize(st.models.size() - 1);
    for (size_t m = 1; m < st.models.size(); ++m) {
      FindPartner(st.models[m], conn.partner1, c.later[m - 1][0]);
      FindPartner(st.models[m], conn.partner2, c.later[m - 1][1]);
    }
  }
}

// The items that gemmi's structure and component conversions read as
// integers. Its conversion adds the digits up in an int without a check, so
// ten digits overflow it (undefined behaviour; a wrapped value where it
// happens to survive), and a charge goes on into a signed char.
struct IntegerItem {
  std::string_view tag;  // lower case: tags compare without case, as gemmi does
  int64_t low, high;
};
constexpr int64_t kIntLow = INT32_MIN, kIntHigh = INT32_MAX;
constexpr IntegerItem kIntegerItems[] = {
    {"_atom_site.id", kIntLow, kIntHigh},
    {"_atom_site.label_seq_id", kIntLow, kIntHigh},
    {"_atom_site.auth_seq_id", kIntLow, kIntHigh},
    {"_atom_site.pdbx_formal_charge", -128, 127},
    {"_struct_conf.beg_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_conf.end_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_conf.pdbx_pdb_helix_class", kIntLow, kIntHigh},
    {"_struct_conf.pdbx_pdb_helix_length", kIntLow, kIntHigh},
    {"_struct_sheet_range.beg_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_sheet_range.end_auth_seq_id", kIntLow, kIntHigh},
    {"_pdbx_struct_sheet_hbond.range_1_auth_seq_id", kIntLow, kIntHigh},
    {"_pdbx_struct_sheet_hbond.range_2_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_conn.ptnr1_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_conn.ptnr2_auth_seq_id", kIntLow, kIntHigh},
    {"_struct_conn.ptnr1_label_seq_id", kIntLow, kIntHigh},
    {"_struct_conn.ptnr2_label_seq_id", kIntLow, kIntHigh},
    {"_pdbx_struct_assembly.oligomeric_count", kIntLow, kIntHigh},
    {"_pdbx_sifts_xref_db.seq_id", kIntLow, kIntHigh},
    {"_pdbx_sifts_xref_db.unp_num", kIntLow, kIntHigh},
    {"_refine.ls_number_reflns_obs", kIntLow, kIntHigh},
    {"_exptl.crystals_number", kIntLow, kIntHigh},
    {"_reflns.number_obs", kIntLow, kIntHigh},
    {"_software.pdbx_ordinal", kIntLow, kIntHigh},
    {"_entity_poly_seq.num", kIntLow, kIntHigh},
    {"_struct_ref_seq.seq_align_beg", kIntLow, kIntHigh},
    {"_struct_ref_seq.seq_align_end", kIntLow, kIntHigh},
    {"_struct_ref_seq.db_align_beg", kIntLow, kIntHigh},
    {"_struct_ref_seq.db_align_end", kIntLow, kIntHigh},
    {"_struct_ref_seq.pdbx_auth_seq_align_beg", kIntLow, kIntHigh},
    {"_struct_ref_seq.pdbx_auth_seq_align_end", kIntLow, kIntHigh},
    {"_struct_mon_prot_cis.auth_seq_id", kIntLow, kIntHigh},
    {"_chem_comp_tor.period", kIntLow, kIntHigh},
};

const IntegerItem* FindIntegerItem(const std::string& tag) {
  for (const IntegerItem& item : kIntegerItems) {
    const size_t n = item.tag.size();
    if (tag.size() != n) continue;
    size_t i = 0;
    while (i < n && gemmi::lower(tag[i]) == item.tag[i]) ++i;
    if (i == n) return &item;
  }
  return nullptr;
}

// The leading integer of `value` as gemmi's conversion reads it (blanks, a
// sign, digits; what follows is the conversion's own business), in
// [low, high]. A value without digits (a null, quoted text) passes.
bool LeadingIntegerFits(const std::string& value, int64_t low, int64_t high) {
  // Nine digits and a sign fit every range but a charge's.
  if (value.size() <= 9 && high >= kIntHigh && low <= kIntLow) return true;
  size_t i = 0;
  while (i < value.size() && gemmi::is_space(value[i])) ++i;
  const bool negative = i < value.size() && value[i] == '-';
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  int64_t n = 0;
  for (; i < value.size() && gemmi::is_digit(value[i]); ++i) {
    n = n * 10 + (value[i] - '0');
    if (n > kIntHigh + 1) return false;
  }
  if (negative) n = -n;
  return n >= low && n <= high;
}

// gemmi keeps a residue number of -999 as its mark for "no number": the
// serials of the atom sites whose author number is -999, to tell those
// residues from the ones without a number. Empty in nearly every block.
std::vector<int> SerialsNumberedM999(cif::Block& block) {
  std::vector<int> serials;
  cif::Column numbers = block.find_values("_atom_site.auth_seq_id");
  bool any = false;
  for (const std::string& v : numbers) any = any || (v.size() >= 4 && v.compare(0, 4, "-999") == 0);
  if (!any) return serials;
  for (auto row : block.find("_atom_site.", {"id", "auth_seq_id"})) {
    const std::string& v = row[1];
    const size_t digits = v.size() > 4 && v.back() >= 'A' ? v.size() - 1 : v.size();
    if (digits == 4 && v.compare(0, 4, "-999") == 0) serials.push_back(gemmi::string_to_int(row[0], false));
  }
  std::sort(serials.begin(), serials.end());
  return serials;
}

// The residues that gemmi left without a number because theirs is -999.
void RestoreNumbersM999(const std::vector<int>& serials, KxMMCIFStructure& out) {
  if (serials.empty()) return;
  for (KxMMCIFResidue& r : out.residues) {
    if (r.has_number) continue;
    for (uint32_t a = r.atom_begin; a < r.atom_end; ++a)
      if (std::binary_search(serials.begin(), serials.end(), out.atoms[a].serial)) {
        r.has_number = true;
        r.number = -999;
        break;
      }
  }
}

// Twin of a component bond for deuterated forms of its hydrogen.
void AddDeuteriumTwin(KxCIFChemComp& comp) {
  KxCIFChemCompBond twin = comp.bonds.back();
  if (!twin.atom1.empty() && twin.atom1[0] == 'H') twin.atom1[0] = 'D';
  else if (!twin.atom2.empty() && twin.atom2[0] == 'H') twin.atom2[0] = 'D';
  else return;
  comp.bonds.push_back(std::move(twin));
}

// Bond rows of one component that name a pair of atoms already bonded
// (either way round): one bond between two atoms, and a word for the
// block. The first row of a pair stands.
class RepeatedBonds {
 public:
  // False for a row whose pair an earlier row of the component named.
  bool First(const std::string& atom1, const std::string& atom2) {
    key_.assign(atom1 < atom2 ? atom1 : atom2).push_back('\0');
    key_.append(atom1 < atom2 ? atom2 : atom1);
    if (seen_.insert(key_).second) return true;
    if (repeats_++ == 0) {
      first1_ = atom1;
      first2_ = atom2;
    }
    return false;
  }
  // The warning for component `comp` of block `block`, when a row repeated.
  void Report(const std::string& block, const std::string& comp) const {
    if (repeats_ == 0) return;
    KxMMCIFWarning("CIF block " + block + ": component " + comp + " states the bond between " + first1_ + " and " +
                   first2_ + " more than once" +
                   (repeats_ > 1 ? " (" + std::to_string(repeats_) + " repeated bond rows)" : std::string()) +
                   "; each pair of atoms is read as one bond");
  }

 private:
  std::unordered_set<std::string> seen_;
  std::string key_, first1_, first2_;
  size_t repeats_ = 0;
};

// A value of _chem_comp_atom.charge that is a formal charge: a whole number
// an atom can carry.
bool StatedFormalCharge(float charge) {
  return std::isfinite(charge) && charge == std::trunc(charge) && std::fabs(charge) <= 16.0f;
}

// 'R' or 'S' of a pdbx_stereo_config value, else 0 ("N", null).
char StereoLabel(const std::string& value) {
  const char c = value.size() == 1 ? gemmi::alpha_up(value[0]) : '\0';
  return c == 'R' || c == 'S' ? c : '\0';
}

// The component records of the first block's own _chem_comp_atom and
// _chem_comp_bond loops; true when at least one was made. Bond rows are
// indexed by comp_id once, so that files with many records stay linear.
bool KxReadMMCIFChemComps(cif::Document& doc, std::vector<KxCIFChemComp>& comps) {
  const size_t before = comps.size();
  if (doc.blocks.empty()) return false;
  cif::Block& block = doc.blocks.front();
  cif::Table atoms = block.find("_chem_comp_atom.", {"comp_id", "atom_id", "type_symbol", "?type_energy", "?charge",
                                                     "?partial_charge", "?alt_atom_id", "?pdbx_stereo_config"});
  if (!atoms.ok() || atoms.length() == 0) return false;
  cif::Table bonds = block.find("_chem_comp_bond.", {"comp_id", "atom_id_1", "atom_id_2", "value_order",
                                                     "pdbx_aromatic_flag", "pdbx_stereo_config"});
  std::vector<std::string> bondComp;
  std::unordered_map<std::string_view, std::vector<size_t>> bondRows;
  if (bonds.ok()) {
    bondComp.reserve(bonds.length());
    for (size_t i = 0; i < bonds.length(); ++i) bondComp.push_back(bonds[i].str(0));
    for (size_t i = 0; i < bondComp.size(); ++i) bondRows[bondComp[i]].push_back(i);
  }
  static const std::string kNull = ".";
  // A comp_id met again after another one starts a second record; its bonds
  // are already on the first record of the name, and applying them twice
  // makes nothing new, so they are not copied again (a file alternating two
  // ids would otherwise hold rows times bonds).
  std::unordered_map<std::string, bool> named;
  for (auto row : atoms) {
    const std::string compId = row.str(0);
    if (comps.empty() || comps.back().name != compId) {
      comps.emplace_back();
      KxCIFChemComp& comp = comps.back();
      comp.name = compId;
      const bool repeated = !named.emplace(compId, true).second;
      const auto found = repeated ? bondRows.end() : bondRows.find(compId);
      if (found != bondRows.end()) {
        comp.bonds.reserve(found->second.size() + found->second.size() / 2);
        RepeatedBonds repeats;
        for (size_t i : found->second) {
          cif::Table::Row b = bonds[i];
          KxCIFChemCompBond bond;
          bond.atom1 = b.str(1);
          bond.atom2 = b.str(2);
          if (!repeats.First(bond.atom1, bond.atom2)) continue;
          bond.type = FromGemmi(gemmi::bond_type_from_string(b[3]));
          const std::string flag = b.str(4);
          bond.aromatic = !flag.empty() && flag[0] == 'Y';
          comp.bonds.push_back(std::move(bond));
          AddDeuteriumTwin(comp);
        }
        repeats.Report(block.name, compId);
      }
    }
    KxCIFChemCompAtom atom;
    atom.id = row.str(1);
    if (row.has(6)) atom.alt_id = row.str(6);
    atom.atomic_number = gemmi::Element(row.str(2)).atomic_number();
    if (row.has(3)) atom.energy_type = row.str(3);
    const std::string* charge = &kNull;
    const bool chargeValue = row.has(4) && !cif::is_null(row[4]);
    if (chargeValue) charge = &row[4];
    else if (row.has(5)) charge = &row[5];
    atom.charge = static_cast<float>(cif::as_number(*charge, 0.0));
    atom.charge_stated = chargeValue && StatedFormalCharge(atom.charge);
    if (row.has(7)) atom.stereo = StereoLabel(row[7]);
    comps.back().atoms.push_back(std::move(atom));
  }
  return comps.size() > before;
}

// Coordinates of the component atoms, from the first column set that has a
// value, as gemmi's own component structure takes them.
void ReadChemCompCoordinates(cif::Block& block, KxCIFChemComp& comp) {
  static const char* const kSets[3][4] = {
      {"_chem_comp_atom.x", "x", "y", "z"},
      {"_chem_comp_atom.model_Cartn_x", "model_Cartn_x", "model_Cartn_y", "model_Cartn_z"},
      {"_chem_comp_atom.pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal",
       "pdbx_model_Cartn_z_ideal"},
  };
  for (const auto& set : kSets) {
    if (!block.has_any_value(set[0])) continue;
    cif::Table table = block.find("_chem_comp_atom.", {"atom_id", "type_symbol", set[1], set[2], set[3]});
    if (!table.ok() || table.length() != comp.atoms.size()) return;
    comp.has_coordinates = true;
    for (size_t i = 0; i < table.length(); ++i) {
      cif::Table::Row row = table[i];
      for (int k = 0; k < 3; ++k) comp.atoms[i].xyz[k] = cif::as_number(row[2 + k]);
    }
    return;
  }
}

// Runs `read`, turning whatever gemmi throws into `fault` and `error`:
// false then, else true.
template <class Read>
bool Guarded(KxCIFParseFault& fault, std::string& error, Read&& read) {
  fault = KxCIFParseFault::None;
  try {
    read();
    return true;
  } catch (const tao::pegtl::parse_error& e) {
    fault = KxCIFParseFault::Syntax;
    error = e.what();
  } catch (const std::exception& e) {
    fault = KxCIFParseFault::Content;
    error = e.what();
  } catch (...) {
    fault = KxCIFParseFault::Content;
    error = "unknown error";
  }
  return false;
}

}  // namespace

void cif_parse::KxClearOutOfRangeCIFIntegers(gemmi::cif::Block& block, bool warn) {
  const auto check = [&block, warn](const std::string& tag, std::string* values, size_t count, size_t stride) {
    const IntegerItem* item = FindIntegerItem(tag);
    if (!item) return;
    size_t cleared = 0;
    for (size_t i = 0; i < count; ++i) {
      std::string& value = values[i * stride];
      if (LeadingIntegerFits(value, item->low, item->high)) continue;
      value = "?";
      ++cleared;
    }
    if (cleared != 0 && warn)
      KxMMCIFWarning("MMCIF block " + block.name + ": " + std::to_string(cleared) + " value" +
                     (cleared == 1 ? "" : "s") + " of " + tag + " beyond its range read as absent");
  };
  for (cif::Item& item : block.items) {
    if (item.type == cif::ItemType::Pair) {
      check(item.pair[0], &item.pair[1], 1, 1);
    } else if (item.type == cif::ItemType::Loop) {
      cif::Loop& loop = item.loop;
      const size_t width = loop.tags.size();
      if (width == 0 || loop.values.empty()) continue;
      const size_t rows = loop.values.size() / width;
      for (size_t k = 0; k < width; ++k) check(loop.tags[k], loop.values.data() + k, rows, width);
    }
  }
}

const char* KxCIFBondTypeWord(KxCIFBondType type) {
  static const char* const kWords[] = {".", "sing", "doub", "trip", "arom", "delo", "metal"};
  const auto i = static_cast<size_t>(type);
  return i < sizeof kWords / sizeof kWords[0] ? kWords[i] : ".";
}

bool KxParseMMCIFBlock(const std::string& text, KxMMCIFStructure& structure, std::vector<KxCIFChemComp>& comps,
                       KxCIFParseFault& fault, std::string& error) {
  return Guarded(fault, error, [&] {
    cif::Document doc = cif_parse::ReadMemory(text.data(), text.size(), "string");
    if (doc.blocks.empty()) return;
    cif::Block& block = doc.blocks.front();
    cif_parse::KxClearOutOfRangeCIFIntegers(block);
    KxReadMMCIFChemComps(doc, comps);
    const std::vector<int> m999 = SerialsNumberedM999(block);
    const bool zerosMarked = MarkStatedZeroCharges(block);
    gemmi::Structure st = gemmi::make_structure_from_block(block);
    CopyStructure(st, structure, zerosMarked);
    RestoreNumbersM999(m999, structure);
    CopyConnections(st, block, structure);
  });
}

KxChemCompParse KxParseChemCompBlock(const std::string& text, KxCIFChemComp& comp, KxCIFParseFault& fault,
                                     std::string& error, KxCIFTextBlock* items) {
  bool isChemComp = true;
  const bool ok = Guarded(fault, error, [&] {
    cif::Document doc = cif_parse::ReadMemory(text.data(), text.size(), "string");
    if (gemmi::check_chemcomp_block_number(doc) != 0) {
      isChemComp = false;
      return;
    }
    cif::Block& block = doc.blocks.front();
    cif_parse::KxClearOutOfRangeCIFIntegers(block);
    const gemmi::ChemComp cc = gemmi::make_chemcomp_from_block(block);
    // gemmi names the record after the block, which holds the molecule's
    // title; the residue name is the component's own id.
    const std::string* id = block.find_value("_chem_comp.id");
    comp.title = cc.name;
    comp.name = id != nullptr && !cif::is_null(*id) ? cif::as_string(*id) : cc.name;
    if (const std::string* type = block.find_value("_chem_comp.type")) comp.type = cif::as_string(*type);
    comp.atoms.resize(cc.atoms.size());
    for (size_t i = 0; i < cc.atoms.size(); ++i) {
      const gemmi::ChemComp::Atom& in = cc.atoms[i];
      KxCIFChemCompAtom& atom = comp.atoms[i];
      atom.id = in.id;
      atom.atomic_number = in.el.atomic_number();
      atom.charge = in.charge;
      atom.energy_type = in.chem_type;
    }
    // gemmi's component record keeps no alternative ids: they come from the
    // same loop, row for row.
    cif::Table alt = block.find("_chem_comp_atom.", {"atom_id", "type_symbol", "alt_atom_id"});
    if (alt.ok() && alt.length() == comp.atoms.size())
      for (size_t i = 0; i < alt.length(); ++i) comp.atoms[i].alt_id = alt[i].str(2);
    // Nor which charges its charge column states, nor its stereo labels.
    cif::Table stated = block.find("_chem_comp_atom.", {"atom_id", "type_symbol", "?charge", "?pdbx_stereo_config"});
    if (stated.ok() && stated.length() == comp.atoms.size())
      for (size_t i = 0; i < stated.length(); ++i) {
        cif::Table::Row row = stated[i];
        KxCIFChemCompAtom& atom = comp.atoms[i];
        atom.charge_stated = row.has2(2) && StatedFormalCharge(atom.charge);
        if (row.has(3)) atom.stereo = StereoLabel(row[3]);
      }
    ReadChemCompCoordinates(block, comp);
    comp.bonds.reserve(cc.rt.bonds.size());
    RepeatedBonds repeats;
    for (const gemmi::Restraints::Bond& b : cc.rt.bonds)
      if (repeats.First(b.id1.atom, b.id2.atom))
        comp.bonds.push_back({b.id1.atom, b.id2.atom, FromGemmi(b.type), b.aromatic, 0.0});
    repeats.Report(block.name, comp.name);
    if (items) cif_parse::ToTextBlock(block, *items);
  });
  if (!ok) return KxChemCompParse::Failed;
  return isChemComp ? KxChemCompParse::Ok : KxChemCompParse::NotChemComp;
}

}  // namespace KxChem
