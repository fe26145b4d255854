// MOL2 writer: one record, built in memory and handed to the stream at once.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_names.h"
#include "chem/formats/mdl/unwritten_values.h"
#include "chem/formats/mol2/mol2.h"
#include "chem/formats/mol2/mol2_internal.h"
#include "chem/formats/mol2/tripos_types.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/element_data.h"
#include "chem/perception/predicates.h"
#include "chem/perception/valence_charges.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

using mol2_internal::AtomsOf;

namespace {

constexpr unsigned kFiveDecimals = 0x40;
constexpr unsigned kForceField = 0x80;

// The Put functions write at `p` and return the end; the callers make room
// (a number takes at most 64 bytes: values come from floats).

// "%*d" (width at most 20).
char* PutInt(char* p, int64_t v, int width) {
  char buf[24];
  const int n = static_cast<int>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
  if (n < width) {
    std::memset(p, ' ', static_cast<size_t>(width - n));
    p += width - n;
  }
  std::memcpy(p, buf, static_cast<size_t>(n));
  return p + n;
}

// "%-*d" (width at most 20).
char* PutIntLeft(char* p, int64_t v, int width) {
  char* end = std::to_chars(p, p + 24, v).ptr;
  const int n = static_cast<int>(end - p);
  if (n < width) {
    std::memset(end, ' ', static_cast<size_t>(width - n));
    end += width - n;
  }
  return end;
}

// "%*.*f" (width at most 20) of a value held as a float (coordinates,
// partial charges). The float times 10^precision (at most 10^5) is exact in
// a double, so rounding it to the nearest even integer gives printf's
// digits without printf.
char* PutFixed(char* p, double v, int width, int precision) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000};
  const double scaled = std::fabs(v) * kScale[precision];
  char buf[64];
  char* first;
  char* last;
  if (!std::isfinite(scaled) || scaled >= 1e15) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    first = buf;
    last = r.ec == std::errc() ? r.ptr : buf;
  } else {
    uint64_t units = static_cast<uint64_t>(std::nearbyint(scaled));
    last = buf + sizeof buf;
    first = last;
    for (int i = 0; i < precision; ++i) {
      *--first = static_cast<char>('0' + units % 10);
      units /= 10;
    }
    *--first = '.';
    do {
      *--first = static_cast<char>('0' + units % 10);
      units /= 10;
    } while (units != 0);
    if (std::signbit(v)) *--first = '-';
  }
  const int n = static_cast<int>(last - first);
  if (n < width) {
    std::memset(p, ' ', static_cast<size_t>(width - n));
    p += width - n;
  }
  std::memcpy(p, first, static_cast<size_t>(n));
  return p + n;
}

// "%-*s".
char* PutLeft(char* p, std::string_view s, size_t width) {
  std::memcpy(p, s.data(), s.size());
  p += s.size();
  if (s.size() < width) {
    std::memset(p, ' ', width - s.size());
    p += width - s.size();
  }
  return p;
}

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

void AppendInt(std::string& out, int64_t v, int width) {
  char buf[48];
  out.append(buf, static_cast<size_t>(PutInt(buf, v, width) - buf));
}

// Room for one line at the end of `text`: the returned pointer may take
// `size` bytes; EndLine cuts the text to what was written.
char* BeginLine(std::string& text, size_t size) {
  const size_t start = text.size();
  text.resize(start + size);
  return text.data() + start;
}

void EndLine(std::string& text, const char* end) {
  text.resize(static_cast<size_t>(end - text.data()));
}

std::string_view Text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The text before the first line break.
std::string_view FirstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

// A single-line field that the reader takes back unchanged: cut at its first
// line break, and a leading blank in front of an "@", which would otherwise
// start a section (the reader drops leading blanks of names).
void AppendLineField(std::string& out, std::string_view field) {
  if (!field.empty() && field.front() == '@') out += ' ';
  out.append(field);
}

