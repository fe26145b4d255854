// The JSON molecule document: name tables, reading (clamps, refusals,
// checked indices), writing (defaults, flavors, rounding), the molecule
// handlers inside other JSON documents and the text conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/json/json_mol.h"
#include "chem/formats/json/json_mol_internal.h"
#include "chem/molecule/group.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/styles/style_json.h"
#include "chem/styles/style_list.h"
#include "system/json_data.h"
#include "test_support.h"

namespace KxChem {
namespace {

namespace JF = KxOFlavor::JSON;

// Walks the molecule's atom iterator and collects the atom pointers in iteration order. The
// iterator from GetAtoms is owned by the unique_ptr and freed on return. The tests index the
// result by the atom numbers the documents use, so Atoms(*mol)[1] is taken to be document atom 1.
std::vector<KxAtomBase*> Atoms(const KxMolBase& mol) {
  std::vector<KxAtomBase*> out;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// Does the same for bonds. The tests index the result by the bond numbers in "bonds" arrays and
// "groups" lists.
std::vector<KxBondBase*> Bonds(const KxMolBase& mol) {
  std::vector<KxBondBase*> out;
  const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
  for (; it->IsValid(); it->Next()) out.push_back(it->CurrentPtr());
  return out;
}

// A document with the given members after the type and version.
std::string Doc(const std::string& members) {
  // An empty members string adds no comma, so Doc("") is {"type":"mol","version":"0.91"}.
  // Doc(R"("title":"x")") gives {"type":"mol","version":"0.91","title":"x"}. Version 0.91 is the
  // one the reader reports as its own in the version refusal below.
  return R"({"type":"mol","version":"0.91")" + (members.empty() ? "" : "," + members) + "}";
}

// Holds the reader's result and every stderr line written while it ran, so a case can check both
// the outcome and the exact warnings.
struct Parsed {
  bool ok;
  std::vector<std::string> warnings;
};

// The capture is alive for the whole parse, and its lines are taken before it is destroyed. Only
// this call's warnings are returned, and the molecule keeps whatever the reader built even when ok
// is false.
Parsed Parse(KxMolBase& mol, const std::string& text) {
  kxtest::StderrCapture err;
  const bool ok = KxParseJSONMol(mol, text);
  return {ok, err.Lines()};
}

// Used only as a comparison key: two molecules with equal stereo and graph give equal text with
// the same flavor.
std::string Smiles(const KxMolBase& mol) { return KxGenerateSmiles(mol, KxSmilesDefaultFlavor); }

// --------------------------------------------------------------- name tables

TEST(JsonMolNames, EveryNameReadsBackAndUnknownsWarn) {
  // Models 0 to 5 all have names that decode back to themselves; 6 has none (checked below).
  for (unsigned m = 0; m <= 5; ++m) EXPECT_EQ(decodeAroModel(encodeAromodel(m)), m);
  // Roles 1 to 4 round-trip. Role 0 has no name: encoding it gives a null pointer rather than
  // "error", and "none" decodes to 0.
  for (unsigned r = 1; r <= 4; ++r) EXPECT_EQ(decodeRxnRole(encodeRxnRole(r)), r);
  EXPECT_EQ(encodeRxnRole(0), nullptr);
  EXPECT_EQ(decodeRxnRole("none"), 0u);
  // Only these atom stereo values are named; 1 is not, as the warning list below shows.
  for (unsigned s : {0u, 2u, 3u, 57u}) EXPECT_EQ(KxGetAtomStereoFromName(KxGetAtomStereoName(s)), s);
  // Bond stereo values 0 to 6 and 64 round-trip; 9 has no name.
  for (unsigned s : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 64u}) EXPECT_EQ(GetBondStereoFromName(GetBondStereoName(s)), s);

  // Capture starts after the round-trips, so the expected list holds exactly the eight failed
  // lookups below, in call order.
  kxtest::StderrCapture err;
  EXPECT_STREQ(encodeAromodel(6), "error");
  EXPECT_EQ(decodeAroModel("quorvel"), 0u);  // names are case-sensitive
  EXPECT_STREQ(encodeRxnRole(5), "error");
  EXPECT_EQ(decodeRxnRole("product"), 0u);
  EXPECT_EQ(KxGetAtomStereoName(1), "error");
  // An unknown stereo name decodes to 65 for atoms and bonds alike, not to 0, which is itself a
  // valid value above.
  EXPECT_EQ(KxGetAtomStereoFromName("left"), 65u);
  EXPECT_STREQ(GetBondStereoName(9), "error");
  EXPECT_EQ(GetBondStereoFromName("Z"), 65u);
  // Only the atom stereo decoder puts the bad name in single quotes; the messages must match
  // character for character.
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: JSON: encodeAromodel: 6 is not a valid value",
                             "Warning: JSON: decodeAroModel: quorvel is not a valid aromodel value",
                             "Warning: JSON: encodeRxnRole: 5 is not a valid value",
                             "Warning: JSON: decodeRxnRole: product is not a valid reaction role value",
                             "Warning: JSON: KxGetAtomStereoName: 1 is not a valid stereo name",
                             "Warning: JSON: KxGetAtomStereoFromName: 'left' is not a valid stereo name",
                             "Warning: JSON: GetBondStereoName: 9 is not a valid stereo value",
                             "Warning: JSON: GetBondStereoFromName: Z is not a valid stereo name",
                         }));
}

