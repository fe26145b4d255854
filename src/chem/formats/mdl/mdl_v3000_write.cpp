// The V3000 connection table writer.
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "chem/molecule/geometry.h"
#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/perception/depiction_checks.h"
#include "chem/formats/mdl/mdl_valence.h"
#include "chem/formats/mdl/mdl_write.h"

namespace KxChem {

using namespace mdl_internal;

namespace {

// Formats with "%f", so six decimals always follow the point, e.g. 1.5 becomes "1.500000".
// snprintf returns the untruncated length, or a negative number on error, so the count is clamped
// to 0..63 to stay within the buffer.
void AppendFloat(std::string& out, float v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%f", static_cast<double>(v));
  out.append(buf, static_cast<size_t>(std::max(0, std::min<int>(n, static_cast<int>(sizeof buf) - 1))));
}

// Numbers atoms 1, 2, 3... in iteration order and records each number in outnum under the atom's
// index, which WriteBonds and WriteCollections later read; indices never visited keep 0.
void WriteAtoms(std::string& out, const KxMolBase& mol, std::vector<uint32_t>& outnum) {
  out += "M  V30 BEGIN ATOM\n";
  bool nonFinite = false;
  uint32_t n = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = *it->CurrentPtr();
    outnum[atom.GetIdx()] = ++n;
    unsigned rgroup = 0;
    const std::string symbol = AtomSymbol(atom, rgroup);
    out += "M  V30 ";
    AppendInt(out, n, 0);
    out += ' ';
    // Only the first three characters of the symbol are written.
    out.append(symbol, 0, 3);
    float xyz[3] = {0, 0, 0};
    mol.GetCoords(&atom, xyz);
    for (float c : xyz) {
      out += ' ';
      // The flag is passed by reference so the warning below is issued once for the whole block
      // rather than per coordinate.
      AppendFloat(out, KxFiniteCoordinate(c, nonFinite));
    }
    out += ' ';
    AppendInt(out, atom.GetMapIdx(), 0);
    const int charge = atom.GetFormalCharge();
    if (charge != 0) {
      out += " CHG=";
      AppendInt(out, charge, 0);
    }
    // h is the hydrogen count implied by the default valence, as in KxMDLImplicitHCount; when the
    // atom's own implicit count disagrees, RAD and VAL record the difference. Example: neutral
    // carbon with explicit valence 3 gives h = 1; with no implicit H, h == i + 1, so " RAD=2
    // VAL=3" is written.
    const int ev = static_cast<int>(atom.GetExplicitValence());
    const int h = std::max(0, KxMDLDefaultValence(atom.GetAtomicNum(), charge, ev) - ev);
    const int i = static_cast<int>(atom.GetImplicitHCount());
    const bool differs = i != h;
    int valence = 0;
    if (differs) {
      if (h == i + 1) out += " RAD=2";
      else if (h == i + 2) out += " RAD=1";
      valence = i + ev;
      // In V3000 a VAL of 0 means the default valence, so a real valence of zero is written as -1.
      if (valence == 0) valence = -1;
    }
    const unsigned parity = AtomParity(atom);
    // Parity values above 3 are not written.
    if (parity != 0 && parity <= 3) {
      out += " CFG=";
      AppendInt(out, parity, 0);
    }
    if (atom.GetIsotope() != 0) {
      out += " MASS=";
      AppendInt(out, atom.GetIsotope(), 0);
    }
    if (differs) {
      out += " VAL=";
      AppendInt(out, valence, 0);
    }
    out += '\n';
  }
  out += "M  V30 END ATOM\n";
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
}

void WriteBonds(std::string& out, const KxMolBase& mol, const std::vector<uint32_t>& outnum) {
  out += "M  V30 BEGIN BOND\n";
  uint32_t n = 0;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = *it->CurrentPtr();
    // Relies on WriteAtoms having filled outnum for both end atoms.
    uint32_t a = outnum[bond.GetBgn()->GetIdx()];
    uint32_t b = outnum[bond.GetEnd()->GetIdx()];
    const unsigned order = bond.GetOrder();
    // Any order other than 2 or 3 is written as single.
    const char type = order == 2 ? '2' : order == 3 ? '3' : '1';
    const char* cfg = "";
    switch (BondMark(bond)) {
      case kMarkWedge: cfg = " CFG=1"; break;
      case kMarkHash: cfg = " CFG=3"; break;
      case kMarkWavy:
      case kMarkDoubleEither: cfg = " CFG=2"; break;
      default:
        if (type == '2' && IsEitherDouble(bond)) cfg = " CFG=2";
        // Only bonds without a wedge, hash or wavy mark have their ends put in ascending order.
        // Marked bonds keep the begin atom first, since the mark's direction is taken from the
        // first atom.
        if (a > b) std::swap(a, b);
        break;
    }
    out += "M  V30 ";
    AppendInt(out, ++n, 0);
    out += ' ';
    out += type;
    out += ' ';
    AppendInt(out, a, 0);
    out += ' ';
    AppendInt(out, b, 0);
    out += cfg;
    out += '\n';
  }
  out += "M  V30 END BOND\n";
}

