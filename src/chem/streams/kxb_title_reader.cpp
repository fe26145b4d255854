/*
 * Implements the two conformer-count readers and builds the shared title handler. Both readers go
 * through ReadConformerCount, which reads a count, skips the rest of the payload, checks the count
 * against the bytes left and only then gives the molecule that many empty conformers. The handler
 * is built once with one reader per listed tag, most of them skipping their payload, and is never
 * freed.
 */
#include "chem/streams/kxb_title_reader.h"

#include "binaryio/functor_templates.h"
#include "chem/records/mol_records.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

using KxSystem::KxBReturn;
using KxSystem::KxBSuccess;
using KxSystem::KxBIncorrectSize;

namespace {

// Count of conformers at the head of a payload of `length` bytes; the rest
// is skipped. Each conformer must be able to take `minBytes` of the rest.
KxBReturn ReadConformerCount(kxistream& in, KxMCMolBase& mol, uint64_t length, uint64_t minBytes) {
  // The start position lets the bytes taken by the count itself be measured.
  const uint64_t start = in.tell();
  uint64_t count = 0;
  // A count that cannot be read, or exceeds 0xFFFFFFFF, fails before anything is skipped.
  if (!KxSystem::KxBReadDataLengthChecked(in, 0xFFFFFFFFu, count)) return KxBIncorrectSize;
  const uint64_t used = in.tell() - start;
  // A count running past the payload fails here, which also keeps `rest` from underflowing.
  if (used > length) return KxBIncorrectSize;
  const uint64_t rest = length - used;
  // The rest is skipped before the count is judged, so on failure too the stream stands at the
  // payload's end.
  in.skip(static_cast<int64_t>(rest));
  // Dividing avoids overflow in count * minBytes. Example: a 4-byte count in a 100-byte payload
  // leaves 96; with 12 bytes each at most 8 conformers fit, so a count of 9 fails.
  if (count == 0 || count > rest / minBytes) return KxBIncorrectSize;
  // Conformers are replaced only after every check passed; a failing record leaves them as they
  // were.
  mol.ClearConfs();
  for (uint64_t i = 0; i < count; ++i) mol.NewConf();
  return KxBSuccess;
}

constexpr uint64_t kMinCartConfBytes = 12;  // one atom, three 4-byte floats

}  // namespace

KxBReturn KxMCMolCartConfNumConfsReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                               KxSystem::KxBinaryIOHandlerBase&) {
  return ReadConformerCount(in, mol, length, kMinCartConfBytes);
}

KxBReturn KxMCMolConfTorsionsNumConfsReadFxn::Read(kxistream& in, KxMCMolBase& mol, uint64_t length,
                                                   KxSystem::KxBinaryIOHandlerBase&) {
  // The leading byte is consumed first; an empty payload or end of input fails, and the count
  // reader sees the length minus that byte.
  if (length == 0 || in.get() < 0) return KxBIncorrectSize;
  return ReadConformerCount(in, mol, length - 1, 1);
}

namespace {

// Molecule base and title records are decoded; the graph, coordinate, name, type, residue, charge,
// radius and data records are only skipped. "KxBasePOD" is registered both for KxBase and for
// KxMolBase.
void RegisterTitleReaders(KxSystem::KxBinaryIOHandler& h) {
  h.AddReader(KxMolBaseReadFxn(), false);
  h.AddReader(KxMolTitleReadFxn(), false);
  for (const char* tag : {"KxMolCT", "KxMolFloatCoord", "KxMolAtomNames", "KxMolAtomTypes", "KxMolResidue",
                          "KxMolPartialCharge", "KxMolRadii"})
    h.AddReader(KxBSkipData<KxMolBase>(tag), false);
  h.AddReader(KxBSkipData<KxSystem::KxBase>("KxBasePOD"), false);
  for (const char* tag : {"KxBasePOD", "KxMolSDData", "KxAtomPOD", "KxBondPOD", "KxBase"})
    h.AddReader(KxBSkipData<KxMolBase>(tag), false);
  h.AddReader(KxMCMolCartConfNumConfsReadFxn(), false);
  h.AddReader(KxMCMolConfTorsionsNumConfsReadFxn(), false);
  // The plain and compressed multi-conformer tags each decode at most kKxTitleDecompressLimit
  // bytes.
  for (const char* tag : {"KxMCMolBase", "zKxMCMolBase", "zstdKxMCMolBase"})
    h.AddReader(KxMCMolBaseReadFxn(tag, kKxTitleDecompressLimit, true), false);
  h.AddReader(KxMCMolConfPODReadFxn(), false);
  h.AddReader(KxBSkipData<KxMCMolBase>("KxMCMolConfSDData"), false);
  h.AddReader(KxBSkipData<KxMCMolBase>("KxConfEnergy"), false);
  h.AddReader(KxSystem::KxGroupReadFxn<KxMCMolBase, KxMolBase>("KxMolBase"), false);
}

}  // namespace

KxSystem::KxBinaryIOHandler& KxKXBTitleHandler() {
  // A function-local static is initialized once even under concurrent first calls; the heap
  // handler is never deleted, so the reference stays valid until exit.
  static KxSystem::KxBinaryIOHandler* handler = [] {
    auto* h = new KxSystem::KxBinaryIOHandler;
    RegisterTitleReaders(*h);
    return h;
  }();
  return *handler;
}

}  // namespace KxChem
