// The mmCIF writer's molecule side: what the gemmi side needs is taken from
// the molecule as plain data (residues with their atoms, component
// descriptions, inter-residue links, the stored block and header), the text
// made from it is written to the stream; and PDB header records are made
// from a stored block.
#include "chem/formats/cif/mmcif_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fast_float/fast_float.h>

#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_sets.h"
#include "chem/formats/cif/chem_comp_records.h"
#include "chem/formats/cif/cif_block_update.h"
#include "chem/formats/cif/cif_predicates.h"
#include "chem/formats/cif/cif_text_internal.h"
#include "chem/formats/cif/mmcif_write_data.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/mdl/unwritten_values.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_data.h"
#include "chem/perception/formula.h"
#include "chem/perception/predicates.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

namespace {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxTrim;

const char* TitleOf(const KxMolBase& mol) {
  const char* title = mol.GetTitle();
  return title != nullptr ? title : "";
}

bool BlankOrEmpty(const std::string& text) {
  return text.empty() || text[0] == ' ' || text[0] == '\t' || text[0] == '\n' || text[0] == '\r';
}

using cif_text_internal::ReplaceAll;

template <class T>
struct IterDeleter {
  void operator()(KxIterBase<T>* it) const { delete it; }
};
template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>, IterDeleter<T>>;

std::string NameOf(const KxAtomBase& atom) {
  const char* name = atom.GetName();
  return KxTrim(name != nullptr ? name : "");
}

// The distinct residue records of the molecule and, for each, its atoms in
// atom order: one pass over the atoms (neighbouring atoms mostly share a
// record, and a binary search finds the others), not one scan per residue.
struct ResidueAtoms {
  std::vector<KxResidue> residues;
  std::vector<std::vector<const KxAtomBase*>> atoms;
};

ResidueAtoms GroupAtomsByResidue(const KxMolBase& mol) {
  ResidueAtoms out;
  for (IterPtr<KxResidue> it(KxGetResidues(mol)); it->IsValid(); it->Next()) out.residues.push_back(it->Current());
  out.atoms.resize(out.residues.size());
  if (out.residues.empty()) return out;
  size_t last = 0;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (!KxHasResidue(atom)) continue;
    const KxResidue& record = KxAtomGetResidue(atom);
    const size_t none = out.residues.size();
    size_t found = none;
    if (out.residues[last] == record) {
      found = last;
    } else {
      auto pos = std::lower_bound(out.residues.begin(), out.residues.end(), record);
      if (pos != out.residues.end() && *pos == record) found = static_cast<size_t>(pos - out.residues.begin());
      // The residue order is not transitive across fragment numbers, so a
      // search may miss: look at every record then.
      for (size_t i = 0; found == none && i < none; ++i)
        if (out.residues[i] == record) found = i;
    }
    if (found == none) continue;
    out.atoms[found].push_back(&atom);
    last = found;
  }
  return out;
}

// The formula with a blank before each capital after the first character,
// cut before a charge mark ("C3H7NO2" gives "C3 H7 N O2").
std::string SpacedFormula(const std::string& formula) {
  std::string out;
  for (size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    if (i > 0 && (c == '+' || c == '-')) break;
    if (i > 0 && c >= 'A' && c <= 'Z') out += ' ';
    out += c;
  }
  return out;
}

// Ribonucleotides are typed "DNA linking" too: older files name DNA
// residues A, C, G and T, so the name alone tells no better type.
std::string ComponentType(const KxResidue& residue, const std::vector<const KxAtomBase*>& atoms) {
  int backbone = 0;
  for (const KxAtomBase* atom : atoms) {
    const int index = KxGetPDBAtomIndex(*atom);
    if ((index >= 1 && index <= 4) || index == 44) ++backbone;
  }
  if (backbone >= 4) return "L-peptide linking";
  const int index = KxGetResidueIndex(residue);
  if (index >= 35 && index <= 46) return "DNA linking";
  return "non-polymer";
}

