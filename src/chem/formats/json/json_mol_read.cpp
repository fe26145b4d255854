// The JSON molecule reader: one document object into a molecule or a
// multi-conformer molecule.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/json/json_mol.h"
#include "chem/formats/json/json_mol_internal.h"
#include "chem/molecule/group.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/stereo_3d.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "chem/streams/tokenizers.h"
#include "chem/styles/style_json.h"
#include "system/error_handler.h"
#include "system/json_data.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxJSONGetArray;
using KxSystem::KxJSONGetBool;
using KxSystem::KxJSONGetDouble;
using KxSystem::KxJSONGetInt;
using KxSystem::KxJSONGetObject;
using KxSystem::KxJSONGetString;
using KxSystem::KxJSONGetUnsigned;
using rapidjson::Value;
using namespace json_mol;

namespace {

// Reports a positional problem and returns false, so a step can end with `return Fail(...)`. The
// format takes the array name and index, plus the member name in the four-argument form.
[[gnu::cold]] bool Fail(const char* format, const char* array, int index) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, format, array, index);
  return false;
}

[[gnu::cold]] bool Fail(const char* format, const char* array, int index, const char* member) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, format, array, index, member);
  return false;
}

// Reports an element member that was replaced by `value`; the read goes on.
[[gnu::cold]] void Clamped(const char* array, int index, const char* member, int value) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has an invalid value, using %d instead", array, index,
                          member, value);
}

// The same for an "atomdefaults" member; `asUnsigned` picks %u for members read as unsigned.
[[gnu::cold]] void ClampedDefault(const char* member, int value, bool asUnsigned) {
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          asUnsigned ? "JSON: %s.%s has an invalid value, using %u instead"
                                     : "JSON: %s.%s has an invalid value, using %d instead",
                          "atomdefaults", member, value);
}

// A single character field of a residue: the first character of the text;
// an empty text leaves the field as it is.
void FirstChar(const std::string& text, char& field) {
  if (!text.empty()) field = text[0];
}

// Built-in defaults: carbon with no charge, isotope, implicit hydrogens or stereo. "atomdefaults"
// replaces single fields, and each atom's own members win over both.
struct AtomDefaults {
  unsigned atno = 6;
  bool chiral = false;
  unsigned isotope = 0;
  int formalcharge = 0;
  double partialcharge = 0.0;
  unsigned imphcount = 0;
  unsigned stereo = 0;
};

// The same for bonds: single, not in a ring, not aromatic or chiral, no stereo; "bonddefaults"
// replaces fields, and a bond's own members win.
struct BondDefaults {
  unsigned order = 1;
  bool ring = false;
  bool aromatic = false;
  bool chiral = false;
  unsigned stereo = 0;
};

// The state of one read.
class DocReader {
 public:
  // Holds references only, so `mol` and `root` must outlive the reader.
  DocReader(KxMolBase& mol, const Value& root) : mol_(mol), root_(root) {}

  // Steps that both forms share, up to the conformers.
  bool ReadGraph();
  // Single-molecule form: coordinates and groups of the applied conformer; call after ReadGraph.
  bool FinalizeConf();
  // Multi-conformer form: one conformer per element of "conformers"; call after ReadGraph.
  bool ParseMCConfs(KxMCMolBase& mc);

 private:
  bool ParseAtomDefaults();
  bool ParseResidues();
  bool ParseAtoms();
  bool ParseAtom(const Value& obj, int i);
  bool ParseAtomResidue(const Value& obj, int i, KxAtomBase& atom);
  bool ParseBondDefaults();
  bool ParseBonds();
  bool ParseBond(const Value& obj, int i);
  bool ParsePerceived();
  void ApplyAtomStereo();
  void ApplyBondStereo();
  // Checks one conformer and fills the coordinate buffer from it; `dim`
  // receives its "dimension".
  bool ReadConfCoords(const Value& conf, int j, unsigned& dim);
  void EnsureDocAtoms();

  KxMolBase& mol_;
  const Value& root_;
  // Atoms in document order. An index in a bond, group or coordinate array is a position in this
  // vector, not an atom index of the molecule.
  std::vector<KxAtomBase*> atoms_;
  std::vector<KxBondBase*> bonds_;
  // Stereo values wait here until every bond exists, because applying them needs the neighbours. 0
  // means none, and the vectors grow only as far as the highest index holding a value.
  std::vector<unsigned> atomStereo_;  // by atom index
  std::vector<unsigned> bondStereo_;  // by bond index
  // Entries of the "residues" array in order; an atom's "resindex" is a position here.
  std::vector<KxResidue> residues_;
  AtomDefaults atomDefaults_;
  BondDefaults bondDefaults_;
  // Three floats per atom index of the molecule, holding the conformer being read; filled in place
  // by ReadConfCoords.
  std::vector<float> coords_;
  // Set once the buffer is zeroed. Later conformers overwrite it without clearing, so one of
  // dimension 2 or more without "coords" reuses what the previous conformer left.
  bool coordsZeroed_ = false;

};

