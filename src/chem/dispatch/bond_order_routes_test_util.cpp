#include "chem/dispatch/bond_order_routes_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/molecule/atom_bond.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/allowed_valence.h"
#include "chem/perception/canonical_rank.h"
#include "chem/perception/element_data.h"
#include "chem/perception/hydrogens.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"

namespace KxChem::bond_order_routes {

namespace fs = std::filesystem;

const char* RouteName(Route route) {
  switch (route) {
    case Route::HeavyPdb: return "heavy.pdb";
    case Route::HeavyXyz: return "heavy.xyz";
    case Route::HydrogenXyz: return "hydrogens.xyz";
    case Route::HydrogenPdb: return "hydrogens.pdb";
  }
  return "";
}

bool RouteHasHydrogens(Route route) { return route == Route::HydrogenXyz || route == Route::HydrogenPdb; }

unsigned int RouteFormat(Route route) {
  return route == Route::HeavyPdb || route == Route::HydrogenPdb ? KxFormat::PDB : KxFormat::XYZ;
}

namespace {

std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  for (std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  for (std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds()); it->IsValid(); it->Next())
    out.push_back(it->CurrentPtr());
  return out;
}

std::string OneLine(const char* title) {
  std::string out = title ? title : "";
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// PDB atom names put a one-letter element in column 14; the serial number
// follows while it fits in four columns.
std::string AtomName(const char* symbol, size_t serial) {
  std::string name = std::strlen(symbol) == 1 ? std::string(" ") + symbol : std::string(symbol);
  const std::string number = std::to_string(serial);
  if (name.size() + number.size() <= 4) name += number;
  return name;
}

void AppendPdb(std::string& out, const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  std::map<const KxAtomBase*, size_t> serial;
  char line[128];
  for (const KxAtomBase* atom : atoms) {
    const size_t n = serial.size() + 1;
    serial[atom] = n;
    double xyz[3] = {0, 0, 0};
    mol.GetCoords(atom, xyz);
    const char* symbol = KxGetAtomicSymbol(atom->GetAtomicNum());
    std::snprintf(line, sizeof line, "HETATM%5zu %-4s UNL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n",
                  n, AtomName(symbol, n).c_str(), xyz[0], xyz[1], xyz[2], symbol);
    out += line;
  }
  for (const KxBondBase* bond : Bonds(mol)) {
    const auto a = serial.find(bond->GetBgn()), b = serial.find(bond->GetEnd());
    if (a == serial.end() || b == serial.end()) continue;
    std::snprintf(line, sizeof line, "CONECT%5zu%5zu\n", std::min(a->second, b->second),
                  std::max(a->second, b->second));
    out += line;
  }
  out += "END\n";
}

void AppendXyz(std::string& out, const KxMolBase& mol, const std::vector<KxAtomBase*>& atoms) {
  out += std::to_string(atoms.size()) + "\n" + OneLine(mol.GetTitle()) + "\n";
  char line[128];
  for (const KxAtomBase* atom : atoms) {
    double xyz[3] = {0, 0, 0};
    mol.GetCoords(atom, xyz);
    std::snprintf(line, sizeof line, "%-2s %12.5f %12.5f %12.5f\n", KxGetAtomicSymbol(atom->GetAtomicNum()), xyz[0],
                  xyz[1], xyz[2]);
    out += line;
  }
}

constexpr unsigned int kRawFlavor = KxSmilesFlavor::Canonical | KxSmilesFlavor::Kekule;

std::unique_ptr<KxMolBase> Parse(const std::string& raw) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  if (raw.empty() || !KxSmilesToMol(*mol, raw)) return nullptr;
  return mol;
}

bool OnCation(const KxAtomBase& atom) {
  bool cation = false;
  KxForEachLiveBond(atom, [&](KxBondBase* bond) {
    const KxAtomBase* nbr = bond->GetNbr(&atom);
    cation = cation || (nbr && nbr->GetFormalCharge() > 0);
  });
  return cation;
}

// Where a proton sits on N, O, S or P is what heavy atoms leave open; a
// charge that no proton explains stays.
void Neutralise(KxMolBase& mol) {
  std::vector<KxAtomBase*> gain;
  for (KxAtomBase* atom : Atoms(mol)) {
    const unsigned int z = atom->GetAtomicNum();
    const int charge = atom->GetFormalCharge();
    const unsigned int h = atom->GetImplicitHCount();
    if (charge == 1 && h > 0 && (z == 7 || z == 8 || z == 15 || z == 16)) {
      atom->SetFormalCharge(0);
      atom->SetImplicitHCount(h - 1);
    } else if (charge == -1 && (z == 7 || z == 8 || z == 16) && !OnCation(*atom)) {
      gain.push_back(atom);
    }
  }
  for (KxAtomBase* atom : gain) {
    atom->SetFormalCharge(0);
    atom->SetImplicitHCount(atom->GetImplicitHCount() + 1);
  }
}

std::string Smiles(const KxMolBase& mol, unsigned int flavor) {
  std::string out;
  KxGenerateSmiles(out, mol, flavor);
  return out;
}

// What a skeleton keeps of each atom beside its element.
enum class Kept { Nothing, Carbons, Hydrogens };

// Heavy atoms and their bonds, orders and charges left out: the graph a
// reader was given; with Kept::Carbons, with the hydrogens and the charge
// of each carbon, which its geometry settles (sp3 or not, no carbocation),
// unlike where a proton or a charge sits among N, O and S; with
// Kept::Hydrogens, with every atom's hydrogens and no charge.
std::string Skeleton(const KxMolBase& mol, Kept kept) {
  std::unique_ptr<KxMolBase> bare(KxNewMolBase(KxMolBaseType::Graph));
  std::map<const KxAtomBase*, KxAtomBase*> copy;
  for (const KxAtomBase* atom : Atoms(mol)) {
    KxAtomBase* c = bare->NewAtom(atom->GetAtomicNum());
    const bool carbon = kept == Kept::Carbons && atom->GetAtomicNum() == 6;
    c->SetImplicitHCount(carbon || kept == Kept::Hydrogens ? atom->GetImplicitHCount() : 0);
    c->SetFormalCharge(carbon ? atom->GetFormalCharge() : 0);
    copy[atom] = c;
  }
  for (const KxBondBase* bond : Bonds(mol)) bare->NewBond(copy[bond->GetBgn()], copy[bond->GetEnd()], 1);
  return Smiles(*bare, KxSmilesFlavor::Canonical);
}

struct Tally {
  unsigned int hydrogens = 0;
  int charge = 0;
  unsigned int charged = 0;
};

Tally Count(const KxMolBase& mol) {
  Tally t;
  for (const KxAtomBase* atom : Atoms(mol)) {
    t.hydrogens += atom->GetImplicitHCount();
    t.charge += atom->GetFormalCharge();
    t.charged += atom->GetFormalCharge() != 0;
  }
  return t;
}

// Every atom at a closed shell: no radical, no carbene.
bool ClosedShell(const KxMolBase& mol) {
  for (const KxAtomBase* atom : Atoms(mol)) {
    if (atom->IsMetal()) continue;
    const unsigned int valence = atom->GetValence();
    if (KxNextAllowedValence(atom->GetAtomicNum(), atom->GetFormalCharge(), valence) != static_cast<int>(valence))
      return false;
  }
  return true;
}

// Two closed-shell structures with the same hydrogens on the same atoms and
// as many charged atoms of the same sum differ only in where their double
// bonds and charges are drawn: an imidazolium's + on either ring N, the
// other Kekule form of a conjugated system. One molecule, whichever the
// file chose to draw.
bool SameMoleculeDrawnOtherwise(const KxMolBase& a, const KxMolBase& e, const Tally& ta, const Tally& te) {
  return ta.charge == te.charge && ta.charged == te.charged && ClosedShell(a) && ClosedShell(e) &&
         Skeleton(a, Kept::Hydrogens) == Skeleton(e, Kept::Hydrogens);
}

}  // namespace

