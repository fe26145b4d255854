// The PDB writer: columns, record sequence, CONECT entries and MASTER.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "chem/formats/pdb/pdb_write.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem {
namespace {

using pdbtest::Atom;
using pdbtest::Atoms;
using pdbtest::Lines;
using pdbtest::Records;

KxAtomBase* AddAtom(KxMolBase& mol, unsigned z, const KxResidue* r, float x = 0) {
  KxAtomBase* a = mol.NewAtom(z);
  const float xyz[3] = {x, 0, 0};
  mol.SetCoords(a, xyz);
  if (r) KxAtomSetResidue(*a, *r);
  return a;
}

KxResidue Res(int serial, int model, int fragment, const char* name = "ALA", bool hetero = false) {
  KxResidue r;
  r.name = name;
  r.serial_number = serial;
  r.model_number = model;
  r.fragment_number = fragment;
  r.chain_id = "A";
  r.hetero = hetero;
  return r;
}

TEST(PDBWrite, AtomLineColumns) {
  KxGraphMolecule mol;
  KxResidue r = Res(12, 0, 1, "SER");
  r.residue_number = 7;
  r.insertion_code = 'B';
  r.alternate_location = 'A';
  r.occupancy = 0.5f;
  r.bfactor = 12.25f;
  KxAtomBase* a = AddAtom(mol, 8, &r, 1.5f);
  a->SetName(" OG ");
  a->SetFormalCharge(-2);
  KxSetAnisou(*a, 100, 200, 300, static_cast<uint32_t>(-4), 5, 6);
  const auto lines = Lines(pdbtest::Write(mol, 0x0c0));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ATOM     12  OG ASER A   7B      1.500   0.000   0.000  0.50 12.25           O2-");
  EXPECT_EQ(lines[1], "ANISOU   12  OG ASER A   7B     100    200    300     -4      5      6       O2-");
  EXPECT_EQ(lines[2], "TER      13      SER A   7B");
  EXPECT_EQ(lines[3], "MASTER        0    0    0    0    0    0    0    0    1    1    0    0");
  EXPECT_EQ(lines[4], "END");

  // Charge 10 writes nothing in columns 79-80; no element columns without the flags.
  a->SetFormalCharge(10);
  EXPECT_EQ(Lines(pdbtest::Write(mol, 0x0c0))[0].size(), 78u);
  EXPECT_EQ(Lines(pdbtest::Write(mol, 0))[0].size(), 67u);
}

TEST(PDBWrite, OversizedValuesKeepTheirColumns) {
  KxGraphMolecule mol;
  KxResidue r = Res(123456, 0, 1);
  r.residue_number = 10000;
  r.occupancy = 12345.0f;
  r.bfactor = -1e9f;
  KxAtomBase* a = AddAtom(mol, 6, &r, 12345.678f);
  const float xyz[3] = {12345.678f, -1234.5f, 1.0f};
  mol.SetCoords(a, xyz);
  KxSetAnisou(*a, 123456789, 0, 0, 0, 0, 0);
  KxResidue far = Res(99999, 0, 1);
  KxAtomBase* b = AddAtom(mol, 6, &far);
  mol.NewBond(a, b, 1);
  // An atom without a residue record, with huge coordinates and radius.
  KxAtomBase* c = AddAtom(mol, 17, nullptr);
  const float big[3] = {-5e6f, 0, 0};
  mol.SetCoords(c, big);
  c->SetRadius(1e7);
  kxtest::StderrCapture capture;
  auto lines = Lines(pdbtest::Write(mol, 0x41));
  // Once for the molecule: x and y, occupancy and B factor of the first
  // atom, x of the last.
  EXPECT_EQ(capture.CountStartingWith("Warning: 5 coordinates, occupancies or B factors of  do not fit their PDB "
                                      "columns and are written clamped"),
            1)
      << capture.Text();
  EXPECT_EQ(lines[0], "ATOM  A0I3K  C   ALA AA000    9999.999-999.999   1.000999.99-99.99           C");
  EXPECT_EQ(lines[1].substr(0, 70), "ANISOUA0I3K  C   ALA AA000  9999999      0      0      0      0      0");
  EXPECT_EQ(lines[3], "TER   A0000      ALA A   1 ");  // the chain closed before the atom without record
  EXPECT_EQ(lines[4], "ATOM      1 CL   UNL     1    -999.999   0.000   0.000  0.00  0.00          CL");
  EXPECT_EQ(lines[5], "CONECT99999A0I3K");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  lines = Lines(pdbtest::Write(mol, 0x10));
  EXPECT_EQ(lines[4].substr(54, 6), "999.99");  // the radius as occupancy, clamped
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

TEST(PDBWrite, Hybrid36) {
  struct Case {
    int64_t value;
    int width;
    const char* text;
  };
  for (const Case& c : {Case{99999, 5, "99999"}, Case{100000, 5, "A0000"}, Case{-9999, 5, "-9999"},
                        Case{-123456, 5, "-9999"}, Case{10000, 4, "A000"}, Case{1000000000, 5, "zzzzz"},
                        Case{100000 + 26 * 36 * 36 * 36 * 36, 5, "a0000"}}) {
    char out[8];
    KxPDBFormatHybrid36(out, c.value, c.width);
    EXPECT_STREQ(out, c.text) << c.value;
  }
}

TEST(PDBWrite, TerModelAndEndmdlSequence) {
  struct Case {
    std::vector<std::pair<int, int>> modelFragment;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {{{0, 1}, {0, 2}}, {"ATOM", "TER", "ATOM", "TER", "MASTER", "END"}},
      {{{1, 1}, {2, 1}}, {"MODEL", "ATOM", "ENDMDL", "MODEL", "ATOM", "TER", "ENDMDL", "MASTER", "END"}},
      {{{1, 1}, {2, 2}}, {"MODEL", "ATOM", "TER", "ENDMDL", "MODEL", "ATOM", "TER", "ENDMDL", "MASTER", "END"}},
      {{{1, 1}, {0, 1}}, {"MODEL", "ATOM", "ENDMDL", "ATOM", "TER", "MASTER", "END"}},
  };
  for (const Case& c : cases) {
    KxGraphMolecule mol;
    int serial = 1;
    for (const auto& [model, fragment] : c.modelFragment) {
      const KxResidue r = Res(serial++, model, fragment);
      AddAtom(mol, 6, &r);
    }
    EXPECT_EQ(Records(pdbtest::Write(mol, 0)), c.records);
  }
  KxGraphMolecule two;
  const KxResidue a = Res(1, 0, 1), b = Res(2, 0, 2);
  AddAtom(two, 6, &a);
  AddAtom(two, 6, &b);
  const auto lines = Lines(pdbtest::Write(two, 0x020));
  EXPECT_EQ(Records(pdbtest::Write(two, 0x020)),
            (std::vector<std::string>{"ATOM", "TER", "ATOM", "TER", "TER", "MASTER"}));
  EXPECT_EQ(lines[4], "TER");
  EXPECT_EQ(lines[5].substr(55, 5), "    3");  // TER count includes the final TER
}

// Molecules of models that follow each other make one file, with one END
// after the last (readers stop at END); a model that does not follow, or a
// molecule without models, begins a file of its own.
TEST(PDBWrite, MoleculesOfFollowingModelsShareOneEnd) {
  const auto written = [](const std::vector<int>& models) {
    kxmolostream out;
    EXPECT_TRUE(out.SetFormat(KxFormat::PDB));
    EXPECT_TRUE(out.openstring(false));
    int serial = 1;
    for (const int model : models) {
      KxGraphMolecule mol;
      const KxResidue r = Res(serial++, model, 1);
      AddAtom(mol, 6, &r);
      EXPECT_TRUE(KxWritePDBFile(out, mol, 0x144));
    }
    std::string text;
    out.GetString(text);
    std::vector<std::string> records;
    for (const std::string& r : Records(text))
      if (r == "MODEL" || r == "ENDMDL" || r == "END") records.push_back(r);
    return records;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(written({1, 2, 3}), (V{"MODEL", "ENDMDL", "MODEL", "ENDMDL", "MODEL", "ENDMDL", "END"}));
  EXPECT_EQ(written({1}), (V{"MODEL", "ENDMDL", "END"}));
  EXPECT_EQ(written({1, 1}), (V{"MODEL", "ENDMDL", "END", "MODEL", "ENDMDL", "END"}));
  EXPECT_EQ(written({2, 0, 1}), (V{"MODEL", "ENDMDL", "END", "END", "MODEL", "ENDMDL", "END"}));
  EXPECT_EQ(written({0, 0}), (V{"END", "END"}));
}

TEST(PDBWrite, AtomsWithoutResidues) {
  KxGraphMolecule mol;
  AddAtom(mol, 6, nullptr);
  AddAtom(mol, 0, nullptr);
  mol.SetTitle("line one\nATOM forged");
  const auto lines = Lines(pdbtest::Write(mol, 0x040));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "COMPND    line one");
  EXPECT_EQ(lines[1], "ATOM      1  C   UNL     1       0.000   0.000   0.000  0.00  0.00           C");
  EXPECT_EQ(lines[2], "ATOM      2  UNK UNL     1       0.000   0.000   0.000  0.00  0.00           X");
}

TEST(PDBWrite, ConectEntries) {
  // Atoms 1-2 double bond between standard residues, 2-3 to a HETATM atom.
  KxGraphMolecule mol;
  const KxResidue r1 = Res(1, 0, 1), r2 = Res(2, 0, 1), r3 = Res(3, 0, 1, "LIG", true);
  KxAtomBase* a1 = AddAtom(mol, 6, &r1);
  KxAtomBase* a2 = AddAtom(mol, 6, &r2);
  KxAtomBase* a3 = AddAtom(mol, 6, &r3);
  mol.NewBond(a1, a2, 2);
  mol.NewBond(a2, a3, 1);
  auto conect = [&mol](unsigned flavor) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(pdbtest::Write(mol, flavor)))
      if (line.starts_with("CONECT")) out.push_back(line);
    return out;
  };
  EXPECT_EQ(conect(0x2747), (std::vector<std::string>{"CONECT    1    2    2", "CONECT    2    1    1    3",
                                                      "CONECT    3    2"}));
  EXPECT_EQ(conect(0x101), (std::vector<std::string>{"CONECT    1    2", "CONECT    2    3"}));
  // With the atoms on one point the double bond is no geometry's to give
  // back: the default 3D flavour states it. Placed as propene's carbons,
  // it leaves the order to the reader.
  EXPECT_EQ(conect(0x2744), (std::vector<std::string>{"CONECT    1    2    2", "CONECT    2    1    1    3",
                                                      "CONECT    3    2"}));
  const float places[3][3] = {{0, 0, 0}, {1.33f, 0, 0}, {2.08f, 1.30f, 0}};
  for (KxAtomBase* a : {a1, a2, a3}) mol.SetCoords(a, places[a == a1 ? 0 : a == a2 ? 1 : 2]);
  EXPECT_EQ(conect(0x2744), (std::vector<std::string>{"CONECT    2    3", "CONECT    3    2"}));

