// The molfile writer: header, V2000 connection table, property lines.
#include "chem/molecule/geometry.h"
#include "chem/formats/mdl/mdl_write.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <vector>

#include "chem/formats/mdl/mdl_internal.h"
#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/perception/depiction_checks.h"
#include "chem/formats/mdl/mdl_valence.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_counts.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/element_data.h"
#include "chem/perception/small_ring_stereo.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/string_util.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace mdl_internal;

namespace mdl_internal {

// Right-aligned decimal in at least `width` (at most 20) columns at `p`, as
// "%*d" gives it; returns the end.
char* PutInt(char* p, int64_t v, int width) {
  if (v >= 0 && v < 10 && width >= 1) {  // nearly every field of a table
    std::memset(p, ' ', static_cast<size_t>(width - 1));
    p[width - 1] = static_cast<char>('0' + v);
    return p + width;
  }
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const int n = static_cast<int>(r.ptr - buf);
  if (n < width) {
    std::memset(p, ' ', static_cast<size_t>(width - n));
    p += width - n;
  }
  std::memcpy(p, buf, static_cast<size_t>(n));
  return p + n;
}

void AppendInt(std::string& out, int64_t v, int width) {
  char buf[48];
  out.append(buf, static_cast<size_t>(PutInt(buf, v, width) - buf));
}

// The text before the first line break.
std::string FirstLine(const char* text) {
  const char* p = text ? text : "";
  return std::string(p, std::strcspn(p, "\r\n"));
}

// Symbol of an atom as both tables write it; `rgroup` receives the R-group
// number of an "R#" atom.
std::string AtomSymbol(const KxAtomBase& atom, unsigned& rgroup) {
  rgroup = 0;
  const unsigned z = atom.GetAtomicNum();
  if (z != 0) {
    const char* s = KxGetAtomicSymbol(z);
    return *s ? s : "*";
  }
  if (atom.GetMapIdx() != 0) {
    rgroup = atom.GetMapIdx();
    return "R#";
  }
  const char* name = atom.GetName();
  return name && *name ? name : "*";
}

// Bond mark (KxBondStereo) of a bond, 0 when none.
unsigned BondMark(const KxBondBase& bond) {
  return bond.HasData(kBondStereoTag) ? bond.GetData<unsigned int>(kBondStereoTag) : 0;
}

// A double bond whose configuration is open and can be drawn either way.
bool IsEitherDouble(const KxBondBase& bond) {
  if (bond.GetOrder() != 2 || !bond.IsChiral() || bond.HasStereoSpecified(64)) return false;
  const KxAtomBase& a = *bond.GetBgn();
  const KxAtomBase& b = *bond.GetEnd();
  return a.GetHvyDegree() + a.GetExplicitHCount() >= 2 && b.GetHvyDegree() + b.GetExplicitHCount() >= 2;
}

unsigned AtomParity(const KxAtomBase& atom) {
  return atom.HasData(AtomParityTag()) ? atom.GetData<unsigned int>(AtomParityTag()) : 0;
}

bool IsMDLStereoGroup(const KxGroupBase& g) {
  const uint32_t t = g.GetGroupType();
  return t >= 1 && t <= 3;
}

}  // namespace mdl_internal