bool DocReader::ParseAtomDefaults() {
  // Every member is optional. A member of the wrong JSON type (the `error` case) refuses the whole
  // document; an out-of-range value is clamped and reported.
  const auto obj = KxJSONGetObject(root_, "atomdefaults", false);
  if (obj.error) return false;
  if (!obj.found) return true;
  const Value& d = *obj.value;
  AtomDefaults& a = atomDefaults_;
  const auto atno = KxJSONGetUnsigned(d, "atno", false);
  if (atno.error) return false;
  if (atno.found) {
    a.atno = atno.value;
    // For example, "atno":200 becomes 119 with a warning.
    if (a.atno > kMaxAtno) ClampedDefault("atno", static_cast<int>(a.atno = kMaxAtno), true);
  }
  const auto chiral = KxJSONGetBool(d, "chiral", false);
  if (chiral.error) return false;
  if (chiral.found) a.chiral = chiral.value;
  const auto isotope = KxJSONGetUnsigned(d, "isotope", false);
  if (isotope.error) return false;
  if (isotope.found) {
    a.isotope = isotope.value;
    if (a.isotope > kMaxIsotope) ClampedDefault("isotope", static_cast<int>(a.isotope = kMaxIsotope), true);
  }
  const auto charge = KxJSONGetInt(d, "formalcharge", false);
  if (charge.error) return false;
  if (charge.found) {
    // The range is -32 to 32, so "formalcharge":-40 becomes -32.
    a.formalcharge = std::clamp(charge.value, -kMaxCharge, kMaxCharge);
    if (a.formalcharge != charge.value) ClampedDefault("formalcharge", a.formalcharge, false);
  }
  const auto partial = KxJSONGetDouble(d, "partialcharge", false);
  if (partial.error) return false;
  if (partial.found) {
    a.partialcharge = std::clamp(partial.value, -kMaxPartialCharge, kMaxPartialCharge);
    if (!(a.partialcharge == partial.value))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s.%s has an invalid value, using %f instead",
                              "atomdefaults", "partialcharge", a.partialcharge);
  }
  const auto imph = KxJSONGetUnsigned(d, "imphcount", false);
  if (imph.error) return false;
  if (imph.found) {
    a.imphcount = imph.value;
    if (a.imphcount > kMaxImpH) ClampedDefault("imphcount", static_cast<int>(a.imphcount = kMaxImpH), true);
  }
  const auto stereo = KxJSONGetString(d, "stereo", false);
  if (stereo.error) return false;
  if (stereo.found) {
    // The lookup has already reported an unknown name; here it refuses the document instead of
    // being clamped.
    a.stereo = KxGetAtomStereoFromName(stereo.value);
    if (a.stereo == kInvalidStereo) return false;
  }
  return true;
}

bool DocReader::ParseResidues() {
  const auto arr = KxJSONGetArray(root_, "residues", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  int i = 0;
  // Each residue starts as the default residue and takes only the members present.
  for (const Value& e : arr.value->GetArray()) {
    if (!e.IsObject()) return Fail("JSON: %s[%d] must be an object", "residues", i);
    KxResidue r = KxGetDefaultResidue();
    const auto resnumber = KxJSONGetInt(e, "resnumber", false);
    const auto insert = KxJSONGetString(e, "insert", false);
    const auto resname = KxJSONGetString(e, "resname", false);
    const auto model = KxJSONGetInt(e, "model", false);
    const auto chain = KxJSONGetString(e, "chain", false);
    const auto fragment = KxJSONGetInt(e, "fragment", false);
    const auto secondary = KxJSONGetInt(e, "secondary", false);
    const auto hetero = KxJSONGetBool(e, "hetero", false);
    const auto occupancy = KxJSONGetDouble(e, "occupancy", false);
    const auto bfactor = KxJSONGetDouble(e, "bfactor", false);
    const auto serial = KxJSONGetInt(e, "serialnumber", false);
    const auto altloc = KxJSONGetString(e, "alternatelocation", false);
    // All members are fetched first, and a wrong type in any of them refuses the document before
    // any field is set.
    if (resnumber.error || insert.error || resname.error || model.error || chain.error || fragment.error ||
        secondary.error || hetero.error || occupancy.error || bfactor.error || serial.error || altloc.error)
      return false;
    if (resnumber.found) r.residue_number = resnumber.value;
    if (insert.found) FirstChar(insert.value, r.insertion_code);
    if (resname.found) r.name = resname.value;
    if (model.found) r.model_number = model.value;
    // Only the first character of the chain is kept, as a string. Empty text gives an empty chain
    // id, whereas insert and alternatelocation keep their defaults on empty text.
    if (chain.found) r.chain_id = chain.value.substr(0, 1);
    if (fragment.found) r.fragment_number = fragment.value;
    if (secondary.found) r.secondary_structure = secondary.value;
    if (hetero.found) r.hetero = hetero.value;
    if (occupancy.found) r.occupancy = static_cast<float>(occupancy.value);
    if (bfactor.found) r.bfactor = static_cast<float>(bfactor.value);
    if (serial.found) r.serial_number = serial.value;
    if (altloc.found) FirstChar(altloc.value, r.alternate_location);
    // Anisotropic data can only be stored on an atom, so here it is reported with the residue's
    // position and dropped.
    if (e.HasMember("anisou"))
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "JSON: Anisou data in residues array ignored (for now), can't attach to atom; member: %d",
                              i);
    residues_.push_back(std::move(r));
    ++i;
  }
  return true;
}

