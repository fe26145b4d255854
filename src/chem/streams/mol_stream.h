#pragma once
// Molecule streams: a byte stream (a file, standard input or output, a memory
// buffer, optionally through gzip) bound to a molecule format, with one
// flavor word per format id (format_table.h).
//
//   kxmolistream in;
//   if (!in.open("input.sdf.gz")) return;        // SDF through gzip
//   KxGraphMol mol;
//   while (KxReadMolecule(in, *mol)) ...          // read_dispatch.h
//
// "-" and a name that is only an extension (".sdf", ".smi.gz") mean standard
// input or output in that format. The input stream also keeps a queue of
// molecules read ahead (the further conformers of a binary record, the
// further models of an mmCIF file), handed out first by the next read.
//
// Streams never throw; failures are warnings of the process-wide error
// handler and a false result. A stream is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chem/streams/conf_test.h"
#include "chem/streams/format_table.h"
#include "system/binary_io_iface.h"
#include "system/file_stream.h"
#include "system/gzip_stream.h"

namespace KxChem {

class KxMolBase;

using KxPlatform::kxistream;
using KxPlatform::kxostream;

// Where the next line of `in` begins.
inline int64_t KxLineOffset(const kxistream& in) {
  return in.BufferOffset() + (in.BufferCursor() - in.BufferBegin());
}
// `offset` lies in the buffer of `in`: moving back to it only moves the
// cursor.
bool KxBuffersOffset(const kxistream& in, int64_t offset);
// Moves `in` back to `offset`, read earlier, so that the next read begins
// there: in the buffer, else by seeking. False when the stream cannot go
// back (standard input past its buffer).
bool KxUnreadTo(kxistream& in, int64_t offset);

class kxmolstreambase {
 public:
  kxmolstreambase(const kxmolstreambase&) = delete;
  kxmolstreambase& operator=(const kxmolstreambase&) = delete;

  virtual bool open(const char* name) = 0;
  virtual ~kxmolstreambase();
  virtual bool SetFormat(unsigned int id) = 0;
  virtual bool SetFlavor(unsigned int id, unsigned int flavor) = 0;
  // Base: forgets the file name.
  virtual void close();
  // The current byte stream is usable: input not used up, output able to
  // take bytes.
  virtual bool IsGood() const = 0;

  unsigned int GetFormat() const { return format_; }
  // The flavor word of `id`; 0 for ids from 28 on (no message: see
  // KxMolStreamGetFlavor for the checked form).
  unsigned int GetFlavor(unsigned int id) const { return id < KxFormat::MAXFORMAT ? flavors_[id] : 0; }
  bool IsGzip() const { return gzip_; }
  // The path the stream was last opened on by name; empty for standard
  // streams and memory buffers.
  const std::string& GetFileName() const { return file_name_; }
  // Column names of CSV records, made empty on the first request and kept
  // with the stream.
  std::vector<std::string>& GetCSVColumnNames();
  bool HasCSVColumnNames() const { return csv_columns_ != nullptr; }

  // The handler of binary records; made on first use and given every
  // registered default initializer.
  KxSystem::KxBinaryIOHandler* GetBinaryIOHandler();
  // As GetBinaryIOHandler, and remade when default initializers were
  // registered since the handler was last given them.
  void EnsureBinaryIOHandler();
  uint64_t GetFunctorGeneration() const { return functor_generation_; }
  void SetFunctorGeneration(uint64_t generation) { functor_generation_ = generation; }

 protected:
  kxmolstreambase();

  unsigned int format_ = KxFormat::SMI;
  std::unique_ptr<unsigned int[]> flavors_;
  bool gzip_ = false;
  std::unique_ptr<KxSystem::KxBinaryIOHandler> handler_;
  uint64_t functor_generation_ = 0;
  std::string file_name_;
  std::unique_ptr<std::vector<std::string>> csv_columns_;
};

// The flavor word of `id`; for ids from 28 on the warning "format (%d) is
// larger than KxFormat::MAXFORMAT" and 0.
unsigned int KxMolStreamGetFlavor(const kxmolstreambase& stream, unsigned int id);
// The CSV column names kept for a stream, created empty on the first call.
std::vector<std::string>& KxGetCSVHeader(kxmolstreambase& stream);

class kxmolistream : public kxmolstreambase {
 public:
  // Reads standard input as SMILES, with the default input flavors.
  kxmolistream();
  ~kxmolistream() override;

  // A file by name (format from its extension, gzip from a final ".gz"), or
  // standard input for null, "-" and extension-only names. Drops the pending
  // molecules. An unknown extension keeps the format; ".mmcif" selects
  // mmCIF; a format that cannot be read (".mopac") fails the open.
  bool open(const char* name) override;
  // Readable ids only; others warn and keep the format.
  bool SetFormat(unsigned int id) override;
  bool SetFlavor(unsigned int id, unsigned int flavor) override;
  void close() override;

