// The mmCIF writer end to end: molecules read from PDB text (or built) are
// written as mmCIF, and the text is read back strictly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/mol2_stream_test_util.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/cif/cif_block_update.h"
#include "chem/formats/cif/cif_document.h"
#include "chem/formats/cif/mmcif_write.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/pdb/pdb_test_util.h"
#include "chem/streams/format_table.h"
#include "test_support.h"

namespace KxChem {
namespace {

using pdbtest::Atom;
using pdbtest::AtomLine;

// The first block of the text, read as strictly as gemmi reads.
KxCIFTextBlock Parse(const std::string& text) {
  std::vector<KxCIFTextBlock> blocks;
  std::string error;
  EXPECT_TRUE(KxReadCIFStrict(text, blocks, error)) << error << "\n" << text;
  EXPECT_EQ(blocks.size(), 1u);
  return blocks.empty() ? KxCIFTextBlock{} : blocks[0];
}

// The plain values of a tag (pair or loop column); empty when absent.
std::vector<std::string> Column(const KxCIFTextBlock& block, const std::string& tag) {
  for (const KxCIFTextItem& item : block.items) {
    const auto pos = std::find(item.tags.begin(), item.tags.end(), tag);
    if (pos == item.tags.end()) continue;
    const size_t width = item.tags.size();
    std::vector<std::string> out;
    for (size_t i = static_cast<size_t>(pos - item.tags.begin()); i < item.values.size(); i += width)
      out.push_back(KxCIFTokenValue(item.values[i]));
    return out;
  }
  return {};
}

// The rows of a loop (or pair category) as tag -> value maps.
std::vector<std::map<std::string, std::string>> Rows(const KxCIFTextBlock& block, const std::string& category) {
  std::vector<std::map<std::string, std::string>> rows;
  for (const KxCIFTextItem& item : block.items) {
    if (item.tags[0].rfind(category, 0) != 0) continue;
    const size_t width = item.tags.size();
    for (size_t r = 0; r * width < item.values.size(); ++r) {
      if (rows.size() <= r) rows.resize(r + 1);
      for (size_t c = 0; c < width; ++c)
        rows[r][item.tags[c].substr(category.size())] = KxCIFTokenValue(item.values[r * width + c]);
    }
  }
  return rows;
}

bool Has(const KxCIFTextBlock& block, const std::string& category) { return !Rows(block, category).empty(); }

std::string ToText(const KxMolBase& mol, bool all = false) {
  KxCIFOptions options;
  if (all)
    for (size_t i = 0; i < KxCIFOptions::kCount; ++i) KxSetCIFOption(options, i, true);
  std::string text;
  EXPECT_TRUE(KxMolToMMCIFText(mol, text, options));
  return text;
}

KxAtomBase* FindAtom(const KxMolBase& mol, int residue, const char* name) {
  for (KxAtomBase* atom : pdbtest::Atoms(mol))
    if (KxAtomGetResidue(*atom).residue_number == residue && std::string(atom->GetName()) == name) return atom;
  ADD_FAILURE() << "no atom " << name << " in residue " << residue;
  return nullptr;
}

// Two cysteines bridged twice over (to each other and the third), a peptide
// bond between residues 1 and 2, a ligand bonded to a cysteine sulfur, and a
// zinc ion bound to a histidine.
std::unique_ptr<KxGraphMolecule> Protein() {
  std::string text = "HEADER    TEST PROTEIN                            01-JAN-00   1ABC              \n"
                     "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 1           1          \n";
  int serial = 0;
  auto residue = [&](const char* name, int number, std::vector<const char*> atoms, bool het = false, char chain = 'A') {
    for (const char* atom : atoms) {
      AtomLine a;
      a.serial = ++serial;
      a.name = atom;
      a.residue = name;
      a.number = number;
      a.chain = chain;
      a.hetero = het;
      a.x = serial;
      a.z = serial % 2;  // a structure: a flat one would be written as a drawing, every bond stated
      a.element = atom[1] == 'S' ? " S" : atom[1] == 'N' ? " N" : atom[1] == 'O' ? " O" : atom[0] == 'Z' ? "ZN" : " C";
      if (serial == 3) a.occupancy = 0.5, a.bfactor = 30.0;
      text += Atom(a);
    }
  };
  const std::vector<const char*> cys = {" N  ", " CA ", " C  ", " O  ", " CB ", " SG "};
  residue("CYS", 1, cys);
  residue("CYS", 2, cys);
  residue("CYS", 3, cys);
  residue("HIS", 4, {" N  ", " CA ", " C  ", " O  ", " CB ", " NE2"});
  residue("LIG", 10, {" C1 ", " C2 "}, true);
  residue(" ZN", 11, {"ZN  "}, true);
  auto mol = pdbtest::ReadOne(text, 0x16);
  // Bonds are given here, so the test does not rest on distance perception.
  std::vector<KxBondBase*> bonds;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol->GetBonds()); it->IsValid(); it->Next())
    bonds.push_back(it->CurrentPtr());
  for (KxBondBase* bond : bonds) mol->DeleteBond(bond);
  mol->NewBond(FindAtom(*mol, 1, " C  "), FindAtom(*mol, 2, " N  "), 1);  // peptide
  mol->NewBond(FindAtom(*mol, 1, " N  "), FindAtom(*mol, 1, " CA "), 1);  // within a residue
  mol->NewBond(FindAtom(*mol, 1, " SG "), FindAtom(*mol, 2, " SG "), 1);
  mol->NewBond(FindAtom(*mol, 2, " SG "), FindAtom(*mol, 3, " SG "), 1);
  mol->NewBond(FindAtom(*mol, 3, " SG "), FindAtom(*mol, 10, " C1 "), 1);
  mol->NewBond(FindAtom(*mol, 11, "ZN  "), FindAtom(*mol, 4, " NE2"), 1);
  mol->SetTitle("test protein");
  return mol;
}