// One row per residue name, from the first residue of that name whose copy
// holds atoms. The residues are copied out of one pool that holds the first
// residue of every name: a copy from the whole molecule walks all its atoms
// and bonds and takes all its data (the PDB header, the stored block) each
// time, which made these rows most of the write of a protein.
std::vector<KxChemCompDescription> Descriptions(const KxMolBase& mol, const ResidueAtoms& groups) {
  std::vector<KxChemCompDescription> out;
  std::set<std::string> ids;
  std::vector<bool> pooled(groups.residues.size(), false);
  std::set<const KxAtomBase*> poolAtoms;
  for (size_t r = 0; r < groups.residues.size(); ++r)
    if (ids.insert(KxTrim(groups.residues[r].name)).second) {
      pooled[r] = true;
      poolAtoms.insert(groups.atoms[r].begin(), groups.atoms[r].end());
    }
  ids.clear();
  KxGraphMol pool;
  std::vector<KxAtomBase*> toPool(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, nullptr);
  const bool havePool = KxSubsetMol(*pool, mol, KxIsMemberPtr<KxAtomBase>(std::move(poolAtoms)), false, false,
                                    toPool.data(), nullptr);
  KxClearPDBData(*pool);
  KxClearCIFBlock(*pool);
  KxGraphMol copy;
  for (size_t r = 0; r < groups.residues.size(); ++r) {
    const KxResidue& residue = groups.residues[r];
    const std::string id = KxTrim(residue.name);
    if (ids.count(id) != 0) continue;
    bool copied;
    if (pooled[r] && havePool) {
      std::set<const KxAtomBase*> inPool;
      for (const KxAtomBase* atom : groups.atoms[r])
        if (KxAtomBase* p = toPool[atom->GetIdx()]) inPool.insert(p);
      copied = KxSubsetMol(*copy, *pool, KxIsMemberPtr<KxAtomBase>(std::move(inPool)), false, false);
    } else {
      copied = KxSubsetMol(*copy, mol,
                           KxIsMemberPtr<KxAtomBase>(std::set<const KxAtomBase*>(groups.atoms[r].begin(),
                                                                                groups.atoms[r].end())),
                           false, false);
    }
    if (!copied || !copy->IsValid()) continue;
    KxChemCompDescription d;
    d.id = id;
    d.type = ComponentType(residue, groups.atoms[r]);
    if (KxIsStandardAminoAcidIndex(KxGetResidueIndex(residue))) d.mon_nstd_flag = "y";
    d.name = id == "ACE" ? "ACETYL" : id == "NME" ? "N-Methyl" : id;
    std::string formula;
    KxMolecularFormula(formula, *copy, false);
    d.formula = SpacedFormula(formula);
    d.formula_weight = KxCalculateMolecularWeight(*copy, false);
    out.push_back(std::move(d));
    ids.insert(id);
  }
  return out;
}

KxMMCIFWriteAddress AddressOf(const KxAtomBase& atom) {
  const KxResidue& record = KxAtomGetResidue(atom);
  KxMMCIFWriteAddress address;
  address.chain = record.chain_id;
  address.number = record.residue_number;
  address.icode = record.insertion_code;
  // gemmi finds partners by the trimmed residue names of its residues: a
  // padded name (" ZN") would drop the connection from the written block.
  address.residue = KxTrim(record.name);
  address.atom = NameOf(atom);
  return address;
}

// Bonds between residues other than the peptide bonds of residues
// numbered one apart, which readers make again from the numbers, in bond
// order: the bond that closes a cyclic peptide is a connection, as
// nothing else states it.
void AddLinks(KxMMCIFWriteData& data, const KxMolBase& mol) {
  const KxIsIntraResidueBond intra;
  const KxIsAmideBond amide(false);
  const KxIsDisulfideBridgeBond bridge;
  for (IterPtr<KxBondBase> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (intra(bond)) continue;
    if (amide(bond)) {
      const int64_t step = static_cast<int64_t>(KxAtomGetResidue(*bond.GetBgn()).residue_number) -
                           static_cast<int64_t>(KxAtomGetResidue(*bond.GetEnd()).residue_number);
      if (step == 1 || step == -1) continue;
    }
    const KxAtomBase& begin = *bond.GetBgn();
    const KxAtomBase& end = *bond.GetEnd();
    KxMMCIFWriteLink link;
    link.word = bridge(bond) ? "disulf" : (begin.IsMetal() || end.IsMetal()) ? "metalc" : "covale";
    link.partner1 = AddressOf(begin);
    link.partner2 = AddressOf(end);
    data.links.push_back(std::move(link));
  }
}

