// The line formats of the write dispatch: SMILES, extended SMILES, the
// molecular formula, SLN, InChI and InChIKey, one record per line.
#include <memory>
#include <string>
#include <string_view>

#include "chem/dispatch/format_entry_points.h"
#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/dispatch/write_dispatch_internal.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/formula.h"
#include "chem/streams/mol_stream.h"

namespace KxChem {

namespace {

using KxPlatform::kxostream;
using write_dispatch_internal::Bytes;

// `text`, then a blank and the title's first line when wanted and not empty,
// then a line end.
void WriteLine(kxostream& out, std::string_view text, bool withTitle, const KxMolBase& mol) {
  out.write(text.data(), text.size());
  if (withTitle) {
    const std::string_view title = KxSingleLineField(mol.GetTitle());
    if (!title.empty()) {
      out.put(' ');
      out.write(title.data(), title.size());
    }
  }
  out.put('\n');
}

bool WriteSmilesText(kxmolostream& os, KxMolBase& mol, unsigned int flavor, const char* operation) {
  KxApplyFlavorPerception(mol, flavor, 2, true, 0, false);
  if ((flavor & 0x18) != 0 && mol.GetDimension() >= 3) KxPerceiveStereoFrom3D(mol, false, operation);
  std::string text;
  KxGenerateSmiles(text, mol, flavor & 0x1FFF);
  if (text.empty()) return mol.NumAtoms() == 0;
  WriteLine(Bytes(os), text, true, mol);
  return true;
}

}  // namespace

std::string_view KxSingleLineField(std::string_view text) {
  const size_t cut = text.find_first_of("\r\n");
  return cut == std::string_view::npos ? text : text.substr(0, cut);
}

bool KxWriteSmilesLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, const char* operation) {
  return WriteSmilesText(os, mol, flavor, operation);
}

bool KxWriteCXSmilesLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, const char* operation) {
  return WriteSmilesText(os, mol, flavor, operation);
}

void KxMolToCsvSmiles(std::string& out, const KxMolBase& mol, const char* operation) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
  KxAssignAromaticFlags(*copy, 2, true, 0, false);
  if (copy->GetDimension() >= 3) KxPerceiveStereoFrom3D(*copy, false, operation);
  KxGenerateSmiles(out, *copy, 0x107D);
}

namespace write_dispatch_internal {

int WriteFormulaLine(kxmolostream& os, const KxMolBase& mol, unsigned int flavor) {
  std::string text;
  KxMolecularFormula(text, mol, false);
  WriteLine(Bytes(os), text, (flavor & 0x1) != 0, mol);
  return KxWriteResult::Written;
}

int WriteSlnLine(kxmolostream& os, KxMolBase& mol, unsigned int flavor) {
  KxApplyFlavorPerception(mol, flavor, 3, true, 0, false);
  std::string text;
  KxGenerateSln(text, mol, 16);
  if (text.empty()) return mol.NumAtoms() == 0 ? KxWriteResult::Written : KxWriteResult::WriteFailed;
  WriteLine(Bytes(os), text, false, mol);
  return KxWriteResult::Written;
}

// The InChI option byte is the flavor's lowest byte; the stream's model
// bits are not used, since InChI is defined on the toolkit's own model.
int WriteInChILine(kxmolostream& os, KxMolBase& mol, unsigned int flavor, bool key) {
  KxApplyFlavorPerception(mol, 0x4082, 2, true, 0, false);
  const KxInChIOptions options(static_cast<unsigned char>(flavor & 0xFF));
  if (options.GetChiralityPerception()) KxPerceiveChirality(mol, false);
  if (options.GetStereo() && mol.GetDimension() == 3) KxPerceiveStereoFrom3D(mol, false, "KxWriteMolecule");
  std::string text;
  if (key)
    KxCreateInChIKey(text, mol, options);
  else
    KxCreateInChIWithOptions(text, mol, options);
  WriteLine(Bytes(os), text, (flavor & 0x80) != 0, mol);
  // The line is written even when empty, so that records stay in step with
  // the input; an empty text for a molecule with atoms is still a failure.
  return text.empty() && mol.NumAtoms() != 0 ? KxWriteResult::WriteFailed : KxWriteResult::Written;
}

}  // namespace write_dispatch_internal

}  // namespace KxChem
