#pragma once
// Damaged copies of SD records read through the read dispatch, to check the
// rule of SD reading: every "$$$$"-terminated chunk gives a molecule or one
// "Error reading molecule" warning, a damaged chunk never costs an intact
// neighbour, and the molecules accepted come back the same from an SD round
// trip.  Shared by a unit test (a few hundred chunks) and the kx_sd_damage
// driver (thousands of records of the benchmark files).
//
// Records are damaged in the ways files get damaged: a range of bytes cut
// out, lines deleted, two lines swapped, a counts line spoiled, stray bytes
// inserted; and the last record of each file may be cut off at the end.  A
// record's own "$$$$" line is never touched, so the chunks of the damaged
// text are known; which chunk each result belongs to comes from the stream
// offset after each record (a recording reader stands in for the SD reader
// and calls it) and from the stream's error count.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "chem/formats/mdl/mdl_read.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"

namespace KxChem::sddamage {

struct Tally {
  size_t files = 0;
  size_t chunks = 0;            // "$$$$"-terminated chunks (and cut last records)
  size_t damaged = 0;           // of them, damaged
  size_t molecules = 0;         // molecules handed out
  size_t fromDamaged = 0;       // of them, read from damaged chunks
  size_t warned = 0;            // chunks reported with "Error reading molecule"
  size_t lostSilently = 0;      // chunks that gave neither
  size_t neighboursLost = 0;    // intact chunks not read back as their own molecule
  size_t roundTripChanged = 0;  // molecules whose SD text changes on a round trip
  std::vector<std::string> examples;  // the first few chunks behind a nonzero count
  std::vector<std::string> samples;   // the first few damaged files holding them
};

// The records of SD text, each with its "$$$$" line; text after the last
// "$$$$" is dropped.
inline std::vector<std::string> SplitRecords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (text.compare(pos, 4, "$$$$") == 0) {
      out.push_back(text.substr(start, end - start));
      if (out.back().back() != '\n') out.back() += '\n';
      start = end;
    }
    pos = end;
  }
  return out;
}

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

inline std::string Field3(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", v);
  return buf;
}

// One kind of damage on the lines before "$$$$" (`body`, ending in '\n').
inline std::string DamageBody(const std::string& body, std::mt19937& rng, int kind) {
  auto pick = [&rng](size_t n) { return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::vector<std::string> lines = Lines(body);
  switch (kind) {
    case 0: {  // a range of bytes cut out
      if (body.empty()) return body;
      std::string b = body;
      const size_t at = pick(b.size());
      b.erase(at, 1 + pick(std::min<size_t>(200, b.size() - at)));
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
    case 3: {  // a spoiled counts line
      if (lines.size() < 4 || lines[3].size() < 6) return body;
      std::string& c = lines[3];
      const int atoms = std::atoi(c.substr(0, 3).c_str());
      const int bonds = std::atoi(c.substr(3, 3).c_str());
      switch (pick(8)) {
        case 0: c.replace(0, 3, "   "); break;
        case 1: c.replace(3, 3, " -1"); break;
        case 2: c.replace(0, 3, Field3(atoms + 1)); break;
        case 3: c.replace(0, 3, Field3(atoms - 1)); break;
        case 4: c.replace(3, 3, Field3(bonds + 1)); break;
        case 5: c.replace(3, 3, Field3(bonds - 1)); break;
        case 6: c.replace(0, 6, "  0  0"); break;
        default: c.replace(pick(6), 1, "x"); break;
      }
      return Join(lines);
    }
    default: {  // stray bytes
      std::string b = body;
      for (size_t n = 1 + pick(4); n > 0; --n)
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                 static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng)));
      return b;
    }
  }
}

