// Molecule to InChI and InChIKey through the IUPAC InChI library.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/inchi/inchi.h"
#include "chem/inchi/inchi_internal.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/perception/predicates.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Checked in KxCreateInChI after stereocentres have their hydrogens added, so those hydrogens
// count toward this bound.
constexpr unsigned int kMaxInChIAtoms = 1023;
constexpr unsigned int kMaxInChINeighbors = MAXVAL;  // 20
constexpr uint32_t kWedgeTag = 55;                    // "KxBondStereo": 2D wedge and hash marks

// Wedge mark values on bonds.
constexpr unsigned int kMarkHash = 1;
constexpr unsigned int kMarkWedge = 2;
constexpr unsigned int kMarkWavy = 5;
constexpr unsigned int kMarkDoubleEither = 6;

// Builds one warning such as "(int)200 is greater than the maximum (signed char)127" and returns
// false, so callers can return its result directly.
[[gnu::cold]] bool FailNarrowing(const char* field, const char* from, long long value, const char* to,
                                 const char* bound, long long limit) {
  char range[160];
  std::snprintf(range, sizeof range, "(%s)%lld is %s (%s)%lld", from, value, bound, to, limit);
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to create InChI because of invalid %s: %s", field, range);
  return false;
}

constexpr const char* kAboveMax = "greater than the maximum";
constexpr const char* kBelowMin = "less than the minimum";

// The title for messages: never null.
const char* TitleOf(const KxMolBase& mol) { return mol.GetTitle(); }

// Live neighbours in the atom's bond order.
void CollectNbrs(const KxAtomBase& atom, std::vector<KxAtomBase*>& nbrs) {
  // Cleared so the vector can be reused; the order is KxForEachLiveBond's, the same order
  // KxInChIAddAtomStereo passes to GetStereo.
  nbrs.clear();
  KxForEachLiveBond(atom, [&](KxBondBase* bond) { nbrs.push_back(bond->GetNbr(&atom)); });
}

// The InChI library keeps global state: one call at a time in the process.
struct LibraryAnswer {
  inchi_Output output;
  // Zeroed before the library fills it; the destructor frees it on every return path of
  // KxCreateInChI, and the deleted copy operations keep that free to one owner.
  LibraryAnswer() { std::memset(&output, 0, sizeof output); }
  ~LibraryAnswer() { FreeINCHI(&output); }
  LibraryAnswer(const LibraryAnswer&) = delete;
  LibraryAnswer& operator=(const LibraryAnswer&) = delete;
};

}  // namespace

std::mutex& KxInChILibraryMutex() {
  // A function-local static is initialised once even when threads race to make the first call, so
  // all callers get the same mutex.
  static std::mutex* const mutex = new std::mutex;  // outlives every static destructor that might still call in
  return *mutex;
}

// Each overload writes `out` only when the value fits the target type; otherwise it warns, naming
// `field`, and leaves `out` unchanged. A formal charge of 200 fails here.
bool KxInChINarrow(int value, signed char& out, const char* field) {
  if (value > 127) return FailNarrowing(field, "int", value, "signed char", kAboveMax, 127);
  if (value < -128) return FailNarrowing(field, "int", value, "signed char", kBelowMin, -128);
  out = static_cast<signed char>(value);
  return true;
}

// An unsigned source has no lower bound to check.
bool KxInChINarrow(unsigned int value, signed char& out, const char* field) {
  if (value > 127) return FailNarrowing(field, "unsigned int", value, "signed char", kAboveMax, 127);
  out = static_cast<signed char>(value);
  return true;
}

bool KxInChINarrow(unsigned int value, short& out, const char* field) {
  if (value > 32767) return FailNarrowing(field, "unsigned int", value, "short", kAboveMax, 32767);
  out = static_cast<short>(value);
  return true;
}

bool KxInChINarrow(unsigned long value, short& out, const char* field) {
  if (value > 32767) {
    // Values above the largest long long are clamped before the cast, so the message shows a large
    // positive number rather than a wrapped negative one.
    return FailNarrowing(field, "unsigned long", static_cast<long long>(value > 0x7fffffffffffffffull ? 0x7fffffffffffffffull : value),
                         "short", kAboveMax, 32767);
  }
  out = static_cast<short>(value);
  return true;
}