// The reserved member-name lists must be in strcmp order, because lookups in them are binary
// searches; an unsorted entry would make some names fail to be found.
TEST(JsonMolNames, ReservedNamesAreSortedForBinarySearch) {
  // Compares with strcmp, the same byte order a binary search over C strings needs.
  auto sorted = [](const char* const* names, size_t n) {
    return std::is_sorted(names, names + n, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
  };
  EXPECT_TRUE(sorted(json_mol::kMolReserved, json_mol::kMolReservedCount));
  EXPECT_TRUE(sorted(json_mol::kAtomReserved, json_mol::kAtomReservedCount));
  EXPECT_TRUE(sorted(json_mol::kBondReserved, json_mol::kBondReservedCount));
  EXPECT_TRUE(sorted(json_mol::kConfReserved, json_mol::kConfReservedCount));
  // The counts are pinned, so adding or removing a reserved name fails here until this check is
  // updated too.
  EXPECT_EQ(json_mol::kMolReservedCount, 15u);
  EXPECT_EQ(json_mol::kAtomReservedCount, 25u);
}

// -------------------------------------------------------------------- reading

TEST(JsonMolRead, DocumentLevelRefusals) {
  // A document, whether the reader must accept it, and the full list of warnings it must print.
  struct Case {
    std::string text;
    bool ok;
    std::vector<std::string> warnings;
  };
  // Versions 0.1 and 0 read, and 1.0 is refused as incompatible. Type and version are both
  // required, and the top level must be an object of type "mol". The truncated text is 14
  // characters long, so the parse error is reported at offset 14, its end. A wrong member type or
  // a bad perceived or sddata entry also refuses the whole document.
  const Case cases[] = {
      {R"({"type":"mol","version":"0.1"})", true, {}},
      {R"({"type":"mol","version":"0"})", true, {}},
      {R"({"type":"mol","version":"1.0"})", false,
       {"Warning: JSON: document version 1.0, not compatible with current reader version: 0.91"}},
      {R"({"type":"mol"})", false, {"Warning: JSON: missing required attribute, key: version"}},
      {R"({"version":"0.91"})", false, {"Warning: JSON: missing required attribute, key: type"}},
      {R"({"type":"container","version":"0.91"})", false,
       {"Warning: JSON: Top level document must be \"type\":\"mol\""}},
      {R"([1,2])", false, {"Warning: JSON: Top level document must be an object"}},
      {R"({"type":"mol",)", false, {"Warning: JSON: parse error offset 14: Missing a name for object member."}},
      {Doc(R"("title":5)"), false, {"Warning: JSON: expects type of: string, key: title"}},
      {Doc(R"("perceived":{"flags":["rings"]})"), false,
       {"Warning: JSON: perceived[0] has an unrecognized perception: 'rings'"}},
      {Doc(R"("sddata":[["a"]])"), false, {"Warning: JSON: sddata[0] must be an array of size 2"}},
      {Doc(R"("sddata":[["a",1]])"), false, {"Warning: JSON: sddata[0] data pairs must be an array of strings"}},
  };
  // Each case gets a fresh molecule. The warnings are compared as a whole, so one extra or missing
  // line fails the case.
  for (const Case& c : cases) {
    KxGraphMol mol;
    const Parsed p = Parse(*mol, c.text);
    EXPECT_EQ(p.ok, c.ok) << c.text;
    EXPECT_EQ(p.warnings, c.warnings) << c.text;
  }
}

// Each value out of range is replaced by the nearest bound and the read still succeeds: atno 200
// becomes 119, charge -40 becomes -32, isotope 600 becomes 512, imphcount 12 becomes 9, and bond
// order 7 becomes 4 and -1 becomes 0. Defaults are clamped the same way, and the warning names
// "atomdefaults" or "bonddefaults" rather than an atom.
TEST(JsonMolRead, OutOfRangeValuesAreClampedWithAWarning) {
  struct Case {
    std::string members;
    std::string warning;
  };
  const Case cases[] = {
      {R"("atoms":[{"atno":200}])", "Warning: JSON: atoms[0].atno has an invalid value, using 119 instead"},
      {R"("atoms":[{"formalcharge":-40}])",
       "Warning: JSON: atoms[0].formalcharge has an invalid value, using -32 instead"},
      {R"("atoms":[{"isotope":600}])", "Warning: JSON: atoms[0].isotope has an invalid value, using 512 instead"},
      {R"("atoms":[{"imphcount":12}])", "Warning: JSON: atoms[0].imphcount has an invalid value, using 9 instead"},
      {R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"order":7}])",
       "Warning: JSON: bonds[0].order has an invalid value, using 4 instead"},
      {R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"order":-1}])",
       "Warning: JSON: bonds[0].order has an invalid value, using 0 instead"},
      {R"("atomdefaults":{"atno":300},"atoms":[{}])",
       "Warning: JSON: atomdefaults.atno has an invalid value, using 119 instead"},
      {R"("atoms":[{},{}],"bonddefaults":{"order":9},"bonds":[{"atoms":[0,1]}])",
       "Warning: JSON: bonddefaults.order has an invalid value, using 4 instead"},
  };
  // Every case reads successfully with exactly one warning.
  for (const Case& c : cases) {
    KxGraphMol mol;
    const Parsed p = Parse(*mol, Doc(c.members));
    EXPECT_TRUE(p.ok) << c.members;
    EXPECT_EQ(p.warnings, std::vector<std::string>{c.warning}) << c.members;
  }
  // Checks that the clamped values are the ones stored on the atoms and bonds, not only reported.
  KxGraphMol mol;
  Parse(*mol, Doc(R"("atoms":[{"atno":200,"formalcharge":-40},{}],"bonds":[{"atoms":[0,1],"order":7}])"));
  EXPECT_EQ(Atoms(*mol)[0]->GetAtomicNum(), 119u);
  EXPECT_EQ(Atoms(*mol)[0]->GetFormalCharge(), -32);
  EXPECT_EQ(Bonds(*mol)[0]->GetOrder(), 4u);
}