bool DocReader::ParseAtomResidue(const Value& obj, int i, KxAtomBase& atom) {
  // The residue starts from the default one, or from the entry named by "resindex". ParseAtoms
  // reads "residues" before any atom, so the index can be checked here.
  const KxResidue* base = &KxGetDefaultResidue();
  bool mark = false;
  const auto resindex = KxJSONGetUnsigned(obj, "resindex", false);
  if (resindex.error) return false;
  if (resindex.found) {
    // An index at or past the end of "residues" refuses the document.
    if (resindex.value >= residues_.size()) return Fail("JSON: %s[%d] has an invalid residue index", "atoms", i);
    base = &residues_[resindex.value];
    mark = true;
  }
  // Atoms without residue members (most small molecules) cost no copy.
  const auto hetero = KxJSONGetBool(obj, "hetero", false);
  const auto occupancy = KxJSONGetDouble(obj, "occupancy", false);
  const auto bfactor = KxJSONGetDouble(obj, "bfactor", false);
  const auto serial = KxJSONGetInt(obj, "serialnumber", false);
  const auto secondary = KxJSONGetInt(obj, "secondary", false);
  const auto altloc = KxJSONGetString(obj, "alternatelocation", false);
  if (hetero.error || occupancy.error || bfactor.error || serial.error || secondary.error || altloc.error)
    return false;

  // A bad "anisou" is reported and skipped, not a reason to refuse the atom.
  if (const auto member = obj.FindMember("anisou"); member != obj.MemberEnd()) {
    const Value* a = &member->value;
    // Valid only as exactly six ints; the check stops at the first element that is not one.
    bool ok = a->IsArray() && a->Size() == 6;
    for (rapidjson::SizeType k = 0; ok && k < 6; ++k) ok = (*a)[k].IsInt();
    if (ok) {
      int u[6];
      for (int k = 0; k < 6; ++k) u[k] = (*a)[static_cast<rapidjson::SizeType>(k)].GetInt();
      // Each int is cast to uint32_t as it stands, so a negative value wraps around.
      KxSetAnisou(atom, static_cast<uint32_t>(u[0]), static_cast<uint32_t>(u[1]), static_cast<uint32_t>(u[2]),
                  static_cast<uint32_t>(u[3]), static_cast<uint32_t>(u[4]), static_cast<uint32_t>(u[5]));
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "JSON: %s[%d] has invalid anisou value; must be array of six ints", "atoms", i);
    }
  }

  const auto resnumber = KxJSONGetInt(obj, "resnumber", false);
  const auto insert = KxJSONGetString(obj, "insert", false);
  const auto resname = KxJSONGetString(obj, "resname", false);
  const auto model = KxJSONGetInt(obj, "model", false);
  const auto chain = KxJSONGetString(obj, "chain", false);
  const auto fragment = KxJSONGetInt(obj, "fragment", false);
  if (resnumber.error || insert.error || resname.error || model.error || chain.error || fragment.error) return false;

  // `own` is set when the atom carries any residue member itself.
  const bool own = hetero.found || occupancy.found || bfactor.found || serial.found || secondary.found ||
                   altloc.found || resnumber.found || insert.found || resname.found || model.found || chain.found ||
                   fragment.found;
  // With neither an index nor own members, the atom gets no residue at all.
  if (!mark && !own) return true;
  // For example, {"resindex":0,"chain":"B"} copies the first residue and replaces only its chain
  // id.
  KxResidue r = *base;
  if (hetero.found) r.hetero = hetero.value;
  if (occupancy.found) r.occupancy = static_cast<float>(occupancy.value);
  if (bfactor.found) r.bfactor = static_cast<float>(bfactor.value);
  if (serial.found) r.serial_number = serial.value;
  if (secondary.found) r.secondary_structure = secondary.value;
  if (altloc.found) FirstChar(altloc.value, r.alternate_location);
  if (resnumber.found) r.residue_number = resnumber.value;
  if (insert.found) FirstChar(insert.value, r.insertion_code);
  if (resname.found) r.name = resname.value;
  if (model.found) r.model_number = model.value;
  if (chain.found) r.chain_id = chain.value.substr(0, 1);
  if (fragment.found) r.fragment_number = fragment.value;
  return KxAtomSetResidue(atom, r);
}

