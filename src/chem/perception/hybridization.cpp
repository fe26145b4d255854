/*
 * Assigns each atom a hybridisation code from rules keyed on element group, formal charge, valence
 * and degree. KxGetHybridization screens an atom in a fixed order: low valence, then the aromatic
 * flag, then the element range, then high degree. It then dispatches to one per-group helper, and
 * nitrogen-group atoms also ask KxHasConjugatedNeighbours to tell planar centres from pyramidal
 * ones. KxAssignHybridization perceives aromaticity first when needed, since the aromatic flag
 * overrides every later rule, and then stores each atom's code.
 */
#include "chem/perception/hybridization.h"

#include <memory>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/aromaticity.h"

namespace KxChem {
namespace {

using HybCode = unsigned int;

bool HybInRange(unsigned int z, unsigned int lo, unsigned int hi) { return z >= lo && z <= hi; }

bool HybCarbonGroup(unsigned int z) { return z == 6 || z == 14 || z == 32 || z == 50 || z == 82; }
bool HybNitrogenGroup(unsigned int z) { return z == 7 || z == 15 || z == 33 || z == 51 || z == 83; }
bool HybSulfurGroup(unsigned int z) { return z == 16 || z == 34 || z == 52 || z == 84; }
bool HybHalogen(unsigned int z) { return z == 17 || z == 35 || z == 53 || z == 85; }

// deg 1, 2 and 3 give a, b and c; other degrees 0.
HybCode HybByDegree(unsigned int deg, HybCode a, HybCode b, HybCode c) { return deg == 1 ? a : deg == 2 ? b : deg == 3 ? c : 0; }

HybCode CarbonGroupHyb(int chg, unsigned int val, unsigned int deg) {
  if (chg == -1 && val == 3) return HybByDegree(deg, 1, 2, 3);
  // A neutral carbon-group atom of valence 3 or 4 is SP at degree 2 and SP2 at degree 3. An ethyne
  // carbon, with one C and one H neighbour and valence 4, is SP.
  if (chg == 0 && (val == 3 || val == 4)) return HybByDegree(deg, 0, 1, 2);
  if (chg == 0 && val == 5) return HybByDegree(deg, 0, 0, 2);
  if (chg == 1 && val == 3) return HybByDegree(deg, 0, 1, 2);
  return 0;
}

HybCode NitrogenGroupHyb(const KxAtomBase& atom, int chg, unsigned int val, unsigned int deg) {
  if (chg == -1 && val == 2) {
    if (deg == 1) return 2;
    // An anion of valence 2 with two neighbours is SP2 when conjugated, as in C=C[N-]C=C, and SP3
    // otherwise, as in C[N-]C.
    if (deg == 2) return KxHasConjugatedNeighbours(atom) ? 2 : 3;
    return 0;
  }
  if (chg == 0 && val == 3) {
    // Formamide's N is SP2 because its carbon is double-bonded to O. Aniline's N stays SP3 with
    // one aromatic contact, while diphenylamine's N, with two, is SP2.
    if (deg == 3) return KxHasConjugatedNeighbours(atom) ? 2 : 3;
    return HybByDegree(deg, 1, 2, 0);
  }
  if ((chg == 0 && (val == 4 || val == 5)) || (chg == 1 && val == 4)) return HybByDegree(deg, 0, 1, 2);
  return 0;
}

HybCode OxygenHyb(int chg, unsigned int val, unsigned int deg) {
  if (chg == 0 && val == 2) return HybByDegree(deg, 2, 3, 0);
  if (chg == 0 && val == 3) return HybByDegree(deg, 1, 2, 3);
  if (chg == 0 && val == 4) return HybByDegree(deg, 0, 1, 2);
  if (chg == 1 && val == 3) return HybByDegree(deg, 1, 2, 3);
  return 0;
}

HybCode SulfurGroupHyb(int chg, unsigned int val, unsigned int deg) {
  if (chg == 0) {
    // A neutral terminal atom of valence 2 is SP2, as in a thione. Neutral atoms with two or three
    // neighbours are SP3 whatever their valence, as in a sulfoxide.
    if (deg == 1) return val == 2 ? 2 : 0;
    return deg == 2 || deg == 3 ? 3 : 0;
  }
  if (chg == 1 && val == 3) return HybByDegree(deg, 1, 2, 3);
  if (chg == 1 && val == 5) return 3;
  if (chg == 2 && val == 3) return 2;
  if (chg == 2 && (val == 4 || val == 5)) return 3;
  return 0;
}

HybCode HalogenHyb(int chg, unsigned int val) {
  if (chg == -1 && val == 2) return KxHybridization::Hypervalent1;
  if (chg == 0 && (val == 3 || val == 5)) return KxHybridization::Hypervalent1;
  if (chg == 0 && val == 7) return KxHybridization::Hypervalent2;
  if (chg == 1 && val == 2) return 3;
  return 0;
}

}  // namespace

bool KxAssignHybridization(KxMolBase& mol) {
  // Returning here leaves every stored code as it is, including ones changed since the last
  // assignment.
  if (mol.HasPerceived(KxPerceived::Hybridization)) return true;
  // Aromaticity is perceived only when not yet done, so a model already in force is kept.
  if (!mol.HasPerceived(KxPerceived::Aromaticity)) KxAssignAromaticFlags(mol, KxAroModel::Quorvel, true, 0, false);
  mol.SetPerceived(KxPerceived::Hybridization, true);
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) it->CurrentPtr()->SetHyb(KxGetHybridization(it->Current()));
  return true;
}

