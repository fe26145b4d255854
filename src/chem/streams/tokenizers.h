#pragma once
// Record tokenizers: cut a byte stream into the texts of whole records of
// one molecule format without parsing them, and name a record's title from
// its text alone. A reader can so take one record's text and parse it in
// memory, count or skip records cheaply, or list titles.
//
//   std::unique_ptr<KxTokenizerBase> t(KxCreateTokenizer(8, 0));
//   while (std::unique_ptr<std::string> rec{t->NextRecord(in)})
//     names.push_back(t->RecordTitle(*rec));
//
// The line-oriented tokenizers read each line with the stream's bounded
// line read into the free part of a record buffer, and end every kept line
// with one '\n': record texts always use '\n' line ends (control bytes
// other than TAB are dropped, as the line read drops them). A line longer
// than the free part of the buffer (at least 4096 bytes, 65535 for the first
// line of a record) keeps what fits; the rest of it is skipped. Memory grows
// only with the bytes a record really holds.
//
// A tokenizer never throws. A record it cannot make is null, so the end of
// the input and a malformed start look the same to the caller apart from
// warnings. At the end of the input, a remainder holding nothing but blank
// lines is no record. RecordTitle never fails; it returns "" when there is
// no title.
//
// Not thread-safe: one tokenizer per thread (the KXB title reader alone
// shares state, a process-wide handler that is only read).
#include <cstdint>
#include <string>
#include <vector>

#include "system/byte_stream.h"

namespace KxChem {

using KxPlatform::kxistream;

class KxTokenizerBase {
 public:
  KxTokenizerBase();
  virtual ~KxTokenizerBase();
  KxTokenizerBase(const KxTokenizerBase&) = delete;
  KxTokenizerBase& operator=(const KxTokenizerBase&) = delete;

  // The next record's text as a new string that the caller deletes; null
  // when no record is left.
  virtual std::string* NextRecord(kxistream& is) = 0;
  // The title found in a record's text; "" when there is none.
  virtual std::string RecordTitle(const std::string& record) = 0;
  // Reads one record with NextRecord and drops it; false when none was left.
  virtual bool SkipRecord(kxistream& is);

 protected:
  static constexpr size_t kInitialBuffer = 65536;
  static constexpr size_t kMinFree = 4096;

  // Appends one line of `is` and a '\n' to the record buffer, keeping at most
  // min(free space, maxLine) - 1 bytes of it. False (nothing appended) when
  // no byte was left. `start` receives the line's offset in the buffer.
  bool AppendLine(kxistream& is, size_t& start, size_t maxLine = SIZE_MAX);
  // Appends bytes as they are.
  void AppendBytes(const char* data, size_t n);
  // The `n` bytes at `start` of the buffer as text.
  const char* At(size_t start) const { return buffer_.data() + start; }
  // Grows the buffer to max(2 × size, used + 4096) when fewer than 4096 bytes
  // (`atMost`: at most 4096 bytes) would remain free.
  void Reserve(bool atMost = false);
  // The buffered record as a new string; null when the buffer holds nothing
  // or, with `inputEnded`, nothing but blank lines.
  std::string* TakeRecord(bool inputEnded);

  std::vector<char> buffer_;
  size_t used_ = 0;
  bool grow_at_most_ = false;
};

// SMILES (formats 1, 5, 6, 9, 27). Record: the next line that is not empty
// and does not begin with '#', a blank or a TAB. Title: the text after the
// first blank or TAB and the white space following it, to the line end.
class KxSMILESTokenizer : public KxTokenizerBase {
 public:
  ~KxSMILESTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// InChI (format 20). Record: the next line that begins with "InChI=".
class KxINCHITokenizer : public KxSMILESTokenizer {
 public:
  ~KxINCHITokenizer() override;
  std::string* NextRecord(kxistream& is) override;
};

// SD files (format 8). Record: lines up to and including one beginning with
// "$$$$", or up to and including one beginning with "M  END" when the next
// byte is neither '$' nor '>' (a molfile without data items or terminator).
// Title: the first line.
class KxSDFTokenizer : public KxTokenizerBase {
 public:
  ~KxSDFTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// XYZ (format 11). Record: a first line beginning with an unsigned atom
// count n, then n + 1 lines (fewer when the input ends); null when the first
// line holds no count. Title: the second line.
class KxXYZTokenizer : public KxTokenizerBase {
 public:
  ~KxXYZTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// Tripos MOL2 (formats 4, 7). Record: from the current line up to the next
// line beginning with "@<TRIPOS>MOLECULE"; every record but possibly the
// first begins with that line. A byte above 127 at the start of a line ends
// the record with the warning "Non ASCII character encountered in MOL2
// tokenizer %s". Title: the first non-empty line after the header.
class KxMOL2Tokenizer : public KxTokenizerBase {
 public:
  KxMOL2Tokenizer();
  ~KxMOL2Tokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;

