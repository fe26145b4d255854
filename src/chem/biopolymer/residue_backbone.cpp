// Backbone recognition: candidate roles from element and heavy connections,
// their relaxation against the neighbours' roles, the chain walks that name
// backbone atoms and number residues, and the peptide end caps.
#include <algorithm>
#include <array>
#include <memory>
#include <cstring>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/biopolymer/residue_perception_internal.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/geometry.h"

namespace KxChem {
namespace residue_perception_internal {

namespace {

// The role bit, then up to four neighbour constraints: c > 0 is met by a
// neighbour whose roles intersect c, c <= 0 by one of atomic number -c (or 0).
using KxRoleRule = std::array<int32_t, 5>;

// Each row keeps its role bit on an atom only if the atom's first k constraints, for its k heavy
// neighbours, can be matched one to one. A zero entry is met only by a neighbour of atomic number
// 0, so a row whose later entries are zero also bounds the number of real heavy neighbours. For
// {0x40, 0x1, 0, 0, 0}, an atom with one heavy neighbour needs that neighbour to have role 0x1,
// while an atom with two needs the second neighbour to have atomic number 0.
constexpr KxRoleRule kPeptideRoleRules[] = {
    {0x1, 0x70, 0x100, 0, 0},     {0x2, 0x30, 0, 0, 0},          {0x4, 0x10, 0x100, -6, 0},
    {0x8, 0x10, -6, 0, 0},        {0x10, 0xF, 0x700, -6, 0},     {0x20, 0x3, 0x700, 0, 0},
    {0x40, 0x1, 0, 0, 0},         {0x80, 0x100, 0, 0, 0},        {0x100, 0x30, 0x1000, 0x85, 0},
    {0x200, 0x30, 0x1000, 0, 0},  {0x400, 0x30, 0x1000, 0x2000, 0}, {0x1000, 0x700, 0, 0, 0},
    {0x2000, 0x400, 0, 0, 0},
};

// Read exactly like the peptide rows, applied by KxRelaxNucleotideRoles after
// KxInitNucleotideRoles.
constexpr KxRoleRule kNucleotideRoleRules[] = {
    {0x1, 0x4, 0x4, 0x8, 0x200},      {0x2, 0x4, 0x4, 0x8, 0},        {0x4, 0x8003, 0, 0, 0},
    {0x8, 0x20, 0x8003, 0, 0},        {0x10, 0x20, 0, 0, 0},          {0x20, 0x18, 0x40, 0, 0},
    {0x40, 0x20, 0x80, 0x100, 0},     {0x80, 0x40, 0x44000, 0, 0},    {0x100, 0x40, 0x600, 0x1800, 0},
    {0x200, 0x100, 0x1, 0, 0},        {0x400, 0x100, 0, 0, 0},        {0x800, 0x100, 0x44000, 0x12000, 0},
    {0x1000, 0x100, 0x4000, 0, 0},    {0x2000, 0x800, 0, 0, 0},       {0x4000, 0x80, 0x1800, -7, 0},
    {0x8000, 0x4, 0x4, 0x4, 0x8},     {0x10000, 0x800, 0x20000, 0, 0}, {0x20000, 0x10000, 0, 0, 0},
    {0x40000, 0x80, 0x1800, -6, 0},
};

bool Meets(int32_t c, const KxResidueWorkRecord& nbr) {
  if (c > 0) return (nbr.roles & static_cast<uint32_t>(c)) != 0;
  // A constraint of -6 is met by a neighbour with atomic number 6 or by one with atomic number 0;
  // a constraint of 0 is met only by atomic number 0.
  return nbr.atomicNum == static_cast<uint32_t>(-c) || nbr.atomicNum == 0;
}

// A one-to-one assignment of constraints 1..k to the k neighbours under which
// every constraint is met; k is at most 4, so all orders are tried.
bool KxMatchNeighbourRoles(const KxRoleRule& rule, const KxResidueWorkRecord* const* nbrs, unsigned k) {
  // perm starts sorted, so next_permutation over its first k entries steps through all k! orders
  // (at most 24) before it returns false.
  std::array<unsigned, 4> perm = {0, 1, 2, 3};
  bool ok[4][4];
  for (unsigned c = 0; c < k; ++c)
    for (unsigned n = 0; n < k; ++n) ok[c][n] = Meets(rule[c + 1], *nbrs[n]);
  do {
    bool all = true;
    for (unsigned c = 0; c < k && all; ++c) all = ok[c][perm[c]];
    if (all) return true;
  } while (std::next_permutation(perm.begin(), perm.begin() + k));
  return false;
}

// Applies the rules to one atom; the neighbours to recheck go to `changed`.
bool KxRelaxResidueRoles(ResidueWork& w, uint32_t i, const KxRoleRule* rules, size_t ruleCount,
                         std::vector<uint32_t>& todo) {
  KxResidueWorkRecord& r = w.rec[i];
  // An atom with no roles left has nothing to lose, and its neighbours are not queued.
  if (r.roles == 0) return false;
  const KxResidueWorkRecord* nbrs[4];
  uint32_t nbrIdx[4];
  unsigned k = 0;
  for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n) {
    // A fifth neighbour after four heavy ones: no backbone role fits, and the
    // atom stays as it is.
    if (k == 4) return false;
    if (w.IsHydrogen(n->idx)) continue;
    nbrIdx[k] = n->idx;
    nbrs[k++] = &w.rec[n->idx];
  }
  if (ruleCount == 0) return false;
  uint32_t mask = r.roles;
  for (size_t j = 0; j < ruleCount; ++j) {
    const KxRoleRule& rule = rules[j];
    const uint32_t bit = static_cast<uint32_t>(rule[0]);
    if (!(mask & bit)) continue;
    // An atom with no heavy neighbours keeps every bit, because with k = 0 no constraint is
    // tested.
    if (k != 0 && !KxMatchNeighbourRoles(rule, nbrs, k)) mask &= ~bit;
  }
  if (mask == r.roles) return false;
  r.roles = mask;
  // Only heavy neighbours are queued, since hydrogens never carry roles that a rule reads.
  for (unsigned j = 0; j < k; ++j) todo.push_back(nbrIdx[j]);
  return true;
}

// Roles only ever lose bits and a removal stays justified as the neighbours
// lose theirs, so a work list reaches the same fixed point as repeated sweeps
// with recursive propagation, without recursion.
void Relax(ResidueWork& w, const KxRoleRule* rules, size_t ruleCount) {
  // Each atom is visited once by the outer loop, and each change is followed at once through the
  // LIFO work list until nothing more changes.
  std::vector<uint32_t> todo;
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    todo.clear();
    if (!KxRelaxResidueRoles(w, i, rules, ruleCount, todo)) continue;
    while (!todo.empty()) {
      const uint32_t j = todo.back();
      todo.pop_back();
      KxRelaxResidueRoles(w, j, rules, ruleCount, todo);
    }
  }
}

bool HasNitrogenNbr(const ResidueWork& w, uint32_t i) {
  for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n)
    if (w.rec[n->idx].atomicNum == 7) return true;
  return false;
}

