#pragma once
// The graph-molecule records of the tagged binary format "KxBinary v2".
//
// A molecule is one compound record "KxMolBase" whose payload is a sequence
// of sub-records, each with its own reader and writer below:
//
//   "KxMolTitle"         the title, raw bytes
//   "KxMolCT"            the graph: one SMILES-like label per atom, then a
//                        table of bonds between atom ordinals
//   "KxMolFloatCoord"    coordinates as 4-byte floats
//   "KxMolDimension"     the dimension, when it is not 3
//   "KxMolEnergy"        the energy as a 4-byte float, when not zero
//   "KxAtomPOD"          one per atom holding generic data
//   "KxBondPOD"          one per bond holding generic data
//   "KxMolAtomNames"     atom names, NUL-terminated, one per atom
//   "KxMolAtomTypes"     text atom types, likewise
//   "KxMolAtomIntType"   integer atom types (written only on request)
//   "KxMolBondIntType"   integer bond types (written only on request)
//   "KxMolPartialCharge" partial charges as 4-byte floats
//   "KxMolRadii"         atom radii as 4-byte floats
//   "KxMolSDData"        the SD tag/value pairs
//
// The residue, PDB and CIF data, group, reaction, style and rotor records
// have headers of their own (residue_records.h, annotation_records.h,
// group_records.h, rxn_style_rotor_records.h).
//
// Per-atom and per-bond entries follow the molecule's atom (bond) iteration
// order; a record naming one atom or bond uses its 0-based ordinal in that
// order. The connection table creates the atoms in that order, so on a
// molecule read back ordinal and index coincide.
//
// Every reader is handed the payload length; it reads its payload whole
// (from a stream bounded to it when called through the record procedures)
// and never past it. Writers build a record in memory and write it whole,
// or nothing when the molecule has nothing for it (true). The molecule's
// compound writer is a KxCollectWriteFxn<KxMolBase> assembled by the default
// registration (chem_registration.h).
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "binaryio/binary_functor.h"
#include "binaryio/functor_templates.h"
#include "system/compress.h"