 private:
  // The previous record ended on the bytes "@<TRIPOS>MO", consumed.
  bool pending_header_ = false;
};

// PDB (format 3). Record: lines up to and including one that ends the
// record by the options: 0x1 "TER " lines, 0x2 "END" lines (ENDMDL too),
// 0x4 "ENDM" lines; with none of them the whole input. Title: the first
// COMPND text that is not a MOL_ID.
class KxPDBTokenizer : public KxTokenizerBase {
 public:
  explicit KxPDBTokenizer(uint32_t options = 0);
  ~KxPDBTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
  uint32_t GetOptions() const { return options_; }

 private:
  uint32_t options_;
};

// Macromodel (format 15). Record: a first line (at most 4096 bytes) whose
// count n is read from its second character, then exactly n lines (null when
// a line shorter than 4 characters or the end comes first); with n = 0, lines
// up to one shorter than 4 characters, kept without '\n'. Title: the first
// line from column 9, trimmed.
class KxMMODTokenizer : public KxTokenizerBase {
 public:
  ~KxMMODTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// Comma-separated values (format 22). Record: one line. Title: the second
// field (quote '"').
class KxCSVTokenizer : public KxTokenizerBase {
 public:
  ~KxCSVTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// CIF (formats 24, 26). Record: one data block, from the current line up to
// the next line beginning with "data_"; the stream is moved back to the
// start of that line. Title: the block name after "data_".
class KxCIFTokenizer : public KxTokenizerBase {
 public:
  ~KxCIFTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;

 private:
  // A "data_" line read from a stream that could not be moved back.
  std::string pending_line_;
  bool has_pending_ = false;
};

// JSON (format 23). Record: one object, braces counted outside strings; the
// input may hold one object, several concatenated objects or an array of
// them. Anything else warns "invalid json document". Title: the string value
// of the object's top-level key "title".
class KxJSONTokenizer : public KxTokenizerBase {
 public:
  ~KxJSONTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;
};

// ChemDraw CDX (format 18). Record: the bytes of one CDX document, from its
// header up to the next one. Title: the document's name property. One
// tokenizer reads one stream (it keeps the first bytes of a header that
// crossed the stream's buffer end).
class KxCDXTokenizer : public KxTokenizerBase {
 public:
  ~KxCDXTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;

 private:
  std::string carried_;
};

// The tagged binary format (formats 14, 25). Record: one top-level record
// (tag, length, payload) re-framed as it stood. Title: the title of the
// multi-conformer molecule the record holds, decoded as little as possible.
class KxKXBTokenizer : public KxTokenizerBase {
 public:
  KxKXBTokenizer();
  ~KxKXBTokenizer() override;
  std::string* NextRecord(kxistream& is) override;
  std::string RecordTitle(const std::string& record) override;

 private:
  KxPlatform::kxosstream out_;
};

// A new tokenizer for `format` that the caller deletes; null (no message)
// when the format is not readable or has no tokenizer (MDL 2, FASTA 12,
// RDF 17, SKC 19). `pdbOptions` goes to the PDB tokenizer.
KxTokenizerBase* KxCreateTokenizer(unsigned format, unsigned pdbOptions);

}  // namespace KxChem
