// Every record tokenizer over the same input: records and their titles.
// The harness checks that each call returns (no hang), that records never
// outgrow the input by more than their line ends, and that the error
// handler is never asked to end the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "chem/streams/tokenizers.h"
#include "system/byte_stream.h"

namespace {

constexpr unsigned kTokenizerFormats[] = {1, 20, 8, 11, 4, 3, 15, 22, 24, 23, 18, 14};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  for (unsigned format : kTokenizerFormats) {
    for (unsigned pdbOptions : {0u, 0x7u}) {
      if (format != 3 && pdbOptions != 0) continue;
      std::unique_ptr<KxChem::KxTokenizerBase> tokenizer(KxChem::KxCreateTokenizer(format, pdbOptions));
      if (!tokenizer) __builtin_trap();
      KxPlatform::kxisstream in;
      in.open(data, size, false);
      size_t total = 0;
      // Every record consumes at least one byte, so a tokenizer that stops
      // moving would show up here as more records than bytes.
      for (size_t records = 0;; ++records) {
        if (records > size + 1) __builtin_trap();
        std::unique_ptr<std::string> record(tokenizer->NextRecord(in));
        if (!record) break;
        total += record->size();
        if (total > 2 * size + 64) __builtin_trap();
        (void)tokenizer->RecordTitle(*record);
      }
      (void)tokenizer->RecordTitle(std::string(reinterpret_cast<const char*>(data), size));
    }
  }
  return 0;
}