struct WalkEntry {
  uint32_t idx;
  uint32_t pdbIndex;
  int32_t number;
};

// Names the popped atom; false when it was named already.
bool NameFromEntry(ResidueWork& w, const WalkEntry& e) {
  KxResidueWorkRecord& r = w.rec[e.idx];
  // A nonzero pdbIndex marks an atom as named, so the first entry popped for an atom wins and
  // later pushes of it are dropped here.
  if (r.pdbIndex != 0) return false;
  const char* name = KxGetPDBAtomName(e.pdbIndex);
  std::memcpy(r.atomName, name, 4);
  r.atomName[4] = 0;
  r.pdbIndex = e.pdbIndex;
  r.residueNumber = e.number;
  // The chain comes from the work's current chainLetter; callers call AdvanceChain only after the
  // whole walk.
  r.chain = static_cast<uint8_t>(w.chainLetter);
  return true;
}

// The neighbour of `cand` the tie-break measures against: its first one other
// than the alpha carbon.
const Nbr* OtherNbr(const ResidueWork& w, uint32_t cand, uint32_t alpha) {
  // Neighbours are in bond order and include hydrogens, so this can return a hydrogen.
  for (const Nbr* n = w.NbrBegin(cand); n != w.NbrEnd(cand); ++n)
    if (n->idx != alpha) return n;
  return nullptr;
}

