#pragma once
// State shared by the bond-order rules, their ring step and the bond search.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_base.h"

namespace KxChem::bond_orders_internal {

// The atom and bond classes of a graph molecule: every atom and bond its
// storage holds is of these final classes, whose fields are read without a
// virtual call.
using KxGraphAtom = KxAtomTmplt<KxAtomBaseImpl>;
using KxGraphBond = KxBondTmplt<KxBondBaseImpl>;

// Whether `mol` is a graph molecule, whose atoms and bonds (and so every
// atom reached over their bonds) are KxGraphAtom and KxGraphBond.
bool KxIsGraphMol(const KxMolBase& mol);

// GetNbr of a graph bond, read off its fields.
inline KxAtomBase* KxGraphNbr(const KxBondBase* bond, const KxAtomBase* atom) {
  const KxBondBaseImpl& b = static_cast<const KxGraphBond*>(bond)->GetImpl();
  if (!atom) return nullptr;
  if (atom == b.bgn) return b.end;
  if (atom == b.end) return b.bgn;
  return nullptr;
}

// Snapshots of live atoms and bonds in iteration order, so that rules can
// change or delete bonds while walking them.
std::vector<KxAtomBase*> KxAtomList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxMolBase& mol);
std::vector<KxBondBase*> KxBondList(const KxAtomBase& atom);

// A list held on the stack while it has at most N items.
template <class T, size_t N>
class KxSmallList {
 public:
  void push_back(const T& item) {
    if (size_ < near_.size()) {
      near_[size_] = item;
    } else {
      if (far_.empty()) far_.assign(near_.begin(), near_.end());
      far_.push_back(item);
    }
    ++size_;
  }
  size_t size() const { return size_; }
  const T* data() const { return far_.empty() ? near_.data() : far_.data(); }
  T* data() { return far_.empty() ? near_.data() : far_.data(); }
  const T& operator[](size_t i) const { return data()[i]; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

 private:
  std::array<T, N> near_;
  std::vector<T> far_;
  size_t size_ = 0;
};

// An atom's live bonds as KxForEachLiveBond meets them, copied so that rules
// may change or delete bonds while walking them: on the stack for the usual
// few, where a vector per atom cost an allocation per rule.
class KxLiveBonds : public KxSmallList<KxBondBase*, 8> {
 public:
  explicit KxLiveBonds(const KxAtomBase& atom);
};

// hyb: 0 undetermined, 1 linear, 2 trigonal, 3 tetrahedral. unsat: the atom
// still needs a double or triple bond. Both by atom index; the rules ask
// them of every atom and neighbour many times over, so a graph molecule's
// index is read off the atom's fields.
struct OrderState {
  KxMolBase& mol;
  std::vector<uint8_t> hyb;
  std::vector<uint8_t> unsat;
  bool graph = KxIsGraphMol(mol);
  // By bond index, 1 for a ring bond that the file holds single
  // (KxMarkHeldSingles); empty where it holds none.
  std::vector<uint8_t> heldSingle = {};

  [[gnu::always_inline]] uint8_t& Hyb(const KxAtomBase* a) { return hyb[Idx(a)]; }
  [[gnu::always_inline]] uint8_t& Unsat(const KxAtomBase* a) { return unsat[Idx(a)]; }

