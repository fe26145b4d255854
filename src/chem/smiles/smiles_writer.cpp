// SMILES text from a molecule: numbering, depth-first walk and text.
#include "chem/smiles/smiles_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/atom_bond_set.h"
#include "chem/molecule/expr_base.h"
#include "chem/molecule/mol_counts.h"
#include "chem/perception/element_data.h"
#include "chem/smiles/smiles_stereo_out.h"
#include "chem/smiles/smiles_write_internal.h"
#include "chem/smiles/stereo_canon.h"
#include "system/error_handler.h"
#include "system/iterator.h"

namespace KxChem {
namespace {

// Marks an atom that has no slot in the write order, in AppendStereoGroups' position table.
constexpr uint32_t kWriterUnmet = 0xFFFFFFFFu;
// ringDigits[d] holds the index of the bond whose closure digit d has opened, or this value when d
// is free.
constexpr uint32_t kFreeDigit = 0xFFFFFFFFu;
// The `&` number shares the ring-closure form, which has two digits.
constexpr unsigned kMaxAttachmentMap = 99;

// Reaction role order: none, reactant, agent, catalyst, product.
unsigned WriterRoleOrder(unsigned role) {
  // Used as a stable sort key, so within one role the input order stays. Example: roles {3, 1}
  // give keys {4, 1}, so the reactant's component is written first ("N>>C").
  switch (role) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
  }
}

void AppendUnsigned(std::string& text, unsigned long long v) {
  // The largest unsigned long long has 20 decimal digits, so 24 bytes always suffice.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  text.append(buf, r.ptr);
}

// One digit below 10, else '%' and two digits: 7 gives "7", 42 gives "%42". Callers keep n at most
// 99.
void AppendRingNumber(std::string& text, unsigned n) {
  if (n < 10) {
    text.push_back(static_cast<char>('0' + n));
  } else {
    text.push_back('%');
    text.push_back(static_cast<char>('0' + n / 10));
    text.push_back(static_cast<char>('0' + n % 10));
  }
}

// Written without brackets when the valence and hydrogens are the ones a
// reader infers.
bool OrganicSubset(unsigned z, unsigned v, unsigned h, bool aromatic) {
  // Example: aromatic nitrogen with valence 3 and one hydrogen fails the first test and gives
  // "[nH]". A wildcard stays bare only without hydrogens.
  switch (z) {
    case 0: return h == 0;
    case 5: return v == 3 || (v > 3 && h == 0);
    case 6: return v == 4 || (v > 4 && h == 0);
    case 7:
    case 15: return (v == 3 && !(aromatic && h > 0)) || (v == 5 && h <= 1) || (v > 5 && h == 0);
    case 8: return v == 2 || (v > 2 && h == 0);
    case 9:
    case 17:
    case 35:
    case 53: return v == 1 || (v > 1 && h == 0);
    case 16: return v == 2 || ((v == 4 || v == 6) && h <= 1) || (v > 6 && h == 0);
    default: return false;
  }
}

bool WriterIsHalogen(unsigned z) { return z == 9 || z == 17 || z == 35 || z == 53; }

// One written atom's place on the writer's explicit stack.
struct WriterFrame {
  // branches are the bonds to atoms walked under this atom, in DFS order; next indexes the next
  // one to write; closeParen says a ')' is owed when the frame ends.
  KxAtomBase* atom;
  std::vector<KxBondBase*> branches;
  size_t next;
  bool closeParen;
};

// The writer's lists, kept by each thread between calls so that writing
// molecule after molecule allocates nothing once they have grown.
struct WriterBuffers {
  std::vector<WriterFrame> frames;  // the slots above the stack keep their capacity
  std::vector<KxBondBase*> closings, openings, attachments;
  bool lent = false;
};

// The calling thread's buffers, or (in a nested call) buffers of its own.
class WriterBuffersLease {
 public:
  // Members initialise in declaration order, so pooled_ is set before buffers_ reads it. A second
  // lease on the same thread, while the first is alive, gets the empty own_ instead of the shared
  // pool.
  WriterBuffersLease() : pooled_(!Pool().lent), buffers_(pooled_ ? &Pool() : &own_) { buffers_->lent = true; }
  ~WriterBuffersLease() {
    // Only the lease that took the pool gives it back.
    if (pooled_) Pool().lent = false;
  }
  WriterBuffersLease(const WriterBuffersLease&) = delete;
  WriterBuffersLease& operator=(const WriterBuffersLease&) = delete;
  WriterBuffers& operator*() const { return *buffers_; }

