// PDB files from other projects read through the molecule streams, written
// and read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "chem/molecule/mol_factory.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

std::vector<std::unique_ptr<KxGraphMolecule>> ReadAllPdb(kxmolistream& in) {
  std::vector<std::unique_ptr<KxGraphMolecule>> out;
  for (;;) {
    auto mol = std::make_unique<KxGraphMolecule>();
    if (!KxReadMolecule(in, *mol)) break;
    out.push_back(std::move(mol));
  }
  return out;
}

std::string WriteAll(const std::vector<std::unique_ptr<KxGraphMolecule>>& mols, unsigned flavor) {
  kxmolostream out;
  EXPECT_TRUE(out.openstring(false));
  out.SetFormat(KxFormat::PDB);
  out.SetFlavor(KxFormat::PDB, flavor);
  for (const auto& mol : mols) EXPECT_TRUE(KxWriteResultWritten(KxWriteConstMolCopy(out, *mol)));
  std::string text;
  out.GetString(text);
  return text;
}

// Everything the format carries of an atom, as one comparable tuple. The
// fragment number is left out: atoms ordered by residue for writing put the
// HETATM groups after a chain's TER next to that chain, so the TER records
// (and with them the fragments) fall differently.
using AtomKey = std::tuple<std::string, unsigned, unsigned, std::string, int, std::string, char, char, bool, int, int,
                           float, float, float, float, float>;

std::vector<AtomKey> AtomKeys(const KxMolBase& mol) {
  std::vector<AtomKey> out;
  for (KxAtomBase* a : pdbtest::Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    float xyz[3];
    mol.GetCoords(a, xyz);
    out.emplace_back(a->GetName(), a->GetAtomicNum(), a->GetIsotope(), r.name, r.residue_number, r.chain_id,
                     r.insertion_code, r.alternate_location, r.hetero, r.serial_number, r.model_number,
                     xyz[0], xyz[1], xyz[2], r.occupancy, r.bfactor);
  }
  // Writing orders the atoms by residue: compare them in serial order.
  std::stable_sort(out.begin(), out.end(),
                   [](const AtomKey& a, const AtomKey& b) { return std::get<9>(a) < std::get<9>(b); });
  return out;
}

// Bonds by the serial numbers of their atoms; `heteroOnly` keeps those with
// a HETATM end, the only ones the default flavour writes as CONECT.
std::set<std::tuple<int, int, unsigned>> BondKeys(const KxMolBase& mol, bool heteroOnly) {
  std::set<std::tuple<int, int, unsigned>> out;
  std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) {
    const KxResidue& ra = KxAtomGetResidue(*it->Current().GetBgn());
    const KxResidue& rb = KxAtomGetResidue(*it->Current().GetEnd());
    if (heteroOnly && !ra.hetero && !rb.hetero) continue;
    const int a = ra.serial_number, b = rb.serial_number;
    out.emplace(std::min(a, b), std::max(a, b), it->Current().GetOrder());
  }
  return out;
}

struct FileCase {
  const char* name;
  size_t atoms;
  size_t bonds;
  size_t anisou;
};

TEST(PDBFiles, ReadWriteReadGivesTheSameMolecules) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const FileCase cases[] = {
      {"pdb/rdkit_1CRN.pdb", 327, 337, 0},
      {"pdb/biopython_disordered.pdb", 47, 46, 0},
      {"pdb/gemmi_1lzh.pdb.gz", 258, 0, 0},
      {"pdb/gemmi_4oz7.pdb", 181, 160, 0},
      {"pdb/obabel_1ubq.pdb.gz", 650, 596, 0},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.name).c_str()));
    const auto mols = ReadAllPdb(in);
    ASSERT_EQ(mols.size(), 1u);
    const KxMolBase& mol = *mols[0];
    EXPECT_EQ(mol.NumAtoms(), c.atoms);
    EXPECT_EQ(mol.NumBonds(), c.bonds);
    EXPECT_EQ(mol.GetDimension(), 3u);

    // The default flavour (CONECT for bonds to HETATM atoms), then CONECT
    // for every bond with its order.
    for (const unsigned flavor : {0x6744u, 0x2747u}) {
      SCOPED_TRACE(flavor);
      const std::string first = WriteAll(mols, flavor);
      kxmolistream again;
      ASSERT_TRUE(again.openstring(first));
      again.SetFormat(KxFormat::PDB);
      const auto back = ReadAllPdb(again);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(AtomKeys(*back[0]), AtomKeys(mol));
      const bool heteroOnly = flavor == 0x6744u;
      EXPECT_EQ(BondKeys(*back[0], heteroOnly), BondKeys(mol, heteroOnly));
      EXPECT_STREQ(back[0]->GetTitle(), mol.GetTitle());
      EXPECT_EQ(WriteAll(back, flavor), first);
    }
  }
}

