#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_templates.h"
#include "chem/formats/fasta/fasta.h"
#include "chem/molecule/mol_copy.h"
#include "chem/molecule/mol_factory.h"
#include "chem/query/sub_search.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/number_text.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Residue index of each letter 'A'..'Z' (either case); 0 for J, O and U.
constexpr std::array<unsigned char, 26> kLetterResidue = {
    1,   // A ALA
    22,  // B ASX
    5,   // C CYS
    4,   // D ASP
    7,   // E GLU
    14,  // F PHE
    8,   // G GLY
    9,   // H HIS
    10,  // I ILE
    0,   // J
    12,  // K LYS
    11,  // L LEU
    13,  // M MET
    3,   // N ASN
    0,   // O
    15,  // P PRO
    6,   // Q GLN
    2,   // R ARG
    16,  // S SER
    17,  // T THR
    0,   // U
    20,  // V VAL
    18,  // W TRP
    21,  // X UNK
    19,  // Y TYR
    23,  // Z GLX
};

KxResidueIndex LetterResidue(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c < 'A' || c > 'Z') return 0;
  return kLetterResidue[static_cast<size_t>(c - 'A')];
}

// The working record as a new title line sets it.
KxResidue StartRecord() {
  KxResidue r;
  r.bfactor = 0.0f;
  r.fragment_number = 1;
  return r;
}

void SetTitleFromLine(KxMolBase& mol, const char* line, size_t length) {
  size_t begin = 1;  // past '>'
  if (length >= 3 && line[1] == 'I' && line[2] == 'd') begin = 3;
  while (begin < length && line[begin] == ' ') ++begin;
  size_t end = length;
  while (end > begin && line[end - 1] == ' ') --end;
  if (end > begin) mol.SetTitle(std::string(line + begin, end - begin));
}

void StoreWithSerial(KxAtomBase& atom, KxResidue& record, uint32_t& serial) {
  record.serial_number = static_cast<int32_t>(serial++);
  KxAtomSetResidue(atom, record);
}

void AddTerminalOxygen(KxMolBase& mol, KxAtomBase& link, KxResidue& record, uint32_t& serial) {
  KxAtomBase* oxt = mol.NewAtom(8);
  oxt->SetFormalCharge(-1);
  oxt->SetName(" OXT");
  StoreWithSerial(*oxt, record, serial);
  mol.NewBond(&link, oxt, 1);
}

// The text up to the ']' matching a '[' already taken; the end of input also
// ends it.
std::string ReadBracketText(KxPlatform::kxistream& bytes) {
  std::string text;
  int depth = 1;
  for (int c = bytes.get(); c >= 0; c = bytes.get()) {
    if (c == '[') {
      ++depth;
    } else if (c == ']' && --depth == 0) {
      break;
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Past the rest of an overlong record, up to the next line that begins with
// '>' (left in the stream).
void SkipRestOfRecord(KxPlatform::kxistream& bytes) {
  bool lineStart = false;
  for (int c = bytes.peek(); c >= 0; c = bytes.peek()) {
    if (lineStart && c == '>') return;
    lineStart = c == '\n' || c == '\r';
    bytes.get();
  }
}

[[gnu::cold]] bool FailUnknownByte(int c) {
  if (c <= 127) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unknown character encountered in FASTA reader: '%c'", c);
  } else {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to read FASTA character because of %s ",
                            KxSystem::KxGreaterThanMaximumText(127, c).c_str());
  }
  return false;
}

[[gnu::cold]] bool FailTooLong(KxPlatform::kxistream& bytes) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "FASTA record has more than %u atoms, skipped",
                          static_cast<unsigned>(KxMaxFASTAAtoms));
  SkipRestOfRecord(bytes);
  return false;
}

// Every atom of a bracketed residue keeps the text as its residue name, so
// a long text would cost its length once per atom.
[[gnu::cold]] bool FailLongBracket() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "FASTA bracketed field longer than %u characters",
                          static_cast<unsigned>(KxMaxFASTABracketText));
  return false;
}

// A bracket text as a residue molecule: a registered custom residue, else,
// when allowed, its SMILES.
bool BracketResidue(const std::string& text, bool smilesResidues, KxMolBase& residue) {
  const auto& custom = KxGetFASTACustomResidues();
  const auto found = custom.find(text);
  if (found != custom.end()) {
    KxAppendMol(residue, *found->second.mol);
    return true;
  }
  if (!smilesResidues) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to find custom residue: %s", text.c_str());
    return false;
  }
  KxSmilesParseOptions options;
  options.quiet = true;
  if (!KxParseSmiles(residue, text, options)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to interpret FASTA field as SMILES: %s", text.c_str());
    return false;
  }
  return true;
}

// The backbone atom an attachment point of map index `n` bonds to.
KxAtomBase* FindAttachment(const KxMolBase& target, unsigned int n) {
  static const KxSubSearch nitrogen("[$(NCC=O)]");
  static const KxSubSearch carbonyl("[$(C(=O)CN)]");
  const KxSubSearch& pattern = n == 1 ? nitrogen : carbonyl;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(target.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    if (static_cast<int64_t>(KxAtomGetResidue(atom).residue_number) == static_cast<int64_t>(n) &&
        pattern.AtomMatch(atom))
      return atoms->CurrentPtr();
  }
  const char* title = pattern.GetPattern().GetTitle();
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to find attachment on residue %i with SMARTS: %s",
                          static_cast<int>(n), title ? title : "");
  return nullptr;
}