// Gives the atoms of residue `number` the entity id `id`, as a read of an
// mmCIF file does.
void SetEntity(KxMolBase& mol, int number, const std::string& id) {
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next()) {
    KxResidue r = KxAtomGetResidue(it->Current());
    if (r.residue_number != number) continue;
    r.entity_id = id;
    KxAtomSetResidue(it->Current(), r);
  }
}

TEST(MMCIFWriter, BlockNamesFromTitles) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A > B (x)", "data_A__DU__B_x"}, {"", "data_molecule"}, {"   ", "data_molecule"}, {"1abc", "data_1abc"}};
  for (const auto& [title, line] : cases) {
    KxGraphMolecule mol;
    mol.SetTitle(title);
    for (int number : {1, 2}) {
      KxAtomBase* atom = mol.NewAtom(6u);
      KxResidue r;
      r.name = "GLY";
      r.residue_number = number;
      KxAtomSetResidue(*atom, r);
    }
    const std::string text = ToText(mol);
    EXPECT_EQ(text.substr(0, text.find('\n')), line) << title;
  }
  // A component block carries the title in its name, which the component
  // reader takes back as the title (the residue name is _chem_comp.id); a
  // molecule without a title names it after its component.
  for (const auto& [title, line] : std::vector<std::pair<std::string, std::string>>{
           {"ethyl ligand", "data_ethylligand"}, {"", "data_LIG"}, {"molecule", "data_molecule"}}) {
    KxGraphMolecule ligand;
    ligand.SetTitle(title);
    KxResidue r;
    r.name = "LIG";
    KxAtomSetResidue(*ligand.NewAtom(6u), r);
    const std::string text = ToText(ligand);
    EXPECT_EQ(text.substr(0, text.find('\n')), line) << title;
    EXPECT_EQ(Column(Parse(text), "_chem_comp.id"), std::vector<std::string>{"LIG"}) << title;
  }
}

TEST(MMCIFWriter, StoredLoopsOfMixedCategoriesAreSplit) {
  // A stored loop of two categories, one of which the writer makes afresh,
  // was passed on beside the writer's own: the tag came twice (or gemmi
  // refused the loop), and no reader took the file.
  const std::string fromFile = kxtest::ReadFileBytes(kxtest::DataPath("cif_writer/mmcif_write_mixed_entity.cif"));
  for (const std::string& stored :
       {fromFile, std::string("data_x\nloop_\n_entity.type\n_foo.a\np 1\nq 2\n"),
        std::string("data_x\nloop_\n_foo.a\n_chem_comp.type\n_foo.b\n1 t x\n")}) {
    auto mol = Protein();
    KxSetCIFBlock(*mol, stored);
    const KxCIFTextBlock block = Parse(ToText(*mol));
    EXPECT_FALSE(Column(block, "_foo.a").empty()) << stored;
    EXPECT_EQ(Column(block, "_entity.type").size(), Column(block, "_entity.id").size()) << stored;
    std::set<std::string> tags;
    for (const KxCIFTextItem& item : block.items)
      for (const std::string& tag : item.tags) EXPECT_TRUE(tags.insert(tag).second) << tag << "\n" << stored;
  }
}

