#pragma once
// The JSON molecule document: one compact JSON object per molecule, with its
// atoms, bonds, residues, conformers (coordinates and groups), SD data,
// perceived-property flags, generic data and display styles.
//
//   {"type":"mol","version":"0.91","title":"water","atoms":[{"atno":8,"imphcount":2}]}
//
// A file is a sequence of such documents, written back to back; the reader
// also takes them separated by white space or commas, or wrapped in one
// JSON array (the stream's record tokenizer cuts them).
//
// Documents come from files, so every problem is a warning that begins
// "JSON: " and either clamps the value and goes on or makes the read return
// false (the stream then skips the record). Nothing here throws or ends the
// process. Every index read from a document is checked before it is used.
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "system/json_data.h"

namespace KxChem {

class kxmolistream;
class kxmolostream;

// ---------------------------------------------------------------------------
// Name tables. Decoders compare whole names, case-sensitive.

// "Undefined", "Daylight", "Quorvel", "Tripos", "MMFF", "MDL" for 0-5;
// otherwise "JSON: encodeAromodel: %d is not a valid value" and "error".
const char* encodeAromodel(unsigned model);
// The model of a name; otherwise "JSON: decodeAroModel: %s is not a valid
// aromodel value" and 0.
unsigned decodeAroModel(const std::string& name);
// "reac", "agent", "prod", "catalyst" for 1-4; null for 0; otherwise
// "JSON: encodeRxnRole: %d is not a valid value" and "error".
const char* encodeRxnRole(unsigned role);
// 1-4 from those names, 0 from "none"; otherwise "JSON: decodeRxnRole: %s is
// not a valid reaction role value" and 0.
unsigned decodeRxnRole(const std::string& name);
// 0 "Undefined", 2 "Right", 3 "Left", 57 "Tetra"; otherwise "JSON:
// KxGetAtomStereoName: %d is not a valid stereo name" and "error".
std::string KxGetAtomStereoName(unsigned value);
// The value of a name; otherwise "JSON: KxGetAtomStereoFromName: '%s' is not
// a valid stereo name" and 65, which callers treat as invalid.
unsigned KxGetAtomStereoFromName(const std::string& name);
// 0 "Undefined", 1 "Hash", 2 "Wedge", 3 "Cis", 4 "Trans", 5 "Wavy",
// 6 "DoubleEither", 64 "CisTrans"; otherwise "JSON: GetBondStereoName: %d is
// not a valid stereo value" and "error".
const char* GetBondStereoName(unsigned value);
// The value of a name; otherwise "JSON: GetBondStereoFromName: %s is not a
// valid stereo name" and 65.
unsigned GetBondStereoFromName(const std::string& name);

// ---------------------------------------------------------------------------
// Reading.

// One document of the stream into the cleared molecule: false at the end of
// the input, when the stream has no format, when the next record is not a
// JSON object ("invalid json document") or when the document is refused.
// The dispatch perceives rings, aromaticity and chirality afterwards.
bool KxReadJSONFile(kxmolistream& in, KxMolBase& mol);
// The same into a multi-conformer molecule, one conformer per element of
// "conformers".
bool KxReadJSONMCMolFile(kxmolistream& in, KxMCMolBase& mol);

// Parses `text` (a parse error: "JSON: parse error offset %d: %s"), requires
// "type":"mol" and reads the document. A refused document leaves in `mol`
// what was built before the refusal. The single-molecule form then perceives
// double-bond stereo of MDL query bonds whose stereo care box is set.
bool KxParseJSONMol(KxMolBase& mol, const std::string& text);
bool KxParseJSONMCMol(KxMCMolBase& mol, const std::string& text);

// Reads the document object `root` (a parsed value) into `mol`, which is
// cleared first.
bool parseMol(KxMolBase& mol, const rapidjson::Value& root);
bool parseMCMol(KxMCMolBase& mol, const rapidjson::Value& root);

// ---------------------------------------------------------------------------
// Writing. `flavor` holds the KxOFlavor::JSON bits (format_table.h); the
// default of the format is 0x4397.

// The document of `mol` as compact text. Out-of-range values are clamped and
// reported; a value that has no name in its table is reported and its
// member left out, so the text always reads back.
std::string KxMolToJSONText(const KxMolBase& mol, unsigned flavor);
std::string KxMCMolToJSONText(const KxMCMolBase& mol, unsigned flavor);
// The document object as the writer's next value.
void genMolObject(KxSystem::KxJSONWriter& writer, const KxMolBase& mol, unsigned flavor);
void genMCMolObject(KxSystem::KxJSONWriter& writer, const KxMCMolBase& mol, unsigned flavor);

// One document onto the stream's byte stream, with no separator. False for
// empty text or a short write.
bool KxWriteJSONFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);
bool KxWriteJSONMCMolFile(kxmolostream& out, KxMCMolBase& mol, unsigned int flavor);

