#pragma once
// Macromolecular structures and chemical-component records as plain data:
// what the mmCIF and component readers take from gemmi. gemmi's structure
// and component headers pull in its CIF grammar, which clang cannot compile
// as C++20 (see cif_document.h), so mmcif_structure.cpp alone includes them,
// compiled as C++17, and hands its results across in these types. This
// header, too, must stay valid C++17.
//
// Both calls catch every exception gemmi raises: a fault in the text comes
// back as false with the exception's message, never as a throw.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace KxChem {

// gemmi's bond types, by value: 0 unspecified ".", 1 "sing", 2 "doub",
// 3 "trip", 4 "arom", 5 "delo", 6 "metal".
enum class KxCIFBondType : uint8_t { Unspec, Single, Double, Triple, Aromatic, Deloc, Metal };
// The type word of `type` ("." past the table).
const char* KxCIFBondTypeWord(KxCIFBondType type);

struct KxCIFChemCompAtom {
  std::string id;
  std::string alt_id;
  std::string symbol;         // element symbol, as written
  int atomic_number = 0;      // deuterium reads as 1; an unknown symbol as 0
  float charge = 0.0f;
  // The charge column states this atom's charge (a stated 0 too); a null
  // value, or a partial charge in its place, states none.
  bool charge_stated = false;
  // pdbx_stereo_config: 'R' or 'S' for a centre the record labels, else 0.
  char stereo = 0;
  std::string energy_type;
  double xyz[3] = {0.0, 0.0, 0.0};
};

struct KxCIFChemCompBond {
  std::string atom1;
  std::string atom2;
  KxCIFBondType type = KxCIFBondType::Unspec;
  bool aromatic = false;
  double distance = 0.0;      // written only; 0 when read
};

// One chemical component: its id, atoms and bonds by atom id.
struct KxCIFChemComp {
  std::string name;
  // The block name of a component block (gemmi names its record so): the
  // molecule's title, as the writer puts the title there.
  std::string title;
  std::string type;           // _chem_comp.type of a component block, as written
  bool has_coordinates = false;
  std::vector<KxCIFChemCompAtom> atoms;
  std::vector<KxCIFChemCompBond> bonds;
};

// The structure is held flat: each level keeps the index range of its
// children in the next level's vector.
struct KxMMCIFAtom {
  std::string name;
  int atomic_number = 0;      // deuterium reads as 1
  char altloc = '\0';         // '\0' when the atom has none
  int8_t charge = 0;
  bool charge_stated = false;  // pdbx_formal_charge holds a value (a 0 too), not "?" or "."
  int32_t serial = 0;
  double xyz[3] = {0.0, 0.0, 0.0};  // as read: NaN stays NaN
  float occupancy = 1.0f;
  float b_iso = 20.0f;
  float aniso[6] = {0, 0, 0, 0, 0, 0};  // U11, U22, U33, U12, U13, U23
};

struct KxMMCIFResidue {
  std::string name;
  bool has_number = false;
  int32_t number = 0;         // author sequence number
  char icode = ' ';
  bool has_label_seq = false;
  int32_t label_seq = 0;
  std::string subchain;
  std::string entity_id;
  char het_flag = '\0';
  uint32_t atom_begin = 0, atom_end = 0;
};

struct KxMMCIFChain {
  std::string name;
  uint32_t residue_begin = 0, residue_end = 0;
};

struct KxMMCIFModel {
  int32_t number = 0;
  uint32_t chain_begin = 0, chain_end = 0;
};

// One partner of a connection as found in the first model.
struct KxMMCIFPartner {
  bool found = false;         // its residue was found
  std::string chain;
  KxMMCIFResidue residue;     // atom range unused
  bool has_atom = false;
  std::string atom_name;
  char altloc = ' ';          // of the found atom; blank without one
};

// Connection type names, by value: "covale", "disulf", "hydrog", "metalc",
// and "." for anything else.
enum class KxMMCIFConnType : uint8_t { Covale, Disulf, Hydrog, MetalC, Unknown };

struct KxMMCIFConnection {
  std::string name;
  KxMMCIFConnType type = KxMMCIFConnType::Unknown;
  KxMMCIFPartner partner[2];  // as found in the first model
  uint8_t order = 0;          // pdbx_value_order: 1-4, 0 when not stated
  // As found in each later model, in model order (every model is bonded
  // alike; its atoms may differ from the first model's).
  std::vector<std::array<KxMMCIFPartner, 2>> later;
};

struct KxMMCIFStructure {
  std::string name;
  std::vector<KxMMCIFModel> models;
  std::vector<KxMMCIFChain> chains;
  std::vector<KxMMCIFResidue> residues;
  std::vector<KxMMCIFAtom> atoms;
  std::vector<KxMMCIFConnection> connections;
};

// Why a parse failed: the CIF text itself (a syntax error) or its content.
enum class KxCIFParseFault : uint8_t { None, Syntax, Content };

// Parses `text` (one data block) and gives the structure gemmi builds from
// it together with the component records of its _chem_comp_atom and
// _chem_comp_bond loops, in the order they were made (rows of one comp_id
// interrupted by another make a second record; a bond row whose
// value_order gemmi does not know fails the whole parse). Connection
// partners are looked up in every model. False with `fault` and
// `error` set on any failure.
bool KxParseMMCIFBlock(const std::string& text, KxMMCIFStructure& structure, std::vector<KxCIFChemComp>& comps,
                       KxCIFParseFault& fault, std::string& error);

// Gives `text` as a warning of the error handler, for the sources compiled
// as C++17 (the handler's header needs C++20).
void KxMMCIFWarning(const std::string& text);

struct KxCIFTextBlock;  // cif_document.h

// Outcome of reading a chemical-component block.
enum class KxChemCompParse : uint8_t { Ok, NotChemComp, Failed };

// Parses `text` as a single chemical-component block into `comp`. The
// coordinates are the first set the atom loop has a value for: x/y/z, then
// model_Cartn, then pdbx_model_Cartn_*_ideal. NotChemComp when the document
// is not one component block; Failed, with `fault` and `error`, when gemmi
// raised. With `block`, an Ok parse also gives the block's items as plain
// strings, as KxParseCIFFirstBlock would from `text`, so the caller keeps
// the rest of the block without a second parse.
KxChemCompParse KxParseChemCompBlock(const std::string& text, KxCIFChemComp& comp, KxCIFParseFault& fault,
                                     std::string& error, KxCIFTextBlock* block = nullptr);

}  // namespace KxChem
