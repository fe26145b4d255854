// InChI text to molecule through the IUPAC InChI library.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_charge_separation.h"
#include "chem/inchi/inchi_internal.h"
#include "chem/formats/mdl/mdl_parity.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/predicates.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

// Indexed by atomic number. IsotopeOf takes the entry for an element as the base to which the
// library's isotopic shift is added.
const uint32_t KxInChIAverageMass[kKxInChIAverageMassCount] = {
    0,   1,   4,   7,   9,   11,  12,  14,  16,  19,  20,  23,  24,  27,  28,  31,  32,  35,  40,  39,
    40,  45,  48,  51,  52,  55,  56,  59,  59,  64,  65,  70,  73,  75,  79,  80,  84,  85,  88,  89,
    91,  93,  96,  98,  101, 103, 106, 108, 112, 115, 119, 122, 128, 127, 131, 133, 137, 139, 140, 141,
    144, 145, 150, 152, 157, 159, 163, 165, 167, 169, 173, 175, 178, 181, 184, 186, 190, 192, 195, 197,
    201, 204, 207, 209, 209, 210, 222, 223, 226, 227, 232, 231, 238, 237, 244, 243, 247, 247, 251, 252,
    257, 258, 259, 260, 261, 270, 269, 270, 270, 278, 281, 281, 285, 278, 289, 289, 293, 297, 294};

namespace {

// The data key under which AuxInfo text found after the InChI is kept on the molecule.
constexpr const char kAuxInfoName[] = "InChIAuxInfo";

// The decoded structure, released with the library's own call.
struct DecodedStructure {
  inchi_OutputStruct output;
  // The record is zeroed before decoding, so the destructor hands FreeStructFromINCHI a defined
  // record even when decoding fails early.
  DecodedStructure() { std::memset(&output, 0, sizeof output); }
  ~DecodedStructure() { FreeStructFromINCHI(&output); }
  DecodedStructure(const DecodedStructure&) = delete;
  // Copies are deleted, so the library's allocations are released exactly once, by the one owner.
  DecodedStructure& operator=(const DecodedStructure&) = delete;
};

// The mass number of a library atom record's isotopic field `mass` (not 0).
unsigned int IsotopeOf(int mass, unsigned int atomicNum, const char* elname) {
  // A value outside the window of ISOTOPIC_SHIFT_MAX around ISOTOPIC_SHIFT_FLAG is an absolute
  // mass number, and a negative one is clamped to 0.
  if (mass < ISOTOPIC_SHIFT_FLAG - ISOTOPIC_SHIFT_MAX || mass > ISOTOPIC_SHIFT_FLAG + ISOTOPIC_SHIFT_MAX)
    return mass < 0 ? 0u : static_cast<unsigned int>(mass);
  int base = 0;
  // Inside the window the value is a shift from a base: 2 for D, 3 for T, otherwise the table
  // entry, or 0 past the table's end. For example, D with a mass exactly ISOTOPIC_SHIFT_FLAG gives
  // 2 + 0 = 2.
  if (atomicNum == 1 && std::strcmp(elname, "D") == 0)
    base = 2;
  else if (atomicNum == 1 && std::strcmp(elname, "T") == 0)
    base = 3;
  else if (atomicNum >= 1 && atomicNum < kKxInChIAverageMassCount)
    base = static_cast<int>(KxInChIAverageMass[atomicNum]);
  const int isotope = base + mass - ISOTOPIC_SHIFT_FLAG;
  // A shift that takes the result below zero gives 0.
  return isotope < 0 ? 0u : static_cast<unsigned int>(isotope);
}

// The first double bond of `atom` without cis/trans stereo, or null.
KxBondBase* FirstPlainDoubleBond(const KxAtomBase& atom) {
  KxBondBase* found = nullptr;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    // Only the first match is kept, because the !found test skips later bonds.
    if (!found && bond->GetOrder() == 2 && !bond->HasStereoSpecified(KxStereo::CisTrans)) found = bond;
  });
  return found;
}

}  // namespace

