// Every SD, MOL2, PDB and mmCIF file of the shared test data and of the
// review inputs, read as it is and again after our own SD, MOL2, PDB, mmCIF
// and InChI writers: no molecule read holds an atom that cannot exist
// (KxIsAllowedValence) unless the file states that atom so, and where a file
// states formal charges or lists every hydrogen the molecule read has them.
// A stated cation is the only cation of its group: perception adds none
// within two bonds of it.
//
// "Stated so": an SD file or a chemical-component block states every atom
// (its reads are not judged); a record written by us reads back with no
// impossible atom its source did not hold. Our PDB goes twice: as written
// by default, stating no charge (judged on its atoms and hydrogens: where a
// charge sits is left to perception), and with its charge columns, read as
// stated. The charges a PDB or mmCIF file states are read by gemmi (an
// mmCIF file's atom sites' and component records', zeros too; through our
// mmCIF writer as well); those of a MOL2 file from its UNITY_ATOM_ATTR
// records. Files that still fail for
// reasons mended elsewhere are listed with the reason, and must fail: a
// mend that makes one pass lifts its entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/mmcif_gemmi_reference.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/formats/pdb/pdb_names.h"
#include "chem/inchi/inchi.h"
#include "chem/molecule/atom_bond.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/molecule/graph_mol.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/element_data.h"
#include "chem/perception/formula.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "test_support.h"

namespace KxChem::stated_chemistry_test {
namespace {

namespace fs = std::filesystem;
using Mols = std::vector<std::unique_ptr<KxGraphMolecule>>;

fs::path Shared() { return fs::path(kxtest::DataPath("")) / "../../../shared"; }

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(&it->Current());
  return out;
}

// The format of a file name, through gzip; 0 for none judged here.
unsigned int FormatOf(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) name.resize(name.size() - 3);
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".sdf" || ext == ".mol") return KxFormat::SDF;
  if (ext == ".mol2") return KxFormat::MOL2;
  if (ext == ".pdb") return KxFormat::PDB;
  if (ext == ".cif") return KxFormat::MMCIF;
  return 0;
}

Mols ReadPath(const fs::path& path, unsigned int extraFlavor) {
  Mols out;
  kxmolistream in;
  if (!in.open(path.string().c_str())) return out;
  const unsigned int format = in.GetFormat();
  in.SetFlavor(format, in.GetFlavor(format) | extraFlavor);
  for (;;) {
    auto mol = std::make_unique<KxGraphMolecule>();
    if (!KxReadMolecule(in, *mol)) break;
    out.push_back(std::move(mol));
  }
  return out;
}

using AtomState = std::tuple<unsigned int, int, unsigned int>;  // element, charge, valence

std::multiset<AtomState> ImpossibleAtoms(const KxMolBase& mol) {
  std::multiset<AtomState> out;
  for (const KxAtomBase* a : Atoms(mol))
    if (!KxHasAllowedValence(*a)) out.emplace(a->GetAtomicNum(), a->GetFormalCharge(), a->GetValence());
  return out;
}

std::string Show(const std::multiset<AtomState>& atoms) {
  std::ostringstream s;
  for (const auto& [z, q, v] : atoms) s << " [z" << z << " q" << q << " v" << v << "]";
  return s.str();
}

std::multiset<std::pair<unsigned int, int>> Charges(const KxMolBase& mol) {
  std::multiset<std::pair<unsigned int, int>> out;
  for (const KxAtomBase* a : Atoms(mol))
    if (a->GetFormalCharge() != 0) out.emplace(a->GetAtomicNum(), a->GetFormalCharge());
  return out;
}

// Hydrogen atoms, and none left to be computed.
bool ListsEveryHydrogen(const KxMolBase& mol) {
  bool any = false;
  for (const KxAtomBase* a : Atoms(mol)) {
    if (a->GetImplicitHCount() != 0) return false;
    any |= a->IsHydrogen();
  }
  return any;
}

std::string Formula(const KxMolBase& mol) {
  std::string f;
  KxMolecularFormula(f, mol, false);
  return f;
}

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The charges a PDB text states in columns 79-80 of its atom lines, by
// element symbol (columns 77-78), and those of a molecule that fit them.
std::multiset<std::pair<std::string, int>> PDBColumnCharges(const std::string& text) {
  std::multiset<std::pair<std::string, int>> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 80 || (line.rfind("ATOM  ", 0) != 0 && line.rfind("HETATM", 0) != 0)) continue;
    if (line[78] < '1' || line[78] > '9' || (line[79] != '+' && line[79] != '-')) continue;
    out.emplace(Trim(line.substr(76, 2)), (line[79] == '-' ? -1 : 1) * (line[78] - '0'));
  }
  return out;
}