// The type column: the text type, or the element symbol for an atom that
// Tripos has no type for. Only elements outside H, C, N, O and S can type as
// "Du", so the typing runs only for those.
std::string_view TypeColumn(const KxAtomBase& atom) {
  const unsigned z = atom.GetAtomicNum();
  const bool typed = z == 1 || z == 6 || z == 7 || z == 8 || z == 16;
  if (!typed && z >= 1 && z <= 118 && KxGetTriposAtomType(atom) == KxTriposDummy) return KxGetAtomicSymbol(z);
  return Text(atom.GetStringType());
}

// Walks atoms in order and tells where a substructure opens: the first atom
// and every atom whose residue record differs from the one before.
class SubstructureWalk {
 public:
  // `residues`: some atom has a residue record. Without any, the molecule is
  // one residue-less substructure, found without a lookup per atom.
  explicit SubstructureWalk(bool residues) : residues_(residues) {}

  // True when `atom` opens the next substructure.
  bool Step(const KxAtomBase& atom) {
    if (!residues_) {
      if (number_ != 0) return false;
      previous_ = &KxGetDefaultResidue();
      number_ = 1;
      residueless_ = 0;
      return true;
    }
    const KxResidue& residue = KxAtomGetResidue(atom);
    const bool opens = !previous_ || !(residue == *previous_);
    previous_ = &residue;
    hasResidue_ = KxHasResidue(atom);
    if (opens) {
      ++number_;
      if (!hasResidue_) ++residueless_;
    }
    return opens;
  }
  int number() const { return number_; }
  int residueless() const { return residueless_; }
  bool hasResidue() const { return hasResidue_; }
  const KxResidue& residue() const { return *previous_; }

 private:
  const bool residues_;
  const KxResidue* previous_ = nullptr;
  int number_ = 0;
  int residueless_ = -1;
  bool hasResidue_ = false;
};

// The residue name a substructure shows: the standard name or its own.
std::string_view ShownResidueName(const KxResidue& residue) {
  const char* standard = KxGetMOL2StandardResidueName(residue);
  return standard ? std::string_view(standard) : std::string_view(residue.name);
}

// Bytes a substructure name may take beside the fixed columns.
size_t SubstructureNameRoom(const SubstructureWalk& walk) {
  return walk.hasResidue() ? walk.residue().name.size() : 0;
}

// " %5d " and the substructure's name: its residue's shown name, or "<n>"
// with the residue-less count. At most 32 bytes beside the name.
char* PutSubstructureName(char* p, const SubstructureWalk& walk) {
  *p++ = ' ';
  p = PutInt(p, walk.number(), 5);
  *p++ = ' ';
  if (!walk.hasResidue()) {
    *p++ = '<';
    p = PutInt(p, walk.residueless(), 0);
    *p++ = '>';
    return p;
  }
  return Put(p, ShownResidueName(walk.residue()));
}

// The substructure columns of an atom line: at most 60 bytes beside the name.
char* PutSubstructurePiece(char* p, const SubstructureWalk& walk, bool forceField) {
  p = PutSubstructureName(p, walk);
  if (!walk.hasResidue() || forceField) return Put(p, "    ");
  return PutIntLeft(p, walk.residue().residue_number, 4);
}

// Three " %9.4f": at most 200 bytes.
char* PutCoords(char* p, const float* xyz) {
  for (int k = 0; k < 3; ++k) {
    *p++ = ' ';
    p = PutFixed(p, static_cast<double>(xyz[k]), 9, 4);
  }
  return p;
}

std::vector<float> CoordsOf(const KxMolBase& mol) {
  std::vector<float> xyz(3 * static_cast<size_t>(mol.GetMaxAtomIdx()) + 3, 0.0f);
  mol.GetCoords(xyz.data());
  bool nonFinite = false;
  for (float& c : xyz) c = KxFiniteCoordinate(c, nonFinite);
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  return xyz;
}

[[gnu::cold]] bool RefuseForceField(const KxMolBase& mol) {
  bool refused = false;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (Text(atom.GetStringType()).empty()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write Forcefield-flavor MOL2 file: missing type for atom %d",
                              static_cast<int>(atom.GetIdx()));
      refused = true;
    }
    if (Text(atom.GetName()).empty()) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to write Forcefield-flavor MOL2 file: missing name for atom %d",
                              static_cast<int>(atom.GetIdx()));
      refused = true;
    }
  }
  return refused;
}