  // Six partners: lines of four and two; an entry never splits across lines.
  KxGraphMolecule star;
  const KxResidue centre = Res(1, 0, 1, "LIG", true);
  KxAtomBase* c = AddAtom(star, 6, &centre);
  for (int i = 2; i <= 7; ++i) {
    const KxResidue r = Res(i, 0, 1, "LIG", true);
    star.NewBond(c, AddAtom(star, 6, &r), i == 3 ? 3 : 1);
  }
  const auto lines = Lines(pdbtest::Write(star, 0x003));
  EXPECT_EQ(lines[8], "CONECT    1    2    3    3    3");
  EXPECT_EQ(lines[9], "CONECT    1    4    5    6    7");
  EXPECT_EQ(lines[10].substr(60, 5), "    1");  // MASTER counts the atom once
  const auto plain = Lines(pdbtest::Write(star, 0x001));
  EXPECT_EQ(plain[8], "CONECT    1    2    3    4    5");
  EXPECT_EQ(plain[9], "CONECT    1    6    7");
}

// A bond by the names of its atoms, in order.
std::pair<std::string, std::string> Ends(std::string a, std::string b) {
  if (b < a) std::swap(a, b);
  return {a, b};
}

// Serials that repeat within a model, or are 0, give no CONECT record that
// names one atom: such a molecule's atoms are numbered afresh (TER records
// taking a number, as in PDB files), with a warning; any other keeps its
// serials. Read back, the bonds are the molecule's.
TEST(PDBWrite, SerialsRepeatedInAModelAreNumberedAfresh) {
  struct Atom {
    int serial;
    int model;
    int fragment;
    bool residue = true;
  };
  struct Case {
    std::vector<Atom> atoms;
    std::vector<std::string> serials;  // columns 7-11 of the ATOM, HETATM and TER lines
    bool renumbered;
  };
  const Case cases[] = {
      // A ligand and a residue whose serials repeat each other's.
      {{{1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {3, 0, 2}, {1, 0, 2}, {4, 0, 2}, {2, 0, 2}},
       {"    1", "    2", "    3", "    4", "    5", "    6", "    7", "    8", "    9"},
       true},
      {{{12, 0, 1}, {15, 0, 1}, {3, 0, 2}}, {"   12", "   15", "   16", "    3", "    4"}, false},
      // Models number their atoms alike.
      {{{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {2, 2, 1}}, {"    1", "    2", "    1", "    2", "    3"}, false},
      {{{1, 1, 1}, {1, 1, 1}, {1, 2, 1}}, {"    1", "    2", "    3", "    4"}, true},
      {{{0, 0, 1}, {1, 0, 1}}, {"    1", "    2", "    3"}, true},
      // An atom without a record takes 1 from the running count.
      {{{1, 0, 1}, {2, 0, 1}, {0, 0, 0, false}}, {"    1", "    2", "    3", "    4"}, true},
      {{{5, 0, 1}, {0, 0, 0, false}}, {"    5", "    6", "    1"}, false},
  };
  for (const Case& c : cases) {
    KxGraphMolecule mol;
    mol.SetTitle("dup");
    std::vector<KxAtomBase*> atoms;
    for (const Atom& a : c.atoms) {
      const KxResidue r = Res(a.serial, a.model, a.fragment, a.fragment == 1 ? "LIG" : "GLY", a.fragment == 1);
      atoms.push_back(AddAtom(mol, 6, a.residue ? &r : nullptr, static_cast<float>(1.5 * atoms.size())));
      atoms.back()->SetName((" C" + std::to_string(atoms.size()) + " ").substr(0, 4).c_str());
    }
    for (size_t i = 1; i < atoms.size(); ++i) mol.NewBond(atoms[i - 1], atoms[i], 1);
    kxtest::StderrCapture capture;
    const std::string text = pdbtest::Write(mol, 0x001);
    EXPECT_EQ(capture.CountStartingWith("Warning: Atom serial numbers of dup repeat within a model or are 0; its "
                                        "atoms are numbered afresh"),
              c.renumbered ? 1 : 0)
        << capture.Text();
    std::vector<std::string> serials;
    for (const std::string& line : Lines(text))
      if (line.starts_with("ATOM") || line.starts_with("HETATM") || line.starts_with("TER   "))
        serials.push_back(line.substr(6, 5));
    EXPECT_EQ(serials, c.serials) << text;
    // Read back (models come one by one; an atom without a record gets
    // its element's name).
    if (c.atoms[0].model != 0 || !c.atoms.back().residue) continue;
    const auto back = pdbtest::ReadOne(text, 0x12);
    std::vector<std::pair<std::string, std::string>> bonds;
    for (std::unique_ptr<KxIterBase<KxBondBase>> it(back->GetBonds()); it->IsValid(); it->Next())
      bonds.push_back(Ends(it->Current().GetBgn()->GetName(), it->Current().GetEnd()->GetName()));
    std::sort(bonds.begin(), bonds.end());
    std::vector<std::pair<std::string, std::string>> expected;
    for (size_t i = 1; i < atoms.size(); ++i)
      expected.push_back(Ends(atoms[i - 1]->GetName(), atoms[i]->GetName()));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bonds, expected) << text;
  }
}

TEST(PDBWrite, HeaderRecordsAndTitle) {
  KxGraphMolecule mol;
  const KxResidue r = Res(1, 0, 1);
  AddAtom(mol, 6, &r);
  mol.SetTitle("TITLE TEXT");
  KxAddPDBData(mol, "REMARK", "   2 RESOLUTION.");
  KxAddPDBData(mol, "HELIX ", "   1   1 ALA A    1  ALA A    1  1");
  KxAddPDBData(mol, "MASTER", "      old");
  KxAddPDBData(mol, "SEQRES", "   1 A    1  ALA\nEND");
  auto lines = Lines(pdbtest::Write(mol, 0));
  EXPECT_EQ(lines[0], "COMPND    TITLE TEXT");
  EXPECT_EQ(lines[1], "REMARK   2 RESOLUTION.");
  EXPECT_EQ(lines[3], "SEQRES   1 A    1  ALA");
  EXPECT_EQ(lines[4].substr(0, 4), "ATOM");
  EXPECT_EQ(lines[6], "MASTER        1    0    0    1    0    0    0    0    1    1    0    1");

  KxGraphMolecule headed;
  AddAtom(headed, 6, &r);
  headed.SetTitle("TITLE TEXT");
  KxAddPDBData(headed, "HEADER", "    X");
  EXPECT_EQ(Lines(pdbtest::Write(headed, 0))[0], "HEADER    X");
}

}  // namespace
}  // namespace KxChem