 private:
  static WriterBuffers& Pool() {
    thread_local WriterBuffers pool;
    return pool;
  }
  bool pooled_;
  WriterBuffers own_;
  WriterBuffers* buffers_;
};

class SmilesWriter {
 public:
  SmilesWriter(KxSmilesState& s, const KxMolBase& mol, KxSmilesWriteOrder* order, WriterBuffers& buffers)
      : s_(s),
        mol_(mol),
        flavour_(s.flavour),
        order_(order),
        frames_(buffers.frames),
        scratch_(buffers.closings),
        openings_(buffers.openings),
        attachments_(buffers.attachments) {}

  void MarkAttachments();
  void ListAtoms();
  void NumberInputOrder();
  void NumberCanonical();
  void NumberDfs();
  bool WriteComponents();
  void AppendStereoGroups(std::string& out) const;

 private:
  using Frame = WriterFrame;

  KxSmilesAtomRecord& Rec(const KxAtomBase* a) { return s_.atoms[a->GetIdx()]; }
  KxSmilesBondRecord& Rec(const KxBondBase* b) { return s_.bonds[b->GetIdx()]; }
  bool Has(uint32_t bit) const { return (flavour_ & bit) != 0; }

  bool BetterBond(const KxBondBase& c, const KxBondBase& b, const KxAtomBase& x);
  unsigned NumberedNeighbours(const KxAtomBase& a);
  void AtomText(const KxAtomBase& x);
  void BondText(const KxAtomBase& from, const KxBondBase& bond);
  bool EnterAtom(KxAtomBase* x, KxAtomBase* from, std::vector<KxBondBase*>& branches);
  bool WriteFrom(KxAtomBase* root);

  KxSmilesState& s_;
  const KxMolBase& mol_;
  uint32_t flavour_;
  KxSmilesWriteOrder* order_;
  uint32_t orderSlots_ = 0;
  std::vector<uint8_t> forcedMap_;  // attachment atoms written "[*:n]"
  std::vector<Frame>& frames_;
  // Reused between atoms and calls: no allocation per written atom.
  std::vector<KxBondBase*>& scratch_;
  std::vector<KxBondBase*>& openings_;
  std::vector<KxBondBase*>& attachments_;
  size_t depth_ = 0;  // frames_ in use; the slots above keep their capacity
};

// An attachment atom is a wildcard with a nonzero map and exactly one live bond (`only` receives
// that bond). When its neighbour qualifies too, the atom is skipped, so two bonded wildcards stay
// written as atoms. The marked bond is no longer untouched, so the depth-first walk never takes
// it; EnterAtom writes it as '&' on the other atom.
void SmilesWriter::MarkAttachments() {
  auto candidate = [&](const KxAtomBase& a, KxBondBase** only) {
    if (a.GetAtomicNum() != 0 || a.GetMapIdx() == 0) return false;
    unsigned n = 0;
    KxForEachLiveBond(a, [&](KxBondBase* b) {
      ++n;
      *only = b;
    });
    return n == 1;
  };
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& a = it->Current();
    KxBondBase* bond = nullptr;
    if (!candidate(a, &bond)) continue;
    KxBondBase* other = nullptr;
    if (candidate(*bond->GetNbr(&a), &other)) continue;
    if (a.GetMapIdx() > kMaxAttachmentMap) {
      // Its number would not fit the `&` form: written as a bracket atom.
      if (forcedMap_.empty()) forcedMap_.assign(s_.atomBound, 0);
      forcedMap_[a.GetIdx()] = 1;
      continue;
    }
    Rec(&a).state = KxSmilesAtomState::Attachment;
    Rec(bond).fromAtom = KxSmilesAttachmentBond;
  }
}

