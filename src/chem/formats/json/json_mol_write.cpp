// The JSON molecule writer: one compact document per molecule.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/json/json_mol.h"
#include "chem/formats/json/json_mol_internal.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_counts.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/stereo_3d.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/styles/style_json.h"
#include "chem/styles/style_list.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxJSONWriter;
using namespace json_mol;
namespace JF = KxOFlavor::JSON;

namespace {

// Serializes one molecule, or one multi-conformer molecule, as a single JSON object, with flavor
// bits choosing which sections appear. DocWriter holds the per-document state, and its calls must
// run in order: Head sizes the atomNum_ and bondNum_ maps, Graph fills them and atoms_ while
// writing "atoms" and "bonds", and Conf or MCConfs then use them for coordinate rows and group
// members, before Tail adds SD data, generic data and styles. Atoms and bonds are written against
// "defaults" objects holding the majority values, so each item carries only its deviations.
// Out-of-range values are clamped with a warning, and coordinates that are not finite are written
// as 0 and reported once after the object closes.
[[gnu::cold]] void ClampedOut(const char* array, unsigned index, const char* member, int value) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has an invalid value, using %d instead", array,
                          static_cast<int>(index), member, value);
}

void Key(KxJSONWriter& w, const char* key) { w.Key(key); }

void String(KxJSONWriter& w, const std::string& text) {
  // The explicit length means no strlen is needed and the whole std::string is written, embedded
  // NUL bytes included.
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// A title, name or SD text, escaped under the markup flavor bit.
void Text(KxJSONWriter& w, std::string_view text, unsigned flavor) {
  // The copy and escape are skipped when the flavor bit is off or the text has no angle bracket;
  // for example "A<B" with EscapeMarkup set goes through KxJSONEscape.
  if (!(flavor & JF::EscapeMarkup) || text.find_first_of("<>") == std::string_view::npos) {
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return;
  }
  std::string escaped(text);
  KxSystem::KxJSONEscape(escaped);
  String(w, escaped);
}

// Writes a one-character JSON string; used for the insertion code and the alternate location.
void OneChar(KxJSONWriter& w, char c) { w.String(&c, 1); }

// Coordinates, occupancy and B-factor all pass through this rounding to kCoordScale.
void Rounded(KxJSONWriter& w, double x) { w.Double(KxSystem::KxRoundToScale(x, kCoordScale)); }

// The initial values are what the document implies when "atomdefaults" is absent, because Atoms
// writes only the members that differ from them.
struct AtomMajority {
  unsigned imphcount = 0;
  bool chiral = false;
};

// As for atoms: order 1 and false flags are implied when "bonddefaults" is absent.
struct BondMajority {
  unsigned order = 1;
  bool ring = false;
  bool aromatic = false;
  bool chiral = false;
};

// Sorting by index makes the output order independent of the order in which an iterator yields
// atoms.
bool ByIdx(const KxAtomBase* a, const KxAtomBase* b) { return a->GetIdx() < b->GetIdx(); }

// The stored tetrahedral stereo against the neighbours in increasing index
// order; 0 when none is stored.
unsigned GetAtomStereo(const KxAtomBase& atom, std::vector<KxAtomBase*>& nbrs) {
  if (!atom.HasStereoSpecified(KxAtomStereoTag)) return 0;
  // nbrs is a buffer reused across atoms, so it is cleared on each call.
  nbrs.clear();
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) nbrs.push_back(it->CurrentPtr());
  std::sort(nbrs.begin(), nbrs.end(), ByIdx);
  return atom.GetStereo(nbrs, KxAtomStereoTag);
}

unsigned GetBondStereo(const KxBondBase& bond) {
  // An int stored under kBondMarkTag takes precedence and is returned even when no bond stereo is
  // specified.
  if (const int* mark = KxSystem::KxFindDataValue<int>(bond, kBondMarkTag)) return static_cast<unsigned>(*mark);
  if (!bond.HasStereoSpecified(KxBondStereoTag)) return 0;
  // Each end gets a reference neighbour from BondReference, given that end atom and the opposite
  // atom; if either end has none, the bond is written without stereo.
  std::vector<KxAtomBase*> refs{BondReference(*bond.GetBgn(), bond.GetEnd()), BondReference(*bond.GetEnd(), bond.GetBgn())};
  if (!refs[0] || !refs[1]) return 0;
  return bond.GetStereo(refs, KxBondStereoTag);
}