TEST(MMCIFWriter, MacromolecularBlockWithoutStoredBlock) {
  const auto mol = Protein();
  const KxCIFTextBlock block = Parse(ToText(*mol));
  // _entry.id leads; gemmi takes it from the header's id code.
  ASSERT_FALSE(block.items.empty());
  EXPECT_EQ(block.items[0].tags[0], "_entry.id");
  EXPECT_EQ(Column(block, "_entry.id"), std::vector<std::string>{"1ABC"});
  for (const char* category : {"_entity.", "_entity_poly.", "_chem_comp.", "_cell.", "_symmetry.", "_struct_asym.",
                               "_struct_conn.", "_atom_type.", "_atom_site."})
    EXPECT_TRUE(Has(block, category)) << category;
  // Off by default: scale matrices and the structure groups.
  EXPECT_FALSE(Has(block, "_atom_sites."));
  EXPECT_EQ(Column(block, "_cell.length_b"), std::vector<std::string>{"20"});
  // Entities are numbered: label_entity_id matches _entity.id.
  const std::vector<std::string> ids = Column(block, "_entity.id");
  for (const std::string& id : Column(block, "_atom_site.label_entity_id"))
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

  // Component rows: one per residue name.
  std::map<std::string, std::map<std::string, std::string>> comps;
  for (const auto& row : Rows(block, "_chem_comp.")) comps[row.at("id")] = row;
  ASSERT_EQ(comps.size(), 4u);
  EXPECT_EQ(comps["CYS"].at("type"), "L-peptide linking");
  EXPECT_EQ(comps["CYS"].at("mon_nstd_flag"), "y");
  EXPECT_EQ(comps["CYS"].at("name"), "CYS");
  EXPECT_EQ(comps["LIG"].at("type"), "non-polymer");
  EXPECT_EQ(comps["LIG"].at("mon_nstd_flag"), "");  // written "."
  EXPECT_EQ(comps["ZN"].at("formula").find_first_of("+-"), std::string::npos);
  EXPECT_EQ(comps["ZN"].at("formula").substr(0, 2), "Zn");

  // Atom sites: every atom, the third with its own occupancy and B-factor,
  // author names beside the label names.
  const auto atoms = Rows(block, "_atom_site.");
  ASSERT_EQ(atoms.size(), mol->NumAtoms());
  EXPECT_EQ(atoms[2].at("occupancy"), "0.5");
  EXPECT_EQ(atoms[2].at("B_iso_or_equiv"), "30");
  EXPECT_EQ(atoms[3].at("occupancy"), "1");
  EXPECT_EQ(atoms[23].at("auth_atom_id"), "NE2");
  EXPECT_EQ(atoms[23].at("auth_comp_id"), "HIS");
}

TEST(MMCIFWriter, ConnectionsFromInterResidueBonds) {
  const auto mol = Protein();
  const auto rows = Rows(Parse(ToText(*mol)), "_struct_conn.");
  std::vector<std::string> got;
  for (const auto& row : rows)
    got.push_back(row.at("id") + " " + row.at("conn_type_id") + " " + row.at("ptnr1_auth_seq_id") + ":" +
                  row.at("ptnr1_label_atom_id") + "-" + row.at("ptnr2_auth_seq_id") + ":" +
                  row.at("ptnr2_label_atom_id"));
  // No peptide bond and no bond within a residue.
  EXPECT_EQ(got, (std::vector<std::string>{"disulf1 disulf 1:SG-2:SG", "disulf2 disulf 2:SG-3:SG",
                                           "covale1 covale 3:SG-10:C1", "metalc1 metalc 11:ZN-4:NE2"}));
}

TEST(MMCIFWriter, HeaderConnectionIsNotRepeatedAndTakesItsNumber) {
  auto mol = Protein();
  // An SSBOND record gives disulf1 between residues 1 and 2 already.
  KxAddPDBData(*mol, "SSBOND", "   1 CYS A    1    CYS A    2                          1555   1555  2.04  ");
  const auto rows = Rows(Parse(ToText(*mol)), "_struct_conn.");
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.at("id"));
  EXPECT_EQ(names, (std::vector<std::string>{"disulf1", "disulf2", "covale1", "metalc1"}));
}

