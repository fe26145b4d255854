// The extended field after a SMILES: `|a:0,1,o1:2,&1:3,r|` gives enhanced
// stereo groups (absolute, or, and) over atoms named by their 0-based
// position in the SMILES, and `r` marks relative stereo ("MDLParity"
// false). Only this narrow grammar is read; richer fields stay title text
// (the scanner decides that before calling here).
#include <memory>

#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/expr_base.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_parser_internal.h"

namespace KxChem {

using namespace KxSmilesParse;

namespace {

// Field indices are 32-bit; a longer number names no atom.
constexpr uint64_t kNoAtom = ~uint64_t{0};

}  // namespace

// `text` is on the opening '|'. Only characters of the narrow set occur
// before the closing '|' (the scanner checked).
bool KxSmilesParser::ParseExtension(KxMolBase& mol, const char* text, const char** end) {
  fieldKind_ = 0;
  fieldNumber_ = 0;
  fieldIndices_.clear();
  fieldLabels_.clear();
  const char* p = text + 1;
  if (*p == '|') {
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    *end = p;
    return true;
  }
  uint64_t current = 0;
  bool haveCurrent = false;
  for (;;) {
    const char c = *p++;
    if (IsDigit(c)) {
      if (!haveCurrent) {
        current = 0;
        haveCurrent = true;
      }
      if (current != kNoAtom) {
        current = current * 10 + static_cast<uint64_t>(c - '0');
        if (current > kMaxUnsigned32) current = kNoAtom;
      }
      continue;
    }
    switch (c) {
      case ',':
        if (haveCurrent) fieldIndices_.push_back(current);
        haveCurrent = false;
        break;
      case 'a':
        if (!FlushStereoGroup(mol)) return false;
        fieldKind_ = 1;
        if (*p != ':') return false;
        break;
      case 'o':
      case '&':
        if (!FlushStereoGroup(mol)) return false;
        fieldKind_ = c == 'o' ? 2 : 3;
        if (!IsDigit(*p) || !ReadNumber(p, kMaxUnsigned32, fieldNumber_)) return false;
        break;
      case 'r':
        if (!FlushStereoGroup(mol)) return false;
        mol.SetData<bool>(KxMDLParityTag(), false);
        break;
      case ':': break;
      case '|':
        if (haveCurrent) fieldIndices_.push_back(current);
        if (!FlushStereoGroup(mol)) return false;
        *end = p;
        return true;
      default: return false;  // not reached: the scanner checked the characters
    }
  }
}

bool KxSmilesParser::FlushStereoGroup(KxMolBase& mol) {
  if (fieldKind_ == 0) return true;
  const uint32_t maxIdx = mol.GetMaxAtomIdx();
  KxAtomBondSet members;
  std::vector<KxAtomBase*> atoms;
  for (const uint64_t index : fieldIndices_) {
    if (index == kNoAtom) continue;
    // Written indices skip the hydrogens made explicit for chiral atoms.
    uint64_t k = 0;
    for (const ChiralHydrogens& rec : chiralHydrogens_) {
      if (rec.atom->GetIdx() < atomBase_ + index + k) k += rec.count;
      else break;
    }
    const uint64_t idx = atomBase_ + index + k;
    if (idx >= maxIdx) continue;
    KxAtomBase* atom = AtomAt(static_cast<uint32_t>(idx));
    if (atom && members.AddAtom(atom)) atoms.push_back(atom);
  }
  if (members.NumAtoms() == 0) return false;

  const uint32_t kind = fieldKind_;
  const uint64_t number = kind == 1 ? 0 : fieldNumber_;
  const bool emptyLabel = kind != 1 && number == 0;
  GroupLabel* known = nullptr;
  if (!emptyLabel)
    for (GroupLabel& label : fieldLabels_)
      if (label.kind == kind && label.number == number) known = &label;
  if (known) {
    for (KxAtomBase* atom : atoms) known->group->AddAtom(atom);
  } else {
    KxGroupBase* group = mol.NewGroup(kind, members);
    if (!group) return false;
    if (emptyLabel) {
      // `o0` and `&0` share the empty label, which can be taken once.
      for (const GroupLabel& label : fieldLabels_)
        if (label.kind != 1 && label.number == 0) return false;
    }
    fieldLabels_.push_back({emptyLabel ? 0u : kind, number, group});
  }
  fieldKind_ = 0;
  fieldNumber_ = 0;
  fieldIndices_.clear();
  return true;
}

// Groups made by this parse whose atoms do not all carry tetrahedral stereo
// are dropped; false when any was.
bool KxSmilesParser::CheckStereoGroups(KxMolBase& mol) {
  const KxIsMDLStereoGroup isStereoGroup;
  std::vector<KxGroupBase*> incomplete;
  const std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups(isStereoGroup));
  uint32_t seen = 0;
  for (; it->IsValid(); it->Next()) {
    if (seen++ < groupBase_) continue;
    KxGroupBase* group = it->CurrentPtr();
    const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(group->GetAtoms());
    uint32_t total = 0, withStereo = 0;
    for (; atoms->IsValid(); atoms->Next()) {
      ++total;
      if (atoms->CurrentPtr()->HasStereoSpecified(KxStereo::Tetra)) ++withStereo;
    }
    if (withStereo != total) incomplete.push_back(group);
  }
  for (KxGroupBase* group : incomplete) mol.DeleteGroup(group);
  return incomplete.empty();
}

}  // namespace KxChem
