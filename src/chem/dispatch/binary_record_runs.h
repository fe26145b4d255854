#pragma once
// Runs of top-level binary records that give no molecule, where a molecule
// stream reads: records whose tag byte names no molecule record, and any
// records that fail one after another. Damage may turn any stretch of a
// length-framed file into records that frame well enough (a run of 0x80
// bytes is a run of two-byte records), so such a run is reported by a
// bounded number of lines, whatever its bytes, and read in time linear in
// its size.
#include <cstdint>

#include "chem/streams/mol_stream.h"

namespace KxChem {

// The tag bytes of a molecule stream's records: "KxMolBase", "KxMCMolBase",
// "zKxMCMolBase", "zstdKxMCMolBase".
bool KxBIsMoleculeTag(unsigned char id);

// Records passed over by KxPassForeignRecords.
struct KxForeignRecords {
  uint64_t count = 0;
  uint64_t containers = 0;    // passed over quietly
  int64_t from = 0;           // the byte where the first began
  int64_t to = 0;             // and where the last ended
  unsigned char id = 0;       // the first one's tag byte
  bool framing_lost = false;  // the last one's length could not be read
};

// Passes over the records ahead whose tag byte is neither a molecule
// record's nor 0 (a long-form name, read and passed over by the record
// reader as before), one after another, counting those that are not
// containers ("KxContainer", passed over quietly as before), up to the next
// molecule record, a record whose length cannot be read (left to the record
// reader) or the end of the input. A record whose head spans the end of the
// buffered bytes is read through the stream; when its length then proves bad,
// the stream's framing is noted lost.
KxForeignRecords KxPassForeignRecords(kxmolistream& in);

// One warning for the run, naming its bytes and its first record's tag; a
// second when it ended the framing.
void KxWarnForeignRecords(const KxForeignRecords& run);

// Before a record is read: true when the stream is past the records of the
// current run that are reported one by one, so that the read's warnings are
// to be held back.
bool KxRecordQuiet(kxmolistream& in);
// After the read of the record that began at `start` (`quiet` as
// KxRecordQuiet said before it): whether it gave a molecule. A molecule ends
// the run, and the records passed over quietly are counted in one note; so
// does the end of the input.
void KxRecordRead(kxmolistream& in, int64_t start, bool quiet, bool molecule);

}  // namespace KxChem
