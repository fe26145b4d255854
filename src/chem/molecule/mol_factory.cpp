#include "chem/molecule/mol_factory.h"

#include "chem/molecule/compact_mol.h"
#include "chem/molecule/graph_mol.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/query_mol.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

[[gnu::cold]] void WarnNoMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxMolBase type requested");
}
[[gnu::cold]] void WarnNoMCMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxMCMolBase type requested");
}
[[gnu::cold]] void WarnNoQMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxQMolBase type requested");
}

// Each set's codes, the classes behind them case by case. A code whose class
// is not in the toolkit yet falls to the set's warning and its first type:
// so do, until they join here, the database molecule (KxMolBase code 2) and
// the database multi-conformer molecule (KxMCMolBase code 5).

}  // namespace

KxMolBase* KxNewMolBase(unsigned int type) {
  switch (type) {
    case KxMolBaseType::Graph:
      return new KxGraphMolecule();
    case KxMolBaseType::Compact:
      return KxNewMiniMol();  // from the 72-byte object cache
    default:
      WarnNoMolBaseType();
      return new KxGraphMolecule();
  }
}

KxMolBase* KxNewMolBase(const KxMolBase& source, unsigned int type) {
  switch (type) {
    case KxMolBaseType::Graph:
      return new KxGraphMolecule(source);
    case KxMolBaseType::Compact:
      return KxNewMiniMol(source);
    default:
      WarnNoMolBaseType();
      return new KxGraphMolecule(source);
  }
}

KxMCMolBase* KxNewMCMolBase(unsigned int type) {
  switch (type) {
    case KxMCMolBaseType::Float:
    case KxMCMolBaseType::Double:
    case KxMCMolBaseType::LongDouble:
    case KxMCMolBaseType::Half:
      return KxNewMCMolOfPrecision(type);
    default:
      WarnNoMCMolBaseType();
      return KxNewMCMolOfPrecision(KxMCMolBaseType::Float);
  }
}

KxMCMolBase* KxNewMCMolBase(const KxMolBase& source, unsigned int type) {
  switch (type) {
    case KxMCMolBaseType::Float:
    case KxMCMolBaseType::Double:
    case KxMCMolBaseType::LongDouble:
    case KxMCMolBaseType::Half:
      return KxNewMCMolOfPrecision(source, type);
    default:
      WarnNoMCMolBaseType();
      return KxNewMCMolOfPrecision(source, KxMCMolBaseType::Float);
  }
}

KxQMolBase* KxNewQMolBase(unsigned int type) {
  if (type != KxQMolBaseType::Query) WarnNoQMolBaseType();
  return KxNewQueryMolecule();
}

KxQMolBase* KxNewQMolBase(const KxMolBase& source, unsigned int type) {
  if (type != KxQMolBaseType::Query) WarnNoQMolBaseType();
  return KxNewQueryMolecule(source);
}

// ---------------------------------------------------------------------------
// KxGraphMol

KxGraphMol::KxGraphMol(unsigned int type) : mol_(KxNewMolBase(type)) {}

KxGraphMol::KxGraphMol(const KxMolBase& source) : mol_(source.CreateMolCopy()) {}

KxGraphMol::KxGraphMol(const KxGraphMol& other) : mol_(static_cast<KxMolBase*>(other.mol_->CreateCopy())) {}

KxGraphMol& KxGraphMol::operator=(const KxGraphMol& other) {
  if (this == &other) return *this;
  KxMolBase* copy = static_cast<KxMolBase*>(other.mol_->CreateCopy());
  delete mol_;
  mol_ = copy;
  return *this;
}

KxGraphMol::~KxGraphMol() { delete mol_; }

// ---------------------------------------------------------------------------
// InChI text

bool KxParseInChIText(const char* text, KxMolBase& mol) {
  if (!text) return false;
  return KxParseInChI(mol, std::string(text));
}

}  // namespace KxChem