std::multiset<std::pair<std::string, int>> WritableCharges(const KxMolBase& mol) {
  std::multiset<std::pair<std::string, int>> out;
  for (const KxAtomBase* a : Atoms(mol)) {
    const int q = a->GetFormalCharge();
    if (q == 0 || q < -9 || q > 9) continue;
    std::string symbol = KxGetAtomicSymbol(a->GetAtomicNum());
    for (char& c : symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.emplace(symbol, q);
  }
  return out;
}

// Canonical SMILES without isotopes and stereo, which a PDB file cannot
// carry.
std::string Smiles(const KxMolBase& mol) { return KxGenerateSmiles(mol, 64); }

// A formula without its net charge.
std::string Uncharged(std::string formula) {
  return formula.substr(0, formula.find_first_of("+-"));
}

// The charges gemmi reads from a PDB file, on the atoms of the first model
// that the reader keeps, against the molecule read; those an mmCIF block
// states (its atom sites' and its component records', zeros too: see
// GemmiStatedCharges), of the file at `path` or of `text`.
void CheckStructureCharges(const fs::path& path, const KxMolBase& mol, std::vector<std::string>& faults,
                           const std::string* text = nullptr) {
  std::vector<kxtest::GemmiAtom> stated;
  std::string error;
  if (text || FormatOf(path) == KxFormat::MMCIF) {
    if (!kxtest::GemmiStatedCharges(path.string(), text, stated, error)) return;
  } else {
    kxtest::GemmiStructure ref;
    if (!kxtest::GemmiReadStructure(path.string(), ref, error) || ref.models.empty()) return;
    for (const kxtest::GemmiAtom& g : ref.models.front())
      if (g.charge != 0 && (g.altloc == '\0' || g.altloc == 'A')) stated.push_back(g);
  }
  // A component block names its atoms by name alone; a chain without an
  // id reads as one blank.
  const auto chain = [](const std::string& id) { return id.empty() || id == "?" || id == "." ? " " : id; };
  // Atoms of one name in one residue (element-only names from MOL2) are
  // told apart by their charges alone: each stated charge takes one atom.
  using Key = std::tuple<std::string, int, char, std::string>;
  std::map<Key, std::multiset<int>> read;
  std::map<Key, std::vector<const KxAtomBase*>> atoms;
  const auto siteKey = [&](const KxAtomBase& a) {
    const KxResidue& r = KxAtomGetResidue(a);
    return Key{chain(r.chain_id), r.residue_number, r.insertion_code, Trim(a.GetName() ? a.GetName() : "")};
  };
  for (const KxAtomBase* a : Atoms(mol)) {
    const Key key = siteKey(*a);
    read[key].insert(a->GetFormalCharge());
    read[{"", kxtest::kComponentAtom, ' ', std::get<3>(key)}].insert(a->GetFormalCharge());
    atoms[key].push_back(a);
    atoms[{"", kxtest::kComponentAtom, ' ', std::get<3>(key)}].push_back(a);
  }
  std::set<Key> statedKeys;
  for (const kxtest::GemmiAtom& g : stated)
    statedKeys.insert({g.number == kxtest::kComponentAtom ? "" : chain(g.chain), g.number,
                       g.icode == '\0' ? ' ' : g.icode, g.name});
  const auto statedAtom = [&](const KxAtomBase& a) {
    const Key key = siteKey(a);
    return statedKeys.count(key) != 0 || statedKeys.count({"", kxtest::kComponentAtom, ' ', std::get<3>(key)}) != 0;
  };
  for (const kxtest::GemmiAtom& g : stated) {
    const std::string id = g.number == kxtest::kComponentAtom ? "" : chain(g.chain);
    const Key key{id, g.number, g.icode == '\0' ? ' ' : g.icode, g.name};
    const auto found = read.find(key);
    const auto charge = found == read.end() ? std::multiset<int>::iterator{} : found->second.find(g.charge);
    if (found != read.end() && charge != found->second.end()) {
      found->second.erase(charge);
      // A stated cation is the charge of its group (an amidinium, a
      // guanidinium): no atom the file leaves unstated within two bonds of
      // it reads as a cation besides.
      if (g.charge > 0)
        for (const KxAtomBase* a : atoms[key]) {
          if (a->GetFormalCharge() != g.charge) continue;
          std::set<const KxAtomBase*> near;
          for (const KxAtomBase* n1 : KxLiveNbrs(*a)) {
            near.insert(n1);
            for (const KxAtomBase* n2 : KxLiveNbrs(*n1)) near.insert(n2);
          }
          for (const KxAtomBase* x : near)
            if (x != a && x->GetFormalCharge() > 0 && !statedAtom(*x))
              faults.push_back("stated charge " + std::to_string(g.charge) + " of " + g.residue + " " +
                               std::to_string(g.number) + " " + g.name + " counted again on " +
                               Trim(x->GetName() ? x->GetName() : ""));
        }
      continue;
    }
    faults.push_back("stated charge " + std::to_string(g.charge) + " of " + g.residue + " " +
                     std::to_string(g.number) + " " + g.name + " read as " +
                     (found == read.end() || found->second.empty() ? std::string("no atom")
                                                                   : std::to_string(*found->second.begin())));
  }
}

// The charges of the UNITY_ATOM_ATTR records of each molecule of a MOL2
// file, by atom position.
std::vector<std::map<size_t, int>> Mol2StatedCharges(const fs::path& path) {
  std::vector<std::map<size_t, int>> out;
  std::istringstream text(kxtest::ReadFileBytes(path.string()));
  std::string line;
  bool inAttr = false;
  size_t atom = 0;
  int left = 0;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("@<TRIPOS>", 0) == 0) {
      if (line == "@<TRIPOS>MOLECULE") out.emplace_back();
      inAttr = line == "@<TRIPOS>UNITY_ATOM_ATTR";
      left = 0;
      continue;
    }
    if (!inAttr || out.empty()) continue;
    std::istringstream fields(line);
    if (left == 0) {
      fields >> atom >> left;
      continue;
    }
    --left;
    std::string key;
    int value = 0;
    if (fields >> key >> value && key == "charge" && atom > 0) out.back()[atom - 1] = value;
  }
  return out;
}