// The hydrogens written as atoms: all implicit ones when asked, or when a
// reader could not restore them from the types (an explicit hydrogen, or an
// atom whose count differs from what its type implies).
unsigned HydrogensToWrite(const std::vector<KxAtomBase*>& atoms, bool writeHydrogens) {
  unsigned total = 0;
  for (const KxAtomBase* atom : atoms) total += atom->GetImplicitHCount();
  if (writeHydrogens || total == 0) return total;
  for (const KxAtomBase* atom : atoms)
    if (atom->IsHydrogen() || static_cast<int>(atom->GetImplicitHCount()) != KxGetTriposImplicitHCount(*atom))
      return total;
  return 0;
}

}  // namespace

const char* KxGetMOL2StandardResidueName(const KxResidue& residue) {
  const KxResidueIndex index = KxGetResidueIndex(residue);
  if (index >= 1 && index <= 20) return KxGetResidueName(index);
  switch (index) {
    case 25:
    case 26: return "CYS";
    case 29:
    case 30:
    case 31: return "HIS";
    case 113: return "HOH";
    default: return nullptr;
  }
}

namespace {

// What the sections of one record share, found once.
struct RecordAtoms {
  explicit RecordAtoms(const KxMolBase& mol) : atoms(AtomsOf(mol)), residues(KxHasResidues(mol)) {}
  std::vector<KxAtomBase*> atoms;
  bool residues;
};

unsigned CountSubstructures(const RecordAtoms& record) {
  SubstructureWalk walk(record.residues);
  for (const KxAtomBase* atom : record.atoms) walk.Step(*atom);
  return static_cast<unsigned>(walk.number());
}

void WriteAtoms(std::string& text, const KxMolBase& mol, const RecordAtoms& record, unsigned* numbers,
                bool writeHydrogens, unsigned flavor) {
  const bool forceField = (flavor & kForceField) != 0;
  const int decimals = (flavor & kFiveDecimals) != 0 ? 5 : 4;
  const std::vector<KxAtomBase*>& atoms = record.atoms;
  const std::vector<float> xyz = CoordsOf(mol);
  SubstructureWalk walk(record.residues);
  unsigned number = 0;
  for (const KxAtomBase* atom : atoms) {
    const unsigned idx = atom->GetIdx();
    numbers[idx] = ++number;
    walk.Step(*atom);
    const std::string_view name = Text(atom->GetName());
    const std::string_view type = TypeColumn(*atom);
    char* p = BeginLine(text, 400 + name.size() + type.size() + SubstructureNameRoom(walk));
    p = Put(p, "  ");
    p = PutInt(p, number, 5);
    *p++ = ' ';
    p = PutLeft(p, name, 8);
    p = PutCoords(p, &xyz[3 * static_cast<size_t>(idx)]);
    *p++ = ' ';
    p = PutLeft(p, type, 5);
    p = PutSubstructurePiece(p, walk, forceField);
    *p++ = ' ';
    p = PutFixed(p, atom->GetPartialCharge(), 10, decimals);
    *p++ = '\n';
    EndLine(text, p);
  }
  if (!writeHydrogens) return;
  SubstructureWalk again(record.residues);
  for (const KxAtomBase* atom : atoms) {
    again.Step(*atom);
    for (unsigned h = atom->GetImplicitHCount(); h > 0; --h) {
      char* p = BeginLine(text, 400 + SubstructureNameRoom(again));
      p = Put(p, "  ");
      p = PutInt(p, ++number, 5);
      p = Put(p, " H       ");
      p = PutCoords(p, &xyz[3 * static_cast<size_t>(atom->GetIdx())]);
      p = Put(p, " H    ");
      p = PutSubstructurePiece(p, again, forceField);
      p = Put(p, "     0.0000\n");
      EndLine(text, p);
    }
  }
}

void WriteBonds(std::string& text, const KxMolBase& mol, const RecordAtoms& record, const unsigned* numbers,
                bool writeHydrogens) {
  unsigned number = 0;
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      unsigned a = numbers[bond.GetBgn()->GetIdx()];
      unsigned b = numbers[bond.GetEnd()->GetIdx()];
      if (b < a) std::swap(a, b);
      const std::string_view type = Text(bond.GetStringType());
      char* p = BeginLine(text, 80 + type.size());
      p = Put(p, "  ");
      p = PutInt(p, ++number, 4);
      *p++ = ' ';
      p = PutInt(p, a, 4);
      *p++ = ' ';
      p = PutInt(p, b, 4);
      *p++ = ' ';
      p = Put(p, type);
      *p++ = '\n';
      EndLine(text, p);
    }
  }
  if (!writeHydrogens) return;
  unsigned hydrogen = static_cast<unsigned>(record.atoms.size());
  for (const KxAtomBase* atom : record.atoms) {
    for (unsigned h = atom->GetImplicitHCount(); h > 0; --h) {
      char* p = BeginLine(text, 80);
      p = Put(p, "  ");
      p = PutInt(p, ++number, 4);
      *p++ = ' ';
      p = PutInt(p, numbers[atom->GetIdx()], 4);
      *p++ = ' ';
      p = PutInt(p, ++hydrogen, 4);
      p = Put(p, " 1\n");
      EndLine(text, p);
    }
  }
}