// The component records of a drawing's macromolecular block, which state
// the R/S labels of a molecule without coordinates: its atom sites stand
// in one place, which gives the reader no geometry.
std::vector<KxCIFChemComp> DrawingRecords(const KxMolBase& mol) {
  return KxMolToDrawingChemCompRecords(mol, KxAtomsInOnePlace(mol));
}

// The bonds a drawing's component records give each residue of their
// name, as the reader applies them: by atom name within the residue.
std::set<const KxBondBase*> BondsOfRecords(const std::vector<KxCIFChemComp>& records, const ResidueAtoms& groups) {
  std::map<std::string, const KxCIFChemComp*> byName;
  for (const KxCIFChemComp& r : records) byName.emplace(r.name, &r);
  std::set<const KxBondBase*> given;
  std::multimap<std::string, const KxAtomBase*> named;
  for (size_t r = 0; r < groups.residues.size(); ++r) {
    const auto record = byName.find(KxTrim(groups.residues[r].name));
    if (record == byName.end()) continue;
    named.clear();
    for (const KxAtomBase* atom : groups.atoms[r]) named.emplace(NameOf(*atom), atom);
    for (const KxCIFChemCompBond& b : record->second->bonds) {
      const auto first = named.equal_range(b.atom1);
      const auto second = named.equal_range(b.atom2);
      for (auto p = first.first; p != first.second; ++p)
        for (auto q = second.first; q != second.second; ++q)
          if (const KxBondBase* bond = p->second->GetBond(q->second)) given.insert(bond);
    }
  }
  return given;
}

// Every bond of a drawing that no component record gives, with its order:
// a link between residues, or a bond that the residues of one name do not
// share. The reader takes no bond of a drawing from its geometry.
void AddDrawingLinks(KxMMCIFWriteData& data, const KxMolBase& mol, const ResidueAtoms& groups,
                     const std::vector<KxCIFChemComp>& records) {
  const std::set<const KxBondBase*> given = BondsOfRecords(records, groups);
  const KxIsDisulfideBridgeBond bridge;
  for (IterPtr<KxBondBase> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const KxBondBase& bond = it->Current();
    if (given.count(&bond) != 0 || !KxHasResidue(*bond.GetBgn()) || !KxHasResidue(*bond.GetEnd())) continue;
    KxMMCIFWriteLink link;
    // A metal's bond of a drawing is drawn as any other: readers pass over
    // "metalc" links as coordination.
    link.word = bridge(bond) ? "disulf" : "covale";
    link.partner1 = AddressOf(*bond.GetBgn());
    link.partner2 = AddressOf(*bond.GetEnd());
    // Chains without an id stand as the atom sites write them (FillResidues).
    for (KxMMCIFWriteAddress* address : {&link.partner1, &link.partner2})
      if (BlankOrEmpty(address->chain)) address->chain = "?";
    link.order = std::clamp(bond.GetOrder(), 1u, 4u);
    data.links.push_back(std::move(link));
  }
}