// Writes the members of one JSON object. Callers run Head, Graph, then Conf or MCConfs, then Tail,
// and finally WarnNonFinite once the object is closed.
class DocWriter {
 public:
  DocWriter(KxJSONWriter& w, const KxMolBase& mol, unsigned flavor) : w_(w), mol_(mol), flavor_(flavor) {}

  void Head(const char* title);
  void Graph();
  void Conf();
  void MCConfs(const KxMCMolBase& mc);
  void Tail();
  // Warns once when a coordinate that is not finite was written as 0.
  void WarnNonFinite() const;

 private:
  void Perceived();
  void Atoms();
  void Atom(const KxAtomBase& atom, unsigned n, const AtomMajority& d);
  void Residue(const KxResidue& r);
  void Bonds();
  bool Coords(const KxMolBase& source, unsigned dim);
  void Groups(const KxMolBase& object);
  void SDData(const KxBase& object);

  KxJSONWriter& w_;
  const KxMolBase& mol_;
  const unsigned flavor_;
  // The atoms sorted by index; this is the order of both the "atoms" array and the "coords" rows.
  std::vector<KxAtomBase*> atoms_;
  // Maps an atom index to its position in "atoms"; sized in Head to GetMaxAtomIdx and left at 0
  // for atoms that are never written.
  std::vector<unsigned> atomNum_;
  // Maps a bond index to its position in "bonds", so that groups can refer to bonds by array
  // position.
  std::vector<unsigned> bondNum_;
  // The distinct residues, each mapped to its position in the "residues" array; the map both
  // removes duplicates and fixes the order.
  std::map<KxResidue, unsigned> residues_;
  std::vector<KxAtomBase*> nbrs_;
  // Scratch buffer for GetCoords, holding three floats per atom index.
  std::vector<float> coords_;
  // Set by KxFiniteCoordinate when any coordinate is replaced; read only by WarnNonFinite.
  bool nonFinite_ = false;
};

void DocWriter::WarnNonFinite() const {
  if (nonFinite_) KxWarnNonFiniteCoordinates(mol_);
}

void DocWriter::Head(const char* title) {
  Key(w_, "type");
  w_.String("mol");
  Key(w_, "version");
  w_.String(KxSystem::kKxJSONVersion);
  // A null or empty title is left out.
  if (title && *title) {
    Key(w_, "title");
    Text(w_, title, flavor_);
  }
  if (flavor_ & JF::Smiles) {
    // SMILES is generated from a copy because the perception steps below modify the molecule, and
    // mol_ is const.
    KxGraphMol copy(mol_);
    KxMolBase& m = *copy;
    KxAssignAromaticFlags(m, KxAroModel::Quorvel, true, 0, false);
    KxPerceiveChirality(m, false);
    // Stereo is derived from geometry only for 3D molecules; 2D and 0D molecules keep whatever
    // stereo is stored.
    if (m.GetDimension() == 3) {
      Kx3DToBondStereo(m, nullptr);
      Kx3DToAtomStereo(m);
    }
    // Molecules of 500 or more atoms are written with a different option set.
    const std::string smiles = KxGenerateSmiles(m, m.NumAtoms() < 500 ? 4221u : 4157u);
    if (!smiles.empty()) {
      Key(w_, "smiles");
      String(w_, smiles);
    }
  }
  // The "rxn" key appears only under the Default flavor bit and only for reactions.
  if ((flavor_ & KxOFlavor::Any::Default) && mol_.IsRxn()) {
    Key(w_, "rxn");
    w_.Bool(true);
  }
  // Resetting the maps here is why Head must precede Graph; sizing them to the maximum index lets
  // every live index fit.
  atomNum_.assign(mol_.GetMaxAtomIdx(), 0);
  bondNum_.assign(mol_.GetMaxBondIdx(), 0);
}

void DocWriter::Graph() {
  // Without AtomsBonds, atoms_ stays empty and the number maps stay zero, which is why Coords and
  // Groups are guarded on the same bit.
  if (!(flavor_ & JF::AtomsBonds)) return;
  Perceived();
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms_.push_back(it->CurrentPtr());
  // Atoms must run before Bonds, because bond endpoints are looked up in the atomNum_ map that
  // Atoms fills.
  std::sort(atoms_.begin(), atoms_.end(), ByIdx);
  Atoms();
  Bonds();
}