void WriteSubstructures(std::string& text, const RecordAtoms& record, unsigned flavor) {
  const bool forceField = (flavor & kForceField) != 0;
  SubstructureWalk walk(record.residues);
  unsigned number = 0;
  for (const KxAtomBase* atom : record.atoms) {
    ++number;
    if (!walk.Step(*atom)) continue;
    char* p = BeginLine(text, 120 + SubstructureNameRoom(walk));
    p = PutSubstructureName(p, walk);
    if (!walk.hasResidue()) {
      p = Put(p, "     ");
      p = PutInt(p, number, 5);
      p = Put(p, " GROUP 0 A     ****\n");
      EndLine(text, p);
      continue;
    }
    const KxResidue& residue = walk.residue();
    const char chain = (residue.chain_id.empty() || residue.chain_id[0] == ' ') ? 'A' : residue.chain_id[0];
    const char* standard = KxGetMOL2StandardResidueName(residue);
    p = (standard || !forceField) ? PutIntLeft(p, residue.residue_number, 4) : Put(p, "    ");
    *p++ = ' ';
    p = PutInt(p, number, 5);
    p = Put(p, standard ? " RESIDUE 1 " : " GROUP   0 ");
    *p++ = chain;
    p = Put(p, "     ");
    p = Put(p, standard ? standard : "****");
    *p++ = '\n';
    EndLine(text, p);
  }
}

// Whether the charge of `atom` may read back otherwise: a metal's, which
// the reader's rules for ions give whether it is charged or not, a charged
// carbon's (carbanions are merged on reading), any other charge that its
// valence does not imply, and the neutrality of an atom whose valence
// implies a charge (a boron of four bonds) or none at all. Other atoms
// read back as they are; a neutral hydrogen or carbon whose valence gives
// a charge is a radical, which no statement carries.
bool ChargeMayReadBackOtherwise(const KxAtomBase& atom) {
  if (atom.IsMetal()) return true;
  const int charge = atom.GetFormalCharge();
  if (charge == 0) {
    const unsigned z = atom.GetAtomicNum();
    return z != 1 && z != 6 && (KxChargeFromValence(atom) != 0 || !KxHasAllowedValence(atom));
  }
  return atom.IsCarbon() || charge != KxChargeFromValence(atom);
}

// What a record's text gives back of its atoms: the atoms whose charge
// reads back otherwise (a radical's aside: its missing hydrogens read as a
// charge, and it is told of as a radical) and those whose hydrogens do.
struct ReadBack {
  bool read = false;
  std::vector<size_t> charges;
  unsigned hydrogens = 0;
};