// A stored block as a molecule read from mmCIF keeps it.
const char* kStored =
    "data_STORED\n_entry.id STORED\n"
    "_cell.entry_id STORED\n_cell.length_a 11\n_cell.length_b 22\n_cell.length_c 33\n"
    "_cell.angle_alpha 90\n_cell.angle_beta 90\n_cell.angle_gamma 90\n"
    "_symmetry.entry_id STORED\n_symmetry.space_group_name_H-M 'P 1'\n"
    "_exptl.entry_id STORED\n_exptl.method 'X-RAY DIFFRACTION'\n"
    "loop_\n_software.name\n_software.classification\nREFMAC refinement\nXDS 'data reduction'\n"
    "loop_\n_entity.id\n_entity.type\n_entity.pdbx_description\n2 non-polymer 'SECOND'\n1 polymer 'FIRST'\n"
    "3 non-polymer 'THIRD'\n"
    "_chem_comp.id STORED\n_chem_comp.type other\n"
    "loop_\n_chem_comp_atom.comp_id\n_chem_comp_atom.atom_id\n_chem_comp_atom.type_symbol\n"
    "_chem_comp_atom.type_energy\nSTORED C1 C CH3\n"
    "loop_\n_chem_comp_bond.comp_id\n_chem_comp_bond.atom_id_1\n_chem_comp_bond.atom_id_2\n"
    "_chem_comp_bond.value_dist_esd\n_chem_comp_bond.value_dist_nucleus\nSTORED C1 C2 0.02 1.0\n";

TEST(MMCIFWriter, StoredBlockKeptUnlessRegenerated) {
  auto mol = Protein();
  KxClearPDBData(*mol);
  KxSetCIFBlock(*mol, std::string(kStored) + "data_SECOND\n_entry.id SECOND\n");
  const KxCIFTextBlock kept = Parse(ToText(*mol));
  EXPECT_EQ(kept.items[0].tags[0], "_entry.id");
  EXPECT_EQ(Column(kept, "_exptl.method"), std::vector<std::string>{"X-RAY DIFFRACTION"});
  EXPECT_EQ(Column(kept, "_software.name"), (std::vector<std::string>{"REFMAC", "XDS"}));
  EXPECT_EQ(Column(kept, "_entity.pdbx_description"), (std::vector<std::string>{"SECOND", "FIRST", "THIRD"}));
  EXPECT_EQ(Column(kept, "_chem_comp.id"), std::vector<std::string>{"STORED"});
  EXPECT_EQ(Column(kept, "_cell.length_a"), std::vector<std::string>{"11"});
  EXPECT_FALSE(Has(kept, "_atom_sites."));

  // Everything regenerated but the experiment and software groups.
  KxCIFOptions options;
  for (size_t i = 0; i <= KxCIFOptions::kPerceiveStruct; ++i) KxSetCIFOption(options, i, true);
  std::string text;
  ASSERT_TRUE(KxMolToMMCIFText(*mol, text, options));
  const KxCIFTextBlock fresh = Parse(text);
  EXPECT_EQ(Column(fresh, "_exptl.method"), std::vector<std::string>{"X-RAY DIFFRACTION"});
  EXPECT_EQ(Column(fresh, "_software.name").size(), 2u);
  EXPECT_TRUE(Column(fresh, "_entity.pdbx_description").empty());
  EXPECT_EQ(Column(fresh, "_chem_comp.id").size(), 4u);
  EXPECT_EQ(Column(fresh, "_cell.length_a"), std::vector<std::string>{"11"});  // the stored cell
}

TEST(MMCIFWriter, UnreadableStoredBlockIsNotWritten) {
  auto mol = Protein();
  KxSetCIFBlock(*mol, "data_x\nloop_\n_a.b\n'unterminated\n");
  kxtest::StderrCapture err;
  std::string text = "before";
  EXPECT_FALSE(KxMolToMMCIFText(*mol, text, KxCIFOptions()));
  EXPECT_EQ(text, "before");
  ASSERT_EQ(err.Lines().size(), 1u);
  EXPECT_EQ(err.Lines()[0].rfind("Warning: Failed to read stored MMCIF data for test protein, header data is "
                                 "potentially incomplete or corrupted: ",
                                 0),
            0u);

  // Through the dispatch the refusal is a failure, with nothing written.
  int code = 0;
  kxtest::StderrCapture err2;
  EXPECT_EQ(mol2test::Write(*mol, KxFormat::MMCIF, 0, &code), "");
  EXPECT_FALSE(KxWriteResultWritten(code));
  EXPECT_EQ(err2.CountStartingWith("Warning: Unable to write test protein to a "), 1);
}

// The writer passes stored loops that nothing reads on from the stored text
// instead of parsing every value into gemmi's document; the text must be
// the one gemmi's document and writer give, whatever the lexical form of
// the values.
KxCIFOptions OptionsUpTo(size_t last) {
  KxCIFOptions options;
  for (size_t i = 0; i <= last && i < KxCIFOptions::kCount; ++i) KxSetCIFOption(options, i, true);
  return options;
}

