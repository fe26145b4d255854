#pragma once
// Helpers of the molecule record tests: one sub-record written or read on
// its own, and molecules built from SMILES.
#include <memory>
#include <string>

#include "binaryio/binary_framing.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_parser.h"
#include "system/byte_stream.h"

namespace kxtest_records {

inline std::unique_ptr<KxChem::KxMolBase> NewMol() {
  return std::unique_ptr<KxChem::KxMolBase>(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
}

inline std::unique_ptr<KxChem::KxMolBase> FromSmiles(const std::string& smiles) {
  auto mol = NewMol();
  KxChem::KxParseSmiles(*mol, smiles, false, false);
  return mol;
}

// The bytes a writer functor writes for `mol`; `ok` gets its result.
template <class Writer, class T>
std::string WriteWith(const T& mol, KxSystem::KxBinaryIOHandlerBase& handler, bool* ok = nullptr) {
  KxSystem::KxBScratchOut out;
  Writer writer;
  const bool result = writer.Write(out.Stream(), mol, handler);
  if (ok) *ok = result;
  return std::string(out.Bytes());
}

// Runs a reader functor on `payload` (the bytes after tag and length).
template <class Reader, class T = KxChem::KxMolBase>
KxSystem::KxBReturn ReadWith(T& mol, const std::string& payload,
                             KxSystem::KxBinaryIOHandlerBase& handler) {
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  Reader reader;
  return reader.Read(in, mol, payload.size(), handler);
}

// Splits one record written by a writer into its tag id byte and payload
// (a predefined tag and a one-byte length are all these tests need).
inline std::string PayloadOf(const std::string& record) {
  KxPlatform::kxisstream in;
  in.open(record.data(), record.size(), false);
  char name[1024];
  uint8_t id = 0;
  if (!KxSystem::KxBReadTag(in, name, id)) return "";
  uint64_t length = 0;
  if (!KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, length)) return "";
  const size_t at = static_cast<size_t>(in.tell());
  return record.substr(at, static_cast<size_t>(length));
}

// Bytes as upper-case hex pairs separated by blanks.
inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The tag names of the sub-records in one compound record's payload.
inline std::string SubRecordTags(const std::string& record) {
  const std::string payload = PayloadOf(record);
  KxPlatform::kxisstream in;
  in.open(payload.data(), payload.size(), false);
  std::string tags;
  char name[1024];
  uint8_t id = 0;
  while (!in.Exhausted() && KxSystem::KxBReadTag(in, name, id)) {
    uint64_t n = 0;
    KxSystem::KxBReadDataLengthChecked(in, KxSystem::kKxBMaxPayload, n);
    in.skip(static_cast<int64_t>(n));
    tags += std::string(tags.empty() ? "" : " ") + name;
  }
  return tags;
}

}  // namespace kxtest_records