// A coordinate held in single precision as the double nearest to its
// shortest decimal: gemmi writes doubles with nine digits, which shows the
// widened float's noise ("2.46399999" for 2.464) in every atom site and
// makes the text longer and slower to write. A value that is no float (a
// double-precision coordinate) stays as it is.
double ShortestOfFloat(double v) {
  const float f = static_cast<float>(v);
  if (!std::isfinite(f) || static_cast<double>(f) != v) return v;
  // Most coordinates have a few decimals: the fewest that read back as the
  // float, scaled up to a whole number and divided back in double
  // precision, give that double directly.
  double scale = 1.0;
  for (int k = 0; k <= 4 && std::fabs(v) < 1e9; ++k, scale *= 10.0) {
    const double r = std::nearbyint(v * scale);
    if (static_cast<float>(r / scale) == f) return r / scale;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  double out = v;
  if (r.ec != std::errc() || fast_float::from_chars(buf, r.ptr, out).ec != std::errc()) return v;
  return out;
}

void FillResidues(KxMMCIFWriteData& data, const KxMolBase& mol, const ResidueAtoms& groups, bool& nonFinite) {
  data.residues.reserve(groups.residues.size());
  for (size_t r = 0; r < groups.residues.size(); ++r) {
    const KxResidue& record = groups.residues[r];
    KxMMCIFWriteResidue res;
    res.chain = BlankOrEmpty(record.chain_id) ? "?" : record.chain_id;
    res.name = KxTrim(record.name);
    res.number = record.residue_number;
    res.icode = record.insertion_code;
    res.label_seq = record.sequence_index;
    res.hetero = record.hetero;
    // A blank label is left to gemmi's subchain assignment: one "?" label
    // shared by every chain would fold all chains into one entity.
    if (!BlankOrEmpty(record.subchain_id)) res.subchain = record.subchain_id;
    res.entity_stored = !BlankOrEmpty(record.entity_id);
    res.entity_id = res.entity_stored ? record.entity_id : std::to_string(record.fragment_number);
    res.model = record.model_number;
    res.fragment = record.fragment_number;
    res.atoms.reserve(groups.atoms[r].size());
    for (const KxAtomBase* source : groups.atoms[r]) {
      const KxResidue& own = KxAtomGetResidue(*source);
      KxMMCIFWriteAtom atom;
      atom.name = NameOf(*source);
      atom.serial = own.serial_number;
      const char alt = own.alternate_location;
      atom.altloc = (alt == '\0' || alt == ' ' || alt == '\t' || alt == '\n' || alt == '\r') ? '\0' : alt;
      mol.GetCoords(source, atom.xyz);
      for (double& c : atom.xyz) c = ShortestOfFloat(KxFiniteCoordinate(c, nonFinite));
      atom.occupancy = own.occupancy;
      atom.b_iso = own.bfactor;
      atom.atomic_number = static_cast<int>(source->GetAtomicNum());
      atom.charge = source->GetFormalCharge();
      int u[6];
      if (KxHasAnisou()(*source) && KxGetAnisouArray(u, *source)) {
        atom.has_aniso = true;
        for (int i = 0; i < 6; ++i) atom.aniso[i] = static_cast<float>(u[i] * 0.0001);
      }
      res.atoms.push_back(std::move(atom));
    }
    data.residues.push_back(std::move(res));
  }
}

// A drawing states its bonds by atom name alone (its geometry gives none
// back), which a name that repeats within its residue cannot do: MOL2
// files of sketches name atoms by element alone. Such a drawing is written
// from a copy whose repeated names become the element with the first free
// number of their residue ("C" gives "C1", "C2", ...); `copy` holds it.
const KxMolBase& WithNamesThatTellAtomsApart(const KxMolBase& mol, std::unique_ptr<KxGraphMol>& copy) {
  if (!KxWritesAsDrawing(mol)) return mol;
  using Key = std::pair<std::string, std::string>;  // residue label with alternate location, name
  auto keyOf = [](const KxAtomBase& atom) {
    const KxResidue& r = KxAtomGetResidue(atom);
    return Key(KxGetResidueLabel(r, " ") + r.alternate_location, NameOf(atom));
  };
  std::set<Key> seen, repeated;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    if (!KxHasResidue(it->Current())) continue;
    const Key key = keyOf(it->Current());
    if (!seen.insert(key).second) repeated.insert(key);
  }
  if (repeated.empty()) return mol;
  copy = std::make_unique<KxGraphMol>(mol);
  KxMolBase& out = **copy;
  std::map<std::string, std::set<std::string>> used;  // names by residue key
  for (const Key& k : seen) used[k.first].insert(k.second);
  for (IterPtr<KxAtomBase> it(out.GetAtoms()); it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    if (!KxHasResidue(atom)) continue;
    const Key key = keyOf(atom);
    if (repeated.count(key) == 0) continue;
    const char* symbol = KxGetAtomicSymbol(atom.GetAtomicNum());
    const std::string element = symbol && *symbol ? symbol : "X";
    std::set<std::string>& names = used[key.first];
    std::string name;
    for (int k = 1; !names.insert(name = element + std::to_string(k)).second; ++k) {
    }
    atom.SetName(name);
  }
  return out;
}