void DocWriter::Perceived() {
  bool any = false;
  // The "perceived" object is written only when at least one flag listed in kPerceivedNames is
  // set.
  for (const PerceivedName& p : kPerceivedNames) any = any || mol_.HasPerceived(p.bit);
  if (!any) return;
  Key(w_, "perceived");
  w_.StartObject();
  Key(w_, "flags");
  w_.StartArray();
  for (const PerceivedName& p : kPerceivedNames)
    if (mol_.HasPerceived(p.bit)) w_.String(p.name);
  w_.EndArray();
  if (mol_.HasPerceived(0x2)) {
    const unsigned model = KxGetAromaticModel(mol_);
    // The Quorvel model is never written as "aromodel".
    if (model != KxAroModel::Quorvel) {
      // A model without a name is left out: the reader then keeps model 0.
      const char* name = encodeAromodel(model);
      if (std::string_view(name) != "error") {
        Key(w_, "aromodel");
        w_.String(name);
      }
    }
  }
  w_.EndObject();
}

// Only fields that differ from their defaults are written: a space for insertion code and chain,
// "UNL" for the name, and 0 for model, fragment and secondary structure. The residue number is
// always written. Used for "residues" entries and inline on atoms.
void DocWriter::Residue(const KxResidue& r) {
  Key(w_, "resnumber");
  w_.Int(r.residue_number);
  if (r.insertion_code != ' ') {
    Key(w_, "insert");
    OneChar(w_, r.insertion_code);
  }
  if (r.name != "UNL") {
    Key(w_, "resname");
    Text(w_, r.name, flavor_);
  }
  if (r.model_number != 0) {
    Key(w_, "model");
    w_.Int(r.model_number);
  }
  if (r.chain_id != " ") {
    Key(w_, "chain");
    String(w_, r.chain_id);
  }
  if (r.fragment_number != 0) {
    Key(w_, "fragment");
    w_.Int(r.fragment_number);
  }
  if (r.secondary_structure != 0) {
    Key(w_, "secondary");
    w_.Int(r.secondary_structure);
  }
}

void DocWriter::Atoms() {
  // With no atoms, neither the defaults nor the "atoms" key is written.
  if (atoms_.empty()) return;
  // The most common implicit hydrogen count (0-9, the smaller on a tie) and
  // the more common chirality become the defaults.
  std::array<unsigned, kMaxImpH + 1> hcounts{};
  unsigned chiral = 0;
  for (const KxAtomBase* a : atoms_) {
    const unsigned h = a->GetImplicitHCount();
    // Counts above kMaxImpH are not tallied here, though Atom still writes them, clamped.
    if (h <= kMaxImpH) ++hcounts[h];
    if (a->IsChiral()) ++chiral;
  }
  AtomMajority d;
  // max_element returns the first maximum, so a tie goes to the smaller count; for example tallies
  // {2, 3, 3} at 0, 1 and 2 give a default of 1.
  d.imphcount = static_cast<unsigned>(std::max_element(hcounts.begin(), hcounts.end()) - hcounts.begin());
  // Chirality becomes the default when at least half the atoms are chiral; 2 chiral atoms out of 4
  // gives 2 >= 2, so true.
  d.chiral = chiral >= atoms_.size() - chiral;
  if (d.chiral || d.imphcount != 0) {
    Key(w_, "atomdefaults");
    w_.StartObject();
    if (d.chiral) {
      Key(w_, "chiral");
      w_.Bool(true);
    }
    if (d.imphcount != 0) {
      Key(w_, "imphcount");
      w_.Uint(d.imphcount);
    }
    w_.EndObject();
  }

  residues_.clear();
  if (flavor_ & JF::Residues) {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (KxHasResidue(it->Current())) residues_.emplace(KxAtomGetResidue(it->Current()), 0);
    if (!residues_.empty()) {
      Key(w_, "residues");
      w_.StartArray();
      unsigned n = 0;
      for (auto& [r, number] : residues_) {
        // Positions follow the map's KxResidue ordering and are stored back into the map for Atom
        // to look up as "resindex".
        number = n++;
        w_.StartObject();
        Residue(r);
        w_.EndObject();
      }
      w_.EndArray();
    }
  }

  Key(w_, "atoms");
  w_.StartArray();
  for (unsigned n = 0; n < atoms_.size(); ++n) Atom(*atoms_[n], n, d);
  w_.EndArray();
}