ReadBack ReadBackOf(const RecordAtoms& record, const std::string& text) {
  ReadBack out;
  kxmolistream in;
  const std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
  // What the reader would say of the record is the reader's to say when
  // it is read (an atom of more bonds than any charge allows).
  const KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Silent);
  if (!in.openstring(text) || !KxReadMOL2File(in, *back, false)) return out;
  out.read = true;
  const std::vector<KxAtomBase*> read = AtomsOf(*back);
  for (size_t i = 0; i < record.atoms.size(); ++i) {
    const KxAtomBase& atom = *record.atoms[i];
    if (i >= read.size()) {
      out.charges.push_back(i);
      continue;
    }
    if (read[i]->GetFormalCharge() != atom.GetFormalCharge() && !KxIsRadicalAtom(atom)) out.charges.push_back(i);
    if (read[i]->GetTotalHCount() != atom.GetTotalHCount()) ++out.hydrogens;
  }
  return out;
}

// The UNITY_ATOM_ATTR section that states the charge of each atom of
// `stated` (positions in the record, by which the atoms are numbered), as
// other programs write it: a line of the atom's number and the count of
// its attributes, then "charge" and the value.
std::string ChargeSection(const RecordAtoms& record, const std::vector<size_t>& stated) {
  std::string section = "@<TRIPOS>UNITY_ATOM_ATTR\n";
  for (const size_t i : stated) {
    AppendInt(section, static_cast<int64_t>(i) + 1, 0);
    section += " 1\ncharge ";
    AppendInt(section, record.atoms[i]->GetFormalCharge(), 0);
    section += '\n';
  }
  return section;
}

}  // namespace

unsigned int KxCountMOL2Substructures(const KxMolBase& mol) { return CountSubstructures(RecordAtoms(mol)); }

void KxWriteMOL2Atoms(std::string& text, const KxMolBase& mol, unsigned int* numbers, bool writeHydrogens,
                      unsigned int flavor) {
  WriteAtoms(text, mol, RecordAtoms(mol), numbers, writeHydrogens, flavor);
}

void KxWriteMOL2Bonds(std::string& text, const KxMolBase& mol, const unsigned int* numbers, bool writeHydrogens) {
  WriteBonds(text, mol, RecordAtoms(mol), numbers, writeHydrogens);
}

void KxWriteMOL2Substructures(std::string& text, const KxMolBase& mol, unsigned int flavor) {
  WriteSubstructures(text, RecordAtoms(mol), flavor);
}

