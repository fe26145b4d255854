#pragma once
// The live atoms and bonds of a molecule of any class, in iteration order,
// as one vector. A graph molecule's item vectors are copied as they stand
// (filtered only while deleted items wait for Sweep); other classes are
// walked through their iterators. Perception steps and copies take these
// lists several times per structure: the iterator costs an allocation and
// three virtual calls per item.
#include <vector>

#include "chem/molecule/mol_base.h"

namespace KxChem {

class KxMolStorage;

// The storage of a graph molecule, whose item vectors hold the molecule's
// atoms and bonds in iteration order (deleted items included until Sweep);
// null for a molecule of another class.
const KxMolStorage* KxGraphStorageOf(const KxMolBase& mol);

std::vector<KxAtomBase*> KxListLiveAtoms(const KxMolBase& mol);
std::vector<KxBondBase*> KxListLiveBonds(const KxMolBase& mol);

}  // namespace KxChem