bool DocReader::ParseAtom(const Value& obj, int i) {
  // Members are read in a fixed order. The first wrong type or refused value returns false and
  // leaves the atoms made so far in the molecule.
  if (!obj.IsObject()) return Fail("JSON: %s[%d] must be an object", "atoms", i);
  const AtomDefaults& d = atomDefaults_;
  const auto atno = KxJSONGetUnsigned(obj, "atno", false);
  if (atno.error) return false;
  unsigned z = atno.found ? atno.value : d.atno;
  if (z > kMaxAtno) Clamped("atoms", i, "atno", static_cast<int>(z = kMaxAtno));
  // The atom is created first because the later members are set on it; a failed creation refuses
  // the document.
  KxAtomBase* atom = mol_.NewAtom(z);
  if (!atom) return false;
  // Pushed at once, so its position in atoms_ equals `i`, its position in the "atoms" array.
  atoms_.push_back(atom);

  const auto isotope = KxJSONGetUnsigned(obj, "isotope", false);
  if (isotope.error) return false;
  unsigned iso = isotope.found ? isotope.value : d.isotope;
  if (iso > kMaxIsotope) Clamped("atoms", i, "isotope", static_cast<int>(iso = kMaxIsotope));
  // An isotope of 0 means none and is not set.
  if (iso) atom->SetIsotope(iso);

  // Stereo and chirality of hydrogens are never read.
  if (z != 1) {
    const auto stereo = KxJSONGetString(obj, "stereo", false);
    if (stereo.error) return false;
    // Hydrogens skip this block, so even an unknown stereo name on one is never looked up.
    const unsigned value = stereo.found ? KxGetAtomStereoFromName(stereo.value) : d.stereo;
    if (value == kInvalidStereo) return false;
    const unsigned idx = atom->GetIdx();
    // Stored by atom index and applied later by ApplyAtomStereo, once bonds give the neighbours.
    if (value) {
      if (atomStereo_.size() <= idx) atomStereo_.resize(idx + 1, 0);
      atomStereo_[idx] = value;
    }
    const auto chiral = KxJSONGetBool(obj, "chiral", false);
    if (chiral.error) return false;
    if (chiral.found ? chiral.value : d.chiral) atom->SetChiral(true);
  }

  const auto imph = KxJSONGetUnsigned(obj, "imphcount", false);
  if (imph.error) return false;
  unsigned h = imph.found ? imph.value : d.imphcount;
  if (h > kMaxImpH) Clamped("atoms", i, "imphcount", static_cast<int>(h = kMaxImpH));
  if (h) atom->SetImplicitHCount(h);

  const auto charge = KxJSONGetInt(obj, "formalcharge", false);
  if (charge.error) return false;
  // The atom's own value, else the default, is clamped: 40 gives 32 with a warning, and a zero
  // charge is not set.
  const int q = charge.found ? charge.value : d.formalcharge;
  const int qc = std::clamp(q, -kMaxCharge, kMaxCharge);
  if (qc != q) Clamped("atoms", i, "formalcharge", qc);
  if (qc) atom->SetFormalCharge(qc);

  const auto partial = KxJSONGetDouble(obj, "partialcharge", false);
  if (partial.error) return false;
  const double pq = partial.found ? partial.value : d.partialcharge;
  const double pqc = std::clamp(pq, -kMaxPartialCharge, kMaxPartialCharge);
  // A NaN fails the equality test but is not reported.
  if (!(pqc == pq) && !std::isnan(pq))
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has an invalid value, using %f instead", "atoms",
                            i, "partialcharge", pqc);
  if (pqc != 0.0) atom->SetPartialCharge(pqc);

  // Members not in kAtomReserved become generic data of the atom; a failure there refuses the
  // document.
  if (!KxSystem::KxReadGenericDataJSON(*atom, obj, kAtomReserved, kAtomReservedCount)) return false;
  if (!ParseAtomResidue(obj, i, *atom)) return false;

  const auto name = KxJSONGetString(obj, "name", false);
  if (name.error) return false;
  if (name.found) atom->SetName(name.value);
  const auto mapidx = KxJSONGetUnsigned(obj, "mapidx", false);
  if (mapidx.error) return false;
  if (mapidx.found) atom->SetMapIdx(mapidx.value);

  const auto rgroup = KxJSONGetArray(obj, "rgroup", false);
  if (rgroup.error) return false;
  // An empty "rgroup" array is ignored; otherwise only its first element counts.
  if (rgroup.found && !rgroup.value->Empty()) {
    const Value& a = *rgroup.value;
    if (a.Size() > 1)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has a multi-value array, reading first element only",
                              "atoms", i, "rgroup");
    if (a[0].IsUint()) {
      if (mapidx.found)
        KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d] has both mapidx and rgroup, ignoring mapidx",
                                "atoms", i);
      // A valid r-group number is stored as the map index and replaces "mapidx" when both are
      // given.
      atom->SetMapIdx(a[0].GetUint());
    } else {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s array value not unsigned, ignored", "atoms", i,
                              "rgroup");
    }
  }

  const auto role = KxJSONGetString(obj, "rxnrole", false);
  if (role.error) return false;
  // An unknown role name is reported by decodeRxnRole and stored as 0; it does not refuse the
  // atom.
  if (role.found) atom->SetRxnRole(decodeRxnRole(role.value));
  return true;
}

bool DocReader::ParseAtoms() {
  const auto arr = KxJSONGetArray(root_, "atoms", false);
  if (arr.error) return false;
  // Without "atoms", neither "atomdefaults" nor "residues" is read, so neither can refuse such a
  // document.
  if (!arr.found) return true;
  if (!ParseAtomDefaults() || !ParseResidues()) return false;
  atoms_.reserve(arr.value->Size());
  int i = 0;
  for (const Value& e : arr.value->GetArray())
    if (!ParseAtom(e, i++)) return false;
  return true;
}

bool DocReader::ParseBondDefaults() {
  const auto obj = KxJSONGetObject(root_, "bonddefaults", false);
  if (obj.error) return false;
  if (!obj.found) return true;
  const Value& d = *obj.value;
  BondDefaults& b = bondDefaults_;
  const auto order = KxJSONGetUnsigned(d, "order", false);
  const auto ring = KxJSONGetBool(d, "ring", false);
  const auto aromatic = KxJSONGetBool(d, "aromatic", false);
  const auto chiral = KxJSONGetBool(d, "chiral", false);
  const auto stereo = KxJSONGetString(d, "stereo", false);
  // As for residues, every member is type-checked before any default changes.
  if (order.error || ring.error || aromatic.error || chiral.error || stereo.error) return false;
  if (order.found) {
    b.order = order.value;
    // For example, "order":7 becomes 4 with a warning.
    if (b.order > kMaxBondOrder) {
      b.order = kMaxBondOrder;
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s.%s has an invalid value, using %d instead",
                              "bonddefaults", "order", static_cast<int>(kMaxBondOrder));
    }
  }
  if (ring.found) b.ring = ring.value;
  if (aromatic.found) b.aromatic = aromatic.value;
  if (chiral.found) b.chiral = chiral.value;
  if (stereo.found) {
    b.stereo = GetBondStereoFromName(stereo.value);
    if (b.stereo == kInvalidStereo) return false;
  }
  return true;
}