// Between two C-terminal candidates with one oxygen (a real carbonyl and, say,
// a serine CB): fewer explicit hydrogens, then the shorter bond to the other
// neighbour, then its higher order, then the lower index.
uint32_t PickTerminalCarbon(const ResidueWork& w, uint32_t alpha, uint32_t first, uint32_t last) {
  const unsigned h1 = w.byIdx[first]->GetExplicitHCount(), h2 = w.byIdx[last]->GetExplicitHCount();
  // Example: one explicit hydrogen on first against two on last picks first, and no distance is
  // measured.
  if (h1 != h2) return h1 < h2 ? first : last;
  const Nbr* n1 = OtherNbr(w, first, alpha);
  const Nbr* n2 = OtherNbr(w, last, alpha);
  // A candidate without another neighbour counts as distance 0, so it wins the next test unless
  // the other one also has none.
  const double d1 = n1 ? KxGetDistance2(w.mol, w.byIdx[first], w.byIdx[n1->idx]) : 0.0;
  const double d2 = n2 ? KxGetDistance2(w.mol, w.byIdx[last], w.byIdx[n2->idx]) : 0.0;
  if (d1 != d2) return d1 < d2 ? first : last;
  const uint32_t o1 = n1 ? n1->order : 0, o2 = n2 ? n2->order : 0;
  if (o1 != o2) return o1 > o2 ? first : last;
  // With everything else equal, the lower atom index wins, whichever argument it came in as.
  return last < first ? last : first;
}

void WalkPeptideBackbone(ResidueWork& w, uint32_t start) {
  // Depth-first with an explicit stack; the start atom takes pdbIndex 1 and residue number 1.
  std::vector<WalkEntry> stack{{start, 1, 1}};
  while (!stack.empty()) {
    const WalkEntry e = stack.back();
    stack.pop_back();
    if (!NameFromEntry(w, e)) continue;
    const uint32_t i = e.idx;
    // From pdbIndex 1, only the first neighbour in bond order whose roles meet 0x30 is followed,
    // and it keeps the same residue number.
    if (e.pdbIndex == 1) {
      for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n)
        if (w.rec[n->idx].roles & 0x30) {
          stack.push_back({n->idx, 2, e.number});
          break;
        }
    } else if (e.pdbIndex == 2) {
      // UINT32_MAX means "not seen"; for role 0x200 both the first and last neighbours are kept,
      // so the tie-break sees the two ends when there are two or more.
      uint32_t with100 = UINT32_MAX, with400 = UINT32_MAX, first200 = UINT32_MAX, last200 = UINT32_MAX;
      unsigned n200 = 0;
      for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n) {
        const uint32_t roles = w.rec[n->idx].roles;
        if ((roles & 0x100) && with100 == UINT32_MAX) with100 = n->idx;
        if ((roles & 0x400) && with400 == UINT32_MAX) with400 = n->idx;
        if (roles & 0x200) {
          if (first200 == UINT32_MAX) first200 = n->idx;
          last200 = n->idx;
          ++n200;
        }
      }
      // Priority: a neighbour with 0x100, then one with 0x400, then a single 0x200 neighbour, then
      // the tie-break between the first and last 0x200 neighbours.
      uint32_t carbonyl = with100 != UINT32_MAX ? with100 : with400;
      if (carbonyl == UINT32_MAX && n200 != 0)
        carbonyl = n200 == 1 ? first200 : PickTerminalCarbon(w, i, first200, last200);
      if (carbonyl != UINT32_MAX) stack.push_back({carbonyl, 3, e.number});
    } else if (e.pdbIndex == 3) {
      bool oxygenSeen = false;
      for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n) {
        const uint32_t roles = w.rec[n->idx].roles;
        if (roles & 0x3000) {
          // The first 0x3000 neighbour gets index 4 and each later one gets 44.
          stack.push_back({n->idx, oxygenSeen ? 44u : 4u, e.number});
          oxygenSeen = true;
        } else if (roles & 0xF) {
          // A neighbour with any role in 0xF starts the next residue with pdbIndex 1 and number +
          // 1, which is how the walk moves along the chain.
          stack.push_back({n->idx, 1, e.number + 1});
        }
      }
    }
  }
}