// A chemical-component block (atoms and bonds, no atom sites).
bool ComponentBlock(const fs::path& path) {
  const std::string text = kxtest::ReadFileBytes(path.string());
  return text.find("_chem_comp_atom.") != std::string::npos && text.find("_atom_site.") == std::string::npos;
}

// What one file gives, step by step ("as-is", then the writers' formats);
// each entry names what went wrong.
using Faults = std::map<std::string, std::vector<std::string>>;

void CheckRoundTrips(const KxMolBase& source, const std::string& record, Faults& faults) {
  const std::multiset<AtomState> sourceImpossible = ImpossibleAtoms(source);
  const bool listed = ListsEveryHydrogen(source);
  // Our PDB states every charge in its charge columns, which our default
  // read leaves unread: that read is judged on its atoms and every
  // hydrogen, and where perception puts a charge is left to it. Read with
  // the columns, it gives back the molecule.
  const struct {
    const char* step;
    unsigned int format;
    unsigned int readFlavor;
    bool statesCharges;
  } writers[] = {
      {"sdf", KxFormat::SDF, 0, true},
      {"mol2", KxFormat::MOL2, 0, true},
      {"pdb", KxFormat::PDB, 0, false},
      {"pdb charges", KxFormat::PDB, KxIFlavor::PDB::FormalCharges, true},
      {"mmcif", KxFormat::MMCIF, 0, true},
  };
  for (const auto& w : writers) {
    const std::string text = KxWriteMolToBuffer(w.format, KxDefaultOFlavor(w.format), false, source);
    if (text.empty()) continue;
    if (w.format == KxFormat::PDB && !w.statesCharges && PDBColumnCharges(text) != WritableCharges(source))
      faults["pdb columns"].push_back(record + ": charges in columns 79-80 differ from the molecule's");
    KxGraphMolecule back;
    if (!KxReadMolFromBuffer(back, w.format, KxDefaultIFlavor(w.format) | w.readFlavor, false, text)) {
      faults[w.step].push_back(record + ": does not read back");
      continue;
    }
    if (w.format == KxFormat::PDB && w.statesCharges && Smiles(back) != Smiles(source))
      faults["pdb molecule"].push_back(record + ": " + Smiles(source) + " read back as " + Smiles(back));
    // What our mmCIF states is what reads back from it.
    if (w.format == KxFormat::MMCIF) {
      std::vector<std::string> charges;
      CheckStructureCharges("written.cif", back, charges, &text);
      for (const std::string& f : charges) faults[w.step].push_back(record + ": " + f);
    }
    std::multiset<AtomState> extra;
    const std::multiset<AtomState> backImpossible = ImpossibleAtoms(back);
    std::set_difference(backImpossible.begin(), backImpossible.end(), sourceImpossible.begin(),
                        sourceImpossible.end(), std::inserter(extra, extra.end()));
    if (!extra.empty())
      faults[w.step].push_back(record + ": atoms that cannot exist" + Show(extra) + " in " +
                               KxGenerateSmiles(back, KxSmilesDefaultFlavor));
    // An SD record states every charge and hydrogen; the other formats list
    // the hydrogens only where the source had them all as atoms.
    if (w.format != KxFormat::SDF && !listed) continue;
    const bool same = w.statesCharges ? Formula(back) == Formula(source) && Charges(back) == Charges(source)
                                      : Uncharged(Formula(back)) == Uncharged(Formula(source));
    if (!same)
      faults[w.step].push_back(record + ": " + Formula(source) + " read back as " + Formula(back) + " " +
                               KxGenerateSmiles(back, KxSmilesDefaultFlavor));
  }
}