// Every index a document gives is checked before it is used.
TEST(JsonMolRead, InvalidIndicesFailTheRead) {
  // Five atoms give valid indices 0 to 4, so 5 is out of range; a bond from atom 2 to itself gets
  // the same "invalid index" refusal.
  const std::string fiveAtoms = R"("atoms":[{},{},{},{},{}])";
  struct Case {
    std::string members;
    std::string warning;
  };
  // Each case breaks one rule: a negative index is a type error rather than a range error, a bond
  // object must carry "atoms", resindex 4 points past three residues, four coordinates do not
  // match five atoms, each coordinate entry must have "dimension" numbers, and a group bond index
  // fails because the document has no bonds.
  const Case cases[] = {
      {fiveAtoms + R"(,"bonds":[{"atoms":[0,5]}])",
       "Warning: JSON: bonds[0].atoms array contains an invalid index to atoms"},
      {fiveAtoms + R"(,"bonds":[{"atoms":[2,2]}])",
       "Warning: JSON: bonds[0].atoms array contains an invalid index to atoms"},
      {fiveAtoms + R"(,"bonds":[{"atoms":[0,1,2]}])", "Warning: JSON: bonds[0].atoms must have an array length of 2"},
      {fiveAtoms + R"(,"bonds":[{"atoms":[0,-1]}])", "Warning: JSON: bonds[0].atoms must be an array of unsigned ints"},
      {fiveAtoms + R"(,"bonds":[{}])", "Warning: JSON: missing required attribute, key: atoms"},
      {fiveAtoms + R"(,"bonds":[7])", "Warning: JSON: bonds[0] must be an object"},
      {R"("residues":[{},{},{}],"atoms":[{"resindex":4}])", "Warning: JSON: atoms[0] has an invalid residue index"},
      {R"("residues":[{},"x"],"atoms":[{}])", "Warning: JSON: residues[1] must be an object"},
      {R"("atoms":["C"])", "Warning: JSON: atoms[0] must be an object"},
      {fiveAtoms + R"(,"conformers":[{"dimension":2,"groups":[{"gtype":"abs","atoms":[1,5]}]}])",
       "Warning: JSON: groups[0].atoms array contains an invalid index to atoms"},
      {fiveAtoms + R"(,"conformers":[{"dimension":2,"groups":[{"gtype":"abs","bonds":[0]}]}])",
       "Warning: JSON: groups[0].bonds array contains an invalid index to bonds"},
      {fiveAtoms + R"(,"conformers":[{"groups":[3]}])", "Warning: JSON: groups[0] must be an object"},
      {fiveAtoms + R"(,"conformers":[{"dimension":3,"coords":[[0,0,0],[0,0,0],[0,0,0],[0,0,0]]}])",
       "Warning: JSON: conformers[0].coords array length does not match the number of atoms"},
      {R"("atoms":[{}],"conformers":[{"dimension":3,"coords":[[0,0]]}])",
       "Warning: JSON: conformers[0].coords[0] array length must be equal to mol.dimension"},
      {R"("atoms":[{}],"conformers":[{"dimension":2,"coords":[[0,"y"]]}])",
       "Warning: JSON: conformers[0].coords[0][1] must be a number"},
  };
  // Unlike the clamps above, each of these fails the whole read, with one warning naming where the
  // bad value sits.
  for (const Case& c : cases) {
    KxGraphMol mol;
    const Parsed p = Parse(*mol, Doc(c.members));
    EXPECT_FALSE(p.ok) << c.members;
    EXPECT_EQ(p.warnings, std::vector<std::string>{c.warning}) << c.members;
  }
}

// Atoms without a member take it from atomdefaults: atom 0 gets atno 7 and imphcount 1, while atom
// 1 overrides atno with 6. The rgroup of an atno 0 atom becomes its map index: [3] gives 3, and
// [2,5] gives 2 with a warning. For [-1] the value is ignored with a warning and "mapidx":4
// stands. Atom 5 is a hydrogen with an unknown stereo name.
TEST(JsonMolRead, AtomMembersAndDefaults) {
  KxGraphMol mol;
  const Parsed p = Parse(*mol, Doc(R"("atomdefaults":{"atno":7,"imphcount":1},)"
                                   R"("atoms":[{},{"atno":6},{"atno":0,"rgroup":[3]},{"atno":0,"rgroup":[2,5]},)"
                                   R"({"atno":0,"mapidx":4,"rgroup":[-1]},{"atno":1,"stereo":"Sideways","chiral":true},)"
                                   R"({"name":"CA","rxnrole":"prod","partialcharge":-0.25,"isotope":13}])"));
  // The rgroup problems only warn; the read as a whole must succeed.
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.warnings, (std::vector<std::string>{
                            "Warning: JSON: atoms[3].rgroup has a multi-value array, reading first element only",
                            "Warning: JSON: atoms[4].rgroup array value not unsigned, ignored",
                        }));
  const auto a = Atoms(*mol);
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0]->GetAtomicNum(), 7u);
  EXPECT_EQ(a[0]->GetImplicitHCount(), 1u);
  EXPECT_EQ(a[1]->GetAtomicNum(), 6u);
  // The map index comes from the rgroup array, not from a "mapidx" member.
  EXPECT_EQ(a[2]->GetMapIdx(), 3u);
  EXPECT_EQ(a[3]->GetMapIdx(), 2u);
  EXPECT_EQ(a[4]->GetMapIdx(), 4u);
  // Hydrogens never read "stereo" or "chiral", so a bad name goes unnoticed.
  EXPECT_FALSE(a[5]->IsChiral());
  EXPECT_STREQ(a[6]->GetName(), "CA");
  // "prod" decodes to role 3, while "product" is refused by the name table.
  EXPECT_EQ(a[6]->GetRxnRole(), 3u);
  EXPECT_DOUBLE_EQ(a[6]->GetPartialCharge(), -0.25);
  EXPECT_EQ(a[6]->GetIsotope(), 13u);
}

// Atoms take a residue from the table by resindex, and the atom's own members override it: atom 1
// gets resnumber 13 but keeps the name ALA. Anisou in the residues table is ignored with a
// warning. An atom anisou must be six ints, and a short array or a plain number is refused with a
// warning.
TEST(JsonMolRead, ResiduesFromTableAndAtomMembers) {
  KxGraphMol mol;
  const Parsed p = Parse(
      *mol, Doc(R"("residues":[{"resnumber":12,"resname":"ALA","chain":"AB","insert":"B"},{"anisou":[1,2,3,4,5,6]}],)"
                R"("atoms":[{"resindex":0,"occupancy":0.5,"bfactor":35.5,"hetero":true,"alternatelocation":"Bx",)"
                R"("anisou":[1,-2,3,4,5,6]},{"resindex":0,"resnumber":13},{"anisou":[1,2]},{"anisou":7}])"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{
                "Warning: JSON: Anisou data in residues array ignored (for now), can't attach to atom; member: 1",
                "Warning: JSON: atoms[2] has invalid anisou value; must be array of six ints",
                "Warning: JSON: atoms[3] has invalid anisou value; must be array of six ints",
            }));
  const auto a = Atoms(*mol);
  // Atom 0's residue is the table's residue 0 combined with the atom's occupancy, bfactor, hetero
  // flag and alternate location.
  const KxResidue& r0 = KxAtomGetResidue(*a[0]);
  EXPECT_EQ(r0.name, "ALA");
  EXPECT_EQ(r0.residue_number, 12);
  // Chain "AB" keeps only its first character, as alternate location "Bx" keeps only 'B'.
  EXPECT_EQ(r0.chain_id, "A");
  EXPECT_EQ(r0.insertion_code, 'B');
  EXPECT_FLOAT_EQ(r0.occupancy, 0.5f);
  EXPECT_FLOAT_EQ(r0.bfactor, 35.5f);
  EXPECT_TRUE(r0.hetero);
  EXPECT_EQ(r0.alternate_location, 'B');
  // Fills the six anisou values; a negative entry such as -2 is kept.
  int u[6];
  ASSERT_TRUE(KxGetAnisouArray(u, *a[0]));
  EXPECT_EQ(u[1], -2);
  EXPECT_EQ(KxAtomGetResidue(*a[1]).residue_number, 13);
  EXPECT_EQ(KxAtomGetResidue(*a[1]).name, "ALA");
  // Atoms with no resindex and no valid residue member end up with no residue at all.
  EXPECT_FALSE(KxHasResidue(*a[2]));
  EXPECT_FALSE(KxHasResidue(*a[3]));
}

