// The pattern machine, and the passes that name side chains and bases with
// it.
#include "chem/biopolymer/residue_patterns.h"

#include <algorithm>
#include <tuple>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "chem/biopolymer/residue_perception_internal.h"

namespace KxChem {
namespace residue_perception_internal {

namespace {

// Parent is the atom the entry was reached from, so expanding the entry does not walk back along
// that bond.
struct StackEntry {
  uint32_t atom;
  uint32_t parent;
};

// The chain goes in the upper 32 bits and the residue number, as unsigned, in the lower 32, so
// distinct pairs give distinct keys. Chain 1, residue 5 gives 0x100000005.
uint64_t ResidueKey(const KxResidueWorkRecord& r) {
  return static_cast<uint64_t>(r.chain) << 32 | static_cast<uint32_t>(r.residueNumber);
}

// The atoms of each (chain, residue number), kept up to date as atoms are
// added; an entry whose atom has since moved to another residue is skipped.
class ResidueGroups {
 public:
  explicit ResidueGroups(const ResidueWork& w) : w_(w) {
    for (KxAtomBase* atom : w.atoms) Add(atom->GetIdx());
  }
  // Appends under the atom's current key. Entries are never removed, so a renumbered atom also
  // stays listed under its old key.
  void Add(uint32_t i) { groups_[ResidueKey(w_.rec[i])].push_back(i); }
  template <class Fn>
  void ForEach(uint64_t key, Fn&& fn) const {
    const auto it = groups_.find(key);
    if (it == groups_.end()) return;
    for (uint32_t i : it->second)
      if (ResidueKey(w_.rec[i]) == key) fn(i);
  }

