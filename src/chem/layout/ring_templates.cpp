/*
 * Finds and applies ready-made 2D layouts for ring-system skeletons. The lookup strips the given
 * molecule in place, one step at a time: aromaticity, charges, isotopes, then bond orders, then
 * atom classes. Each stripped form is written as canonical SMILES and searched for in the
 * byte-sorted template table. KxApplyRingTemplate then gives the matched record's coordinates to
 * the atoms in canonical order. When the record has weights and some atoms have substituents on
 * their source atoms, the molecule's matches onto itself are scored, so that substituted atoms
 * land on the heavily weighted vertices.
 */
#include "chem/layout/ring_templates.h"

#include <cstring>
#include <memory>
#include <vector>

#include "chem/molecule/query_mol.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/predicates.h"
#include "chem/perception/rings.h"
#include "chem/query/sub_search.h"
#include "chem/smiles/smiles_writer.h"
#include "system/error_handler.h"

namespace KxChem {

namespace {

constexpr unsigned kFlavourStereo = 80;  // canonical order with E/Z marks
constexpr unsigned kFlavourPlain = 64;   // canonical order only

// Clamps a negative hydrogen count to 0. For example, an atom with 5 explicit bonds gets Sat(4 -
// 5) = 0 rather than a wrapped unsigned value.
unsigned Sat(int v) { return v > 0 ? unsigned(v) : 0u; }

template <class F>
void ForAtoms(const KxMolBase& mol, F&& f) {
  // The iterator comes from the molecule, is owned here and is deleted when the walk ends.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) f(it->Current());
}

template <class F>
void ForBonds(const KxMolBase& mol, F&& f) {
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) f(it->Current());
}

// Makes the atom carbon with 4 - d hydrogens, reduced by its double bonds
// when `perDouble`.
void MakeCarbon(KxAtomBase& a, bool perDouble) {
  const int d = int(a.GetExplicitDegree());
  // Example: two ring bonds and one kept double bond give d = 2, h = 2, dbl = 1, so 1 hydrogen.
  // When the double bonds outnumber h, h is left as it is.
  unsigned h = Sat(4 - d);
  if (perDouble) {
    const unsigned dbl = KxCountDoubleBonds(a);
    if (dbl && h >= dbl) h -= dbl;
  }
  a.SetAtomicNum(6);
  a.SetImplicitHCount(h);
}

int Search(const std::string& key) { return KxFindRingTemplateIndex(key.c_str()); }

}  // namespace


// Every bond loses its aromatic flag. With `keep`, a bond that has bond stereo and whose smallest
// ring has more than 7 atoms keeps its order. The return value tells the ladder whether an E/Z try
// is worth making.
bool KxMakeRingBondsSingle(KxMolBase& mol, bool keep) {
  bool kept = false;
  ForBonds(mol, [&](KxBondBase& b) {
    b.SetAromatic(false);
    if (keep && b.HasStereoSpecified(KxBondStereoTag) && KxBondGetSmallestRingSize(b) > 7) {
      kept = true;
      return;
    }
    b.SetOrder(1);
  });
  return kept;
}

// With `keep`, elements fall into four classes: carbon, 7 for N/P/As, 8 for O/S/Se/Te, and 26 with
// no hydrogens for all others. For example, boron in B1CCCCC1 becomes [Fe]. Without `keep`, every
// atom becomes carbon. Returns true when any atom ends up as something other than carbon.
bool KxNormalizeRingAtoms(KxMolBase& mol, bool keep) {
  bool hetero = false;
  ForAtoms(mol, [&](KxAtomBase& a) {
    const int d = int(a.GetExplicitDegree());
    a.SetAromatic(false);
    a.SetFormalCharge(0);
    a.SetIsotope(0);
    unsigned h;
    unsigned element = 6;
    if (!keep) {
      h = Sat(4 - d);
    } else {
      switch (a.GetAtomicNum()) {
        case 6:
          h = Sat(4 - d);
          break;
        case 7: case 15: case 33:
          element = 7, h = Sat(3 - d);
          break;
        case 8: case 16: case 34: case 52:
          element = 8, h = Sat(2 - d);
          break;
        default:
          element = 26, h = 0;
      }
    }
    if (element != 6) hetero = true;
    a.SetAtomicNum(element);
    // Removes one hydrogen for each double bond that KxMakeRingBondsSingle kept, so that the
    // written key shows no extra hydrogens.
    const unsigned dbl = KxCountDoubleBonds(a);
    if (dbl && h >= dbl) h -= dbl;
    a.SetImplicitHCount(h);
  });
  return hetero;
}