// "smiles" builds the molecule only when "atoms" is absent. The same molecule is reused, and the
// second read replaces the content of the first (one atom, not four).
TEST(JsonMolRead, SmilesIsReadOnlyWithoutAtoms) {
  KxGraphMol mol;
  ASSERT_TRUE(Parse(*mol, Doc(R"("title":"ethanol","smiles":"CCO")")).ok);
  EXPECT_EQ(mol->NumAtoms(), 3u);
  EXPECT_STREQ(mol->GetTitle(), "ethanol");
  ASSERT_TRUE(Parse(*mol, Doc(R"("smiles":"CCO","atoms":[{"atno":8}])")).ok);
  EXPECT_EQ(mol->NumAtoms(), 1u);
  // The ring bond in C1CC is never closed, so the SMILES fails; the document still reads, and the
  // failure is the last warning.
  const Parsed bad = Parse(*mol, Doc(R"("smiles":"C1CC")"));
  EXPECT_TRUE(bad.ok);
  EXPECT_EQ(bad.warnings.back(), "Warning: JSON: Failed to parse smiles");
}

// The stereo name is applied relative to the centre's neighbours in index order, so Left and Right
// give different SMILES.
TEST(JsonMolRead, StereoNamesAreAppliedByNeighbourIndex) {
  // C[C@H](N)O written with explicit atoms: the centre's neighbours by index.
  const std::string atoms = R"("atoms":[{},{"stereo":"Left"},{"atno":7},{"atno":8},{"atno":1}],)"
                            R"("bonds":[{"atoms":[0,1]},{"atoms":[1,2]},{"atoms":[1,3]},{"atoms":[1,4]}])";
  KxGraphMol left, right;
  ASSERT_TRUE(Parse(*left, Doc(atoms)).ok);
  std::string flipped = atoms;
  // Edits the copy only; "atoms" keeps Left for the first molecule.
  flipped.replace(flipped.find("Left"), 4, "Right");
  ASSERT_TRUE(Parse(*right, Doc(flipped)).ok);
  EXPECT_TRUE(Atoms(*left)[1]->HasStereoSpecified(KxAtomStereoTag));
  EXPECT_NE(Smiles(*left), Smiles(*right));

  // "Tetra" is a name of the table but no value a centre can take.
  KxGraphMol tetra;
  // Edits the same string again, so the Right text becomes Tetra and the molecules differ only in
  // that name.
  flipped.replace(flipped.find("Right"), 5, "Tetra");
  // The title is given because the warning names the molecule by its title, "t" here.
  const Parsed p = Parse(*tetra, Doc(R"("title":"t",)" + flipped));
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.warnings, std::vector<std::string>{"Warning: JSON: atoms[1] incorrect stereo applied to t"});

  // Wedges are bond marks, not double-bond stereo; Cis needs a neighbour at
  // both ends.
  KxGraphMol marks;
  // Bond 0 carries a mark, not stereo. The double bond 1-2 asks for Cis, but atom 2 has no other
  // neighbour, so it gets a warning and no stereo.
  const Parsed q = Parse(*marks, Doc(R"("atoms":[{},{},{}],"bonds":[{"atoms":[0,1],"stereo":"Wedge"},)"
                                     R"({"atoms":[1,2],"order":2,"stereo":"Cis"}])"));
  EXPECT_TRUE(q.ok);
  EXPECT_EQ(q.warnings, std::vector<std::string>{"Warning: JSON: bonds[1].stereo has incorrect stereo"});
  const auto b = Bonds(*marks);
  // The name "Wedge" is stored as mark value 2 under the bond mark tag.
  EXPECT_EQ(b[0]->GetData<int>(json_mol::kBondMarkTag), 2);
  EXPECT_FALSE(b[0]->HasStereoSpecified(KxBondStereoTag));
  EXPECT_FALSE(b[1]->HasStereoSpecified(KxBondStereoTag));

  KxGraphMol bad;
  // The name "Up" fails the whole read, unlike Tetra and Cis, which only warn.
  EXPECT_FALSE(Parse(*bad, Doc(R"("atoms":[{},{}],"bonds":[{"atoms":[0,1],"stereo":"Up"}])")).ok);
}

// Reading conformers into a single-conformer molecule.
TEST(JsonMolRead, ConformersOfASingleMolecule) {
  const std::string atoms = R"("atoms":[{},{}],"bonds":[{"atoms":[0,1]}],)";
  KxGraphMol mol;
  // No coordinates: the zeroed buffer.
  ASSERT_TRUE(Parse(*mol, Doc(atoms + R"("conformers":[{"dimension":3}])")).ok);
  // With no coords member the dimension is still taken from the conformer.
  EXPECT_EQ(mol->GetDimension(), 3u);

  // The second conformer is active: its coordinates and only its groups.
  const Parsed p = Parse(
      *mol, Doc(atoms + R"("conformers":[)"
                        R"({"dimension":2,"coords":[[1,2],[3,4]],"groups":[{"gtype":"abs","atoms":[0]}]},)"
                        R"({"dimension":3,"coords":[[5,6,7],[8,9,10]],"title":"b","groups":[{"gtype":"or","atoms":[1]}],)"
                        R"("active":true},)"
                        R"({"dimension":2,"coords":[[0,0],[0,0]]}])"));
  // Only the active (second) conformer is kept. Two warnings report that the other conformers and
  // the conformer data (its title here) are dropped.
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.warnings,
            (std::vector<std::string>{
                "Warning: JSON: finalizeConf(): Reading multi-conformer JSON into KxMolBase object; multiple "
                "conformers are ignored",
                "Warning: JSON: finalizeConf(): Reading multi-conformer JSON into KxMolBase object; conformer data is "
                "ignored",
            }));
  // The active conformer's dimension, 3, wins over the first conformer's 2.
  EXPECT_EQ(mol->GetDimension(), 3u);
  double xyz[3];
  mol->GetCoords(Atoms(*mol)[1], xyz);
  // Atom 1's coordinates come from the active conformer's [8,9,10], so z is 10.
  EXPECT_DOUBLE_EQ(xyz[2], 10.0);
  ASSERT_EQ(mol->NumGroups(), 1u);
  const std::unique_ptr<KxIterBase<KxGroupBase>> g(mol->GetGroups());
  // Only the active conformer's "or" group is kept, and it reads as group type 2; the first
  // conformer's "abs" group is gone.
  EXPECT_EQ(g->Current().GetGroupType(), 2u);
}