// Atoms in any other state are left out of the list, so they are never roots and never ranked
// here.
void SmilesWriter::ListAtoms() {
  s_.list.clear();
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase* a = it->CurrentPtr();
    const uint8_t st = Rec(a).state;
    if (st == KxSmilesAtomState::Fresh || st == KxSmilesAtomState::Attachment) s_.list.push_back(a);
  }
}

// Rank is the position in the list, and classSize 1 marks each rank as unique. Reactions are
// stable-sorted by role order first.
void SmilesWriter::NumberInputOrder() {
  ListAtoms();
  if (mol_.IsRxn())
    std::stable_sort(s_.list.begin(), s_.list.end(), [](const KxAtomBase* a, const KxAtomBase* b) {
      return WriterRoleOrder(a->GetRxnRole()) < WriterRoleOrder(b->GetRxnRole());
    });
  for (uint32_t p = 0; p < s_.list.size(); ++p) {
    KxSmilesAtomRecord& r = Rec(s_.list[p]);
    r.rank = p;
    r.classSize = 1;
  }
}

void SmilesWriter::NumberCanonical() {
  ListAtoms();
  const bool resolved = KxSmilesRankAtoms(s_, flavour_);
  bool searched = false;
  // The labelling search is tried only when stereo is present and ranking left ties. Without it,
  // or when it fails, ties are broken by comparing neighbours.
  if ((s_.hasAtomStereo || s_.hasBondStereo) && !resolved) searched = KxSmilesSearchLabelling(s_);
  if (!searched) KxSmilesBreakTies(s_, KxSmilesCompareNeighbours);
}

// Counts the neighbours the walk has already numbered; BetterBond uses it to favour ring atoms
// joined to more of the walked part.
unsigned SmilesWriter::NumberedNeighbours(const KxAtomBase& a) {
  unsigned n = 0;
  KxForEachLiveBond(a, [&](KxBondBase* b) {
    const KxAtomBase* nbr = b->GetNbr(&a);
    if (nbr && Rec(nbr).state == KxSmilesAtomState::Numbered) ++n;
  });
  return n;
}

// Candidate `c` beats the best so far `b`: ring closures before branches,
// heavier bonds, ring bonds, better-connected ring atoms, lower rank.
bool SmilesWriter::BetterBond(const KxBondBase& c, const KxBondBase& b, const KxAtomBase& x) {
  const KxAtomBase* nc = c.GetNbr(&x);
  const KxAtomBase* nb = b.GetNbr(&x);
  // Not Fresh means the far atom was already reached, so this bond closes a ring. Preferring it
  // means every closure at an atom is recorded before any branch.
  const bool cNumbered = Rec(nc).state != KxSmilesAtomState::Fresh;
  const bool bNumbered = Rec(nb).state != KxSmilesAtomState::Fresh;
  if (cNumbered != bNumbered) return cNumbered;
  // Aromatic (3) ranks between single (2) and double (4). Example: at one atom, a double bond to a
  // fresh atom beats a single one, since 4 > 2.
  const uint8_t wc = KxSmilesBondWeight(c), wb = KxSmilesBondWeight(b);
  if (wc != wb) return wc > wb;
  if (c.IsInRing() != b.IsInRing()) return c.IsInRing();
  if (c.IsInRing()) {
    const unsigned kc = NumberedNeighbours(*nc), kb = NumberedNeighbours(*nb);
    if (kc != kb) return kc > kb;
  }
  // Lower rank wins last, so the choice depends only on the ranks once they are set.
  return Rec(nc).rank < Rec(nb).rank;
}

