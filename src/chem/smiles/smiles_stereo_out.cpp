// Tetrahedral and double-bond direction marks for the SMILES writer.
#include "chem/smiles/smiles_stereo_out.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"
#include "system/iterator.h"

namespace KxChem {
namespace {

constexpr uint32_t kNoDirection = 0xFFFFFFFFu;
constexpr size_t kMaxStereoNeighbours = 6;

int32_t SignedOrder(const KxSmilesState& s, const KxBondBase& b) {
  return static_cast<int32_t>(s.bonds[b.GetIdx()].dfsOrder);
}

// No neighbour was numbered before the atom: it starts its component or
// follows nothing in the text.
bool IsFirstOfNeighbours(const KxSmilesState& s, const KxAtomBase& x) {
  const uint32_t own = s.atoms[x.GetIdx()].dfsOrder;
  bool first = true;
  KxForEachLiveBond(x, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&x);
    const uint32_t d = nbr ? s.atoms[nbr->GetIdx()].dfsOrder : 0;
    if (d > 0 && d < own) first = false;
  });
  return first;
}

uint32_t Flip(uint32_t code) { return code == 1 ? 2 : 1; }

// The stored code that reads `code` from atom `from`.
uint32_t CodeReading(const KxBondBase& bond, const KxAtomBase& from, uint32_t code) {
  return bond.GetBgn() == &from ? code : Flip(code);
}

uint32_t ReadFrom(const KxSmilesState& s, const KxBondBase& bond, const KxAtomBase& from) {
  const uint32_t code = s.bonds[bond.GetIdx()].direction;
  if (code != 1 && code != 2) return 0;
  return bond.GetBgn() == &from ? code : Flip(code);
}

class DirectionAssigner {
 public:
  DirectionAssigner(KxSmilesState& s, const KxMolBase& mol)
      : s_(s), mol_(mol), atomSeen_(s.atomBound, 0), bondSeen_(s.bondBound, 0) {}

  void Run() {
    for (KxAtomBase* atom : s_.list)
      if (!atomSeen_[atom->GetIdx()]) Walk(atom);
  }

 private:
  struct Frame {
    KxAtomBase* atom;
    KxBondBase* via;
    std::vector<KxBondBase*> bonds;
    size_t next = 0;
  };

  // Among `end`'s bonds other than `b` that carry a code, the one to the
  // highest-ranked atom (the first met on equal ranks).
  KxBondBase* FindDirected(const KxBondBase& b, const KxAtomBase& end) const {
    KxBondBase* found = nullptr;
    uint32_t bestRank = 0;
    KxForEachLiveBond(end, [&](KxBondBase* other) {
      if (other == &b || s_.bonds[other->GetIdx()].direction == kNoDirection) return;
      const uint32_t r = s_.atoms[other->GetNbr(&end)->GetIdx()].rank;
      if (!found || r > bestRank) found = other, bestRank = r;
    });
    return found;
  }

  void SetCode(const KxBondBase& bond, const KxAtomBase& from, uint32_t code) {
    s_.bonds[bond.GetIdx()].direction = CodeReading(bond, from, code);
  }

  void Oppose(const KxBondBase& r, const KxBondBase& b, const KxAtomBase& e) {
    const uint32_t code = Flip(ReadFrom(s_, r, e));
    KxForEachLiveBond(e, [&](KxBondBase* other) {
      if (other != &b && other != &r && other->GetOrder() != 2) SetCode(*other, e, code);
    });
  }

  void CopyAcross(const KxBondBase& r, const KxBondBase& b, const KxAtomBase& e) {
    const KxAtomBase& f = *b.GetNbr(&e);
    const uint32_t rc = ReadFrom(s_, r, f);
    KxAtomBase* acrossR = r.GetNbr(&f);
    KxForEachLiveBond(e, [&](KxBondBase* other) {
      if (other == &b || other->GetOrder() == 2) return;
      uint32_t c = rc;
      refs_.assign({acrossR, other->GetNbr(&e)});
      if (b.GetStereo(refs_, KxStereo::CisTrans) == KxStereo::Trans) c = Flip(c);
      SetCode(*other, e, c);
    });
  }