namespace {

struct AtomRecord {
  uint32_t number = 0;
  uint32_t radical = 0;
  int32_t charge = 0;
  uint32_t isotope = 0;
  uint32_t rgroup = 0;
};

// "%10.4f" of a float at `p` (at most 64 bytes), clamped to "99999.9999" or
// "-9999.9999" when longer; returns the end. The value times 10000 is exact
// in a double, so rounding it to the nearest even integer gives printf's
// digits without printf.
char* PutCoordinate(char* p, float v, bool& clamped) {
  const double scaled = static_cast<double>(v) * 10000.0;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 1e15) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%10.4f", static_cast<double>(v));
    if (n > 10) {
      std::memcpy(p, v > 0 ? "99999.9999" : "-9999.9999", 10);
      clamped = true;
      return p + 10;
    }
    std::memcpy(p, buf, static_cast<size_t>(n));
    return p + n;
  }
  const bool negative = std::signbit(v);
  const uint64_t units = static_cast<uint64_t>(std::nearbyint(std::fabs(scaled)));
  char buf[32];
  char* q = buf + sizeof buf;
  uint64_t frac = units % 10000;
  for (int i = 0; i < 4; ++i) {
    *--q = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  *--q = '.';
  uint64_t whole = units / 10000;
  do {
    *--q = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--q = '-';
  const size_t n = static_cast<size_t>(buf + sizeof buf - q);
  if (n > 10) {
    std::memcpy(p, v > 0 ? "99999.9999" : "-9999.9999", 10);
    clamped = true;
    return p + 10;
  }
  std::memset(p, ' ', 10 - n);
  std::memcpy(p + 10 - n, q, n);
  return p + 10;
}

// Copies the literal `s` (without its terminator) to `p`; returns the end.
template <size_t N>
char* PutText(char* p, const char (&s)[N]) {
  std::memcpy(p, s, N - 1);
  return p + N - 1;
}

char ChargeCode(int charge, unsigned& needs) {
  switch (charge) {
    case 3: return '1';
    case 2: return '2';
    case 1: return '3';
    case 0: return '0';
    case -1: return '5';
    case -2: return '6';
    case -3: return '7';
    default: needs |= 0x1; return '0';
  }
}

unsigned WriteV2000Atoms(std::string& out, const KxMolBase& mol, std::vector<AtomRecord>& records) {
  unsigned needs = 0;
  bool clamped = false;
  bool nonFinite = false;
  uint32_t n = 0;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = *it->CurrentPtr();
    ++n;
    float xyz[3] = {0, 0, 0};
    mol.GetCoords(&atom, xyz);
    // The line is built in place and appended once; every field has a
    // bounded width (numbers at most 20 columns, symbol cut to 3).
    char line[256];
    char* p = line;
    for (float c : xyz) p = PutCoordinate(p, KxFiniteCoordinate(c, nonFinite), clamped);
    AtomRecord& rec = records[atom.GetIdx()];
    rec.number = n;
    const unsigned z = atom.GetAtomicNum();
    const std::string symbol = AtomSymbol(atom, rec.rgroup);
    int massDiff = 0;
    rec.isotope = atom.GetIsotope();
    if (rec.isotope != 0) {
      const int d = static_cast<int>(rec.isotope) - static_cast<int>(KxGetDefaultMassNumber(z));
      if (d == 0 || d < -3 || d > 4) needs |= 0x2;
      else massDiff = d;
    }
    const int charge = atom.GetFormalCharge();
    rec.charge = charge;
    const int ev = static_cast<int>(atom.GetExplicitValence());
    const int h = std::max(0, KxMDLDefaultValence(z, charge, ev) - ev);
    const int implicit = static_cast<int>(atom.GetImplicitHCount());
    char code = ChargeCode(charge, needs);
    int valenceField = 0;
    if (implicit == h) {
    } else if (charge == 0 && implicit == h - 1) {
      code = '4';
      rec.radical = 2;
    } else {
      valenceField = ev + implicit;
      if (valenceField == 0) valenceField = 15;
    }
    *p++ = ' ';
    const size_t symbolLength = std::min<size_t>(symbol.size(), 3);
    std::memcpy(p, symbol.data(), symbolLength);
    std::memset(p + symbolLength, ' ', 3 - symbolLength);
    p += 3;
    p = PutInt(p, massDiff, 2);
    p = PutText(p, "  ");
    *p++ = code;
    p = PutText(p, "  ");
    // A one-column field: a parity outside 0-3 (never read, but data may
    // set one) is not written, rather than shifting the rest of the line.
    const unsigned parity = AtomParity(atom);
    p = PutInt(p, parity <= 3 ? parity : 0, 1);
    p = PutText(p, "  0  0");
    p = PutInt(p, valenceField, 3);
    p = PutText(p, "  0  0  0");
    p = PutInt(p, z != 0 ? atom.GetMapIdx() : 0, 3);
    p = PutText(p, "  0  0\n");
    out.append(line, static_cast<size_t>(p - line));
  }
  if (clamped)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Coordinates of %s do not fit the molfile atom block: written as 99999.9999 or -9999.9999",
                            mol.GetTitle());
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  return needs;
}

void WriteV2000Bonds(std::string& out, const KxMolBase& mol, const std::vector<AtomRecord>& records) {
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxBondBase& bond = *it->CurrentPtr();
    uint32_t a = records[bond.GetBgn()->GetIdx()].number;
    uint32_t b = records[bond.GetEnd()->GetIdx()].number;
    const unsigned order = bond.GetOrder();
    const char type = order == 2 ? '2' : order == 3 ? '3' : '1';
    char stereo = '0';
    switch (BondMark(bond)) {
      case kMarkHash: stereo = '6'; break;
      case kMarkWedge: stereo = '1'; break;
      case kMarkWavy: stereo = '4'; break;
      case kMarkDoubleEither: stereo = '3'; break;
      default:
        if (type == '2' && IsEitherDouble(bond)) stereo = '3';
        if (a > b) std::swap(a, b);
        break;
    }
    char line[64];
    char* p = PutInt(line, a, 3);
    p = PutInt(p, b, 3);
    p = PutText(p, "  ");
    *p++ = type;
    p = PutText(p, "  ");
    *p++ = stereo;
    p = PutText(p, "  0  0  0\n");
    out.append(line, static_cast<size_t>(p - line));
  }
}

