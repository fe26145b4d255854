// SLN text from a molecule, on the SMILES writer's working state.
#include "chem/smiles/sln_writer.h"

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/element_data.h"
#include "chem/smiles/smiles_write_internal.h"
#include "system/iterator.h"

namespace KxChem {
namespace {

// Writes SLN text on the shared SMILES state. NumberCanonical or NumberNonCanonical must run
// before Write, since Write only walks atoms already marked Numbered.
class SlnWriter {
 public:
  // `ringId_` is indexed by atom index, so it is sized by the state's atom bound.
  SlnWriter(KxSmilesState& s, unsigned flavour) : s_(s), flavour_(flavour), ringId_(s.atomBound, 0) {}

  void NumberNonCanonical();
  void NumberCanonical();
  void Write();

 private:
  KxSmilesAtomRecord& Rec(const KxAtomBase* a) { return s_.atoms[a->GetIdx()]; }
  KxSmilesBondRecord& Rec(const KxBondBase* b) { return s_.bonds[b->GetIdx()]; }

  void ListFresh();
  void NumberAll();
  void NumberFrom(KxAtomBase* root);
  void WriteFrom(KxAtomBase* root);
  void AtomText(const KxAtomBase& a, unsigned h, unsigned id);
  void BondChar(const KxBondBase& b, const KxAtomBase& to, bool ringClosure);