// Each end that has a neighbour other than the opposite end adds one reference, so refs holds 0, 1
// or 2 atoms, and SetStereo decides what that number allows.
bool KxInChISetBondStereo(KxBondBase& bond, unsigned int type, unsigned int value) {
  std::vector<KxAtomBase*> refs;
  KxAtomBase* bgn = bond.GetBgn();
  KxAtomBase* end = bond.GetEnd();
  if (bgn && end) {
    if (KxAtomBase* ref = KxGetNbrOtherThan(*bgn, end)) refs.push_back(ref);
    if (KxAtomBase* ref = KxGetNbrOtherThan(*end, bgn)) refs.push_back(ref);
  }
  return bond.SetStereo(refs, type, value);
}

bool KxParseInChI(KxMolBase& mol, const std::string& text) {
  std::string inchi = text;
  // AuxInfo at position 0 is not split off. Otherwise the text from AuxInfo on is stored, and the
  // InChI is cut one character before it, which drops the separator.
  const size_t aux = inchi.find("AuxInfo");
  if (aux != std::string::npos && aux > 0) {
    mol.SetData<std::string>(kAuxInfoName, inchi.substr(aux));
    inchi.resize(aux - 1);
  }
  // Text after the first blank, up to a line break, becomes the title, and the InChI ends at the
  // blank.
  const size_t blank = inchi.find_first_of(" \t\v");
  if (blank != std::string::npos) {
    const size_t stop = inchi.find_first_of("\r\n", blank + 1);
    mol.SetTitle(inchi.substr(blank + 1, stop == std::string::npos ? std::string::npos : stop - blank - 1));
    inchi.resize(blank);
  }
  // The /s2 and /s3 flags are read now, and later decide whether the decoded centres form a
  // relative or a racemic group.
  const bool relative = inchi.find("/s2") != std::string::npos;
  const bool racemic = inchi.find("/s3") != std::string::npos;

  // The grammar check runs before the library is called, because the header notes that its decoder
  // does not survive malformed layers.
  if (!KxInChITextIsSafe(inchi)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxParseInChI failed on '%s'", inchi.c_str());
    return false;
  }
  DecodedStructure decoded;
  inchi_InputINCHI input;
  input.szInChI = inchi.data();
  input.szOptions = nullptr;
  int status;
  {
    // Every decode goes through the shared library mutex, so only one thread is inside the library
    // at a time.
    std::lock_guard<std::mutex> lock(KxInChILibraryMutex());
    status = GetStructFromINCHI(&input, &decoded.output);
  }
  const inchi_OutputStruct& out = decoded.output;
  // Only OKAY and WARNING go on. For any other status, the library's message and log, when
  // non-empty, follow the failure warning.
  if (status != inchi_Ret_OKAY && status != inchi_Ret_WARNING) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxParseInChI failed on '%s'", inchi.c_str());
    if (out.szMessage && out.szMessage[0]) KxErrorHandler::Warning(KxGlobalErrorHandler, "LibInChI: %s", out.szMessage);
    if (out.szLog && out.szLog[0]) KxErrorHandler::Warning(KxGlobalErrorHandler, "LibInChI: %s", out.szLog);
    return false;
  }

  // A non-positive count or a null atom array is treated as no atoms.
  const int numAtoms = out.num_atoms > 0 && out.atom ? out.num_atoms : 0;
  std::vector<KxAtomBase*> atoms(static_cast<size_t>(numAtoms), nullptr);
  for (int i = 0; i < numAtoms; ++i) {
    const inchi_Atom& rec = out.atom[i];
    char elname[ATOM_EL_LEN + 1] = {};
    // The element name is copied into a zero-filled buffer one byte longer than the field, so it
    // is terminated even when the name fills the field.
    std::memcpy(elname, rec.elname, ATOM_EL_LEN);
    const unsigned int atomicNum = KxGetAtomicNum(elname);
    KxAtomBase* atom = mol.NewAtom(atomicNum);
    atoms[static_cast<size_t>(i)] = atom;
    if (rec.isotopic_mass != 0) atom->SetIsotope(IsotopeOf(rec.isotopic_mass, atomicNum, elname));
    atom->SetFormalCharge(rec.charge);
    // num_iso_H[0] counts plain hydrogens, which stay implicit. Entries 1 to NUM_H_ISOTOPES become
    // explicit bonded hydrogens of that mass; for example, num_iso_H[2] = 1 adds one hydrogen with
    // isotope 2.
    atom->SetImplicitHCount(rec.num_iso_H[0] > 0 ? static_cast<unsigned int>(rec.num_iso_H[0]) : 0u);
    for (unsigned int mass = 1; mass <= NUM_H_ISOTOPES; ++mass) {
      for (int n = 0; n < rec.num_iso_H[mass]; ++n) {
        KxAtomBase* h = mol.NewAtom(1u);
        h->SetIsotope(mass);
        mol.NewBond(atom, h, 1);
      }
    }
  }

  // Each bond appears in both ends' neighbour lists. Keying by the (lower, higher) index pair with
  // emplace keeps the first order seen, so each bond is created once. Neighbours that are out of
  // range or the atom itself are skipped.
  std::map<std::pair<int, int>, int> bonds;
  for (int i = 0; i < numAtoms; ++i) {
    const inchi_Atom& rec = out.atom[i];
    // The count is capped at MAXVAL, so a larger num_bonds cannot index past the neighbour and
    // bond-type arrays.
    const int count = rec.num_bonds < MAXVAL ? rec.num_bonds : MAXVAL;
    for (int k = 0; k < count; ++k) {
      const int j = rec.neighbor[k];
      if (j < 0 || j >= numAtoms || j == i) continue;
      bonds.emplace(std::make_pair(i < j ? i : j, i < j ? j : i), rec.bond_type[k]);
    }
  }
  for (const auto& [pair, order] : bonds)
    mol.NewBond(atoms[static_cast<size_t>(pair.first)], atoms[static_cast<size_t>(pair.second)],
                order > 0 ? static_cast<unsigned int>(order) : 0u);
  KxSeparateDecodedCharges(atoms);

  // Indices outside the atom range give null, and a stereo element whose key atom is null is
  // skipped.
  auto atomAt = [&](int i) -> KxAtomBase* { return i >= 0 && i < numAtoms ? atoms[static_cast<size_t>(i)] : nullptr; };
  bool unsupported = false;
  std::vector<KxAtomBase*> centres;
  std::vector<KxAtomBase*> nbrs;
  std::vector<KxAtomBase*> refs;
  const int numStereo = out.num_stereo0D > 0 && out.stereo0D ? out.num_stereo0D : 0;
  for (int s = 0; s < numStereo; ++s) {
    const inchi_Stereo0D& st = out.stereo0D[s];
    if (st.type == INCHI_StereoType_DoubleBond) {
      // The code takes neighbor[1] and neighbor[2] as the double-bond ends, and neighbor[0] and
      // neighbor[3] as their outer neighbours.
      KxAtomBase* end1 = atomAt(st.neighbor[1]);
      KxAtomBase* end2 = atomAt(st.neighbor[2]);
      if (!end1) continue;
      // The element names its own bond, which in a conjugated chain may be
      // single in the library's Kekule structure.
      KxBondBase* bond = end2 ? end1->GetBond(end2) : nullptr;
      // A bond that already carries cis/trans stereo is not overwritten. Instead the first plain
      // double bond of end1 is used, if there is one.
      if (bond && bond->HasStereoSpecified(KxStereo::CisTrans)) bond = nullptr;
      if (!bond) bond = FirstPlainDoubleBond(*end1);
      if (!bond) continue;
      if (st.parity == INCHI_PARITY_UNDEFINED) {
        // An undefined parity still marks the bond, with value 0, instead of leaving it plain.
        KxInChISetBondStereo(*bond, KxStereo::CisTrans, 0);
        continue;
      }
      if (st.parity != INCHI_PARITY_ODD && st.parity != INCHI_PARITY_EVEN) continue;
      KxAtomBase* x = atomAt(st.neighbor[0]);
      KxAtomBase* y = atomAt(st.neighbor[3]);
      KxAtomBase* bgn = bond->GetBgn();
      KxAtomBase* end = bond->GetEnd();
      // The parity is that of the element's own end neighbours (odd: cis):
      // stored against them whenever they are neighbours of the bond's ends.
      if (x && y && x->IsConnected(end1) && y->IsConnected(end2) && ((end1 == bgn && end2 == end) || (end1 == end && end2 == bgn))) {
        refs.assign({x, y});
        bond->SetStereo(refs, KxStereo::CisTrans, st.parity == INCHI_PARITY_ODD ? KxStereo::Cis : KxStereo::Trans);
        continue;
      }
      // On the fallback path the references come from KxInChISetBondStereo. When exactly one outer
      // atom is hydrogen, the parity is inverted; for example, odd with one hydrogen gives trans.
      const bool flip = (x && x->GetAtomicNum() == 1) != (y && y->GetAtomicNum() == 1);
      const unsigned int value = (st.parity == INCHI_PARITY_ODD) != flip ? KxStereo::Cis : KxStereo::Trans;
      KxInChISetBondStereo(*bond, KxStereo::CisTrans, value);
    } else if (st.type == INCHI_StereoType_Tetrahedral) {
      KxAtomBase* centre = atomAt(st.central_atom);
      if (!centre) continue;
      if (st.parity != INCHI_PARITY_ODD && st.parity != INCHI_PARITY_EVEN) continue;
      nbrs.clear();
      // The neighbours are gathered in bond order. If any of the first four differs in position
      // from the library's list, the resulting parity is swapped.
      KxForEachLiveBond(*centre, [&](KxBondBase* bond) { nbrs.push_back(bond->GetNbr(centre)); });
      bool different = false;
      for (size_t k = 0; k < nbrs.size() && k < 4; ++k)
        if (nbrs[k] != atomAt(st.neighbor[k])) different = true;
      // With the orders matching, odd gives MDL parity 2 and even gives 1. Any positional
      // difference swaps the two.
      const unsigned int parity = st.parity == INCHI_PARITY_ODD ? (different ? 1u : 2u) : (different ? 2u : 1u);
      KxSetMDLAtomParity(centre, parity);
      // Centres with a defined parity are collected for a possible stereo group.
      centres.push_back(centre);
    } else if (st.parity != INCHI_PARITY_UNDEFINED) {
      // Other element types with a defined parity are only flagged. One warning covers them all,
      // and the parse then returns false.
      unsupported = true;  // allenes and cumulenes
    }
  }
  if (unsupported) KxErrorHandler::Warning(KxGlobalErrorHandler, "Ignoring unsupported allene and cumulene stereochemistry");

  // If both flags are present, a warning is given and no group is made. Otherwise there is one
  // group, type 2 for relative or 3 for racemic, made only when at least one centre was found.
  if (relative && racemic) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Ambiguous rel/rac stereochemistry detected");
  } else if ((relative || racemic) && !centres.empty()) {
    if (!mol.NewGroup(relative ? 2u : 3u, centres))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to create stereogroup");
  }

  // Deleted hydrogens are swept so that atom indices stay dense for writers.
  if (KxSuppressHydrogens(mol, false, false, true)) mol.Sweep();
  // The parities set above become toolkit stereo only after hydrogen suppression, so they apply to
  // the final atom set.
  KxMDLParityToStereo(mol);
  // Unsupported allene or cumulene stereo makes the result false even though the molecule has been
  // built.
  return !unsupported;
}

}  // namespace KxChem