TEST(PDBFiles, MoreThan99999AtomsAreWrittenInTheirColumnsAndReported) {
  KxGraphMolecule mol;
  for (int i = 1; i <= 100001; ++i) {
    KxAtomBase* a = mol.NewAtom(6u);
    const float xyz[3] = {static_cast<float>(i % 100), 0, 0};
    mol.SetCoords(a, xyz);
    KxResidue r;
    r.name = "HOH";
    r.hetero = true;
    r.serial_number = i;
    r.residue_number = i;
    r.chain_id = "W";
    KxAtomSetResidue(*a, r);
  }
  kxmolostream out;
  ASSERT_TRUE(out.openstring(false));
  out.SetFormat(KxFormat::PDB);
  kxtest::StderrCapture err;
  EXPECT_EQ(KxWriteMolecule(out, mol), KxWriteResult::TooManyAtomsForPDB);
  EXPECT_EQ(err.CountStartingWith("Warning: Molecule \"\" has too many atoms (100001) for PDB format."), 1)
      << err.Text();
  std::string text;
  out.GetString(text);
  const auto lines = pdbtest::Lines(text);
  for (const std::string& line : lines) ASSERT_LE(line.size(), 80u) << line;
  // Serials past 99999 and residue numbers past 9999 in hybrid-36.
  EXPECT_EQ(lines[9998].substr(0, 27), "HETATM 9999  C   HOH W9999 ");
  EXPECT_EQ(lines[99999].substr(0, 27), "HETATMA0000  C   HOH WBXG0 ");
  EXPECT_EQ(lines[100000].substr(0, 27), "HETATMA0001  C   HOH WBXG1 ");
  EXPECT_EQ(lines[100001], "TER   A0002      HOH WBXG1 ");
  // The atom count clamped to its five columns.
  EXPECT_EQ(lines[100002], "MASTER        0    0    0    0    0    0    0    099999    1    0    0");
  EXPECT_EQ(lines[100003], "END");
}

TEST(PDBFiles, HeaderOnlyFileGivesNoMolecule) {
  kxmolistream in;
  ASSERT_TRUE(in.open(kxtest::DataPath("pdb/gemmi_5moo_header.pdb").c_str()));
  KxGraphMolecule mol;
  EXPECT_FALSE(KxReadMolecule(in, mol));
}

// Every residue field of every atom, in atom order.
std::vector<std::string> ResidueFields(const KxMolBase& mol) {
  std::vector<std::string> out;
  for (KxAtomBase* a : pdbtest::Atoms(mol)) {
    const KxResidue& r = KxAtomGetResidue(*a);
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%g %g %d %d %d %d %d %c %c %d %d", r.occupancy, r.bfactor,
                  r.residue_number, r.serial_number, r.model_number, r.fragment_number, r.secondary_structure,
                  r.alternate_location, r.insertion_code, r.hetero ? 1 : 0, r.sequence_index);
    out.push_back(r.name + "|" + r.chain_id + "|" + r.subchain_id + "|" + r.entity_id + "|" + numbers + "|" +
                  a->GetName());
  }
  return out;
}

std::vector<std::string> HeaderRecords(const KxMolBase& mol) {
  std::vector<std::string> out;
  std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetPDBDataList(mol));
  for (; it->IsValid(); it->Next()) out.push_back(it->Current().tag + it->Current().value);
  return out;
}

std::string WriteBinary(const std::vector<std::unique_ptr<KxGraphMolecule>>& mols) {
  kxmolostream out;
  EXPECT_TRUE(out.openstring(false));
  out.SetFormat(KxFormat::KXB);
  for (const auto& mol : mols) EXPECT_TRUE(KxWriteResultWritten(KxWriteConstMolCopy(out, *mol)));
  std::string bytes;
  out.GetString(bytes);
  return bytes;
}