// Each double bond turned single gives one hydrogen back to each of its ends, which undoes the
// reduction made when the atoms were normalized.
void KxSaturateRingBonds(KxMolBase& mol) {
  ForBonds(mol, [](KxBondBase& b) {
    if (b.GetOrder() != 2) return;
    b.SetOrder(1);
    for (KxAtomBase* a : {b.GetBgn(), b.GetEnd()}) a->SetImplicitHCount(a->GetImplicitHCount() + 1);
  });
}

// Returns true when an atom that is neither C nor N remains; only then can an all-carbon try still
// change the key.
bool KxCarbonizeRingNitrogens(KxMolBase& mol) {
  bool other = false;
  ForAtoms(mol, [&](KxAtomBase& a) {
    const unsigned e = a.GetAtomicNum();
    if (e == 7)
      MakeCarbon(a, true);
    else if (e != 6)
      other = true;
  });
  return other;
}

// Always returns false.
bool KxCarbonizeRingAtoms(KxMolBase& mol) {
  ForAtoms(mol, [](KxAtomBase& a) {
    if (a.GetAtomicNum() != 6) MakeCarbon(a, false);
  });
  return false;
}

int KxFindRingTemplateIndex(const char* key) {
  // Binary search; it needs the table sorted by strcmp. Trace with 5 records and the key at record
  // 3: mid 2 compares greater, so low = 3; mid 3 matches and 3 is returned.
  int low = 0, high = int(kKxRingTemplateCount) - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = std::strcmp(key, kKxRingTemplates[mid].key);
    if (c == 0) return mid;
    if (c < 0)
      high = mid - 1;
    else
      low = mid + 1;
  }
  return -1;
}

int KxWalkRingTemplateLadder(KxMolBase& mol, std::string& key, const KxRingKeyVisitor& visit) {
  const bool stereo = KxMakeRingBondsSingle(mol, true);
  // The bond pass runs first so that the atom pass can count the double bonds it kept.
  bool hetero = KxNormalizeRingAtoms(mol, true);
  // Every index found is accepted, the first record included: its key is
  // an E/Z key, so only the E/Z try can reach it.
  if (stereo) {
    // Before the single E/Z try, heteroatoms are turned into carbon, then any remaining atoms.
    // hetero then ends false, so if the plain try that follows fails, the ladder stops there.
    if (hetero) {
      hetero = KxCarbonizeRingNitrogens(mol);
      if (hetero) {
        KxCarbonizeRingAtoms(mol);
        hetero = false;
      }
    }
    {
      // The lowered error level holds only while the E/Z key is written.
      KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
      KxGenerateSmiles(key, mol, kFlavourStereo);
    }
    const int i = visit(key, mol);
    if (i >= 0) return i;
    // Once the E/Z key has failed, the kept double bonds become single, so the plain key is
    // written from a stereo-free skeleton.
    KxSaturateRingBonds(mol);
  }
  KxGenerateSmiles(key, mol, kFlavourPlain);
  int i = visit(key, mol);
  // The ladder stops at the first index found, or when no heteroatom is left to simplify.
  if (i >= 0 || !hetero) return i;
  const bool other = KxCarbonizeRingNitrogens(mol);
  KxGenerateSmiles(key, mol, kFlavourPlain);
  i = visit(key, mol);
  if (i >= 0 || !other) return i;
  KxCarbonizeRingAtoms(mol);
  KxGenerateSmiles(key, mol, kFlavourPlain);
  return visit(key, mol);
}

int KxLookupRingTemplate(KxMolBase& mol, std::string& key) {
  return KxWalkRingTemplateLadder(mol, key, [](const std::string& k, const KxMolBase&) { return Search(k); });
}