// Only one stereo word is written: SRel wins over SRac, and SNon appears only when neither is set
// and Stereo is off. Flavour 0x82 (Stereo set, AddH clear) gives " /DoNotAddH /W60".
std::string KxInChIBuildOptionString(const KxInChIOptions& options) {
  using F = KxInChIOptions;
  std::string text;
  auto word = [&](const char* w) {
    text += " /";
    text += w;
  };
  if (!options.Get(F::AddH)) word("DoNotAddH");
  if (options.Get(F::SRel))
    word("SRel");
  else if (options.Get(F::SRac))
    word("SRac");
  else if (!options.Get(F::Stereo))
    word("SNon");
  if (options.Get(F::SUU)) word("SUU");
  if (options.Get(F::SLUUD)) word("SLUUD");
  if (options.Get(F::FixedH)) word("FixedH");
  if (options.Get(F::RecMet)) word("RecMet");
  if (options.Get(F::NPZz)) word("NPZz");
  // A time-out of 0 leaves out the W word entirely.
  if (options.GetTimeout() != 0) word(("W" + std::to_string(options.GetTimeout())).c_str());
  return text;
}

// Fills one library atom record. Any refusal warns and returns false with the record partly
// filled, and the caller then abandons the whole InChI.
bool KxInChIAddAtom(inchi_Atom& record, const KxAtomBase& atom, const KxMolBase& mol, bool allowWildcard) {
  // Fields left unset, such as bond_stereo for unmarked bonds and the isotopic hydrogen slots
  // after index 0, stay zero.
  std::memset(&record, 0, sizeof record);
  const unsigned int atomicNum = atom.GetAtomicNum();
  if (atomicNum == 0 && !allowWildcard) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to create InChI from molecule '%s' with wild card atoms: "
                            "KxAtomBase::GetAtomicNum() == 0.",
                            TitleOf(mol));
    return false;
  }
  const unsigned int degree = atom.GetExplicitDegree();
  const char* symbol = atomicNum == 0 ? "*" : KxGetAtomicSymbol(atomicNum);
  if (degree > kMaxInChINeighbors) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to create InChI from molecule '%s' with >%d atom neighbors (%s)",
                            TitleOf(mol), static_cast<int>(kMaxInChINeighbors), symbol);
    return false;
  }
  // Copying at most ATOM_EL_LEN - 1 characters and then terminating keeps elname a terminated
  // string for any symbol length.
  std::strncpy(record.elname, symbol, ATOM_EL_LEN - 1);
  record.elname[ATOM_EL_LEN - 1] = '\0';
  if (!KxInChINarrow(atom.GetIsotope(), record.isotopic_mass, "isotope")) return false;
  record.radical = 0;
  if (!KxInChINarrow(atom.GetFormalCharge(), record.charge, "formal charge")) return false;
  // Slot 0 of num_iso_H carries the atom's implicit hydrogen count.
  if (!KxInChINarrow(atom.GetImplicitHCount(), record.num_iso_H[0], "implicit H count")) return false;
  if (!KxInChINarrow(degree, record.num_bonds, "explicit degree")) return false;
  double xyz[3] = {0.0, 0.0, 0.0};
  mol.GetCoords(&atom, xyz);
  record.x = xyz[0];
  record.y = xyz[1];
  record.z = xyz[2];

  bool ok = true;
  unsigned int k = 0;
  // After the first failure or 20 written bonds, further bonds are ignored. k counts only written
  // bonds, so neighbor[k], bond_type[k] and bond_stereo[k] stay in step; neighbours are given by
  // GetIdx, their position in the atoms array.
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    if (!ok || k >= kMaxInChINeighbors) return;
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (!nbr || !KxInChINarrow(nbr->GetIdx(), record.neighbor[k], "neighbor") ||
        !KxInChINarrow(bond->GetOrder(), record.bond_type[k], "bond order")) {
      ok = false;
      return;
    }
    // A bond without the wedge tag has mark 0 and so gets no stereo code.
    const unsigned int mark = bond->HasData(kWedgeTag) ? bond->GetData<unsigned int>(kWedgeTag) : 0u;
    int stereo = 0;
    if (bond->GetOrder() == 1) {
      if (mark == kMarkWedge)
        stereo = INCHI_BOND_STEREO_SINGLE_1UP;
      else if (mark == kMarkHash)
        stereo = INCHI_BOND_STEREO_SINGLE_1DOWN;
      else if (mark == kMarkWavy)
        stereo = INCHI_BOND_STEREO_SINGLE_1EITHER;
      // The same marked single bond is written from both of its atoms: the code is positive in the
      // begin atom's record and negated in the end atom's. A wedge from A to B gives 1UP at A and
      // -1UP at B.
      if (bond->GetBgn() != &atom) stereo = -stereo;
    } else if (bond->GetOrder() == 2 && mark == kMarkDoubleEither) {
      stereo = INCHI_BOND_STEREO_DOUBLE_EITHER;
    }
    // A zero code skips narrowing, and bond_stereo[k] keeps its zero from the memset.
    if (stereo != 0 && !KxInChINarrow(stereo, record.bond_stereo[k], "bond stereo")) {
      ok = false;
      return;
    }
    ++k;
  });
  return ok;
}