// A group with no gtype, an unknown gtype or a non-integer atom entry is skipped with a warning,
// and the read succeeds. An out-of-range group index, by contrast, fails the whole read (see
// above).
TEST(JsonMolRead, BadGroupsAreSkippedAndTheReadGoesOn) {
  KxGraphMol mol;
  const Parsed p = Parse(*mol, Doc(R"("atoms":[{},{}],"conformers":[{"dimension":2,"groups":[)"
                                   R"({"atoms":[0]},{"gtype":"xyz"},{"gtype":"abs","atoms":["0"]},)"
                                   R"({"gtype":"and","atoms":[0,1]}]}])"));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.warnings, (std::vector<std::string>{
                            "Warning: JSON: No group type provided, skipping group",
                            "Warning: JSON: Invalid group type: xyz, skipping group",
                            "Warning: JSON: groups[2].atoms must be an array of unsigned ints",
                        }));
  // Only the "and" group over atoms 0 and 1 survives.
  EXPECT_EQ(mol->NumGroups(), 1u);
}

// Reading into a multi-conformer molecule keeps every conformer, with its own title and SD data.
// An unknown conformer member such as "note" becomes string data on that conformer, under a tag of
// the same name. None of this warns.
TEST(JsonMolRead, MultiConformerDocument) {
  KxMol mol(1);
  kxtest::StderrCapture err;
  ASSERT_TRUE(KxParseJSONMCMol(
      *mol, Doc(R"("title":"m","atoms":[{},{}],"bonds":[{"atoms":[0,1]}],"conformers":[)"
                R"({"dimension":3,"coords":[[0,0,0],[1.5,0,0]],"title":"c0","sddata":[["E","1"]]},)"
                R"({"dimension":3,"coords":[[0,0,0],[0,1.6,0]],"title":"c1","active":true,"note":"x"}])")));
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(mol->NumConfs(), 2u);
  EXPECT_STREQ(mol->GetMCMolTitle(), "m");
  EXPECT_STREQ(mol->GetActive()->GetTitle(), "c1");
  EXPECT_EQ(mol->GetActive()->GetData<std::string>(KxSystem::KxGetTagId("note")), "x");
  double xyz[3];
  mol->GetCoords(Atoms(*mol)[1], xyz);
  // Coordinates come from the active conformer c1, whose atom 1 is at y 1.6.
  EXPECT_FLOAT_EQ(static_cast<float>(xyz[1]), 1.6f);
}

// Listed flags mark the perceptions as done. "aromodel" MDL reads as model 5.
TEST(JsonMolRead, PerceivedFlagsAndAromaticityModel) {
  KxGraphMol mol;
  ASSERT_TRUE(Parse(*mol, Doc(R"("atoms":[{}],"perceived":{"flags":["atombondrings","aromaticity"],"aromodel":"MDL"})")).ok);
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Rings));
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Aromaticity));
  EXPECT_EQ(KxGetAromaticModel(*mol), 5u);
  // Rereading the same molecule without "aromodel" gives model 2, not the 5 left by the earlier
  // read.
  ASSERT_TRUE(Parse(*mol, Doc(R"("atoms":[{}],"perceived":{"flags":["aromaticity"]})")).ok);
  EXPECT_EQ(KxGetAromaticModel(*mol), 2u);
}

// -------------------------------------------------------------------- writing

KxGraphMol FromSmiles(const std::string& smiles) {
  KxGraphMol mol;
  EXPECT_TRUE(KxParseSmiles(*mol, smiles, false, false)) << smiles;
  return mol;
}

// With no atoms, even the flavor value the other cases use writes only type and version.
TEST(JsonMolWrite, EmptyMoleculeHasNoGraphMembers) {
  KxGraphMol mol;
  EXPECT_EQ(KxMolToJSONText(*mol, 0x4397), R"({"type":"mol","version":"0.91"})");
}

// Ethane's carbons both have three hydrogens, so imphcount 3 becomes an atomdefaults member and
// each atom is written as {}. Carbon is not written at all, so its atno is the built-in default.
// After ResetPerceived no perception flags are set.
TEST(JsonMolWrite, MajorityValuesBecomeTheDefaults) {
  // Every carbon of ethane has three hydrogens (above the nine-count limit
  // nothing counts); cyclopropane plus a tail has as many ring bonds as not.
  KxGraphMol ethane = FromSmiles("CC");
  ethane->ResetPerceived();
  EXPECT_EQ(KxMolToJSONText(*ethane, JF::AtomsBonds),
            R"({"type":"mol","version":"0.91","atomdefaults":{"imphcount":3},"atoms":[{},{}],)"
            R"("bonds":[{"atoms":[0,1]}]})");
  // Three ring bonds from the ring and three chain bonds from the tail give a tie.
  KxGraphMol mol = FromSmiles("C1CC1");
  KxAtomBase* tail = mol->NewAtom(6);
  KxAtomBase* tail2 = mol->NewAtom(6);
  mol->NewBond(Atoms(*mol)[0], tail, 1);
  mol->NewBond(tail, tail2, 1);
  mol->NewBond(tail2, mol->NewAtom(6), 1);
  // Sets the ring flags directly: bonds 0 to 2 are the ring's, the rest are chain bonds.
  for (KxBondBase* b : Bonds(*mol)) b->SetInRing(b->GetIdx() < 3);
  const std::string text = KxMolToJSONText(*mol, JF::AtomsBonds);
  // In the three-to-three tie, "ring":true is the default, and each chain bond, starting with 0-3,
  // writes "ring":false.
  EXPECT_NE(text.find(R"("bonddefaults":{"ring":true})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"atoms":[0,3],"ring":false})"), std::string::npos) << text;
}

