// Canonical SMILES must be a fixed point: a canonical stereo SMILES line,
// read back and written again, gives the same line. For every record of the
// files given (read through the read dispatch with the format's default
// perception), t0 is its canonical SMILES, t1 that of t0 read back and t2
// that of t1 read back. For a SMILES file t0 is canonical(x), so t1 must
// equal t0; for any file t2 must equal t1. Prints each record that breaks
// either (with the lines) and the counts; a record of another format whose
// t1 differs from t0 is counted apart (its molecule is not the one its
// SMILES gives, e.g. perceived differently), not as a broken fixed point:
//   kx_smiles_fixed_point znp.50k.smi.gz zinc50k_2d.sdf.gz
#include <cstdio>
#include <string>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace {

using namespace KxChem;

struct Counts {
  unsigned long records = 0;
  unsigned long unwritten = 0;  // no SMILES for the record
  unsigned long unread = 0;     // a canonical line did not read back
  unsigned long broken = 0;     // a canonical line changed when read and written again
  unsigned long otherFirst = 0; // not SMILES: the record and its SMILES give different lines
};

// The canonical line of `text` read back; empty when it does not read.
std::string Again(const std::string& text) {
  KxGraphMol back;
  if (!KxReadMolFromBuffer(*back, KxFormat::SMI, KxDefaultIFlavor(KxFormat::SMI), false, text)) return {};
  return KxWriteMolToBuffer(KxFormat::SMI, KxDefaultOFlavor(KxFormat::SMI), false, *back);
}

Counts Check(const char* path) {
  Counts n;
  kxmolistream in;
  if (!in.open(path)) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return n;
  }
  const bool smiles = in.GetFormat() == KxFormat::SMI;
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    ++n.records;
    const std::string t0 = KxWriteMolToBuffer(KxFormat::SMI, KxDefaultOFlavor(KxFormat::SMI), false, *mol);
    if (t0.empty()) {
      ++n.unwritten;
      continue;
    }
    const std::string t1 = Again(t0);
    const std::string t2 = t1.empty() ? t1 : Again(t1);
    if (t1.empty() || t2.empty()) {
      ++n.unread;
      std::printf("unread %lu: %s", n.records, (t1.empty() ? t0 : t1).c_str());
      continue;
    }
    if (t1 != t0 && !smiles) {
      ++n.otherFirst;
      std::printf("record and SMILES differ %lu:\n  %s  %s", n.records, t0.c_str(), t1.c_str());
    }
    if ((smiles && t1 != t0) || t2 != t1) {
      ++n.broken;
      std::printf("changed %lu:\n  %s  %s  %s", n.records, t0.c_str(), t1.c_str(), t2.c_str());
    }
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kx_smiles_fixed_point FILE...\n");
    return 2;
  }
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    const Counts n = Check(argv[i]);
    std::printf("%s: %lu records, %lu not written, %lu not read back, %lu not a fixed point", argv[i], n.records,
                n.unwritten, n.unread, n.broken);
    if (n.otherFirst) std::printf(" (%lu records whose SMILES reads back as another molecule)", n.otherFirst);
    std::printf("\n");
    ok = ok && n.records > 0 && n.unread == 0 && n.broken == 0;
  }
  return ok ? 0 : 1;
}