void ExpectSameAsThroughGemmi(const KxMolBase& mol, const std::string& what) {
  for (const KxCIFOptions& options : {KxCIFOptions(), OptionsUpTo(KxCIFOptions::kPerceiveStruct),
                                      OptionsUpTo(KxCIFOptions::kCount)}) {
    std::string fast, reference;
    ASSERT_TRUE(KxMolToMMCIFText(mol, fast, options)) << what;
    ASSERT_TRUE(KxMolToMMCIFTextThroughGemmi(mol, reference, options)) << what;
    EXPECT_EQ(fast, reference) << what;
  }
}

TEST(MMCIFWriter, RealFilesWriteAsThroughGemmi) {
  for (const char* file : {"mmcif/gemmi_5i55.cif", "mmcif/biopython_1A8O.cif", "mmcif/biopython_3JQH.cif",
                           "mmcif/gemmi_1pfe.cif.gz", "mmcif/gemmi_HEM.cif", "pdb/biopython_1A8O.pdb",
                           "pdb/gemmi_4oz7.pdb"}) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(file).c_str())) << file;
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolecule(in, mol)) << file;
    ExpectSameAsThroughGemmi(mol, file);
  }
}

// The atom sites are formatted by the writer itself: numbers of every
// magnitude and sign, names that need quotes (one both quotes, so a text
// field), alternate locations and charges must come out as gemmi writes them.
TEST(MMCIFWriter, AwkwardAtomSitesWriteAsThroughGemmi) {
  auto mol = Protein();
  const double reals[] = {0.0, -0.0, 1e-7, -2.5e-5, 0.5, 0.125, 2.5, 99999999.5, 123456789.25, -1e8, 1e15,
                          3.141592653589793, -0.1, 1.0 / 3.0, 2e-310};
  const char* names[] = {"O5'", "C\"1", "A'\"B", "?", ".", "_x", "data_", "CA", "N 1", "#1"};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  size_t i = 0;
  std::vector<KxAtomBase*> atoms;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol->GetAtoms()); it->IsValid(); it->Next())
    atoms.push_back(it->CurrentPtr());
  for (KxAtomBase* atom : atoms) {
    double xyz[3];
    for (double& c : xyz) {
      const size_t k = i++;
      c = k < std::size(reals) ? reals[k] : (static_cast<double>(next()) - 2147483648.0) / (1u << (next() % 31));
    }
    mol->SetCoords(atom, xyz);
    KxResidue r = KxAtomGetResidue(*atom);
    r.occupancy = static_cast<float>(next()) / 4294967296.0f;
    r.bfactor = static_cast<float>(next() % 100000) / 7.0f;
    if (i % 4 == 0) r.alternate_location = static_cast<char>('A' + i % 3);
    KxAtomSetResidue(*atom, r);
    if (i % 5 == 0) atom->SetFormalCharge(static_cast<int>(next() % 5) - 2);
    if (i / 3 < std::size(names)) atom->SetName(names[i / 3]);
  }
  ExpectSameAsThroughGemmi(*mol, "awkward atom sites");
}

TEST(MMCIFWriter, StoredValuesOfEveryLexicalFormPassOnUnchanged) {
  // Text fields (one with CRLF line ends) in a loop and as a pair, quotes
  // holding "#" and the other quote, comments between values, a value with
  // "#" inside, a single-row loop (written as pairs), a save frame, and a
  // second block.
  const std::string stored =
      "data_LEX\n_entry.id LEX\n"
      "loop_\n_software.name\n_software.version\n_software.details\n"
      "'a # b' \"it's\" # a comment\n"
      ";line one\r\nline two\r\n;\n"
      "plain v#1 ?\n  . 'x'  \"y z\"\n"
      "loop_\n_exptl.method\n_exptl.crystals_number\n'X-RAY DIFFRACTION' 1\n"
      "_struct.title\n;A title\non two lines\n;\n"
      "save_frame\n_frame.item value\nsave_\n"
      "data_SECOND\n_entry.id SECOND\n";
  auto mol = Protein();
  KxSetCIFBlock(*mol, stored);
  ExpectSameAsThroughGemmi(*mol, "lexical forms");
  const KxCIFTextBlock block = Parse(ToText(*mol));
  EXPECT_EQ(Column(block, "_software.name"), (std::vector<std::string>{"a # b", "plain", ""}));  // "." is null
  EXPECT_EQ(Column(block, "_software.version"), (std::vector<std::string>{"it's", "v#1", "x"}));
  EXPECT_EQ(Column(block, "_software.details")[0], "line one\nline two");
  EXPECT_EQ(Column(block, "_exptl.method"), std::vector<std::string>{"X-RAY DIFFRACTION"});
  EXPECT_EQ(Column(block, "_struct.title"), std::vector<std::string>{"A title\non two lines"});
}

