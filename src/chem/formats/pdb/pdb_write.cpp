#include "chem/formats/pdb/pdb_write.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/cif_block_update.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/mdl/unwritten_values.h"
#include "chem/formats/pdb/pdb_conect_orders.h"
#include "chem/molecule/geometry.h"
#include "chem/perception/element_data.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/generic_data_holder.h"

namespace KxChem {

using KxPlatform::kxostream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

template <class T>
using IterPtr = std::unique_ptr<KxIterBase<T>>;

// A line of at most 80 columns (a little more room for the formatting).
struct Line {
  char text[128];
  size_t size = 0;

  void Append(std::string_view s) {
    const size_t n = std::min(s.size(), sizeof text - 1 - size);
    std::memcpy(text + size, s.data(), n);
    size += n;
  }
  // printf-formatted text appended; cut where the buffer ends.
  template <class... A>
  void Format(const char* format, A... args) {
    const int n = std::snprintf(text + size, sizeof text - size, format, args...);
    if (n > 0) size = std::min(size + static_cast<size_t>(n), sizeof text - 1);
  }
  // Columns from `column` (from 1) on replaced by `s`; blanks fill a gap.
  void Put(size_t column, std::string_view s) {
    while (size < column - 1) text[size++] = ' ';
    size = column - 1;
    Append(s);
  }
  void Write(kxostream& out) const {
    out.write(text, size);
    out << KxPlatform::kxendl;
  }
};

void WriteText(kxostream& out, std::string_view text) {
  out.write(text.data(), text.size());
  out << KxPlatform::kxendl;
}

// Text written into a one-line record ends at its first line break, so data
// can never forge further records.
std::string_view FirstLine(std::string_view s) { return s.substr(0, s.find_first_of("\r\n")); }

// One character of a fixed column: control bytes (a NUL or a line break in
// a name) become blanks.
char Printable(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c; }

// The first `width` characters of `s`, printable, NUL-terminated.
void FixedText(char* out, std::string_view s, size_t width) {
  const size_t n = std::min(width, s.size());
  for (size_t i = 0; i < n; ++i) out[i] = Printable(s[i]);
  out[n] = '\0';
}

// A real in `width` columns with `decimals` places; a value whose text is
// wider becomes the largest (above 0) or smallest value that fits, and adds
// 1 to `cut`.
std::string_view FixedReal(char* out, double value, int width, int decimals, uint32_t& cut) {
  const int n = std::snprintf(out, 32, "%*.*f", width, decimals, value);
  if (n >= 0 && n <= width) return {out, static_cast<size_t>(n)};
  ++cut;
  const int whole = width - decimals - 1;
  size_t k = 0;
  if (value > 0) {
    for (int i = 0; i < whole; ++i) out[k++] = '9';
  } else {
    out[k++] = '-';
    for (int i = 1; i < whole; ++i) out[k++] = '9';
  }
  out[k++] = '.';
  for (int i = 0; i < decimals; ++i) out[k++] = '9';
  out[k] = '\0';
  return {out, k};
}

// An integer in `width` columns, clamped to what fits.
std::string_view FixedInt(char* out, int64_t value, int width) {
  int64_t high = 1, low;
  for (int i = 0; i < width; ++i) high *= 10;
  low = -(high / 10 - 1);
  value = std::clamp(value, low, high - 1);
  const int n = std::snprintf(out, 24, "%*lld", width, static_cast<long long>(value));
  return {out, static_cast<size_t>(n)};
}

// Element field (two characters) and default atom name of an element.
struct ElementText {
  char element[3];
  char name[5];
  explicit ElementText(unsigned z) {
    const char* symbol = KxGetAtomicSymbol(z);
    const size_t n = std::strlen(symbol);
    if (n == 0) {
      std::memcpy(element, " X", 3);
      std::memcpy(name, " UNK", 5);
    } else if (n == 1) {
      element[0] = ' ';
      element[1] = symbol[0];
      element[2] = '\0';
      name[0] = ' ';
      name[1] = symbol[0];
      std::memcpy(name + 2, "  ", 3);
    } else {
      element[0] = symbol[0];
      element[1] = static_cast<char>(symbol[1] >= 'a' && symbol[1] <= 'z' ? symbol[1] - 'a' + 'A' : symbol[1]);
      element[2] = '\0';
      name[0] = element[0];
      name[1] = element[1];
      std::memcpy(name + 2, "  ", 3);
    }
  }
};

// Names from formats without PDB's layout (MOL2's "CA", "OE1") start in
// column 13, where a reader takes "CA" of a standard residue for calcium and
// "OE1" for no element at all. A name of up to three characters that starts
// with its one-letter element symbol moves to column 14, as PDB lays it out;
// names already in that layout (four characters, or a leading blank) stay.
void AlignName(char* name, const ElementText& e) {
  const size_t n = std::strlen(name);
  if (n == 0 || n > 3 || name[0] == ' ' || e.element[0] != ' ') return;
  const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
  if (first != e.element[1]) return;
  std::memmove(name + 1, name, n + 1);
  name[0] = ' ';
}

struct AtomWriter {
  kxostream& out;
  const KxMolBase& mol;
  KxPDBSerialTable& serials;
  unsigned int flavor;
  const KxResidue* previous = &KxGetDefaultResidue();
  bool chainOpen = false;
  bool first = true;
  uint32_t terCount = 0;
  int64_t counter = 1;
  // Every atom takes its serial from `counter` (TER records one too), in
  // place of its record's: the records' serials repeat within a model.
  bool renumber = false;
  int64_t lastSerial = 0;  // of the last atom written with a residue record
  // Serials and residue numbers that their columns cannot hold (below
  // -9999 and -999, or past the last hybrid-36 code), written clamped.
  uint32_t clamped = 0;
  // Coordinates, occupancies and B factors cut to their columns.
  uint32_t cut = 0;