bool DocReader::ParseBond(const Value& obj, int i) {
  if (!obj.IsObject()) return Fail("JSON: %s[%d] must be an object", "bonds", i);
  const BondDefaults& d = bondDefaults_;
  // The true argument makes "atoms" required: if it is absent, the document is refused.
  const auto ends = KxJSONGetArray(obj, "atoms", true);
  if (ends.error) return false;
  const Value& a = *ends.value;
  if (a.Size() != 2) return Fail("JSON: %s[%d].%s must have an array length of 2", "bonds", i, "atoms");
  if (!a[0].IsUint() || !a[1].IsUint())
    return Fail("JSON: %s[%d].%s must be an array of unsigned ints", "bonds", i, "atoms");
  // Both ends are positions in the "atoms" array and must be below its length, so [0,3] needs at
  // least four atoms.
  const unsigned b = a[0].GetUint(), e = a[1].GetUint();
  // A bond from an atom to itself is no bond of a molecule graph.
  if (b >= atoms_.size() || e >= atoms_.size() || b == e)
    return Fail("JSON: %s[%d].%s array contains an invalid index to atoms", "bonds", i, "atoms");

  const auto order = KxJSONGetInt(obj, "order", false);
  if (order.error) return false;
  // Read as a signed int, so a negative order is clamped to 0 rather than refused: -1 gives 0, 5
  // gives 4.
  int o = order.found ? order.value : static_cast<int>(d.order);
  if (o < 0 || o > static_cast<int>(kMaxBondOrder)) {
    o = o < 0 ? 0 : static_cast<int>(kMaxBondOrder);
    Clamped("bonds", i, "order", o);
  }
  KxBondBase* bond = mol_.NewBond(atoms_[b], atoms_[e], static_cast<unsigned>(o));
  if (!bond) return false;
  bonds_.push_back(bond);

  const auto ring = KxJSONGetBool(obj, "ring", false);
  if (ring.error) return false;
  // A ring or aromatic bond also marks both of its atoms; nothing here unmarks an atom, so one
  // such bond is enough.
  if (ring.found ? ring.value : d.ring) {
    bond->SetInRing(true);
    atoms_[b]->SetInRing(true);
    atoms_[e]->SetInRing(true);
  }
  const auto chiral = KxJSONGetBool(obj, "chiral", false);
  if (chiral.error) return false;
  if (chiral.found ? chiral.value : d.chiral) bond->SetChiral(true);
  const auto aromatic = KxJSONGetBool(obj, "aromatic", false);
  if (aromatic.error) return false;
  if (aromatic.found ? aromatic.value : d.aromatic) {
    bond->SetAromatic(true);
    atoms_[b]->SetAromatic(true);
    atoms_[e]->SetAromatic(true);
  }
  // Members outside kBondReserved become generic data of the bond.
  if (!KxSystem::KxReadGenericDataJSON(*bond, obj, kBondReserved, kBondReservedCount)) return false;
  const auto stereo = KxJSONGetString(obj, "stereo", false);
  if (stereo.error) return false;
  // Like atom stereo, the value is kept by bond index and applied after every bond exists.
  const unsigned value = stereo.found ? GetBondStereoFromName(stereo.value) : d.stereo;
  if (value == kInvalidStereo) return false;
  if (value) {
    const unsigned idx = bond->GetIdx();
    if (bondStereo_.size() <= idx) bondStereo_.resize(idx + 1, 0);
    bondStereo_[idx] = value;
  }
  return true;
}

bool DocReader::ParseBonds() {
  // "bonddefaults" is read even without a "bonds" array, so a wrong type in it refuses such a
  // document too.
  if (!ParseBondDefaults()) return false;
  const auto arr = KxJSONGetArray(root_, "bonds", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  bonds_.reserve(arr.value->Size());
  int i = 0;
  for (const Value& e : arr.value->GetArray())
    if (!ParseBond(e, i++)) return false;
  return true;
}

bool DocReader::ParsePerceived() {
  const auto obj = KxJSONGetObject(root_, "perceived", false);
  if (obj.error) return false;
  if (!obj.found) return true;
  // Without "flags", "perceived" marks nothing.
  const auto flags = KxJSONGetArray(*obj.value, "flags", false);
  if (flags.error) return false;
  if (!flags.found) return true;
  bool aromaticity = false;
  int i = 0;
  for (const Value& e : flags.value->GetArray()) {
    // Each flag must be a string naming an entry of kPerceivedNames; anything else refuses the
    // document.
    if (!e.IsString()) return Fail("JSON: %s[%d] must be a string", "perceived", i);
    const std::string_view name(e.GetString(), e.GetStringLength());
    const PerceivedName* found = nullptr;
    for (const PerceivedName& p : kPerceivedNames)
      if (name == p.name) found = &p;
    if (!found) {
      const std::string text(name);
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d] has an unrecognized perception: '%s'", "perceived",
                              i, text.c_str());
      return false;
    }
    // A repeated name sets the same bit again.
    mol_.SetPerceived(found->bit, true);
    if (found->bit == 0x2) {
      aromaticity = true;
      // Listing aromaticity also records model 2 ("Quorvel") as the default model.
      mol_.SetData<unsigned int>(KxAroModelTag, KxAroModel::Quorvel);
    }
    ++i;
  }
  if (aromaticity) {
    const auto model = KxJSONGetString(*obj.value, "aromodel", false);
    if (model.error) return false;
    // "aromodel" is read only when aromaticity was listed; an unknown name is reported and stores
    // model 0.
    if (model.found) mol_.SetData<unsigned int>(KxAroModelTag, decodeAroModel(model.value));
  }
  return true;
}

void DocReader::ApplyAtomStereo() {
  if (atomStereo_.empty()) return;
  std::vector<KxAtomBase*> nbrs;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol_.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    KxAtomBase& atom = atoms->Current();
    const unsigned idx = atom.GetIdx();
    // Only atoms with a recorded value are handled; hydrogens never have one because ParseAtom
    // skips their stereo.
    if (atom.GetAtomicNum() == 1 || idx >= atomStereo_.size() || atomStereo_[idx] == 0) continue;
    nbrs.clear();
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(atom.GetAtoms());
    for (; it->IsValid(); it->Next()) nbrs.push_back(it->CurrentPtr());
    // Neighbours are sorted by atom index, so a stored "Left" or "Right" refers to them in
    // ascending index order.
    std::sort(nbrs.begin(), nbrs.end(), [](const KxAtomBase* a, const KxAtomBase* b) { return a->GetIdx() < b->GetIdx(); });
    // A value the atom cannot take is reported with its atom index and the title; the document is
    // not refused.
    if (!atom.SetStereo(nbrs, KxStereo::Tetra, atomStereo_[idx]))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d] incorrect stereo applied to %s", "atoms",
                              static_cast<int>(idx), mol_.GetTitle());
  }
}

