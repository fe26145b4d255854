// Molecules as generic-data values of other JSON documents, and the text
// conversions of the data records' molecule fields.
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/json/json_mol.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxBaseData;
using KxSystem::KxBaseDataT;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using KxSystem::KxJSONWriter;

// ---------------------------------------------------------------------------
// Graph molecules: written only.

bool KxGraphMolJSONHandler::Read(KxBase&, const std::string&, const rapidjson::Value&) {
  // Graph molecules reach a document only through Write, so a read of this type is reported and
  // refused, leaving `target` unchanged.
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Internal error, graphmol Read handler called");
  return false;
}

// Vectors are refused the same way, whatever `multi` says.
bool KxGraphMolJSONHandler::ReadVector(KxBase&, const std::string&, const rapidjson::Value&, bool) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Internal error, graphmol VRead handler called");
  return false;
}

// The document is written from a copy: the writer's number maps are sized
// from the molecule, and a held molecule may be of any class.
void KxGraphMolJSONHandler::Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  const KxGraphMol copy(static_cast<const KxBaseDataT<KxGraphMol>&>(item).GetValue());
  // The copy is dereferenced to its molecule and written with the caller's flavor bits as the
  // writer's next value.
  genMolObject(writer, *copy, flags);
}

void KxGraphMolJSONHandler::WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  const std::vector<KxGraphMol> copy(static_cast<const KxBaseDataT<std::vector<KxGraphMol>>&>(item).GetValue());
  // One JSON array with one "mol" object per element, in vector order; an empty vector gives [].
  writer.StartArray();
  for (const KxGraphMol& mol : copy) genMolObject(writer, *mol, flags);
  writer.EndArray();
}

// ---------------------------------------------------------------------------
// Multi-conformer molecules.

bool KxMCMolJSONHandler::Read(KxBase& target, const std::string& key, const rapidjson::Value& value) {
  // A fresh molecule for each value; parseMCMol clears it again before reading.
  KxMol mol(1);
  // A refused document stores nothing under the key; the reader has already reported why.
  if (!parseMCMol(*mol, value)) return false;
  // The whole key becomes the tag id, and the result of SetData is the result of the read.
  return target.SetData<KxMol>(KxSystem::KxGetTagIdWhole(key), mol);
}

bool KxMCMolJSONHandler::ReadVector(KxBase& target, const std::string& key, const rapidjson::Value& array,
                                    bool multi) {
  const uint32_t tag = KxSystem::KxGetTagIdWhole(key);
  std::vector<KxMol> all;
  bool first = true;
  // The first refused element ends the read; with `multi` set, the molecules stored before it stay
  // on `target`.
  for (const rapidjson::Value& element : array.GetArray()) {
    KxMol mol(1);
    if (!parseMCMol(*mol, element)) return false;
    // Without `multi`, the molecules are collected and stored once as a single vector value, so
    // three documents give one vector of three molecules.
    if (!multi) {
      all.push_back(std::move(mol));
    } else if (first) {
      // With `multi`, the first molecule is set under the tag and each later one is added beside
      // it with AddData.
      if (!target.SetData<KxMol>(tag, mol)) return false;
    } else {
      target.AddData<KxMol>(tag, mol);
    }
    first = false;
  }
  // With `multi`, everything is already stored; otherwise the vector is set here (empty for an
  // empty array) and decides the result.
  return multi || target.SetData<std::vector<KxMol>>(tag, std::move(all));
}

void KxMCMolJSONHandler::Write(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  const KxMol copy(static_cast<const KxBaseDataT<KxMol>&>(item).GetValue());
  genMCMolObject(writer, *copy, flags);
}

void KxMCMolJSONHandler::WriteVector(const KxBaseData& item, KxJSONWriter& writer, uint32_t flags) {
  const std::vector<KxMol> copy(static_cast<const KxBaseDataT<std::vector<KxMol>>&>(item).GetValue());
  writer.StartArray();
  for (const KxMol& mol : copy) genMCMolObject(writer, *mol, flags);
  writer.EndArray();
}

namespace {

// Registered once while the library loads, the graph handler first; they
// live as long as the library.
KxGraphMolJSONHandler graph_mol_handler;
KxMCMolJSONHandler mc_mol_handler;
// Initialization follows definition order within one file, so both handler objects exist before
// their addresses are registered, graph handler first.
[[maybe_unused]] const bool graph_mol_handler_registered = KxSystem::KxRegisterJSONHandler(&graph_mol_handler);
[[maybe_unused]] const bool mc_mol_handler_registered = KxSystem::KxRegisterJSONHandler(&mc_mol_handler);

}  // namespace

// ---------------------------------------------------------------------------
// Text conversions.

bool KxJSONStringToMCMol(KxMCMolBase& mol, const std::string& text) {
  mol.Clear();
  // On a refused document no perception runs, and `mol` keeps what was built before the refusal.
  if (!KxParseJSONMCMol(mol, text)) return false;
  // Perception on success runs rings, then aromaticity with model 2 (the "Quorvel" row of the
  // model table), then chirality.
  KxFindRingAtomsAndBonds(mol);
  KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  KxPerceiveChirality(mol, false);
  return true;
}

bool KxJSONToMCMol(KxMCMolBase& mol, const char* text) {
  // A null pointer becomes an empty string, which cannot parse as JSON, so the result is false.
  return KxJSONStringToMCMol(mol, text ? std::string(text) : std::string());
}

std::string KxMCMolToJSONString(KxMCMolBase& mol, unsigned flavor) {
  // Perception changes `mol` itself, so the caller's molecule keeps the new aromatic and chirality
  // flags.
  KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  KxPerceiveChirality(mol, false);
  // Stereo from coordinates is taken only for 3D molecules; a failed step is reported with the
  // title and writing still goes on.
  if (mol.GetDimension() == 3) {
    if (!Kx3DToBondStereo(mol, nullptr))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Kx3DToBondStereo problem for: '%s'", mol.GetTitle());
    if (!Kx3DToAtomStereo(mol))
      KxErrorHandler::Warning(KxGlobalErrorHandler, "JSON: Kx3DToAtomStereo problem for: '%s'", mol.GetTitle());
  }
  return KxMCMolToJSONText(mol, flavor);
}

void KxMCMolToJSONString(std::string& out, KxMCMolBase& mol, unsigned flavor) {
  out = KxMCMolToJSONString(mol, flavor);
}

}  // namespace KxChem