void SetCapAtom(ResidueWork& w, uint32_t i, uint32_t pdbIndex, const char* residue, int32_t number,
                uint8_t chain) {
  KxResidueWorkRecord& r = w.rec[i];
  // Unlike NameFromEntry, the name is written whether or not the atom was already named, and the
  // residue name is set too.
  std::memcpy(r.atomName, KxGetPDBAtomName(pdbIndex), 4);
  r.atomName[4] = 0;
  r.pdbIndex = pdbIndex;
  r.SetResidueName(residue);
  r.residueNumber = number;
  r.chain = chain;
}

// Acetyl or formyl on an N-terminal nitrogen.
void KxNameNTerminalCap(ResidueWork& w, uint32_t nitrogen, uint8_t chain) {
  uint32_t carbon = UINT32_MAX, oxygen = UINT32_MAX, methyl = UINT32_MAX;
  for (const Nbr* n = w.NbrBegin(nitrogen); n != w.NbrEnd(nitrogen); ++n) {
    const KxResidueWorkRecord& c = w.rec[n->idx];
    // Carbons that still carry a 0x30 role are skipped, so the walked backbone atom next to the
    // nitrogen is not taken as the cap carbon.
    if (c.atomicNum != 6 || (c.roles & 0x30)) continue;
    uint32_t o = UINT32_MAX, m = UINT32_MAX;
    for (const Nbr* x = w.NbrBegin(n->idx); x != w.NbrEnd(n->idx); ++x) {
      const uint8_t z = w.rec[x->idx].atomicNum;
      if (z == 1) continue;
      if (z == 6) {
        m = x->idx;
      } else if (z == 7) {
        // A second nitrogen on any candidate ends the whole search with no cap; return leaves the
        // function, not just the candidate.
        if (x->idx != nitrogen) return;
      } else if (z == 8) {
        if (o != UINT32_MAX) return;
        o = x->idx;
      } else {
        return;
      }
    }
    if (o != UINT32_MAX) {
      carbon = n->idx;
      oxygen = o;
      methyl = m;
      break;
    }
  }
  // The first candidate with exactly one oxygen is taken, and that oxygen must have exactly one
  // heavy connection or nothing is named.
  if (carbon == UINT32_MAX || w.heavy[oxygen] != 1) return;
  if (methyl != UINT32_MAX) {
    if (w.heavy[methyl] != 1) return;
    // -1 is the residue number that KxNumberNTerminalCaps later looks for to give the cap the
    // number before its nitrogen's.
    SetCapAtom(w, carbon, 3, "ACE", -1, chain);
    SetCapAtom(w, oxygen, 4, "ACE", -1, chain);
    SetCapAtom(w, methyl, 43, "ACE", -1, chain);
    return;
  }
  SetCapAtom(w, carbon, 3, "FOR", -1, chain);
  SetCapAtom(w, oxygen, 4, "FOR", -1, chain);
}

// N-methyl amide or amide on the nitrogen after a C-terminal carbonyl.
void KxNameCTerminalCap(ResidueWork& w, uint32_t nitrogen) {
  uint32_t carbonyl = UINT32_MAX, methyl = UINT32_MAX;
  for (const Nbr* n = w.NbrBegin(nitrogen); n != w.NbrEnd(nitrogen); ++n) {
    const KxResidueWorkRecord& c = w.rec[n->idx];
    if (c.atomicNum == 1) continue;
    if (c.atomicNum != 6) return;
    // A third heavy carbon, met after both slots are filled, ends the search without naming
    // anything.
    if (carbonyl != UINT32_MAX && methyl != UINT32_MAX) return;
    // Only roles of exactly 0x100 count as the carbonyl; any other carbon takes the methyl slot,
    // and a later one replaces an earlier one.
    if (c.roles == 0x100)
      carbonyl = n->idx;
    else
      methyl = n->idx;
  }
  if (carbonyl == UINT32_MAX) return;
  const KxResidueWorkRecord& co = w.rec[carbonyl];
  // The cap takes the residue after the carbonyl's and the carbonyl's chain; carbonyl residue 7
  // gives cap residue 8.
  const int32_t number = co.residueNumber + 1;
  const uint8_t chain = co.chain;
  if (methyl != UINT32_MAX) {
    if (w.heavy[methyl] != 1) return;
    SetCapAtom(w, nitrogen, 1, "NME", number, chain);
    SetCapAtom(w, methyl, 43, "NME", number, chain);
    // The methyl ends with no roles, while the nitrogen keeps the roles it had.
    w.rec[methyl].roles = 0;
    return;
  }
  // With no methyl, only the nitrogen is named.
  SetCapAtom(w, nitrogen, 1, "NHE", number, chain);
}