void SmilesWriter::NumberDfs() {
  // Both counters start at 1 on each call. Roots are taken in list order; an atom already reached
  // from an earlier root is skipped, so each root starts one component.
  s_.atomDfsCounter = 1;
  s_.bondDfsCounter = 1;
  auto better = [&](const KxBondBase& c, const KxBondBase& b, const KxAtomBase& x) { return BetterBond(c, b, x); };
  for (KxAtomBase* root : s_.list) {
    if (Rec(root).state != KxSmilesAtomState::Fresh) continue;
    Rec(root).state = KxSmilesAtomState::Numbered;
    Rec(root).dfsOrder = s_.atomDfsCounter++;
    KxSmilesNumberDepthFirst(s_, root, better, [](const KxAtomBase&) {});
  }
}

void SmilesWriter::AtomText(const KxAtomBase& x) {
  std::string& t = s_.text;
  const KxSmilesAtomRecord& rec = Rec(&x);
  const unsigned h = rec.hCount;
  const unsigned z = x.GetAtomicNum();
  const bool forced = !forcedMap_.empty() && forcedMap_[x.GetIdx()];
  // A forced wildcard skips the R-group and name forms and reaches the bracket path below with its
  // map.
  if (z == 0 && !forced) {
    if (Has(KxSmilesFlavor::RGroups) && x.GetMapIdx() != 0) {
      t += "[R";
      AppendUnsigned(t, x.GetMapIdx());
      t += ']';
      return;
    }
    const char* name = Has(KxSmilesFlavor::AtomNames) ? x.GetName() : nullptr;
    if (name && *name) {
      t += '[';
      t += name;
      t += ']';
      return;
    }
  }
  const unsigned iso = Has(KxSmilesFlavor::Isotopes) ? x.GetIsotope() : 0;
  const unsigned map = (Has(KxSmilesFlavor::AtomMaps) || forced) ? x.GetMapIdx() : 0;
  const int q = x.GetFormalCharge();
  // The ambiguity marker is no chirality value: no mark for it.
  const unsigned c = (h < 2 && (rec.chirality == KxStereo::Right || rec.chirality == KxStereo::Left)) ? rec.chirality : 0;
  const char* sym = KxGetAtomicSymbol(z);
  const bool noSymbol = !sym || !*sym;
  // Kekule output never writes lower-case symbols.
  bool aromatic = x.IsAromatic() && !noSymbol && !Has(KxSmilesFlavor::Kekule);
  bool bracket = iso || q || c || map || (Has(KxSmilesFlavor::BracketHydrogens) && h > 0) ||
                 !OrganicSubset(z, x.GetValence(), h, aromatic);
  // A lower-case halogen reads back as another element or not at all.
  if (aromatic && WriterIsHalogen(z)) {
    aromatic = false;
    bracket = true;
  }
  // '#' and the digits of z fit in eight bytes; to_chars may use at most six of them, leaving room
  // for the terminator.
  char symbol[8];
  if (noSymbol) {
    if (z == 0) {
      std::strcpy(symbol, "*");
    } else {
      symbol[0] = '#';
      const auto r = std::to_chars(symbol + 1, symbol + sizeof symbol - 1, z);
      *r.ptr = '\0';
    }
  } else {
    std::strncpy(symbol, sym, sizeof symbol - 1);
    symbol[sizeof symbol - 1] = '\0';
  }
  // Only the first letter is lowered, e.g. "Se" gives "se".
  if (aromatic && symbol[0] >= 'A' && symbol[0] <= 'Z') symbol[0] = static_cast<char>(symbol[0] - 'A' + 'a');
  if (!bracket) {
    t += symbol;
    return;
  }
  t += '[';
  if (iso > 0) AppendUnsigned(t, iso);
  t += symbol;
  // Left writes "@" and Right writes "@@".
  if (c) {
    t += '@';
    if (c == KxStereo::Right) t += '@';
  }
  if (h > 0) {
    t += 'H';
    if (h > 1) AppendUnsigned(t, h);
  }
  if (q > 0) {
    t += '+';
    if (q > 1) AppendUnsigned(t, static_cast<unsigned>(q));
  } else if (q < 0) {
    t += '-';
    // The charge is widened before negating, so even the most negative int gives its magnitude.
    // Example: -2 gives "[O-2]".
    if (q < -1) AppendUnsigned(t, static_cast<unsigned>(-static_cast<long long>(q)));
  }
  if (map > 0) {
    t += ':';
    AppendUnsigned(t, map);
  }
  t += ']';
}