unsigned int KxGetHybridization(const KxAtomBase& atom) {
  const unsigned int val = atom.GetValence();
  // Valence below 2 gives no code, as for fluorine in CF, an alkoxide oxygen or a singly bonded
  // iodide.
  if (val < 2) return 0;
  // Aromatic atoms of any element are SP2, before the element screen runs.
  if (atom.IsAromatic()) return KxHybridization::SP2;
  const unsigned int z = atom.GetAtomicNum();
  // Only atomic numbers up to 20 and the ranges 31–38, 49–56 and 81–88 pass. Iron therefore gets 0
  // here, before the degree rule could make it SP3.
  if (z > 20 && !HybInRange(z, 31, 38) && !HybInRange(z, 49, 56) && !HybInRange(z, 81, 88)) return 0;
  const unsigned int deg = atom.GetDegree();
  // Four or more neighbours mean SP3 for every element that passed, halogens excepted, whose codes
  // depend on valence. C[Na](C)(C)C therefore gives SP3.
  if (deg >= 4 && !HybHalogen(z)) return KxHybridization::SP3;
  const int chg = atom.GetFormalCharge();
  if (z == 5) {
    if (chg == 1 && val == 2) return 1;
    if (chg == 0 && val == 3) return 2;
    return val == 4 ? 3 : 0;
  }
  if (HybCarbonGroup(z)) return CarbonGroupHyb(chg, val, deg);
  if (HybNitrogenGroup(z)) return NitrogenGroupHyb(atom, chg, val, deg);
  if (z == 8) return OxygenHyb(chg, val, deg);
  if (HybSulfurGroup(z)) return SulfurGroupHyb(chg, val, deg);
  if (HybHalogen(z)) return HalogenHyb(chg, val);
  return 0;
}

bool KxHasConjugatedNeighbours(const KxAtomBase& atom) {
  unsigned int n = 0;
  bool planar = false;
  KxForEachLiveBond(atom, [&](const KxBondBase* bond) {
    // Once the atom is known to be planar, the remaining bonds are passed over.
    if (planar) return;
    const KxAtomBase* y = bond->GetNbr(&atom);
    if (!y) return;
    // A neighbouring carbocation of valence 3 decides at once, before the element test that
    // follows.
    if (y->GetAtomicNum() == 6 && y->GetFormalCharge() == 1 && y->GetValence() == 3) {
      planar = true;
      return;
    }
    // Neighbours heavier than oxygen add no contact.
    if (y->GetAtomicNum() > 8) return;
    if (!y->IsAromatic()) {
      KxForEachLiveBond(*y, [&](const KxBondBase* other) {
        // Any multiple bond from y, other than the shared bond, that leads to N, O or S makes the
        // atom planar, as formamide's carbonyl does.
        if (planar || other == bond || other->GetOrder() <= 1) return;
        const KxAtomBase* z = other->GetNbr(y);
        const unsigned int zn = z ? z->GetAtomicNum() : 0;
        if (zn == 7 || zn == 8 || zn == 16) planar = true;
      });
      if (planar) return;
      // Otherwise each multiple bond of y besides the shared one adds one contact, so a single
      // neighbour with two such bonds reaches n = 2 alone.
      KxForEachLiveBond(*y, [&](const KxBondBase* other) {
        if (other != bond && other->GetOrder() > 1) ++n;
      });
      return;
    }
    // An aromatic neighbour counts as one contact. Its own neighbours are then checked for a
    // nitrogen cation.
    ++n;
    KxForEachLiveBond(*y, [&](const KxBondBase* other) {
      const KxAtomBase* z = other->GetNbr(y);
      if (z && z->GetAtomicNum() == 7 && z->GetFormalCharge() == 1) planar = true;
    });
  });
  // Two or more contacts, for example two phenyl rings on one nitrogen, also count as planar.
  return planar || n > 1;
}

}  // namespace KxChem