// Appends one tetrahedral record whose neighbour list and parity both use the atom's bond order,
// so GetStereo's answer refers to the same sequence the library receives.
bool KxInChIAddAtomStereo(std::vector<inchi_Stereo0D>& stereo, const KxAtomBase& atom) {
  inchi_Stereo0D record;
  std::memset(&record, 0, sizeof record);
  record.type = INCHI_StereoType_Tetrahedral;
  if (!KxInChINarrow(atom.GetIdx(), record.central_atom, "atom stereo index")) return false;

  std::vector<KxAtomBase*> nbrs;
  CollectNbrs(atom, nbrs);
  if (nbrs.size() != 3 && nbrs.size() != 4) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "InChI library can only handle Tetrahedral atom stereo with 3 or 4 neighbors");
    return false;
  }
  for (size_t i = 0; i < nbrs.size(); ++i)
    if (!KxInChINarrow(nbrs[i]->GetIdx(), record.neighbor[i], "atom stereo neighbor")) return false;

  bool flipped = false;
  if (nbrs.size() == 3) {
    bool loneP = false;
    const unsigned int z = atom.GetAtomicNum();
    if ((z == 16 || z == 34) && atom.GetHvyDegree() == 3 && atom.GetDegree() == 3) {
      bool hasDouble = false;
      KxForEachLiveBond(atom, [&](KxBondBase* bond) { hasDouble = hasDouble || bond->GetOrder() == 2; });
      loneP = atom.GetFormalCharge() == 1 || hasDouble;
    }
    if (loneP) {
      record.neighbor[3] = record.neighbor[2];
      record.neighbor[2] = record.neighbor[1];
      record.neighbor[1] = record.neighbor[0];
      if (!KxInChINarrow(atom.GetIdx(), record.neighbor[0], "flipped atom stereo index")) return false;
      flipped = true;
    } else {
      // The library reads the centre itself as the implicit fourth neighbour;
      // the toolkit's stereo counts that one last.
      record.neighbor[3] = record.central_atom;
    }
  }

  // Moving the centre from last place to first is a cyclic shift of four, which is three swaps and
  // so an odd permutation; for that reason a flipped list swaps EVEN and ODD. Unknown stereo gives
  // PARITY_NONE.
  const unsigned int s = atom.GetStereo(nbrs, KxStereo::Tetra);
  if (s == KxStereo::Right)
    record.parity = flipped ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN;
  else if (s == KxStereo::Left)
    record.parity = flipped ? INCHI_PARITY_EVEN : INCHI_PARITY_ODD;
  else
    record.parity = INCHI_PARITY_NONE;
  stereo.push_back(record);
  return true;
}