void WalkNucleotideBackbone(ResidueWork& w, uint32_t start, uint32_t startIndex) {
  // The caller picks the start index: 53 for a start at O5', 50 for a start at P.
  std::vector<WalkEntry> stack{{start, startIndex, 1}};
  auto push = [&](uint32_t idx, uint32_t pdb, int32_t number) { stack.push_back({idx, pdb, number}); };
  while (!stack.empty()) {
    const WalkEntry e = stack.back();
    stack.pop_back();
    if (!NameFromEntry(w, e)) continue;
    const uint32_t i = e.idx;
    unsigned freeOxygens = 0;
    for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n) {
      const uint32_t roles = w.rec[n->idx].roles;
      switch (e.pdbIndex) {
        case 50:  // P
          if (roles & 0x4) {
            // Role 0x4 neighbours of P are named in bond order: the first 51, the second 52, any
            // further ones 82.
            push(n->idx, freeOxygens == 0 ? 51u : freeOxygens == 1 ? 52u : 82u, e.number);
            ++freeOxygens;
          } else if (roles & 0x8) {
            push(n->idx, 53, e.number);
          }
          break;
        case 53:  // O5'
          if (roles & 0x20) push(n->idx, 54, e.number);
          break;
        case 54:  // C5'
          if (roles & 0x40) push(n->idx, 55, e.number);
          break;
        case 55:  // C4'
          if (roles & 0x80)
            push(n->idx, 56, e.number);
          else if (roles & 0x100)
            push(n->idx, 57, e.number);
          break;
        case 57:  // C3'
          if (roles & 0x600)
            push(n->idx, 58, e.number);
          else if (roles & 0x1800)
            push(n->idx, 59, e.number);
          break;
        case 58:  // O3'
          // O3' links on to the next residue's P, so the walk goes on with number + 1.
          if (roles & 0x1) push(n->idx, 50, e.number + 1);
          break;
        case 59:  // C2'
          if (roles & 0x44000)
            push(n->idx, 62, e.number);
          else if (roles & 0x12000)
            push(n->idx, 60, e.number);
          break;
        case 60:  // O2'
          if (roles & 0x20000) push(n->idx, 61, e.number);
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace

ResidueWork::ResidueWork(KxMolBase& m) : mol(m) {
  // All tables are indexed by atom index up to GetMaxAtomIdx; start_ has one extra slot so that
  // atom i's neighbours are nbrs_[start_[i], start_[i+1]).
  const uint32_t bound = mol.GetMaxAtomIdx();
  byIdx.assign(bound, nullptr);
  rec.resize(bound);
  heavy.assign(bound, 0);
  start_.assign(bound + 1, 0);
  atoms.reserve(mol.NumAtoms());
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      const uint32_t i = atom->GetIdx();
      // Atoms at or past the bound are left out of atoms and byIdx, and the bond passes below also
      // ignore them as neighbours.
      if (i >= bound) continue;
      atoms.push_back(atom);
      byIdx[i] = atom;
      const unsigned z = atom->GetAtomicNum();
      rec[i].atomicNum = static_cast<uint8_t>(z > 255 ? 255 : z);
    }
  }
  // Two passes over the bonds: counts, then neighbours in bond order.
  std::vector<uint32_t> count(bound, 0);
  for (KxAtomBase* atom : atoms)
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(atom);
      // The count pass uses the same filter as the fill pass, so the slots counted match the
      // neighbours written; the byIdx check also drops neighbours that are not this molecule's
      // atom objects.
      if (nbr && nbr->GetIdx() < bound && byIdx[nbr->GetIdx()] == nbr) ++count[atom->GetIdx()];
    });
  // Prefix sums: counts {2, 1, 1} give start_ {0, 2, 3, 4}.
  for (uint32_t i = 0; i < bound; ++i) start_[i + 1] = start_[i] + count[i];
  nbrs_.resize(start_[bound]);
  // fill[i] starts at start_[i] and moves forward as atom i's neighbours are written in bond
  // order.
  std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
  for (KxAtomBase* atom : atoms) {
    const uint32_t i = atom->GetIdx();
    KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
      const KxAtomBase* nbr = bond->GetNbr(atom);
      if (!nbr || nbr->GetIdx() >= bound || byIdx[nbr->GetIdx()] != nbr) return;
      const uint32_t order = bond->GetOrder();
      nbrs_[fill[i]++] = {nbr->GetIdx(), order};
      // Every neighbour is listed, hydrogens and zero-order bonds included, but heavy counts only
      // non-hydrogens on bonds of nonzero order, capped at 255.
      if (order != 0 && !nbr->IsHydrogen() && heavy[i] < 255) ++heavy[i];
    });
  }
}