  void Ter() {
    const KxResidue& p = *previous;
    char serial[8], number[8], name[4];
    KxPDBFormatHybrid36(serial, renumber ? counter++ : lastSerial + 1, 5);
    KxPDBFormatHybrid36(number, p.residue_number, 4);
    FixedText(name, p.name, 3);
    Line line;
    line.Format("TER   %s      %-3s %c%s%c", serial, name, Printable(p.chain_id.empty() ? ' ' : p.chain_id[0]), number,
                Printable(p.insertion_code));
    line.Write(out);
    ++terCount;
  }

  void Model(int32_t model) {
    char number[8];
    Line line;
    line.Append("MODEL     ");
    line.Append(FixedInt(number, model, 4));
    line.Write(out);
  }

  // Element columns 68-78 (or 74-78 of an ANISOU line) and the charge.
  void Tail(Line& line, size_t elementColumn, const ElementText& e, int charge) const {
    if (!(flavor & (KxOFlavor::PDB::ElementColumns | KxOFlavor::PDB::ChargeColumns))) return;
    line.Put(elementColumn, std::string(77 - elementColumn, ' '));
    line.Append(e.element);
    if ((flavor & KxOFlavor::PDB::ChargeColumns) && charge != 0 && charge >= -9 && charge <= 9) {
      const char text[2] = {static_cast<char>('0' + (charge < 0 ? -charge : charge)), charge < 0 ? '-' : '+'};
      line.Append({text, 2});
    }
  }

  void Coordinates(Line& line, const float* xyz) {
    char field[32];
    for (int k = 0; k < 3; ++k) line.Put(31 + 8 * static_cast<size_t>(k), FixedReal(field, xyz[k], 8, 3, cut));
  }

  void Occupancy(Line& line, const KxAtomBase& atom, float occupancy, float bfactor) {
    char field[32];
    const double o = (flavor & KxOFlavor::PDB::RadiusAsOccupancy) ? atom.GetRadius() : occupancy;
    line.Put(55, FixedReal(field, o, 6, 2, cut));
    if (flavor & KxOFlavor::PDB::ChargeAsBFactor) {
      line.Put(61, FixedReal(field, atom.GetPartialCharge(), 7, 3, cut));
    } else {
      line.Put(61, FixedReal(field, bfactor, 6, 2, cut));
      line.Append(" ");
    }
  }

