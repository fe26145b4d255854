// Our PDB as the default dispatch writes it, read back by the default
// dispatch: which multiple bonds its CONECT records state, and that our
// read of them gives the molecule.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "test_support.h"

namespace KxChem {
namespace {

using pdbtest::Atoms;
using pdbtest::Lines;

std::string Smiles(const KxMolBase& mol) {
  std::string smiles;
  KxGenerateSmiles(smiles, mol, 0x40);
  return smiles;
}

// Our default read of a PDB text, as SMILES; "" where it reads nothing.
std::string ReadBack(const std::string& text) {
  KxGraphMolecule back;
  return KxReadMolFromBuffer(back, KxFormat::PDB, KxDefaultIFlavor(KxFormat::PDB), false, text) ? Smiles(back) : "";
}

// The records of an SD fixture, each with its "$$$$" line.
std::vector<std::string> SDRecords(const char* path) {
  const std::string sdf = kxtest::ReadFileBytes(kxtest::DataPath(path));
  std::vector<std::string> records;
  for (size_t at = 0, end; (end = sdf.find("$$$$\n", at)) != std::string::npos; at = end + 5)
    records.push_back(sdf.substr(at, end + 5 - at));
  return records;
}

// Our default read of our PDB `text` of `mol`, atoms in the record's order:
// every bond with its order, and the record's charge on every atom
// (`everyCharge`) or on those the record charges (the others' charges and
// hydrogens are perception's: a crystal ligand's amine reads protonated).
void ExpectOrdersAndChargesBack(const KxMolBase& mol, const std::string& text, bool everyCharge) {
  KxGraphMolecule back;
  ASSERT_TRUE(KxReadMolFromBuffer(back, KxFormat::PDB, KxDefaultIFlavor(KxFormat::PDB), false, text));
  const std::vector<KxAtomBase*> was = Atoms(mol), now = Atoms(back);
  ASSERT_EQ(was.size(), now.size());
  for (size_t i = 0; i < was.size(); ++i) {
    EXPECT_EQ(now[i]->GetAtomicNum(), was[i]->GetAtomicNum()) << i;
    if (everyCharge || was[i]->GetFormalCharge() != 0) {
      EXPECT_EQ(now[i]->GetFormalCharge(), was[i]->GetFormalCharge()) << i;
      EXPECT_EQ(now[i]->GetImplicitHCount(), was[i]->GetImplicitHCount()) << i;
    }
  }
  EXPECT_EQ(back.NumBonds(), mol.NumBonds());
  for (std::unique_ptr<KxIterBase<KxBondBase>> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    const KxBondBase& bond = b->Current();
    const size_t x = std::find(was.begin(), was.end(), bond.GetBgn()) - was.begin();
    const size_t y = std::find(was.begin(), was.end(), bond.GetEnd()) - was.begin();
    const KxBondBase* read = back.GetBond(now[x], now[y]);
    ASSERT_NE(read, nullptr) << x << "-" << y;
    EXPECT_EQ(read->GetOrder(), bond.GetOrder()) << x << "-" << y;
  }
}

// Small records as the default dispatch writes them (residues perceived,
// 3D flavour): every multiple bond of a HETATM atom has its partner
// repeated as often as its order, from both ends, Kekule form for rings,
// whatever our reader would perceive from the coordinates. The expected
// lines are RDKit's (MolToPDBBlock with CONECT records both ways) of the
// same records: RDKit's reader takes orders from CONECT alone. Our read of
// the file gives every order and charge back.
TEST(PDBWrite, DefaultConectStatesEveryMultipleBondOfLigands) {
  struct Case {
    const char* name;
    std::vector<std::string> conect;
  };
  const std::vector<Case> cases = {
      {"isothiocyanate",  // S=C=N, a phenyl ring
       {"CONECT    1    2    2", "CONECT    2    1    1    3    3", "CONECT    3    2    2    4",
        "CONECT    4    3    5    5    9", "CONECT    5    4    4    6   10", "CONECT    6    5    7    7   11",
        "CONECT    7    6    6    8   12", "CONECT    8    7    9    9   13", "CONECT    9    4    8    8   14",
        "CONECT   10    5", "CONECT   11    6", "CONECT   12    7", "CONECT   13    8", "CONECT   14    9"}},
      {"imine",  // N=C(CO)C(=O)O
       {"CONECT    1    2    2    8", "CONECT    2    1    1    3    5", "CONECT    3    2    4    9   10",
        "CONECT    4    3   11", "CONECT    5    2    6    6    7", "CONECT    6    5    5", "CONECT    7    5   12",
        "CONECT    8    1", "CONECT    9    3", "CONECT   10    3", "CONECT   11    4", "CONECT   12    7"}},
      {"nitrone",  // C/C=[N+](/C)[O-], the charges in columns 79-80
       {"CONECT    1    2    6    7    8", "CONECT    2    1    3    3    9", "CONECT    3    2    2    4    5",
        "CONECT    4    3   10   11   12", "CONECT    5    3", "CONECT    6    1", "CONECT    7    1",
        "CONECT    8    1", "CONECT    9    2", "CONECT   10    4", "CONECT   11    4", "CONECT   12    4"}},
      {"nitromethane",
       {"CONECT    1    2    5    6    7", "CONECT    2    1    3    3    4", "CONECT    3    2    2",
        "CONECT    4    2", "CONECT    5    1", "CONECT    6    1", "CONECT    7    1"}},
      {"pyridine",
       {"CONECT    1    2    2    6    7", "CONECT    2    1    1    3    8", "CONECT    3    2    4    4    9",
        "CONECT    4    3    3    5", "CONECT    5    4    6    6   10", "CONECT    6    1    5    5   11",
        "CONECT    7    1", "CONECT    8    2", "CONECT    9    3", "CONECT   10    5", "CONECT   11    6"}},
      {"thiazoline",  // a ring C=N
       {"CONECT    1    2    7    8    9", "CONECT    2    1    3    3    6", "CONECT    3    2    2    4",
        "CONECT    4    3    5   10   11", "CONECT    5    4    6   12   13", "CONECT    6    2    5",
        "CONECT    7    1", "CONECT    8    1", "CONECT    9    1", "CONECT   10    4", "CONECT   11    4",
        "CONECT   12    5", "CONECT   13    5"}},
      {"nitrone heavy atoms",  // no hydrogen atom: our read keeps the charges apart, not C=[N+]O
       {"CONECT    1    2", "CONECT    2    1    3    3", "CONECT    3    2    2    4    5", "CONECT    4    3",
        "CONECT    5    3"}},
  };
  const std::vector<std::string> records = SDRecords("pdb/conect_orders.sdf");
  ASSERT_EQ(records.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, records[i]));
    ASSERT_EQ(mol.GetTitle() ? std::string(mol.GetTitle()) : "", c.name);
    const std::string text = KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, mol);
    std::vector<std::string> conect;
    for (const std::string& line : Lines(text))
      if (line.starts_with("CONECT")) conect.push_back(line);
    EXPECT_EQ(conect, c.conect);

