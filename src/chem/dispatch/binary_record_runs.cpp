#include "chem/dispatch/binary_record_runs.h"

#include <algorithm>
#include <string>

#include "binaryio/binary_framing.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Records of a run of failures that are reported one by one; a damaged
// stretch seldom spoils more records in a row than this.
constexpr uint64_t kReportedRecords = 8;
// "KxContainer".
constexpr unsigned char kContainerTag = 53;

// A stop-bit length read a byte at a time, across buffer ends, without the
// warnings of the record readers (the run's note speaks for it).
bool ReadLengthQuietly(kxistream& in, uint64_t& value) {
  value = 0;
  for (int i = 0; i < 10; ++i) {
    const int c = in.get();
    if (c < 0) return false;
    value |= static_cast<uint64_t>(c & 0x7F) << (7 * i);
    if (c & 0x80) return value <= KxSystem::kKxBMaxPayload;
  }
  return false;
}

// The name of a tag byte for a warning: the predefined name, or the id.
std::string TagText(unsigned char id) {
  char name[1024] = {};
  KxSystem::KxBGetPredefinedTagName(name, id);
  if (name[0] != '\0') return name;
  return "id " + std::to_string(static_cast<unsigned>(id));
}

void EndRun(kxmolistream::FailedRun& run) {
  if (run.quiet != 0)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxBinary: %llu more records from byte %lld to byte %lld gave no molecule",
                            static_cast<unsigned long long>(run.quiet), static_cast<long long>(run.quiet_from),
                            static_cast<long long>(run.quiet_to));
  run = {};
}

}  // namespace

bool KxBIsMoleculeTag(unsigned char id) { return id == 10 || id == 11 || id == 34 || id == 55; }

KxForeignRecords KxPassForeignRecords(kxmolistream& in) {
  kxistream& bytes = in.GetStream();
  KxForeignRecords run;
  while (bytes.peek() >= 0) {
    const unsigned char* p = bytes.BufferCursor();
    const auto n = static_cast<size_t>(bytes.BufferEnd() - p);
    if (*p == 0 || KxBIsMoleculeTag(*p)) break;
    uint64_t size = 0;
    const KxSystem::KxBHead head = KxSystem::KxBScanRecordHead(p, n, size);
    // A length that cannot be read is a broken framing, which the record
    // reader reports and recovers from.
    if (head == KxSystem::KxBHead::Bad) break;
    // A container is an object of the format's own that a molecule stream
    // has always passed over without a word.
    if (*p == kContainerTag) {
      ++run.containers;
    } else if (run.count++ == 0) {
      run.from = in.LineOffset();
      run.id = *p;
    }
    if (head == KxSystem::KxBHead::Whole && size <= n) {
      bytes.SetBufferCursor(p + size);
      if (run.count != 0) run.to = in.LineOffset();
      continue;
    }
    // The record runs past the buffered bytes (rarely: it spans their end):
    // its head is read through the stream and its payload passed over as
    // far as the input holds it.
    uint64_t payload = 0;
    bytes.get();
    const int64_t at = in.LineOffset();
    if (!ReadLengthQuietly(bytes, payload)) {
      run.framing_lost = true;
      run.to = at;
      in.NoteFramingLost();
      break;
    }
    const bool whole = bytes.skip(static_cast<int64_t>(payload));
    // At the end of the input the stream's offset is no longer at hand.
    if (run.count != 0) run.to = whole ? in.LineOffset() : at;
    if (!whole) break;
  }
  return run;
}

void KxWarnForeignRecords(const KxForeignRecords& run) {
  const int64_t to = run.to;
  if (run.count == 1)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxBinary record at byte %lld (tag \"%s\") is not a molecule record: passed over",
                            static_cast<long long>(run.from), TagText(run.id).c_str());
  else
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxBinary records from byte %lld to byte %lld (%llu, the first tagged \"%s\") are not "
                            "molecule records: passed over",
                            static_cast<long long>(run.from), static_cast<long long>(to),
                            static_cast<unsigned long long>(run.count), TagText(run.id).c_str());
  if (run.framing_lost)
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxBinary record framing lost at byte %lld: the rest of the input is passed over",
                            static_cast<long long>(to));
}

bool KxRecordQuiet(kxmolistream& in) { return in.GetFailedRun().records >= kReportedRecords; }

void KxRecordRead(kxmolistream& in, int64_t start, bool quiet, bool molecule) {
  kxmolistream::FailedRun& run = in.GetFailedRun();
  if (molecule) {
    EndRun(run);
    return;
  }
  ++run.records;
  run.last_quiet = quiet;
  if (quiet) {
    if (run.quiet++ == 0) {
      run.quiet_from = start;
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "KxBinary records from byte %lld on give no molecule: they are passed over without a "
                              "warning each, and counted when a molecule reads again or the input ends",
                              static_cast<long long>(start));
    }
    run.quiet_to = std::max(start, in.LineOffset());
  }
  if (!KxMolIStreamHasData(in)) {
    EndRun(run);
    run.last_quiet = quiet;
  }
}

}  // namespace KxChem
