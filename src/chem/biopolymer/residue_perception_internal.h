#pragma once
// Shared by the passes of residue perception: the per-atom work records and a
// flat copy of the connection table, so that every pass looks roles, names,
// chains and neighbours up by atom index without virtual calls. Nothing here
// recurses on the molecule graph: walks and floods keep explicit stacks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "chem/biopolymer/residue_patterns.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// The scratch state of one atom during perception.
struct KxResidueWorkRecord {
  uint32_t roles = 0;       // candidate backbone roles; peptide or nucleotide meaning by pass
  uint32_t pdbIndex = 0;    // KxPDBAtomIndex given by perception; 0 = not named
  int32_t residueNumber = 0;  // 0 = in no residue; -1 = N-terminal cap not yet numbered
  char residueName[4] = {'U', 'N', 'K', 0};
  char atomName[5] = {0, 0, 0, 0, 0};
  uint8_t atomicNum = 0;
  uint8_t chain = 0;        // chain letter; 0 = none yet

  void SetResidueName(const char* name) {
    std::memcpy(residueName, name, 3);
    residueName[3] = 0;
  }
};

namespace residue_perception_internal {

struct Nbr {
  uint32_t idx;
  uint32_t order;
};

// One call's view of the molecule. Atom indices below GetMaxAtomIdx that no
// atom holds have no neighbours and are never visited.
class ResidueWork {
 public:
  explicit ResidueWork(KxMolBase& mol);

  KxMolBase& mol;
  std::vector<KxAtomBase*> atoms;    // molecule order
  std::vector<KxAtomBase*> byIdx;    // by atom index; null where none
  std::vector<KxResidueWorkRecord> rec;
  std::vector<uint8_t> heavy;        // KxCountHeavyConnections by atom index
  char chainLetter = 'A';

  // Neighbours of atom index i over its live bonds, in bond order (all bond
  // orders, hydrogens included).
  const Nbr* NbrBegin(uint32_t i) const { return nbrs_.data() + start_[i]; }
  const Nbr* NbrEnd(uint32_t i) const { return nbrs_.data() + start_[i + 1]; }
  uint32_t Degree(uint32_t i) const { return start_[i + 1] - start_[i]; }
  bool IsHydrogen(uint32_t i) const { return rec[i].atomicNum == 1; }
  // Every neighbour entry has a slot of its own, 0 .. NbrSlots() - 1; the
  // two ends of a bond have two.
  size_t NbrSlots() const { return nbrs_.size(); }
  size_t Slot(const Nbr* n) const { return static_cast<size_t>(n - nbrs_.data()); }

  // The letter after `c`: A-Z, then a-z, then 0-9, then A again, so that no
  // two of the first 62 chains share a letter.
  static char NextChainLetter(char c);
  void AdvanceChain() { chainLetter = NextChainLetter(chainLetter); }

 private:
  std::vector<uint32_t> start_;
  std::vector<Nbr> nbrs_;
};

// Flood from atom `start`: every reached atom without a chain takes the
// number, chain and name; atoms with a chain stop the flood. Depth first
// over an explicit stack.
void KxFloodWorkResidue(ResidueWork& w, uint32_t start, int32_t number, uint8_t chain, const char* name);

// Backbone passes.
void KxInitPeptideRoles(ResidueWork& w);
void KxInitNucleotideRoles(ResidueWork& w);
// Relaxes every atom's roles with the peptide (nucleotide) rule table until
// nothing changes.
void KxRelaxPeptideRoles(ResidueWork& w);
void KxRelaxNucleotideRoles(ResidueWork& w);
void KxWalkPeptideChains(ResidueWork& w);
void KxWalkNucleotideChains(ResidueWork& w);
void KxNumberNTerminalCaps(ResidueWork& w);

// Pattern passes.
// The residue code accepted from `start`, 0 for none; the atoms it named are
// appended to `named` when given.
uint32_t KxMatchResiduePattern(ResidueWork& w, uint32_t start, const KxPatternProgram& program,
                               std::vector<uint32_t>* named = nullptr);
void KxNameSideChains(ResidueWork& w);
// Takes the names back from the amino acids (and their caps) whose named
// atoms are not their template's: elements, bonds and their orders, and
// single bonds to the atoms outside. Their atoms are then unrecognised, as
// if never named.
void KxDropResiduesUnlikeTheirTemplates(ResidueWork& w);
// Gives the names of twin atoms (a carboxyl's two oxygens, an arginine's
// NH1 and NH2) by their bonds: the name that stands for the double bond
// goes to the atom that has it.
void KxNameTwinsByTheirBonds(ResidueWork& w);
void KxNameNucleotideBases(ResidueWork& w);

// Ligands, ions and water.
void KxNameLigandsIonsAndWater(ResidueWork& w);

}  // namespace residue_perception_internal
}  // namespace KxChem