    ExpectOrdersAndChargesBack(mol, text, true);
  }
}

// The serial pairs our default PDB of a record names twice from each end
// (its CONECT lines), and those of the record's double bonds, each pair
// once per naming, lower serial first; serials follow the atom order.
std::pair<std::vector<std::pair<int, int>>, std::vector<std::pair<int, int>>> DoublesNamedTwice(
    const KxMolBase& mol, const std::string& text) {
  std::vector<std::pair<int, int>> named;
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("CONECT")) continue;
    const int from = std::stoi(line.substr(6, 5));
    std::vector<int> to;
    for (size_t at = 11; at + 5 <= line.size(); at += 5) to.push_back(std::stoi(line.substr(at, 5)));
    for (const int t : to)
      if (std::count(to.begin(), to.end(), t) == 2) named.emplace_back(std::min(from, t), std::max(from, t));
  }
  std::sort(named.begin(), named.end());
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  const auto serial = [&](const KxAtomBase* a) {
    return static_cast<int>(std::find(atoms.begin(), atoms.end(), a) - atoms.begin()) + 1;
  };
  std::vector<std::pair<int, int>> doubles;
  for (std::unique_ptr<KxIterBase<KxBondBase>> b(mol.GetBonds()); b->IsValid(); b->Next()) {
    if (b->Current().GetOrder() != 2) continue;
    const int x = serial(b->Current().GetBgn()), y = serial(b->Current().GetEnd());
    // Named twice by each end: each end's line lists the pair twice.
    for (int k = 0; k < 4; ++k) doubles.emplace_back(std::min(x, y), std::max(x, y));
  }
  std::sort(doubles.begin(), doubles.end());
  return {named, doubles};
}

// Crystal ligands whose every double bond is stated from both ends,
// whatever our reader would perceive from the coordinates, heavy atoms
// only, whose orders and charges our read gives back:
// - 5VP0's 9GJ, a flat ring amide beside a fused pyridine ring (the ring's
//   flatness once had our read take the amide ring for an aromatic
//   pyridinium when the pyridine's Kekule form was stated, and the writer
//   left that ring out);
// - 3MW1's MIH, a pyridine N-oxide refined as long as an N-OH (1.43
//   angstrom): the file states the ring, and the oxygen's charge column
//   tells our read (charge columns otherwise unread) the oxide (the writer
//   once left the ring to the coordinates for it).
TEST(PDBWrite, DefaultConectStatesEveryDoubleBondOfCrystalLigands) {
  const struct {
    const char* path;
    size_t doubles;
    bool everyCharge;  // the record holds no amine that our read protonates
  } cases[] = {
      {"stated_orders/ring_amide.sdf", 8, true},     // the urea's and the amide's C=O, both rings' Kekule bonds
      {"stated_orders/long_n_oxide.sdf", 11, false},  // the Kekule bonds of its four aromatic rings
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false,
                                    kxtest::ReadFileBytes(kxtest::DataPath(c.path))));
    const std::string text = KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, mol);
    const auto [named, doubles] = DoublesNamedTwice(mol, text);
    EXPECT_EQ(doubles.size(), c.doubles * 4u);
    EXPECT_EQ(named, doubles);
    ExpectOrdersAndChargesBack(mol, text, c.everyCharge);
  }
}

