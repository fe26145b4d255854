#pragma once
// Damaged copies of records of any multi-record format read through the read
// dispatch, to check the rule of reading: every record gives a molecule or
// one "Error reading molecule" warning, and a damaged record never costs an
// intact neighbour. Shared by unit tests and the kx_record_damage driver.
//
// Records are damaged in the ways files get damaged: a range of bytes cut
// out, lines deleted, swapped or duplicated, a count spoiled, stray bytes
// inserted; and the last record of each file may be cut off at the end. A
// format's rule says what a record is: a terminator line (SD "$$$$", PDB
// "END") or a start line (FASTA ">", MOL2 "@<TRIPOS>MOLECULE", CIF "data_")
// that damage keeps where it is and never forges elsewhere, a count line
// (XYZ) or header line (Macromodel) that no other line of a record may look
// like (a Macromodel header may be spoiled, but not turned into an atom
// line; it, and an XYZ count line, may be lost only after an intact record), one line per record (SMILES, CSV), or binary framing (CDX, KXB,
// KXZ), damaged by bytes only (a CDX header may be spoiled, but keeps its
// first byte in place). Which record each result belongs to comes
// from the stream offset after each read (a recording reader stands in for
// the format's reader and calls it) and from the stream's error count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/mmod/mmod.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "system/number_text.h"
#include "system/string_util.h"