  void WithoutResidue(const KxAtomBase& atom, const ElementText& e, const float* xyz) {
    if (chainOpen) {
      Ter();
      if (previous->model_number != 0) WriteText(out, "ENDMDL");
      chainOpen = false;
    }
    char serial[8];
    KxPDBFormatHybrid36(serial, counter, 5);
    Line line;
    line.Format("ATOM  %s %-4s UNL     1    ", serial, e.name);
    Coordinates(line, xyz);
    Occupancy(line, atom, 0.0f, 0.0f);
    Tail(line, 68, e, atom.GetFormalCharge());
    line.Write(out);
    serials[atom.GetIdx()] = static_cast<int32_t>(std::min<int64_t>(counter, INT32_MAX));
    ++counter;
  }

  void WithResidue(const KxAtomBase& atom, const KxResidue& r, const ElementText& e, const float* xyz) {
    if (chainOpen && !first && previous->fragment_number != r.fragment_number) Ter();
    if (previous->model_number != r.model_number) {
      if (!first && previous->model_number != 0) WriteText(out, "ENDMDL");
      if (r.model_number != 0) Model(r.model_number);
    }
    chainOpen = true;
    previous = &r;

    char name[5], residue[4], serial[8], number[8];
    const char* atomName = atom.GetName();
    FixedText(name, atomName && *atomName ? std::string_view(atomName) : std::string_view(e.name), 4);
    AlignName(name, e);
    FixedText(residue, r.name, 3);
    const int64_t written = renumber ? counter++ : r.serial_number;
    if (!KxPDBFormatHybrid36(serial, written, 5)) ++clamped;
    lastSerial = written;
    if (!KxPDBFormatHybrid36(number, r.residue_number, 4)) ++clamped;
    const char chain = Printable(r.chain_id.empty() ? ' ' : r.chain_id[0]);
    const char alt = Printable(r.alternate_location);
    const char insertion = Printable(r.insertion_code);

    Line line;
    line.Format("%s%s %-4s%c%-3s %c%s%c   ", r.hetero ? "HETATM" : "ATOM  ", serial, name, alt, residue, chain, number,
                insertion);
    Coordinates(line, xyz);
    Occupancy(line, atom, r.occupancy, r.bfactor);
    Tail(line, 68, e, atom.GetFormalCharge());
    serials[atom.GetIdx()] = static_cast<int32_t>(std::clamp<int64_t>(written, INT32_MIN, INT32_MAX));
    line.Write(out);

    int u[6];
    if (KxGetAnisouArray(u, atom)) {
      Line anisou;
      anisou.Format("ANISOU%s %-4s%c%-3s %c%s%c ", serial, name, alt, residue, chain, number, insertion);
      char field[24];
      for (int k = 0; k < 6; ++k) anisou.Append(FixedInt(field, u[k], 7));
      anisou.Append("        ");
      Tail(anisou, 74, e, atom.GetFormalCharge());
      anisou.Write(out);
    }
  }
};

// The serial that KxPDBFormatHybrid36 writes for `value` in five columns.
int64_t WrittenSerial(int64_t value) {
  constexpr int64_t kLast = 99999 + 2 * 26 * int64_t{36 * 36 * 36 * 36};  // the last lower-case code
  return std::clamp<int64_t>(value, -9999, kLast);
}

// Whether the serials the atom records would carry, as written, repeat
// within a model (of the residue records; atoms without one count as model
// 0), or are 0, which a CONECT record cannot name. They ascend in nearly
// every molecule, which settles it in one pass without memory.
bool SerialsNeedRenumbering(const KxMolBase& mol) {
  using Key = std::pair<int32_t, int64_t>;  // model, serial as written
  int64_t counter = 1;
  auto key = [&counter](const KxAtomBase& atom) -> Key {
    if (!KxHasResidue(atom)) return {0, WrittenSerial(counter++)};
    const KxResidue& r = KxAtomGetResidue(atom);
    return {r.model_number, WrittenSerial(r.serial_number)};
  };
  bool first = true, ascending = true;
  Key last{};
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const Key k = key(it->Current());
    if (k.second == 0) return true;
    if (!first && !(last < k)) {
      ascending = false;
      break;
    }
    last = k;
    first = false;
  }
  if (ascending) return false;
  std::vector<Key> keys;
  keys.reserve(mol.NumAtoms());
  counter = 1;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) keys.push_back(key(it->Current()));
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

}  // namespace