  // The atom and bond operations the rules ask most, the same answers as
  // the virtual ones; forced inline, as the large rule functions otherwise
  // call them out of line.
  [[gnu::always_inline]] unsigned int Idx(const KxAtomBase* a) const { return graph ? Own(a).idx : a->GetIdx(); }
  [[gnu::always_inline]] unsigned int Z(const KxAtomBase* a) const { return graph ? Own(a).atomicNum : a->GetAtomicNum(); }
  [[gnu::always_inline]] unsigned int Degree(const KxAtomBase* a) const {
    if (!graph) return a->GetExplicitDegree();
    const auto listed = static_cast<uint32_t>(Own(a).bonds.size());
    return listed > Own(a).deletedBonds ? listed - Own(a).deletedBonds : 0;
  }
  [[gnu::always_inline]] bool InRing(const KxAtomBase* a) const { return graph ? Own(a).inRing != 0 : a->IsInRing(); }
  [[gnu::always_inline]] bool Aromatic(const KxAtomBase* a) const { return graph ? Own(a).aromatic != 0 : a->IsAromatic(); }
  [[gnu::always_inline]] KxAtomBase* Nbr(const KxBondBase* b, const KxAtomBase* a) const { return graph ? KxGraphNbr(b, a) : b->GetNbr(a); }
  [[gnu::always_inline]] KxAtomBase* Bgn(const KxBondBase* b) const { return graph ? Own(b).bgn : b->GetBgn(); }
  [[gnu::always_inline]] KxAtomBase* End(const KxBondBase* b) const { return graph ? Own(b).end : b->GetEnd(); }
  [[gnu::always_inline]] unsigned int Order(const KxBondBase* b) const { return graph ? Own(b).order : b->GetOrder(); }
  [[gnu::always_inline]] bool InRing(const KxBondBase* b) const { return graph ? Own(b).inRing != 0 : b->IsInRing(); }
  [[gnu::always_inline]] bool Aromatic(const KxBondBase* b) const { return graph ? Own(b).aromatic != 0 : b->IsAromatic(); }
  [[gnu::always_inline]] unsigned int BondIdx(const KxBondBase* b) const { return graph ? Own(b).idx : b->GetIdx(); }
  // The index of a bond's first or last atom; GetBgnIdx's and GetEndIdx's
  // 0xFFFFFFFF where it has none.
  [[gnu::always_inline]] unsigned int BgnIdx(const KxBondBase* b) const {
    if (!graph) return b->GetBgnIdx();
    const KxAtomBase* a = Own(b).bgn;
    return a ? Own(a).idx : 0xFFFFFFFFu;
  }
  [[gnu::always_inline]] unsigned int EndIdx(const KxBondBase* b) const {
    if (!graph) return b->GetEndIdx();
    const KxAtomBase* a = Own(b).end;
    return a ? Own(a).idx : 0xFFFFFFFFu;
  }
  bool HeldSingle(const KxBondBase* b) const {
    if (heldSingle.empty()) return false;
    const unsigned int i = graph ? Own(b).idx : b->GetIdx();
    return i < heldSingle.size() && heldSingle[i];
  }
  // KxForEachLiveBond, with `fn` inlined into each of its loops (called from
  // three places, a rule's lambda was otherwise called once per bond).
  template <class Fn>
  [[gnu::flatten]] void ForEachBond(const KxAtomBase* a, Fn&& fn) const {
    if (!graph) return KxForEachLiveBond(*a, fn);
    const auto* own = static_cast<const KxGraphAtom*>(a);
    const bool skipDeleted = own->GetDeletedBondCount() != 0;
    for (KxBondBase* bond : own->GetBondList()) {
      if (!bond) break;
      if (!skipDeleted || !bond->IsDeleted()) fn(bond);
    }
  }