namespace KxChem::recorddamage {

enum class Framing {
  Terminator,  // the record's last line begins with `token`
  StartLine,   // the record's first line begins with `token`
  CountLine,   // the first line is a count: no other line may be one
  HeaderLine,  // the first line is a Macromodel header: no other line may be one
  OneLine,     // one line per record
  Binary,      // framed by the bytes alone
};

struct Rule {
  unsigned int format;
  Framing framing;
  const char* token = "";
  // The line holding the counts that "spoiled counts" changes (-1: none),
  // and the column width of its numbers (0: blank-separated numbers).
  int countLine = -1;
  int countWidth = 0;
  // Text that begins every file (a CSV header line): no record of its own.
  const char* prefix = "";
  // Accepted molecules must come back the same from an SD round trip.
  bool roundTrip = false;
  // The start line (StartLine, HeaderLine) may be lost when the record
  // before is intact: the reader must then end that record where this one
  // began.
  bool startMayBeLost = false;
};

struct Tally {
  size_t files = 0;
  size_t chunks = 0;            // records in the damaged files
  size_t damaged = 0;           // of them, damaged
  size_t molecules = 0;         // molecules handed out
  size_t fromDamaged = 0;       // of them, read from damaged records
  size_t warned = 0;            // records reported with "Error reading molecule"
  size_t lostSilently = 0;      // records that gave neither
  size_t neighboursLost = 0;    // intact records not read back as their own molecule
  size_t roundTripChanged = 0;  // molecules whose SD text changes on a round trip
  std::vector<std::string> examples;  // the first few records behind a nonzero count
  std::vector<std::string> samples;   // the first few damaged files holding them
};

namespace detail {

inline std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < body.size();) {
    size_t end = body.find('\n', pos);
    if (end == std::string::npos) end = body.size();
    lines.push_back(body.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + '\n';
  return out;
}

// A count line as the XYZ reader takes it.
inline bool IsCountLine(const std::string& line) {
  unsigned int n = 0;
  return KxSystem::KxStringToUInt(line, n);
}

// An atom line as the XYZ reader takes it: an element and three numbers.
inline bool IsXYZAtomLine(const std::string& line) {
  std::vector<std::string> fields;
  KxSystem::KxSplitAny(fields, line, " \t", true);
  double v = 0.0;
  return fields.size() >= 4 && KxSystem::KxStringToDouble(fields[1], v) && KxSystem::KxStringToDouble(fields[2], v) &&
         KxSystem::KxStringToDouble(fields[3], v);
}

inline bool IsHeaderLine(const std::string& line) { return KxChem::KxMMODIsHeaderLine(line); }
inline bool IsAtomLine(const std::string& line) { return KxChem::KxMMODIsAtomLine(line); }

// The body is what damage may touch: a record without its terminator line.
inline size_t BodySize(const Rule& rule, const std::string& rec) {
  if (rule.framing != Framing::Terminator) return rec.size();
  const size_t last = rec.rfind('\n', rec.size() >= 2 ? rec.size() - 2 : 0);
  return last == std::string::npos ? 0 : last + 1;
}

// Whether a damaged body still frames as one record of the rule (with
// `startLost`, one whose start line may be gone).
inline bool KeepsFraming(const Rule& rule, const std::string& body, bool startLost = false) {
  if (body.empty()) return false;
  const std::vector<std::string> lines = Lines(body);
  const std::string_view token(rule.token);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    switch (rule.framing) {
      case Framing::Terminator:
        if (l.compare(0, token.size(), token) == 0) return false;
        break;
      case Framing::StartLine:
        if (i == 0 ? !startLost && l.compare(0, token.size(), token) != 0
                   : l.compare(0, token.size(), token) == 0)
          return false;
        break;
      case Framing::CountLine:
        // Count and title lines may be lost only after an intact record, as
        // for a Macromodel header: atom lines after a damaged record's could
        // be its own.
        if (i > 0 ? IsCountLine(l) : !startLost && IsXYZAtomLine(l)) return false;
        break;
      case Framing::HeaderLine:
        // The header may be spoiled, and lost only after an intact record:
        // atom lines after a damaged record's could be its own, as no
        // reader can tell them apart.
        if (i > 0 ? IsHeaderLine(l) : !startLost && !IsHeaderLine(l) && IsAtomLine(l)) return false;
        break;
      case Framing::OneLine:
        if (lines.size() != 1 || KxSystem::KxTrim(l).empty()) return false;
        break;
      case Framing::Binary:
        // Bytes before a document's first byte (its header's) are the tail
        // of the document before it, as no reader can tell them apart: the
        // header may be spoiled, but not moved.
        return token.empty() || body.compare(0, 1, token, 0, 1) == 0;
    }
  }
  // A lone CR ends a line for the line reader just as LF does.
  return rule.framing == Framing::Binary || body.find('\r') == std::string::npos;
}

inline std::string SpoilCounts(const Rule& rule, std::vector<std::string>& lines, std::mt19937& rng) {
  auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const size_t at = static_cast<size_t>(rule.countLine);
  if (rule.countLine < 0 || lines.size() <= at) return Join(lines);
  std::string& c = lines[at];
  // The numbers of the line: fixed columns or blank-separated.
  std::vector<std::pair<size_t, size_t>> fields;
  if (rule.countWidth > 0) {
    for (size_t p = 0; p + static_cast<size_t>(rule.countWidth) <= c.size() && fields.size() < 2;
         p += static_cast<size_t>(rule.countWidth))
      fields.emplace_back(p, static_cast<size_t>(rule.countWidth));
  } else {
    for (size_t p = 0; p < c.size() && fields.size() < 2;) {
      while (p < c.size() && (c[p] == ' ' || c[p] == '\t')) ++p;
      const size_t s = p;
      while (p < c.size() && c[p] != ' ' && c[p] != '\t') ++p;
      if (p > s) fields.emplace_back(s, p - s);
    }
  }
  if (fields.empty()) return Join(lines);
  const auto [start, width] = fields[pick(fields.size())];
  const int value = std::atoi(c.substr(start, width).c_str());
  std::string text;
  switch (pick(5)) {
    case 0: text = std::to_string(value + 1); break;
    case 1: text = std::to_string(value > 0 ? value - 1 : 0); break;
    case 2: text = "-1"; break;
    case 3: text = ""; break;
    default: text = "x"; break;
  }
  if (rule.countWidth > 0 && text.size() < width) text.insert(0, width - text.size(), ' ');
  c.replace(start, width, text);
  return Join(lines);
}

// One kind of damage on a body (ending in '\n' for text formats).
inline std::string DamageBody(const Rule& rule, const std::string& body, std::mt19937& rng, int kind) {
  auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const bool bytesOnly = rule.framing == Framing::Binary || rule.framing == Framing::OneLine;
  if (bytesOnly) kind = kind % 2 == 0 ? 0 : 5;
  std::vector<std::string> lines = Lines(body);
  switch (kind) {
    case 0: {  // a range of bytes cut out
      if (body.empty()) return body;
      std::string b = body;
      const size_t at = pick(b.size());
      b.erase(at, 1 + pick(std::min<size_t>(bytesOnly ? 16 : 200, b.size() - at)));
      return b;
    }
    case 1: {  // one to three lines deleted
      for (size_t n = 1 + pick(3); n > 0 && !lines.empty(); --n) lines.erase(lines.begin() + pick(lines.size()));
      return Join(lines);
    }
    case 2: {  // two lines swapped
      if (lines.size() < 2) return body;
      const size_t i = pick(lines.size());
      size_t j = pick(lines.size() - 1);
      if (j >= i) ++j;
      std::swap(lines[i], lines[j]);
      return Join(lines);
    }
    case 3: {  // a line duplicated
      if (lines.empty()) return body;
      const size_t i = pick(lines.size());
      lines.insert(lines.begin() + i, lines[i]);
      return Join(lines);
    }
    case 4:  // spoiled counts
      return SpoilCounts(rule, lines, rng);
    default: {  // stray bytes
      std::string b = body;
      for (size_t n = 1 + pick(4); n > 0; --n)
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                 static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
      return b;
    }
  }
}

struct Entry {
  bool ok;  // read, and not empty
  uint64_t end;
  uint32_t errorsBefore;  // the stream's error count when the record began
};

inline std::vector<Entry>*& Log() {
  static std::vector<Entry>* log = nullptr;
  return log;
}

inline unsigned int& LoggedFormat() {
  static unsigned int format = 0;
  return format;
}

// Stands in for the format's reader: reads the record as the dispatch would
// and notes the outcome and where the record ended.
inline bool RecordingReader(kxmolistream& in, KxMolBase& mol, unsigned int) {
  const uint32_t errors = in.GetErrorCount();
  const KxFormatReaderOverride self = KxSetFormatReaderForTesting(LoggedFormat(), nullptr);
  const bool ok = KxReadMoleculeByFormat(in, mol);
  KxSetFormatReaderForTesting(LoggedFormat(), self);
  // Bytes the reader carried over belong to the records after this one.
  const int64_t end = in.LineOffset() - static_cast<int64_t>(in.CarriedLeft());
  if (Log()) Log()->push_back({ok && mol.IsValid(), static_cast<uint64_t>(end), errors});
  return ok;
}

// The SD text the writer gives `mol` (no date in the program line): the
// yardstick of a molecule.
inline std::string WriteSD(KxMolBase& mol) {
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(KxFormat::SDF);
  out.SetFlavor(KxFormat::SDF, out.GetFlavor(KxFormat::SDF) | 0x800);
  KxWriteMolecule(out, mol);
  std::string text;
  out.GetString(text);
  return text;
}

// Reads `text` in `format` through the read dispatch; calls
// `onMolecule(end, mol)` for each molecule and `onFailure(end, warned)` for
// each failed record, where `end` is the stream offset after the record.
// Molecules a record queued (further models or conformers) count with it.
template <class OnMolecule, class OnFailure>
void ReadRecords(unsigned int format, const std::string& text, OnMolecule onMolecule, OnFailure onFailure) {
  std::vector<Entry> log;
  std::vector<Entry>* const outer = Log();  // the callbacks may read records themselves
  const unsigned int outerFormat = LoggedFormat();
  Log() = &log;
  LoggedFormat() = format;
  const KxFormatReaderOverride saved = KxSetFormatReaderForTesting(format, RecordingReader);
  kxmolistream in;
  if (in.openstring(text)) {
    in.SetFormat(format);
    KxMol holder(1);
    KxMolBase& mol = *holder;
    uint64_t previousEnd = 0;
    for (;;) {
      log.clear();
      const bool got = KxReadMolecule(in, mol);
      for (size_t i = 0; i < log.size(); ++i) {
        const bool last = i + 1 == log.size();
        const bool consumed = log[i].end != previousEnd;
        previousEnd = log[i].end;
        // The dispatch warns of a failed record before it reads the next.
        const uint32_t errorsAfter = last ? in.GetErrorCount() : log[i + 1].errorsBefore;
        const bool warned = errorsAfter != log[i].errorsBefore;
        if (!log[i].ok) {
          // A failure that read nothing is the end of the input.
          if (consumed || warned) onFailure(log[i].end, warned);
        } else if (last && got) {
          onMolecule(log[i].end, mol);
        }
        // An empty record counts as failed: warned, or lost silently.
      }
      if (!got) break;
    }
  }
  KxSetFormatReaderForTesting(format, saved);
  Log() = outer;
  LoggedFormat() = outerFormat;
}

}  // namespace detail