// Coordinates are written to five decimals: 1.234567 becomes 1.23457 and -0.000004 becomes 0.0.
// Every z is 0, so a 3D molecule is written in two dimensions. Both atoms share residue 0 because
// bfactor is written on the atom, and only for atom 0.
TEST(JsonMolWrite, CoordinatesDimensionAndRounding) {
  KxGraphMol mol;
  mol->SetDimension(3);
  const double xyz0[3] = {1.234567, -0.000004, 0.0};
  const double xyz1[3] = {2.0, 1.0, 0.0};
  mol->SetCoords(mol->NewAtom(8), xyz0);
  mol->SetCoords(mol->NewAtom(8), xyz1);
  KxResidue r;
  r.bfactor = 35.5f;
  KxAtomSetResidue(*Atoms(*mol)[0], r);
  KxAtomSetResidue(*Atoms(*mol)[1], KxResidue{});
  // A flat 3D molecule is written in 2D; B-factor 20 is the default.
  EXPECT_EQ(KxMolToJSONText(*mol, 0x4397),
            R"({"type":"mol","version":"0.91","residues":[{"resnumber":1}],)"
            R"("atoms":[{"atno":8,"resindex":0,"bfactor":35.5},{"atno":8,"resindex":0}],)"
            R"("conformers":[{"active":true,"dimension":2,"coords":[[1.23457,0.0],[2.0,1.0]]}]})");
  // Without coordinates there is no conformer, so no groups either.
  KxGraphMol flat = FromSmiles("CC");
  flat->NewGroup(1, Atoms(*flat));
  EXPECT_EQ(KxMolToJSONText(*flat, 0x4397).find("conformers"), std::string::npos);
}