 private:
  [[gnu::always_inline]] static const KxAtomBaseImpl& Own(const KxAtomBase* a) { return static_cast<const KxGraphAtom*>(a)->GetImpl(); }
  [[gnu::always_inline]] static const KxBondBaseImpl& Own(const KxBondBase* b) { return static_cast<const KxGraphBond*>(b)->GetImpl(); }
};

// The ring step: marks 4k+2 five- and six-rings of trigonal atoms aromatic,
// after tautomer and charge repairs. `atoms`: the molecule's live atoms in
// GetAtoms order.
void KxFindAromaticRings(OrderState& s, const std::vector<KxAtomBase*>& atoms);

// Whether the ring step settles a system whose outcome no order can change
// without walking it (on unless turned off, per thread). The check over the
// ligand set turns it off to hold the shortcut to the walk it stands for.
bool& KxSettleRingSystemsDirectly();

// The atoms of a system of trigonal ring atoms (those joined by ring bonds)
// in the order the ring step takes them: by their surroundings in the bond
// graph and the rules' state, so that no order of atoms or bonds in the file
// enters; atoms alike in all that (mirror images) are told apart one at a
// time, each choice refining the rest. Written over `ranked`, which callers
// keep from one system to the next.
void KxRankRingSystem(const OrderState& s, const std::vector<KxAtomBase*>& system, std::vector<KxAtomBase*>& ranked);

// The atom's first bond (bond-list order) that is not in a ring, or null.
KxBondBase* KxGetExocyclicBond(const KxAtomBase& atom);

// The ring of exactly `size` atoms through an atom that KxRingSizeView's
// AtomRingOfSize gives (the same walk over the same ring bonds in the same
// order, so the same atoms in the same order), read from the atoms' own bond
// lists: nothing is built for the whole molecule beyond two index tables, and
// each question costs what its walk visits. `atoms` are the molecule's live
// atoms in GetAtoms order.
class KxRingWalk {
 public:
  KxRingWalk(const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms);
  ~KxRingWalk();
  KxRingWalk(const KxRingWalk&) = delete;
  KxRingWalk& operator=(const KxRingWalk&) = delete;
  // 1 with the ring, 0 without one (`ring` empty); -1 for a question the walk
  // cannot answer as the view would (an atom of another molecule, or bond
  // lists that name a bond twice): the caller asks the view.
  int AtomRingOfSize(const KxAtomBase* atom, unsigned int size, std::vector<KxAtomBase*>& ring);

 private:
  struct Arc {
    uint32_t nbr;
    uint32_t bond;
  };
  struct Frame {
    uint32_t atom, via, remaining, pos;
  };
  // The tables by atom and bond index, kept per thread from one molecule to
  // the next (a large molecule's are let go): filling them again costs
  // less than fresh memory.
  struct Tables {
    bool busy = false;
    std::vector<KxAtomBase*> atomAt;
    std::vector<const KxBondBase*> bondAt;
    std::vector<uint32_t> dist;
    std::vector<uint8_t> mark;
    std::vector<uint32_t> touched;
    std::vector<Frame> frames;
    // Arcs of the atoms asked about: an atom's arcs start at arcFirst[atom]
    // - 1 (0: not read yet).
    std::vector<uint32_t> arcFirst;
    std::vector<uint32_t> arcCount;
    std::vector<Arc> arcs;
  };
  static Tables& TablesFor(std::unique_ptr<Tables>& own);
  // The atom's ring arcs in list order, the ones the view's flat copy holds.
  std::span<const Arc> RingArcs(uint32_t atom);
  void SetDist(uint32_t x, uint32_t d);
  int Enter(uint32_t x, uint32_t remaining, uint32_t size, std::vector<KxAtomBase*>& ring);
  bool Run(uint32_t x, uint32_t via, uint32_t size, std::vector<KxAtomBase*>& ring);
  void Reset();

