#pragma once
// The PDB coordinate-file reader: one molecule's worth of ATOM/HETATM lines
// with their residue records, CONECT bonds, ANISOU factors, HELIX/SHEET
// codes, LINK bonds, a title and the kept header records. One call reads up
// to the record that ends a molecule (by flavour: TER, END, ENDMDL) and the
// next call goes on from the following line. A MODEL record that follows
// atoms of a model without its ENDMDL ends that model as ENDMDL would (with
// a warning); the next call then begins with that MODEL record.
//
//   kxistream& in = ...;
//   while (KxReadPDBRecords(in, mol, KxIFlavor::PDB::StopAtEND | KxIFlavor::PDB::StopAtENDMDL)) ...
#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem {

class kxmolistream;

namespace KxIFlavor::PDB {
inline constexpr unsigned int StopAtTER = 0x01;
inline constexpr unsigned int StopAtEND = 0x02;
inline constexpr unsigned int StopAtENDMDL = 0x04;
inline constexpr unsigned int AllAlternates = 0x08;
inline constexpr unsigned int KeepHeaders = 0x10;
inline constexpr unsigned int BFactorToCharge = 0x20;
inline constexpr unsigned int OccupancyToRadius = 0x40;
inline constexpr unsigned int FormalCharges = 0x80;
// The perception steps that the read dispatch runs after the reader.
inline constexpr unsigned int MergeCarbanions = 0x100;
inline constexpr unsigned int ImplicitHydrogens = 0x200;
inline constexpr unsigned int BondOrders = 0x400;
inline constexpr unsigned int Rings = 0x800;
inline constexpr unsigned int Connect = 0x1000;
inline constexpr unsigned int SecondaryStructure = 0x2000;
inline constexpr unsigned int Default = 0x7f16;
}  // namespace KxIFlavor::PDB

// Atom serial number to atom, with logarithmic lookup. Serials that ascend,
// as in almost every file, are appended to a sorted array; the others go to
// a tree, so no order of input makes insertion quadratic.
class KxPDBSerialMap {
 public:
  // A new serial is entered; an entry already there is taken over by
  // `atom` unless `atom` is a hydrogen.
  void Insert(int32_t serial, KxAtomBase* atom);
  // Null when the serial has no atom. Serials mostly ascend by one from the
  // first, so most lie at their distance from it: that place is tried here,
  // with no call.
  // Empties the map; its list keeps its room for the next read.
  void Clear() {
    ascending_.clear();
    others_.clear();
  }
  // The room kept for serials in ascending order.
  size_t Capacity() const { return ascending_.capacity(); }
  void swap(KxPDBSerialMap& other) noexcept {
    ascending_.swap(other.ascending_);
    others_.swap(other.others_);
  }
  KxAtomBase* Find(int32_t serial) const {
    if (!ascending_.empty()) {
      const uint64_t offset = static_cast<uint64_t>(int64_t{serial} - ascending_.front().first);
      if (offset < ascending_.size() && ascending_[offset].first == serial) return ascending_[offset].second;
    }
    KxAtomBase* const* slot = Slot(serial);
    return slot ? *slot : nullptr;
  }

 private:
  KxAtomBase* const* Slot(int32_t serial) const;
  std::vector<std::pair<int32_t, KxAtomBase*>> ascending_;
  std::map<int32_t, KxAtomBase*> others_;
};

// An ANISOU record waiting for its atom: its serial number, the residue it
// names (model, fragment, chain, residue number, insertion code and the
// three columns of the residue name) and the six factors u11, u22, u33,
// u12, u13, u23. Plain values: a structure has thousands of them, and a
// residue record with its strings per entry was a tenth of the read.
struct KxPDBAnisouEntry {
  int32_t serial = 0;
  int32_t model = 0;
  int32_t fragment = 0;
  int32_t residue_number = 0;
  int32_t u[6] = {};
  char chain_id = ' ';
  char insertion_code = ' ';
  char residue_name[3] = {' ', ' ', ' '};
};
// In file order; for a serial given twice the later record counts.
using KxPDBAnisouList = std::vector<KxPDBAnisouEntry>;