// Atom 0 is a dummy atom with map 3, written as "rgroup":[3] by default and as "mapidx":3 once the
// RGroups bit is cleared. Partial charges appear only with their bit. EscapeMarkup turns < and >
// into entities in both titles and atom names. The Smiles flavor writes "smiles" and no atom list.
TEST(JsonMolWrite, FlavorBitsChooseMembers) {
  KxGraphMol mol = FromSmiles("[*:3]C");
  Atoms(*mol)[1]->SetName("C<1>");
  Atoms(*mol)[1]->SetPartialCharge(0.125);
  mol->SetTitle("a<b>");
  const std::string def = KxMolToJSONText(*mol, 0x4397);
  EXPECT_NE(def.find(R"("rgroup":[3])"), std::string::npos) << def;
  EXPECT_NE(def.find(R"("name":"C<1>")"), std::string::npos) << def;
  EXPECT_EQ(def.find("partialcharge"), std::string::npos) << def;
  const std::string other = KxMolToJSONText(*mol, (0x4397 & ~JF::RGroups) | JF::PartialCharges | JF::EscapeMarkup);
  EXPECT_NE(other.find(R"("mapidx":3)"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("partialcharge":0.125)"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("title":"a&lt;b&gt;")"), std::string::npos) << other;
  EXPECT_NE(other.find(R"("name":"C&lt;1&gt;")"), std::string::npos) << other;
  const std::string smiles = KxMolToJSONText(*mol, JF::Smiles);
  EXPECT_NE(smiles.find(R"("smiles":")"), std::string::npos) << smiles;
  EXPECT_EQ(smiles.find("atoms"), std::string::npos) << smiles;
}

// Groups point into the atom and bond numbers, which only the atoms-and-bonds
// bit fills: without it no group is written rather than groups of atom 0.
TEST(JsonMolWrite, GroupsOnlyWithTheAtomsAndBonds) {
  // All three atoms sit at (1,1), which is non-zero, so a conformer and its groups are written.
  KxGraphMol mol;
  mol->SetDimension(2);
  const double xyz[3] = {1.0, 1.0, 0.0};
  for (int i = 0; i < 3; ++i) mol->SetCoords(mol->NewAtom(6), xyz);
  mol->NewGroup(1, std::vector<KxAtomBase*>{Atoms(*mol)[2]});
  // The group lists atom index 2, the third atom.
  EXPECT_NE(KxMolToJSONText(*mol, 0x4397).find(R"("groups":[{"gtype":"abs","atoms":[2]}])"), std::string::npos);
  // Clearing the atoms-and-bonds bit removes the groups too, since their indices would have
  // nothing to point into.
  EXPECT_EQ(KxMolToJSONText(*mol, 0x4397 & ~JF::AtomsBonds).find("groups"), std::string::npos);
}

// Values outside the name tables are reported and left out: writing "error"
// would make the reader refuse the whole document.
TEST(JsonMolWrite, UnnamedValuesAreLeftOutSoTheTextReadsBack) {
  // Bond mark 9, reaction role 7 and aromaticity model 9 have no names.
  KxGraphMol mol = FromSmiles("CC");
  Bonds(*mol)[0]->SetData<int>(json_mol::kBondMarkTag, 9);
  Atoms(*mol)[0]->SetRxnRole(7);
  mol->SetPerceived(KxPerceived::Rings | KxPerceived::Aromaticity, true);
  mol->SetData<unsigned>(KxAroModelTag, 9);
  kxtest::StderrCapture err;
  const std::string text = KxMolToJSONText(*mol, 0x4397);
  // Each unnamed value warns once, in the order the writer meets them: the molecule's model, then
  // the atom role, then the bond mark.
  EXPECT_EQ(err.Lines(), (std::vector<std::string>{
                             "Warning: JSON: encodeAromodel: 9 is not a valid value",
                             "Warning: JSON: encodeRxnRole: 7 is not a valid value",
                             "Warning: JSON: GetBondStereoName: 9 is not a valid stereo value",
                         }));
  EXPECT_EQ(text.find("error"), std::string::npos) << text;
  KxGraphMol back;
  // With those members left out, the text reads back without a refusal.
  EXPECT_TRUE(Parse(*back, text).ok) << text;
}

// The newline, the quotes and the backslash are escaped, so the document stays on one line, and
// reading it restores the title exactly.
TEST(JsonMolWrite, TitlesWithLineBreaksStayOneRecord) {
  KxGraphMol mol = FromSmiles("C");
  mol->SetTitle("two\nlines \"quoted\" \\");
  const std::string text = KxMolToJSONText(*mol, 0x4397);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  KxGraphMol back;
  ASSERT_TRUE(Parse(*back, text).ok);
  EXPECT_STREQ(back->GetTitle(), "two\nlines \"quoted\" \\");
}

// ------------------------------------------------------------------ round trip

// A molecule with everything the document carries.
KxGraphMol RichMolecule() {
  // The SMILES has a stereocentre, a stereo double bond and a charge, so all three must survive
  // the round trip.
  KxGraphMol mol = FromSmiles("C[C@H](N)/C=C/C(=O)[O-]");
  mol->SetTitle("rich");
  mol->SetDimension(2);
  int i = 0;
  for (KxAtomBase* a : Atoms(*mol)) {
    // x is i*1.25 + 0.123456, so atom 2 is at (2.623456, 0) and is written as 2.62346; y
    // alternates between 0 and 0.75.
    const double xyz[3] = {i * 1.25 + 0.123456, (i % 2) * 0.75, 0.0};
    mol->SetCoords(a, xyz);
    KxResidue r;
    r.name = "LIG";
    r.chain_id = "B";
    // The bool adds 0 or 1: atoms 0 to 3 are in residue 7 and the rest in residue 8, so the table
    // holds more than one residue.
    r.residue_number = 7 + (i > 3);
    r.serial_number = 100 + i;
    r.occupancy = 0.75f;
    // Only atom 2 has an alternate location; the others keep a blank.
    r.alternate_location = i == 2 ? 'A' : ' ';
    KxAtomSetResidue(*a, r);
    ++i;
  }
  // The fourth value is -4 passed through uint32_t.
  KxSetAnisou(*Atoms(*mol)[1], 1, 2, 3, static_cast<uint32_t>(-4), 5, 6);
  Atoms(*mol)[2]->SetName("N1");
  mol->NewGroup(1, std::vector<KxAtomBase*>{Atoms(*mol)[1]});
  // Group type 1 is written "abs" (see above); the type 5 group holds bonds, not atoms.
  mol->NewGroup(5, std::vector<KxBondBase*>{Bonds(*mol)[0], Bonds(*mol)[1]});
  // Two SD pairs with the same tag, whose order must be kept.
  KxAddSDData(*mol, "ID", "Z1");
  KxAddSDData(*mol, "ID", "Z2");
  mol->SetData<double>(KxSystem::KxGetTagId("score"), 1.5);
  Bonds(*mol)[0]->SetData<int>(json_mol::kBondMarkTag, 1);
  // Two styles with atoms 0 and 1 mapped to style 1. The text must parse, or the round trip would
  // compare empty style lists.
  EXPECT_TRUE(KxStyleListFromJSONText(
      *mol, R"({"stylelist":[{},{"atomstyle":"stick"}],"atomstylemap":[{"styleid":1,"atoms":[0,1]}]})", true));
  return mol;
}

// Compares everything the round trip must keep: SMILES, title, and for each atom its coordinates,
// residue fields, anisou and name, then the group count and the style list text. Bfactor and the
// insertion code are not compared.
void ExpectSameMolecule(const KxMolBase& a, const KxMolBase& b) {
  EXPECT_EQ(Smiles(a), Smiles(b));
  EXPECT_STREQ(a.GetTitle(), b.GetTitle());
  ASSERT_EQ(a.NumAtoms(), b.NumAtoms());
  const auto aa = Atoms(a), ba = Atoms(b);
  for (size_t i = 0; i < aa.size(); ++i) {
    double x[3], y[3];
    a.GetCoords(aa[i], x);
    b.GetCoords(ba[i], y);
    // Coordinates are written to five decimals, which is off by at most 5e-6, so that is the
    // tolerance.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(x[k], y[k], 5e-6) << i;
    const KxResidue &ra = KxAtomGetResidue(*aa[i]), &rb = KxAtomGetResidue(*ba[i]);
    EXPECT_EQ(ra.name, rb.name);
    EXPECT_EQ(ra.residue_number, rb.residue_number);
    EXPECT_EQ(ra.chain_id, rb.chain_id);
    EXPECT_EQ(ra.serial_number, rb.serial_number);
    EXPECT_EQ(ra.alternate_location, rb.alternate_location);
    EXPECT_FLOAT_EQ(ra.occupancy, rb.occupancy);
    int ua[6] = {}, ub[6] = {};
    // The arrays start zeroed, so for atoms without anisou both the result and the contents
    // compare equal.
    EXPECT_EQ(KxGetAnisouArray(ua, *aa[i]), KxGetAnisouArray(ub, *ba[i]));
    EXPECT_TRUE(std::equal(ua, ua + 6, ub));
    EXPECT_STREQ(aa[i]->GetName(), ba[i]->GetName());
  }
  EXPECT_EQ(a.NumGroups(), b.NumGroups());
  EXPECT_EQ(KxStyleListToJSONText(a), KxStyleListToJSONText(b));
}

// Writes with styles and reads back with no warning at all.
TEST(JsonMolRoundTrip, EverythingTheDocumentCarries) {
  KxGraphMol mol = RichMolecule();
  const std::string text = KxMolToJSONText(*mol, 0x4397 | JF::Styles);
  KxGraphMol back;
  const Parsed p = Parse(*back, text);
  ASSERT_TRUE(p.ok) << text;
  // The message is built only when the check fails, that is, when there is a warning to show.
  EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
  ExpectSameMolecule(*mol, *back);
  EXPECT_EQ(back->GetData<double>(KxSystem::KxGetTagId("score")), 1.5);
  EXPECT_EQ(Bonds(*back)[0]->GetData<int>(json_mol::kBondMarkTag), 1);
  const std::unique_ptr<KxIterBase<KxSDDataPair>> sd(KxGetSDDataPairs(*back));
  std::vector<std::string> values;
  // Both ID values come back in order, duplicates included.
  for (; sd->IsValid(); sd->Next()) values.push_back(sd->Current().tag + "=" + sd->Current().value);
  EXPECT_EQ(values, (std::vector<std::string>{"ID=Z1", "ID=Z2"}));
  // The text written from what was read is the same text.
  EXPECT_EQ(KxMolToJSONText(*back, 0x4397 | JF::Styles), text);
}

// Copies the rich molecule and adds a second conformer copied from the active one, with its own
// title and SD pair, then makes it active.
TEST(JsonMolRoundTrip, MultiConformerMolecule) {
  KxMol mol(*RichMolecule(), 1);
  KxConfBase* second = mol->NewConf(mol->GetActive());
  second->SetTitle("second");
  KxAddSDData(*second, "E", "-12.5");
  mol->SetActive(second);
  const std::string text = KxMCMolToJSONText(*mol, 0x4397);
  KxMol back(1);
  ASSERT_TRUE(KxParseJSONMCMol(*back, text)) << text;
  // Both conformers come back, and the second one is still the active one.
  EXPECT_EQ(back->NumConfs(), 2u);
  EXPECT_STREQ(back->GetActive()->GetTitle(), "second");
  // Writing what was read gives the same text, conformers included.
  EXPECT_EQ(KxMCMolToJSONText(*back, 0x4397), text);
}

// ------------------------------------------------------- handlers, conversions

TEST(JsonMolHandlers, MoleculesInsideOtherDocuments) {
  KxSystem::KxContainer holder;
  holder.SetData<KxGraphMol>(KxSystem::KxGetTagId("ligand"), FromSmiles("CCO"));
  rapidjson::StringBuffer buffer;
  KxSystem::KxJSONWriter writer(buffer);
  KxSystem::KxWriteContainerJSON(writer, holder, 0);
  const std::string text = buffer.GetString();
  EXPECT_NE(text.find(R"("ligand":{"type":"mol")"), std::string::npos) << text;

  rapidjson::Document doc;
  ASSERT_TRUE(KxSystem::KxJSONReportParseError(doc, text));
  KxSystem::KxContainer back;
  ASSERT_TRUE(KxSystem::KxReadContainerJSON(back, doc));
  const KxMol* mol = KxSystem::KxFindDataValue<KxMol>(back, KxSystem::KxGetTagId("ligand"));
  ASSERT_NE(mol, nullptr);
  EXPECT_EQ((*mol)->NumAtoms(), 3u);
}

// Parses two mol documents in one array. Without the multiple-items flag they become one
// std::vector<KxMol> of size 2; with it, each becomes its own Mol data item under the tag.
TEST(JsonMolHandlers, ArraysWithAndWithoutTheMultipleItemsFlag) {
  KxMCMolJSONHandler handler;
  rapidjson::Document doc;
  const std::string text = "[" + Doc(R"("smiles":"C")") + "," + Doc(R"("smiles":"CC")") + "]";
  ASSERT_FALSE(KxSystem::KxJSONParse(doc, text.data(), text.size()).IsError());
  KxSystem::KxContainer one, many;
  ASSERT_TRUE(handler.ReadVector(one, "mols", doc, false));
  ASSERT_TRUE(handler.ReadVector(many, "mols", doc, true));
  const uint32_t tag = KxSystem::KxGetTagId("mols");
  const auto* vec = KxSystem::KxFindDataValue<std::vector<KxMol>>(one, tag);
  ASSERT_NE(vec, nullptr);
  EXPECT_EQ(vec->size(), 2u);
  int items = 0;
  const std::unique_ptr<KxIterBase<KxSystem::KxBaseData>> it(many.GetDataItems(tag));
  for (; it->IsValid(); it->Next(), ++items) EXPECT_EQ(it->Current().GetType(), KxSystem::KxTypeHashes::Mol);
  EXPECT_EQ(items, 2);

  // An item of another type under the tag is kept.
  KxSystem::KxContainer typed;
  typed.SetData<int>(tag, 4);
  kxtest::StderrCapture err;
  EXPECT_FALSE(handler.Read(typed, "mols", doc[0]));
  EXPECT_EQ(typed.GetData<int>(tag), 4);
  EXPECT_EQ(err.Lines().size(), 1u);
}

// A member of type "unused_mol" goes to the graph molecule handler, which only warns with an
// internal error; the reader's own result is not checked here.
TEST(JsonMolHandlers, GraphMoleculeObjectsAreNeverRead) {
  rapidjson::Document doc;
  ASSERT_TRUE(KxSystem::KxJSONReportParseError(
      doc, R"({"type":"container","version":"0.91","m":{"type":"unused_mol","version":"0.91"}})"));
  KxSystem::KxContainer back;
  kxtest::StderrCapture err;
  KxSystem::KxReadContainerJSON(back, doc);
  const auto lines = err.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Warning: JSON: Internal error, graphmol Read handler called");
}

// Converting text to a molecule perceives aromaticity, and a null document returns false.
TEST(JsonMolConversions, TextToMoleculeAndBackPerceives) {
  KxMol mol(1);
  ASSERT_TRUE(KxJSONStringToMCMol(*mol, Doc(R"("smiles":"c1ccccc1")")));
  EXPECT_TRUE(mol->HasPerceived(KxPerceived::Aromaticity));
  EXPECT_FALSE(KxJSONToMCMol(*mol, nullptr));

  // 3D: the stereo found from the coordinates stays on the caller's molecule.
  KxMol chiral(1);
  // A carbon with four different neighbours in 3D has no stereo names in the text.
  ASSERT_TRUE(KxJSONStringToMCMol(
      *chiral, Doc(R"("atoms":[{"atno":6},{"atno":7},{"atno":8},{"atno":9},{"atno":1}],)"
                   R"("bonds":[{"atoms":[0,1]},{"atoms":[0,2]},{"atoms":[0,3]},{"atoms":[0,4]}],)"
                   R"("conformers":[{"dimension":3,"coords":[[0,0,0],[1,0,-0.3],[-0.5,0.87,-0.3],)"
                   R"([-0.5,-0.87,-0.3],[0,0,1]]}])")));
  // Writing the string perceives stereo from the coordinates on the caller's molecule itself, so
  // the centre is specified afterwards.
  const std::string text = KxMCMolToJSONString(*chiral, 22527);
  EXPECT_TRUE(Atoms(*chiral)[0]->HasStereoSpecified(KxAtomStereoTag));
  EXPECT_NE(text.find(R"("stereo":)"), std::string::npos) << text;
  std::string out;
  // The overload that fills a string gives the same text.
  KxMCMolToJSONString(out, *chiral, 22527);
  EXPECT_EQ(out, text);
}

// MDL query bonds whose stereo care box is set get their double-bond stereo
// from the 2D drawing; other double bonds keep none.
TEST(JsonMolRead, QueryBondsWithStereoCareTakeTheirStereoFromTheDrawing) {
  // CARE is not valid JSON until it is replaced below. Bond 1 is the double bond, and the four
  // atoms zigzag through (0,0), (1,0.5), (2,0) and (3,0.5).
  const std::string doc = Doc(
      R"("MDLQuery":true,"atoms":[{},{},{},{}],"bonds":[{"atoms":[0,1]},{"atoms":[1,2],"order":2,)"
      R"("MDLQueryBondStereoCare":CARE,"kxhint":{"MDLQueryBondStereoCare":"i"}},{"atoms":[2,3]}],)"
      R"("conformers":[{"dimension":2,"coords":[[0,0],[1,0.5],[2,0],[3,0.5]]}])");
  // Runs once with the stereo care box set and once with it cleared.
  for (const int care : {1, 0}) {
    std::string text = doc;
    text.replace(text.find("CARE"), 4, std::to_string(care));
    KxGraphMol mol;
    ASSERT_TRUE(Parse(*mol, text).ok) << text;
    // Only the bond with care set takes double-bond stereo from the drawing.
    EXPECT_EQ(Bonds(*mol)[1]->HasStereoSpecified(KxBondStereoTag), care == 1) << care;
  }
}

}  // namespace
}  // namespace KxChem