// Our InChI of a record, read back. InChI states every hydrogen and the net
// charge, but not the charges of a charge-separated group (a nitro group's
// N(=O)=O): the read gives the source's formula and no atom that cannot
// exist that the source did not hold.
void CheckInChIRoundTrip(const KxMolBase& source, const std::string& record, Faults& faults) {
  std::string text;
  KxGraphMolecule back;
  {
    kxtest::StderrCapture quiet;  // what InChI cannot hold is warned
    text = KxWriteMolToBuffer(KxFormat::INCHI, KxDefaultOFlavor(KxFormat::INCHI), false, source);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return;
    // Allene stereo fails the read of a molecule that is built all the same.
    if (!KxParseInChI(back, text) && back.NumAtoms() == 0) {
      faults["inchi"].push_back(record + ": does not read back " + text);
      return;
    }
  }
  std::multiset<AtomState> extra;
  const std::multiset<AtomState> sourceImpossible = ImpossibleAtoms(source), backImpossible = ImpossibleAtoms(back);
  std::set_difference(backImpossible.begin(), backImpossible.end(), sourceImpossible.begin(), sourceImpossible.end(),
                      std::inserter(extra, extra.end()));
  if (!extra.empty())
    faults["inchi"].push_back(record + ": atoms that cannot exist" + Show(extra) + " in " +
                              KxGenerateSmiles(back, KxSmilesDefaultFlavor));
  if (Formula(back) != Formula(source))
    faults["inchi"].push_back(record + ": " + Formula(source) + " read back as " + Formula(back) + " " +
                              KxGenerateSmiles(back, KxSmilesDefaultFlavor));
}

Faults CheckFile(const fs::path& path) {
  Faults faults;
  const unsigned int format = FormatOf(path);
  const Mols mols = ReadPath(path, 0);
  std::vector<std::map<size_t, int>> mol2Charges;
  if (format == KxFormat::MOL2) mol2Charges = Mol2StatedCharges(path);
  // A component block lists every atom with its charge and every bond with
  // its order, as an SD record does.
  const bool statesEveryAtom = format == KxFormat::SDF || (format == KxFormat::MMCIF && ComponentBlock(path));
  for (size_t m = 0; m < mols.size(); ++m) {
    const KxMolBase& mol = *mols[m];
    const std::string record = "record " + std::to_string(m + 1);
    if (!statesEveryAtom) {
      const std::multiset<AtomState> impossible = ImpossibleAtoms(mol);
      if (!impossible.empty())
        faults["as-is"].push_back(record + ": atoms that cannot exist" + Show(impossible) + " in " +
                                  KxGenerateSmiles(mol, KxSmilesDefaultFlavor));
    }
    if (format == KxFormat::MOL2 && m < mol2Charges.size()) {
      const std::vector<KxAtomBase*> atoms = Atoms(mol);
      for (const auto& [i, q] : mol2Charges[m])
        if (i >= atoms.size() || atoms[i]->GetFormalCharge() != q)
          faults["as-is"].push_back(record + ": stated charge " + std::to_string(q) + " of atom " +
                                    std::to_string(i + 1) + " not read");
    }
    // One model stands for the others: the same chemistry in other places.
    if ((format == KxFormat::PDB || format == KxFormat::MMCIF) && m > 0) continue;
    CheckRoundTrips(mol, record, faults);
    CheckInChIRoundTrip(mol, record, faults);
  }
  if (format == KxFormat::MMCIF && !mols.empty()) CheckStructureCharges(path, *mols.front(), faults["as-is"]);
  if (format == KxFormat::PDB) {
    const Mols charged = ReadPath(path, KxIFlavor::PDB::FormalCharges);
    if (!charged.empty()) CheckStructureCharges(path, *charged.front(), faults["as-is"]);
  }
  for (auto it = faults.begin(); it != faults.end();) it = it->second.empty() ? faults.erase(it) : std::next(it);
  return faults;
}

// Files that still fail, by the step that fails and why. Each must fail
// there: lift the entry when it passes.
struct KnownFault {
  const char* file;
  const char* step;
  const char* why;
};

