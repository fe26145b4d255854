#pragma once
// Molecules to and from IUPAC InChI text, over the IUPAC InChI library.
//
//   std::string inchi;
//   KxCreateInChI(inchi, mol, KxInChIOptions(0x82));     // stereo, library adds no H
//   KxCreateInChIKey(key, mol, KxInChIOptions(0x82));
//   KxParseInChI(fresh, "InChI=1S/CH4O/c1-2/h2H,1H3 methanol");
//
// Every call into the library (generation and decoding alike) runs under one
// process-wide lock, because the library keeps global state; everything else
// (building its input, reading its answer, the key hash) runs outside it, so
// threads only queue for the library itself. Failures are reported as
// warnings on the global error handler and leave an empty result (or a
// false return); nothing is thrown. A read gives the groups that standard
// InChI states without their charges (nitro, N-oxides, azides) charge-
// separated, as drawn (inchi_charge_separation.h).
#include <cstdint>
#include <mutex>
#include <string>

#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"        // declares KxParseInChI

namespace KxChem {

// Options of InChI generation, built from the low byte of an output flavor:
// bit 0 AddH, 1 Stereo, 2 ChiralityPerception, 3 FixedH, 4 RecMet, 5 SRel,
// 6 SRac (bit 7 is the writers' "append the title"). Time-out 60 seconds.
// Get/Set reach the switches no flavor bit reaches.
class KxInChIOptions {
 public:
  enum Field : unsigned int {
    InChIKey = 0,
    AuxInfo = 1,
    AddH = 2,
    Stereo = 3,
    SRel = 4,
    SRac = 5,
    ChiralityPerception = 6,
    SUU = 7,
    SLUUD = 8,
    FixedH = 9,
    RecMet = 10,
    NPZz = 11,
  };

  explicit KxInChIOptions(unsigned char flavour) {
    flags_[AddH] = (flavour & 0x01) != 0;
    flags_[Stereo] = (flavour & 0x02) != 0;
    flags_[ChiralityPerception] = (flavour & 0x04) != 0;
    flags_[FixedH] = (flavour & 0x08) != 0;
    flags_[RecMet] = (flavour & 0x10) != 0;
    flags_[SRel] = (flavour & 0x20) != 0;
    flags_[SRac] = (flavour & 0x40) != 0;
  }

  bool GetStereo() const { return flags_[Stereo]; }
  bool GetChiralityPerception() const { return flags_[ChiralityPerception]; }
  bool Get(Field field) const { return flags_[field]; }
  void Set(Field field, bool value) { flags_[field] = value; }
  uint32_t GetTimeout() const { return timeout_; }
  void SetTimeout(uint32_t seconds) { timeout_ = seconds; }

 private:
  bool flags_[12] = {};
  uint32_t timeout_ = 60;
};

// The option text: for each word a blank, a slash and the word, in the order
// DoNotAddH, one of SRel/SRac/SNon, SUU, SLUUD, FixedH, RecMet, NPZz, W<time-out>
// (flavour 0 gives " /DoNotAddH /SNon /W60"). The library is handed the same
// words with '-' in place of '/', the form its Linux build recognises.
std::string KxInChIBuildOptionString(const KxInChIOptions& options);

// The InChI of `mol` in `out` (emptied first; left empty on every failure,
// which is reported as a warning). With the InChIKey switch the key replaces
// the InChI; with AuxInfo a line feed and the AuxInfo text follow. Works on a
// graph copy: `mol` is not changed. Atoms with tetrahedral stereo get their
// implicit hydrogens as atoms in the copy, so that the library sees all four
// neighbours. Molecules need 1 to 1023 atoms (after those hydrogens), at most
// 20 bonds per atom and hydrogen isotopes of at most 3; atoms of atomic
// number 0 are refused unless NPZz is set. A library answer with an error
// status gives no text, even when the library returned some.
void KxCreateInChI(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);

// KxCreateInChI with a copy of `options` whose InChIKey switch is set. A key
// the library cannot compute leaves `out` empty, with a warning.
void KxCreateInChIKey(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);

// KxCreateInChI under its other name.
void KxCreateInChIWithOptions(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);

// Cis/trans stereo on `bond` referred to, at each end, the first neighbour
// (in that end's neighbour order) other than the far end, the begin end
// first; an end without such a neighbour contributes no reference. Returns
// KxBondBase::SetStereo's result.
bool KxInChISetBondStereo(KxBondBase& bond, unsigned int type, unsigned int value);

// The rounded average atomic masses (indexed by atomic number, 0..118) on
// which the library's isotopic-shift notation is based.
inline constexpr unsigned int kKxInChIAverageMassCount = 119;
extern const uint32_t KxInChIAverageMass[kKxInChIAverageMassCount];

// The lock around every library call; made on first use, never destroyed.
std::mutex& KxInChILibraryMutex();

}  // namespace KxChem
