// SD data items written from arbitrary values keep the record's shape: each
// item is a header line, non-empty value lines and one blank line, and the
// only line that begins with "$$$$" is the record's last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chem/dispatch/sd_data_write.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "system/byte_stream.h"

namespace {

// A fixed set keeps the process-wide tag registry from growing with every
// input; it holds the tags that must be cut.
constexpr const char* kTags[] = {"A", "B", "x\ny", "$$$$", "t\r\n> <u>", "\n", "long tag name", "M  END\n$$$$"};

[[noreturn]] void Broken() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace KxChem;
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  mol->NewAtom(6);
  // Items: one byte choosing the tag, then the value up to a NUL.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  int items = 0;
  while (pos < input.size() && items < 64) {
    const char* tag = kTags[static_cast<unsigned char>(input[pos]) % std::size(kTags)];
    ++pos;
    size_t end = input.find('\0', pos);
    if (end == std::string_view::npos) end = input.size();
    KxAddSDData(*mol, tag, std::string(input.substr(pos, end - pos)));
    ++items;
    pos = end + 1;
  }

  KxPlatform::kxosstream out;
  const int code = KxWriteSDDataItems(out, *mol);
  if (code != 0 && code != 16) Broken();
  const std::string text = out.str();
  if (text.find('\r') != std::string::npos) Broken();

  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) Broken();  // every line ends
    lines.push_back(rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  size_t i = 0;
  for (int item = 0; item < items; ++item) {
    if (i >= lines.size() || !lines[i].starts_with("> <") || !lines[i].ends_with(">")) Broken();
    ++i;
    while (i < lines.size() && !lines[i].empty()) {
      if (lines[i].starts_with("$$$$")) Broken();
      ++i;
    }
    if (i >= lines.size()) Broken();
    ++i;  // the blank line
  }
  if (i + 1 != lines.size() || lines[i] != "$$$$") Broken();
  return 0;
}