void DocReader::ApplyBondStereo() {
  if (bondStereo_.empty()) return;
  std::vector<KxAtomBase*> refs(2);
  const std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol_.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxBondBase& bond = bonds->Current();
    const unsigned idx = bond.GetIdx();
    if (idx >= bondStereo_.size() || bondStereo_[idx] == 0) continue;
    const unsigned value = bondStereo_[idx];
    // Hash, Wedge, Wavy and DoubleEither are drawing marks: each is stored as an int under the
    // bond-mark tag and gets no cis/trans stereo.
    if (value == 1 || value == 2 || value == 5 || value == 6) {
      bond.SetData<int>(kBondMarkTag, static_cast<int>(value));
      continue;
    }
    // Cis, Trans and CisTrans need a reference atom at each end, chosen by BondReference; an end
    // with no other neighbour gets a warning instead of stereo.
    refs[0] = BondReference(*bond.GetBgn(), bond.GetEnd());
    refs[1] = BondReference(*bond.GetEnd(), bond.GetBgn());
    if (!refs[0] || !refs[1] || !bond.SetStereo(refs, KxStereo::CisTrans, value))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s has incorrect stereo", "bonds",
                              static_cast<int>(idx), "stereo");
  }
}

// Pairs from "sddata" of `node` (the molecule or one conformer), added in array order.
bool ParseSDData(const Value& node, KxBase& target) {
  const auto arr = KxJSONGetArray(node, "sddata", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  int i = 0;
  for (const Value& e : arr.value->GetArray()) {
    // Each element must be a two-string array such as ["name","value"]; anything else refuses the
    // document.
    if (!e.IsArray()) return Fail("JSON: %s[%d] attribute must have an array type", "sddata", i);
    if (e.Size() != 2) return Fail("JSON: %s[%d] must be an array of size 2", "sddata", i);
    if (!e[0].IsString() || !e[1].IsString())
      return Fail("JSON: %s[%d] data pairs must be an array of strings", "sddata", i);
    const std::string tag(e[0].GetString(), e[0].GetStringLength());
    const std::string value(e[1].GetString(), e[1].GetStringLength());
    // A failure to add refuses the document with no further warning here.
    if (!KxAddSDData(target, tag, value)) return false;
    ++i;
  }
  return true;
}

// The members of one group: false after a warning when an element is not
// an unsigned number (`skip` set) or names no item of `items` (read fails).
template <class T>
bool GroupMembers(const Value& group, const char* member, int g, const std::vector<T*>& items, std::vector<T*>& out,
                  bool& skip, const char* invalidIndex) {
  const auto arr = KxJSONGetArray(group, member, false);
  if (arr.error) return false;
  if (!arr.found) return true;
  for (const Value& e : arr.value->GetArray()) {
    if (!e.IsUint()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s must be an array of unsigned ints", "groups", g,
                              member);
      // A non-unsigned element drops the whole group but not the document; returning true lets the
      // caller see `skip`.
      skip = true;
      return true;
    }
    // An unsigned index past the end refuses the document.
    if (e.GetUint() >= items.size()) return Fail(invalidIndex, "groups", g, member);
    out.push_back(items[e.GetUint()]);
  }
  return true;
}

bool ParseGroups(const Value& node, KxMolBase& target, const std::vector<KxAtomBase*>& atoms,
                 const std::vector<KxBondBase*>& bonds) {
  const auto arr = KxJSONGetArray(node, "groups", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  std::vector<KxAtomBase*> ga;
  std::vector<KxBondBase*> gb;
  int g = 0;
  for (const Value& e : arr.value->GetArray()) {
    // `index` counts every element, skipped or not, so messages name the array position.
    const int index = g++;
    if (!e.IsObject()) return Fail("JSON: %s[%d] must be an object", "groups", index);
    const auto gtype = KxJSONGetString(e, "gtype", false);
    if (gtype.error) return false;
    if (!gtype.found) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: No group type provided, skipping group");
      // A group without "gtype", or whose type name maps to 0, is skipped with a warning.
      continue;
    }
    const uint32_t type = KxGroupTypeFromName(gtype.value);
    if (type == 0) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Invalid group type: %s, skipping group",
                              gtype.value.c_str());
      continue;
    }
    ga.clear();
    gb.clear();
    bool skip = false;
    if (!GroupMembers(e, "atoms", index, atoms, ga, skip, "JSON: %s[%d].%s array contains an invalid index to atoms"))
      return false;
    // The bonds are not looked at once the atoms have caused a skip.
    if (!skip &&
        !GroupMembers(e, "bonds", index, bonds, gb, skip, "JSON: %s[%d].%s array contains an invalid index to bonds"))
      return false;
    if (skip) continue;
    // Members are atoms_ and bonds_ entries, so group indices are document positions.
    target.NewGroup(type, ga, gb);
  }
  return true;
}