TEST(MMCIFWriter, StoredBlockRefusedAsGemmiRefusesIt) {
  // Faults inside loops whose values the writer passes on unread must still
  // refuse the block: the grammar is gemmi's, and so are its checks.
  const char* cases[] = {
      "data_x\nloop_\n_software.name\n_software.version\na b c\n",       // values not a whole row
      "data_x\nloop_\n_software.name\n_software.name\na b\n",            // a tag twice
      "data_x\nloop_\n_software.name\n'open\n",                          // unterminated string
      "data_x\nloop_\n_software.name\n;never closed\n",                  // unterminated text field
      "data_x\n_software.name a\nloop_\n_software.name\nb\nc\n",          // a tag twice across items
  };
  for (const char* stored : cases) {
    auto mol = Protein();
    KxSetCIFBlock(*mol, stored);
    kxtest::StderrCapture err;
    std::string text;
    EXPECT_FALSE(KxMolToMMCIFText(*mol, text, KxCIFOptions())) << stored;
    EXPECT_EQ(err.CountStartingWith("Warning: Failed to read stored MMCIF data for test protein"), 1) << stored;
  }
}

std::vector<std::string> AtomRecords(const std::string& pdb) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < pdb.size()) {
    size_t end = pdb.find('\n', start);
    if (end == std::string::npos) end = pdb.size();
    const std::string line = pdb.substr(start, end - start);
    if (line.rfind("ATOM  ", 0) == 0 || line.rfind("HETATM", 0) == 0) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The atom site ids are the atoms' serial numbers, gaps and repeats kept,
// except that anisotropic rows need ids that name one site each.
TEST(MMCIFWriter, AtomSiteIdsAreTheAtomSerials) {
  struct Case {
    std::vector<int> serials;
    bool anisou;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {{5, 6, 8, 9}, false, {"5", "6", "8", "9"}},
      {{10, 20, 10, 20}, false, {"10", "20", "10", "20"}},
      {{5, 6, 8, 9}, true, {"5", "6", "8", "9"}},
      {{10, 20, 10, 20}, true, {"1", "2", "3", "4"}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.serials.size(); ++i) {
      AtomLine a;
      a.serial = c.serials[i];
      a.number = static_cast<int>(i / 2) + 1;
      a.name = i % 2 == 0 ? " CA " : " CB ";
      a.x = static_cast<double>(i);
      const std::string atom = Atom(a);
      text += atom;
      // The same columns up to the residue, then the six factors.
      if (c.anisou) text += "ANISOU" + atom.substr(6, 22) + "    100    200    300     10     20     30\n";
    }
    auto mol = pdbtest::ReadOne(text, 0x16);
    ExpectSameAsThroughGemmi(*mol, text);
    const KxCIFTextBlock block = Parse(ToText(*mol));
    EXPECT_EQ(Column(block, "_atom_site.id"), c.ids) << text;
    // Every anisotropic row names exactly one site.
    const std::vector<std::string> ids = Column(block, "_atom_site.id");
    const std::vector<std::string> anisotropic = Column(block, "_atom_site_anisotrop.id");
    EXPECT_EQ(anisotropic.empty(), !c.anisou) << text;
    for (const std::string& id : anisotropic) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  }
}

// PDB -> mmCIF -> PDB: the atom records come back as the PDB writer writes
// them straight from the PDB read, serial numbers included (one file repeats
// serials, and the TER records leave gaps).
TEST(MMCIFWriter, PDBFilesKeepTheirAtomRecordsThroughMMCIF) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kxtest::DataPath("pdb")))
    files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 8u);
  for (const std::string& file : files) {
    kxmolistream in;
    ASSERT_TRUE(in.open(file.c_str())) << file;
    KxGraphMolecule mol;
    if (!KxReadMolecule(in, mol) || mol.NumAtoms() == 0) continue;  // a header-only file
    const std::vector<std::string> direct = AtomRecords(mol2test::Write(mol, KxFormat::PDB));
    ASSERT_EQ(direct.size(), mol.NumAtoms()) << file;
    const std::string cif = mol2test::Write(mol, KxFormat::MMCIF);
    kxmolistream back;
    ASSERT_TRUE(back.openstring(cif));
    back.SetFormat(KxFormat::MMCIF);
    KxGraphMolecule again;
    ASSERT_TRUE(KxReadMolecule(back, again)) << file;
    EXPECT_EQ(AtomRecords(mol2test::Write(again, KxFormat::PDB)), direct) << file;
  }
}