bool KxPDBFormatHybrid36(char* out, int64_t value, int width) {
  int64_t decimal = 1;
  for (int i = 0; i < width; ++i) decimal *= 10;
  int64_t block = 26;  // 26 * 36^(width-1): the values of one letter case
  for (int i = 1; i < width; ++i) block *= 36;
  const int64_t offset = block / 26 * 10;  // 10 * 36^(width-1): skips the digit-led codes
  if (value < decimal) {
    const int64_t low = -(decimal / 10 - 1);
    std::snprintf(out, 8, "%*lld", width, static_cast<long long>(std::max(value, low)));
    return value >= low;
  }
  int64_t v = value - decimal;
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  bool fits = true;
  if (v >= block) {
    v -= block;
    digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (v >= block) {
      v = block - 1;
      fits = false;
    }
  }
  v += offset;
  for (int i = width - 1; i >= 0; --i) {
    out[i] = digits[v % 36];
    v /= 36;
  }
  out[width] = '\0';
  return fits;
}

void KxWritePDBHeader(kxostream& out, KxMolBase& mol) {
  if (!KxHasPDBData(mol) && KxHasCIFBlock(mol) && !KxGetPDBHeaderFromCIFBlock(mol))
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Failed to extract PDB HEADER from MMCIF data");
  const std::string_view title = FirstLine(mol.GetTitle() ? mol.GetTitle() : "");
  bool written = false;
  if (KxHasPDBData(mol)) {
    IterPtr<KxSDDataPair> pairs(KxGetPDBDataList(mol));
    for (; pairs && pairs->IsValid(); pairs->Next()) {
      const KxSDDataPair& pair = pairs->Current();
      if (pair.tag == "MASTER") continue;
      if (!written && pair.tag != "HEADER" && pair.tag != "COMPND" && !title.empty()) {
        std::string line = "COMPND    ";
        line.append(title);
        WriteText(out, line);
      }
      written = true;
      const std::string_view key = FirstLine(pair.tag);
      std::string line(key);
      if (key.size() == pair.tag.size()) line.append(FirstLine(pair.value));
      WriteText(out, line);
    }
  }
  if (!written && !title.empty()) {
    std::string line = "COMPND    ";
    line.append(title);
    WriteText(out, line);
  }
}

uint32_t KxWritePDBAtoms(kxostream& out, const KxMolBase& mol, KxPDBSerialTable& serials, unsigned int flavor) {
  serials.assign(static_cast<size_t>(mol.GetMaxAtomIdx()) + 1, 0);
  AtomWriter w{out, mol, serials, flavor};
  w.renumber = SerialsNeedRenumbering(mol);
  if (w.renumber)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Atom serial numbers of %s repeat within a model or are 0; its atoms are numbered afresh",
                            mol.GetTitle() ? mol.GetTitle() : "");
  bool nonFinite = false;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    if (atom.GetIdx() >= serials.size()) serials.resize(atom.GetIdx() + 1, 0);
    const ElementText e(atom.GetAtomicNum());
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    mol.GetCoords(&atom, xyz);
    for (float& c : xyz) c = KxFiniteCoordinate(c, nonFinite);
    if (!KxHasResidue(atom)) w.WithoutResidue(atom, e, xyz);
    else w.WithResidue(atom, KxAtomGetResidue(atom), e, xyz);
    w.first = false;
  }
  if (w.chainOpen) {
    w.Ter();
    if (w.previous->model_number != 0) WriteText(out, "ENDMDL");
  }
  if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  if (w.clamped != 0)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%u serial or residue numbers of %s do not fit their PDB columns and are written clamped",
                            w.clamped, mol.GetTitle() ? mol.GetTitle() : "");
  if (w.cut != 0)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "%u coordinates, occupancies or B factors of %s do not fit their PDB columns and are "
                            "written clamped",
                            w.cut, mol.GetTitle() ? mol.GetTitle() : "");
  return w.terCount;
}