constexpr KnownFault kKnownFaults[] = {
    // An entry reads {"sdf/name.sdf", "pdb", "why"}. What our PDB read with
    // its charge columns cannot give back, the file leaving it open:
    {"w6-chemistry/ob_hcl_salt.mol2", "pdb molecule",
     "a lone chlorine whose hydrogen is no atom: hydrogen chloride or chloride; a blank charge column states 0 on N "
     "and O only"},
    {"w6-chemistry/ob_zinc.mol2", "pdb molecule", "a neutral zinc atom: a metal's blank charge column is perception's"},
    {"w6-formats/mol2_loss_3d.sdf", "pdb molecule", "a neutral zinc atom, as above"},
    {"pdb/gemmi_4oz7.pdb", "pdb molecule",
     "an [NH2+] that perception gave the file read: without hydrogen atoms an iminium fits the charge too, and "
     "CONECT records cannot state a single bond"},
    {"sdf/obabel_Samples.sdf", "pdb molecule", "a radical, which PDB cannot carry (the writer says so)"},
    {"sdf/obabel_SamplesTechMan.sdf", "pdb molecule",
     "radicals, which PDB cannot carry; neutral [NH4] atoms that cannot exist"},
    {"sdf/rdkit_github1251.mol", "pdb molecule", "a neutral nitrogen with four bonds and a hydrogen, which cannot exist"},
    {"sdf/obabel_Samples.sdf", "inchi",
     "record 28, two +2 cations: the InChI library decodes one of them as a +1 carbocation (its log: "
     "\"Charge(s): Do not match\")"},
};

std::vector<fs::path> JudgedFiles() {
  std::vector<fs::path> files;
  std::vector<fs::path> dirs;
  for (const char* d : {"sdf", "mol2", "pdb", "mmcif"}) dirs.push_back(Shared() / "testdata" / d);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(Shared() / "review-inputs", ec))
    if (entry.is_directory()) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("w6-", 0) == 0 || name.rfind("w7-", 0) == 0) dirs.push_back(entry.path());
    }
  for (const fs::path& dir : dirs)
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file() && FormatOf(entry.path()) != 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(StatedChemistry, EveryFileReadsAsAMoleculeThatCanExistWithWhatItStates) {
  const std::vector<fs::path> files = JudgedFiles();
  if (files.empty()) GTEST_SKIP() << "no shared test data beside the repository";
  std::set<std::pair<std::string, std::string>> known;
  for (const KnownFault& k : kKnownFaults)
    if (*k.file) known.emplace(k.file, k.step);
  std::set<std::pair<std::string, std::string>> failed;
  for (const fs::path& path : files) {
    Faults faults;
    {
      kxtest::StderrCapture quiet;  // the damaged inputs warn
      faults = CheckFile(path);
    }
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    for (const auto& [step, list] : faults) {
      failed.emplace(name, step);
      if (known.count({name, step})) continue;
      std::string text;
      for (const std::string& f : list) text += "\n  " + f;
      ADD_FAILURE() << name << " (" << step << "):" << text;
    }
  }
  for (const auto& [file, step] : known)
    EXPECT_TRUE(failed.count({file, step})) << file << " (" << step << ") passes now: lift its entry";
}

// The review inputs of the mends, each through the path that broke: the
// file's charges kept through bond orders from 3D (no P(=[O-]) in gemmi's
// ACP), an N-oxide charge-separated (no n(=O)) and given no [OH-], a
// neutral amine whose file lists every hydrogen left neutral, and a bond
// left out of a component record perceived into a molecule that can exist.
TEST(StatedChemistry, ReviewInputsThroughThePathThatBroke) {
  const fs::path dir = Shared() / "review-inputs" / "w6-chemistry";
  if (!fs::exists(dir)) GTEST_SKIP() << "no review inputs beside the repository";
  const struct {
    const char* file;
    unsigned int through;  // 0: as read
    const char* smiles;
  } cases[] = {
      {"gemmi_ACP.cif", 0,
       "c1nc(c2c(n1)n(cn2)C3C(C(C(O3)CO[P+]([O-])([O-])OP(=O)(CP(=O)([O-])[O-])[O-])O)O)N"},
      {"pyridine_N_oxide_3dH.sdf", KxFormat::PDB, "c1cc[n+](cc1)[O-]"},
      {"pyridine_N_oxide_3dH.sdf", KxFormat::MMCIF, "c1cc[n+](cc1)[O-]"},
      {"chembl_tert_amine_3dH.sdf", KxFormat::MMCIF, "CCOc1cc(ccc1Cl)CN2CCC(CC2)NC(=O)c3cccc(c3)S(=O)(=O)C"},
      {"chembl_tert_amine_3dH.sdf", KxFormat::PDB, "CCOc1cc(ccc1Cl)CN2CCC(CC2)NC(=O)c3cccc(c3)S(=O)(=O)C"},
      // A 2D drawing: its bonds go through as drawn, the iminol too.
      {"zinc05112515_glygly_iminol.sdf", KxFormat::MMCIF, "C(C(=NCC(=O)[O-])O)[NH3+]"},
  };
  for (const auto& c : cases) {
    kxtest::StderrCapture quiet;
    const Mols mols = ReadPath(dir / c.file, 0);
    ASSERT_EQ(mols.size(), 1u) << c.file;
    KxGraphMolecule back;
    const KxMolBase* read = mols.front().get();
    if (c.through != 0) {
      const std::string text = KxWriteMolToBuffer(c.through, KxDefaultOFlavor(c.through), false, *read);
      ASSERT_TRUE(KxReadMolFromBuffer(back, c.through, KxDefaultIFlavor(c.through), false, text)) << c.file;
      read = &back;
    }
    KxGraphMolecule expected;
    ASSERT_TRUE(KxSmilesToMol(expected, c.smiles)) << c.smiles;
    EXPECT_EQ(KxGenerateSmiles(*read, KxSmilesDefaultFlavor), KxGenerateSmiles(expected, KxSmilesDefaultFlavor))
        << c.file << " through format " << c.through;
    EXPECT_TRUE(ImpossibleAtoms(*read).empty()) << c.file;
  }
}

