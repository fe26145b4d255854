#pragma once
// Molecule factories: the one place where implementation type codes become
// classes. Code outside the molecule model asks for a molecule by code,
// empty or as a copy of a molecule of any class, and gets the abstract
// class back:
//
//   KxMolBase* mol = KxNewMolBase(KxMolBaseType::Graph);
//   ...
//   delete mol;
//
// A code outside its set is not an error: the factory warns with the text
// of its set ("nonexistent KxMolBase type requested" and the like) and makes
// the first type of the set. Every result is a new object owned by the
// caller, deleted through the abstract class.
#include <cstdint>
#include <string>

#include "chem/molecule/mol_base.h"
#include "system/type_hash.h"

namespace KxChem {

// Codes of KxNewMolBase.
namespace KxMolBaseType {
inline constexpr unsigned int Graph = 1;     // graph molecule
inline constexpr unsigned int Database = 2;  // database molecule
inline constexpr unsigned int Compact = 3;   // compact molecule
}  // namespace KxMolBaseType

// Codes of KxNewMCMolBase.
namespace KxMCMolBaseType {
inline constexpr unsigned int Float = 1;
inline constexpr unsigned int Double = 2;
inline constexpr unsigned int LongDouble = 3;
inline constexpr unsigned int Half = 4;
inline constexpr unsigned int Database = 5;  // float conformers
}  // namespace KxMCMolBaseType

// Codes of KxNewQMolBase.
namespace KxQMolBaseType {
inline constexpr unsigned int Query = 1;
}  // namespace KxQMolBaseType

// A new empty molecule of `type`. Codes whose class the toolkit does not
// carry warn "nonexistent KxMolBase type requested" and give a graph
// molecule.
KxMolBase* KxNewMolBase(unsigned int type);
// A new molecule of `type` holding a copy of `source` (any molecule class):
// its generic data, graph, coordinates, perceived flags and groups. Unknown
// codes warn as above and give a graph molecule copy.
KxMolBase* KxNewMolBase(const KxMolBase& source, unsigned int type);

// A new empty multi-conformer molecule (codes 1-4: float, double, long
// double, half coordinates; 5 database). Other codes warn "nonexistent
// KxMCMolBase type requested" and make the float kind.
KxMCMolBase* KxNewMCMolBase(unsigned int type);
// The same, constructed from `source` (any molecule class).
KxMCMolBase* KxNewMCMolBase(const KxMolBase& source, unsigned int type);

// The database molecule (KxMolBase code 2) and database multi-conformer
// molecule (KxMCMolBase code 5), empty for a null `source`, else copied
// from it. They keep their contents as binary records, a layer above the
// molecule model, which defines these; null when that layer is not part of
// the library (the factories then warn as for an unknown code).
KxMolBase* KxNewDatabaseMol(const KxMolBase* source);
KxMCMolBase* KxNewDatabaseMCMol(const KxMolBase* source);

// A new query molecule, empty or built from `source`. Codes other than 1
// warn "nonexistent KxQMolBase type requested" and make it all the same.
KxQMolBase* KxNewQMolBase(unsigned int type);
KxQMolBase* KxNewQMolBase(const KxMolBase& source, unsigned int type);

// The value class of a single-conformer molecule: owns exactly one molecule
// of any class (graph, database, compact, or whatever the source's
// CreateMolCopy makes), never none. Usable as a generic-data value.
class KxGraphMol {
 public:
  // Holds KxNewMolBase(type): an unknown code warns and holds a graph
  // molecule.
  explicit KxGraphMol(unsigned int type = KxMolBaseType::Graph);
  // Holds source.CreateMolCopy(): a graph molecule for graph,
  // multi-conformer (active conformer's coordinates), conformer and query
  // sources; the source's own class for database and compact ones.
  explicit KxGraphMol(const KxMolBase& source);
  // Holds a copy (CreateCopy) of the other holder's molecule.
  KxGraphMol(const KxGraphMol& other);
  // Self-assignment keeps the molecule. Otherwise the copy is made first,
  // then the molecule held so far is deleted: pointers into it become
  // invalid.
  KxGraphMol& operator=(const KxGraphMol& other);
  ~KxGraphMol();

  KxMolBase& Get() { return *mol_; }
  const KxMolBase& Get() const { return *mol_; }
  KxMolBase* operator->() { return mol_; }
  const KxMolBase* operator->() const { return mol_; }
  KxMolBase& operator*() { return *mol_; }
  const KxMolBase& operator*() const { return *mol_; }
  operator KxMolBase&() { return *mol_; }
  operator const KxMolBase&() const { return *mol_; }

 private:
  KxMolBase* mol_;
};

// Builds `mol` from an InChI text (chem/inchi/inchi.h); warns and returns
// false on failure.
bool KxParseInChI(KxMolBase& mol, const std::string& text);

// The InChI line reader's entry: KxParseInChI of the zero-terminated text
// (false for a null text).
bool KxParseInChIText(const char* text, KxMolBase& mol);

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::KxGraphMol> : KxSystem::KxTypeHashIs<KxSystem::KxTypeHashes::GraphMol> {};
