// mmCIF and component files from other projects read through the molecule
// streams: the same atoms, residues, chains and models as gemmi's own
// structure reader gives, the same structure as the PDB form of one entry,
// and component molecules with the right bond orders and charges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/mmcif_gemmi_reference.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/molecule/graph_mol.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<std::unique_ptr<KxGraphMolecule>> ReadAll(kxmolistream& in) {
  std::vector<std::unique_ptr<KxGraphMolecule>> out;
  for (;;) {
    auto mol = std::make_unique<KxGraphMolecule>();
    if (!KxReadMolecule(in, *mol)) break;
    out.push_back(std::move(mol));
  }
  return out;
}

std::vector<std::unique_ptr<KxGraphMolecule>> ReadFile(const std::string& path) {
  kxmolistream in;
  EXPECT_TRUE(in.open(path.c_str())) << path;
  return ReadAll(in);
}

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(&it->Current());
  return out;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// (chain, residue, number, insertion code, atom name, rounded x, y, z).
using AtomKey = std::tuple<std::string, std::string, int, char, std::string, long, long, long>;

long Milli(double v) { return std::lround(v * 1000.0); }

std::vector<AtomKey> Keys(const KxMolBase& mol) {
  std::vector<AtomKey> out;
  for (KxAtomBase* a : Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    double xyz[3];
    mol.GetCoords(a, xyz);
    out.emplace_back(r.chain_id, Trim(r.name), r.residue_number, r.insertion_code, Trim(a->GetName()), Milli(xyz[0]),
                     Milli(xyz[1]), Milli(xyz[2]));
  }
  return out;
}

// The atoms the reader keeps by default: no alternate location, A or "!".
std::vector<AtomKey> Keys(const std::vector<kxtest::GemmiAtom>& atoms) {
  std::vector<AtomKey> out;
  for (const kxtest::GemmiAtom& a : atoms) {
    if (a.altloc != '\0' && a.altloc != 'A' && a.altloc != '!') continue;
    out.emplace_back(a.chain, a.residue, a.number, a.icode, a.name, Milli(std::isfinite(a.x) ? a.x : 0),
                     Milli(std::isfinite(a.y) ? a.y : 0), Milli(std::isfinite(a.z) ? a.z : 0));
  }
  return out;
}

KxAtomBase* FindAtom(const KxMolBase& mol, const kxtest::GemmiAtom& g) {
  for (KxAtomBase* a : Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    if (r.chain_id == g.chain && r.residue_number == g.number && Trim(a->GetName()) == g.name &&
        (g.altloc == '\0' || r.alternate_location == g.altloc))
      return a;
  }
  return nullptr;
}

class MMCIFRealFile : public testing::TestWithParam<const char*> {};

TEST_P(MMCIFRealFile, AgreesWithGemmi) {
  const std::string path = kxtest::DataPath(GetParam());
  kxtest::GemmiStructure ref;
  std::string error;
  ASSERT_TRUE(kxtest::GemmiReadStructure(path, ref, error)) << error;
  ASSERT_FALSE(ref.models.empty());
  const auto mols = ReadFile(path);
  ASSERT_EQ(mols.size(), ref.models.size());
  for (size_t m = 0; m < mols.size(); ++m) {
    EXPECT_EQ(Keys(*mols[m]), Keys(ref.models[m])) << "model " << m;
    EXPECT_EQ(KxAtomGetResidue(*Atoms(*mols[m]).front()).model_number, static_cast<int>(m + 1));
  }
  // Covalent and disulfide connections of bondable length are bonds.
  const KxMolBase& first = *mols.front();
  for (const kxtest::GemmiConnection& c : ref.connections) {
    if (c.type > 1) continue;
    KxAtomBase* a = FindAtom(first, c.partner[0]);
    KxAtomBase* b = FindAtom(first, c.partner[1]);
    if (!a || !b) continue;
    const double d = std::hypot(c.partner[0].x - c.partner[1].x, c.partner[0].y - c.partner[1].y,
                                c.partner[0].z - c.partner[1].z);
    if (d < 2.1) {
      EXPECT_NE(first.GetBond(a, b), nullptr) << c.partner[0].name << "-" << c.partner[1].name;
    }
  }
  // Every protein residue is joined to the next one it touches.
  EXPECT_GT(first.NumBonds(), first.NumAtoms() / 2);
  for (const auto& mol : mols)
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds()); it->IsValid(); it->Next())
      for (const char* mark : {"__MMCIF_SPEC_BOND_FLAG__", "__ChemComp_ORDER__"})
        EXPECT_FALSE(it->Current().HasData(mark)) << mark;
}

