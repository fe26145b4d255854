// Bonds that an mmCIF or component block states read as it states them:
// molecules through our mmCIF writer and back keep their bonds and orders,
// the bond search adds none inside a residue whose record lists its bonds,
// and a repeated bond row makes one bond, with a word.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/graph_mol.h"
#include "chem/streams/format_table.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace fs = std::filesystem;

fs::path ReviewInputs() { return fs::path(kxtest::DataPath("")) / "../../../shared/review-inputs/w8-writers"; }

struct Placed {
  unsigned int z;
  float xyz[3];
};

std::vector<std::pair<KxAtomBase*, Placed>> PlacedAtoms(const KxMolBase& mol) {
  std::vector<std::pair<KxAtomBase*, Placed>> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    Placed p{it->Current().GetAtomicNum(), {0, 0, 0}};
    mol.GetCoords(&it->Current(), p.xyz);
    out.emplace_back(&it->Current(), p);
  }
  return out;
}

// The bonds of `mol` as (first, second, order) by the positions of their
// atoms in `reference`, matched by element and place (the macromolecular
// block groups atoms by residue); empty when an atom has no match.
using Bonds = std::map<std::pair<size_t, size_t>, unsigned int>;
Bonds BondsByPlace(const KxMolBase& mol, const KxMolBase& reference) {
  const auto ref = PlacedAtoms(reference);
  std::map<const KxAtomBase*, size_t> position;
  for (const auto& [atom, p] : PlacedAtoms(mol)) {
    for (size_t i = 0; i < ref.size(); ++i) {
      const Placed& q = ref[i].second;
      if (q.z == p.z && std::fabs(q.xyz[0] - p.xyz[0]) < 2e-3f && std::fabs(q.xyz[1] - p.xyz[1]) < 2e-3f &&
          std::fabs(q.xyz[2] - p.xyz[2]) < 2e-3f)
        position[atom] = i;
    }
    if (position.count(atom) == 0) return {};
  }
  Bonds bonds;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    size_t a = position[it->Current().GetBgn()], b = position[it->Current().GetEnd()];
    if (a > b) std::swap(a, b);
    bonds[{a, b}] = it->Current().GetOrder();
  }
  return bonds;
}

// The SD record of `path` through our mmCIF writer and back: the same
// bonds with the same orders.
void ExpectBondsThroughOurMMCIF(const std::string& path) {
  const char* file = path.c_str();
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false,
                                  kxtest::ReadFileBytes(path)))
      << file;
  kxtest::StderrCapture quiet;  // the writer's word on flat stereocentres
  const std::string text = KxWriteMolToBuffer(KxFormat::MMCIF, KxDefaultOFlavor(KxFormat::MMCIF), false, mol);
  KxGraphMolecule back;
  ASSERT_TRUE(KxReadMolFromBuffer(back, KxFormat::MMCIF, KxDefaultIFlavor(KxFormat::MMCIF), false, text)) << file;
  const Bonds expected = BondsByPlace(mol, mol);
  ASSERT_EQ(back.NumAtoms(), mol.NumAtoms()) << file;
  EXPECT_EQ(BondsByPlace(back, mol), expected) << file << "\n" << text;
}

// Ligands through our mmCIF: 1X8I's BMH, one component block of 27 bonds,
// gained a C-O bond of 1.46 A (a carbon of five bonds) from the bond
// search; 5DF9's 59J, cut by residue perception into two GLY and two UNK
// residues of other atoms, had no record for the second UNK, whose
// thiazoline and carboxylic acid read back as another molecule.
TEST(MMCIFStatedBonds, LigandsThroughOurMMCIFKeepTheirBonds) {
  if (!fs::exists(ReviewInputs())) GTEST_SKIP() << "no review inputs beside the repository";
  for (const char* file : {"1X8I_BMH.sdf", "5DF9_59J.sdf"}) ExpectBondsThroughOurMMCIF((ReviewInputs() / file).string());
}

// A cyclic peptide cut into residues whose ring-closing peptide bond joins
// residues not numbered one apart: the bond was neither a connection of
// the block nor one that the rule for consecutive residues makes.
TEST(MMCIFStatedBonds, CyclicPeptideThroughOurMMCIFKeepsItsRingBond) {
  ExpectBondsThroughOurMMCIF(kxtest::DataPath("cif_writer/rcsb_1kmh_ttx.sdf"));
}