// Every PDB and mmCIF structure that reads (the committed ones, and those of
// the shared test data when it is there) goes through the binary format
// keeping its residues, header records, CIF block and bonds, and is written
// again byte for byte.
TEST(PDBFiles, StructuresRoundTripThroughTheBinaryFormat) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  std::vector<std::filesystem::path> files;
  // The shared test data sits beside the checkout, some levels up.
  std::filesystem::path shared;
  for (std::filesystem::path up = std::filesystem::absolute(kxtest::DataPath("")); !up.empty() && up != up.parent_path();
       up = up.parent_path()) {
    if (std::filesystem::is_directory(up / "shared/testdata/pdb")) {
      shared = up / "shared/testdata";
      break;
    }
  }
  for (const std::filesystem::path& dir : {std::filesystem::path(kxtest::DataPath("pdb")), shared / "pdb",
                                           shared / "mmcif"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  size_t withResidues = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    kxmolistream in;
    if (!in.open(path.string().c_str())) continue;
    const auto mols = ReadAllPdb(in);
    if (mols.empty()) continue;
    const std::string first = WriteBinary(mols);
    kxmolistream again;
    again.SetFormat(KxFormat::KXB);
    ASSERT_TRUE(again.openstring(first));
    const auto back = ReadAllPdb(again);
    ASSERT_EQ(back.size(), mols.size());
    for (size_t i = 0; i < mols.size(); ++i) {
      const KxMolBase& a = *mols[i];
      const KxMolBase& b = *back[i];
      withResidues += KxHasResidues(a) ? 1 : 0;
      EXPECT_EQ(b.NumAtoms(), a.NumAtoms());
      EXPECT_EQ(b.NumBonds(), a.NumBonds());
      EXPECT_EQ(ResidueFields(b), ResidueFields(a));
      EXPECT_EQ(HeaderRecords(b), HeaderRecords(a));
      EXPECT_EQ(KxGetCIFBlock(b), KxGetCIFBlock(a));
      EXPECT_STREQ(b.GetTitle(), a.GetTitle());
    }
    EXPECT_EQ(WriteBinary(back), first);
  }
  EXPECT_GE(withResidues, shared.empty() ? 5u : 15u) << files.size();
}

// Reads the records of a PDB fixture (each closed by END) by default and
// checks each against its SMILES, in order.
void ExpectRecordsRead(const char* fixture, const std::vector<std::string>& expected) {
  const std::string text = kxtest::ReadFileBytes(kxtest::DataPath(fixture));
  size_t at = 0;
  for (const std::string& smiles : expected) {
    SCOPED_TRACE(smiles);
    const size_t end = text.find("END\n", at);
    ASSERT_NE(end, std::string::npos);
    KxGraphMol mol;
    ASSERT_TRUE(KxReadMolFromBuffer(*mol, KxFormat::PDB, KxDefaultIFlavor(KxFormat::PDB), false,
                                    text.substr(at, end + 4 - at)));
    at = end + 4;
    std::string read;
    KxGenerateSmiles(read, *mol, 0x40);
    EXPECT_EQ(read, smiles);
  }
}

// A pyridine N-oxide whose ring's Kekule orders the CONECT records state
// (as RDKit, Open Babel and our writer give them), without hydrogen atoms,
// read by default (charge columns unread): the stated ring double bond at
// the nitrogen leaves only O- or OH open. An oxygen whose charge columns
// state "1-" is the oxide however long its bond (a crystal may refine one
// as long as an N-OH's); else the N-O length tells: a crystal ligand's
// N-oxide bond may be as long as 1.36 angstrom, an N-hydroxypyridinium's is
// 1.39 and longer. Read before as hydroxypyridinium whatever the length,
// then as one whatever the columns stated.
TEST(PDBFiles, StatedPyridineNOxideRingKeepsTheOxide) {
  ExpectRecordsRead("stated_orders/pyridine_n_oxides.pdb",
                    {
                        "c1cc[n+](cc1)[O-]",  // N-O 1.25 angstrom
                        "CC(C(Cc1cccc(c1)C(=[NH2+])N)C(=O)OC)NC(=O)c2ccc(cc2)c3cc[n+](cc3)[O-]",  // 1.36
                        "c1cc[n+](cc1)O",      // 1.42, the oxygen's columns blank: an N-hydroxypyridinium
                        "c1cc[n+](cc1)[O-]",  // 1.42, the oxygen's columns "1-"
                        "c1cc[n+](cc1)O",      // 1.42, no element or charge columns
                    });
}

// Crystal ligands whose flat ring amide holds a CH2 between a stated C=O
// and a nitrogen, every multiple bond stated in CONECT (as our writer, RDKit
// and Open Babel give them), heavy atoms only. The ring lies as flat as an
// aromatic one, but the file states every multiple bond of the ligand and
// the CH2's bonds are as long as single bonds: read before as an aromatic
// pyridinium, the CH2 an aromatic CH.
TEST(PDBFiles, StatedRingAmideKeepsItsSingleBonds) {
  ExpectRecordsRead("stated_orders/ring_amides.pdb",
                    {
                        "c1ccc2c(c1)N3CC(=O)NN=C3CO2",
                        "c1ccc(cc1)Cn2cc3c(cc2=O)NC(=O)N(C3)c4cccc(c4)OCc5ccccc5",
                        "COCC(c1ccc(c(c1)F)OC(F)(F)F)NC(=O)N2CC(=O)Nc3c2ncc(c3)OC",
                    });
}

}  // namespace
}  // namespace KxChem
