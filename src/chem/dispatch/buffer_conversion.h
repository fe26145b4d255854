#pragma once
// One molecule to or from a block of bytes in a given format, without a
// stream of the caller's: each thread keeps one molecule input stream and
// one molecule output stream for these calls and reuses them, so several
// threads may convert at once (each with molecules of its own).
//
//   std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, mol);
//   KxGraphMol back;
//   bool ok = KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, sdf);
//
// `flavor` is used as given (pass the format's default where one is
// wanted); `gzip` says that the bytes are, or are to be, one gzip member.
// Every call first closes the thread's stream, so nothing of one call
// (pending molecules, unread bytes) reaches the next. Failures are reported
// by the stream, the reader or the writer; these functions add no message.
#include <string>

#include "chem/molecule/mol_base.h"

namespace KxChem {

// Clears `mol` first (a failed call leaves it empty), then reads one
// molecule of the bytes. False when the format, the flavor, gzip or the
// bytes are refused (an empty block fails silently) or no molecule is read.
bool KxReadMolFromBuffer(KxMolBase& mol, unsigned int format, unsigned int flavor, bool gzip,
                         const std::string& bytes);
// The same into a multi-conformer molecule.
bool KxReadMCMolFromBuffer(KxMCMolBase& mol, unsigned int format, unsigned int flavor, bool gzip,
                           const std::string& bytes);

// The bytes of one record of `mol` (a complete gzip member with `gzip`);
// `mol` is not changed. Empty when the format or flavor is refused or the
// write fails. A record written with a notice (a PDB record of more than
// 99,999 atoms, an SD value changed to keep the record intact) is returned.
std::string KxWriteMolToBuffer(unsigned int format, unsigned int flavor, bool gzip, const KxMolBase& mol);
std::string KxWriteMolToBytes(unsigned int format, unsigned int flavor, bool gzip, const KxMolBase& mol);
std::string KxWriteMCMolToBuffer(unsigned int format, unsigned int flavor, bool gzip, const KxMCMolBase& mol);
std::string KxWriteMCMolToBytes(unsigned int format, unsigned int flavor, bool gzip, const KxMCMolBase& mol);
// As KxWriteMCMolToBuffer into `out` (emptied first); false on failure.
bool KxWriteMCMolToString(std::string& out, unsigned int format, unsigned int flavor, bool gzip,
                          const KxMCMolBase& mol);

}  // namespace KxChem