// Whether a residue's attachment points bond it to the carbonyl carbon of
// residue `number` (points of map index 1 bond to the first nitrogen).
bool AttachesToCarbonyl(const KxMolBase& residue, int32_t number) {
  if (number == 1) return false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(residue.GetAtoms());
  for (; atoms->IsValid(); atoms->Next()) {
    const KxAtomBase& atom = atoms->Current();
    if (atom.GetAtomicNum() == 0 && static_cast<int64_t>(atom.GetMapIdx()) == number) return true;
  }
  return false;
}

}  // namespace

const std::map<std::string, KxFASTACustomResidue>& KxGetFASTACustomResidues() {
  static const std::map<std::string, KxFASTACustomResidue> table;
  return table;
}

void AppendFASTAResidueAtoms(KxMolBase& target, const KxMolBase& residue, std::vector<KxAtomBase*>& atomMap,
                             KxResidue& record, uint32_t& serial) {
  atomMap.assign(residue.GetMaxAtomIdx(), nullptr);
  KxAppendMolWithSeparator(target, residue, nullptr, atomMap.data());
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(residue.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (KxAtomBase* made = atomMap[atoms->Current().GetIdx()]) StoreWithSerial(*made, record, serial);
}

bool AddFASTASMILESResidue(KxMolBase& target, KxMolBase& residue, KxResidue& record, uint32_t& serial) {
  std::vector<KxAtomBase*> points;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(residue.GetAtoms());
    for (; atoms->IsValid(); atoms->Next())
      if (atoms->Current().GetAtomicNum() == 0) points.push_back(atoms->CurrentPtr());
  }
  // Pairs of (residue atom, target atom) to bond once the residue is in.
  std::vector<std::pair<KxAtomBase*, KxAtomBase*>> links;
  for (KxAtomBase* point : points) {
    KxAtomBase* nbr = nullptr;
    if (point->GetExplicitDegree() == 1) {
      const std::unique_ptr<KxIterBase<KxAtomBase>> nbrs(point->GetAtoms());
      nbr = nbrs->CurrentPtr();
    }
    // A neighbour that is itself a point would be deleted before it is bonded.
    if (!nbr || nbr->GetAtomicNum() == 0) {
      KxErrorHandler::Warning(
          KxGlobalErrorHandler,
          "More than one atom attached to RGroup atom in SMILES, unable to determine how to attach it");
      return false;
    }
    const unsigned int n = point->GetMapIdx();
    residue.DeleteAtom(point);
    KxAtomBase* partner = FindAttachment(target, n);
    if (!partner) return false;
    links.emplace_back(nbr, partner);
  }
  std::vector<KxAtomBase*> atomMap;
  AppendFASTAResidueAtoms(target, residue, atomMap, record, serial);
  for (const auto& [inResidue, partner] : links) {
    KxAtomBase* made = atomMap[inResidue->GetIdx()];
    target.NewBond(made, partner, 1);
    for (KxAtomBase* atom : {made, partner}) {
      if (!atom->IsNitrogen()) continue;
      atom->SetFormalCharge(0);
      atom->SetImplicitHCount(1);
    }
  }
  return true;
}

namespace {

// The sequence of a record after its title line, up to the next title line.
bool ReadFASTASequence(kxmolistream& in, KxMolBase& mol, bool customResidues, bool smilesResidues) {
  KxPlatform::kxistream& bytes = in.GetStream();
  KxResidue record = StartRecord();
  int32_t residueNumber = 1;
  uint32_t serial = 1;
  KxAtomBase* link = nullptr;
  for (int c = bytes.peek(); c >= 0 && c != '>'; c = bytes.peek()) {
    bytes.get();
    if (c == '\n' || c == '\r') continue;
    if (serial > KxMaxFASTAAtoms) return FailTooLong(bytes);
    if (const KxResidueIndex index = LetterResidue(c)) {
      record.residue_number = residueNumber++;
      record.name = KxGetResidueName(index);
      link = KxAddTemplateResidue(mol, link, index - 1, record, serial, true, false);
      continue;
    }
    if (c != '[' || !(customResidues || smilesResidues)) return FailUnknownByte(c);
    const std::string text = ReadBracketText(bytes);
    if (text.size() > KxMaxFASTABracketText) return FailLongBracket();
    KxGraphMol residue;
    if (!BracketResidue(text, smilesResidues, *residue)) return false;
    // The chain before a bracketed residue ends as a chain ends at the end of
    // the record, unless the residue bonds to its carbonyl carbon.
    if (link && !AttachesToCarbonyl(*residue, record.residue_number)) AddTerminalOxygen(mol, *link, record, serial);
    record.residue_number = residueNumber++;
    record.name = text;
    if (!AddFASTASMILESResidue(mol, *residue, record, serial)) return false;
    link = nullptr;
  }
  if (link) AddTerminalOxygen(mol, *link, record, serial);
  return true;
}

// A failed record's remaining lines are passed over up to the next title
// line, where the next record begins: the failure is that record's alone.
bool SkipToNextTitle(KxPlatform::kxistream& bytes) {
  for (int c = bytes.peek(); c >= 0 && c != '>'; c = bytes.peek()) bytes.skipline();
  return false;
}

}  // namespace

bool KxReadFASTAFile(kxmolistream& in, KxMolBase& mol, bool customResidues, bool smilesResidues) {
  KxPlatform::kxistream& bytes = in.GetStream();
  char line[81];
  size_t length = 0;
  if (!bytes.getline(line, sizeof(line), length) || length == 0 || line[0] != '>') return false;
  SetTitleFromLine(mol, line, length);
  if (!ReadFASTASequence(in, mol, customResidues, smilesResidues)) {
    in.NoteRecordDamaged();
    return SkipToNextTitle(bytes);
  }
  return true;
}

}  // namespace KxChem