  // Reads from a copy of the bytes; an empty buffer fails without a message.
  // With the gzip flag set (SetGzip(true, nullptr, false) first) the bytes
  // go through the gzip stream.
  bool openstring(const void* data, size_t length);
  bool openstring(const std::string& bytes) { return openstring(bytes.data(), bytes.size()); }
  // Reads through gzip (or not) from `inner`, or, with a null `inner`, from
  // the stream read so far. `owns`: the stream takes `inner` over.
  bool SetGzip(bool gzip, kxistream* inner, bool owns);

  // Back to offset 0, to an absolute offset, and the offset of the next
  // record (that of the first pending molecule's record when one is pending).
  // rewind and seek drop the pending molecules.
  void rewind();
  void seek(int64_t offset);
  int64_t tell();
  // The offset of the current byte stream, pending molecules aside: where a
  // reader's next line begins.
  int64_t LineOffset() const { return KxLineOffset(*cur_); }
  // Moves the current byte stream back to `offset`, read earlier by the
  // current record, so that the next record begins there; the pending
  // molecules stay. False when the stream cannot go back (standard input
  // past its buffer).
  bool Unread(int64_t offset);
  // `offset` lies in the current byte stream's buffer: Unread to it only
  // moves the cursor (elsewhere it seeks, which for gzip input may decode
  // from the start again).
  bool Buffers(int64_t offset) const;

  // The stream takes `mol` over.
  void PushPending(KxMolBase* mol, int64_t offset);
  // The first pending molecule, removed; the caller takes it over. Null
  // when none is pending.
  KxMolBase* PopPending();
  // The first pending molecule, still owned by the queue; null when none.
  KxMolBase* PeekPending() const;
  // Drops the pending molecules, the carried bytes, a framing-lost note and
  // a run of failed records.
  void ClearPending();
  size_t NumPending() const { return pending_.size(); }

  // The byte stream every read goes through.
  kxistream& GetStream() { return *cur_; }
  // The current byte stream still has buffered bytes or has not ended.
  bool IsGood() const override { return !cur_->Exhausted(); }
  // A byte can still be read (looks ahead, so it may wait for standard input).
  bool HasBytes() { return cur_->peek() != -1; }
  // The gzip input was damaged (the gzip stream reported it on kxstderr).
  bool Failed() const;

  KxConfTestBase& GetConfTest() { return *conf_test_; }
  // The stream takes `test` over; null restores the default test.
  void SetConfTest(KxConfTestBase* test);

  uint32_t GetErrorCount() const { return error_count_; }
  void IncrementErrorCount() { ++error_count_; }

  // A reader notes that the record it failed on held data, so that the read
  // dispatch reports it even at the end of the input (a cut last record),
  // where a failure that read nothing stays silent. Take returns the note
  // and clears it.
  // Where line-numbered records stand: the offset after the last one read
  // and its line number (from 1). A reader that finds the stream elsewhere
  // (after a seek) does not know the line.
  struct LineMark {
    int64_t offset = 0;
    uint64_t line = 0;
  };
  LineMark& GetLineMark() { return line_mark_; }
  // The same for counted records (SD files): the offset after the last one
  // read and the records up to it, while they are known.
  struct RecordMark {
    int64_t offset = 0;
    uint64_t records = 0;
    bool counted = false;
  };
  RecordMark& GetRecordMark() { return record_mark_; }

  // A length-framed stream (the binary formats) whose framing broke at a
  // record holds no next record that could be found in what follows: the
  // reader notes it, and the stream then reads as ended until it is opened
  // again or moved (rewind, seek), which drop the note with the pending
  // molecules.
  void NoteFramingLost() { framing_lost_ = true; }
  bool FramingLost() const { return framing_lost_; }

  // The top-level records of a length-framed stream that gave no molecule
  // since the last one that did. Only the first few of such a run are
  // reported one by one; the rest (garbage that frames as records, whatever
  // its bytes) by one note when the run ends, so that damage costs a
  // bounded number of lines. Dropped with the pending molecules.
  struct FailedRun {
    uint64_t records = 0;     // in the run so far
    uint64_t quiet = 0;       // of them, passed over without a warning of their own
    int64_t quiet_from = 0;   // the byte where the first of those began
    int64_t quiet_to = 0;     // and where the last of them ended
    bool last_quiet = false;  // the last record read was one of those
  };
  FailedRun& GetFailedRun() { return failed_run_; }

  void NoteRecordDamaged() { record_damaged_ = true; }
  bool TakeRecordDamaged() { return std::exchange(record_damaged_, false); }