// ---------------------------------------------------------------------------
// Text conversions of the data records' molecule fields.

// Clears `mol`, reads the document and, on success, perceives rings,
// aromaticity (model 2) and chirality. The result of the read.
bool KxJSONStringToMCMol(KxMCMolBase& mol, const std::string& text);
bool KxJSONToMCMol(KxMCMolBase& mol, const char* text);
// Perceives aromaticity (model 2) and chirality on `mol` itself and, for a 3D
// molecule, double-bond and atom stereo from the coordinates ("JSON:
// Kx3DToBondStereo problem for: '%s'" or "JSON: Kx3DToAtomStereo problem
// for: '%s'" when a step fails); then the document text.
std::string KxMCMolToJSONString(KxMCMolBase& mol, unsigned flavor);
// The same text into `out`, for callers that pass the text in.
void KxMCMolToJSONString(std::string& out, KxMCMolBase& mol, unsigned flavor);

// ---------------------------------------------------------------------------
// Molecules as generic-data values inside other JSON documents. Both
// handlers are registered while the library loads, the graph handler first.

// Writes KxGraphMol values (and vectors of them) as "mol" documents; it never
// reads ("JSON: Internal error, graphmol Read handler called").
class KxGraphMolJSONHandler : public KxSystem::KxJSONHandlerBase {
 public:
  bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) override;
  bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array, bool multi) override;
  void Write(const KxSystem::KxBaseData& item, KxSystem::KxJSONWriter& writer, uint32_t flags) override;
  void WriteVector(const KxSystem::KxBaseData& item, KxSystem::KxJSONWriter& writer, uint32_t flags) override;
  std::string GetTypeName() const override { return "unused_mol"; }
  uint64_t GetType() const override { return KxSystem::KxTypeHashes::GraphMol; }
  uint64_t GetVectorType() const override { return KxSystem::KxTypeHashes::GraphMolVector; }
  uint32_t GetWriteFlags() const override { return 0x4397; }
};

// Reads "mol" documents into KxMol values (float coordinates) and writes
// KxMol values and vectors of them.
class KxMCMolJSONHandler : public KxSystem::KxJSONHandlerBase {
 public:
  bool Read(KxBase& target, const std::string& key, const rapidjson::Value& value) override;
  bool ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array, bool multi) override;
  void Write(const KxSystem::KxBaseData& item, KxSystem::KxJSONWriter& writer, uint32_t flags) override;
  void WriteVector(const KxSystem::KxBaseData& item, KxSystem::KxJSONWriter& writer, uint32_t flags) override;
  std::string GetTypeName() const override { return "mol"; }
  uint64_t GetType() const override { return KxSystem::KxTypeHashes::Mol; }
  uint64_t GetVectorType() const override { return KxSystem::KxTypeHashes::MolVector; }
  uint32_t GetWriteFlags() const override { return 0x4397; }
};

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<std::vector<KxChem::KxGraphMol>>
    : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::GraphMolVector> {};