void SmilesWriter::BondText(const KxAtomBase& from, const KxBondBase& bond) {
  std::string& t = s_.text;
  // Direction marks replace the bond symbol: 1 gives '\\' and 2 gives '/'.
  const int d = KxSmilesWrittenDirection(s_, from, bond);
  if (d == 1) {
    t += '\\';
    return;
  }
  if (d == 2) {
    t += '/';
    return;
  }
  const bool kekule = Has(KxSmilesFlavor::Kekule);
  const bool explicitBonds = Has(KxSmilesFlavor::ExplicitBonds);
  if (bond.IsAromatic() && !kekule) {
    if (explicitBonds) t += ':';
    return;
  }
  // Orders 2, 3 and 4 write '=', '#' and '$'. Any order other than 1 to 4 writes nothing.
  switch (bond.GetOrder()) {
    case 1: break;
    case 2: t += '='; return;
    case 3: t += '#'; return;
    case 4: t += '$'; return;
    default: return;
  }
  if (explicitBonds) {
    t += '-';
    return;
  }
  if (kekule) return;
  const KxAtomBase* a = bond.GetBgn();
  const KxAtomBase* b = bond.GetEnd();
  // A bare bond between two aromatic atoms reads as aromatic, so a single bond is written '-' when
  // it lies in a ring or when neither atom is in a ring. In biphenyl the link is not in a ring
  // while both its atoms are, so it stays bare.
  if (a->IsAromatic() && b->IsAromatic() && (bond.IsInRing() || (!a->IsInRing() && !b->IsInRing()))) t += '-';
}