uint32_t KxWritePDBConect(kxostream& out, const KxMolBase& mol, const KxPDBSerialTable& serials, unsigned int flavor) {
  uint32_t count = 0;
  // The default 3D flavour states the multiple bonds of HETATM atoms, and
  // those of standard residues that the reader's perception would not give
  // back (KxPDBOrdersToState); a flavour that names its CONECT entries gets
  // just those.
  std::vector<uint8_t> state;
  if ((flavor & (KxOFlavor::PDB::ConectAll | KxOFlavor::PDB::ConectOrders | KxOFlavor::PDB::ConectHetero)) ==
      KxOFlavor::PDB::ConectHetero)
    state = KxPDBOrdersToState(mol, (flavor & KxOFlavor::PDB::ChargeColumns) != 0);
  auto stated = [&state](const KxBondBase& b) { return b.GetIdx() < state.size() && state[b.GetIdx()]; };
  std::vector<std::pair<int32_t, unsigned>> entries;
  auto serialOf = [&serials](const KxAtomBase& a) { return a.GetIdx() < serials.size() ? serials[a.GetIdx()] : 0; };
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    const int32_t s = serialOf(atom);
    const bool hetero = KxAtomGetResidue(atom).hetero;
    entries.clear();
    for (IterPtr<KxBondBase> b(atom.GetBonds()); b->IsValid(); b->Next()) {
      const KxBondBase& bond = b->Current();
      const KxAtomBase* nbr = bond.GetNbr(&atom);
      if (!nbr) continue;
      const int32_t t = serialOf(*nbr);
      if (t == s || (t < s && !(flavor & KxOFlavor::PDB::ConectBothEnds))) continue;
      const unsigned order = bond.GetOrder();
      if (((flavor & KxOFlavor::PDB::ConectOrders) || stated(bond)) && order >= 2 && order <= 4) {
        entries.emplace_back(t, order);
      } else if ((flavor & KxOFlavor::PDB::ConectAll) ||
                 ((flavor & KxOFlavor::PDB::ConectHetero) && (hetero || KxAtomGetResidue(*nbr).hetero))) {
        entries.emplace_back(t, 1u);
      }
    }
    if (entries.empty()) continue;
    std::sort(entries.begin(), entries.end());
    char origin[8], partner[8];
    KxPDBFormatHybrid36(origin, s, 5);
    Line line;
    unsigned fields = 0;
    for (const auto& [t, times] : entries) {
      if (fields == 0 || fields + times > 4) {
        if (fields != 0) line.Write(out);
        line.size = 0;
        line.Append("CONECT");
        line.Append(origin);
        fields = 0;
      }
      KxPDBFormatHybrid36(partner, t, 5);
      for (unsigned k = 0; k < times; ++k) line.Append(partner);
      fields += times;
    }
    line.Write(out);
    ++count;
  }
  return count;
}

void KxWritePDBMaster(kxostream& out, const KxMolBase& mol, uint32_t conectCount, uint32_t terCount) {
  int64_t remark = 0, het = 0, helix = 0, sheet = 0, turn = 0, site = 0, xform = 0, seq = 0;
  IterPtr<KxSDDataPair> pairs(KxGetPDBDataList(mol));
  for (; pairs && pairs->IsValid(); pairs->Next()) {
    const std::string& key = pairs->Current().tag;
    if (key == "REMARK") ++remark;
    else if (key == "HET   ") ++het;
    else if (key == "HELIX ") ++helix;
    else if (key == "SHEET ") ++sheet;
    else if (key == "TURN  ") ++turn;
    else if (key == "SITE  ") ++site;
    else if (key.starts_with("ORIG") || key.starts_with("SCALE") || key.starts_with("MTRIX")) ++xform;
    else if (key == "SEQRES") ++seq;
  }
  // Counts too large for their columns are clamped, so the record keeps its
  // layout (the 81-byte record cannot hold twelve full-size numbers).
  const int64_t fields[11] = {0, het, helix, sheet, turn, site, xform, mol.NumAtoms(), terCount, conectCount, seq};
  char field[24];
  Line line;
  line.Append("MASTER");
  line.Append(FixedInt(field, remark, 9));
  for (const int64_t f : fields) line.Append(FixedInt(field, f, 5));
  line.Write(out);
}