void KxCreateInChI(std::string& out, const KxMolBase& mol, const KxInChIOptions& options) {
  // Cleared first, so every early return below leaves `out` empty.
  out.clear();
  // A graph copy takes the added hydrogens, so `mol` is never modified.
  std::unique_ptr<KxMolBase> work(KxNewMolBase(KxMolBaseType::Graph));
  work->CopyFrom(mol);

  // The library needs every neighbour of a stereocentre as an atom.
  std::vector<KxAtomBase*> centres;
  {
    // Centres are gathered before any hydrogen is added, so the atom set does not change while
    // this iterator is live.
    std::unique_ptr<KxIterBase<KxAtomBase>> it(work->GetAtoms(KxHasAtomStereoSpecified(KxStereo::Tetra)));
    for (; it->IsValid(); it->Next()) centres.push_back(it->CurrentPtr());
  }
  for (KxAtomBase* centre : centres)
    if (centre->GetImplicitHCount() != 0) KxAddAtomHydrogens(*work, *centre);

  const unsigned int numAtoms = work->NumAtoms();
  // The bound applies after hydrogens are added: 1020 atoms plus four centres that each gain one
  // hydrogen gives 1024, which is refused.
  if (numAtoms == 0 || numAtoms > kMaxInChIAtoms) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxCreateInChI: InChI only supports molecules with between 1 and 1023 atoms! "
                            "(note: large molecule support is experimental)");
    return;
  }
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(work->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      if (it->Current().IsHydrogen() && it->Current().GetIsotope() > 3) {
        KxErrorHandler::Warning(KxGlobalErrorHandler, "KxCreateInChI: InChI does not support hydrogen isotopes beyond [3H]!");
        return;
      }
    }
  }

  std::string optionText = KxInChIBuildOptionString(options);
  // The Linux build of the library only recognises '-' before an option.
  for (size_t i = 1; i < optionText.size(); ++i)
    if (optionText[i] == '/' && optionText[i - 1] == ' ') optionText[i] = '-';

  inchi_Input input;
  std::memset(&input, 0, sizeof input);
  // num_atoms is a short; any count that passed the 1023 check fits.
  if (!KxInChINarrow(numAtoms, input.num_atoms, "num atoms")) return;
  // The copy is dense: atom indices run from 0 to numAtoms - 1.
  std::vector<inchi_Atom> atoms(numAtoms);
  std::vector<inchi_Stereo0D> stereo;
  {
    std::unique_ptr<KxIterBase<KxAtomBase>> it(work->GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxAtomBase& atom = it->Current();
      if (atom.GetIdx() >= numAtoms) return;  // cannot happen for a fresh copy; never index past the array
      // Wild-card atoms are accepted only when NPZz is set. Any failure returns with `out` still
      // empty.
      if (!KxInChIAddAtom(atoms[atom.GetIdx()], atom, *work, options.Get(KxInChIOptions::NPZz))) return;
      if (atom.HasStereoSpecified(KxStereo::Tetra) && !KxInChIAddAtomStereo(stereo, atom)) return;
    }
  }
  {
    // Sized once for the two reference atoms and refilled for each bond.
    std::vector<KxAtomBase*> refs(2);
    std::unique_ptr<KxIterBase<KxBondBase>> it(work->GetBonds(KxHasBondStereoSpecified(KxStereo::CisTrans)));
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      KxAtomBase* bgn = bond.GetBgn();
      KxAtomBase* end = bond.GetEnd();
      // At each end, the first neighbour other than the far end; a bond where either end has no
      // such neighbour is skipped without a warning.
      KxAtomBase* nBgn = KxGetNbrOtherThan(*bgn, end);
      KxAtomBase* nEnd = KxGetNbrOtherThan(*end, bgn);
      if (!nBgn || !nEnd) continue;
      inchi_Stereo0D record;
      std::memset(&record, 0, sizeof record);
      // The library's double-bond order is neighbour of begin, begin, end, neighbour of end;
      // central_atom is NO_ATOM for this type.
      if (!KxInChINarrow(nBgn->GetIdx(), record.neighbor[0], "stereo neighbor 1") ||
          !KxInChINarrow(bgn->GetIdx(), record.neighbor[1], "stereo neighbor 2") ||
          !KxInChINarrow(end->GetIdx(), record.neighbor[2], "stereo neighbor 3") ||
          !KxInChINarrow(nEnd->GetIdx(), record.neighbor[3], "stereo neighbor 4"))
        return;
      record.central_atom = NO_ATOM;
      record.type = INCHI_StereoType_DoubleBond;
      refs[0] = nBgn;
      refs[1] = nEnd;
      const unsigned int s = bond.GetStereo(refs, KxStereo::CisTrans);
      // The parity is taken relative to nBgn and nEnd: Cis gives ODD, Trans gives EVEN, and
      // anything else gives UNKNOWN.
      record.parity = s == KxStereo::Cis ? INCHI_PARITY_ODD : s == KxStereo::Trans ? INCHI_PARITY_EVEN : INCHI_PARITY_UNKNOWN;
      stereo.push_back(record);
    }
  }
  if (!KxInChINarrow(static_cast<unsigned long>(stereo.size()), input.num_stereo0D, "num stereo")) return;
  input.atom = atoms.data();
  // An empty stereo list is passed as a null pointer with a count of 0.
  input.stereo0D = stereo.empty() ? nullptr : stereo.data();
  // optionText is a local, so its buffer stays alive until GetINCHI returns.
  input.szOptions = optionText.data();

  // The library of this platform has no extended entry point: wild-card atoms
  // (only reachable with NPZz) go through the plain one, which refuses them
  // with its own message.
  LibraryAnswer answer;
  int status;
  {
    // The lock covers GetINCHI alone. Reading the answer, including the InChIKey hash in
    // KxInChITakeAnswer, runs after the lock is released.
    std::lock_guard<std::mutex> lock(KxInChILibraryMutex());
    status = GetINCHI(&input, &answer.output);
  }

  KxInChITakeAnswer(status, answer.output, options, out);
}