namespace KxChem {

using KxSystem::KxBinaryIOHandlerBase;
using KxSystem::KxBReturn;
using KxPlatform::kxistream;
using KxPlatform::kxostream;

// Stateless record functors: a copy is a fresh default instance.
template <class Self, class T = KxMolBase>
class KxMolRecordReadFxn : public KxSystem::KxReadFxn<T> {
 public:
  KxSystem::KxReadFxn<T>* CreateCopy() const override { return new Self; }
};
template <class Self, class T = KxMolBase>
class KxMolRecordWriteFxn : public KxSystem::KxWriteFxn<T> {
 public:
  KxSystem::KxWriteFxn<T>* CreateCopy() const override { return new Self; }
};

// "KxMolBase": sets the dimension to 3, then reads the payload's sub-records
// one after another into the molecule (class KxMolBase); a record without a
// reader is kept on the molecule and written back at the end of its next
// "KxMolBase" record. The first code that is not 0 ends the read and is
// returned; 4 when the payload is short.
class KxMolBaseReadFxn final : public KxMolRecordReadFxn<KxMolBaseReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolBase"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolTitle": the payload is the title; an embedded NUL ends it. Length 0
// changes nothing; a short payload gives 4 and leaves the title alone.
// Nothing is written for an empty title, nor for a multi-conformer molecule
// whose active conformer has that same title of its own.
class KxMolTitleReadFxn final : public KxMolRecordReadFxn<KxMolTitleReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolTitle"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolTitleWriteFxn final : public KxMolRecordWriteFxn<KxMolTitleWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolTitle"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolCT": the atoms and bonds. Written for every molecule with atoms.
// Read only into a molecule without atoms (else 11, nothing changed). A
// label that does not parse ends the atoms there and reading goes on; 4 for
// a short payload, an empty atom text, a bond entry cut short or naming a
// missing atom, or a bad 2-byte order flag; 2 for a bond from an atom to
// itself. Bonds read before a failure stay, and implicit hydrogens and
// stereo are completed on what was read.
class KxMolCTReadFxn final : public KxMolRecordReadFxn<KxMolCTReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolCT"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolCTWriteFxn final : public KxMolRecordWriteFxn<KxMolCTWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolCT"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolFloatCoord": mark '?' and x, y, z per atom. Not written when the
// molecule has no atoms, when every coordinate is +0.0, or for a
// multi-conformer molecule. Reading sets all coordinates, then dimension 3;
// a length other than 1 + 12 x atoms warns "size of coordinate array
// appears to be corrupt" and gives 4.
class KxMolFloatCoordReadFxn final : public KxMolRecordReadFxn<KxMolFloatCoordReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolFloatCoord"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolFloatCoordWriteFxn final : public KxMolRecordWriteFxn<KxMolFloatCoordWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolFloatCoord"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolDimension": one byte, written when the dimension is not 3; any
// other length read gives 4.
class KxMolDimensionReadFxn final : public KxMolRecordReadFxn<KxMolDimensionReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolDimension"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolDimensionWriteFxn final : public KxMolRecordWriteFxn<KxMolDimensionWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolDimension"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolEnergy": mark '?' and a float; not written for a molecule without
// atoms, a multi-conformer molecule, or an energy that is 0 or NaN as a
// float. Any length other than 5 read gives 4.
class KxMolEnergyReadFxn final : public KxMolRecordReadFxn<KxMolEnergyReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolEnergy"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolEnergyWriteFxn final : public KxMolRecordWriteFxn<KxMolEnergyWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolEnergy"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxAtomPOD" / "KxBondPOD": an ordinal, then the atom's (bond's) generic
// data. One record per atom (bond) that has data. Reading: 4 for a short
// payload or an atom ordinal past the last atom, 1 when no atom (bond) has
// that index or the bond ordinal is past the last bond, else the
// generic-data reader's code.
class KxMolAtomPODReadFxn final : public KxMolRecordReadFxn<KxMolAtomPODReadFxn> {
 public:
  const char* GetTagName() const override { return "KxAtomPOD"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolAtomPODWriteFxn final : public KxMolRecordWriteFxn<KxMolAtomPODWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxAtomPOD"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolBondPODReadFxn final : public KxMolRecordReadFxn<KxMolBondPODReadFxn> {
 public:
  const char* GetTagName() const override { return "KxBondPOD"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolBondPODWriteFxn final : public KxMolRecordWriteFxn<KxMolBondPODWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxBondPOD"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolAtomNames" / "KxMolAtomTypes": one NUL-terminated text per atom,
// written when some atom's text is not empty. Reading hands string i to
// atom i; a last string without its NUL ends at the end of the payload.
// 4 for a short payload, else 0.
class KxMolAtomNamesReadFxn final : public KxMolRecordReadFxn<KxMolAtomNamesReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomNames"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolAtomNamesWriteFxn final : public KxMolRecordWriteFxn<KxMolAtomNamesWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomNames"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolAtomTypesReadFxn final : public KxMolRecordReadFxn<KxMolAtomTypesReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomTypes"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolAtomTypesWriteFxn final : public KxMolRecordWriteFxn<KxMolAtomTypesWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomTypes"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// Number arrays: a marker byte and one 4-byte value per atom (bond),
// written when some value is not the default (0; NaN counts as 0). A length
// other than 1 + 4 x count warns "size of integer type array appears to be
// corrupt" (partial charge: "size of partial charge array appears to be
// corrupt", radii: "size of radii array appears to be corrupt") and gives 4.
class KxMolAtomIntTypeReadFxn final : public KxMolRecordReadFxn<KxMolAtomIntTypeReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomIntType"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolAtomIntTypeWriteFxn final : public KxMolRecordWriteFxn<KxMolAtomIntTypeWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolAtomIntType"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolBondIntTypeReadFxn final : public KxMolRecordReadFxn<KxMolBondIntTypeReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolBondIntType"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolBondIntTypeWriteFxn final : public KxMolRecordWriteFxn<KxMolBondIntTypeWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolBondIntType"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolPartialChargeReadFxn final : public KxMolRecordReadFxn<KxMolPartialChargeReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolPartialCharge"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolPartialChargeWriteFxn final : public KxMolRecordWriteFxn<KxMolPartialChargeWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolPartialCharge"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};
class KxMolRadiiReadFxn final : public KxMolRecordReadFxn<KxMolRadiiReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRadii"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolRadiiWriteFxn final : public KxMolRecordWriteFxn<KxMolRadiiWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolRadii"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// "KxMolSDData": the molecule's SD pairs as entries (the tag as a record
// tag, a 64-bit length and the value), in stored order; items whose tag
// has no name are left out. Reading appends the pairs; 6 for an unreadable
// or empty entry name, 4 for a value cut short.
class KxMolSDDataReadFxn final : public KxMolRecordReadFxn<KxMolSDDataReadFxn> {
 public:
  const char* GetTagName() const override { return "KxMolSDData"; }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};
class KxMolSDDataWriteFxn final : public KxMolRecordWriteFxn<KxMolSDDataWriteFxn> {
 public:
  const char* GetTagName() const override { return "KxMolSDData"; }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;
};

// The multi-conformer compound record under the tag it was made with, which
// decides the decompression ("gz" for "zKxMCMolBase", "zstd" for
// "zstdKxMCMolBase"). A short payload warns "Missing data for KxMCMolBase
// record, %lu bytes read, expected %lu bytes" and gives 4. A compressed
// payload is inflated a piece at a time and each sub-record read once its
// bytes are in, so the first one that fails ends the record with its code.
// A payload may inflate to its budget (KxMCMolInflateBudget: what its own
// size justifies and its conformer count accounts for, within
// `decompressLimit`), no further: past that it warns "KxMCMolBase record
// inflates past %llu bytes from %llu bytes"; a zstd frame asking for a
// larger window than the budget needs is decoded into an output of its own
// that grows with the budget (KxInflater). A payload that does not decode
// whole (damage, or past the budget) gives 4, unless `readPartial`
// asks for what decoded before the failure to be read; otherwise the code
// of the last sub-record read (0 when none).
class KxMCMolBaseReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  // `tag` must be one of the three names (a string literal; it is borrowed).
  explicit KxMCMolBaseReadFxn(const char* tag, uint64_t decompressLimit = KxPlatform::kKxDecompressLimit,
                              bool readPartial = false)
      : tag_(tag), limit_(decompressLimit), partial_(readPartial) {}
  const char* GetTagName() const override { return tag_; }
  KxMCMolBaseReadFxn* CreateCopy() const override { return new KxMCMolBaseReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;

 private:
  KxBReturn ReadInflated(const KxSystem::KxBPayload& payload, const char* method, KxMCMolBase& mol,
                         KxBinaryIOHandlerBase& handler) const;

  const char* tag_;
  uint64_t limit_;
  bool partial_;
};

// How far the payload of a compressed multi-conformer record of `packed`
// bytes may inflate, as its sub-records come in: what its packed size
// justifies (KxInflateBound), plus the size of the first sub-record whose
// own count accounts for it (a Cartesian conformer-coordinate record whose
// length is exactly its count of conformers times the molecule's atoms)
// from the moment that count is in; never past `limit`. Many like
// conformers pack to almost nothing, so their coordinates inflate far
// beyond any ratio; nothing else is taken on trust.
class KxMCMolInflateBudget {
 public:
  KxMCMolInflateBudget(uint64_t packed, uint64_t limit);
  // The sub-record at `data` whose head is in: `size` bytes in all, n of
  // them at hand, for a molecule of `atoms` atoms so far. When it is the
  // first to count, counts it and returns how many of its bytes had to be
  // at hand for that; else 0.
  uint64_t Note(const unsigned char* data, size_t n, uint64_t size, uint32_t atoms);
  uint64_t Bound() const { return std::min(limit_, packed_ + counted_); }

 private:
  uint64_t limit_;
  uint64_t packed_;  // what the packed size justifies, within the limit
  uint64_t counted_ = 0;
};

// Whether the multi-conformer record reader takes in whole a compressed
// record of `packed` bytes whose payload is `plain`, for a molecule of
// `atoms` atoms: no prefix of the payload reaches past the budget that the
// sub-records before it (and the count of the one it reaches into) allow,
// once the graph record has given the atoms. The reader looks at the
// budget only where a piece of inflated bytes ends, so what this allows it
// reads; a few records it reads (a count just beyond a piece's end) this
// does not allow.
bool KxMCMolPayloadInflatesWithin(std::string_view plain, uint64_t packed, uint32_t atoms,
                                  uint64_t limit = KxPlatform::kKxDecompressLimit);

// The multi-conformer compound writer: "zstdKxMCMolBase" (zstd), "zKxMCMolBase"
// (gzip) or "KxMCMolBase" (plain). A compressed record the reader would not
// take in whole (KxMCMolPayloadInflatesWithin: many conformers carrying
// like data of their own pack far below what the reader trusts) is written
// plain instead, which every reader takes whatever the stream's flavour.
class KxMCMolCollectWriteFxn final : public KxSystem::KxCollectWriteFxn<KxMCMolBase> {
 public:
  using KxSystem::KxCollectWriteFxn<KxMCMolBase>::KxCollectWriteFxn;
  KxMCMolCollectWriteFxn* CreateCopy() const override { return new KxMCMolCollectWriteFxn(*this); }

 protected:
  bool Emit(kxostream& out, const KxMCMolBase& mol, std::string_view payload) override;
};

// "KxConfPOD": a conformer ordinal (a length-encoded number), then that
// conformer's generic data in the "KxBasePOD" payload form. 1 when no
// conformer has that index, 4 for a short payload, else the generic-data
// read's code.
class KxMCMolConfPODReadFxn : public KxSystem::KxReadFxn<KxMCMolBase> {
 public:
  const char* GetTagName() const override { return "KxConfPOD"; }
  KxMCMolConfPODReadFxn* CreateCopy() const override { return new KxMCMolConfPODReadFxn; }
  KxBReturn Read(kxistream& in, KxMCMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;
};

}  // namespace KxChem