namespace {

// The text of one record, with `hydrogens` hydrogen atoms written for the
// implicit ones and `chargeSection` (when not empty) between its atoms and
// its bonds.
void ComposeRecord(std::string& text, const KxMolBase& mol, const RecordAtoms& record, unsigned hydrogens,
                   unsigned substructures, unsigned flavor, std::string_view chargeSection) {
  text.clear();
  text.reserve(256 + 90 * (static_cast<size_t>(mol.NumAtoms()) + hydrogens) + 24 * mol.NumBonds() +
               chargeSection.size());
  text += "@<TRIPOS>MOLECULE\n";
  const std::string_view title = FirstLine(Text(mol.GetTitle()));
  if (title.empty()) text += "*****";
  else AppendLineField(text, title);
  text += '\n';
  AppendInt(text, mol.NumAtoms() + hydrogens, 5);
  text += ' ';
  AppendInt(text, mol.NumBonds() + hydrogens, 5);
  text += ' ';
  AppendInt(text, substructures, 5);
  text += "     0     0\n";
  text += substructures > 1 ? "PROTEIN\n" : "SMALL\n";
  text += KxHasPartialCharges(mol) ? "USER_CHARGES\n" : "NO_CHARGES\n";
  text += '\n';
  const std::string_view comment = FirstLine(Text(KxGetMolComment(mol)));
  if (!comment.empty()) {
    AppendLineField(text, comment);
    text += '\n';
  }

  std::vector<unsigned> numbers(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
  text += "@<TRIPOS>ATOM\n";
  WriteAtoms(text, mol, record, numbers.data(), hydrogens > 0, flavor);
  text += chargeSection;
  text += "@<TRIPOS>BOND\n";
  WriteBonds(text, mol, record, numbers.data(), hydrogens > 0);
  if (substructures > 0) {
    text += "@<TRIPOS>SUBSTRUCTURE\n";
    WriteSubstructures(text, record, flavor);
  }
}

// The record states no isotopes or radicals: a reader takes hydrogen
// counts and charges from the types and valences. Isotopes and radicals
// are lost whatever they are. A charge is stated where the record would
// read back otherwise, which is asked of the record itself when some
// charge may: then every charged atom is stated (a reader takes a record's
// statements as its charges, and its types no more), and every neutral one
// that would read back charged. Where the reader, given the charges, no
// longer implies an atom's hydrogens, they are written as atoms. A record
// whose charges read back as they are stays as it was.
void StateWhatTheTypesDoNotGive(std::string& text, const KxMolBase& mol, const RecordAtoms& record,
                                unsigned hydrogens, unsigned substructures, unsigned flavor) {
  KxUnwrittenValues lost;
  bool charges = false;
  for (const KxAtomBase* atom : record.atoms) {
    const unsigned isotope = atom->GetIsotope();
    // A deuterium typed "D" is read back as one.
    if (isotope != 0 && !(isotope == 2 && atom->GetAtomicNum() == 1 && Text(atom->GetStringType()) == "D"))
      ++lost.isotopes;
    if (KxIsRadicalAtom(*atom)) ++lost.radicals;
    charges = charges || ChargeMayReadBackOtherwise(*atom);
  }
  const ReadBack plain = charges ? ReadBackOf(record, text) : ReadBack();
  if (!plain.charges.empty()) {
    lost.charges = static_cast<unsigned>(plain.charges.size());
    std::vector<size_t> stated;
    for (size_t i = 0, k = 0; i < record.atoms.size(); ++i) {
      while (k < plain.charges.size() && plain.charges[k] < i) ++k;
      if (record.atoms[i]->GetFormalCharge() != 0 || (k < plain.charges.size() && plain.charges[k] == i))
        stated.push_back(i);
    }
    const std::string section = ChargeSection(record, stated);
    std::string best;
    ComposeRecord(best, mol, record, hydrogens, substructures, flavor, section);
    ReadBack read = ReadBackOf(record, best);
    const unsigned allHydrogens = HydrogensToWrite(record.atoms, true);
    if (read.read && read.hydrogens > plain.hydrogens && hydrogens < allHydrogens) {
      std::string withHydrogens;
      ComposeRecord(withHydrogens, mol, record, allHydrogens, substructures, flavor, section);
      const ReadBack again = ReadBackOf(record, withHydrogens);
      if (again.read && again.hydrogens <= plain.hydrogens) {
        best.swap(withHydrogens);
        read = again;
      }
    }
    if (read.read && read.hydrogens <= plain.hydrogens && read.charges.size() < plain.charges.size()) {
      text.swap(best);
      lost.charges = static_cast<unsigned>(read.charges.size());
    }
  }
  KxWarnUnwrittenValues(mol, "MOL2", lost);
}

}  // namespace

bool KxWriteMOL2File(kxmolostream& out, KxMolBase& mol, bool writeHydrogens, bool singleSubstructure) {
  const unsigned flavor = out.GetFlavor(KxFormat::MOL2);
  const bool forceField = (flavor & kForceField) != 0;
  if (forceField && RefuseForceField(mol)) return false;

  const RecordAtoms record(mol);
  unsigned substructures = CountSubstructures(record);
  if (!singleSubstructure && substructures == 1 && !forceField) substructures = 0;
  const unsigned hydrogens = HydrogensToWrite(record.atoms, writeHydrogens);

  // One buffer per thread, kept between records.
  thread_local std::string text;
  ComposeRecord(text, mol, record, hydrogens, substructures, flavor, {});
  StateWhatTheTypesDoNotGive(text, mol, record, hydrogens, substructures, flavor);
  out.GetStream().write(text);
  return true;
}

}  // namespace KxChem