namespace {

// The part of a file after the header; END closes it unless `end` is false.
void WriteBody(kxostream& out, const KxMolBase& mol, unsigned int flavor, bool end) {
  // Hydrogens go out as atoms, isotopes and radicals not at all: an atom
  // short of its hydrogens reads back as perception makes it, as from mmCIF.
  KxWarnUnwrittenValues(mol, "PDB", KxCountIsotopesAndRadicals(mol));
  KxPDBSerialTable serials;
  uint32_t terCount = KxWritePDBAtoms(out, mol, serials, flavor);
  uint32_t conectCount = 0;
  if (flavor & (KxOFlavor::PDB::ConectAll | KxOFlavor::PDB::ConectOrders | KxOFlavor::PDB::ConectHetero))
    conectCount = KxWritePDBConect(out, mol, serials, flavor);
  if (flavor & KxOFlavor::PDB::EndWithTER) {
    WriteText(out, "TER");
    KxWritePDBMaster(out, mol, conectCount, terCount + 1);
  } else {
    KxWritePDBMaster(out, mol, conectCount, terCount);
    if (end) WriteText(out, "END");
  }
}

// Readers (gemmi's, RDKit's) stop at END: a file of several models has one,
// after its last model. The END of a molecule whose last atom lies in a
// model waits on the stream: the next molecule goes on with the file when
// its models follow (its first model number is higher), else the END is
// written first. The stream drops its writer's state before its output
// changes (opened, closed, another format, its text taken), which writes
// the END there.
struct ModelsState : KxWriterState {
  explicit ModelsState(kxmolostream& stream) : out(stream) {}
  ~ModelsState() override {
    if (!owed) return;
    try {
      WriteText(out.GetStream(), "END");
    } catch (const KxPlatform::KxIOError& e) {
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Unable to end a PDB file: %s", e.what());
    }
  }
  ModelsState(const ModelsState&) = delete;
  ModelsState& operator=(const ModelsState&) = delete;

  kxmolostream& out;
  bool owed = true;  // the END is still to be written
  int32_t lastModel = 0;
  std::string header;  // as written before the file's first model
};

// The model numbers of the first and the last atom, in atom order (0 for
// an atom without a residue record or model).
std::pair<int32_t, int32_t> FirstAndLastModel(const KxMolBase& mol) {
  std::pair<int32_t, int32_t> models{0, 0};
  bool first = true;
  for (IterPtr<KxAtomBase> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    const KxAtomBase& atom = it->Current();
    const int32_t model = KxHasResidue(atom) ? KxAtomGetResidue(atom).model_number : 0;
    if (first) models.first = model;
    models.second = model;
    first = false;
  }
  return models;
}

}  // namespace

bool KxWritePDBFile(kxostream& out, KxMolBase& mol, unsigned int flavor) {
  if (!KxMakePDBNamesCompliant(mol, flavor)) return false;
  KxWritePDBHeader(out, mol);
  WriteBody(out, mol, flavor, true);
  return true;
}

bool KxWritePDBFile(kxmolostream& out, KxMolBase& mol, unsigned int flags) {
  kxostream& bytes = out.GetStream();
  auto* open = dynamic_cast<ModelsState*>(out.GetWriterState());
  const auto [first, last] = FirstAndLastModel(mol);
  const bool keepOpen = last > 0 && !(flags & KxOFlavor::PDB::EndWithTER);
  if (!open && !keepOpen) return KxWritePDBFile(bytes, mol, flags);
  if (!KxMakePDBNamesCompliant(mol, flags)) return false;
  if (open && first <= open->lastModel) {
    out.SetWriterState(nullptr);  // writes the END
    open = nullptr;
  }
  // A header the file's first model had already is not repeated between
  // models: gemmi reads every header record again (a SEQRES sequence twice).
  KxPlatform::kxosstream text;
  KxWritePDBHeader(text, mol);
  std::string header = text.str();
  if (!open || header != open->header) bytes.write(header.data(), header.size());
  WriteBody(bytes, mol, flags, !keepOpen);
  if (!keepOpen) {
    if (open) {
      open->owed = false;  // this molecule's END closed the file
      out.SetWriterState(nullptr);
    }
    return true;
  }
  if (!open) {
    auto state = std::make_unique<ModelsState>(out);
    state->header = std::move(header);
    open = state.get();
    out.SetWriterState(std::move(state));
  }
  open->lastModel = last;
  return true;
}

}  // namespace KxChem