INSTANTIATE_TEST_SUITE_P(Files, MMCIFRealFile,
                         testing::Values("mmcif/biopython_1A8O.cif", "mmcif/biopython_3JQH.cif",
                                         "mmcif/gemmi_1pfe.cif.gz", "mmcif/gemmi_5i55.cif",
                                         "cif/gemmi_3dg1_final.cif"));

TEST(MMCIFFiles, PDBAndMMCIFFormsOfOneEntryGiveTheSameAtoms) {
  const auto cif = ReadFile(kxtest::DataPath("mmcif/biopython_1A8O.cif"));
  const auto pdb = ReadFile(kxtest::DataPath("pdb/biopython_1A8O.pdb"));
  ASSERT_EQ(cif.size(), 1u);
  ASSERT_EQ(pdb.size(), 1u);
  EXPECT_EQ(Keys(*cif[0]), Keys(*pdb[0]));
  // Names and elements too. (The hetero flags differ: the mmCIF file itself
  // writes its selenomethionines as ATOM, the PDB file as HETATM.)
  const std::vector<KxAtomBase*> a = Atoms(*cif[0]), b = Atoms(*pdb[0]);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_STREQ(a[i]->GetName(), b[i]->GetName()) << i;
    EXPECT_EQ(a[i]->GetAtomicNum(), b[i]->GetAtomicNum()) << i;
  }
}

TEST(MMCIFFiles, ComponentFilesGiveTheirMolecules) {
  // Flavor 0: the component's own bond orders and charges, no perception.
  struct Case { const char* file; unsigned flavor; size_t atoms; const char* smiles; };
  const Case cases[] = {
      {"cif/gemmi_ATP.cif", 0, 47, "c1nc(c2c(n1)n(cn2)C3C(C(C(O3)COP(=O)(O)OP(=O)(O)OP(=O)(O)O)O)O)N"},
      {"cif/gemmi_ATP.cif", 0x403f, 47, "c1nc(c2c(n1)n(cn2)C3C(C(C(O3)COP(=O)(O)OP(=O)(O)OP(=O)(O)O)O)O)N"},
      // Two pyrrole nitrogens with a double bond in the ring, all four bound
      // to the iron, every charge 0 as the component states.
      {"mmcif/gemmi_HEM.cif", 0, 75,
       "Cc1c2=CC3=[N]4C(=Cc5c(c(c6n5[Fe]47n2c(=CC8=[N]7C(=C6)C(=C8C)CCC(=O)O)c1C=C)CCC(=O)O)C)C(=C3C=C)C"},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str()));
    in.SetFlavor(KxFormat::MMCIF, c.flavor);
    const auto mols = ReadAll(in);
    ASSERT_EQ(mols.size(), 1u) << c.file;
    EXPECT_EQ(mols[0]->NumAtoms(), c.atoms);
    EXPECT_EQ(KxGenerateSmiles(*mols[0], KxSmilesFlavor::Canonical), c.smiles) << c.file;
  }
}

