/*
 * Keeps a molecule's display styles as a vector in its generic data and the style ids on its atoms
 * and conformers, with style 0 meaning the whole molecule. KxAddStyle strips from a style what
 * style 0 already gives and reuses an equal entry, or else appends the style. KxPruneStyles drops
 * the styles no atom names and renumbers the ids. CopyStylesThroughMap is registered as the
 * copy-styles hook during static initialisation: it adds every source style to the target through
 * KxAddStyle, maps source atom ids to the new indices through the atom map, then prunes. Storing a
 * list of one empty style clears all style data instead.
 */
#include "chem/styles/style_list.h"

#include <memory>
#include <utility>

#include "system/generic_data.h"
#include "system/iterator.h"

namespace KxChem {

using KxSystem::KxBase;
using StyleVector = std::vector<Kx3DMolStyle>;

namespace {

// Calls fn(atom) for every live atom of the molecule, in iterator order.
template <class Fn>
void ForEachAtom(const KxMolBase& mol, Fn fn) {
  // The iterator returned by GetAtoms is owned by the unique_ptr, which deletes it when the walk
  // ends.
  std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

// The stored vector when the list item holds one, else null (no item, or one
// of another type).
StyleVector* StoredList(KxBase& object) {
  // Returns a mutable pointer so KxAddStyle can append to the stored vector without copying it.
  return KxSystem::KxFindDataValue<StyleVector>(object, KxStyleListTag());
}

// A static empty style stands in for style 0 when a list is empty, so code can hold a reference to
// style 0 without a list.
const Kx3DMolStyle& EmptyStyle() {
  static const Kx3DMolStyle style;
  return style;
}

// The append hook. atomMap is indexed by source atom index, mapSize bounds it, and a null entry
// means that atom was not copied.
void CopyStylesThroughMap(KxMolBase& target, const KxMolBase& source, KxAtomBase* const* atomMap,
                          uint32_t mapSize) {
  if (!KxHasStyles(source)) return;
  // A copy first: the source may be the target, whose list changes below.
  const StyleVector styles = KxGetStyleList(source);
  if (KxGetStyleList(target).empty()) KxClearStyleData(target);  // its atoms' ids name nothing

  // Each style is filled from the source's style 0, so what it took from there survives when it is
  // compared against the target's style 0.
  const Kx3DMolStyle& base = styles.empty() ? EmptyStyle() : styles[0];
  std::vector<uint32_t> renumbered(styles.size());
  for (size_t i = 0; i < styles.size(); ++i) {
    Kx3DMolStyle style = styles[i];
    style.FillFrom(base);  // what it inherited in the source, spelled out
    // For example, with a target list [empty, stick] and a source list [cpk], cpk is appended as
    // 2, so renumbered[0] = 2.
    renumbered[i] = KxAddStyle(target, style);
  }

  if (atomMap) {
    const uint32_t tag = KxStyleAtomIDTag();
    // Source atoms without an id showed source style 0; they get its new index unless that is 0,
    // which means the target's own style 0 already covers them.
    const uint32_t moleculeWide = styles.empty() ? 0 : renumbered[0];
    ForEachAtom(source, [&](const KxAtomBase& atom) {
      const uint32_t idx = atom.GetIdx();
      KxAtomBase* copy = idx < mapSize ? atomMap[idx] : nullptr;
      if (!copy) return;
      if (atom.HasData(tag)) {
        const uint32_t id = KxGetStyleID(atom);
        // Ids beyond the source list fall to target style 0; for example, an id of 7 with three
        // source styles becomes 0.
        KxSetStyleID(*copy, id < renumbered.size() ? renumbered[id] : 0);
      } else if (moleculeWide != 0) {
        KxSetStyleID(*copy, moleculeWide);
      }
    });
  }
  // Pruning removes target styles that no atom names after the merge and closes the gaps in the
  // numbering.
  KxPruneStyles(target);
}

// Constructing this global object during static initialisation registers the hook, with no call
// needed from the molecule code.
struct InstallCopyStylesHook {
  InstallCopyStylesHook() { KxSetCopyStylesHook(&CopyStylesThroughMap); }
} g_install_copy_styles_hook;

}  // namespace

const char* KxStyleListTypeName() { return "KxStyleList2"; }

bool KxHasStyles(const KxBase& object) { return object.HasData(KxStyleListTag()); }

const StyleVector& KxGetStyleList(const KxBase& object) {
  return object.GetData<StyleVector>(KxStyleListTag());
}

void KxSetStyleList(KxBase& object, const StyleVector& styles) {
  // A single empty style is the same as having no styles, so the atoms' ids are cleared with the
  // list.
  if (styles.size() == 1 && !styles[0].HasProperties()) {
    KxClearStyleData(object);
    return;
  }
  object.SetData<StyleVector>(KxStyleListTag(), styles);
}

void KxClearStyleData(KxBase& object) {
  const uint32_t tag = KxStyleAtomIDTag();
  // For a conformer, only its own id is deleted; the list belongs to the molecule.
  if (object.IsType(KxMolTypeHashes::ConfBase)) {
    object.DeleteData(tag);
    return;
  }
  // KxClearStyles removes only the list item; the loops below remove the ids.
  KxClearStyles(object);
  if (object.IsType(KxMolTypeHashes::MCMolBase)) {
    std::unique_ptr<KxIterBase<KxConfBase>> it(static_cast<KxMCMolBase&>(object).GetConfs());
    for (; it->IsValid(); it->Next()) it->Current().DeleteData(tag);
  }
  if (object.IsType(KxMolTypeHashes::MolBase))
    ForEachAtom(static_cast<KxMolBase&>(object), [tag](KxAtomBase& atom) { atom.DeleteData(tag); });
}

uint32_t KxGetStyleID(const KxBase& object) { return KxSystem::KxGetUIntData(object, KxStyleAtomIDTag()); }

bool KxSetStyleID(KxBase& object, uint32_t id) { return object.SetData<unsigned int>(KxStyleAtomIDTag(), id); }

uint32_t KxAddStyle(KxMolBase& mol, const Kx3DMolStyle& style) {
  const StyleVector& list = KxGetStyleList(mol);
  Kx3DMolStyle s;
  // Overlaying onto an empty style gives a working copy that can be reduced without touching the
  // caller's style.
  s.Overlay(style);
  s.RemoveInherited(list.empty() ? EmptyStyle() : list[0], false);
  if (!s.HasProperties()) return 0;
  // The search starts at 1 because the match for style 0 is already handled by the empty check
  // above.
  for (size_t i = 1; i < list.size(); ++i)
    if (list[i] == s) return static_cast<uint32_t>(i);

  // Appending in place is what storing a grown copy of the list comes to.
  if (StyleVector* stored = StoredList(mol)) {
    if (stored->empty()) stored->emplace_back();
    stored->push_back(std::move(s));
    return static_cast<uint32_t>(stored->size() - 1);
  }
  // If there is no usable stored vector, a grown copy is stored through KxSetStyleList.
  StyleVector grown(list);
  if (grown.empty()) grown.emplace_back();
  grown.push_back(std::move(s));
  KxSetStyleList(mol, grown);
  return static_cast<uint32_t>(grown.size() - 1);
}

void KxPruneStyles(KxMolBase& mol) {
  const StyleVector& list = KxGetStyleList(mol);
  if (list.empty()) return;
  const size_t count = list.size();
  const uint32_t tag = KxStyleAtomIDTag();

  // used[i] marks styles named by some live atom; ids at or beyond count mark nothing.
  std::vector<bool> used(count, false);
  ForEachAtom(mol, [&](const KxAtomBase& atom) {
    if (!atom.HasData(tag)) return;
    const uint32_t id = KxGetStyleID(atom);
    if (id < count) used[id] = true;
  });

  std::vector<uint32_t> renumbered(count, 0);
  StyleVector kept;
  // Style 0 is always kept, even when no atom names it.
  kept.push_back(list[0]);
  for (size_t i = 1; i < count; ++i) {
    if (!used[i]) continue;
    // For example, with [empty, stick, cpk, allH, alpha] and used ids {0, 3}, renumbered[3] = 1
    // and kept = [empty, allH].
    renumbered[i] = static_cast<uint32_t>(kept.size());
    kept.push_back(list[i]);
  }
  // An unchanged list needs no storing, unless it is the one empty style
  // that storing turns into no style data at all.
  if (kept.size() != count || (count == 1 && !kept[0].HasProperties())) KxSetStyleList(mol, kept);

  ForEachAtom(mol, [&](KxAtomBase& atom) {
    if (!atom.HasData(tag)) return;
    const uint32_t id = KxGetStyleID(atom);
    // Ids of kept styles move to their new index, and out-of-range ids become 0; for example, 9
    // becomes 0. The ids in an unused slot were never named, so the 0 stored there is never read
    // for a kept id.
    KxSetStyleID(atom, id < count ? renumbered[id] : 0);
  });
}

}  // namespace KxChem