char ResidueWork::NextChainLetter(char c) {
  // Sequence A to Z, a to z, 0 to 9, then back to A; any other character also gives 'A', so '9'
  // gives 'A'.
  if (c >= 'A' && c < 'Z') return static_cast<char>(c + 1);
  if (c == 'Z') return 'a';
  if (c >= 'a' && c < 'z') return static_cast<char>(c + 1);
  if (c == 'z') return '0';
  if (c >= '0' && c < '9') return static_cast<char>(c + 1);
  return 'A';
}

void KxFloodWorkResidue(ResidueWork& w, uint32_t start, int32_t number, uint8_t chain, const char* name) {
  std::vector<uint32_t> stack{start};
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    KxResidueWorkRecord& r = w.rec[i];
    // A nonzero chain marks the atom as assigned, so the flood stops at atoms already given a
    // chain and fills only the connected unassigned atoms, across every listed bond.
    if (r.chain != 0) continue;
    r.SetResidueName(name);
    r.residueNumber = number;
    r.chain = chain;
    // Pushed in reverse so that neighbours are reached in bond order.
    for (const Nbr* n = w.NbrEnd(i); n != w.NbrBegin(i);) {
      --n;
      if (w.rec[n->idx].chain == 0) stack.push_back(n->idx);
    }
  }
}

void KxInitPeptideRoles(ResidueWork& w) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const unsigned heavy = w.heavy[i];
    uint32_t roles = 0;
    switch (w.rec[i].atomicNum) {
      case 6:
        // Candidate roles depend only on element and heavy connection count; relaxation can only
        // remove bits from them. A carbon with one heavy neighbour gets a role only when a
        // neighbour is nitrogen.
        roles = heavy == 1 ? (HasNitrogenNbr(w, i) ? 0x40 : 0) : heavy == 2 ? 0x220 : heavy == 3 ? 0x510 : 0;
        break;
      case 7:
        roles = heavy == 1 ? 0x82 : heavy == 2 ? 0x9 : heavy == 3 ? 0x4 : 0;
        break;
      case 8:
        roles = heavy == 1 ? 0x3000 : 0;
        break;
      default:
        break;
    }
    // Every walkable atom is written, so elements outside the switch have their roles cleared to
    // 0.
    w.rec[i].roles = roles;
  }
}

void KxInitNucleotideRoles(ResidueWork& w) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const unsigned heavy = w.heavy[i];
    uint32_t roles = 0;
    switch (w.rec[i].atomicNum) {
      case 6:
        // As in the peptide case, the candidates come from element and heavy connection count
        // alone, and every other element ends with roles 0.
        roles = heavy == 1 ? 0x20000 : heavy == 2 ? 0x1020 : heavy == 3 ? 0x44940 : 0;
        break;
      case 8:
        roles = heavy == 1 ? 0x2414 : heavy == 2 ? 0x10288 : 0;
        break;
      case 15:
        roles = heavy == 3 ? 0x2 : heavy == 4 ? 0x8001 : 0;
        break;
      default:
        break;
    }
    w.rec[i].roles = roles;
  }
}

void KxRelaxPeptideRoles(ResidueWork& w) { Relax(w, kPeptideRoleRules, std::size(kPeptideRoleRules)); }

void KxRelaxNucleotideRoles(ResidueWork& w) { Relax(w, kNucleotideRoleRules, std::size(kNucleotideRoleRules)); }