  // Bytes a reader took from the byte stream past the end of its record
  // while looking for that end (the first bytes of the next record, across
  // a buffer boundary): the next read begins with them, from offset
  // CarriedFrom() on (bytes before it are read; a reader that hands on the
  // rest of its bytes so need not copy them). Dropped with the pending
  // molecules; tell() counts those from CarriedFrom() on as not yet read.
  std::string& CarriedBytes() { return carried_; }
  size_t& CarriedFrom() { return carried_from_; }
  // The carried bytes before this offset are known to hold no start of a
  // record (a reader's own note, so that it need not look again).
  size_t& CarriedChecked() { return carried_checked_; }
  // The carried bytes not yet read.
  size_t CarriedLeft() const { return carried_.size() - carried_from_; }

 private:
  bool OwnsFile() const { return file_ != &KxPlatform::kxstdin; }
  void UseStandardInput();

  kxistream* file_;                                // kxstdin or owned_file_
  std::unique_ptr<KxPlatform::kxifstream> owned_file_;
  std::unique_ptr<KxPlatform::kxisstream> string_;
  std::unique_ptr<KxPlatform::kxigzstream> gz_;    // never owns its inner stream
  std::unique_ptr<kxistream> adopted_;             // handed in through SetGzip
  kxistream* cur_;
  std::deque<std::pair<std::unique_ptr<KxMolBase>, int64_t>> pending_;
  std::unique_ptr<KxConfTestBase> conf_test_;
  uint32_t error_count_ = 0;
  LineMark line_mark_;
  RecordMark record_mark_;
  bool record_damaged_ = false;
  bool framing_lost_ = false;
  FailedRun failed_run_;
  std::string carried_;
  size_t carried_from_ = 0;
  size_t carried_checked_ = 0;
};

// The stream has a format and either bytes left to read or a pending
// molecule. Looks ahead one byte, so that a stream whose last bytes were
// just consumed reads as ended.
bool KxMolIStreamHasData(kxmolistream& stream);

// What a writer keeps between the molecules it writes to one output stream
// (the CIF writers: the block names used, the block still open for further
// models). The stream drops it when it is opened, closed or changes format.
class KxWriterState {
 public:
  virtual ~KxWriterState() = default;
};

class kxmolostream : public kxmolstreambase {
 public:
  using manipulator = KxPlatform::kxostream& (*)(KxPlatform::kxostream&);

  // Writes standard output as SMILES, with the default output flavors.
  kxmolostream();
  // Completes a gzip member and closes owned streams; an I/O error raised
  // meanwhile is printed on kxstderr.
  ~kxmolostream() override;

  // A file by name (created or truncated; format from the extension, gzip
  // from a final ".gz"), or standard output for null, "-" and extension-only
  // names. ".mmcif" selects mmCIF; a format that cannot be written (".rdf",
  // ".skc") fails the open and leaves any existing file untouched.
  bool open(const char* name) override;
  bool SetFormat(unsigned int id) override;
  bool SetFlavor(unsigned int id, unsigned int flavor) override;
  void close() override;

  // Writes into memory from now on (discarding what was collected), through
  // gzip when asked.
  bool openstring(bool gzip);
  // Everything written to memory so far; with gzip, one or more complete
  // gzip members.
  void GetString(std::string& out);
  bool SetGzip(bool gzip, kxostream* inner, bool owns);

  kxostream& GetStream() { return *cur_; }
  bool IsGood() const override;

  // The writer's state for this stream; null when none is kept.
  KxWriterState* GetWriterState() const { return writer_state_.get(); }
  void SetWriterState(std::unique_ptr<KxWriterState> state) { writer_state_ = std::move(state); }

  // Line ends of the writers: '\n' and a flush for kxendl (and any other
  // manipulator than kxends and kxflush), a NUL for kxends, a flush for
  // kxflush.
  kxmolostream& operator<<(manipulator m);
  template <class T>
  kxmolostream& operator<<(const T& value) {
    *cur_ << value;
    return *this;
  }

 private:
  bool OwnsFile() const { return file_ != &KxPlatform::kxstdout && file_ != &KxPlatform::kxstderr; }
  void CloseGzip();
  void CloseAll();

  kxostream* file_;  // kxstdout, kxstderr or owned_file_
  std::unique_ptr<KxPlatform::kxofstream> owned_file_;
  std::unique_ptr<KxPlatform::kxosstream> string_;
  std::unique_ptr<KxPlatform::kxogzstream> gz_;  // never owns its inner stream
  std::unique_ptr<kxostream> adopted_;
  kxostream* cur_;
  std::unique_ptr<KxWriterState> writer_state_;
};

}  // namespace KxChem
