// One-shot conversions over per-thread molecule streams.
#include "chem/dispatch/buffer_conversion.h"

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/dispatch/write_dispatch_internal.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/thread_local.h"

namespace KxChem {

namespace {

using KxPlatform::KxThreadLocal;

// Each thread's streams, made on its first conversion and destroyed when it
// ends. The holders live until exit, after every worker thread.
kxmolistream& ThreadInStream() {
  static const KxThreadLocal<kxmolistream> streams;
  return streams.Get();
}

kxmolostream& ThreadOutStream() {
  static const KxThreadLocal<kxmolostream> streams;
  return streams.Get();
}

// A conversion starts from a fresh stream: the thread's stream is reused
// only for its buffers and binary handler. What an earlier conversion left
// (CSV column names, other formats' flavors, pending molecules, a conformer
// test) must not shape this one.
void MakeFresh(kxmolistream& is) {
  is.close();
  KxSetDefaultIFlavors(is);
  if (is.HasCSVColumnNames()) KxGetCSVHeader(is).clear();
  is.SetConfTest(nullptr);
  is.TakeRecordDamaged();
}

void MakeFresh(kxmolostream& os) {
  os.close();
  KxSetDefaultOFlavors(os);
  if (os.HasCSVColumnNames()) KxGetCSVHeader(os).clear();
}

template <class Mol>
bool ReadFromBuffer(Mol& mol, unsigned int format, unsigned int flavor, bool gzip, const std::string& bytes) {
  kxmolistream& is = ThreadInStream();
  is.EnsureBinaryIOHandler();
  MakeFresh(is);
  mol.Clear();
  if (!is.SetFormat(format) || !is.SetFlavor(format, flavor) || !is.SetGzip(gzip, nullptr, false) ||
      !is.openstring(bytes))
    return false;
  return KxReadMolecule(is, mol);
}

// Opens the thread's output stream on memory for `format`; null when the
// format or flavor is refused.
kxmolostream* OpenOutString(unsigned int format, unsigned int flavor, bool gzip) {
  kxmolostream& os = ThreadOutStream();
  os.EnsureBinaryIOHandler();
  MakeFresh(os);
  if (!os.SetFormat(format) || !os.SetFlavor(format, flavor) || !os.openstring(gzip)) return nullptr;
  return &os;
}

// The record's bytes when `code` says it was written.
bool TakeWritten(kxmolostream& os, int code, std::string& out) {
  if (!KxWriteResultWritten(code)) return false;
  write_dispatch_internal::Bytes(os).Flush();
  os.GetString(out);
  return true;
}

}  // namespace

bool KxReadMolFromBuffer(KxMolBase& mol, unsigned int format, unsigned int flavor, bool gzip,
                         const std::string& bytes) {
  return ReadFromBuffer(mol, format, flavor, gzip, bytes);
}

bool KxReadMCMolFromBuffer(KxMCMolBase& mol, unsigned int format, unsigned int flavor, bool gzip,
                           const std::string& bytes) {
  return ReadFromBuffer(mol, format, flavor, gzip, bytes);
}

std::string KxWriteMolToBuffer(unsigned int format, unsigned int flavor, bool gzip, const KxMolBase& mol) {
  std::string out;
  kxmolostream* os = OpenOutString(format, flavor, gzip);
  if (os) TakeWritten(*os, KxWriteConstMolCopy(*os, mol), out);
  return out;
}

std::string KxWriteMolToBytes(unsigned int format, unsigned int flavor, bool gzip, const KxMolBase& mol) {
  return KxWriteMolToBuffer(format, flavor, gzip, mol);
}

std::string KxWriteMCMolToBuffer(unsigned int format, unsigned int flavor, bool gzip, const KxMCMolBase& mol) {
  std::string out;
  KxWriteMCMolToString(out, format, flavor, gzip, mol);
  return out;
}

std::string KxWriteMCMolToBytes(unsigned int format, unsigned int flavor, bool gzip, const KxMCMolBase& mol) {
  return KxWriteMCMolToBuffer(format, flavor, gzip, mol);
}

bool KxWriteMCMolToString(std::string& out, unsigned int format, unsigned int flavor, bool gzip,
                          const KxMCMolBase& mol) {
  out.clear();
  kxmolostream* os = OpenOutString(format, flavor, gzip);
  return os && TakeWritten(*os, KxWriteConstMolecule(*os, mol), out);
}

}  // namespace KxChem