 private:
  const ResidueWork& w_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> groups_;
};

// Takes the three low bytes, from bits 16-23 down to bits 0-7, and adds a terminator; 0x414243
// gives "ABC".
void CodeToName(uint32_t code, char out[4]) {
  out[0] = static_cast<char>(code >> 16 & 0xFF);
  out[1] = static_cast<char>(code >> 8 & 0xFF);
  out[2] = static_cast<char>(code & 0xFF);
  out[3] = 0;
}

}  // namespace

// Runs a pattern program from atom start over its heavy-atom neighbours and returns the code given
// by the naming instruction that ends the program, or 0 when matching fails. Op 1 pushes
// neighbours of the last popped atom; op 2 tests how many were pushed; ops 3, 4 and 5 pop the top
// entry when it has element a, is matched atom a, or already carries PDB index a in start's
// residue; op 6 names the matched atoms.
uint32_t KxMatchResiduePattern(ResidueWork& w, uint32_t start, const KxPatternProgram& program,
                               std::vector<uint32_t>* named) {
  const KxResidueWorkRecord& startRec = w.rec[start];
  const int32_t number = startRec.residueNumber;
  const uint8_t chain = startRec.chain;
  std::vector<StackEntry> stack;
  std::vector<uint32_t> matched{start};
  // Popped starts as start so the first op 1 expands from it; with the parent also start, no
  // neighbour is excluded as the parent.
  uint32_t popped = start, poppedParent = start;
  size_t lastPushed = 0;
  uint32_t fallback = KxPatternFail;
  uint32_t pc = 0;
  auto key = [&](uint32_t i) {
    return std::make_tuple(w.rec[i].atomicNum, w.heavy[i], i);
  };
  for (;;) {
    // A failed test resumes once at a stored fallback; with none stored, the match fails.
    if (pc == KxPatternFail) {
      if (fallback == KxPatternFail) return 0;
      pc = fallback;
      fallback = KxPatternFail;
    }
    if (pc >= program.size) return 0;
    const KxPatternInstruction& ins = program.instructions[pc];
    uint32_t next = KxPatternFail;
    switch (ins.op) {
      case 1: {
        const size_t base = stack.size();
        for (const Nbr* n = w.NbrBegin(popped); n != w.NbrEnd(popped); ++n) {
          if (n->order == 0 || w.IsHydrogen(n->idx) || n->idx == poppedParent) continue;
          // From the start atom, neighbours that already carry a PDB index are not pushed.
          if (popped == start && w.rec[n->idx].pdbIndex != 0) continue;
          stack.push_back({n->idx, popped});
        }
        lastPushed = stack.size() - base;
        // The entry popped first (the last) has the lowest element, heavy
        // connection count and index.
        std::sort(stack.begin() + static_cast<ptrdiff_t>(base), stack.end(),
                  [&](const StackEntry& a, const StackEntry& b) { return key(a.atom) > key(b.atom); });
        next = ins.b;
        break;
      }
      case 2:
        // Only when a test for zero pushes finds exactly one pushed entry and it is the only one
        // on the stack is ins.b kept as the place to resume at the next failure.
        if (ins.a == 0 && lastPushed == 1 && stack.size() == 1) fallback = ins.b;
        next = lastPushed == ins.a ? ins.b : ins.c;
        break;
      case 3:
        if (!stack.empty() && w.rec[stack.back().atom].atomicNum == ins.a) {
          popped = stack.back().atom;
          poppedParent = stack.back().parent;
          stack.pop_back();
          matched.push_back(popped);
          next = ins.b;
        } else {
          next = ins.c;
        }
        break;
      case 4:
        if (!stack.empty() && ins.a < matched.size() && stack.back().atom == matched[ins.a]) {
          stack.pop_back();
          next = ins.b;
        } else {
          next = ins.c;
        }
        break;
      case 5: {
        bool ok = false;
        if (!stack.empty()) {
          const KxResidueWorkRecord& r = w.rec[stack.back().atom];
          ok = r.pdbIndex == ins.a && r.residueNumber == number && r.chain == chain;
        }
        if (ok) stack.pop_back();
        next = ok ? ins.b : ins.c;
        break;
      }
      case 6: {
        // The last test uses subtraction, so ins.b + ins.c cannot overflow; ins.c <= nameCount is
        // checked first, so the subtraction cannot underflow.
        if (ins.b > matched.size() || ins.c > program.nameCount || ins.b > program.nameCount - ins.c) return 0;
        for (uint32_t k = 0; k < ins.b; ++k) {
          KxResidueWorkRecord& r = w.rec[matched[k]];
          const uint32_t pdb = program.names[ins.c + k];
          const char* name = KxGetPDBAtomName(pdb);
          // Atoms whose index has no PDB name keep their fields and are not reported in named.
          if (!name) continue;
          std::memcpy(r.atomName, name, 4);
          r.atomName[4] = 0;
          r.pdbIndex = pdb;
          // Named atoms take the start atom's residue number and chain, which moves them into its
          // residue.
          r.residueNumber = number;
          r.chain = chain;
          if (named) named->push_back(matched[k]);
        }
        return ins.a;
      }
      default:
        return 0;
    }
    // The programs only jump forward; anything else would be a damaged table.
    if (next != KxPatternFail && next <= pc) return 0;
    pc = next;
  }
}

void KxNameSideChains(ResidueWork& w) {
  ResidueGroups groups(w);
  std::vector<uint32_t> named;
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    // Only carbons with a role bit in 0x30 are tried as starting points.
    if (w.rec[i].atomicNum != 6 || !(w.rec[i].roles & 0x30)) continue;
    named.clear();
    const uint32_t code = KxMatchResiduePattern(w, i, KxSideChainProgram, &named);
    if (code == 0) continue;
    char name[4];
    CodeToName(code, name);
    // Atoms just moved into the residue must be grouped before the renaming, or ForEach would miss
    // them.
    for (uint32_t j : named) groups.Add(j);
    groups.ForEach(ResidueKey(w.rec[i]), [&](uint32_t j) { w.rec[j].SetResidueName(name); });
  }
}

void KxNameNucleotideBases(ResidueWork& w) {
  ResidueGroups groups(w);
  std::vector<uint32_t> named;
  for (KxAtomBase* atom : w.atoms) {
    const uint32_t i = atom->GetIdx();
    if (!(w.rec[i].roles & 0x44000)) continue;
    named.clear();
    const uint32_t code = KxMatchResiduePattern(w, i, KxBaseProgram, &named);
    if (code == 0) continue;
    char name[4];
    CodeToName(code, name);
    for (uint32_t j : named) groups.Add(j);
    const uint64_t key = ResidueKey(w.rec[i]);
    // name[2] != 0 is checked first because strchr also finds the terminator. Only codes made of
    // two blanks and then one of A, C, G, T or U are adjusted by the roles of the residue's atoms.
    if (name[0] == ' ' && name[1] == ' ' && name[2] != 0 && std::strchr("ACGTU", name[2])) {
      bool ribo = false, methylated = false;
      groups.ForEach(key, [&](uint32_t j) {
        ribo |= (w.rec[j].roles & 0x32800) != 0;
        // 0x30000 lies inside 0x32800, so a methylated residue is always also counted as ribo.
        methylated |= (w.rec[j].roles & 0x30000) != 0;
      });
      // "  T" with ribo bits becomes "5MU"; without them it stays "  T".
      if (name[2] == 'T') {
        if (ribo) std::memcpy(name, "5MU", 3);
      } else if (methylated && (name[2] == 'C' || name[2] == 'G')) {
        name[0] = 'O';
        name[1] = 'M';
      } else if (!ribo) {
        name[1] = 'D';
      }
    }
    groups.ForEach(key, [&](uint32_t j) { w.rec[j].SetResidueName(name); });
  }
}

}  // namespace residue_perception_internal
}  // namespace KxChem