// "M  CHG"-style lines over one field of the records.
template <class Field>
void WritePropertyLines(std::string& out, const char* tag, const std::vector<AtomRecord>& records, Field field) {
  size_t remaining = 0;
  for (const AtomRecord& r : records)
    if (field(r) != 0) ++remaining;
  size_t onLine = 0;
  for (const AtomRecord& r : records) {
    const int64_t v = field(r);
    if (v == 0) continue;
    if (onLine == 0) {
      out += tag;
      if (remaining >= 8) {
        out += "  8";
        remaining -= 8;
        onLine = 8;
      } else {
        out += "  ";
        out += static_cast<char>('0' + remaining);
        onLine = remaining;
        remaining = 0;
      }
    }
    out += ' ';
    AppendInt(out, r.number, 3);
    out += ' ';
    AppendInt(out, v, 3);
    if (--onLine == 0) out += '\n';
  }
}

void WriteV2000Ctab(std::string& out, const KxMolBase& mol, unsigned flags) {
  std::vector<AtomRecord> records(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1);
  AppendInt(out, mol.NumAtoms(), 3);
  AppendInt(out, mol.NumBonds(), 3);
  out += "  0   ";
  AppendInt(out, KxHasMDLParity(mol) ? 1 : 0, 3);
  out += "  0  0  0  0  0999 V2000\n";
  const unsigned needs = WriteV2000Atoms(out, mol, records);
  WriteV2000Bonds(out, mol, records);
  {
    uint32_t n = 0;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      ++n;
      const std::string alias = FirstLine(GetAtomAlias(*it->CurrentPtr()).c_str());
      if (alias.empty()) continue;
      out += "A  ";
      AppendInt(out, n, 3);
      out += '\n';
      out += alias;
      out += '\n';
    }
  }
  // Only live atoms carry an output number.
  std::vector<AtomRecord> live;
  live.reserve(records.size());
  for (const AtomRecord& r : records)
    if (r.number != 0) live.push_back(r);
  if ((flags & 0x1) || (needs & 0x1)) {
    WritePropertyLines(out, "M  CHG", live, [](const AtomRecord& r) { return int64_t{r.charge}; });
    WritePropertyLines(out, "M  RAD", live, [](const AtomRecord& r) { return int64_t{r.radical}; });
  }
  if ((flags & 0x2) || (needs & 0x2))
    WritePropertyLines(out, "M  ISO", live, [](const AtomRecord& r) { return int64_t{r.isotope}; });
  if (flags & 0x4)
    WritePropertyLines(out, "M  RGP", live, [](const AtomRecord& r) { return int64_t{r.rgroup}; });
}

}  // namespace

bool KxMDLNeedsV3000(const KxMolBase& mol) {
  if (mol.NumAtoms() > 999 || mol.NumBonds() > 999) return true;
  {
    // An atom-atom mapping number of four digits would widen its
    // three-column field in V2000; V3000 has room for it.
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next())
      if (it->CurrentPtr()->GetMapIdx() > 999 && it->CurrentPtr()->GetAtomicNum() != 0) return true;
  }
  const KxGroupBase* only = nullptr;
  unsigned groups = 0;
  {
    const std::unique_ptr<KxIterBase<KxGroupBase>> it(mol.GetGroups());
    for (; it->IsValid(); it->Next()) {
      if (!IsMDLStereoGroup(*it->CurrentPtr())) continue;
      only = it->CurrentPtr();
      ++groups;
    }
  }
  if (groups == 0) return false;
  if (groups > 1) return true;
  const uint32_t type = only->GetGroupType();
  if (type == 2) return true;
  const bool chiral = KxHasMDLParity(mol);
  if (chiral && type == 3) return true;
  if (!chiral && type == 1) return true;
  // One group only: whether a stereocentre lies outside it.
  std::set<const KxAtomBase*> grouped;
  std::vector<KxAtomBase*> ungrouped;
  KxGetStereoCollectionBasis(mol, grouped, ungrouped, false);
  return !ungrouped.empty();
}