TEST(MMCIFFiles, ComponentLoopsOfAnEntryGiveBondOrders) {
  const auto mols = ReadFile(kxtest::DataPath("mmcif/gemmi_5i55.cif"));
  ASSERT_EQ(mols.size(), 1u);
  const KxMolBase& mol = *mols[0];
  std::vector<KxAtomBase*> acetate;
  for (KxAtomBase* a : Atoms(mol))
    if (KxAtomGetResidue(*a).name == "ACT" && KxAtomGetResidue(*a).chain_id == "A") acetate.push_back(a);
  ASSERT_GE(acetate.size(), 3u);
  const auto named = [&](const char* name) {
    for (KxAtomBase* a : acetate)
      if (std::string(a->GetName()) == name) return a;
    return static_cast<KxAtomBase*>(nullptr);
  };
  ASSERT_NE(mol.GetBond(named(" C  "), named(" O  ")), nullptr);
  EXPECT_EQ(mol.GetBond(named(" C  "), named(" O  "))->GetOrder(), 2u);
  EXPECT_EQ(mol.GetBond(named(" C  "), named(" OXT"))->GetOrder(), 1u);
  // The atom mark stays after the read; the bond mark was removed.
  EXPECT_TRUE(named(" C  ")->HasData("__ChemComp_FLAG__"));
}

// The oxazolone residue 22W of 4oz7 (read from PDB, its ring nitrogen NB
// comes out as a charged NH2 with two single ring bonds), written by our
// mmCIF writer with and without atom sites. The component record gives
// NB's bonds as single: bond-order perception, which alone would make the
// charged ring nitrogen an iminium (C=[N+]), decides only the bonds that the
// record leaves out.
TEST(MMCIFFiles, ComponentRecordOrdersOutlastBondOrderPerception) {
  const std::string nbRows[] = {"22W NB CE sing N N 1.275 0.000\n", "22W NB CF sing N N 1.269 0.000\n"};
  for (const char* file : {"cif_writer/4oz7_22W_written.cif", "cif_writer/4oz7_22W_component_written.cif"}) {
    std::string text = kxtest::ReadFileBytes(kxtest::DataPath(file));
    for (bool withNBRows : {true, false}) {
      if (!withNBRows)
        for (const std::string& row : nbRows) {
          const size_t at = text.find(row);
          ASSERT_NE(at, std::string::npos) << file;
          text.erase(at, row.size());
        }
      kxmolistream in;
      in.SetFormat(KxFormat::MMCIF);
      in.openstring(text);
      const auto mols = ReadAll(in);
      ASSERT_FALSE(mols.empty()) << file;
      const KxMolBase& mol = *mols[0];
      KxAtomBase* nb = nullptr;
      for (KxAtomBase* a : Atoms(mol))
        if (std::string(a->GetName()) == " NB ") nb = a;
      ASSERT_NE(nb, nullptr) << file;
      EXPECT_EQ(nb->GetFormalCharge(), 1) << file;
      unsigned int valence = 0;
      for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next()) {
        EXPECT_FALSE(it->Current().HasData("__ChemComp_ORDER__"));
        if (it->Current().GetBgn() == nb || it->Current().GetEnd() == nb) valence += it->Current().GetOrder();
      }
      if (withNBRows) {
        EXPECT_EQ(valence, 2u) << file;
        EXPECT_EQ(nb->GetImplicitHCount(), 2u) << file;
        EXPECT_NE(KxGenerateSmiles(mol, KxSmilesFlavor::Canonical).find("C1[NH2+]C(C(=O)O1)C=S"), std::string::npos)
            << file;
      } else {
        EXPECT_EQ(valence, 3u) << file;  // perceived
        // The stated +1 closes its shell with one hydrogen: [NH+]=, not an
        // [N+]= of three.
        EXPECT_EQ(nb->GetImplicitHCount(), 1u) << file;
      }
    }
  }
}

