/*
 * Turns the integer type codes of the three molecule families into new objects. Each factory
 * switches on the code and returns a new object for a known one. Otherwise it warns once through
 * the global error handler and builds the family default: a graph molecule, the float
 * multi-conformer kind, or the query molecule. Database codes go through KxNewDatabaseMol and
 * KxNewDatabaseMCMol, whose weak definitions here return null, so a database request can end on
 * the same warning path. KxGraphMol owns one molecule made by these factories or by
 * CreateMolCopy/CreateCopy.
 */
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

// One cold helper per family keeps the rarely taken warning path out of line, and the message
// names the family that got the bad code.
[[gnu::cold]] void WarnNoMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxMolBase type requested");
}
[[gnu::cold]] void WarnNoMCMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxMCMolBase type requested");
}
[[gnu::cold]] void WarnNoQMolBaseType() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "nonexistent KxQMolBase type requested");
}

}  // namespace

// Replaced by the binary-record layer's definitions (database_mol.cpp).
[[gnu::weak]] KxMolBase* KxNewDatabaseMol(const KxMolBase*) { return nullptr; }
// Weak definitions: a strong definition of the same name in the link takes their place, and if
// none is linked they return null so the database cases break out of their switch into the warning
// path.
[[gnu::weak]] KxMCMolBase* KxNewDatabaseMCMol(const KxMolBase*) { return nullptr; }

KxMolBase* KxNewMolBase(unsigned int type) {
  switch (type) {
    case KxMolBaseType::Graph:
      return new KxGraphMolecule();
    case KxMolBaseType::Database:
      // A null source asks for an empty database molecule. A null result breaks to the warning, so
      // code 2 then gives the same graph molecule as code 0.
      if (KxMolBase* mol = KxNewDatabaseMol(nullptr)) return mol;
      break;
    case KxMolBaseType::Compact:
      return KxNewMiniMol();  // from the 72-byte object cache
    default:
      break;
  }
  // Reached by any code outside the switch and by a failed database request, so the caller always
  // gets a new molecule rather than null.
  WarnNoMolBaseType();
  return new KxGraphMolecule();
}

KxMolBase* KxNewMolBase(const KxMolBase& source, unsigned int type) {
  switch (type) {
    case KxMolBaseType::Graph:
      return new KxGraphMolecule(source);
    case KxMolBaseType::Database:
      // As in the empty form, but the source's address is passed so the database molecule is
      // filled from it.
      if (KxMolBase* mol = KxNewDatabaseMol(&source)) return mol;
      break;
    case KxMolBaseType::Compact:
      return KxNewMiniMol(source);
    default:
      break;
  }
  WarnNoMolBaseType();
  return new KxGraphMolecule(source);
}

KxMCMolBase* KxNewMCMolBase(unsigned int type) {
  switch (type) {
    case KxMCMolBaseType::Float:
    case KxMCMolBaseType::Double:
    case KxMCMolBaseType::LongDouble:
    case KxMCMolBaseType::Half:
      // The four precision codes share one maker, which receives the code itself and chooses the
      // coordinate type from it.
      return KxNewMCMolOfPrecision(type);
    case KxMCMolBaseType::Database:
      if (KxMCMolBase* mol = KxNewDatabaseMCMol(nullptr)) return mol;
      break;
    default:
      break;
  }
  WarnNoMCMolBaseType();
  return KxNewMCMolOfPrecision(KxMCMolBaseType::Float);
}

KxMCMolBase* KxNewMCMolBase(const KxMolBase& source, unsigned int type) {
  switch (type) {
    case KxMCMolBaseType::Float:
    case KxMCMolBaseType::Double:
    case KxMCMolBaseType::LongDouble:
    case KxMCMolBaseType::Half:
      return KxNewMCMolOfPrecision(source, type);
    case KxMCMolBaseType::Database:
      if (KxMCMolBase* mol = KxNewDatabaseMCMol(&source)) return mol;
      break;
    default:
      break;
  }
  WarnNoMCMolBaseType();
  return KxNewMCMolOfPrecision(source, KxMCMolBaseType::Float);
}

KxQMolBase* KxNewQMolBase(unsigned int type) {
  // Only one query code exists, so a wrong code costs a warning but still yields the same query
  // molecule class.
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

// CreateMolCopy lets the source decide the class held, e.g. a compact source stays compact.
KxGraphMol::KxGraphMol(const KxMolBase& source) : mol_(source.CreateMolCopy()) {}

// CreateCopy is declared on the base type and returns that, so the result is cast back to a
// molecule.
KxGraphMol::KxGraphMol(const KxGraphMol& other) : mol_(static_cast<KxMolBase*>(other.mol_->CreateCopy())) {}

KxGraphMol& KxGraphMol::operator=(const KxGraphMol& other) {
  // Without this check the molecule about to be copied would be deleted first.
  if (this == &other) return *this;
  // The copy is made before the delete, so if CreateCopy throws the holder still owns its old
  // molecule.
  KxMolBase* copy = static_cast<KxMolBase*>(other.mol_->CreateCopy());
  delete mol_;
  mol_ = copy;
  return *this;
}

KxGraphMol::~KxGraphMol() { delete mol_; }

// ---------------------------------------------------------------------------
// InChI text

bool KxParseInChIText(const char* text, KxMolBase& mol) {
  // A null text is refused here because building a std::string from a null pointer is undefined.
  if (!text) return false;
  return KxParseInChI(mol, std::string(text));
}

}  // namespace KxChem