bool Routable(const KxMolBase& record) {
  // A drawing kept in a 3D format (every atom at one z) is no structure: its
  // reads keep the bonds they list, as drawings do.
  if (record.GetDimension() != 3 || record.NumAtoms() == 0 || KxHasDrawingCoordinates(record)) return false;
  for (const KxAtomBase* atom : Atoms(record))
    if (atom->GetAtomicNum() == 0 || atom->GetAtomicNum() > 118) return false;
  return true;
}

std::string RouteText(const KxMolBase& record, Route route) {
  std::unique_ptr<KxMolBase> copy(KxNewMolBase(record, KxMolBaseType::Graph));
  if (RouteHasHydrogens(route)) KxAddExplicitHydrogens(*copy, false, true, false);
  std::vector<KxAtomBase*> atoms;
  for (KxAtomBase* atom : Atoms(*copy))
    if (RouteHasHydrogens(route) || atom->GetAtomicNum() != 1) atoms.push_back(atom);
  std::string out;
  if (RouteFormat(route) == KxFormat::PDB)
    AppendPdb(out, *copy, atoms);
  else
    AppendXyz(out, *copy, atoms);
  return out;
}

std::string RawSmiles(const KxMolBase& mol) { return mol.NumAtoms() ? Smiles(mol, kRawFlavor) : std::string(); }

