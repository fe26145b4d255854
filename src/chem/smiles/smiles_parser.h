#pragma once
// Reading one line of SMILES text into a molecule.
//
//   KxSmilesParseOptions opts;           // all flags off
//   mol.Clear();                         // the parser appends
//   if (!KxParseSmiles(mol, "N[C@@H](C)C(=O)O alanine", opts)) ...
//
// The parser builds atoms, bonds with integer types (1-4, 5 aromatic),
// aromatic flags, implicit hydrogen counts of organic-subset atoms,
// isotopes, charges, map indices, tetrahedral and cis/trans stereo,
// reaction roles, the title after the SMILES and, with `extended`, the
// enhanced stereo groups of a `|...|` field; then it gives the bonds Kekule
// orders. Problems are reported as warnings ("Problem parsing SMILES:", the
// reason, the input and a caret under the last character read) and the
// call returns false; it never throws and never ends the process.
//
// The parser keeps no state outside one call: concurrent calls on different
// molecules are safe. Nesting depth and chain length are bounded only by
// memory: branches live on an explicit stack and every step is amortised
// constant time.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Four one-byte flags, in this order (the SMILES-family readers fill them).
struct KxSmilesParseOptions {
  // Skip Kekule assignment: bond orders are copied from the integer types,
  // so aromatic bonds keep order 5.
  bool noKekulize = false;
  // Refuse the lenient forms: leading blanks, `H`/`D`/`T`/`b` atoms, `&`
  // bonds, `{...}` groups, `BR`/`CL`, repeated bond symbols, leading zeros
  // and `R` numbers in brackets, and a text that does not end on an atom.
  bool strict = false;
  // Print no error report and neither of the Kekule messages.
  bool quiet = false;
  // Read a `|...|` field after the SMILES as extended fields (stereo
  // groups, relative-stereo mark); otherwise it is title text.
  bool extended = false;
};

// Parses `text` (one line, no line feed) and appends what it describes to
// `mol`, which is not cleared. True when the SMILES was read and, unless
// `noKekulize`, Kekule orders could be assigned. On false the molecule keeps
// whatever was built before the failure (the caller usually clears it). A
// null text fails at once without a report.
bool KxParseSmiles(KxMolBase& mol, const char* text, const KxSmilesParseOptions& options);
bool KxParseSmiles(KxMolBase& mol, const std::string& text, const KxSmilesParseOptions& options);
// The same with `quiet` and `extended` off.
bool KxParseSmiles(KxMolBase& mol, const std::string& text, bool noKekulize, bool strict);

// The state of one parse. `KxParseSmiles` builds one per call; a second
// Parse on the same object starts from a clean state. Everything it creates
// belongs to the molecule.
class KxSmilesParser {
 public:
  explicit KxSmilesParser(const KxSmilesParseOptions& options);
  virtual ~KxSmilesParser();
  KxSmilesParser(const KxSmilesParser&) = delete;
  KxSmilesParser& operator=(const KxSmilesParser&) = delete;

  // One parse of `text` into `mol`; false after a reported failure.
  bool Parse(KxMolBase& mol, const char* text);
  // Where reading stopped.
  const char* Cursor() const { return cursor_; }

 private:
  struct Attachment {
    KxAtomBase* atom;
    uint32_t number;
    uint32_t type;
    int32_t direction;
  };
  struct ChiralHydrogens {
    KxAtomBase* atom;
    uint32_t count;
  };
  struct Tetrahedral {
    KxAtomBase* atom;
    uint32_t value;
  };
  struct BondDirection {
    KxBondBase* bond;
    int32_t direction;  // -1 '/', +1 '\', 99 a bond made by '&'
  };
  struct AmpEnd {
    KxAtomBase* atom;
    int32_t direction;  // 10 when that end gave none
  };
  struct AmpBond {
    AmpEnd ends[2];
  };
  struct Result {
    bool bondStereo = false;
    bool stereoGroup = false;
  };

  void Reset(KxMolBase& mol, const char* text);
  bool Scan(KxMolBase& mol);
  bool ScanBlank(KxMolBase& mol);
  bool Finish(KxMolBase& mol, bool reportBondStereo, Result* result);
  bool ReportError(KxMolBase& mol, const char* message);

  KxAtomBase* NewAtom(KxMolBase& mol, unsigned int atomicNum);
  KxAtomBase* AddAtom(KxMolBase& mol, unsigned int atomicNum, bool aromatic);
  KxBondBase* NewTypedBond(KxMolBase& mol, KxAtomBase* begin, KxAtomBase* end, uint32_t type);
  bool RingClosure(KxMolBase& mol, unsigned int number);
  bool ParseAmpBond(KxMolBase& mol);
  KxAtomBase* AtomAt(uint32_t idx) const;
  void AssignImplicitHydrogens(KxMolBase& mol);

  // Bracket atoms and stereo.
  bool ParseBracketAtom(KxMolBase& mol);
  bool ParseChirality(uint32_t& value, KxAtomBase* atom);
  bool AssignAtomStereo(KxMolBase& mol);
  bool AssignBondStereo(KxMolBase& mol);
  bool ProcessDoubleBond(KxBondBase* bond, const std::vector<int8_t>& directions, bool overrides, bool& done);

  // Extended fields.
  bool ParseExtension(KxMolBase& mol, const char* text, const char** end);
  bool FlushStereoGroup(KxMolBase& mol);
  bool CheckStereoGroups(KxMolBase& mol);

  const KxSmilesParseOptions* options_;
  const char* cursor_ = nullptr;
  const char* start_ = nullptr;
  uint8_t used_ = 0;
  int32_t pendingDirection_ = 0;
  uint32_t pendingType_ = 0;
  uint32_t atomBase_ = 0;
  uint32_t groupBase_ = 0;
  KxAtomBase* previous_ = nullptr;
  std::vector<KxAtomBase*> branches_;
  std::vector<Attachment> attachments_;
  KxBondBase* rings_[100] = {};
  uint32_t openRings_ = 0;
  std::vector<ChiralHydrogens> chiralHydrogens_;
  std::vector<Tetrahedral> tetrahedral_;
  std::vector<BondDirection> directions_;
  std::unordered_map<uint32_t, AmpBond> ampBonds_;
  uint8_t reaction_ = 0;
  uint32_t role_ = 0;
  uint8_t unsupportedExtension_ = 0;

  // Every atom and bond made by this parse, by index from the bases; the
  // finishing steps walk these instead of the molecule.
  std::vector<KxAtomBase*> atoms_;
  std::vector<KxBondBase*> bonds_;
  std::vector<uint8_t> isBracket_;  // written in square brackets: no implicit hydrogens
  uint32_t bondBase_ = 0;
  // The extended field: where it began (its '|') and where reading resumes.
  const char* extensionStart_ = nullptr;
  const char* extensionEnd_ = nullptr;

  // Working state of one extended field.
  struct GroupLabel {
    uint32_t kind;
    uint64_t number;
    KxGroupBase* group;
  };
  uint32_t fieldKind_ = 0;
  uint64_t fieldNumber_ = 0;
  std::vector<uint64_t> fieldIndices_;
  std::vector<GroupLabel> fieldLabels_;
};

}  // namespace KxChem