// Writes the MDL stereo groups as STEABS, STEREL n or STERAC n collections, numbering the relative
// and racemic ones separately from 1. When addUngrouped is set, atoms the basis call reports as
// ungrouped are gathered into one extra collection.
void WriteCollections(std::string& out, const KxMolBase& mol, const std::vector<uint32_t>& outnum,
                      bool addUngrouped) {
  std::vector<const KxGroupBase*> groups;
  {
    const std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
    for (; it->IsValid(); it->Next())
      if (IsMDLStereoGroup(*it->CurrentPtr())) groups.push_back(it->CurrentPtr());
  }
  std::set<const KxAtomBase*> grouped;
  std::vector<KxAtomBase*> ungrouped;
  KxGetStereoCollectionBasis(mol, grouped, ungrouped, false);
  if (groups.empty() && addUngrouped && ungrouped.empty()) return;
  out += "M  V30 BEGIN COLLECTION\n";
  unsigned orNumber = 0;
  unsigned andNumber = 0;
  auto entry = [&](const std::string& label, const std::vector<uint32_t>& numbers) {
    std::string text = "MDLV30/" + label + " ATOMS=(" + std::to_string(numbers.size()) + " ";
    for (size_t k = 0; k < numbers.size(); ++k) {
      if (k) text += ' ';
      text += std::to_string(numbers[k]);
    }
    text += ')';
    KxMDLWriteV3000Line(out, "M  V30 ", text);
  };
  std::vector<uint32_t> numbers;
  for (const KxGroupBase* g : groups) {
    std::string label;
    switch (g->GetGroupType()) {
      case 1: label = "STEABS"; break;
      case 2: label = "STEREL" + std::to_string(++orNumber); break;
      default: label = "STERAC" + std::to_string(++andNumber); break;
    }
    numbers.clear();
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(g->GetAtoms());
    for (; it->IsValid(); it->Next())
      if (!it->CurrentPtr()->IsDeleted()) numbers.push_back(outnum[it->CurrentPtr()->GetIdx()]);
    entry(label, numbers);
  }
  if (addUngrouped && !ungrouped.empty()) {
    numbers.clear();
    for (KxAtomBase* a : ungrouped) numbers.push_back(outnum[a->GetIdx()]);
    // The extra collection is absolute when the molecule has MDL parity; otherwise it takes the
    // next racemic number.
    entry(KxHasMDLParity(mol) ? std::string("STEABS") : "STERAC" + std::to_string(++andNumber), numbers);
  }
  out += "M  V30 END COLLECTION\n";
}

}  // namespace

// Wraps text so that lines stay within 80 characters, each broken piece ending just after a blank
// and followed by "-". With the 7-character prefix "M  V30 ", limit is p + 71, so a piece holds at
// most 72 characters and the line at most 80 with the dash. Empty text writes nothing.
void KxMDLWriteV3000Line(std::string& out, const std::string& prefix, const std::string& text) {
  if (text.empty()) return;
  if (prefix.size() + text.size() <= 80) {
    out += prefix;
    out += text;
    out += '\n';
    return;
  }
  size_t p = 0;
  for (;;) {
    if (text.size() - p + prefix.size() < 80) break;
    const size_t limit = std::min(p + 78 - std::min<size_t>(prefix.size(), 78), text.size() - 1);
    const size_t blank = text.rfind(' ', limit);
    // With no blank after p to break at, the rest goes on one line, even if longer than 80.
    if (blank == std::string::npos || blank <= p) break;
    out += prefix;
    out.append(text, p, blank - p + 1);
    out += "-\n";
    p = blank + 1;
  }
  out += prefix;
  out.append(text, p, std::string::npos);
  out += '\n';
}

void KxMDLWriteV3000Ctab(const KxMDLOutput& output, const KxMolBase& mol) {
  // An empty molecule produces no connection table at all.
  if (mol.NumAtoms() == 0) return;
  std::string out;
  out += "M  V30 BEGIN CTAB\nM  V30 COUNTS ";
  AppendInt(out, mol.NumAtoms(), 0);
  out += ' ';
  AppendInt(out, mol.NumBonds(), 0);
  // The last COUNTS field is 1 when the molecule has MDL parity.
  out += " 0 0 ";
  out += KxHasMDLParity(mol) ? '1' : '0';
  out += '\n';
  // Sized by the largest atom index so outnum can be indexed directly by GetIdx; indices with no
  // atom still have a slot.
  std::vector<uint32_t> outnum(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
  WriteAtoms(out, mol, outnum);
  if (mol.NumBonds() != 0) WriteBonds(out, mol, outnum);
  // Setting the 0x400 bit of the flavor suppresses the extra collection of ungrouped stereo atoms.
  WriteCollections(out, mol, outnum, (output.flavor & 0x400) == 0);
  out += "M  V30 END CTAB\n";
  // The whole block is built in a local string and handed to the output in one write.
  output.out.write(out);
}

}  // namespace KxChem