// The read dispatch's entry: sets the molecule's dimension to 3 and reads
// one molecule from the stream (`flavor`: the low byte of the stream's PDB
// input flavour).
bool KxReadPDBFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);

// The record loop over the stream (the low byte of the input flavour).
// True when an ATOM or HETATM record was met; false when the input ended
// first (the molecule keeps the header data and title read so far). Never
// fails on malformed fields: a field without a number reads 0.
bool KxReadPDBRecords(KxPlatform::kxistream& in, KxMolBase& mol, unsigned int flavor);

// Replaces each tab from the first one on by blanks up to the next multiple
// of 8, and cuts the line to 80 characters. The line is at most 80
// characters on entry; `buffer` holds at least 81 bytes.
void KxPDBExpandTabs(char* buffer, size_t& length);

// One ATOM/HETATM line: a new atom with element, coordinates, name and
// residue record, entered in `serials` (unless the alternate-location
// filter drops it). Read for its charges (KxIFlavor::PDB::FormalCharges), a
// line that holds its element columns states a blank charge as 0: a
// nitrogen or oxygen atom gets the mark of KxMarkStatedNeutral
// (formats/cif/cif_read.h), which the read dispatch takes. Read without
// them, such a line of an oxygen whose columns state "1-" gets the mark of
// KxMarkStatedOxideAnion (biopolymer/stated_oxide_anions.h) and no charge.
void KxReadPDBAtom(std::string_view line, KxMolBase& mol, int32_t model, int32_t fragment, unsigned int flavor,
                   bool hetero, KxPDBSerialMap& serials);
// Element (and deuterium/tritium isotope) of an ATOM/HETATM line.
void KxGetPDBAtomElement(std::string_view line, KxAtomBase& atom);
// What the element rules know of the residue name last looked up: the atoms
// of a residue follow one another, so a read looks each name up once.
struct KxPDBElementCache {
  uint32_t key = ~0u;  // no name
  uint8_t tables = 0;
};
// The same, the name's look-up kept in `cache` for the next line.
void KxGetPDBAtomElement(std::string_view line, KxAtomBase& atom, KxPDBElementCache& cache);
// One ANISOU line into `anisou` (only lines of at least 70 characters).
void KxReadPDBAnisou(std::string_view line, int32_t model, int32_t fragment, KxPDBAnisouList& anisou);
// One CONECT line: bonds from the origin serial to up to six partners; a
// partner repeated gives a higher order (up to 4).
void KxReadPDBConect(std::string_view line, KxMolBase& mol, const KxPDBSerialMap& serials);
// Keeps the line as a (columns 1-6, rest without trailing blanks) PDB data
// pair; without KeepHeaders only CRYST1 lines. True when kept.
bool KxKeepPDBHeaderRecord(std::string_view line, KxMolBase& mol, unsigned int flavor);
// HELIX and SHEET records (raw text, in file order) as secondary-structure
// codes of the residue records they cover.
void KxApplyPDBSecondaryStructure(KxMolBase& mol, const std::vector<std::string>& records);
void KxApplyPDBHelix(KxMolBase& mol, std::string_view record);
void KxApplyPDBSheet(KxMolBase& mol, std::string_view record, int32_t sheet);
// Bonds of the molecule's "LINK  " records; true when every attempted bond
// was formed.
bool KxApplyPDBLinks(KxMolBase& mol);

// Numbers of fixed-width fields: at most `width` (and 11) characters,
// leading blanks skipped, the longest leading number taken; no number, or
// one outside the range of the result, gives 0.
double KxPDBParseDouble(std::string_view text, size_t width);
int32_t KxPDBParseInt(std::string_view text, size_t width);
// A serial (width 5) or residue-number (width 4) field: a decimal number as
// above, or a hybrid-36 code as KxPDBFormatHybrid36 writes it.
int32_t KxPDBParseHybrid36(std::string_view text, size_t width);

}  // namespace KxChem