// Writes the atom with its `&` bonds and ring-closure numbers and collects
// its branches in DFS order. False when no ring-closure digit is free.
bool SmilesWriter::EnterAtom(KxAtomBase* x, KxAtomBase* from, std::vector<KxBondBase*>& branches) {
  // One slot per written atom, in writing order; the array holds GetMaxAtomIdx() slots.
  if (order_) order_[orderSlots_++] = {from, x};
  AtomText(*x);
  const uint32_t xi = x->GetIdx();
  std::vector<KxBondBase*>& closings = scratch_;
  closings.clear();
  std::vector<KxBondBase*>& openings = openings_;
  std::vector<KxBondBase*>& attachments = attachments_;
  openings.clear();
  attachments.clear();
  branches.clear();
  // A bond this atom recorded leads either to a written atom (a closure whose digit opened there)
  // or to a numbered atom (a child). A bond recorded from the other side whose far atom is still
  // unwritten is a closure that opens here. Folded hydrogen bonds are skipped.
  KxForEachLiveBond(*x, [&](KxBondBase* bond) {
    const KxSmilesBondRecord& br = Rec(bond);
    const KxAtomBase* other = bond->GetNbr(x);
    const uint8_t st = Rec(other).state;
    if (br.fromAtom == KxSmilesAttachmentBond) {
      attachments.push_back(bond);
    } else if (br.fromAtom == xi) {
      if (st == KxSmilesAtomState::Written) closings.push_back(bond);
      else if (st == KxSmilesAtomState::Numbered) branches.push_back(bond);
    } else if (br.fromAtom != KxSmilesFoldedHBond && st == KxSmilesAtomState::Numbered) {
      openings.push_back(bond);
    }
  });
  auto byDfs = [&](const KxBondBase* a, const KxBondBase* b) { return Rec(a).dfsOrder < Rec(b).dfsOrder; };
  std::string& t = s_.text;
  if (!attachments.empty()) {
    // Sorting by map and skipping repeats writes one '&' per map number. Example: maps 7 and 42
    // give "&7&%42".
    std::stable_sort(attachments.begin(), attachments.end(), [&](const KxBondBase* a, const KxBondBase* b) {
      return a->GetNbr(x)->GetMapIdx() < b->GetNbr(x)->GetMapIdx();
    });
    unsigned last = 0;
    for (const KxBondBase* bond : attachments) {
      const unsigned map = bond->GetNbr(x)->GetMapIdx();
      if (map == last) continue;
      last = map;
      t += '&';
      BondText(*x, *bond);
      AppendRingNumber(t, map);
    }
  }
  std::sort(closings.begin(), closings.end(), byDfs);
  // The digit is found by its bond index and freed for reuse. Digit 0 is never handed out.
  for (const KxBondBase* bond : closings)
    for (unsigned d = 1; d < 100; ++d)
      if (s_.ringDigits[d] == bond->GetIdx()) {
        s_.ringDigits[d] = kFreeDigit;
        AppendRingNumber(t, d);
        break;
      }
  std::sort(openings.begin(), openings.end(), byDfs);
  for (const KxBondBase* bond : openings) {
    unsigned digit = 0;
    // The first nine openings of a component get 1 to 9 in turn. After that the lowest free digit
    // is taken. Example: an atom opening ten closures writes "123456789%10".
    if (s_.sequentialDigits < 9) {
      digit = ++s_.sequentialDigits;
    } else {
      for (unsigned d = 1; d < 100 && !digit; ++d)
        if (s_.ringDigits[d] == kFreeDigit) digit = d;
    }
    if (!digit) {
      KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                        "Structure has more than 99 ring closures open at once.");
      return false;
    }
    s_.ringDigits[digit] = bond->GetIdx();
    BondText(*x, *bond);
    AppendRingNumber(t, digit);
  }
  // Branches are written in the order the walk recorded them. The last one continues the chain.
  std::sort(branches.begin(), branches.end(), byDfs);
  return true;
}

// The text of one component, with an explicit stack: a branch followed by
// another goes in parentheses, the last one continues the chain.
bool SmilesWriter::WriteFrom(KxAtomBase* root) {
  auto push = [&](KxAtomBase* atom, bool closeParen) -> Frame& {
    // A slot is added only when the stack is deeper than ever before. Reused slots keep their
    // branch vector's capacity.
    if (depth_ == frames_.size()) frames_.push_back({nullptr, {}, 0, false});
    Frame& f = frames_[depth_++];
    f.atom = atom;
    f.next = 0;
    f.closeParen = closeParen;
    return f;
  };
  depth_ = 0;
  if (!EnterAtom(root, nullptr, push(root, false).branches)) return false;
  std::string& t = s_.text;
  while (depth_ > 0) {
    Frame& f = frames_[depth_ - 1];
    if (f.next >= f.branches.size()) {
      if (f.closeParen) t += ')';
      --depth_;
      continue;
    }
    KxBondBase* bond = f.branches[f.next++];
    KxAtomBase* from = f.atom;
    KxAtomBase* child = bond->GetNbr(from);
    // The child is marked before its text, so closures at later atoms see it as written.
    Rec(child).state = KxSmilesAtomState::Written;
    bool paren = false;
    // Every branch but the last goes in parentheses. Example: at the second carbon of "CC(=O)O",
    // the '=O' branch is wrapped and the final O is not.
    if (f.next < f.branches.size()) {
      t += '(';
      paren = true;
    } else {
      // The chain goes on at the child; a closing parenthesis owed by this
      // atom passes to it.
      paren = f.closeParen;
      // The finished parent's frame is dropped before the child is pushed, so a long chain does
      // not deepen the stack.
      --depth_;
    }
    BondText(*from, *bond);
    if (!EnterAtom(child, from, push(child, paren).branches)) return false;
  }
  return true;
}