// A component row repeated, as written or with its atoms swapped, makes
// one bond between the two atoms, and a warning names the block and the
// pair.
TEST(MMCIFStatedBonds, RepeatedComponentBondRowMakesOneBond) {
  if (!fs::exists(ReviewInputs())) GTEST_SKIP() << "no review inputs beside the repository";
  for (const char* file : {"cif_component_duplicate_bond.cif", "cif_component_reversed_duplicate_bond.cif"}) {
    KxGraphMolecule mol;
    kxtest::StderrCapture err;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::CIF, KxDefaultIFlavor(KxFormat::CIF), false,
                                    kxtest::ReadFileBytes((ReviewInputs() / file).string())))
        << file;
    EXPECT_EQ(mol.NumBonds(), 49u) << file;  // 50 rows, one repeated
    std::map<std::pair<std::string, std::string>, int> pairs;
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
      std::string a = it->Current().GetBgn()->GetName(), b = it->Current().GetEnd()->GetName();
      if (a > b) std::swap(a, b);
      ++pairs[{a, b}];
    }
    for (const auto& [pair, count] : pairs) EXPECT_EQ(count, 1) << file << ": " << pair.first << "-" << pair.second;
    const std::string text = err.Text();
    EXPECT_NE(text.find("CIF block ATP: component ATP states the bond between "), std::string::npos) << text;
    EXPECT_NE(text.find("O4'"), std::string::npos) << text;
    EXPECT_NE(text.find("C1'"), std::string::npos) << text;
  }
}

// One residue LIG whose record lists C1-C2 and C2=O3, with O3 1.42 A from
// C1; then the same residue twice, 10 A apart.
std::string LigandBlock(int residues) {
  std::string text =
      "data_test\n"
      "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
      "LIG C1 C\nLIG C2 C\nLIG O3 O\n"
      "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
      "_chem_comp_bond.value_order\n_chem_comp_bond.pdbx_aromatic_flag\n_chem_comp_bond.pdbx_stereo_config\n"
      "LIG C1 C2 SING N N\nLIG C2 O3 DOUB N N\n"
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
  const struct {
    const char* element;
    const char* name;
    const char* xy;
  } atoms[] = {{"C", "C1", "0.000 0.000"}, {"C", "C2", "1.500 0.000"}, {"O", "O3", "0.750 1.200"}};
  int serial = 1;
  for (int r = 1; r <= residues; ++r)
    for (const auto& a : atoms) {
      const std::string n = std::to_string(r);
      text += "HETATM " + std::to_string(serial++) + " " + a.element + " " + a.name + " . LIG A 1 " + n + " ? " +
              a.xy + " " + std::to_string(10 * (r - 1)) + " 1.00 15.0 ? " + n + " A 1\n";
    }
  return text;
}

size_t CountBonds(const KxMolBase& mol, const char* a, const char* b) {
  size_t n = 0;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
    const std::string x = it->Current().GetBgn()->GetName(), y = it->Current().GetEnd()->GetName();
    if ((x == a && y == b) || (x == b && y == a)) ++n;
  }
  return n;
}

// A residue alone of its name is as its record states: its close contact
// C1-O3 is no bond. Residues of one name share the record, which states
// for each only the bonds they all have (our writer leaves out a bond on
// which they differ, a carboxylate's double bond on either oxygen): a
// pair the record is silent on is left to the coordinates, as before.
TEST(MMCIFStatedBonds, RecordBondsStandForTheResidueAloneOfItsName) {
  const struct {
    int residues;
    size_t contacts;
  } cases[] = {{1, 0}, {2, 2}};
  for (const auto& c : cases) {
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::MMCIF, KxDefaultIFlavor(KxFormat::MMCIF), false,
                                    LigandBlock(c.residues)));
    EXPECT_EQ(CountBonds(mol, " C1 ", " C2 "), static_cast<size_t>(c.residues));
    EXPECT_EQ(CountBonds(mol, " C2 ", " O3 "), static_cast<size_t>(c.residues));
    EXPECT_EQ(CountBonds(mol, " C1 ", " O3 "), c.contacts) << c.residues << " residues";
  }
}

}  // namespace
}  // namespace KxChem