// The writers' review inputs through our PDB. 3D records with every
// hydrogen (nitro groups, a carboxylic acid) state each charge in columns
// 79-80, which other programs read, and read back as the molecule with the
// columns and without; Open Babel's MOL2 of an imidazole carboxamide (atom
// names C, N, O) is one ligand, no glycine whose template would make the
// imidazole an imidazoline.
TEST(StatedChemistry, WriterReviewInputsThroughOurPDB) {
  const fs::path dir = Shared() / "review-inputs" / "w7-writers";
  if (!fs::exists(dir)) GTEST_SKIP() << "no review inputs beside the repository";
  for (const char* file : {"nitro_3dH.sdf", "Ro14-3930_obabel.mol2"}) {
    const Mols mols = ReadPath(dir / file, 0);
    ASSERT_FALSE(mols.empty()) << file;
    for (const auto& mol : mols) {
      const std::string text = KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, *mol);
      EXPECT_EQ(PDBColumnCharges(text), WritableCharges(*mol)) << mol->GetTitle();
      EXPECT_EQ(text.find("\nATOM  "), std::string::npos) << mol->GetTitle() << ": a ligand is no standard residue";
      for (const unsigned int read : {0u, KxIFlavor::PDB::FormalCharges}) {
        KxGraphMolecule back;
        ASSERT_TRUE(KxReadMolFromBuffer(back, KxFormat::PDB, KxDefaultIFlavor(KxFormat::PDB) | read, false, text));
        EXPECT_EQ(Smiles(back), Smiles(*mol)) << mol->GetTitle() << " read with flavour " << read << "\n" << text;
      }
    }
  }
}

// The text of a gemmi mmCIF with the charge column of the atom sites named
// in `charges` set ("1", "0"), the others' as they are.
std::string WithStatedCharges(const std::string& text, const std::map<std::string, std::string>& charges) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    const auto found = f.size() == 18 ? charges.find(f[2]) : charges.end();
    if (found != charges.end()) {
      f[14] = found->second;
      line.clear();
      for (const std::string& field : f) line += (line.empty() ? "" : " ") + field;
    }
    out += line + "\n";
  }
  return out;
}