  // `e` has a written single bond besides `b` that a mark can go on. A
  // double bond (as at the middle atom of a cumulene) or a folded hydrogen
  // carries none in the text.
  bool CanCarryMark(const KxBondBase& b, const KxAtomBase& e) const {
    bool found = false;
    KxForEachLiveBond(e, [&](KxBondBase* other) {
      found = found || (other != &b && other->GetOrder() == 1 &&
                        s_.bonds[other->GetIdx()].fromAtom != KxSmilesFoldedHBond);
    });
    return found;
  }

  KxBondBase* StartDirections(const KxBondBase& b, const KxAtomBase& e) {
    KxBondBase* s1 = nullptr;
    KxBondBase* s2 = nullptr;
    KxForEachLiveBond(e, [&](KxBondBase* other) {
      if (other == &b || other->GetOrder() != 1 || s_.bonds[other->GetIdx()].fromAtom == KxSmilesFoldedHBond) return;
      if (!s1)
        s1 = other;
      else
        s2 = other;
    });
    if (!s1) return nullptr;
    if (!s2) {
      SetCode(*s1, e, 1);
      return s1;
    }
    KxBondBase* low = SignedOrder(s_, *s1) < SignedOrder(s_, *s2) ? s1 : s2;
    KxBondBase* high = low == s1 ? s2 : s1;
    SetCode(*low, e, 1);
    SetCode(*high, e, 2);
    return low;
  }

  // Directions for stereo bond `b`; false on a conflict or an end that
  // cannot carry a direction.
  bool Direct(const KxBondBase& b) {
    KxAtomBase* e1 = b.GetBgn();
    KxAtomBase* e2 = b.GetEnd();
    if (s_.atoms[e2->GetIdx()].dfsOrder < s_.atoms[e1->GetIdx()].dfsOrder) std::swap(e1, e2);
    KxBondBase* r1 = FindDirected(b, *e1);
    KxBondBase* r2 = FindDirected(b, *e2);
    if (r1 && r2) {
      KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                        "bond stereochemistry may be assigned incorrectly for molecule %s",
                                        mol_.GetTitle());
      return false;
    }
    // Marks at one end only are not read back as stereo, so the text would
    // change on its next round: such a bond gets no marks and the walk goes
    // on. Only a first end without a carrier, with nothing directed at either
    // end, still ends the branch, as StartDirections finding no bond does.
    const bool carry1 = CanCarryMark(b, *e1);
    if (!carry1 || !CanCarryMark(b, *e2)) return r1 || r2 || carry1 || b.IsAromatic();
    if (r1) {
      Oppose(*r1, b, *e1);
      CopyAcross(*r1, b, *e2);
    } else if (r2) {
      Oppose(*r2, b, *e2);
      CopyAcross(*r2, b, *e1);
    } else if (!b.IsAromatic()) {
      KxBondBase* r = StartDirections(b, *e1);
      if (!r) return false;
      CopyAcross(*r, b, *e2);
    }
    return true;
  }

  // Frames above `depth_` keep their lists' storage for the next push.
  void Push(KxAtomBase* atom, KxBondBase* via) {
    atomSeen_[atom->GetIdx()] = 1;
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& f = stack_[depth_++];
    f.atom = atom;
    f.via = via;
    f.next = 0;
    f.bonds.clear();
    if (atom->GetAtomicNum() != 1) {
      KxForEachLiveBond(*atom, [&](KxBondBase* bond) {
        if (!bondSeen_[bond->GetIdx()]) f.bonds.push_back(bond);
      });
      auto before = [&](KxBondBase* x, KxBondBase* y) { return SignedOrder(s_, *x) < SignedOrder(s_, *y); };
      if (f.bonds.size() > 16) {
        std::stable_sort(f.bonds.begin(), f.bonds.end(), before);
      } else {
        // Stable as well, without the merge sort's buffer.
        for (size_t i = 1; i < f.bonds.size(); ++i) {
          KxBondBase* v = f.bonds[i];
          size_t j = i;
          for (; j > 0 && before(v, f.bonds[j - 1]); --j) f.bonds[j] = f.bonds[j - 1];
          f.bonds[j] = v;
        }
      }
    }
  }

  // The walk of the direction step, with an explicit stack so that long
  // chains cannot exhaust the thread's stack. A frame that fails clears the
  // code of the bond it was entered through.
  void Walk(KxAtomBase* root) {
    Push(root, nullptr);
    while (depth_ > 0) {
      Frame& top = stack_[depth_ - 1];
      bool failed = false, descended = false;
      while (top.next < top.bonds.size()) {
        KxBondBase* b = top.bonds[top.next++];
        if (bondSeen_[b->GetIdx()]) continue;
        if (KxSmilesWritesBondStereo(*b) && !Direct(*b)) {
          failed = true;
          break;
        }
        bondSeen_[b->GetIdx()] = 1;
        Push(b->GetNbr(top.atom), b);
        descended = true;
        break;
      }
      if (descended) continue;
      KxBondBase* via = top.via;
      --depth_;
      if (failed && via) s_.bonds[via->GetIdx()].direction = kNoDirection;
    }
  }

  KxSmilesState& s_;
  const KxMolBase& mol_;
  std::vector<uint8_t> atomSeen_;
  std::vector<uint8_t> bondSeen_;
  std::vector<Frame> stack_;
  size_t depth_ = 0;  // frames of stack_ in use
  std::vector<KxAtomBase*> refs_;
};

}  // namespace