// Glycine as residue LIG twice (numbers 1 and 3, apart), its component
// record's charges `recordN`, `recordOXT` ("?" for none) and the atom sites'
// charges of N and OXT per residue ("?" for none; every other site "?").
std::string GlycineBlock(const char* recordN, const char* recordOXT, const char* sites[2][2]) {
  std::string text = "data_t\nloop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n"
                     "_chem_comp_atom.type_symbol\n_chem_comp_atom.charge\n";
  text += std::string("LIG N N ") + recordN + "\nLIG CA C 0\nLIG C C 0\nLIG O O 0\nLIG OXT O " + recordOXT + "\n";
  text += "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
          "_chem_comp_bond.value_order\nLIG N CA sing\nLIG CA C sing\nLIG C O doub\nLIG C OXT sing\n";
  text += "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
          "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_seq_id\n"
          "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.occupancy\n"
          "_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n_atom_site.auth_seq_id\n"
          "_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
  const struct {
    const char* name;
    const char* element;
    const char* xyz;
    int site;  // index into sites[r], -1 for "?"
  } atoms[] = {{"N", "N", "-0.490 1.384", 0},
               {"CA", "C", "0.000 0.000", -1},
               {"C", "C", "1.520 0.000", -1},
               {"O", "O", "2.130 1.060", -1},
               {"OXT", "O", "2.160 -1.100", 1}};
  int id = 0;
  for (int r = 0; r < 2; ++r)
    for (const auto& a : atoms)
      text += std::string("HETATM ") + std::to_string(++id) + " " + a.element + " " + a.name + " . LIG A . " +
              a.xyz + (r == 0 ? " 0.0" : " 10.0") + " 1 20 " + (a.site < 0 ? "?" : sites[r][a.site]) + " " +
              std::to_string(1 + 2 * r) + " A 1\n";
  return text;
}

// What a block states of its charges stands against the element rules of
// structure reads (amines protonated, acid oxygens bare): an atom site's
// charge, a 0 too; where the site says nothing, the component record's;
// but a record's nonzero charge is not spread over sites of that atom
// name where the block states charges site by site (our writer writes "?"
// for 0 there). A block that states nothing reads as before.
TEST(MMCIFFiles, StatedChargesOutrankTheElementRules) {
  const char* none[2][2] = {{"?", "?"}, {"?", "?"}};
  const char* zeros[2][2] = {{"0", "0"}, {"0", "0"}};
  const char* first[2][2] = {{"1", "-1"}, {"?", "?"}};
  const struct {
    const char* recordN;
    const char* recordOXT;
    const char* (*sites)[2];
    const char* smiles;
  } cases[] = {
      {"?", "?", none, "C(C(=O)[O-])[NH3+].C(C(=O)[O-])[NH3+]"},
      {"0", "0", none, "C(C(=O)O)N.C(C(=O)O)N"},
      {"?", "?", zeros, "C(C(=O)O)N.C(C(=O)O)N"},
      {"1", "-1", none, "C(C(=O)[O-])[NH3+].C(C(=O)[O-])[NH3+]"},
      {"0", "-1", none, "C(C(=O)[O-])N.C(C(=O)[O-])N"},
      {"1", "-1", first, "C(C(=O)[O-])[NH3+].C(C(=O)O)N"},
  };
  for (const auto& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::MMCIF);
    in.openstring(GlycineBlock(c.recordN, c.recordOXT, c.sites));
    const auto mols = ReadAll(in);
    ASSERT_EQ(mols.size(), 1u);
    KxGraphMolecule expected;
    ASSERT_TRUE(KxSmilesToMol(expected, c.smiles));
    EXPECT_EQ(KxGenerateSmiles(*mols[0], KxSmilesFlavor::Canonical),
              KxGenerateSmiles(expected, KxSmilesFlavor::Canonical))
        << "record N " << c.recordN << " OXT " << c.recordOXT << ", sites " << c.sites[0][0] << " " << c.sites[1][0];
    for (KxAtomBase* a : Atoms(*mols[0])) EXPECT_FALSE(a->HasData("__CIF_STATED_NEUTRAL__"));
  }
}

}  // namespace
}  // namespace KxChem