// Damages about one record in `rate` of `records` (in files of `perFile`
// records), reads the damaged files in the rule's format and tallies the
// outcome.
inline Tally Check(const Rule& rule, const std::vector<std::string>& records, uint32_t seed, size_t perFile = 20,
                   unsigned rate = 3) {
  Tally t;
  std::mt19937 rng(seed);
  const std::string prefix = rule.prefix;
  // Each intact record read alone is the yardstick (empty: refused alone).
  std::vector<std::string> reference(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    detail::ReadRecords(
        rule.format, prefix + records[i],
        [&](uint64_t, KxMolBase& mol) { reference[i] += detail::WriteSD(mol); }, [](uint64_t, bool) {});
  auto note = [&t](const char* what, const std::string& chunk) {
    if (t.examples.size() < 8) t.examples.push_back(std::string(what) + ":\n" + chunk);
  };
  for (size_t first = 0; first < records.size(); first += perFile) {
    const size_t last = std::min(records.size(), first + perFile);
    std::string text = prefix;
    struct Chunk {
      size_t record;
      uint64_t end;
      bool damaged;
      std::string text;
    };
    std::vector<Chunk> chunks;
    for (size_t i = first; i < last; ++i) {
      std::string rec = records[i];
      const size_t bodySize = detail::BodySize(rule, rec);
      bool damaged = false;
      if (std::uniform_int_distribution<unsigned>(0, rate - 1)(rng) == 0) {
        const std::string body = rec.substr(0, bodySize);
        for (int attempt = 0; attempt < 8 && !damaged; ++attempt) {
          std::string b = detail::DamageBody(rule, body, rng, std::uniform_int_distribution<int>(0, 5)(rng));
          if (rule.framing != Framing::Binary && !b.empty() && b.back() != '\n') b += '\n';
          const bool startLost = rule.startMayBeLost && (chunks.empty() || !chunks.back().damaged);
          if (b == body || !detail::KeepsFraming(rule, b, startLost)) continue;
          rec = b + rec.substr(bodySize);
          damaged = true;
        }
      }
      // The last record of a file may be cut off (before its terminator).
      // A cut that leaves only blanks leaves no record but trailing space,
      // which no reader can tell from a file's end: keep a byte that shows.
      if (i + 1 == last && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        const size_t keep = std::max<size_t>(1, detail::BodySize(rule, rec));
        const size_t shown = rec.find_first_not_of(" \t\r\n");
        const size_t least = shown == std::string::npos ? 1 : std::min(keep, shown + 1);
        rec.resize(std::uniform_int_distribution<size_t>(least, keep)(rng));
        damaged = true;
      }
      text += rec;
      chunks.push_back({i, text.size(), damaged, rec});
    }
    ++t.files;
    std::map<uint64_t, int> outcome;  // offset -> 1 molecule, 2 warned, 3 silent failure
    std::map<uint64_t, std::string> written;
    detail::ReadRecords(
        rule.format, text,
        [&](uint64_t end, KxMolBase& mol) {
          outcome[end] = 1;
          ++t.molecules;
          const std::string sd = detail::WriteSD(mol);
          written[end] += sd;
          if (!rule.roundTrip) return;
          std::string again;
          detail::ReadRecords(
              KxFormat::SDF, sd, [&](uint64_t, KxMolBase& back) { again = detail::WriteSD(back); },
              [](uint64_t, bool) {});
          if (again != sd) {
            ++t.roundTripChanged;
            note("changed on a round trip", sd);
          }
        },
        [&](uint64_t end, bool warned) {
          if (outcome[end] != 1) outcome[end] = warned ? 2 : 3;
        });
    // A reader that finds the end of its record on the next record's start
    // line (MOL2) may have taken some of that line: its outcome is still
    // this record's.
    // So may a CIF reader take the lines before the first tag of a block
    // whose data_ line is spoiled: they read as values of the block
    // before's last loop, which no reader can tell from its own.
    const bool cif = rule.format == KxFormat::CIF || rule.format == KxFormat::MMCIF;
    if (rule.framing == Framing::StartLine) {
      for (size_t k = 0; k + 1 < chunks.size(); ++k) {
        const std::string& next = chunks[k + 1].text;
        // A start line the file's end cut short is the whole of its chunk.
        size_t reach = next.find('\n');
        reach = reach == std::string::npos ? next.size() : reach + 1;
        if (cif && chunks[k + 1].damaged)
          for (size_t end; reach < next.size() && next[reach] != '_' && next.compare(reach, 5, "loop_") != 0 &&
                           (end = next.find('\n', reach)) != std::string::npos;)
            reach = end + 1;
        const auto taken = outcome.upper_bound(chunks[k].end);
        if (taken == outcome.end() || taken->first > chunks[k].end + reach || outcome.count(chunks[k].end) != 0)
          continue;
        outcome[chunks[k].end] = taken->second;
        written[chunks[k].end] = written[taken->first];
        outcome.erase(taken);
      }
    }
    const size_t noted = t.examples.size();
    for (size_t k = 0; k < chunks.size(); ++k) {
      const Chunk& c = chunks[k];
      ++t.chunks;
      t.damaged += c.damaged;
      const auto it = outcome.find(c.end);
      const int o = it == outcome.end() ? 0 : it->second;
      if (o == 1) t.fromDamaged += c.damaged;
      if (o == 2) ++t.warned;
      if (o == 0 || o == 3) {
        ++t.lostSilently;
        note("lost without a warning", c.text);
      }
      // An intact record gives the molecule it gives alone (or, refused
      // alone, its warning).
      const bool lost = reference[c.record].empty() ? o != 2 : o != 1 || written[c.end] != reference[c.record];
      if (!c.damaged && lost) {
        ++t.neighboursLost;
        note("intact record lost or changed, after", (k > 0 ? chunks[k - 1].text : std::string()) + c.text);
      }
    }
    if (t.examples.size() != noted && t.samples.size() < 4) t.samples.push_back(text);
  }
  return t;
}

}  // namespace KxChem::recorddamage
