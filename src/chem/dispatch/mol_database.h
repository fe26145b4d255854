#pragma once
// Random access to the molecules of a molecule file. Record i is found
// through a table of byte offsets, its bytes are fetched with one read at
// that offset, and the molecule is parsed from them through a molecule input
// stream opened on memory, one stream per database and reading thread.
// Deleted records are marked in a bit vector and cannot be read.
//
// Nothing here builds an offset table: a new database is empty and every
// index is out of range until its offsets are supplied (the ...ForTesting
// calls below are the only suppliers).
//
// Files: a database deletes only files that it made itself (a temporary copy
// of record bytes, a scratch file); a copy shares the record source and
// deletes nothing.
//
// Threads: GetMolecule may run on several threads at once. Clear, CreateCopy
// and destruction must not run while another thread reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chem/molecule/mol_base.h"
#include "system/generic_data.h"

namespace KxChem {

class KxMolDatabaseImpl;

class KxMolDatabase : public KxSystem::KxBase {
 public:
  static constexpr uint64_t kTypeHash = 0xa59eb1aa0fcc9645ull;
  // Generic-data tag id of a molecule's index in its database.
  static constexpr uint32_t kIndexTag = 68;

  KxMolDatabase();
  ~KxMolDatabase() override;
  KxMolDatabase& operator=(const KxMolDatabase&) = delete;

  // Clears the generic data, then closes: an owned record source is closed,
  // the database's own temporary and scratch files are deleted, and offsets,
  // deleted bits, sizes and the parse format (0) are emptied.
  void Clear() override;
  uint64_t GetType() const override { return kTypeHash; }
  // True only for the database's own hash.
  bool IsType(uint64_t hash) const override { return hash == kTypeHash; }
  // A new database with a copy of the generic data, sharing this one's record
  // source (which stays open while either uses it), with the same offsets,
  // deleted bits, data size, parse format, flavor and CSV header, its own
  // per-thread streams, and no files of its own to delete.
  KxSystem::KxBase* CreateCopy() const override;

  // Reads record i into `mol` and stores i on it under tag 68 (an unsigned
  // item; an item of another type there gives the type-mismatch warning and
  // is left alone). False, with a warning, for an index out of range
  // ("Molecule index out of range (%d), should be less than (%lu)"), a
  // corrupt offset table ("Molecule (%u) size is corrupted (%lld)"), bytes
  // the file no longer holds ("KxMolDatabase failed to read all the data for
  // index (%u), stale file handle?"), or a record that does not parse; false
  // without a message for a deleted record. `mol` is then as the reader left
  // it.
  bool GetMolecule(KxMolBase& mol, unsigned i) const;

  // Number of records (offsets).
  size_t NumRecords() const;

  // ---- Test-only suppliers of the fields that no part of the system fills.

  // Makes the database read `bytes` as its records: they are written to a
  // temporary file that the database creates (and deletes on close), which
  // becomes the owned record source. `offsets` as stored (bit 63 is not part
  // of an offset); the data size is the byte count. False when the file
  // cannot be made.
  bool OpenBytesForTesting(const std::string& bytes, std::vector<uint64_t> offsets);
  // Replaces the offsets and the data size, keeping the record source.
  void SetOffsetsForTesting(std::vector<uint64_t> offsets, uint64_t dataSize);
  void SetDeletedForTesting(unsigned i);
  void SetParseFormatForTesting(unsigned format, unsigned flavor);
  void SetCSVHeaderForTesting(std::vector<std::string> header);
  // Creates a scratch file of the database's own, opened read-write, and
  // returns its name (deleted on close); "" when it cannot be made.
  std::string OpenScratchFileForTesting();
  // The temporary record file's name ("" when there is none).
  std::string TemporaryFileNameForTesting() const;

 private:
  KxMolDatabase(const KxMolDatabase& other);

  std::unique_ptr<KxMolDatabaseImpl> impl_;
};

}  // namespace KxChem