void KxApplyRingTemplate(KxMolBase& mol, int index, KxAtomBase* const* sources, uint32_t sourceCount) {
  // An index outside the table leaves the molecule untouched.
  if (index < 0 || uint32_t(index) >= kKxRingTemplateCount) return;
  // Canonical order is what makes atom k take the template pair X[2k], X[2k+1].
  KxCanonicalOrderAtoms(mol);
  const KxRingTemplateRecord& rec = kKxRingTemplates[index];
  const float* X = kKxRingTemplateCoords + rec.firstCoord;
  const unsigned n = mol.NumAtoms();
  // Checks in 64-bit arithmetic that the record's 2n floats lie inside the coordinate table.
  if (rec.firstCoord + 2ull * n > kKxRingTemplateCoordCount) return;
  std::vector<KxAtomBase*> atoms;
  atoms.reserve(n);
  ForAtoms(mol, [&](KxAtomBase& a) { atoms.push_back(&a); });
  // The number of substituents the copy atom lacks compared with its source atom: the source's
  // degree minus the copy's degree. It is 0 when the map index is outside `sources` or points to
  // null.
  auto extra = [&](const KxAtomBase& a) {
    const uint32_t m = a.GetMapIdx();
    const KxAtomBase* s = m < sourceCount ? sources[m] : nullptr;
    return s ? int(s->GetExplicitDegree()) - int(a.GetExplicitDegree()) : 0;
  };
  bool substituted = false;
  for (KxAtomBase* a : atoms) substituted |= extra(*a) > 0;
  // Placement falls back to plain canonical order when there are no weights, no substituted atom,
  // or the weights would run past the table.
  if (rec.firstWeight < 0 || !substituted ||
      uint32_t(rec.firstWeight) + n > kKxRingTemplateWeightCount) {
    for (unsigned k = 0; k < n; ++k) {
      const float xyz[3] = {X[2 * k], X[2 * k + 1], 0.0f};
      mol.SetCoords(atoms[k], xyz);
    }
    return;
  }
  const int8_t* W = kKxRingTemplateWeights + rec.firstWeight;
  KxQMolHolder query;
  KxMakeQMolFromMol(query, mol, 1);
  query->BuildExpressions(576, 0);
  KxSubSearch search(*query);
  // Pattern atoms by their place in the canonical order.
  const KxQMolBase& pattern = search.GetPattern();
  // Maps each pattern atom index to the order in which the pattern is walked. Slots for unused
  // indices stay 0.
  std::vector<uint32_t> place(pattern.GetMaxAtomIdx(), 0);
  {
    uint32_t k = 0;
    ForAtoms(pattern, [&](KxAtomBase& a) { place[a.GetIdx()] = k++; });
  }
  // Every match of the molecule onto itself is a different placement of the same skeleton on the
  // template.
  std::unique_ptr<KxIterBase<KxMatchBase>> matches(search.Match(mol, false));
  bool applied = false;
  long best = 0;
  for (; matches->IsValid(); matches->Next()) {
    const KxMatchBase& m = matches->Current();
    long score = 0;
    std::vector<std::pair<KxAtomBase*, uint32_t>> pairs;
    std::unique_ptr<KxIterBase<KxMatchPair<KxAtomBase>>> it(m.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      const KxMatchPair<KxAtomBase>& p = it->Current();
      const uint32_t pi = place[p.pattern->GetIdx()];
      if (pi >= n) continue;
      pairs.emplace_back(p.target, pi);
      // The low bit of a weight is a flag, and the remaining bits are the score. A weight of -1
      // gives w = -2 and flag 1. With the hexagon weights {0, 2, 2, 4, 6, 0}, toluene's
      // substituted ring atom scores 6 at place 4.
      const int w = int(int8_t(W[pi] & ~1));
      const int e = extra(*p.target);
      if (w != 0 && e > 0) score += long(w) * e;
    }
    // The first match is always taken. A later one replaces it only with a strictly higher score,
    // so the first of several equal scores wins.
    if (applied && score <= best) continue;
    applied = true;
    best = score;
    // Coordinates and flags are rewritten at each improvement, so the last write is the best
    // match's.
    for (const auto& [t, pi] : pairs) {
      const float xyz[3] = {X[2 * pi], X[2 * pi + 1], 0.0f};
      mol.SetCoords(t, xyz);
      t->SetIntType(unsigned(W[pi] & 1));
    }
  }
}

}  // namespace KxChem
