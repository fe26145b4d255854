/*
 * Turns the wedge and hash marks of a 2D drawing into tetrahedral atom stereo. KxStereoFromWedges
 * gathers the begin atoms of marked bonds, sorts them by index and sends each to a per-degree
 * entry. Both entries share ReadCentre, which orders the neighbours clockwise, reduces their marks
 * to a code, sets or refuses the stereo and reports through KxReportStereoMarkCheck. With
 * `correct`, rings are perceived first because ReadCentre reads the ring membership of bonds, and
 * centres whose drawing was doubtful get their marks redrawn.
 */
#include "chem/formats/mdl/stereo_from_wedges.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/atom_bond.h"
#include "chem/perception/rings.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Atom numbers in messages are 1-based, so index 0 is reported as atom number 1; an atom with no
// parent molecule gives an empty title.
void WarnForAtom(const char* format, const KxAtomBase& atom) {
  const KxMolBase* mol = atom.GetParent();
  KxErrorHandler::Warning(KxGlobalErrorHandler, format, static_cast<int>(atom.GetIdx() + 1),
                          mol ? mol->GetTitle() : "");
}

// One centre with `count` neighbours: reads its marks, sets its stereo and,
// when asked, redraws its marks.
void ReadCentre(KxMolBase& mol, KxAtomBase& atom, unsigned count, bool correct) {
  // The clockwise order below is built for exactly `count` neighbours, so a centre of another
  // degree is left untouched.
  if (atom.GetExplicitDegree() != count) return;
  KxAtomBase* nbrs[4] = {nullptr, nullptr, nullptr, nullptr};
  // If the neighbours cannot be ordered, no stereo is set and nothing is reported.
  if (!KxOrderNeighborsClockwise(nbrs, mol, atom)) return;

  // marks[i] is 1 for a hash and 2 for a wedge on the bond to nbrs[i], counted only when that bond
  // begins at this atom; a mark drawn from the other end belongs to the other atom.
  unsigned marks[4] = {0, 0, 0, 0};
  unsigned unmarkedAcyclic = 0, markedRing = 0, marked = 0;
  bool unmarkedToHydrogen = false;
  for (unsigned i = 0; i < count; ++i) {
    const KxBondBase* bond = atom.GetBond(nbrs[i]);
    // A neighbour with no bond found counts as neither marked nor unmarked.
    if (!bond) continue;
    const unsigned mark = KxGetBondMark(*bond);
    if (bond->GetBgn() == &atom && mark == KxBondMark::Hash) marks[i] = 1;
    else if (bond->GetBgn() == &atom && mark == KxBondMark::Wedge) marks[i] = 2;
    if (marks[i]) {
      ++marked;
      markedRing += bond->IsInRing();
    } else {
      unmarkedAcyclic += !bond->IsInRing();
      unmarkedToHydrogen = unmarkedToHydrogen || nbrs[i]->IsHydrogen();
    }
  }
  // Only with `correct`: a centre is investigated when an unmarked bond goes to a hydrogen, or
  // when a marked ring bond sits beside an unmarked chain bond.
  const bool investigated = correct && (unmarkedToHydrogen || (markedRing > 0 && unmarkedAcyclic > 0));

  unsigned code;
  bool inverted = false;
  // Three neighbours: hashes alone give Left, wedges alone Right, and both kinds give Invalid; a
  // mark inside an acute angle flips the result.
  if (count == 3) {
    bool hash = false, wedge = false;
    for (unsigned i = 0; i < 3; ++i) {
      hash = hash || marks[i] == 1;
      wedge = wedge || marks[i] == 2;
    }
    if (!hash && !wedge) return;
    code = hash && wedge ? KxMarkCode::Invalid : hash ? KxMarkCode::Left : KxMarkCode::Right;
    inverted = KxIsMarkInsideAcuteAngle(mol, atom, nbrs, marks);
  } else {
    // Four neighbours: the code comes from the mark pattern, and a lone corrected mark is checked
    // against its angle, which may change the code.
    code = KxMarkPatternCode(marks);
    if ((code == KxMarkCode::LeftCorrected || code == KxMarkCode::RightCorrected) && marked == 1)
      code = KxCheckLoneMarkAngle(atom, code, marks, nbrs, KxLoneMarkLimit);
  }

  const std::vector<KxAtomBase*> order(nbrs, nbrs + count);
  switch (code) {
    case KxMarkCode::Left:
    case KxMarkCode::Right: {
      if (investigated) KxReportStereoMarkCheck(atom, code);
      // inverted is only set for three neighbours. Example: one hash inside an acute angle gives
      // code Left with inverted true, so left is false and the centre is set Right.
      const bool left = (code == KxMarkCode::Left) != inverted;
      atom.SetStereo(order, KxAtomStereoTag, left ? KxStereo::Left : KxStereo::Right);
      break;
    }
    case KxMarkCode::LeftCorrected:
    case KxMarkCode::RightCorrected:
      KxReportStereoMarkCheck(atom, code);
      atom.SetStereo(order, KxAtomStereoTag, code == KxMarkCode::LeftCorrected ? KxStereo::Left : KxStereo::Right);
      break;
    // Contradictory marks only warn, and the centre keeps whatever stereo it had.
    case KxMarkCode::Invalid: KxReportStereoMarkCheck(atom, code); break;
    default: break;
  }
  // Marks are redrawn only with `correct`, and only for centres that were investigated or
  // corrected; an Invalid centre keeps its drawing.
  if (correct && (investigated || code == KxMarkCode::LeftCorrected || code == KxMarkCode::RightCorrected))
    KxMDLPerceiveBondStereoOfStereocenter(atom, true, nullptr);
}

}  // namespace