// The header records that come back through mmCIF are those of the groups
// the options regenerate: with the default flavor the cell and the header
// line; flavor bit 0x1 adds the title and keywords (structure groups); the
// experiment and author groups need options the flavor never sets.
TEST(MMCIFWriter, HeaderRecordsBackThroughMMCIFFollowTheOptions) {
  std::string text =
      "HEADER    HYDROLASE                               01-JAN-00   1ABC              \n"
      "TITLE     A TEST TITLE                                                          \n"
      "KEYWDS    TEST, KEYWORDS                                                        \n"
      "EXPDTA    X-RAY DIFFRACTION                                                     \n"
      "AUTHOR    A.N.AUTHOR                                                            \n"
      "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 1           1          \n";
  for (int i = 0; i < 4; ++i) {
    AtomLine a;
    a.serial = i + 1;
    a.number = i / 2 + 1;
    a.name = i % 2 == 0 ? " CA " : " CB ";
    a.x = i;
    text += Atom(a);
  }
  auto mol = pdbtest::ReadOne(text, 0x16);
  ASSERT_TRUE(KxHasPDBData(*mol));
  struct Case {
    unsigned flavor;
    std::set<std::string> back;
  };
  const Case cases[] = {{0x0, {"HEADER", "CRYST1"}}, {0x1, {"HEADER", "CRYST1", "TITLE ", "KEYWDS"}}};
  for (const Case& c : cases) {
    kxmolostream out;
    out.openstring(false);
    out.SetFormat(KxFormat::MMCIF);
    out.SetFlavor(KxFormat::MMCIF, c.flavor);
    KxMol copy(*mol, 1);
    ASSERT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, *copy)));
    std::string cif;
    out.GetString(cif);
    kxmolistream back;
    ASSERT_TRUE(back.openstring(cif));
    back.SetFormat(KxFormat::MMCIF);
    KxGraphMolecule again;
    ASSERT_TRUE(KxReadMolecule(back, again));
    std::set<std::string> keys;
    const std::string pdb = mol2test::Write(again, KxFormat::PDB);
    for (const char* record : {"HEADER", "TITLE ", "KEYWDS", "EXPDTA", "AUTHOR", "CRYST1"})
      if (pdb.rfind(record, 0) == 0 || pdb.find(std::string("\n") + record) != std::string::npos) keys.insert(record);
    EXPECT_EQ(keys, c.back) << "flavor " << c.flavor << "\n" << cif;
  }
}

TEST(MMCIFWriter, CIFStreamChoosesWriterByResidues) {
  auto mol = Protein();
  int code = 0;
  const std::string text = mol2test::Write(*mol, KxFormat::CIF, 0, &code);
  EXPECT_TRUE(KxWriteResultWritten(code));
  EXPECT_TRUE(Has(Parse(text), "_atom_site."));
  // Without residues a CIF stream goes to the small-molecule writer.
  KxGraphMolecule plain;
  plain.SetTitle("plain");
  plain.NewAtom(6u);
  kxtest::StderrCapture err;
  mol2test::Write(plain, KxFormat::CIF, 0, &code);
  EXPECT_FALSE(KxWriteResultWritten(code));
}

TEST(MMCIFWriter, OneResidueGivesComponentBlock) {
  KxGraphMolecule mol;
  mol.SetTitle("ATP");
  KxResidue r;
  r.name = "ATP";
  r.hetero = true;
  std::vector<KxAtomBase*> atoms;
  const char* names[] = {"N1", "C2", "O3"};
  for (unsigned z : {7u, 6u, 8u}) {
    atoms.push_back(mol.NewAtom(z));
    atoms.back()->SetName(names[atoms.size() - 1]);
    const double xyz[3] = {1.5 * atoms.size(), 0.0, 0.0};
    mol.SetCoords(atoms.back(), xyz);
    KxAtomSetResidue(*atoms.back(), r);
  }
  mol.NewBond(atoms[0], atoms[1], 1);
  mol.NewBond(atoms[1], atoms[2], 2);
  const std::string text = ToText(mol);
  const KxCIFTextBlock block = Parse(text);
  EXPECT_EQ(block.name, "ATP");
  // _entry.id, the component row, its atoms (with coordinates), its bonds.
  std::vector<std::string> order;
  for (const KxCIFTextItem& item : block.items) {
    const std::string category = item.tags[0].substr(0, item.tags[0].find('.'));
    if (order.empty() || order.back() != category) order.push_back(category);
  }
  order.resize(std::min<size_t>(order.size(), 4));
  EXPECT_EQ(order, (std::vector<std::string>{"_entry", "_chem_comp", "_chem_comp_atom", "_chem_comp_bond"})) << text;
  EXPECT_EQ(Column(block, "_chem_comp_atom.atom_id"), (std::vector<std::string>{"N1", "C2", "O3"}));
  EXPECT_EQ(Column(block, "_chem_comp_atom.model_Cartn_x").size(), 3u);
  EXPECT_EQ(Column(block, "_chem_comp_bond.value_order"), (std::vector<std::string>{"sing", "doub"}));
  EXPECT_FALSE(Has(block, "_atom_site."));
  EXPECT_FALSE(Has(block, "_cell."));
  EXPECT_EQ(Column(block, "_chem_comp.type"), std::vector<std::string>{"non-polymer"});
  EXPECT_EQ(Column(block, "_chem_comp.formula_weight").size(), 1u);

  // A molecule without residue records is a component block too, and the
  // cell stays out even when asked for.
  KxGraphMolecule bare;
  bare.NewAtom(6u);
  EXPECT_FALSE(Has(Parse(ToText(bare, true)), "_cell."));
}