bool KxInChIKeyFromInChI(const std::string& inchi, std::string& key) {
  key.clear();
  // Zero-initialised, so the buffer holds a terminated string whatever the library writes.
  char buffer[80] = {};  // the library writes 27 characters and a terminator
  // Both zero arguments request no extra hash parts, which is why their output buffers are null.
  const int status = GetINCHIKeyFromINCHI(inchi.c_str(), 0, 0, buffer, nullptr, nullptr);
  if (status != INCHIKEY_OK) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxCreateInChIKey: Unable to create InChIKey (status %d) from '%s'", status,
                            inchi.c_str());
    return false;
  }
  key = buffer;
  return true;
}

bool KxInChITakeAnswer(int status, const inchi_Output& answer, const KxInChIOptions& options, std::string& out) {
  out.clear();
  // A library message is passed on only when it is non-empty: at Debug level for a warning status
  // and at Warning level for anything else.
  if (status != inchi_Ret_OKAY && answer.szMessage && answer.szMessage[0]) {
    KxErrorHandler::Message(KxGlobalErrorHandler,
                            status == inchi_Ret_WARNING ? KxSystem::KxErrorLevel::Debug : KxSystem::KxErrorLevel::Warning,
                            answer.szMessage);
  }
  // Text that comes with an error status is not an identifier of this molecule.
  const bool usable = status == inchi_Ret_OKAY || status == inchi_Ret_WARNING;
  // Text is kept only with an OKAY or WARNING status. An error status with text still gives an
  // empty result and this warning.
  if (!usable || !answer.szInChI || !answer.szInChI[0]) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxCreateInChI: No InChI string generated!");
    return false;
  }
  out = answer.szInChI;
  // With the InChIKey switch the key replaces the InChI, and a failed key leaves `out` empty.
  if (options.Get(KxInChIOptions::InChIKey)) {
    std::string key;
    if (!KxInChIKeyFromInChI(out, key)) {
      out.clear();
      return false;
    }
    out = key;
  }
  // AuxInfo follows the InChI or the key after a line feed, and only when the library supplied it.
  if (options.Get(KxInChIOptions::AuxInfo) && answer.szAuxInfo) {
    out += '\n';
    out += answer.szAuxInfo;
  }
  return true;
}

void KxCreateInChIKey(std::string& out, const KxMolBase& mol, const KxInChIOptions& options) {
  // A copy, so the caller's options keep their InChIKey switch unchanged.
  KxInChIOptions withKey = options;
  withKey.Set(KxInChIOptions::InChIKey, true);
  KxCreateInChI(out, mol, withKey);
}

void KxCreateInChIWithOptions(std::string& out, const KxMolBase& mol, const KxInChIOptions& options) {
  KxCreateInChI(out, mol, options);
}

}  // namespace KxChem