std::string Key(const std::string& raw, Route route) {
  std::unique_ptr<KxMolBase> mol = Parse(raw);
  if (!mol) return raw;
  if (!RouteHasHydrogens(route)) Neutralise(*mol);
  return Smiles(*mol, KxSmilesFlavor::Canonical);
}

std::string Classify(const std::string& read, const std::string& expected, Route route) {
  if (read.empty()) return "not read";
  std::unique_ptr<KxMolBase> a = Parse(read), e = Parse(expected);
  if (!a || !e) return "fault";
  const bool pdb = RouteFormat(route) == KxFormat::PDB;
  if (Skeleton(*a, Kept::Nothing) != Skeleton(*e, Kept::Nothing)) return pdb ? "fault: bonds" : "bonds";
  // A record holding an atom that cannot exist (a nitro N(=O)=O) is no
  // measure of a read that gives the atoms it can be.
  for (const KxAtomBase* atom : Atoms(*e))
    if (!KxHasAllowedValence(*atom)) return "record cannot exist";
  if (!RouteHasHydrogens(route)) {
    Neutralise(*a);
    Neutralise(*e);
  }
  const Tally ta = Count(*a), te = Count(*e);
  const int dh = static_cast<int>(ta.hydrogens) - static_cast<int>(te.hydrogens), dq = ta.charge - te.charge;
  if (RouteHasHydrogens(route)) {
    if (SameMoleculeDrawnOtherwise(*a, *e, ta, te)) return "resonance";
    return dq != 0 ? "fault: charge" : "fault: orders";
  }
  if (dh != dq) return "fault: hydrogen count";
  if (Skeleton(*a, Kept::Carbons) != Skeleton(*e, Kept::Carbons)) return "fault: carbon";
  if (dh == 0) return "tautomer";
  // A proton more or less on an N, O or S: open where the read is the
  // less charged of the two; a read that charges what the record does not
  // invents the ion.
  return std::abs(ta.charge) < std::abs(te.charge) ? "protonation" : "fault: charge";
}

void ForEachRecord(const fs::path& shared,
                   const std::function<void(const std::string& name, const KxMolBase& record)>& fn) {
  std::vector<fs::path> files{shared / "bench-data/rcsb_ligands_14k.sdf.gz"};
  std::vector<fs::path> more;
  for (const char* folder : {"testdata/sdf", "testdata/mol2", "testdata/macromodel"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(shared / folder, ec))
      if (entry.is_regular_file()) more.push_back(entry.path());
  }
  std::sort(more.begin(), more.end());
  files.insert(files.end(), more.begin(), more.end());
  for (const fs::path& path : files) {
    kxmolistream in;
    if (!in.open(path.string().c_str())) continue;
    const unsigned int format = in.GetFormat();
    if (format != KxFormat::SDF && format != KxFormat::MOL2 && format != KxFormat::MMOD) continue;
    const std::string file = path.lexically_relative(shared).generic_string();
    for (size_t index = 0;; ++index) {
      std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
      if (!KxReadMolecule(in, *mol)) break;
      if (Routable(*mol)) fn(file + "#" + std::to_string(index), *mol);
    }
  }
}

}  // namespace KxChem::bond_order_routes
