// What the V2000 and V3000 readers share: fixed-column fields, the line
// buffer, and the completion of a table once its atoms and bonds are read.
#include <algorithm>
#include <climits>
#include <memory>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/perception/depiction_checks.h"
#include "chem/formats/mdl/mdl_valence.h"
#include "chem/molecule/mol_counts.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/kekule.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"

namespace KxChem::mdl_internal {

void SetAtomAlias(KxAtomBase& atom, const std::string& text) {
  if (text.empty()) atom.DeleteData(AtomCommentTag());
  else atom.SetData<std::string>(AtomCommentTag(), text);
}

std::string GetAtomAlias(const KxAtomBase& atom) {
  if (!atom.HasData(AtomCommentTag())) return std::string();
  return atom.GetData<std::string>(AtomCommentTag());
}

void ExpandTabs(char* line) {
  char* tab = std::strchr(line, '\t');
  if (!tab) return;
  char out[kLineSize];
  size_t n = static_cast<size_t>(tab - line);
  std::memcpy(out, line, n);
  for (const char* p = tab; *p && n < kLineSize - 1; ++p) {
    if (*p == '\t') {
      const size_t stop = std::min<size_t>((n / 8 + 1) * 8, kLineSize - 1);
      while (n < stop) out[n++] = ' ';
    } else {
      out[n++] = *p;
    }
  }
  out[n] = '\0';
  std::memcpy(line, out, n + 1);
}

int ReadFixedLine(const KxMDLInput& input, char* line) {
  size_t length = 0;
  if (!input.in.getline(line, kLineSize, length) || EndsRecord(input, line)) return -1;
  if (!std::memchr(line, '\t', length)) return static_cast<int>(length);
  ExpandTabs(line);
  return static_cast<int>(std::strlen(line));
}

int NumberText(const char* begin, const char* end) {
  int64_t v = 0;
  bool negative = false;
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      if (v > INT_MAX) v = INT_MAX;  // saturate: no field can wrap
    } else if (c == '-') {
      negative = true;
    }
  }
  return static_cast<int>(negative ? -v : v);
}

bool IsRLabel(const char* text, size_t len, uint32_t& number) {
  if (len < 2 || (text[0] != 'R' && text[0] != 'r')) return false;
  uint64_t v = 0;
  size_t i = 1;
  for (; i < len && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > UINT32_MAX) return false;
  }
  if (i == 1) return false;
  // One digit and a blank ("R1 " in a three-column symbol field) counts too.
  if (i < len && !(i == 2 && text[i] == ' ' && i + 1 == len)) return false;
  if (v == 0) return false;
  number = static_cast<uint32_t>(v);
  return true;
}

void ResetDoubleMarks(std::vector<unsigned char>& marks, const KxMolBase& mol, size_t bondCount) {
  marks.assign(static_cast<size_t>(mol.GetMaxBondIdx()) + bondCount + 1, 0);
}

void FinishTable(const KxMDLInput& input, KxMolBase& mol, std::vector<KxMDLAtomRecord>& records,
                 const std::vector<unsigned char>& doubleMarks, const TableFlags& flags, bool v3000) {
  if (!v3000) {
    for (KxMDLAtomRecord& r : records) {
      if (r.rgroup != 0) {
        r.atom->SetMapIdx(r.rgroup);
        r.atom->SetAtomicNum(0);
      }
    }
  }
  if (flags.aromatic) KxKekulize(mol);
  KxMDLAssignImplicitHydrogens(records);
  if (v3000) {
    KxMDLSetDimensionAfterRead(mol);
  } else if (mol.GetDimension() != 3) {
    KxSetDimensionFromCoords(mol);
  }
  KxFindRingAtomsAndBonds(mol);
  const unsigned dim = mol.GetDimension();
  if (flags.wedge && dim != 3) {
    KxStereoFromWedges(mol, (input.flavor & 0x1) != 0);
  } else if (flags.parity) {
    KxMDLParityToStereo(mol);
  } else if (dim != 3) {
    mol.SetPerceived(KxPerceived::AtomStereo, true);
  }
  if (!v3000 && dim == 3) mol.SetPerceived(KxPerceived::AtomStereo, false);
  KxAssignAromaticFlags(mol, KxAroModel::MDL, true, 10, false);
  if ((dim == 2 || dim == 3) && mol.IsValid()) {
    Kx3DToBondStereo(mol, doubleMarks.data());
  } else if (dim == 0) {
    mol.SetPerceived(KxPerceived::BondStereo, true);
    KxPerceiveChirality(mol, false);
  }
  // The V3000 reader adds its group after the collections that follow.
  if (!v3000 && (input.flavor & 0x8) != 0) KxAddMissingMDLStereoGroup(mol, false);
}

}  // namespace KxChem::mdl_internal

namespace KxChem {

void KxMDLAssignImplicitHydrogens(std::vector<KxMDLAtomRecord>& records) {
  for (KxMDLAtomRecord& r : records) {
    // The hydrogen-count field names the count itself, not a valence.
    if (r.hcountGiven) continue;
    KxAtomBase& atom = *r.atom;
    const int e = static_cast<int>(atom.GetExplicitValence());
    if (r.valence != 0) {
      if (r.valence > e && r.valence != 15) atom.SetImplicitHCount(static_cast<unsigned>(r.valence - e));
      continue;
    }
    const int d = KxMDLDefaultValence(atom.GetAtomicNum(), atom.GetFormalCharge(), e);
    if (d <= e) continue;
    int n = d - e;
    if (r.radical == 1 || r.radical == 3) n -= 2;
    else if (r.radical == 2) n -= 1;
    if (n > 0) atom.SetImplicitHCount(static_cast<unsigned>(n));
  }
}

}  // namespace KxChem