KxMMCIFWriteData MakeWriteData(const KxMolBase& mol) {
  KxMMCIFWriteData data;
  data.title = TitleOf(mol);
  data.structure_name = KxMolTitleToCIFBlockName(mol);
  data.titled = !data.structure_name.empty();
  if (!data.titled) data.structure_name = "molecule";
  if (KxHasPDBData(mol))
    for (IterPtr<KxSDDataPair> it(KxGetPDBDataList(mol)); it->IsValid(); it->Next())
      data.pdb_header.emplace_back(it->Current().tag, it->Current().value);
  data.has_stored_block = KxHasCIFBlock(mol);
  if (data.has_stored_block) data.stored_block = KxGetCIFBlock(mol);
  auto groups = std::make_shared<const ResidueAtoms>(GroupAtomsByResidue(mol));
  data.residue_records = groups->residues.size();
  for (const KxResidue& residue : groups->residues) data.residue_names.push_back(residue.name);
  bool nonFinite = false;
  FillResidues(data, mol, *groups, nonFinite);
  // The component loops of a molecule without residue records take every
  // atom's coordinates; they write 0 in place of what is not finite too.
  if (!nonFinite && groups->residues.empty()) {
    std::vector<double> xyz(3 * static_cast<size_t>(mol.GetMaxAtomIdx()));
    if (!xyz.empty() && mol.GetCoords(xyz.data()))
      for (const double c : xyz) KxFiniteCoordinate(c, nonFinite);
  }
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  data.chem_comp_rows = [&mol, groups] { return Descriptions(mol, *groups); };
  // A drawing's macromolecular block states every residue it holds, and
  // its links every bond that the records do not give; the component block
  // (one residue) states its atoms with their places.
  std::shared_ptr<const std::vector<KxCIFChemComp>> drawn;
  if (KxWritesAsDrawing(mol)) {
    drawn = std::make_shared<const std::vector<KxCIFChemComp>>(DrawingRecords(mol));
    AddDrawingLinks(data, mol, *groups, *drawn);
  } else {
    AddLinks(data, mol);
  }
  data.component_loops = [&mol, drawn](KxCIFTextBlock& block, bool withCoordinates) {
    if (drawn && !withCoordinates) KxChemCompRecordsToBlock(block, *drawn);
    else KxChemCompRecordsToBlock(block, KxMolToFittedChemCompRecords(mol, withCoordinates));
  };
  return data;
}

}  // namespace

std::string KxMolTitleToCIFBlockName(const KxMolBase& mol) {
  std::string name = TitleOf(mol);
  ReplaceAll(name, " > ", "__DU__");
  ReplaceAll(name, " ", "");
  ReplaceAll(name, "(", "_");
  ReplaceAll(name, ")", "");
  return name;
}

namespace {

bool DataToText(const KxMolBase& mol, const KxMMCIFWriteData& data, std::string& text, const KxCIFOptions& options,
                bool wholeDocument, KxMMCIFStreamContext* context) {
  KxMMCIFWriteOptions flags{};
  for (size_t i = 0; i < flags.size(); ++i) flags[i] = KxGetCIFOption(options, i);
  std::string written;
  std::string error;
  if (!KxMMCIFWriteDataToText(data, flags, written, error, wholeDocument, context)) {
    // The stored-block message comes whole; gemmi's own faults are named.
    if (error.rfind("Failed to read stored MMCIF data", 0) == 0)
      KxErrorHandler::Warning(KxGlobalErrorHandler, "%s", error.c_str());
    else
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to write MMCIF data for %s: %s", TitleOf(mol),
                              error.c_str());
    return false;
  }
  text = std::move(written);
  return true;
}