void KxMDLWriteMolfile(const KxMDLOutput& output, const KxMolBase& mol, unsigned flags) {
  std::string out;
  out.reserve(128 + 70 * static_cast<size_t>(mol.NumAtoms()) + 22 * static_cast<size_t>(mol.NumBonds()));
  std::string title = FirstLine(mol.GetTitle());
  if (title.size() > 80) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Truncating title to 80 characters for %s", title.c_str());
    title.resize(80);
  }
  out += title;
  out += '\n';
  const char dim = mol.GetDimension() >= 3 ? '3' : '2';
  if (output.flavor & 0x800) {
    out += "  -KxChem-          ";
  } else {
    struct tm now {};
    if (!KxSystem::KxCurrentTime(&now)) now = tm{};
    char buf[32];
    std::snprintf(buf, sizeof buf, "  -KxChem-%02d%02d%02d%02d%02d", (now.tm_mon + 1) % 100, now.tm_mday % 100,
                  now.tm_year % 100, now.tm_hour % 100, now.tm_min % 100);
    out += buf;
  }
  out += dim;
  out += "D\n";
  std::string comment = FirstLine(KxGetMolComment(mol));
  if (comment.size() > 80) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Truncating comment to 80 characters for %s", mol.GetTitle());
    comment.resize(80);
  }
  out += comment;
  out += '\n';
  if ((flags & 0x8) || KxMDLNeedsV3000(mol)) {
    out += "  0  0  0     0  0            999 V3000\n";
    output.out.write(out);
    out.clear();
    KxMDLWriteV3000Ctab(output, mol);
  } else {
    WriteV2000Ctab(out, mol, flags);
  }
  out += "M  END\n";
  output.out.write(out);
  output.out.flush();
}

void KxMDLWriteMolecule(kxmolostream& out, KxMolBase& mol, unsigned int flavor) {
  KxMDLWriteMolecule(KxMDLOutput{out.GetStream(), KxMolStreamGetFlavor(out, out.GetFormat())}, mol, flavor);
}

void KxMDLWriteMolecule(const KxMDLOutput& output, KxMolBase& mol, unsigned flavor) {
  const bool parity = (flavor & 0x10) && KxApplyMDLParity(mol);
  if (parity) {
    // Centres are judged on the toolkit's own aromaticity, perceived here
    // while the flags are still wanted: judged after they are cleared, an
    // atom's parity would hang on whether the reader had perceived
    // aromaticity, and a molecule would write other text once read back
    // from a file that keeps no perception.
    KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
    KxPerceiveChirality(mol, false);
  }
  KxClearAromaticFlags(mol);
  if (flavor & 0x10) {
    if (parity) {
      if (mol.GetDimension() >= 3) KxPerceiveStereoFrom3D(mol, false, "KxWriteMolecule");
      KxPerceiveMDLParity(mol);
    }
  } else if (flavor & 0x20) {
    KxClearMDLParity(mol);
  }
  KxClearSmallRingBondStereo(mol);
  if (flavor & 0x100) {
    const unsigned dim = mol.GetDimension();
    const bool wrong = dim == 2 && !KxHasCorrectAtomStereoDepiction(mol);
    if (dim == 2 && !wrong && !KxHasCorrectBondStereoDepiction(mol)) {
      // A drawing that shows a stored E/Z the other way round (or not at
      // all) would be read back as other stereo: it is drawn afresh.
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "KxWriteMolecule() : 2D coordinates of '%s' do not show its double-bond stereo, "
                              "laying it out afresh",
                              mol.GetTitle());
      KxClearMisleading2DStereo(mol, (flavor & 0x200) != 0, false);
    } else if (!((dim == 2 || dim == 3) && !wrong)) {
      if (KxCountNonZeroAxes(mol) != 0) {
        if (wrong)
          KxErrorHandler::Warning(KxGlobalErrorHandler, "KxWriteMolecule() : assigning 2D coordinates to stereo hydrogens");
        else
          KxErrorHandler::Warning(KxGlobalErrorHandler,
                                  "KxWriteMolecule() : adding 2D coordinates to zero-dimension molecule that actually "
                                  "has coordinates, someone else should be calling mol.SetDimension() on this molecule");
      }
      KxClearMisleading2DStereo(mol, (flavor & 0x200) != 0, wrong);
    } else if (dim == 2) {
      KxMarkUnmarkedStereocentres(mol);
    }
  }
  KxMDLWriteMolfile(output, mol, flavor & 0xc0f);
}

}  // namespace KxChem