  KxSmilesState& s_;
  unsigned flavour_;
  // 0 none; 1 a ring closure reaches the atom; its id once written.
  std::vector<uint32_t> ringId_;
  // Ids start at 1 because 0 means the atom needs no ring id.
  uint32_t nextId_ = 1;
};

// Collects still-Fresh atoms in molecule iteration order; this list fixes both the part roots and
// the order parts are written in.
void SlnWriter::ListFresh() {
  s_.list.clear();
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(s_.molecule->GetAtoms());
  for (; it->IsValid(); it->Next())
    if (Rec(it->CurrentPtr()).state == KxSmilesAtomState::Fresh) s_.list.push_back(it->CurrentPtr());
}

// Each list atom still Fresh starts a new part: it gets the next depth-first number and everything
// reachable from it is numbered.
void SlnWriter::NumberAll() {
  s_.atomDfsCounter = 1;
  s_.bondDfsCounter = 1;
  for (KxAtomBase* a : s_.list) {
    if (Rec(a).state != KxSmilesAtomState::Fresh) continue;
    Rec(a).state = KxSmilesAtomState::Numbered;
    Rec(a).dfsOrder = s_.atomDfsCounter++;
    NumberFrom(a);
  }
}

void SlnWriter::NumberNonCanonical() {
  ListFresh();
  // Rank is just list position, so neighbour ties in NumberFrom fall to iteration order.
  for (uint32_t p = 0; p < s_.list.size(); ++p) Rec(s_.list[p]).rank = p;
  NumberAll();
}

void SlnWriter::NumberCanonical() {
  ListFresh();
  // Tied atoms keep their list order: no tie breaking.
  KxCanonRankAtoms(s_);
  for (KxSmilesAtomRecord& r : s_.atoms) r.ringSignatureLength = 0;
  NumberAll();
}

// Ring closures first, then heavier bonds, then lower-ranked atoms; the
// earlier bond on a tie.
void SlnWriter::NumberFrom(KxAtomBase* root) {
  // True when bond `c` should be taken before `b` from atom `a`.
  auto better = [&](const KxBondBase& c, const KxBondBase& b, const KxAtomBase& a) {
    const KxAtomBase* nc = c.GetNbr(&a);
    const KxAtomBase* nb = b.GetNbr(&a);
    // A neighbour no longer Fresh was already reached, so the bond closes a ring.
    const bool cClosure = Rec(nc).state != KxSmilesAtomState::Fresh;
    const bool bClosure = Rec(nb).state != KxSmilesAtomState::Fresh;
    if (cClosure != bClosure) return cClosure;
    const uint8_t wc = KxSmilesBondWeight(c), wb = KxSmilesBondWeight(b);
    if (wc != wb) return wc > wb;
    return Rec(nc).rank < Rec(nb).rank;
  };
  // Each atom a ring closure reaches is marked 1, so WriteFrom gives it an id.
  KxSmilesNumberDepthFirst(s_, root, better, [&](const KxAtomBase& n) { ringId_[n.GetIdx()] = 1; });
}

// The symbol, or "Any" when none exists, is followed by at most one bracket of attributes. The
// ring id comes first and is followed by ':', later attributes by ';'. Hydrogens follow the
// bracket: id 2 with charge -1 and one H gives "O[2:-]H".
void SlnWriter::AtomText(const KxAtomBase& a, unsigned h, unsigned id) {
  std::string& t = s_.text;
  const char* sym = KxGetAtomicSymbol(a.GetAtomicNum());
  t += (sym && *sym) ? sym : "Any";
  bool any = false;
  bool afterId = false;
  char buf[64];
  auto separator = [&]() {
    t += !any ? "[" : (afterId ? ":" : ";");
    any = true;
    afterId = false;
  };
  if (id) {
    t += '[';
    t += std::to_string(id);
    any = true;
    afterId = true;
  }
  const int q = a.GetFormalCharge();
  if (q != 0) {
    separator();
    t += q > 0 ? '+' : '-';
    // Widened before negating so the most negative int does not overflow.
    const long long mag = q > 0 ? q : -static_cast<long long>(q);
    if (mag > 1) t += std::to_string(mag);
  }
  if ((flavour_ & KxSlnFlavor::Isotopes) && a.GetIsotope() != 0) {
    separator();
    std::snprintf(buf, sizeof buf, "I=%d", static_cast<int>(a.GetIsotope()));
    t += buf;
  }
  if ((flavour_ & KxSlnFlavor::PartialCharges) && a.GetPartialCharge() != 0.0) {
    separator();
    std::snprintf(buf, sizeof buf, "fcharge=%.4f", a.GetPartialCharge());
    t += buf;
  }
  if (any) t += ']';
  if (h > 0) {
    t += 'H';
    if (h > 1) t += std::to_string(h);
  }
}

// Aromatic bonds are ':' unless AtomStereoH is set. A single bond is written as '-' only when it
// leads to a hydrogen outside a ring closure; otherwise it is left implicit.
void SlnWriter::BondChar(const KxBondBase& b, const KxAtomBase& to, bool ringClosure) {
  std::string& t = s_.text;
  if (b.IsAromatic() && !(flavour_ & KxSlnFlavor::AtomStereoH)) {
    t += ':';
    return;
  }
  switch (b.GetOrder()) {
    case 2: t += '='; break;
    case 3: t += '#'; break;
    default:
      if (!ringClosure && to.GetAtomicNum() == 1) t += '-';
      break;
  }
}

// Writes one part with an explicit stack; a bond followed by another of
// the same atom is a branch in parentheses, the last one continues the
// chain.
void SlnWriter::WriteFrom(KxAtomBase* root) {
  // `last` is the depth-first number of the last bond taken, so each bond is taken once in rising
  // order. `closeParen` means the atom opened a branch whose ')' is written when its chain ends.
  struct Frame {
    KxAtomBase* atom;
    uint32_t last;
    bool closeParen;
  };
  std::vector<Frame> stack;
  std::string& t = s_.text;
  auto enter = [&](KxAtomBase* a, bool closeParen) {
    uint32_t id = 0;
    if (ringId_[a->GetIdx()] != 0) ringId_[a->GetIdx()] = id = nextId_++;
    AtomText(*a, Rec(a).hCount, id);
    stack.push_back({a, 0, closeParen});
  };
  enter(root, false);
  while (!stack.empty()) {
    Frame& f = stack.back();
    KxAtomBase* a = f.atom;
    const uint32_t ai = a->GetIdx();
    KxBondBase* next = nullptr;
    unsigned candidates = 0;
    // Only bonds numbered from this atom, later than `last` and leading to a reached neighbour,
    // are counted.
    KxForEachLiveBond(*a, [&](KxBondBase* b) {
      const KxSmilesBondRecord& br = Rec(b);
      if (br.fromAtom != ai || br.dfsOrder <= f.last) return;
      const uint8_t st = Rec(b->GetNbr(a)).state;
      if (st != KxSmilesAtomState::Numbered && st != KxSmilesAtomState::Written) return;
      ++candidates;
      if (!next || br.dfsOrder < Rec(next).dfsOrder) next = b;
    });
    if (!next) {
      if (f.closeParen) t += ')';
      stack.pop_back();
      continue;
    }
    // With more than one bond left, this one is a branch; the last remaining bond continues the
    // chain bare.
    const bool branch = candidates > 1;
    KxAtomBase* n = next->GetNbr(a);
    f.last = Rec(next).dfsOrder;
    if (branch) t += '(';
    // A written neighbour means a ring closure, written as '@' and its id: a six-ring gives
    // "C[1]CCCCC@1".
    if (Rec(n).state == KxSmilesAtomState::Written) {
      BondChar(*next, *n, true);
      t += '@';
      t += std::to_string(ringId_[n->GetIdx()]);
      if (branch) t += ')';
      // The closure was the atom's last bond, so its frame ends here with any ')' it owes.
      if (!branch) {
        if (f.closeParen) t += ')';
        stack.pop_back();
      }
      continue;
    }
    Rec(n).state = KxSmilesAtomState::Written;
    BondChar(*next, *n, false);
    if (branch) {
      enter(n, true);
    } else {
      // The chain's next atom inherits the pending ')', so the parenthesis closes after the whole
      // chain and the finished frame can be dropped.
      const bool owed = f.closeParen;
      stack.pop_back();
      enter(n, owed);
    }
  }
}

// Atoms written by an earlier part are no longer Numbered, so only true part roots start a new
// '.'-separated part.
void SlnWriter::Write() {
  nextId_ = 1;
  bool first = true;
  for (KxAtomBase* a : s_.list) {
    if (Rec(a).state != KxSmilesAtomState::Numbered) continue;
    if (!first) s_.text += '.';
    first = false;
    Rec(a).state = KxSmilesAtomState::Written;
    WriteFrom(a);
  }
}

// The title is cut at its first line break: the SLN is written as one line,
// and a title must not be able to add lines of its own to the file.
void AppendTitle(std::string& out, const char* title) {
  // A null title, or one empty before its first line break, adds nothing.
  if (!title) return;
  std::string_view text(title);
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.empty()) return;
  // Quoted when it holds a blank, ';' or '>': "my mol" becomes <name="my mol">.
  const bool quote = text.find_first_of(" ;>") != std::string_view::npos;
  out += "<name=";
  if (quote) out += '"';
  out += text;
  if (quote) out += '"';
  out += '>';
}

}  // namespace

// `out` is cleared first, so an atomless molecule gives "" apart from the title.
void KxGenerateSln(std::string& out, const KxMolBase& mol, unsigned flavour) {
  out.clear();
  if (mol.NumAtoms() != 0) {
    KxSmilesState state(const_cast<KxMolBase&>(mol), flavour);
    // KeepExplicitH uses the hydrogen counts as given; otherwise they are adjusted by the isotope
    // and stereo flags.
    if (flavour & KxSlnFlavor::KeepExplicitH)
      KxSmilesInitHCounts(state);
    else
      KxSmilesAdjustHCounts(state, (flavour & KxSlnFlavor::Isotopes) != 0, (flavour & KxSlnFlavor::AtomStereoH) != 0,
                            (flavour & KxSlnFlavor::BondStereoH) != 0);
    SlnWriter writer(state, flavour);
    if (flavour & KxSlnFlavor::Canonical)
      writer.NumberCanonical();
    else
      writer.NumberNonCanonical();
    writer.Write();
    out = std::move(state.text);
  }
  // The title is appended only under the BondStereoH flag, even for an empty molecule.
  if (flavour & KxSlnFlavor::BondStereoH) AppendTitle(out, mol.GetTitle());
}

}  // namespace KxChem