void KxReportStereoMarkCheck(const KxAtomBase& atom, unsigned code) {
  switch (code) {
    case KxMarkCode::LeftCorrected:
    case KxMarkCode::RightCorrected: WarnForAtom("Stereochemistry corrected on atom number %d of %s", atom); break;
    case KxMarkCode::Invalid: WarnForAtom("Invalid stereochemistry specified for atom number %d of %s", atom); break;
    case KxMarkCode::Left:
    case KxMarkCode::Right: WarnForAtom("Investigating stereomark changes on atom number %d of %s", atom); break;
    default: break;
  }
}

void KxStereoFromWedgesOf3Connected(KxMolBase& mol, KxAtomBase& atom, bool correct) {
  ReadCentre(mol, atom, 3, correct);
}

void KxStereoFromWedgesOf4Connected(KxMolBase& mol, KxAtomBase& atom, bool correct) {
  ReadCentre(mol, atom, 4, correct);
}

bool KxStereoFromWedges(KxMolBase& mol, bool correct) {
  // Ring flags only matter on the `correct` path, so rings are perceived only then.
  if (correct) KxFindRingAtomsAndBonds(mol);
  // Begin atoms of marked bonds, each once, by atom index.
  std::vector<KxAtomBase*> centres;
  // One flag per atom index keeps a centre with several marked bonds from being read twice; begin
  // atoms without an index in range are skipped.
  std::vector<uint8_t> seen(mol.GetMaxAtomIdx(), 0);
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      const unsigned mark = KxGetBondMark(bond);
      if (mark != KxBondMark::Hash && mark != KxBondMark::Wedge) continue;
      KxAtomBase* begin = bond.GetBgn();
      if (!begin || begin->GetIdx() >= seen.size() || seen[begin->GetIdx()]) continue;
      // Without `correct`, stereo that is already present is kept rather than read again from the
      // marks.
      if (!correct && begin->HasStereoSpecified(KxAtomStereoTag)) continue;
      seen[begin->GetIdx()] = 1;
      centres.push_back(begin);
    }
  }
  // Sorting makes the reading and its warnings follow atom index, whatever order the bonds come
  // in.
  std::sort(centres.begin(), centres.end(),
            [](const KxAtomBase* a, const KxAtomBase* b) { return a->GetIdx() < b->GetIdx(); });
  for (KxAtomBase* atom : centres) {
    const unsigned degree = atom->GetExplicitDegree();
    if (degree == 3) KxStereoFromWedgesOf3Connected(mol, *atom, correct);
    else if (degree == 4) KxStereoFromWedgesOf4Connected(mol, *atom, correct);
    else atom->SetStereo({}, KxAtomStereoTag, 0);
  }
  // The flag is set even when no marked centre was found.
  mol.SetPerceived(KxPerceived::AtomStereo, true);
  return true;
}

}  // namespace KxChem