void DocWriter::Atom(const KxAtomBase& atom, unsigned n, const AtomMajority& d) {
  // The guard leaves indexes beyond the map unrecorded, so bonds and groups would read them as 0.
  if (atom.GetIdx() < atomNum_.size()) atomNum_[atom.GetIdx()] = n;
  w_.StartObject();
  unsigned z = atom.GetAtomicNum();
  // Carbon is the implied element, so "atno" is omitted for atomic number 6.
  if (z != 6) {
    // The clamped value is also what the R-group test below sees.
    if (z > kMaxAtno) ClampedOut("atoms", n, "atno", static_cast<int>(z = kMaxAtno));
    Key(w_, "atno");
    w_.Uint(z);
  }
  unsigned h = atom.GetImplicitHCount();
  // The raw count is compared before clamping; the default never exceeds kMaxImpH, so an atom
  // above it always differs from the default and is written clamped.
  if (h != d.imphcount) {
    if (h > kMaxImpH) ClampedOut("atoms", n, "imphcount", static_cast<int>(h = kMaxImpH));
    Key(w_, "imphcount");
    w_.Uint(h);
  }
  unsigned iso = atom.GetIsotope();
  if (iso != 0) {
    if (iso > kMaxIsotope) ClampedOut("atoms", n, "isotope", static_cast<int>(iso = kMaxIsotope));
    Key(w_, "isotope");
    w_.Uint(iso);
  }
  int q = atom.GetFormalCharge();
  if (q != 0) {
    // A charge outside plus or minus kMaxCharge is written as the nearest bound, with a warning.
    const int qc = std::clamp(q, -kMaxCharge, kMaxCharge);
    if (qc != q) ClampedOut("atoms", n, "formalcharge", q = qc);
    Key(w_, "formalcharge");
    w_.Int(q);
  }
  if (flavor_ & JF::PartialCharges) {
    const double pq = atom.GetPartialCharge();
    // A partial charge of exactly 0 is omitted even when PartialCharges is set.
    if (pq != 0.0) {
      Key(w_, "partialcharge");
      w_.Double(pq);
    }
  }
  // Written only when the atom disagrees with the default, so the value is always the negation of
  // the default.
  if (atom.IsChiral() != d.chiral) {
    Key(w_, "chiral");
    w_.Bool(!d.chiral);
  }
  if (const unsigned stereo = GetAtomStereo(atom, nbrs_)) {
    // A value without a name is left out (with the codec's warning): the
    // reader refuses the whole document for a stereo name it does not know.
    const std::string name = KxGetAtomStereoName(stereo);
    if (name != "error") {
      Key(w_, "stereo");
      String(w_, name);
    }
  }
  if (flavor_ & JF::AtomNames) {
    const char* name = atom.GetName();
    if (name && *name) {
      Key(w_, "name");
      Text(w_, name, flavor_);
    }
  }
  if (const unsigned map = atom.GetMapIdx()) {
    // A mapped atom with atomic number 0 under RGroups becomes a one-element "rgroup" array; any
    // other mapped atom gets "mapidx".
    if (z == 0 && (flavor_ & JF::RGroups)) {
      Key(w_, "rgroup");
      w_.StartArray();
      w_.Uint(map);
      w_.EndArray();
    } else {
      Key(w_, "mapidx");
      w_.Uint(map);
    }
  }
  if (flavor_ & KxOFlavor::Any::Default) {
    const char* role = encodeRxnRole(atom.GetRxnRole());
    // A null role name or the "error" name is left out.
    if (role && std::string_view(role) != "error") {
      Key(w_, "rxnrole");
      w_.String(role);
    }
  }
  if (flavor_ & JF::Residues) {
    int u[6];
    // "anisou" is written only when the data is present and all six integers can be fetched.
    if (atom.HasData(KxAnisouDataTag) && KxGetAnisouArray(u, atom)) {
      Key(w_, "anisou");
      w_.StartArray();
      for (int v : u) w_.Int(v);
      w_.EndArray();
    }
    if (KxHasResidue(atom)) {
      const KxResidue& r = KxAtomGetResidue(atom);
      const auto found = residues_.find(r);
      // An atom whose residue is not in the collected map gets the residue fields inline instead
      // of a "resindex".
      if (found != residues_.end()) {
        Key(w_, "resindex");
        w_.Uint(found->second);
      } else {
        Residue(r);
      }
      if (r.hetero) {
        Key(w_, "hetero");
        w_.Bool(true);
      }
      // Occupancy 1 and B-factor 20 are the implied values; only others are written, rounded.
      if (r.occupancy != 1.0f) {
        Key(w_, "occupancy");
        Rounded(w_, r.occupancy);
      }
      if (r.bfactor != 20.0f) {
        Key(w_, "bfactor");
        Rounded(w_, r.bfactor);
      }
      if (r.serial_number != 0) {
        Key(w_, "serialnumber");
        w_.Int(r.serial_number);
      }
      if (r.alternate_location != ' ') {
        Key(w_, "alternatelocation");
        OneChar(w_, r.alternate_location);
      }
    }
  }
  if (flavor_ & JF::GenericData)
    KxSystem::KxWriteGenericDataJSON(w_, atom, kAtomReserved, kAtomReservedCount, flavor_);
  w_.EndObject();
}