bool SmilesWriter::WriteComponents() {
  const bool rxn = mol_.IsRxn();
  // Role states: 1 reactant, 2 agent, 4 catalyst, 3 product. Roles 5 and above count as product.
  // Role 0 stays in the current part.
  unsigned roleState = 1;
  bool first = true;
  std::string& t = s_.text;
  for (KxAtomBase* root : s_.list) {
    if (Rec(root).state != KxSmilesAtomState::Numbered) continue;
    bool afterArrow = false;
    if (rxn) {
      unsigned r = root->GetRxnRole();
      if (r >= 5) r = 3;
      if (r != 0 && r != roleState) {
        const char* arrow = nullptr;
        // Only forward moves write an arrow. Agent to catalyst changes the state with no arrow, so
        // "C>N.O>S" keeps N and O together. Any other change is ignored.
        if (roleState == 1 && (r == 2 || r == 4)) arrow = ">";
        else if (roleState == 1 && r == 3) arrow = ">>";
        else if ((roleState == 2 || roleState == 4) && r == 3) arrow = ">";
        if (arrow || (roleState == 2 && r == 4)) {
          if (arrow) {
            t += arrow;
            afterArrow = true;
          }
          roleState = r;
        }
      }
    }
    // No '.' is written right after an arrow.
    if (!first && !afterArrow) t += '.';
    first = false;
    // Digit numbering restarts at 1 for each component.
    s_.sequentialDigits = 0;
    Rec(root).state = KxSmilesAtomState::Written;
    if (!WriteFrom(root)) return false;
  }
  if (rxn) {
    // Missing arrows are added at the end: reactants only give "C.N>>", and an agent last gives
    // "C>N>".
    if (roleState == 1) t += ">>";
    else if (roleState == 2 || roleState == 4) t += '>';
  }
  return true;
}

void SmilesWriter::AppendStereoGroups(std::string& out) const {
  // place maps each written atom's index to its position in the writing order.
  std::vector<uint32_t> place(s_.atomBound, kWriterUnmet);
  for (uint32_t i = 0; i < orderSlots_; ++i)
    if (order_[i].atom) place[order_[i].atom->GetIdx()] = i;
  struct Entry {
    uint32_t type;
    std::vector<uint32_t> idx;
  };
  std::vector<Entry> groups;
  const KxIsMDLStereoGroup isStereoGroup;
  const std::unique_ptr<KxSystem::KxIterBase<KxGroupBase>> it(mol_.GetGroups());
  for (; it->IsValid(); it->Next()) {
    const KxGroupBase& g = it->Current();
    if (!isStereoGroup(g)) continue;
    KxAtomBondSet members;
    g.GetMembers(members);
    Entry e{g.GetGroupType(), {}};
    for (const KxAtomBase* a : members.Atoms())
      if (a && a->GetIdx() < s_.atomBound && a->HasStereoSpecified(KxAtomStereoTag) && place[a->GetIdx()] != kWriterUnmet)
        e.idx.push_back(place[a->GetIdx()]);
    if (e.idx.empty()) continue;
    std::sort(e.idx.begin(), e.idx.end());
    groups.push_back(std::move(e));
  }
  // The sort is by type, then by first position. 'o' and '&' groups are numbered in that order.
  // Example: an OR group and an AND group give "o1:…,&1:…".
  std::stable_sort(groups.begin(), groups.end(), [](const Entry& a, const Entry& b) {
    return a.type != b.type ? a.type < b.type : a.idx[0] < b.idx[0];
  });
  std::string field;
  unsigned orCount = 0, andCount = 0;
  for (const Entry& e : groups) {
    if (!field.empty()) field += ',';
    if (e.type == 1) {
      field += 'a';
    } else if (e.type == 2) {
      field += 'o';
      AppendUnsigned(field, ++orCount);
    } else {
      field += '&';
      AppendUnsigned(field, ++andCount);
    }
    field += ':';
    for (size_t k = 0; k < e.idx.size(); ++k) {
      if (k) field += ',';
      AppendUnsigned(field, e.idx[k]);
    }
  }
  if (field.empty()) return;
  out += " |";
  out += field;
  out += '|';
}

}  // namespace