bool MolToText(const KxMolBase& mol, std::string& text, const KxCIFOptions& options, bool wholeDocument) {
  std::unique_ptr<KxGraphMol> renamed;
  return DataToText(mol, MakeWriteData(WithNamesThatTellAtomsApart(mol, renamed)), text, options, wholeDocument,
                    nullptr);
}

// The block names used on a stream and its block open for further models,
// with where the stream stood after that block (anything written since
// closes it).
struct MMCIFStreamState : KxWriterState {
  KxMMCIFStreamContext context;
  const kxostream* stream = nullptr;
  uint64_t end = 0;
  std::string title;
};

MMCIFStreamState& StreamState(kxmolostream& out) {
  if (auto* state = dynamic_cast<MMCIFStreamState*>(out.GetWriterState())) return *state;
  auto made = std::make_unique<MMCIFStreamState>();
  MMCIFStreamState& state = *made;
  out.SetWriterState(std::move(made));
  return state;
}

}  // namespace

bool KxMolToMMCIFText(const KxMolBase& mol, std::string& text, size_t& length, const KxCIFOptions& options) {
  if (!MolToText(mol, text, options, false)) return false;
  length = text.size();
  return true;
}

bool KxMolToMMCIFTextThroughGemmi(const KxMolBase& mol, std::string& text, const KxCIFOptions& options) {
  return MolToText(mol, text, options, true);
}

bool KxMolToMMCIFText(const KxMolBase& mol, std::string& text, const KxCIFOptions& options) {
  size_t length = 0;
  return KxMolToMMCIFText(mol, text, length, options);
}

bool KxWriteMMCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor) {
  KxCIFOptions options;
  if ((flavor & 0x1) != 0)
    for (size_t i = KxCIFOptions::kPerceiveEntity; i <= KxCIFOptions::kPerceiveStruct; ++i)
      KxSetCIFOption(options, i, true);
  MMCIFStreamState& state = StreamState(out);
  kxostream& bytes = out.GetStream();
  std::unique_ptr<KxGraphMol> renamed;
  const KxMMCIFWriteData data = MakeWriteData(WithNamesThatTellAtomsApart(mol, renamed));
  // The atom sites state charges but neither isotopes nor hydrogen counts.
  KxWarnUnwrittenValues(mol, "mmCIF", KxCountIsotopesAndRadicals(mol));
  std::string text;
  // A further model of the structure just written joins its block: the
  // rows follow the atom sites, which end the block.
  const bool follows = state.context.open.appendable && state.stream == &bytes && state.end == bytes.tell() &&
                       (data.title.empty() || data.title == state.title);
  bool written = follows && KxMMCIFModelRowsText(data, state.context.open, text);
  if (!written) {
    state.context.open.appendable = false;
    written = DataToText(mol, data, text, options, false, &state.context);
    if (written) state.title = data.title;
  }
  if (written) {
    bytes.write(text.data(), text.size());
    written = out.IsGood();
  }
  state.stream = &bytes;
  state.end = bytes.tell();
  if (!written) state.context.open.appendable = false;
  if (!written)
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write %s to a %s", TitleOf(mol),
                            KxFormatName(out.GetFormat()));
  return written;
}

std::string KxTakeCIFBlockName(kxmolostream& out, const std::string& name) {
  MMCIFStreamState& state = StreamState(out);
  // A block of another writer closes the open one.
  state.context.open.appendable = false;
  return state.context.Take(name);
}

bool KxGetPDBHeaderFromCIFBlock(KxMolBase& mol) {
  std::string header;
  if (!KxPDBHeaderTextFromCIF(KxGetCIFBlock(mol), header)) return false;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find('\n', start);
    if (end == std::string::npos) end = header.size();
    if (end - start < 6) return false;
    KxAddPDBData(mol, header.substr(start, 6), header.substr(start + 6, end - start - 6));
    start = end + 1;
  }
  return true;
}

}  // namespace KxChem