void DocWriter::Bonds() {
  // With no bonds, neither "bonddefaults" nor "bonds" is written.
  if (mol_.NumBonds() == 0) return;
  std::array<unsigned, kMaxBondOrder + 1> orders{};
  unsigned ring = 0, aromatic = 0, chiral = 0, total = 0;
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol_.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& b = it->Current();
      ++total;
      if (b.GetOrder() <= kMaxBondOrder) ++orders[b.GetOrder()];
      ring += b.IsInRing();
      aromatic += b.IsAromatic();
      chiral += b.IsChiral();
    }
  }
  BondMajority d;
  // A tie goes to the lower order; if most bonds have order 0, the default is 0 and is written
  // because it differs from 1.
  d.order = static_cast<unsigned>(std::max_element(orders.begin(), orders.end()) - orders.begin());
  // As for atoms, each flag becomes the default when at least half the bonds have it.
  d.ring = ring >= total - ring;
  d.aromatic = aromatic >= total - aromatic;
  d.chiral = chiral >= total - chiral;
  if (d.order != 1 || d.ring || d.aromatic || d.chiral) {
    Key(w_, "bonddefaults");
    w_.StartObject();
    if (d.order != 1) {
      Key(w_, "order");
      w_.Int(static_cast<int>(d.order));
    }
    if (d.ring) {
      Key(w_, "ring");
      w_.Bool(true);
    }
    if (d.aromatic) {
      Key(w_, "aromatic");
      w_.Bool(true);
    }
    if (d.chiral) {
      Key(w_, "chiral");
      w_.Bool(true);
    }
    w_.EndObject();
  }

  Key(w_, "bonds");
  w_.StartArray();
  unsigned m = 0;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol_.GetBonds());
  // Bonds are numbered in iterator order, not sorted by index, and that position is what bondNum_
  // records.
  for (; it->IsValid(); it->Next(), ++m) {
    const KxBondBase& b = it->Current();
    if (b.GetIdx() < bondNum_.size()) bondNum_[b.GetIdx()] = m;
    w_.StartObject();
    Key(w_, "atoms");
    w_.StartArray();
    // Endpoints are written as atom positions from atomNum_, not as raw atom indexes.
    w_.Uint(atomNum_[b.GetBgnIdx()]);
    w_.Uint(atomNum_[b.GetEndIdx()]);
    w_.EndArray();
    unsigned order = b.GetOrder();
    if (order != d.order) {
      // The stored order is compared with the default before clamping, as with hydrogen counts.
      if (order > kMaxBondOrder) ClampedOut("bonds", m, "order", static_cast<int>(order = kMaxBondOrder));
      Key(w_, "order");
      w_.Int(static_cast<int>(order));
    }
    if (b.IsInRing() != d.ring) {
      Key(w_, "ring");
      w_.Bool(!d.ring);
    }
    if (b.IsAromatic() != d.aromatic) {
      Key(w_, "aromatic");
      w_.Bool(!d.aromatic);
    }
    if (b.IsChiral() != d.chiral) {
      Key(w_, "chiral");
      w_.Bool(!d.chiral);
    }
    if (const unsigned stereo = GetBondStereo(b)) {
      // As for atoms: an unnamed value is reported and left out.
      const char* name = GetBondStereoName(stereo);
      if (std::string_view(name) != "error") {
        Key(w_, "stereo");
        w_.String(name);
      }
    }
    if (flavor_ & JF::GenericData)
      KxSystem::KxWriteGenericDataJSON(w_, b, kBondReserved, kBondReservedCount, flavor_);
    w_.EndObject();
  }
  w_.EndArray();
}