bool KxSmilesWritesBondStereo(const KxBondBase& b) {
  if (b.GetOrder() != 2 || !b.HasStereoSpecified(KxBondStereoTag)) return false;
  for (const KxAtomBase* end : {b.GetBgn(), b.GetEnd()}) {
    if (end->GetDegree() > 3) return false;
    bool carrier = end->GetImplicitHCount() > 0;
    KxForEachLiveBond(*end, [&](KxBondBase* other) { carrier = carrier || other->GetOrder() == 1; });
    if (!carrier) return false;
  }
  const unsigned ring = KxBondGetSmallestRingSize(b);
  return ring == 0 || ring > 7;
}

int KxSmilesWrittenDirection(const KxSmilesState& state, const KxAtomBase& from, const KxBondBase& bond) {
  return static_cast<int>(ReadFrom(state, bond, from));
}

void KxSmilesAssignChirality(KxSmilesState& state, const KxMolBase& mol) {
  struct Entry {
    uint64_t key;
    KxAtomBase* atom;
  };
  std::vector<Entry> entries;
  std::vector<KxAtomBase*> nbrs;
  const uint64_t branchOffset = 2ull * state.bondBound;
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& x = it->Current();
    if (!x.HasStereoSpecified(KxAnyStereoTag) || x.GetIdx() >= state.atomBound) continue;
    KxSmilesAtomRecord& rec = state.atoms[x.GetIdx()];
    entries.clear();
    KxAtomBase* foldedH = nullptr;
    KxForEachLiveBond(x, [&](KxBondBase* bond) {
      KxAtomBase* nbr = bond->GetNbr(&x);
      if (!nbr) return;
      const KxSmilesBondRecord& br = state.bonds[bond->GetIdx()];
      if (br.dfsOrder == 0xFFFFFFFFu || br.dfsOrder == 0) {
        if (!foldedH && nbr->GetAtomicNum() == 1) foldedH = nbr;
        return;
      }
      uint64_t key = br.dfsOrder - 1;
      if (br.fromAtom == x.GetIdx() && rec.dfsOrder < state.atoms[nbr->GetIdx()].dfsOrder) key += branchOffset;
      entries.push_back({key, nbr});
    });
    if (entries.size() > kMaxStereoNeighbours) {
      rec.chirality = 0;
      continue;
    }
    if (entries.size() < 2) continue;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    nbrs.clear();
    for (const Entry& e : entries) nbrs.push_back(e.atom);
    const bool first = IsFirstOfNeighbours(state, x);
    if (foldedH) nbrs.insert(first ? nbrs.begin() : nbrs.begin() + 1, foldedH);
    unsigned v = x.GetStereo(nbrs, KxStereo::Tetra);
    if (v != KxStereo::Right && v != KxStereo::Left) continue;
    if (!foldedH && x.GetImplicitHCount() == 1 && first) v = v == KxStereo::Right ? KxStereo::Left : KxStereo::Right;
    rec.chirality = v;
  }
}

void KxSmilesAssignBondDirections(KxSmilesState& state, const KxMolBase& mol) {
  DirectionAssigner assigner(state, mol);
  assigner.Run();
}

}  // namespace KxChem
