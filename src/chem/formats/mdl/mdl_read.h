#pragma once
// Reading MDL molfiles, SD files, RD files and RG files: one record per call
// of KxMDLReadMolfile, with the V2000 and V3000 connection table readers and
// the header, SD data and '$' wrapper handling around them.
//
// Readers take what they need of a molecule input stream as a KxMDLInput:
// the byte stream, the format id (2 MDL, 8 SDF, 17 RDF) and that format's
// input flavor.  Input is never trusted: a bad record fails (in SD files the
// next call starts after its "$$$$"), counts are checked against the input
// before anything is sized from them, and no line is held beyond its use.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/byte_stream.h"

namespace KxChem {

class kxmolistream;

struct KxMDLInput {
  KxPlatform::kxistream& in;
  unsigned format;  // 2 MDL, 8 SDF, 17 RDF
  unsigned flavor;  // the input flavor of `format`
  // What the current record has consumed so far, reset by KxMDLReadMolfile.
  // In SD files a "$$$$" line ends the record wherever it stands: once
  // `recordEnd` is set nothing more of the record may be read, or the next
  // record would be lost with it.
  struct RecordState {
    bool recordEnd = false;  // its "$$$$" line was consumed
    bool content = false;    // a header or counts line held text
  };
  mutable RecordState state{};
  // The SD records read so far, the current one included, while the input
  // is read in order from its start (`counted`): an untitled record is named
  // by its number in the file, else by where it begins.
  mutable uint64_t records = 0;
  mutable bool counted = true;
};

// Per-atom scratch of one connection table, in file order.
struct KxMDLAtomRecord {
  KxAtomBase* atom = nullptr;
  uint8_t valence = 0;  // 0 not given, 1-14 total valence, 15 zero valence
  uint8_t radical = 0;  // 0 none, 1 singlet, 2 doublet, 3 triplet
  uint32_t rgroup = 0;  // 0 none, else the R-group number (kept whole)
  // The hydrogen-count field set the count (and no valence field overrode
  // it): the hydrogen pass keeps that count.
  bool hcountGiven = false;
};

// One record into the empty `mol`.  True when a connection table was read
// (whatever happened to the SD data after it); false at the end of input or
// when the record could not be read.
bool KxMDLReadMolfile(const KxMDLInput& input, KxMolBase& mol);
// The same on a molecule input stream: its current byte stream, its format
// id and that format's input flavor.
bool KxMDLReadMolfile(kxmolistream& in, KxMolBase& mol);

// The three header lines; `countsOverride` receives the counts line when
// the third line turns out to be it (a header without title line).
bool KxMDLReadHeader(const KxMDLInput& input, KxMolBase& mol, std::string& countsOverride);
// SD data items after "M  END", up to and including "$$$$".
bool KxMDLReadSDData(const KxMDLInput& input, KxMolBase& mol, bool sdFormat);
// One item; `header` is its line beginning with '>'.
bool KxMDLReadSDDataItem(const KxMDLInput& input, const std::string& header, KxMolBase& mol, bool sdFormat);
// Consumes the following lines that begin with '$' (wrapper lines).
bool KxMDLSkipDollarLines(const KxMDLInput& input);
// In SD files, consumes lines through the next "$$$$", or up to a next
// record that begins before it (`mol`, the failed record, is named).
bool KxMDLSkipToRecordEnd(const KxMDLInput& input, const KxMolBase& mol);

// A V2000 table; `line` (81 bytes) holds the counts line and is reused.
// Atom and bond counts that are not plain numbers fail the table.
bool KxMDLReadV2000Ctab(const KxMDLInput& input, char* line, KxMolBase& mol);
// The property block up to "M  END". False when the table must fail: a
// "$$$$" line, or the end of an SD file, before "M  END", or an atom or bond
// line among the properties (the counts announced fewer than there are).
bool KxMDLReadV2000Properties(const KxMDLInput& input, std::vector<KxMDLAtomRecord>& records, KxMolBase& mol,
                              unsigned atomCount);
// A V3000 table, after the counts line in `line` announced it.
bool KxMDLReadV3000Ctab(const KxMDLInput& input, char* line, KxMolBase& mol);

// Implicit hydrogens from the valence bytes or the MDL valence model.
void KxMDLAssignImplicitHydrogens(std::vector<KxMDLAtomRecord>& records);

}  // namespace KxChem