void KxGenerateSmiles(std::string& out, const KxMolBase& mol, unsigned flavour, KxSmilesWriteOrder* order) {
  out.clear();
  // out is already cleared, so a molecule without atoms gives "".
  if (mol.NumAtoms() == 0) return;
  // The state reads the molecule only; it keeps a mutable pointer because
  // the ranking is shared with code that renumbers.
  KxSmilesStateLease lease(const_cast<KxMolBase&>(mol), flavour);
  KxSmilesState& state = *lease;
  // All ring digits start free for every call.
  std::fill(std::begin(state.ringDigits), std::end(state.ringDigits), kFreeDigit);
  const uint32_t slots = mol.GetMaxAtomIdx();
  std::vector<KxSmilesWriteOrder> ownOrder;
  // The group field needs both the group flag and atom stereo.
  const bool groupField = (flavour & KxSmilesFlavor::StereoGroups) && (flavour & KxSmilesFlavor::AtomStereo);
  if (order) {
    // A caller's array is zeroed and filled whatever the flavour.
    std::fill(order, order + slots, KxSmilesWriteOrder{nullptr, nullptr});
  } else if (groupField && KxCountGroups(mol, KxIsMDLStereoGroup()) > 0) {
    ownOrder.assign(slots, KxSmilesWriteOrder{nullptr, nullptr});
    order = ownOrder.data();
  }
  const bool atomStereo = (flavour & KxSmilesFlavor::AtomStereo) != 0;
  const bool bondStereo = (flavour & KxSmilesFlavor::BondStereo) != 0;
  if (atomStereo) {
    const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    // Each scan stops at its first hit.
    for (; it->IsValid() && !state.hasAtomStereo; it->Next())
      state.hasAtomStereo = it->Current().HasStereoSpecified(KxAnyStereoTag);
  }
  if (bondStereo) {
    const std::unique_ptr<KxSystem::KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid() && !state.hasBondStereo; it->Next())
      state.hasBondStereo = KxSmilesWritesBondStereo(it->Current());
  }
  if (flavour & KxSmilesFlavor::KeepExplicitH)
    KxSmilesInitHCounts(state);
  else
    KxSmilesAdjustHCounts(state, (flavour & KxSmilesFlavor::Isotopes) != 0, atomStereo, bondStereo);
  WriterBuffersLease buffers;
  SmilesWriter writer(state, mol, order, *buffers);
  // Attachments are marked before numbering, because ListAtoms and the walk read those states.
  if (flavour & KxSmilesFlavor::AttachmentBonds) writer.MarkAttachments();
  if (flavour & KxSmilesFlavor::Canonical)
    writer.NumberCanonical();
  else
    writer.NumberInputOrder();
  writer.NumberDfs();
  // The stereo steps run after NumberDfs, so they see the final walk numbering in the state.
  if (atomStereo && state.hasAtomStereo) KxSmilesAssignChirality(state, mol);
  if (bondStereo && state.hasBondStereo) KxSmilesAssignBondDirections(state, mol);
  if (!writer.WriteComponents()) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                      "Problem has been detected during SMILES generation for molecule `%s`.",
                                      mol.GetTitle());
    // On failure out keeps the "" set at the start, and the state's text is not swapped in.
    return;
  }
  // A swap, not a move: the reused state keeps a buffer for the next call.
  out.swap(state.text);
  // The group field is appended after the swap, to the text already in out.
  if (order && groupField) writer.AppendStereoGroups(out);
}

std::string KxGenerateSmiles(const KxMolBase& mol, unsigned flavour) {
  std::string out;
  KxGenerateSmiles(out, mol, flavour);
  return out;
}

void KxGenerateDefaultSmiles(std::string& out, const KxMolBase& mol) { KxGenerateSmiles(out, mol, KxSmilesDefaultFlavor); }

}  // namespace KxChem