// gemmi's mmCIF of a prepared structure states +1 on one nitrogen of an
// arginine and nothing on the others: the guanidinium reads +1 with the
// charge where the file put it, not C(=[NH2+])[NH3+] (+2) with a second
// charge from perception. The same with the charge on the other nitrogens,
// with the others stated 0, and on either nitrogen of a histidine.
TEST(StatedChemistry, AStatedCationIsTheOnlyChargeOfItsGroup) {
  const fs::path arg = Shared() / "review-inputs" / "w7-writers" / "arg137_charged_gemmi.cif";
  if (!fs::exists(arg)) GTEST_SKIP() << "no review inputs beside the repository";
  const std::string argText = kxtest::ReadFileBytes(arg.string());
  const std::string hisText = kxtest::ReadFileBytes(kxtest::DataPath("mmcif/his60_charged.cif"));
  const struct {
    const std::string* text;
    std::map<std::string, std::string> charges;
    const char* cation;
    const char* smiles;
  } cases[] = {
      {&argText, {}, "NH1", "C(CC(C=O)[NH3+])CNC(=[NH2+])N"},
      {&argText, {{"NH1", "?"}, {"NH2", "1"}}, "NH2", "C(CC(C=O)[NH3+])CNC(=[NH2+])N"},
      {&argText, {{"NH1", "?"}, {"NE", "1"}}, "NE", "C(CC(C=O)[NH3+])C[NH+]=C(N)N"},
      {&argText, {{"NE", "0"}, {"NH2", "0"}}, "NH1", "C(CC(C=O)[NH3+])CNC(=[NH2+])N"},
      {&hisText, {}, "ND1", "c1c([nH+]c[nH]1)CC(C=O)[NH3+]"},
      {&hisText, {{"ND1", "?"}, {"NE2", "1"}}, "NE2", "c1c([nH]c[nH+]1)CC(C=O)[NH3+]"},
  };
  for (const auto& c : cases) {
    KxGraphMolecule mol;
    ASSERT_TRUE(KxReadMolFromBuffer(mol, KxFormat::MMCIF, KxDefaultIFlavor(KxFormat::MMCIF), false,
                                    WithStatedCharges(*c.text, c.charges)));
    KxGraphMolecule expected;
    ASSERT_TRUE(KxSmilesToMol(expected, c.smiles)) << c.smiles;
    EXPECT_EQ(KxGenerateSmiles(mol, KxSmilesDefaultFlavor), KxGenerateSmiles(expected, KxSmilesDefaultFlavor))
        << c.cation;
    for (const KxAtomBase* a : Atoms(mol)) {
      if (!a->IsNitrogen() || Trim(a->GetName()) == "N") continue;
      EXPECT_EQ(a->GetFormalCharge(), Trim(a->GetName()) == c.cation ? 1 : 0) << c.cation << " " << a->GetName();
    }
  }
}

// A haem's nitrogens, stated neutral with four bonds (one of them to the
// iron, a dative bond), through our MOL2 and through our PDB with its charge
// columns read: neutral as stated, not the [n+] they read back as once.
TEST(StatedChemistry, NitrogensOnAMetalStayNeutralThroughMOL2AndPDBCharges) {
  const Mols mols = ReadPath(kxtest::DataPath("mmcif/gemmi_HEM.cif"), 0);
  ASSERT_EQ(mols.size(), 1u);
  const KxMolBase& source = *mols.front();
  const std::string expected = KxGenerateSmiles(source, KxSmilesDefaultFlavor);
  const struct {
    unsigned int format, writeFlavor, readFlavor;
  } paths[] = {
      {KxFormat::MOL2, 0, 0},
      {KxFormat::PDB, KxOFlavor::PDB::ChargeColumns, KxIFlavor::PDB::FormalCharges},
  };
  for (const auto& p : paths) {
    const std::string text = KxWriteMolToBuffer(p.format, KxDefaultOFlavor(p.format) | p.writeFlavor, false, source);
    KxGraphMolecule back;
    ASSERT_TRUE(KxReadMolFromBuffer(back, p.format, KxDefaultIFlavor(p.format) | p.readFlavor, false, text));
    EXPECT_EQ(KxGenerateSmiles(back, KxSmilesDefaultFlavor), expected) << p.format;
    EXPECT_TRUE(ImpossibleAtoms(back).empty()) << p.format;
  }
}

// Molecules without coordinates through our mmCIF (written with every atom
// at the origin, with a warning): what the file lists is what reads back
// (bonds and orders, charges stated 0 as such, hydrogens, the R/S labels of
// the centres); no perception from a geometry that is none. Acetic acid
// came back as acetate and alanine without its stereo.
TEST(StatedChemistry, MoleculesWithoutCoordinatesThroughMMCIF) {
  const fs::path file = Shared() / "review-inputs" / "w6-structures" / "no_coordinates.smi";
  if (!fs::exists(file)) GTEST_SKIP() << "no review inputs beside the repository";
  const Mols mols = ReadPath(file, 0);
  ASSERT_EQ(mols.size(), 3u);
  for (const auto& mol : mols) {
    std::string text;
    {
      kxtest::StderrCapture warned;
      text = KxWriteMolToBuffer(KxFormat::MMCIF, KxDefaultOFlavor(KxFormat::MMCIF), false, *mol);
      EXPECT_NE(warned.Text().find("has no coordinates"), std::string::npos) << mol->GetTitle();
    }
    KxGraphMolecule back;
    ASSERT_TRUE(KxReadMolFromBuffer(back, KxFormat::MMCIF, KxDefaultIFlavor(KxFormat::MMCIF), false, text));
    EXPECT_EQ(KxGenerateSmiles(back, KxSmilesDefaultFlavor), KxGenerateSmiles(*mol, KxSmilesDefaultFlavor))
        << mol->GetTitle() << "\n" << text;
    EXPECT_EQ(back.GetDimension(), 0u) << mol->GetTitle();
  }
}