  const KxMolBase& mol_;
  unsigned int numAtoms_;
  bool usable_ = true;
  std::unique_ptr<Tables> own_;
  Tables& t_;
};

// The code of a two-connected atom from the cosine of its bond angle, as
// acos gives the angle: 1 above 155 degrees, 2 above 115, else 3 (a cosine
// of 1 or more counts as 0 degrees, of -1 or less as 180; not a number, 3).
uint8_t KxTwoBondHyb(double cs);

// The geometry code of an atom of `deg` bonds from its bond vectors (in its
// neighbour order): 1 (linear) for a two-connected atom whose bond angle
// exceeds 155 degrees, else 2 where the mean angle over the vector pairs
// exceeds 115 degrees (a pair with a zero vector counts as 0 degrees), else 3.
uint8_t KxBondAngleHyb(std::span<const std::array<double, 3>> vecs, unsigned int deg);

// Which of two ring atoms takes a hydrogen or charge that either could:
// negative for a, positive for b, 0 when their surroundings in the bond
// graph are alike shell by shell (no order of atoms or bonds enters). The
// shells outwards from each are compared in turn: the larger, else the one
// with the heavier and then more connected atoms, wins.
int KxCompareRingSites(const OrderState& s, const KxAtomBase* a, const KxAtomBase* b);

// An atom of three bonds whose bond angles sum to nearly 360 degrees: its
// neighbours lie in one plane with it, as they cannot around a tetrahedral
// centre.
bool KxIsFlatThreeBondCentre(const KxMolBase& mol, const KxAtomBase* atom);

// The squared length (A^2) below which a bond between two carbons is a
// triple one: above the 1.22 A of a poorly refined C#C, below the 1.26 A of
// the shortest C=C (an allene's or a cumulene's).
inline constexpr double kKxTripleCarbonCarbon2 = 1.24 * 1.24;

// Marks linear both carbons of `b`, a ring bond of `a` shorter than
// kKxTripleCarbonCarbon2, where both carbons have two bonds, the angles of
// neither is below a six ring's, and each has its other bond shortened as
// beside a triple bond: a cycloalkyne that its ring bends below the linear
// angle (bond_order_bent_alkynes.cpp). From KxSettleSingleBondedAtoms,
// which measures the bond.
bool KxMarkBentAlkyne(OrderState& s, const KxAtomBase* a, const KxBondBase* b);

// Marks trigonal both atoms of every ring C=C or C=N whose length no single
// bond comes near, where the ring's angles made one of them tetrahedral (a
// cyclopentene, a pyrazoline). Runs on the geometric hybridisation, before
// the group rules.
void KxMarkShortRingDoubles(OrderState& s, const std::vector<KxBondBase*>& bonds);

// Marks trigonal both atoms of every ring C=N or N=N (a two-connected
// nitrogen's) as short as a double bond that stands out, against each
// bond's own elements, among the bonds of its atoms: a 2-pyrazoline's, a
// cyclic amidine's beside its exocyclic C-NH, a 3H-pyrazole's N=N. Beside
// KxMarkShortRingDoubles, before the group rules.
void KxMarkRingImines(OrderState& s, const std::vector<KxBondBase*>& bonds);

// Gives a flat nitrogen of three bonds (none to hydrogen listed), whose bond
// to a trigonal carbon of two heavy bonds lies in the double range and whose
// other two lie in the single range, its C=N and a charge: an aldiminium
// ion, which no neutral reading of those lengths fits. After the per-atom rules, before the ring
// step.
void KxAssignIminiums(OrderState& s, const std::vector<KxAtomBase*>& atoms);

// Gives the N-oxide of an imine or azo compound (a nitrone, an azoxy group),
// a trigonal nitrogen of three bonds whose one-bond oxygen and one C or N
// neighbour are each as near as a double bond, its N=O (separated into
// [N+][O-] by the valence pass) and its C=N or N=N; and an amine oxide, a
// nitrogen of four bonds whose one-bond oxygen is nearer than an N-OH's,
// its charges. After the per-atom rules, before the ring step.
void KxAssignNOxides(OrderState& s, const std::vector<KxAtomBase*>& atoms);

// The N-oxide whose double bond the file states (`stated`: a nitrone's
// C=N, an azoxy N=N, the C=N of a benzodiazepine N-oxide's ring): a
// nitrogen of three bonds, that one double to a C or N and the others
// single, one of them to a one-bond oxygen as near as an N-oxide's (an
// aromatic ring's nitrogen up to an amine oxide's) or that the file's
// charge columns state an anion (KxStatesOxideAnion). The charges are
// separated ([N+][O-]) where the oxygen would otherwise take a hydrogen
// beside a nitrogen charged for its four bonds. Beside KxAssignNOxides.
void KxAssignStatedNOxides(OrderState& s, const std::vector<const KxBondBase*>& stated);

// The geometry code of an atom from its own bond angles alone
// (KxBondAngleHyb; 0 for fewer than two bonds): what the state's code was
// before a flat ring or a partner check overruled it.
uint8_t KxOwnAngleHyb(const OrderState& s, const KxAtomBase* atom);

// The ring type of an atom, -1 when it cannot take part in an aromatic ring.
int KxRingAtomType(const OrderState& s, const KxAtomBase& atom);

// Whether an atom without a multiple bond has a single bond out of the
// rings, as near a double bond's length as a single one's, to an atom
// still open for one (trigonal or of one bond): a dibenzosuberylidene's
// ring carbon, which the ring search leaves without a double bond, may
// still pair there.
bool KxPairsOutOfRings(const OrderState& s, const KxAtomBase* a);

// Whether a ring carbon's single bond to `partner`, a carbon in no ring that
// is not tetrahedral, is as short as a C=C, its ring bonds to carbons are
// plainly longer and one of those carbons is a ring carbonyl by its length:
// the carbon's double bond lies outside the ring (an aurone's or a
// Knoevenagel product's arylidene), so it gives the ring no electron, and
// the ring is no sextet with an enol and a CH2 beside it.
bool KxHoldsExocyclicAlkene(const OrderState& s, const KxAtomBase& ring, const KxAtomBase& partner);

// Whether a ring carbon's single bond to `partner`, a neutral nitrogen of
// at most two bonds in no ring, is as short as a C=N and every ring bond of
// the carbon plainly longer: the double bond lies outside the ring (an
// iminopyridine's, an acylimino-thiadiazoline's), so the ring step takes the
// carbon as it takes a ring carbonyl's, not as an aminopyridinium's with a
// charge or an NH put into the ring.
bool KxHoldsExocyclicImine(const OrderState& s, const KxAtomBase& ring, const KxAtomBase& partner);

// Whether ring carbon `ring` holds an exocyclic imine (KxHoldsExocyclicImine)
// to a nitrogen of two bonds whose C-N lies in the double range, with one of
// its ring bonds in the single range: the ring step places that C=N as it
// places a ring carbonyl by its length. An aminopyrimidine's C-NHAr, which
// a poorly refined structure shortens as far, has ring bonds of aromatic
// length; a nitrogen of one bond is left to the imine rules, which weigh
// its length against the ring's.
bool KxHoldsImineByLength(const OrderState& s, const KxAtomBase& ring);

// What a bond's length alone says of its order, by its pair of elements:
// Single from `singleFrom` (angstrom), longer than the pair's double bonds
// and the bonds of aromatic rings ever are; Double up to `doubleTo`,
// shorter than its single bonds ever are; Open between the two, and for a
// pair not judged (a C-S: a thiocarbonyl's bond can be as long as a
// thioether's). The one statement of these ranges: the rules that place a
// double bond, and the check that no read places one against them, ask it.
enum class KxLengthSays { Open, Single, Double };
struct KxLengthRange {
  double doubleTo = 0.0, singleFrom = 0.0;  // both 0 for a pair not judged
};
KxLengthRange KxOrderLengthRange(unsigned int za, unsigned int zb);
KxLengthSays KxOrderByLength(unsigned int za, unsigned int zb, double length);
KxLengthSays KxOrderByLength(const KxMolBase& mol, const KxBondBase* b);
// The same for a bond of the rules' molecule, its atoms read off their
// fields.
KxLengthSays KxOrderByLength(const OrderState& s, const KxBondBase* b);

// Whether every bond of `a` to a heavy atom lies in the single range
// (KxOrderLengthRange): a reading that keeps `a` trigonal places its double
// bond against a length.
bool KxAllBondsInSingleRange(const OrderState& s, const KxAtomBase* a);

// Where between the double-bond (0) and the single-bond (1) length of its
// elements a bond lies, below 0 or above 1 outside them; not a number for a
// pair without both lengths (and for coordinates that are not numbers).
double KxSingleLikeness(const KxMolBase& mol, const KxBondBase* b);
double KxSingleLikeness(const OrderState& s, const KxBondBase* b);

// Whether carbon `a`, every bond at least of single length, lies in a
// five-membered ring fused to another whose bonds away from `a` include one
// shorter than single, and leaves no ring neighbour with a double-bond
// length and no partner: tetrahedral though the ring lies flat, as a five
// ring fused to a flat system does around a CH2 (a dihydroimidazole, an
// indoline).
bool KxFlatFiveRingHoldsSingleAtom(const OrderState& s, const KxAtomBase* a);

// Whether carbon `a` of two ring bonds, one in the single range and both
// most of the way to single (KxSingleLikeness), is the CH2 of a five ring
// that is no sextet: beside a CH2 whose bonds are nearly single (or nearly
// single itself beside such a CH2), with the ring's other bonds holding one
// in the double range or a second CH2 joined to it by a single bond, or
// both its bonds in the single range beside an atom that takes no double
// bond and a neighbour whose double bond is its partner's shortest bond,
// and the ring's other carbons pairing without it (a pyrazoline, a
// 4H-pyrazole, a 4,5-dihydroimidazole, flat as their conjugation holds
// them).
bool KxFiveRingHoldsSaturatedCarbon(const OrderState& s, const KxAtomBase* a);

// Whether a carbon of two bonds, which its angle takes for tetrahedral, has
// the lengths of one too: a bond in the single range and both most of the
// way from a double bond's length to a single one's (KxSingleLikeness),
// and each neighbour a bond elsewhere in the double range. A flat six ring
// then does not make it trigonal: a dihydropyridine's CH2 lies in a ring as
// flat as an aromatic one, its angle 111-114 degrees. Not a nitrogen: a
// pyrrole's NH gives its ring a lone pair over two single bonds, which a
// poorly refined structure stretches and bends alike.
bool KxTetrahedralByLength(const OrderState& s, const KxAtomBase* a);
// Its first half: a carbon's bonds alone say tetrahedral.
bool KxBondsSayTetrahedral(const OrderState& s, const KxAtomBase* a);

// Whether a six ring, ordered along its bonds, pairs up within itself with
// its carbons of two bonds out whose bonds and angles say tetrahedral
// (bond_order_ring_ch2.cpp); false where it holds none.
bool KxSixRingPairsWithoutCh2(const OrderState& s, const std::vector<KxAtomBase*>& ring);
// Marks in `s.heldSingle` the ring C-C bonds of single length between two
// carbons that each hold a plain C=N elsewhere
// (bond_order_long_ring_links.cpp).
void KxHoldLongRingLinks(OrderState& s, const std::vector<KxBondBase*>& bonds);
// The ring bonds of `a`: three or more make it a fusion atom.
inline unsigned int KxRingBondCount(const OrderState& s, const KxAtomBase* a) {
  unsigned int n = 0;
  s.ForEachBond(a, [&](const KxBondBase* bond) { n += s.InRing(bond) ? 1 : 0; });
  return n;
}

// Whether a ring O or S has two heavy neighbours: it takes no double bond
// uncharged, so a six ring that holds one is no benzene, pyridine or
// pyridinium that a poorly refined structure stretched.
bool KxIsRingEther(const OrderState& s, const KxAtomBase* x);

// A carbon or nitrogen whose bonds to heavy atoms are all too long to be
// multiple is tetrahedral whatever its angles say (two ring CH2 of a
// strained ring, bent wide, read as trigonal took a C=C of 1.53 angstrom):
// its geometry code becomes 3.
void KxSettleSingleBondedAtoms(OrderState& s, const std::vector<KxAtomBase*>& atoms);

// Double bonds on acyclic C-N bonds as short as a C=N and flat, between a
// trigonal carbon still without a multiple bond and a neutral nitrogen of
// one or two bonds (imines, hydrazones, azines, semicarbazones, the C=N of
// an isothiocyanate), where no other bond of either atom could be the
// double one. After the Kekule step: a ring carbon whose ring partners
// could pair with it is left to the ring.
void KxAssignImineDoubles(OrderState& s, const std::vector<KxBondBase*>& bonds);

// The bonds of order above 1 before any rule ran, by address: what
// the file states, which the rules that move a double bond leave alone.
std::vector<const KxBondBase*> KxStatedMultipleBonds(const OrderState& s, const std::vector<KxBondBase*>& bonds);

// Marks in `s.heldSingle` the ring bonds of a ring carbon that the file
// leaves without a multiple bond while it states one beside it (`stated`,
// KxStatedMultipleBonds), every neighbour an atom that takes no double bond
// from it (one with a stated multiple bond, a nitrogen of three bonds, a
// chalcogen of two, a hydrogen), where the bond's length says single
// (KxOrderByLength): a file that states the orders around the carbon would
// have stated its double bond, so the ring step and the Kekule step make
// none of these aromatic or double. A flat ring amide's CH2 between a
// stated C=O and its nitrogen, taken for trigonal by its ring's flatness,
// would else give the ring a sextet with a charged nitrogen. A file that
// states some orders and leaves a ring to the coordinates leaves the
// carbon a neighbour without one. Nothing where `stated` is empty.
void KxMarkHeldSingles(OrderState& s, const std::vector<KxAtomBase*>& atoms,
                       const std::vector<const KxBondBase*>& stated);

// Gives a flat carbon left without a double bond (an enol's or enolate's
// CH read as sp3) the C=C to a carbonyl carbon beside it, where that bond's
// length says double more plainly than the C=O's, whose oxygen then holds a
// single bond; a C=O among `stated` (KxStatedMultipleBonds) stays. After
// every other rule.
void KxAssignEnolDoubles(OrderState& s, const std::vector<KxAtomBase*>& atoms, const std::vector<KxBondBase*>& bonds,
                         const std::vector<const KxBondBase*>& stated);
// How far the bond lengths along a path of the fit to listed hydrogens
// disagree with the orders it would give them: a single bond it would raise
// adds its place between the double-bond (0) and single-bond (1) length, a
// double bond it would lower the rest (each clamped to 0..1; pairs without
// lengths add nothing).
struct KxPathMisfit {
  const KxMolBase& mol;
  double total = 0.0;
  void Add(const KxBondBase* bond, bool raised);
};

// Whether a carbon short by one whose file lists every hydrogen takes the
// anion's path (an enolate, an azolate) rather than the onium's, from the
// two paths' KxPathMisfit.
bool KxListedAnionFitsBetter(double anionMisfit, double oniumMisfit);
// Both double bonds of an allene's centre, a linear carbon of two bonds
// whose two bonds to carbons are longer than a triple and shorter than a
// single one. On the geometric codes, before the partner check.
void KxAssignAllenes(OrderState& s, const std::vector<KxAtomBase*>& atoms);

// Double bonds on bonds in no ring between two ring carbons, as short as a
// C=C, where every ring bond of both carbons is single by its length
// (indirubins, arylidene oxindoles). Before the ring step.
void KxAssignDoublesBetweenRings(OrderState& s, const std::vector<KxBondBase*>& bonds);

// The number of an atom's bonds to atoms other than hydrogen.
unsigned int KxHeavyDegree(const OrderState& s, const KxAtomBase* a);

// Whether an atom holds a bond of order above 1.
inline bool KxHoldsMultipleBond(const OrderState& s, const KxAtomBase* a) {
  bool any = false;
  s.ForEachBond(a, [&](const KxBondBase* bond) { any = any || s.Order(bond) > 1; });
  return any;
}

// Whether `nbr`, a neighbour of `from` whose double bond goes elsewhere,
// keeps a partner for its own: it is no carbon still needing one, holds
// one, or another bond of it nearer a double than a single length leads to
// an atom still without one.
bool KxKeepsDoublePartner(const OrderState& s, const KxAtomBase* nbr, const KxAtomBase* from);

// Whether ring carbon `c`, its C-O out of the double range, has a ring
// neighbour whose double bond the lengths give to it (that bond in the
// double range, the neighbour's others to atoms not tetrahedral in the
// single range): its C-O is an enol's, not a carbonyl's. A
// 7-hydroxypyrazolo[1,5-a]pyrimidine's C-OH of 1.39 beside a C=C of 1.35,
// read as an amide's C=O, left a C=C of 1.51 beyond.
bool KxIsRingEnolByLength(const OrderState& s, const KxAtomBase& c);

// Whether a ring carbon has a one-bond O or S outside the ring as short as
// a double bond to it.
bool KxIsShortRingCarbonyl(const OrderState& s, const KxAtomBase* c);

// Whether ring carbon `c`, which an amide's or ester's neighbour would give
// the C=O `co` to a one-bond oxygen, holds a hydroxy group or an olate
// there instead, its double bond in the ring: by the C-O's length beside
// an isoxazole's C=N, or by a carbonyl two ring bonds away
// (bond_order_ring_hydroxyls.cpp). The ring step then reads `c` as a ring
// carbon with a hydroxy group.
bool KxRingCarbonHoldsHydroxy(const OrderState& s, const KxAtomBase* c, const KxBondBase* co);

// Double bonds from ring carbons to one-bond oxygens as short as a C=O
// where both the carbon's ring bonds to carbons are single by their length
// (quinones, quinone methides): the ring step would count the carbon a
// phenol's. Before the ring step.
void KxAssignCrossConjugatedCarbonyls(OrderState& s, const std::vector<KxAtomBase*>& atoms);
// Whether a ring carbon's one bond out of its rings goes to a neutral
// nitrogen of one or two bonds that still needs its double bond, and is as
// short as a C=N: the ring can close without a charge, the carbon pairing
// outside (an iminopyridine, an N1-substituted adenine's 6-imine).
bool KxClosesOnExocyclicImine(const OrderState& s, const KxAtomBase& ring);

// Whether a ring nitrogen of two bonds has a ring bond as short as a C=N
// (`toFusion`: to a carbon that a fused ring shares). Such a bond to a
// fusion carbon is the nitrogen's double bond, and made an NH to close its
// own ring's sextet the nitrogen would leave the fused ring a charge (a
// flavin's N1, an N3-substituted purine's N9).
bool KxHoldsRingImine(const OrderState& s, const KxAtomBase& n, bool toFusion);
// Whether nitrogen `n`, of two bonds and no charge, is an amide's (beside a
// C=O) with both bonds as long as a ring NH's (1.36 angstrom and more for
// C-N): an NH by its lengths, where a ring beside it holds an imine that
// the H would otherwise break. Not any N so long: a deposited pyridine's
// ring bonds may lie as long.
bool KxHoldsRingAmideNH(const OrderState& s, const KxAtomBase& n);

// Whether two ring nitrogens of two bonds each are bonded by an N-N as long
// as a single bond: both hold a hydrogen (a cyclic diacylhydrazine's NH-NH),
// where the ring step would otherwise leave them N=N.
bool KxIsRingHydrazine(const OrderState& s, const KxAtomBase& a, const KxAtomBase& b);

// Gives a neutral sulfur of three or four bonds whose orders so far sum to
// 3 or 5 (a sulfilimine's S(C)(C)N, a sulfoximine's S(=O)(C)(C)N) its S=N
// to the nearest nitrogen of at most two bonds within 1.62 angstrom. From
// the per-atom rules, after the sulfur's own S=O.
void KxAssignSulfurImine(OrderState& s, const KxAtomBase* sulfur);

// After the Kekule search (`order` by bond index, `chosen` its bonds):
// switches, in aromatic systems, each double bond as long as a single one
// onto the other structure of a cycle through it, where one keeps every
// bond it gives a double bond shorter than a single one.
void KxMoveDoublesOffLongAromaticBonds(const OrderState& s, const std::vector<KxBondBase*>& chosen,
                                       std::vector<unsigned char>& order);

}  // namespace KxChem::bond_orders_internal
