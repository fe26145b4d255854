/*
 * Test helpers. BuildMol parses a small SMILES subset (chains, branches, single-digit ring
 * closures, bond symbols, '.', and bracket atoms with a hydrogen count and charge) into a graph
 * molecule. It then gives each unbracketed atom implicit hydrogens from a default valence table.
 * AtomsOf, BondsOf and NbrsOf copy iterator results into vectors, and PlaceAtom sets an atom's
 * coordinates. Malformed input is reported through gtest EXPECT failures rather than by returning
 * early.
 */
#include "chem/perception/mol_builder_test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "chem/molecule/mol_factory.h"

namespace kxtest {
namespace {

using KxChem::KxAtomBase;
using KxChem::KxMolBase;

struct Element {
  const char* sym;
  unsigned z;
};
// Only these symbols parse; any other symbol gives 0 through ElementZ.
constexpr Element kElements[] = {{"H", 1},   {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},   {"F", 9},
                                 {"Na", 11}, {"Si", 14}, {"P", 15},  {"S", 16},  {"Cl", 17}, {"Fe", 26},
                                 {"As", 33}, {"Se", 34}, {"Br", 35}, {"Te", 52}, {"I", 53}};

unsigned ElementZ(const std::string& sym) {
  for (const Element& e : kElements)
    if (sym == e.sym) return e.z;
  return 0;
}

struct PendingAtom {
  KxAtomBase* atom;
  bool aromatic;
  bool bracket;
};

// Returns the gap to the smallest listed valence at or above the current one. Nitrogen at valence
// 4 takes 5 and gets 1; sulfur at 3 takes 4 and gets 1. Past the largest valence, or for an
// unlisted element, the result is 0.
unsigned ImplicitH(unsigned z, unsigned valence) {
  static const std::map<unsigned, std::vector<unsigned>> kValences = {
      {5, {3}}, {6, {4}}, {7, {3, 5}}, {8, {2}}, {15, {3, 5}}, {16, {2, 4, 6}},
      {9, {1}}, {17, {1}}, {35, {1}}, {53, {1}}};
  const auto it = kValences.find(z);
  if (it == kValences.end()) return 0;
  for (unsigned v : it->second)
    if (v >= valence) return v - valence;
  return 0;
}

}  // namespace

std::unique_ptr<KxMolBase> BuildMol(std::string_view s) {
  std::unique_ptr<KxMolBase> mol(KxChem::KxNewMolBase(KxChem::KxMolBaseType::Graph));
  std::vector<PendingAtom> atoms;
  std::vector<unsigned> valence;
  std::vector<int> branches;
  // The bond symbol is the one written before the opening digit, kept in case the closing digit
  // has none.
  std::map<int, std::pair<int, int>> open;  // ring digit -> atom, bond symbol
  int prev = -1;
  int bondSym = 0;
  auto bond = [&](int a, int b, int sym) {
    // A bond is aromatic when written ':' or when it joins two lowercase atoms with no symbol. Its
    // int type is 5 in that case and the order otherwise, while the valence tally still adds order
    // 1.
    const bool aro = sym == ':' || (sym == 0 && atoms[a].aromatic && atoms[b].aromatic);
    const unsigned order = sym == '=' ? 2 : sym == '#' ? 3 : 1;
    KxChem::KxBondBase* bd = mol->NewBond(atoms[a].atom, atoms[b].atom, order);
    bd->SetIntType(aro ? 5 : order);
    valence[a] += order;
    valence[b] += order;
  };
  auto add = [&](unsigned z, bool aromatic, bool bracket) {
    KxAtomBase* atom = mol->NewAtom(z);
    atoms.push_back({atom, aromatic, bracket});
    valence.push_back(0);
    const int idx = static_cast<int>(atoms.size()) - 1;
    // Each new atom bonds to the previous one with the pending symbol, then clears that symbol.
    if (prev >= 0) bond(prev, idx, bondSym);
    prev = idx;
    bondSym = 0;
    return atom;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '(') {
      // The branch stack restores the atom a branch started from when its ')' is reached.
      branches.push_back(prev);
    } else if (c == ')') {
      prev = branches.back();
      branches.pop_back();
    } else if (c == '-' || c == '=' || c == '#' || c == ':') {
      bondSym = c;
    } else if (c == '.') {
      // A '.' sets no previous atom, so the next atom starts a new part.
      prev = -1;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const int d = c - '0';
      const auto it = open.find(d);
      if (it == open.end()) {
        open[d] = {prev, bondSym};
      } else {
        // A symbol written at the closing digit wins; otherwise the symbol from the opening digit
        // is used.
        bond(it->second.first, prev, bondSym ? bondSym : it->second.second);
        open.erase(it);
      }
      bondSym = 0;
    } else if (c == '[') {
      const size_t close = s.find(']', i);
      EXPECT_NE(close, std::string_view::npos) << s;
      std::string_view in = s.substr(i + 1, close - i - 1);
      i = close;
      bool aromatic = std::islower(static_cast<unsigned char>(in[0])) != 0;
      std::string sym(1, static_cast<char>(std::toupper(static_cast<unsigned char>(in[0]))));
      size_t k = 1;
      // A second lowercase letter is taken only when the two-letter symbol is in the table, so
      // "[Cl-]" reads as chlorine and "[CH3]" as carbon with hydrogens.
      if (k < in.size() && std::islower(static_cast<unsigned char>(in[k])) && ElementZ(sym + in[k]) != 0) sym += in[k++];
      const unsigned z = ElementZ(sym);
      EXPECT_NE(z, 0u) << s;
      unsigned h = 0;
      int charge = 0;
      for (; k < in.size(); ++k) {
        if (in[k] == 'H') {
          h = 1;
          if (k + 1 < in.size() && std::isdigit(static_cast<unsigned char>(in[k + 1]))) h = in[++k] - '0';
        } else if (in[k] == '+' || in[k] == '-') {
          const int sign = in[k] == '+' ? 1 : -1;
          int n = 1;
          if (k + 1 < in.size() && std::isdigit(static_cast<unsigned char>(in[k + 1]))) n = in[++k] - '0';
          // Charges add up, so "[O-2]" gives -2 and "[S+2]" gives +2.
          charge += sign * n;
        }
      }
      KxAtomBase* atom = add(z, aromatic, true);
      // A bracket atom keeps exactly its written hydrogen count; the valence pass below skips it.
      atom->SetImplicitHCount(h);
      atom->SetFormalCharge(charge);
    } else {
      std::string sym(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      const bool aromatic = std::islower(static_cast<unsigned char>(c)) != 0;
      // Outside brackets, only Cl and Br are read as two-letter symbols, and only for uppercase
      // atoms.
      if (!aromatic && i + 1 < s.size() && (s[i + 1] == 'l' || s[i + 1] == 'r')) sym += s[++i];
      const unsigned z = ElementZ(sym);
      EXPECT_NE(z, 0u) << "bad atom in " << s;
      add(z, aromatic, false);
    }
  }
  EXPECT_TRUE(open.empty() && branches.empty()) << s;
  for (size_t a = 0; a < atoms.size(); ++a) {
    if (atoms[a].bracket) continue;
    // Aromatic atoms count one extra valence: an aromatic c with two ring bonds reaches 3 and gets
    // 1 hydrogen.
    const unsigned v = valence[a] + (atoms[a].aromatic ? 1 : 0);
    atoms[a].atom->SetImplicitHCount(ImplicitH(atoms[a].atom->GetAtomicNum(), v));
  }
  // Perceived properties are reset after the direct edits, so later perception starts from the
  // built graph.
  mol->ResetPerceived();
  return mol;
}

std::vector<KxAtomBase*> AtomsOf(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  // The unique_ptr owns the iterator; the vector holds only non-owning atom pointers.
  const std::unique_ptr<KxSystem::KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxChem::KxBondBase*> BondsOf(const KxMolBase& mol) {
  std::vector<KxChem::KxBondBase*> out;
  const std::unique_ptr<KxSystem::KxIterBase<KxChem::KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

std::vector<KxAtomBase*> NbrsOf(const KxAtomBase& atom) {
  std::vector<KxAtomBase*> out;
  const std::unique_ptr<KxChem::KxIterBase<KxAtomBase>> it(atom.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

void PlaceAtom(KxMolBase& mol, KxAtomBase* atom, double x, double y, double z) {
  const double p[3] = {x, y, z};
  // Coordinates are passed as a three-element array in x, y, z order.
  mol.SetCoords(atom, p);
}

}  // namespace kxtest