// A flat drawing of three fragments, one a bare ion, through PDB and mmCIF,
// as drawn (dimension 2) and as MOL2 files of sketches call it (3): every
// bond and order back, none added by distance. Once the mmCIF lost the
// bonds of all but one residue of a name and the PDB of a "3D" drawing
// every order, and the bare ammonium made the read bond it all by distance.
TEST(StatedChemistry, FlatDrawingsKeepTheirBondsThroughTheStructureFormats) {
  const std::string sd =
      "acetate\n\n\n  7  4  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.8250    0.4763    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.6500    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.8250    1.4289    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.4750    0.9526    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.0000    2.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    0.8250    2.9763    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n  2  3  1  0\n  2  4  2  0\n  6  7  2  0\nM  CHG  2   3  -1   5   1\nM  END\n$$$$\n";
  KxGraphMolecule drawn;
  ASSERT_TRUE(KxSmilesToMol(drawn, "CC(=O)[O-].[NH4+].C=C"));
  const std::string expected = KxGenerateSmiles(drawn, KxSmilesDefaultFlavor);
  for (const unsigned int dimension : {2u, 3u}) {
    KxGraphMolecule source;
    ASSERT_TRUE(KxReadMolFromBuffer(source, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, sd));
    source.SetDimension(dimension);
    for (const unsigned int format : {KxFormat::PDB, KxFormat::MMCIF}) {
      const std::string text = KxWriteMolToBuffer(format, KxDefaultOFlavor(format), false, source);
      const unsigned int charges = format == KxFormat::PDB ? KxIFlavor::PDB::FormalCharges : 0;
      KxGraphMolecule back;
      ASSERT_TRUE(KxReadMolFromBuffer(back, format, KxDefaultIFlavor(format) | charges, false, text)) << format;
      EXPECT_EQ(back.NumBonds(), 4u) << format << " dimension " << dimension;
      EXPECT_EQ(KxGenerateSmiles(back, KxSmilesDefaultFlavor), expected)
          << format << " dimension " << dimension << "\n" << text;
    }
  }
}

// Drawings through our PDB (read by default, its charge columns unread) and
// our mmCIF, each record the class of a record of the shared
// obabel_SamplesTechMan.sdf: a drawn proton, bare and neutral through PDB,
// sent its drawing to a geometry read (record 12); As and Se ions read back
// neutral with the valences of ions (record 42); a drawing of radicals with
// every hydrogen an atom read back with hydrogens or charges in place of
// its radicals (record 8), which both writers say they cannot carry. A
// drawn water (and an ammonium ion whose charge the default PDB read leaves
// unread) beside an acetate sent its drawing to geometry as well.
TEST(StatedChemistry, DrawingsReadBackAsDrawnThroughTheStructureFormats) {
  const Mols mols = ReadPath(kxtest::DataPath("drawings/structure_format_drawings.sdf"), 0);
  const char* const expected[] = {"[H+].CC(=O)[O-].C=C", "C[As+](F)(Cl)Br.C[Se+](C)C", "C[C]1[CH][CH][CH][CH][CH]1",
                                  "CC(=O)[O-].[NH4+].O"};
  ASSERT_EQ(mols.size(), std::size(expected));
  for (size_t i = 0; i < mols.size(); ++i) {
    KxGraphMolecule want;
    ASSERT_TRUE(KxSmilesToMol(want, expected[i]));
    EXPECT_EQ(KxGenerateSmiles(*mols[i], KxSmilesDefaultFlavor), KxGenerateSmiles(want, KxSmilesDefaultFlavor));
    for (const unsigned int format : {KxFormat::PDB, KxFormat::MMCIF}) {
      std::string text;
      KxGraphMolecule back;
      {
        kxtest::StderrCapture warned;  // stereo the formats cannot carry, too
        text = KxWriteMolToBuffer(format, KxDefaultOFlavor(format), false, *mols[i]);
        const bool radicals = std::string(mols[i]->GetTitle()) == "radicals";
        EXPECT_EQ(warned.Text().find(std::string(format == KxFormat::PDB ? "PDB" : "mmCIF") +
                                     " cannot carry 6 radicals of radicals: not written") != std::string::npos,
                  radicals)
            << mols[i]->GetTitle() << " through format " << format << ": " << warned.Text();
        ASSERT_TRUE(KxReadMolFromBuffer(back, format, KxDefaultIFlavor(format), false, text)) << format;
      }
      EXPECT_EQ(KxGenerateSmiles(back, KxSmilesDefaultFlavor), KxGenerateSmiles(want, KxSmilesDefaultFlavor))
          << mols[i]->GetTitle() << " through format " << format << "\n" << text;
      EXPECT_TRUE(ImpossibleAtoms(back).empty()) << mols[i]->GetTitle() << " through format " << format;
    }
  }
}

}  // namespace
}  // namespace KxChem::stated_chemistry_test