bool DocReader::ReadGraph() {
  if (!root_.IsObject()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Top level document must be an object");
    return false;
  }
  // "version" is required and must pass the shared version check, or the document is refused.
  const auto version = KxJSONGetString(root_, "version", true);
  if (version.error || !KxSystem::KxJSONCheckVersion(version.value)) return false;
  const auto title = KxJSONGetString(root_, "title", false);
  if (title.error) return false;
  if (title.found) mol_.SetTitle(title.value);
  const auto rxn = KxJSONGetBool(root_, "rxn", false);
  if (rxn.error) return false;
  if (rxn.found) mol_.SetRxn(rxn.value);
  // Atoms come before bonds, since bond ends are checked against the atoms already read.
  if (!ParseAtoms() || !ParseBonds()) return false;
  // Every top-level member not in kMolReserved becomes generic data of the molecule.
  if (!KxSystem::KxReadGenericDataJSON(mol_, root_, kMolReserved, kMolReservedCount)) return false;
  if (!ParseSDData(root_, mol_)) return false;
  // Stereo is applied only now, once every atom and bond exists; failures here only warn.
  ApplyAtomStereo();
  ApplyBondStereo();
  if (!ParsePerceived()) return false;
  // "smiles" is used only when "atoms" gave no atom. A SMILES that fails to parse is reported, but
  // the document is still read.
  if (atoms_.empty()) {
    const auto smiles = KxJSONGetString(root_, "smiles", false);
    if (smiles.error) return false;
    if (smiles.found && !KxParseSmiles(mol_, smiles.value, false, false))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Failed to parse smiles");
  }
  const auto styles = KxJSONGetObject(root_, "styles", false);
  if (styles.error) return false;
  // Styles come last, and a refusal there refuses the document.
  if (styles.found && !KxReadStylesJSON(mol_, *styles.value)) return false;
  return true;
}

// Atoms that came from "smiles" have document numbers too: their order.
void DocReader::EnsureDocAtoms() {
  // Nothing to add when "atoms" already filled atoms_ or the molecule has no atoms.
  if (!atoms_.empty() || mol_.NumAtoms() == 0) return;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) atoms_.push_back(it->CurrentPtr());
}

bool DocReader::ReadConfCoords(const Value& conf, int j, unsigned& dim) {
  if (!conf.IsObject()) return Fail("JSON: %s[%d] must be an object", "conformers", j);
  const auto dimension = KxJSONGetUnsigned(conf, "dimension", false);
  if (dimension.error) return false;
  // A missing dimension counts as 0. Such a conformer, or one of dimension 1, gets no coordinates,
  // but the caller still reads its other members.
  dim = dimension.found ? dimension.value : 0;
  if (dim < 2) return true;
  if (!coordsZeroed_) {
    // Sized by the highest atom index rather than the atom count, because rows are addressed by
    // atom index.
    coords_.assign(static_cast<size_t>(mol_.GetMaxAtomIdx()) * 3, 0.0f);
    coordsZeroed_ = true;
  }
  const auto coords = KxJSONGetArray(conf, "coords", false);
  if (coords.error) return false;
  if (!coords.found) return true;
  const Value& c = *coords.value;
  // There must be one row per document atom, so three atoms need three rows.
  if (c.Size() != atoms_.size())
    return Fail("JSON: %s[%d].%s array length does not match the number of atoms", "conformers", j, "coords");
  for (rapidjson::SizeType a = 0; a < c.Size(); ++a) {
    const Value& xyz = c[a];
    const int ai = static_cast<int>(a);
    if (!xyz.IsArray()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s[%d] must be an array", "conformers", j, "coords",
                              ai);
      return false;
    }
    // Each row needs exactly `dim` numbers: with dimension 2, [1.0,2.0] passes and [1.0,2.0,0.0]
    // refuses the document.
    if (xyz.Size() != dim) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s[%d] array length must be equal to mol.dimension",
                              "conformers", j, "coords", ai);
      return false;
    }
    // A dimension above 3 is checked in full but only x, y and z are kept.
    float* out = coords_.data() + static_cast<size_t>(atoms_[a]->GetIdx()) * 3;
    for (rapidjson::SizeType k = 0; k < dim; ++k) {
      if (!xyz[k].IsNumber()) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: %s[%d].%s[%d][%d] must be a number", "conformers", j,
                                "coords", ai, static_cast<int>(k));
        return false;
      }
      // With dimension 2, z is not written, so it stays 0 or keeps the previous conformer's value.
      if (k < 3) out[k] = static_cast<float>(xyz[k].GetDouble());
    }
  }
  return true;
}

bool DocReader::FinalizeConf() {
  const auto arr = KxJSONGetArray(root_, "conformers", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  // Coordinate rows address atoms_, so atoms from "smiles" are listed first.
  EnsureDocAtoms();
  // Only the groups of the conformer that ends up on the molecule are kept:
  // applying every applied conformer's groups would duplicate them.
  const Value* applied = nullptr;
  int j = 0;
  for (const Value& conf : arr.value->GetArray()) {
    unsigned dim = 0;
    // Every conformer is checked, even one that is never applied; a bad one refuses the document.
    if (!ReadConfCoords(conf, j, dim)) return false;
    const auto active = KxJSONGetBool(conf, "active", false);
    if (active.error) return false;
    // Reported only once, when a second conformer exists.
    if (j == 1)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "JSON: finalizeConf(): Reading multi-conformer JSON into KxMolBase object; multiple "
                              "conformers are ignored");
    // The first conformer is applied, then every later "active" one over it. With three conformers
    // and the second active, the second's coordinates and groups end up on the molecule.
    if (j == 0 || (active.found && active.value)) {
      applied = &conf;
      if (dim >= 2) {
        // Dimension 3 or more becomes 3 and 2 stays 2; below 2, the molecule's dimension and
        // coordinates stay as they are.
        mol_.SetDimension(dim >= 3 ? 3 : 2);
        // SetCoords is called while the buffer still holds this conformer's values; the next
        // conformer overwrites the buffer.
        if (!coords_.empty()) mol_.SetCoords(coords_.data());
      }
      // Title, SD data and user data of an applied conformer have no place on a single molecule;
      // they are reported and dropped.
      if (conf.HasMember("title") || conf.HasMember("sddata") || conf.HasMember("userdata"))
        KxErrorHandler::Warning(KxGlobalErrorHandler,
                                "JSON: finalizeConf(): Reading multi-conformer JSON into KxMolBase object; conformer "
                                "data is ignored");
    }
    ++j;
  }
  // With no conformer applied (an empty array), no groups are read.
  return !applied || ParseGroups(*applied, mol_, atoms_, bonds_);
}

