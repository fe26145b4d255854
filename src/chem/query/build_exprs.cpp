// Query expressions built from the properties of a query molecule's own
// atoms and bonds (the builders that KxQMolBase::BuildExpressions calls).
#include "chem/query/build_exprs.h"

#include <memory>
#include <vector>

#include "chem/molecule/atom_bond.h"
#include "chem/query/expr.h"
#include "chem/query/query_predicates.h"

namespace KxChem {

namespace EO = KxExprOpts;

// Pairs each atom option name with its bit. Aromaticity, RingMember and the other options shared
// with bonds appear in both tables.
const KxExprOptName KxAtomExprOptNames[] = {
    {"Mass", EO::Mass},
    {"HCount", EO::HCount},
    {"ImplicitHCount", EO::ImplicitHCount},
    {"FormalCharge", EO::FormalCharge},
    {"StrictFormalCharge", EO::StrictFormalCharge},
    {"Degree", EO::Degree},
    {"ExplicitDegree", EO::ExplicitDegree},
    {"Valence", EO::Valence},
    {"Hybridization", EO::Hybridization},
    {"AtomicNumber", EO::AtomicNumber},
    {"EqMetal", EO::EqMetal},
    {"EqHalogen", EO::EqHalogen},
    {"EqON", EO::EqON},
    {"EqONS", EO::EqONS},
    {"EqPS", EO::EqPS},
    {"EqAromatic", EO::EqAromatic},
    {"EqCHalogen", EO::EqCHalogen},
    {"EqCAliphaticONS", EO::EqCAliphaticONS},
    {"EqCPSAcidRoot", EO::EqCPSAcidRoot},
    {"EqKetoneSulfoneRoot", EO::EqKetoneSulfoneRoot},
    {"Aromaticity", EO::Aromaticity},
    {"RingMember", EO::RingMember},
    {"Chiral", EO::Chiral},
    {"IntType", EO::IntType},
    {"StringType", EO::StringType},
    {"HvyDegree", EO::HvyDegree},
    {"SymmetryClass", EO::SymmetryClass},
    {"DefaultAtoms", EO::DefaultAtoms},
    {"ExactAtoms", EO::ExactAtoms},
    {"AutomorphAtoms", EO::AutomorphAtoms},
};
// Entry count derived from the array size, so adding a row needs no other change.
const unsigned int KxNumAtomExprOptNames = sizeof(KxAtomExprOptNames) / sizeof(KxAtomExprOptNames[0]);

const KxExprOptName KxBondExprOptNames[] = {
    {"BondOrder", EO::BondOrder},
    {"EqSingleDouble", EO::EqSingleDouble},
    {"EqDoubleTriple", EO::EqDoubleTriple},
    {"EqNotAromatic", EO::EqNotAromatic},
    {"Aromaticity", EO::Aromaticity},
    {"RingMember", EO::RingMember},
    {"Chiral", EO::Chiral},
    {"IntType", EO::IntType},
    {"StringType", EO::StringType},
    {"SymmetryClass", EO::SymmetryClass},
    {"DefaultBonds", EO::DefaultBonds},
    {"ExactBonds", EO::ExactBonds},
    {"AutomorphBonds", EO::AutomorphBonds},
};
const unsigned int KxNumBondExprOptNames = sizeof(KxBondExprOptNames) / sizeof(KxBondExprOptNames[0]);

namespace {

// Each helper returns a newly allocated expression node.
KxExprBase* Elem(uint32_t n) { return new KxElementExpr(n); }
KxExprBase* OrOf(KxExprBase* a, KxExprBase* b) { return new KxOrExpr(a, b); }

// Counts of carbon neighbours and of oxygen neighbours of degree 1 (implicit
// hydrogens count, so a hydroxyl is not one).
void CountCarbonsAndOxo(const KxAtomBase& atom, unsigned& carbons, unsigned& oxo) {
  // Both counts are reset first, so callers may reuse the same variables, as the sulfur case does.
  carbons = oxo = 0;
  KxForEachLiveBond(atom, [&](KxBondBase* b) {
    const KxAtomBase* n = b->GetNbr(&atom);
    // A bond without a neighbour on the other side adds to neither count.
    if (!n) return;
    if (n->IsCarbon()) ++carbons;
    else if (n->IsOxygen() && n->GetDegree() == 1) ++oxo;
  });
}

// Builds the element test for one atom. Halogen and metal classes win over every element option.
// For carbon the first matching option decides, in the order ketone root, acid centre, aliphatic,
// then halogen.
KxExprBase* ElementPart(const KxAtomBase& atom, uint32_t o) {
  const uint32_t n = atom.GetAtomicNum();
  if ((o & EO::EqHalogen) && atom.IsHalogen()) return new KxHalogenExpr();
  if ((o & EO::EqMetal) && atom.IsMetal()) return new KxMetalExpr();
  unsigned carbons = 0, oxo = 0;
  switch (n) {
    case 6:
      CountCarbonsAndOxo(atom, carbons, oxo);
      // A carbon with two carbon neighbours and one degree-1 oxygen, such as the central C of
      // acetone, also matches sulfur.
      if ((o & EO::EqKetoneSulfoneRoot) && carbons == 2 && oxo == 1) return OrOf(Elem(6), Elem(16));
      if ((o & EO::EqCPSAcidRoot) && KxIsAcidCentre(atom)) return OrOf(OrOf(Elem(6), Elem(15)), Elem(16));
      // The test is built as ((C or O) or N) or S.
      if ((o & EO::EqCAliphaticONS) && !atom.IsAromatic()) return OrOf(OrOf(OrOf(Elem(6), Elem(8)), Elem(7)), Elem(16));
      if (o & EO::EqCHalogen) return OrOf(Elem(6), new KxHalogenExpr());
      return Elem(6);
    case 8:
      if (o & EO::EqONS) return OrOf(OrOf(Elem(8), Elem(7)), Elem(16));
      if (o & EO::EqON) return OrOf(Elem(8), Elem(7));
      return Elem(8);
    case 7:
      if (o & EO::EqONS) return OrOf(OrOf(Elem(7), Elem(8)), Elem(16));
      if (o & EO::EqON) return OrOf(Elem(7), Elem(8));
      return Elem(7);
    // Sulfur options accumulate instead of returning. For dimethyl sulfone with EqPS and
    // EqKetoneSulfoneRoot, the result is (S or P) or C.
    case 16: {
      KxExprBase* e = Elem(16);
      // An acid centre already adds P, so EqPS is not applied on top of it.
      if ((o & EO::EqCPSAcidRoot) && KxIsAcidCentre(atom)) e = OrOf(OrOf(e, Elem(6)), Elem(15));
      else if (o & EO::EqPS) e = OrOf(e, Elem(15));
      if (o & EO::EqKetoneSulfoneRoot) {
        CountCarbonsAndOxo(atom, carbons, oxo);
        if (carbons == 2 && oxo == 2) e = OrOf(e, Elem(6));
      }
      // EqONS applies last, so it extends whatever sulfur test was built.
      if (o & EO::EqONS) e = OrOf(OrOf(e, Elem(7)), Elem(8));
      return e;
    }
    case 15:
      if ((o & EO::EqCPSAcidRoot) && KxIsAcidCentre(atom)) return OrOf(Elem(15), OrOf(Elem(6), Elem(16)));
      if (o & EO::EqPS) return OrOf(Elem(15), Elem(16));
      return Elem(15);
    default:
      // Atomic number 0 gets a KxConstExpr instead of an element test.
      return n ? Elem(n) : static_cast<KxExprBase*>(new KxConstExpr());
  }
}

// Returns the first neighbour, in bond order, that is neither `other` nor hydrogen, or null if
// there is none; used as a reference atom for bond stereo.
KxAtomBase* FirstOtherHeavyNbr(const KxAtomBase* at, const KxAtomBase* other) {
  KxAtomBase* ref = nullptr;
  KxForEachLiveBond(*at, [&](KxBondBase* b) {
    KxAtomBase* n = b->GetNbr(at);
    if (!ref && n && n != other && n->GetAtomicNum() != 1) ref = n;
  });
  return ref;
}

}  // namespace

// Builds the atom predicate by AND-ing one term per selected option onto `e`, which starts null.
// With DefaultAtoms (Aromaticity, AtomicNumber and FormalCharge), a neutral aromatic carbon gives
// element 6 AND aromatic; its charge of 0 adds no term.
KxExprBase* KxBuildAtomExpr(const KxQAtomBase& atom, unsigned int o) {
  KxExprBase* e = nullptr;
  const bool aromatic = atom.IsAromatic();
  // The element term is dropped for aromatic atoms under EqAromatic and for non-aromatic atoms
  // under EqNotAromatic.
  if ((o & EO::AtomicNumber) && !(aromatic && (o & EO::EqAromatic)) && !(!aromatic && (o & EO::EqNotAromatic)))
    KxAppendAndExpr(e, ElementPart(atom, o));
  if (o & EO::Aromaticity) KxAppendAndExpr(e, new KxAromaticExpr(aromatic));
  // An isotope of 0 means none, so no mass term is added.
  if ((o & EO::Mass) && atom.GetIsotope() != 0) KxAppendAndExpr(e, new KxMassExpr(static_cast<int32_t>(atom.GetIsotope())));
  if (o & EO::HCount) {
    // Both bounds of the hydrogen-count term are equal, so the total hydrogen count must match
    // exactly.
    const int32_t h = static_cast<int32_t>(atom.GetTotalHCount());
    KxAppendAndExpr(e, new KxHCountExpr(h, h));
  }
  if (o & EO::ImplicitHCount) KxAppendAndExpr(e, new KxImplicitExpr(atom.GetImplicitHCount()));
  // FormalCharge tests only nonzero charges, leaving neutral query atoms open; StrictFormalCharge
  // below also requires 0.
  if ((o & EO::FormalCharge) && atom.GetFormalCharge() != 0) KxAppendAndExpr(e, new KxChargeExpr(atom.GetFormalCharge()));
  if (o & EO::StrictFormalCharge) KxAppendAndExpr(e, new KxChargeExpr(atom.GetFormalCharge()));
  if (o & EO::Degree) KxAppendAndExpr(e, new KxConnectExpr(atom.GetDegree()));
  if (o & EO::ExplicitDegree) KxAppendAndExpr(e, new KxDegreeExpr(atom.GetExplicitDegree()));
  if (o & EO::HvyDegree) KxAppendAndExpr(e, new KxHvyDegreeExpr(atom.GetHvyDegree()));
  if (o & EO::RingMember) KxAppendAndExpr(e, new KxRingExpr(atom.IsInRing()));
  if (o & EO::Valence) KxAppendAndExpr(e, new KxValenceExpr(atom.GetValence()));
  // Hybridisation 0 adds no term.
  if ((o & EO::Hybridization) && atom.GetHyb() != 0) KxAppendAndExpr(e, new KxHybExpr(atom.GetHyb()));
  if (o & EO::IntType) KxAppendAndExpr(e, new KxIntTypeExpr(atom.GetIntType()));
  if (o & EO::SymmetryClass) KxAppendAndExpr(e, new KxSymClassExpr(atom.GetSymmetryClass()));
  // A null string type becomes the empty string.
  if (o & EO::StringType) KxAppendAndExpr(e, new KxStringTypeExpr(atom.GetStringType() ? atom.GetStringType() : ""));
  if ((o & EO::Chiral) && atom.HasStereoSpecified(KxAtomStereoTag)) {
    // Stereo is read relative to the atom's live neighbours; a result of 0 adds nothing.
    const uint32_t s = atom.GetStereo(KxLiveNbrs(atom), KxAtomStereoTag);
    if (s != 0) KxAppendAndExpr(e, new KxStereoExpr(s));
  }
  // If no option produced a term, a KxConstExpr is returned so the caller always gets a node.
  return e ? e : new KxConstExpr();
}

// Builds the bond predicate the same way, AND-ing one term per selected option.
KxExprBase* KxBuildBondExpr(const KxQBondBase& bond, unsigned int o) {
  KxExprBase* e = nullptr;
  const bool aromatic = bond.IsAromatic();
  if (o & EO::Aromaticity) KxAppendAndExpr(e, new KxAromaticExpr(aromatic));
  if (o & EO::RingMember) {
    // Non-ring bonds get an explicit NOT ring term, so RingMember always constrains the bond.
    if (bond.IsInRing()) KxAppendAndExpr(e, new KxRingExpr(true));
    else KxAppendAndExpr(e, new KxNotExpr(new KxRingExpr(true)));
  }
  // An aromatic bond's order is left out when Aromaticity already constrains it.
  if ((o & EO::BondOrder) && !((o & EO::Aromaticity) && aromatic)) {
    const uint32_t order = bond.GetOrder();
    // Only one equivalence applies. An order-2 bond with both EqSingleDouble and EqDoubleTriple
    // gets 1 or 2. An order-3 bond under EqSingleDouble alone falls through to an exact order-3
    // term, unless EqNotAromatic suppresses exact orders.
    if ((o & EO::EqSingleDouble) && (order == 1 || order == 2))
      KxAppendAndExpr(e, OrOf(new KxBondOrderExpr(1), new KxBondOrderExpr(2)));
    else if ((o & EO::EqDoubleTriple) && (order == 2 || order == 3))
      KxAppendAndExpr(e, OrOf(new KxBondOrderExpr(2), new KxBondOrderExpr(3)));
    else if (!(o & EO::EqNotAromatic))
      KxAppendAndExpr(e, new KxBondOrderExpr(order));
  }
  if (o & EO::IntType) KxAppendAndExpr(e, new KxIntTypeExpr(bond.GetIntType()));
  if (o & EO::StringType) KxAppendAndExpr(e, new KxStringTypeExpr(bond.GetStringType() ? bond.GetStringType() : ""));
  if ((o & EO::Chiral) && bond.HasStereoSpecified(KxBondStereoTag)) {
    // Reference atoms are the first heavy neighbour of each end other than the opposite end.
    // Stereo is recorded only when both exist, so an end with only hydrogens or no other
    // neighbours gets no stereo term.
    KxAtomBase* r1 = bond.GetBgn() ? FirstOtherHeavyNbr(bond.GetBgn(), bond.GetEnd()) : nullptr;
    KxAtomBase* r2 = bond.GetEnd() ? FirstOtherHeavyNbr(bond.GetEnd(), bond.GetBgn()) : nullptr;
    if (r1 && r2) {
      const uint32_t s = bond.GetStereo({r1, r2}, KxBondStereoTag);
      if (s != 0) KxAppendAndExpr(e, new KxStereoExpr(s));
    }
  }
  return e ? e : new KxConstExpr();
}

}  // namespace KxChem
