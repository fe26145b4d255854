/*
 * Keeps the compiled-in residue templates in three flat tables (atoms, bonds and stereo centres)
 * and one index entry per template that slices each table by a first position and a count. A
 * compile-time check makes sure every slice stays inside its table. KxGetResidueTemplate returns
 * views of a template's atom and bond slices. KxAddTemplateResidue builds a residue from those
 * slices in a fixed order. It makes the atoms first, each stamped with the residue record and the
 * next serial number. It then adds the bonds and stereo that refer to those atoms by place, then
 * the link to the previous residue or the N-terminal hydrogens, and last an optional OXT.
 */
#include "chem/biopolymer/residue_templates.h"

#include <array>
#include <vector>

#include "chem/biopolymer/residue_names.h"
#include "system/error_handler.h"

namespace KxChem {

namespace {

using TemplateAtom = KxTemplateAtom;
using TemplateBond = KxTemplateBond;

// A tetrahedral centre and the three neighbours its Left stereo is given for.
struct TemplateStereo {
  // Like centre, the places a, b and c are positions within the template's own atom slice, not
  // within kTemplateAtoms; TemplatesFitTheirTables checks that each is below the template's atom
  // count.
  uint32_t centre, a, b, c;
};

// One template's slices: atoms first_atom to first_atom + atom_count - 1 of kTemplateAtoms, and
// likewise for bonds and stereo; a template with a zero stereo_count may share its first_stereo
// with the next template, since a zero count reads nothing.
struct TemplateIndex {
  uint32_t first_atom, atom_count, first_bond, bond_count, first_stereo, stereo_count;
};

// Atoms of all templates lie back to back in template order; each template's slice starts where
// its index entry says, and its bonds and stereo count places from that start.
constexpr TemplateAtom kTemplateAtoms[] = {
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 3, 0, " CB "}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "},
    {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 2, 0, " CG "}, {6, 2, 0, " CD "},
    {7, 1, 0, " NE "}, {6, 0, 0, " CZ "}, {7, 2, 1, " NH1"}, {7, 2, 0, " NH2"},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 0, 0, " CG "}, {8, 0, 0, " OD1"}, {7, 2, 0, " ND2"},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 0, 0, " CG "}, {8, 0, 0, " OD1"}, {8, 0, -1, " OD2"},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {16, 1, 0, " SG "}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 2, 0, " CG "},
    {6, 0, 0, " CD "}, {8, 0, 0, " OE1"}, {7, 2, 0, " NE2"}, {7, 1, 0, " N  "},
    {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "},
    {6, 2, 0, " CG "}, {6, 0, 0, " CD "}, {8, 0, 0, " OE1"}, {8, 0, -1, " OE2"},
    {7, 1, 0, " N  "}, {6, 2, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 0, 0, " CG "}, {7, 1, 0, " ND1"}, {6, 1, 0, " CD2"},
    {6, 1, 0, " CE1"}, {7, 0, 0, " NE2"}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 1, 0, " CB "}, {6, 2, 0, " CG1"},
    {6, 3, 0, " CG2"}, {6, 3, 0, " CD1"}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 1, 0, " CG "},
    {6, 3, 0, " CD1"}, {6, 3, 0, " CD2"}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 2, 0, " CG "},
    {6, 2, 0, " CD "}, {6, 2, 0, " CE "}, {7, 3, 1, " NZ "}, {7, 1, 0, " N  "},
    {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "},
    {6, 2, 0, " CG "}, {16, 0, 0, " SD "}, {6, 3, 0, " CE "}, {7, 1, 0, " N  "},
    {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "},
    {6, 0, 0, " CG "}, {6, 1, 0, " CD1"}, {6, 1, 0, " CD2"}, {6, 1, 0, " CE1"},
    {6, 1, 0, " CE2"}, {6, 1, 0, " CZ "}, {7, 0, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 2, 0, " CG "},
    {6, 2, 0, " CD "}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "},
    {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {8, 1, 0, " OG "}, {7, 1, 0, " N  "},
    {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 1, 0, " CB "},
    {8, 1, 0, " OG1"}, {6, 3, 0, " CG2"}, {7, 1, 0, " N  "}, {6, 1, 0, " CA "},
    {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {6, 2, 0, " CB "}, {6, 0, 0, " CG "},
    {6, 1, 0, " CD1"}, {6, 0, 0, " CD2"}, {7, 1, 0, " NE1"}, {6, 0, 0, " CE2"},
    {6, 1, 0, " CE3"}, {6, 1, 0, " CZ2"}, {6, 1, 0, " CZ3"}, {6, 1, 0, " CH2"},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 0, 0, " CG "}, {6, 1, 0, " CD1"}, {6, 1, 0, " CD2"},
    {6, 1, 0, " CE1"}, {6, 1, 0, " CE2"}, {6, 0, 0, " CZ "}, {8, 1, 0, " OH "},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 1, 0, " CB "}, {6, 3, 0, " CG1"}, {6, 3, 0, " CG2"}, {7, 1, 0, " N  "},
    {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "}, {0, 0, 0, " X  "},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 0, 0, " CG "}, {0, 0, 0, " AD1"}, {0, 0, 0, " AD2"},
    {7, 1, 0, " N  "}, {6, 1, 0, " CA "}, {6, 0, 0, " C  "}, {8, 0, 0, " O  "},
    {6, 2, 0, " CB "}, {6, 2, 0, " CG "}, {6, 0, 0, " CD "}, {0, 0, 0, " AE1"},
    {0, 0, 0, " AE2"},
};
// Bond endpoints count from the start of their template's atom slice, not from the start of
// kTemplateAtoms, so the same small pairs recur template after template.
constexpr TemplateBond kTemplateBonds[] = {
    {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {0, 1, 1}, {1, 2, 1},
    {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 8, 1},
    {8, 9, 2}, {8, 10, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1},
    {4, 5, 1}, {5, 6, 2}, {5, 7, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {4, 5, 1}, {5, 6, 2}, {5, 7, 1}, {0, 1, 1}, {1, 2, 1},
    {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 2}, {6, 8, 1}, {0, 1, 1},
    {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 2},
    {6, 8, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {0, 1, 1}, {1, 2, 1},
    {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {5, 7, 2}, {6, 8, 1},
    {7, 9, 1}, {8, 9, 2}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1},
    {4, 5, 1}, {4, 6, 1}, {5, 7, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {5, 7, 1}, {0, 1, 1}, {1, 2, 1},
    {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}, {7, 8, 1},
    {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1},
    {6, 7, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1},
    {5, 6, 2}, {5, 7, 1}, {6, 8, 1}, {7, 9, 2}, {8, 10, 2}, {9, 10, 1},
    {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1},
    {6, 0, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1},
    {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {4, 6, 1},
    {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1}, {5, 6, 2},
    {5, 7, 1}, {6, 8, 1}, {7, 9, 2}, {7, 10, 1}, {8, 9, 1}, {9, 11, 1},
    {10, 12, 2}, {11, 13, 2}, {12, 13, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {4, 5, 1}, {5, 6, 2}, {5, 7, 1}, {6, 8, 1}, {7, 9, 2},
    {8, 10, 2}, {9, 10, 1}, {10, 11, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {4, 5, 1}, {4, 6, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2},
    {1, 4, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1}, {4, 5, 1},
    {5, 6, 2}, {5, 7, 1}, {0, 1, 1}, {1, 2, 1}, {2, 3, 2}, {1, 4, 1},
    {4, 5, 1}, {5, 6, 1}, {6, 7, 2}, {6, 8, 1},
};
// Rows in template order; a template whose index gives stereo_count 2 owns two consecutive rows.
constexpr TemplateStereo kTemplateStereo[] = {
    {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4},
    {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {4, 1, 5, 6}, {1, 0, 2, 4}, {1, 0, 2, 4},
    {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {4, 1, 5, 6},
    {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4}, {1, 0, 2, 4},
};
// The position in this array is the template number. Example: the first entry {0, 5, 0, 4, 0, 1}
// takes atoms 0 to 4, bonds 0 to 3 and stereo row 0, and the next entry starts each table where
// this one ends.
constexpr TemplateIndex kTemplates[] = {
    {0, 5, 0, 4, 0, 1},  // 0 "ALA"
    {5, 11, 4, 10, 1, 1},  // 1 "ARG"
    {16, 8, 14, 7, 2, 1},  // 2 "ASN"
    {24, 8, 21, 7, 3, 1},  // 3 "ASP"
    {32, 6, 28, 5, 4, 1},  // 4 "CYS"
    {38, 9, 33, 8, 5, 1},  // 5 "GLN"
    {47, 9, 41, 8, 6, 1},  // 6 "GLU"
    {56, 4, 49, 3, 7, 0},  // 7 "GLY"
    {60, 10, 52, 10, 7, 1},  // 8 "HIS"
    {70, 8, 62, 7, 8, 2},  // 9 "ILE"
    {78, 8, 69, 7, 10, 1},  // 10 "LEU"
    {86, 9, 76, 8, 11, 1},  // 11 "LYS"
    {95, 8, 84, 7, 12, 1},  // 12 "MET"
    {103, 11, 91, 11, 13, 1},  // 13 "PHE"
    {114, 7, 102, 7, 14, 1},  // 14 "PRO"
    {121, 6, 109, 5, 15, 1},  // 15 "SER"
    {127, 7, 114, 6, 16, 2},  // 16 "THR"
    {134, 14, 120, 15, 18, 1},  // 17 "TRP"
    {148, 12, 135, 12, 19, 1},  // 18 "TYR"
    {160, 7, 147, 6, 20, 1},  // 19 "VAL"
    {167, 5, 153, 4, 21, 1},  // 20 "UNK"
    {172, 8, 157, 7, 22, 1},  // 21 "ASX"
    {180, 9, 164, 8, 23, 1},  // 22 "GLX"
};

// One index entry per template number, so both public functions can index kTemplates with any
// number below KxNumResidueTemplates once they have rejected larger ones.
static_assert(std::size(kTemplates) == KxNumResidueTemplates);

// Size of the per-call atom array in KxAddTemplateResidue; the compile-time check below keeps
// every template within it.
constexpr uint32_t kMaxTemplateAtoms = 14;

// Evaluated at compile time: a slice running past its table, or a bond or stereo place outside its
// template's atoms, fails the build instead of reading out of bounds at run time. The lower bound
// of 4 atoms keeps made[0] and made[2], which KxAddTemplateResidue reads for every template,
// within range.
constexpr bool TemplatesFitTheirTables() {
  for (const TemplateIndex& t : kTemplates) {
    if (t.atom_count < 4 || t.atom_count > kMaxTemplateAtoms) return false;
    if (t.first_atom + t.atom_count > std::size(kTemplateAtoms)) return false;
    if (t.first_bond + t.bond_count > std::size(kTemplateBonds)) return false;
    if (t.first_stereo + t.stereo_count > std::size(kTemplateStereo)) return false;
    for (uint32_t i = 0; i < t.bond_count; ++i) {
      const TemplateBond& b = kTemplateBonds[t.first_bond + i];
      if (b.first >= t.atom_count || b.second >= t.atom_count) return false;
    }
    for (uint32_t i = 0; i < t.stereo_count; ++i) {
      const TemplateStereo& s = kTemplateStereo[t.first_stereo + i];
      if (s.centre >= t.atom_count || s.a >= t.atom_count || s.b >= t.atom_count || s.c >= t.atom_count)
        return false;
    }
  }
  return true;
}
static_assert(TemplatesFitTheirTables());

constexpr unsigned int kOxtIndex = 44;  // " OXT"

// Writes into the caller's record before storing it, so the record's serial_number ends at the
// last number handed out, and serial advances by one per call. Example: with serial 1, a five-atom
// template gets serials 1 to 5 and leaves serial at 6; an OXT then takes 6.
void StoreWithSerial(KxAtomBase& atom, KxResidue& residue, uint32_t& serial) {
  residue.serial_number = static_cast<int32_t>(serial++);
  KxAtomSetResidue(atom, residue);
}

}  // namespace

KxResidueTemplate KxGetResidueTemplate(unsigned int templateNumber) {
  // An out-of-range number returns empty spans silently, unlike KxAddTemplateResidue, which warns.
  if (templateNumber >= KxNumResidueTemplates) return {};
  const TemplateIndex& t = kTemplates[templateNumber];
  // The spans point into static constexpr tables, so they stay valid for the whole run.
  return {{kTemplateAtoms + t.first_atom, t.atom_count}, {kTemplateBonds + t.first_bond, t.bond_count}};
}

KxAtomBase* KxAddTemplateResidue(KxMolBase& mol, KxAtomBase* previous, unsigned int templateNumber,
                                 KxResidue& residue, uint32_t& serial, bool chargeNTerminus, bool terminalOxygen) {
  // Checked before any atom is made, so a bad number leaves both the molecule and serial
  // unchanged.
  if (templateNumber >= KxNumResidueTemplates) {
    KxSystem::KxErrorHandler::Warning(KxSystem::KxGlobalErrorHandler,
                                      "KxAddTemplateResidue: no residue template %u", templateNumber);
    return nullptr;
  }
  const TemplateIndex& t = kTemplates[templateNumber];
  // Maps each template place to its new atom; bonds and stereo look atoms up here by place, so
  // every atom must exist before either of them is added.
  std::array<KxAtomBase*, kMaxTemplateAtoms> made{};
  for (uint32_t i = 0; i < t.atom_count; ++i) {
    const TemplateAtom& ta = kTemplateAtoms[t.first_atom + i];
    KxAtomBase* atom = mol.NewAtom(ta.atomic_number);
    // Place 0 is the atom bonded to previous below; when there is no previous atom it gets one
    // extra implicit hydrogen instead of that bond.
    const unsigned int hydrogens = ta.hydrogens + (i == 0 && !previous ? 1u : 0u);
    // Zero hydrogen counts and zero charges are skipped, so the atom keeps its defaults.
    if (hydrogens) atom->SetImplicitHCount(hydrogens);
    if (ta.charge) atom->SetFormalCharge(ta.charge);
    atom->SetName(ta.name);
    StoreWithSerial(*atom, residue, serial);
    made[i] = atom;
  }
  for (uint32_t i = 0; i < t.bond_count; ++i) {
    const TemplateBond& b = kTemplateBonds[t.first_bond + i];
    mol.NewBond(made[b.first], made[b.second], b.order);
  }
  for (uint32_t i = 0; i < t.stereo_count; ++i) {
    const TemplateStereo& s = kTemplateStereo[t.first_stereo + i];
    KxAtomBase* centre = made[s.centre];
    centre->SetChiral(true);
    // Left refers to the neighbours in the order a, b, c as passed here, so reordering those
    // places in a table row would change the stereo that is set.
    centre->SetStereo({made[s.a], made[s.b], made[s.c]}, KxStereo::Tetra, KxStereo::Left);
  }
  KxAtomBase* n = made[0];
  // Only a chain start (no previous) can be charged. The +1 charge adds a second extra hydrogen on
  // top of the one given at creation, so N ends with its template hydrogens plus 2.
  if (previous) {
    mol.NewBond(previous, n, 1);
  } else if (chargeNTerminus) {
    n->SetFormalCharge(1);
    n->SetImplicitHCount(n->GetImplicitHCount() + 1);
  }
  // The OXT takes the serial after the template's atoms and bonds to made[2], the same atom the
  // function returns.
  if (terminalOxygen) {
    KxAtomBase* oxt = mol.NewAtom(8);
    oxt->SetFormalCharge(-1);
    oxt->SetName(KxGetPDBAtomName(kOxtIndex));
    StoreWithSerial(*oxt, residue, serial);
    mol.NewBond(made[2], oxt, 1);
  }
  // The caller passes this atom as previous to the next call, which bonds the next residue's N to
  // it.
  return made[2];
}

}  // namespace KxChem