TEST(CIFBlockUpdate, RebuildsBlockAndHeader) {
  auto mol = Protein();
  mol->SetTitle("my protein");
  KxSetCIFBlock(*mol, kStored);
  KxCIFOptions options;
  KxSetCIFOption(options, KxCIFOptions::kPerceiveChemComp, true);
  ASSERT_TRUE(KxUpdateCIFBlock(*mol, options));
  EXPECT_FALSE(KxHasPDBData(*mol));
  const KxCIFTextBlock block = Parse(KxGetCIFBlock(*mol));
  EXPECT_EQ(block.name, "my_protein");
  EXPECT_EQ(Column(block, "_entry.id"), std::vector<std::string>{"my_protein"});
  EXPECT_EQ(Column(block, "_cell.entry_id"), std::vector<std::string>{"my_protein"});
  // Entities in numeric order; no atom sites kept.
  EXPECT_EQ(Column(block, "_entity.id"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(block, "_entity.pdbx_description"), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  EXPECT_FALSE(Has(block, "_atom_site."));
  // The component extras are gone with "-perceive_chem_comp".
  EXPECT_TRUE(Column(block, "_chem_comp_atom.type_energy").empty());
  EXPECT_TRUE(Column(block, "_chem_comp_bond.value_dist_esd").empty());
  EXPECT_TRUE(Column(block, "_chem_comp_bond.value_dist_nucleus").empty());

  ASSERT_TRUE(KxGetPDBHeaderFromCIFBlock(*mol));
  std::vector<std::string> keys;
  std::string cryst;
  for (std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetPDBDataList(*mol)); it->IsValid(); it->Next()) {
    keys.push_back(it->Current().tag);
    if (it->Current().tag == "CRYST1") cryst = it->Current().value;
  }
  ASSERT_FALSE(keys.empty());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "CRYST1"), keys.end());
  EXPECT_EQ(cryst.substr(0, 10), "   11.000 ");  // the text starts at column 7

  // Without "-perceive_chem_comp" the extras stay.
  auto other = Protein();
  KxSetCIFBlock(*other, kStored);
  ASSERT_TRUE(KxUpdateCIFBlock(*other, KxCIFOptions()));
  EXPECT_EQ(Column(Parse(KxGetCIFBlock(*other)), "_chem_comp_atom.type_energy"), std::vector<std::string>{"CH3"});
}

TEST(CIFBlockUpdate, NonNumericEntityIdKeepsBlockAndOrder) {
  auto mol = Protein();
  std::string stored = kStored;
  stored.replace(stored.find("2 non-polymer"), 1, "B");
  KxSetCIFBlock(*mol, stored);
  // The ligand's atoms name the entity B as read, the zinc's entity 3: the
  // stored entities are then the molecule's, and kept.
  SetEntity(*mol, 10, "B");
  SetEntity(*mol, 11, "3");
  kxtest::StderrCapture err;
  ASSERT_TRUE(KxUpdateCIFBlock(*mol, KxCIFOptions()));
  EXPECT_EQ(Column(Parse(KxGetCIFBlock(*mol)), "_entity.id"), (std::vector<std::string>{"B", "1", "3"}));
  EXPECT_EQ(err.CountStartingWith("Warning: Unable to sort _entity. by id: B is not a number"), 1);
  EXPECT_TRUE(KxGetPDBHeaderFromCIFBlock(*mol));
}

TEST(CIFBlockUpdate, HeaderFromMissingOrBadBlock) {
  KxGraphMolecule mol;
  EXPECT_FALSE(KxGetPDBHeaderFromCIFBlock(mol));
  KxSetCIFBlock(mol, "not cif at all '");
  EXPECT_FALSE(KxGetPDBHeaderFromCIFBlock(mol));
  EXPECT_FALSE(KxHasPDBData(mol));
}

}  // namespace
}  // namespace KxChem