// "dimension" and "coords" of `source`; false (nothing written) when its
// coordinates cannot be fetched.
bool DocWriter::Coords(const KxMolBase& source, unsigned dim) {
  // The buffer is zeroed and sized to cover every atom index.
  coords_.assign(static_cast<size_t>(source.GetMaxAtomIdx()) * 3, 0.0f);
  if (!source.GetCoords(coords_.data())) return false;
  Key(w_, "dimension");
  w_.Uint(dim);
  Key(w_, "coords");
  w_.StartArray();
  // Iterating atoms_ keeps the coordinate rows aligned with the "atoms" array, and only the first
  // dim components are written, so 2D rows hold two numbers.
  for (const KxAtomBase* a : atoms_) {
    const float* xyz = coords_.data() + static_cast<size_t>(a->GetIdx()) * 3;
    w_.StartArray();
    // A number that is not finite is no JSON number.
    for (unsigned k = 0; k < dim; ++k) Rounded(w_, KxFiniteCoordinate(xyz[k], nonFinite_));
    w_.EndArray();
  }
  w_.EndArray();
  return true;
}

void DocWriter::Groups(const KxMolBase& object) {
  // Without the atoms and bonds the number maps hold only zeros, and groups
  // would point at atom 0.
  if (!(flavor_ & JF::AtomsBonds) || object.NumAtoms() == 0 || object.NumGroups() == 0) return;
  std::vector<const KxGroupBase*> groups;
  {
    const std::unique_ptr<KxIterBase<KxGroupBase>> it(object.GetGroups());
    // A null iterator is tolerated, and groups that are empty or whose type has no name are
    // dropped before anything is written.
    for (; it && it->IsValid(); it->Next()) {
      const KxGroupBase& g = it->Current();
      const char* name = KxGroupTypeName(g.GetGroupType());
      if (!g.IsEmpty() && name && *name) groups.push_back(&g);
    }
  }
  if (groups.empty()) return;
  Key(w_, "groups");
  w_.StartArray();
  for (const KxGroupBase* g : groups) {
    w_.StartObject();
    Key(w_, "gtype");
    w_.String(KxGroupTypeName(g->GetGroupType()));
    if (g->NumAtoms()) {
      Key(w_, "atoms");
      w_.StartArray();
      const std::unique_ptr<KxIterBase<KxAtomBase>> it(g->GetAtoms());
      for (; it->IsValid(); it->Next()) {
        const unsigned idx = it->Current().GetIdx();
        // A member index outside the map is written as 0.
        w_.Uint(idx < atomNum_.size() ? atomNum_[idx] : 0);
      }
      w_.EndArray();
    }
    if (g->NumBonds()) {
      Key(w_, "bonds");
      w_.StartArray();
      const std::unique_ptr<KxIterBase<KxBondBase>> it(g->GetBonds());
      for (; it->IsValid(); it->Next()) {
        const unsigned idx = it->Current().GetIdx();
        w_.Uint(idx < bondNum_.size() ? bondNum_[idx] : 0);
      }
      w_.EndArray();
    }
    w_.EndObject();
  }
  w_.EndArray();
}

void DocWriter::SDData(const KxBase& object) {
  if (!KxHasSDData(object)) return;
  const std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(object));
  // No "sddata" key is written when the iterator is missing or already at its end.
  if (!it || !it->IsValid()) return;
  Key(w_, "sddata");
  w_.StartArray();
  for (; it->IsValid(); it->Next()) {
    const KxSDDataPair& p = it->Current();
    // Each pair is written as a two-element array: tag first, then value.
    w_.StartArray();
    Text(w_, p.tag, flavor_);
    Text(w_, p.value, flavor_);
    w_.EndArray();
  }
  w_.EndArray();
}