void KxWalkPeptideChains(ResidueWork& w) {
  // Visits the atoms with atomic number 7 in w.atoms order; each pass below goes over the whole
  // list again.
  auto nitrogens = [&](auto&& fn) {
    for (KxAtomBase* atom : w.atoms) {
      const uint32_t i = atom->GetIdx();
      if (w.rec[i].atomicNum == 7) fn(i, w.rec[i]);
    }
  };
  nitrogens([&](uint32_t i, KxResidueWorkRecord& r) {
    // First pass: walks begin at unnamed nitrogens that have role 0x2, each walk on its own chain
    // letter.
    if (r.pdbIndex != 0 || !(r.roles & 0x2)) return;
    WalkPeptideBackbone(w, i);
    w.AdvanceChain();
  });
  nitrogens([&](uint32_t i, KxResidueWorkRecord& r) {
    // Second pass: unnamed nitrogens with 0x8 but without 0x1; after the walk, the N-terminal cap
    // is named with the same chain letter.
    if (r.pdbIndex != 0 || !(r.roles & 0x8) || (r.roles & 0x1)) return;
    // Saved before the walk so the cap gets the letter this walk used, before AdvanceChain moves
    // it on.
    const uint8_t chain = static_cast<uint8_t>(w.chainLetter);
    WalkPeptideBackbone(w, i);
    KxNameNTerminalCap(w, i, chain);
    w.AdvanceChain();
  });
  nitrogens([&](uint32_t i, KxResidueWorkRecord& r) {
    if (r.pdbIndex != 0 || !(r.roles & 0x1)) return;
    WalkPeptideBackbone(w, i);
    w.AdvanceChain();
  });
  nitrogens([&](uint32_t i, KxResidueWorkRecord& r) {
    // Runs on named and unnamed nitrogens alike, and the cap names overwrite any names the walks
    // gave.
    if (r.roles & 0x81) KxNameCTerminalCap(w, i);
  });
  for (KxAtomBase* atom : w.atoms) {
    KxResidueWorkRecord& r = w.rec[atom->GetIdx()];
    // Atoms that no walk or cap named lose every role, so later steps see roles only on named
    // atoms.
    if (r.pdbIndex == 0) r.roles = 0;
  }
}

void KxWalkNucleotideChains(ResidueWork& w) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const KxResidueWorkRecord& r = w.rec[i];
    if (r.pdbIndex != 0) continue;
    // A start with 0x10 begins at O5' (53); otherwise one with 0x8002 begins at P (50); atoms with
    // neither start no walk and do not advance the chain.
    if (r.roles & 0x10)
      WalkNucleotideBackbone(w, i, 53);
    else if (r.roles & 0x8002)
      WalkNucleotideBackbone(w, i, 50);
    else
      continue;
    w.AdvanceChain();
  }
}

void KxNumberNTerminalCaps(ResidueWork& w) {
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    const KxResidueWorkRecord& r = w.rec[i];
    // Selects the cap carbons that KxNameNTerminalCap named with index 3 and residue number -1.
    if (r.atomicNum != 6 || r.residueNumber != -1 || r.pdbIndex != 3) continue;
    const Nbr* nitrogen = nullptr;
    for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i) && !nitrogen; ++n)
      if (w.rec[n->idx].atomicNum == 7) nitrogen = n;
    if (!nitrogen) continue;
    const int32_t number = w.rec[nitrogen->idx].residueNumber;
    if (number == 0) continue;
    // Nitrogen residue 1 gives the cap residue 0; a nitrogen at 0 is skipped, which keeps the cap
    // from taking -1, the marker this loop selects on.
    w.rec[i].residueNumber = number - 1;
    // Every neighbour but nitrogens, hydrogens and the cap oxygen and methyl included, gets the
    // cap's number.
    for (const Nbr* n = w.NbrBegin(i); n != w.NbrEnd(i); ++n)
      if (w.rec[n->idx].atomicNum != 7) w.rec[n->idx].residueNumber = number - 1;
  }
}

}  // namespace residue_perception_internal

unsigned int KxCountHeavyConnections(const KxAtomBase& atom) {
  unsigned int count = 0;
  // Same test as the heavy counts in ResidueWork's constructor, but without the 255 cap and
  // without the bound on neighbour indices.
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    if (nbr && bond->GetOrder() != 0 && !nbr->IsHydrogen()) ++count;
  });
  return count;
}

}  // namespace KxChem