// A benzodiazepine N-oxide with its charges (chlordiazepoxide, from Debian's
// data): other readers that take the C=N+ from CONECT alone read it only
// when the file repeats the partner, whatever our own read would perceive.
TEST(PDBWrite, DefaultConectStatesAnNOxidesDoubleBond) {
  KxGraphMolecule mol;
  ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false,
                                  kxtest::ReadFileBytes(kxtest::DataPath("pdb/chlordiazepoxide_noxide.sdf"))));
  const std::string text = KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, mol);
  // Serials follow the atom order: the N+ and the carbon it is double bonded to.
  const std::vector<KxAtomBase*> atoms = Atoms(mol);
  int nPlus = 0, carbon = 0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i]->GetAtomicNum() != 7 || atoms[i]->GetFormalCharge() != 1) continue;
    nPlus = static_cast<int>(i) + 1;
    for (std::unique_ptr<KxIterBase<KxBondBase>> b(atoms[i]->GetBonds()); b->IsValid(); b->Next())
      if (b->Current().GetOrder() == 2)
        carbon = static_cast<int>(std::find(atoms.begin(), atoms.end(), b->Current().GetNbr(atoms[i])) - atoms.begin()) + 1;
  }
  ASSERT_NE(nPlus, 0);
  ASSERT_NE(carbon, 0);
  int named = 0;  // times the carbon names the N+ and the N+ the carbon
  for (const std::string& line : Lines(text)) {
    if (!line.starts_with("CONECT")) continue;
    const int from = std::stoi(line.substr(6, 5));
    for (size_t at = 11; at + 5 <= line.size(); at += 5) {
      const int to = std::stoi(line.substr(at, 5));
      named += (from == nPlus && to == carbon) || (from == carbon && to == nPlus);
    }
  }
  EXPECT_EQ(named, 4);
  EXPECT_EQ(ReadBack(text), Smiles(mol));
}

// Records whose residues the write perceives: a standard residue goes out
// as ATOM (its bonds out of CONECT) only as part of a polymer, bonded to
// another standard residue. One that shares its number with atoms
// perception left unnamed (an alanine whose side chain carries a catechol)
// is a modified residue, and one bonded to no other standard residue (the
// tyrosine beside that alanine, a free tryptophan) is a ligand: HETATM,
// every multiple bond stated from both ends, as for any ligand. Open Babel
// read the catechol cumulated where part of the molecule stated its rings
// and part left them to the residue templates.
TEST(PDBWrite, PerceivedResiduesOutsideAPolymerAreHetero) {
  struct Case {
    const char* title;
    bool polymer;   // written as ATOM records without CONECT
    bool readsBack;  // our read gives the record (the tryptophan's hydrogens are open)
  };
  const Case cases[] = {
      {"4IPW_1G7_A_406", false, true},
      {"1DDO_DTR_E_350", false, false},
      {"1W1T_CHQ_A_1513", true, true},
  };
  const std::vector<std::string> records = SDRecords("stated_orders/ligand_residues.sdf");
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < records.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, records[i]));
    ASSERT_EQ(mol.GetTitle() ? std::string(mol.GetTitle()) : "", c.title);
    const std::string text = KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, mol);
    size_t atom = 0, hetatm = 0;
    std::map<std::pair<int, int>, int> named;  // (origin, partner) serials -> times
    for (const std::string& line : Lines(text)) {
      atom += line.starts_with("ATOM  ");
      hetatm += line.starts_with("HETATM");
      if (!line.starts_with("CONECT")) continue;
      const int from = std::stoi(line.substr(6, 5));
      for (size_t k = 11; k + 5 <= line.size(); k += 5) ++named[{from, std::stoi(line.substr(k, 5))}];
    }
    size_t multiple = 0, stated = 0;
    for (std::unique_ptr<KxIterBase<KxBondBase>> b(mol.GetBonds()); b->IsValid(); b->Next())
      multiple += b->Current().GetOrder() >= 2;
    for (const auto& entry : named) stated += entry.second >= 2;
    if (c.polymer) {
      EXPECT_EQ(hetatm, 0u);
      EXPECT_TRUE(named.empty());
    } else {
      EXPECT_EQ(atom, 0u);
      EXPECT_EQ(hetatm, mol.NumAtoms());
      EXPECT_GT(multiple, 0u);
      EXPECT_EQ(stated, 2 * multiple);
    }
    if (c.readsBack) {
      EXPECT_EQ(ReadBack(text), Smiles(mol));
    }
  }
}

}  // namespace
}  // namespace KxChem