bool DocReader::ParseMCConfs(KxMCMolBase& mc) {
  const auto arr = KxJSONGetArray(root_, "conformers", false);
  if (arr.error) return false;
  if (!arr.found) return true;
  EnsureDocAtoms();
  int j = 0;
  for (const Value& e : arr.value->GetArray()) {
    unsigned dim = 0;
    if (!ReadConfCoords(e, j, dim)) return false;
    // The first element fills the conformer left active by clearing; each later element gets a new
    // conformer.
    KxConfBase* conf = j == 0 ? mc.GetActive() : mc.NewConf();
    if (!conf) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: finalizeConf(KxMCMolBase): conf is null");
      return false;
    }
    // A conformer below dimension 2 gets no dimension and no coordinates.
    if (dim >= 2) {
      conf->SetDimension(dim >= 3 ? 3 : 2);
      if (!coords_.empty()) conf->SetCoords(coords_.data());
    }
    const auto title = KxJSONGetString(e, "title", false);
    if (title.error) return false;
    if (title.found) conf->SetTitle(title.value);
    // Members outside kConfReserved become generic data of the conformer.
    if (!KxSystem::KxReadGenericDataJSON(*conf, e, kConfReserved, kConfReservedCount)) return false;
    if (!ParseGroups(e, *conf, atoms_, bonds_)) return false;
    if (!ParseSDData(e, *conf)) return false;
    const auto active = KxJSONGetBool(e, "active", false);
    if (active.error) return false;
    // When several conformers are "active", the last one set stays active; when none is, SetActive
    // is never called.
    if (active.found && active.value) mc.SetActive(conf);
    ++j;
  }
  return true;
}

// Double-bond stereo of MDL query bonds with the stereo care box set, from
// the 2D drawing.
void PerceiveQueryBondStereo(KxMolBase& mol) {
  // Tag ids are looked up once and kept in static locals.
  static const uint32_t careTag = KxSystem::KxGetTagId("MDLQueryBondStereoCare");
  static const uint32_t queryTag = KxSystem::KxGetTagId("MDLQuery");
  // Only a 2D molecule whose "MDLQuery" data is true is handled.
  if (mol.GetDimension() != 2) return;
  const bool* query = KxSystem::KxFindDataValue<bool>(mol, queryTag);
  if (!query || !*query) return;
  // One byte per bond index; 1 marks a double bond whose care value is exactly 1.
  std::vector<unsigned char> mask(mol.GetMaxBondIdx(), 0);
  bool any = false;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (bond.GetOrder() != 2) continue;
    const int* care = KxSystem::KxFindDataValue<int>(bond, careTag);
    if (care && *care == 1 && bond.GetIdx() < mask.size()) {
      mask[bond.GetIdx()] = 1;
      any = true;
    }
  }
  // Stereo is perceived only for the marked bonds, and its result is not checked.
  if (any) Kx3DToBondStereo(mol, mask.data());
}

// Parses `text` and checks "type"; `root` then points at the document.
bool ParseDocument(rapidjson::Document& doc, const std::string& text) {
  // A parse failure is reported by the shared helper and refuses the text.
  if (!KxSystem::KxJSONReportParseError(doc, text)) return false;
  // "type" is required and must be exactly "mol"; any other value refuses the document.
  const auto type = KxJSONGetString(doc, "type", true);
  if (type.error) return false;
  if (type.value != "mol") {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Top level document must be \"type\":\"%s\"", "mol");
    return false;
  }
  return true;
}

template <class Mol, class Parse>
bool ReadRecord(kxmolistream& in, Mol& mol, Parse parse) {
  // A stream with no format set reads nothing.
  if (in.GetFormat() == 0) return false;
  // At the end of the byte stream with nothing pending, the read ends quietly; otherwise the
  // tokenizer cuts the next record.
  if (in.GetStream().peek() < 0 && in.NumPending() == 0) return false;
  KxJSONTokenizer tokenizer;
  const std::unique_ptr<std::string> record(tokenizer.NextRecord(in.GetStream()));
  // No record (not a JSON object) ends the read with false.
  if (!record) return false;
  return parse(mol, *record);
}

}  // namespace

bool parseMol(KxMolBase& mol, const Value& root) {
  mol.Clear();
  DocReader reader(mol, root);
  // Conformers are read only when the graph was read.
  return reader.ReadGraph() && reader.FinalizeConf();
}

bool parseMCMol(KxMCMolBase& mol, const Value& root) {
  // Clearing leaves one empty conformer, the active one.
  mol.DeleteConfs();
  mol.Clear();
  DocReader reader(mol, root);
  // ParseMCConfs runs only after the graph succeeded.
  return reader.ReadGraph() && reader.ParseMCConfs(mol);
}

bool KxParseJSONMol(KxMolBase& mol, const std::string& text) {
  rapidjson::Document doc;
  if (!ParseDocument(doc, text)) return false;
  if (!parseMol(mol, doc)) return false;
  // Query bond stereo is perceived only after a successful read, and only in the single-molecule
  // form.
  PerceiveQueryBondStereo(mol);
  return true;
}

bool KxParseJSONMCMol(KxMCMolBase& mol, const std::string& text) {
  rapidjson::Document doc;
  if (!ParseDocument(doc, text)) return false;
  return parseMCMol(mol, doc);
}

bool KxReadJSONFile(kxmolistream& in, KxMolBase& mol) {
  return ReadRecord(in, mol, [](KxMolBase& m, const std::string& t) { return KxParseJSONMol(m, t); });
}

bool KxReadJSONMCMolFile(kxmolistream& in, KxMCMolBase& mol) {
  return ReadRecord(in, mol, [](KxMCMolBase& m, const std::string& t) { return KxParseJSONMCMol(m, t); });
}

}  // namespace KxChem