void DocWriter::Conf() {
  const unsigned dim = KxGetDimensionFromCoords(mol_);
  // A molecule whose coordinates give fewer than 2 dimensions gets no "conformers" key, and so its
  // groups are not written either.
  if (dim < 2) return;
  Key(w_, "conformers");
  w_.StartArray();
  // A single-conformer molecule writes exactly one conformer, marked active.
  w_.StartObject();
  Key(w_, "active");
  w_.Bool(true);
  // When the coordinates cannot be fetched, only a warning is issued; the conformer object is
  // still written, with its groups.
  if ((flavor_ & JF::AtomsBonds) && (flavor_ & JF::Coords) && !Coords(mol_, dim)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: genConf: could not get coordinates for %s", mol_.GetTitle());
  }
  Groups(mol_);
  w_.EndObject();
  w_.EndArray();
}

void DocWriter::MCConfs(const KxMCMolBase& mc) {
  // With no conformers, neither conformers nor groups are written.
  if (mc.NumConfs() == 0) return;
  const KxConfBase* active = mc.GetActive();
  Key(w_, "conformers");
  w_.StartArray();
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mc.GetConfs());
  for (; it->IsValid(); it->Next()) {
    const KxConfBase& conf = it->Current();
    w_.StartObject();
    // The active conformer is matched by index, not by pointer.
    if (active && conf.GetIdx() == active->GetIdx()) {
      Key(w_, "active");
      w_.Bool(true);
    }
    if (conf.HasTitle()) {
      const char* title = conf.GetTitle();
      if (title && *title) {
        Key(w_, "title");
        Text(w_, title, flavor_);
      }
    }
    if ((flavor_ & JF::AtomsBonds) && (flavor_ & JF::Coords)) {
      const unsigned dim = KxGetDimensionFromCoords(conf);
      // Here a failed coordinate fetch is ignored without a warning, and the dimension is taken
      // per conformer.
      if (dim >= 2) Coords(conf, dim);
    }
    Groups(conf);
    if (flavor_ & JF::GenericData)
      KxSystem::KxWriteGenericDataJSON(w_, conf, kConfReserved, kConfReservedCount, flavor_);
    if (flavor_ & JF::SDData) SDData(conf);
    w_.EndObject();
  }
  w_.EndArray();
}

void DocWriter::Tail() {
  // The whole-molecule sections come after the graph and the conformers.
  if (flavor_ & JF::SDData) SDData(mol_);
  if (flavor_ & JF::GenericData) KxSystem::KxWriteGenericDataJSON(w_, mol_, kMolReserved, kMolReservedCount, flavor_);
  if ((flavor_ & JF::Styles) && KxHasStyles(mol_)) {
    Key(w_, "styles");
    KxWriteStylesJSON(mol_, w_);
  }
}

bool WriteText(kxmolostream& out, const std::string& text) {
  // Empty text counts as failure and nothing is written; otherwise success means the stream
  // accepted every byte.
  if (text.empty()) return false;
  return out.GetStream().write(text) == text.size();
}

}  // namespace

void genMolObject(KxJSONWriter& writer, const KxMolBase& mol, unsigned flavor) {
  DocWriter doc(writer, mol, flavor);
  writer.StartObject();
  doc.Head(mol.GetTitle());
  doc.Graph();
  // Conf needs the atoms_ and atomNum_ that Graph filled.
  doc.Conf();
  doc.Tail();
  writer.EndObject();
  // Called after EndObject, so that a single warning covers every coordinate in the document.
  doc.WarnNonFinite();
}

void genMCMolObject(KxJSONWriter& writer, const KxMCMolBase& mol, unsigned flavor) {
  DocWriter doc(writer, mol, flavor);
  writer.StartObject();
  doc.Head(mol.GetMCMolTitle());
  doc.Graph();
  doc.MCConfs(mol);
  doc.Tail();
  writer.EndObject();
  doc.WarnNonFinite();
}

std::string KxMolToJSONText(const KxMolBase& mol, unsigned flavor) {
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  genMolObject(writer, mol, flavor);
  // The buffer's size is used explicitly when the result is copied into the returned string.
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string KxMCMolToJSONText(const KxMCMolBase& mol, unsigned flavor) {
  rapidjson::StringBuffer buffer;
  KxJSONWriter writer(buffer);
  genMCMolObject(writer, mol, flavor);
  return std::string(buffer.GetString(), buffer.GetSize());
}

bool KxWriteJSONFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor) {
  return WriteText(out, KxMolToJSONText(mol, flavor));
}

bool KxWriteJSONMCMolFile(kxmolostream& out, KxMCMolBase& mol, unsigned int flavor) {
  return WriteText(out, KxMCMolToJSONText(mol, flavor));
}

}  // namespace KxChem