// No line of a damaged body may begin with "$$$$" (that would make a new
// chunk, not damage one).
inline bool ForgesRecordEnd(const std::string& body) {
  for (size_t pos = 0; pos < body.size();) {
    if (body.compare(pos, 4, "$$$$") == 0) return true;
    const size_t end = body.find('\n', pos);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return false;
}

struct Entry {
  bool ok;
  uint64_t end;
};

inline std::vector<Entry>*& Log() {
  static std::vector<Entry>* log = nullptr;
  return log;
}

inline bool RecordingReader(kxmolistream& in, KxMolBase& mol, unsigned int) {
  const bool ok = KxMDLReadMolfile(in, mol);
  if (Log()) Log()->push_back({ok, in.GetStream().tell()});
  return ok;
}

// The SD text the writer gives `mol` (no date in the program line).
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

// Reads `text` as SD records through the read dispatch; calls
// `onMolecule(end, mol)` for each molecule and `onFailure(end, warned)` for
// each failed record, where `end` is the stream offset after the record.
template <class OnMolecule, class OnFailure>
void ReadRecords(const std::string& text, OnMolecule onMolecule, OnFailure onFailure) {
  std::vector<Entry> log;
  std::vector<Entry>* const outer = Log();  // the callbacks may read records themselves
  Log() = &log;
  const KxFormatReaderOverride saved = KxSetFormatReaderForTesting(KxFormat::SDF, RecordingReader);
  kxmolistream in;
  if (in.openstring(text)) {
    in.SetFormat(KxFormat::SDF);
    KxMol holder(1);
    KxMolBase& mol = *holder;
    uint64_t previousEnd = 0;
    for (;;) {
      log.clear();
      const uint32_t errors = in.GetErrorCount();
      const bool got = KxReadMolecule(in, mol);
      const size_t failures = static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const Entry& e) { return !e.ok; }));
      // Only the last failure of a call can be silent (at the end of input).
      const bool lastSilent = in.GetErrorCount() - errors < failures;
      for (size_t i = 0; i < log.size(); ++i) {
        const bool last = i + 1 == log.size();
        const bool consumed = log[i].end != previousEnd;
        previousEnd = log[i].end;
        if (!log[i].ok) {
          // A failure that read nothing is the end of the input.
          if (consumed || !(last && lastSilent)) onFailure(log[i].end, !(last && lastSilent));
        }
        else if (last && got) onMolecule(log[i].end, mol);
        // An accepted empty record is skipped silently: reported as neither.
      }
      if (!got) break;
    }
  }
  KxSetFormatReaderForTesting(KxFormat::SDF, saved);
  Log() = outer;
}

}  // namespace detail

// Damages about one record in `rate` of `records` (in files of `perFile`
// records), reads the damaged files and tallies the outcome.
inline Tally Check(const std::vector<std::string>& records, uint32_t seed, size_t perFile = 20, unsigned rate = 3) {
  Tally t;
  std::mt19937 rng(seed);
  // Each intact record's own SD text, read alone, is the yardstick.
  std::vector<std::string> reference(records.size());
  for (size_t i = 0; i < records.size(); ++i)
    detail::ReadRecords(
        records[i], [&](uint64_t, KxMolBase& mol) { reference[i] = detail::WriteSD(mol); }, [](uint64_t, bool) {});
  auto note = [&t](const char* what, const std::string& chunk) {
    if (t.examples.size() < 8) t.examples.push_back(std::string(what) + ":\n" + chunk);
  };
  for (size_t first = 0; first < records.size(); first += perFile) {
    const size_t last = std::min(records.size(), first + perFile);
    std::string text;
    struct Chunk {
      size_t record;
      uint64_t end;
      bool damaged;
      std::string text;
    };
    std::vector<Chunk> chunks;
    for (size_t i = first; i < last; ++i) {
      std::string rec = records[i];
      bool damaged = false;
      if (std::uniform_int_distribution<unsigned>(0, rate - 1)(rng) == 0) {
        const std::string body = rec.substr(0, rec.rfind("$$$$"));
        for (int attempt = 0; attempt < 8 && !damaged; ++attempt) {
          std::string b = detail::DamageBody(body, rng, std::uniform_int_distribution<int>(0, 4)(rng));
          if (!b.empty() && b.back() != '\n') b += '\n';
          if (b == body || detail::ForgesRecordEnd(b)) continue;
          rec = b + "$$$$\n";
          damaged = true;
        }
      }
      // The last record of a file may be cut off before its "$$$$".
      if (i + 1 == last && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
        rec.resize(std::uniform_int_distribution<size_t>(1, rec.rfind("$$$$"))(rng));
        damaged = true;
      }
      text += rec;
      chunks.push_back({i, text.size(), damaged, rec});
    }
    ++t.files;
    std::map<uint64_t, int> outcome;  // offset -> 1 molecule, 2 warned, 3 silent failure
    std::map<uint64_t, std::string> written;
    detail::ReadRecords(
        text,
        [&](uint64_t end, KxMolBase& mol) {
          outcome[end] = 1;
          ++t.molecules;
          const std::string sd = detail::WriteSD(mol);
          written[end] = sd;
          std::string again;
          detail::ReadRecords(
              sd, [&](uint64_t, KxMolBase& back) { again = detail::WriteSD(back); }, [](uint64_t, bool) {});
          if (again != sd) {
            ++t.roundTripChanged;
            note("changed on a round trip", sd);
          }
        },
        [&](uint64_t end, bool warned) { outcome[end] = warned ? 2 : 3; });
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

}  // namespace KxChem::sddamage
