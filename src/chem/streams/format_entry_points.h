#pragma once
// The entry points through which the read and write dispatch reach each
// molecule format's reader and writer, and the stereo and perception steps
// that the dispatch runs around them. The functions are defined by the code
// of each format; format_stand_ins.cpp answers "not supported" for those
// that are not part of the library yet (weak definitions, so a format's
// real definition replaces its stand-in at link time).
//
// Readers get a cleared molecule and return true when a record was read;
// writers return true when the molecule was written. The writers that return
// nothing (MOL2, XYZ, MOPAC, CSV, CIF) succeed unless their stand-in ran:
// it leaves a mark that KxTakeResultlessWriterRefusal takes.
#include <cstdint>
#include <string>
#include <utility>

#include "chem/smiles/smiles_parser.h"
#include "system/binary_io_iface.h"

namespace KxChem {

class KxMolBase;
class KxAtomBase;
class KxMCMolBase;
class kxmolistream;
class kxmolostream;

// True once after a stand-in of a writer without a result refused its
// molecule in this thread; the mark is cleared by taking it.
bool KxTakeResultlessWriterRefusal();

// ------------------------------------------------------------ line notations

// The SMILES parser: KxSmilesParseOptions and the three KxParseSmiles
// (chem/smiles/smiles_parser.h, included above).

// One slot of the SMILES writing order: the atom the walk came from (null at
// a component's first atom) and the atom written.
struct KxSmilesWriteOrder {
  KxAtomBase* from;
  KxAtomBase* atom;
};

// SMILES of `mol` under `flavour` into `out` (empty on failure and for a
// molecule without atoms). `order`, when given, receives GetMaxAtomIdx()
// slots, zeroed and then filled in writing order; every dispatcher passes
// null.
void KxGenerateSmiles(std::string& out, const KxMolBase& mol, unsigned int flavour,
                      KxSmilesWriteOrder* order = nullptr);

// SLN of `mol` into `out` (replaced).
void KxGenerateSln(std::string& out, const KxMolBase& mol, unsigned int flavour);

// Options of InChI generation, built from the low byte of an output flavor:
// bit 0 AddH, 1 Stereo, 2 ChiralityPerception, 3 FixedH, 4 RecMet, 5 SRel,
// 6 SRac (bit 7 is the writers' "append the title"). Time-out 60 seconds.
class KxInChIOptions {
 public:
  enum Field : unsigned int {
    InChIKey = 0,
    AuxInfo = 1,
    AddH = 2,
    Stereo = 3,
    SRel = 4,
    SRac = 5,
    ChiralityPerception = 6,
    SUU = 7,
    SLUUD = 8,
    FixedH = 9,
    RecMet = 10,
    NPZz = 11,
  };

  explicit KxInChIOptions(unsigned char flavour) {
    flags_[AddH] = (flavour & 0x01) != 0;
    flags_[Stereo] = (flavour & 0x02) != 0;
    flags_[ChiralityPerception] = (flavour & 0x04) != 0;
    flags_[FixedH] = (flavour & 0x08) != 0;
    flags_[RecMet] = (flavour & 0x10) != 0;
    flags_[SRel] = (flavour & 0x20) != 0;
    flags_[SRac] = (flavour & 0x40) != 0;
  }

  bool GetStereo() const { return flags_[Stereo]; }
  bool GetChiralityPerception() const { return flags_[ChiralityPerception]; }
  bool Get(Field field) const { return flags_[field]; }
  void Set(Field field, bool value) { flags_[field] = value; }
  uint32_t GetTimeout() const { return timeout_; }
  void SetTimeout(uint32_t seconds) { timeout_ = seconds; }

 private:
  bool flags_[12] = {};
  uint32_t timeout_ = 60;
};

// InChI (or InChIKey) of `mol` into `out`; `out` stays empty on failure.
void KxCreateInChI(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);
void KxCreateInChIWithOptions(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);
void KxCreateInChIKey(std::string& out, const KxMolBase& mol, const KxInChIOptions& options);
// KxParseInChI (mol_factory.h) reads one InChI line.

// ------------------------------------------------------------- MDL molfiles

// One record of an MDL molfile, SD file or RD file.
bool KxMDLReadMolfile(kxmolistream& in, KxMolBase& mol);
// Prepares `mol` for writing (it is changed) and writes one molfile.
void KxMDLWriteMolecule(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

// The molfile chiral flag: the "MDLParity" item when there is one, else
// decided by the MDL stereo groups.
bool KxHasMDLParity(const KxMolBase& mol);
// Deletes "MDLAtomParity" from every atom and "MDLParity" from the molecule.
void KxClearMDLParity(KxMolBase& mol);
// "MDLParity" of the active conformer; false when there is no conformer.
bool KxMCMolSetMDLParityFlag(KxMCMolBase& mol, bool value);
// Deletes the bond marks (tag id 55) of every bond; true.
bool KxClearTag55Data(KxMolBase& mol);
// Wedge and hash marks for the whole molecule; true when a mark changed.
bool KxMDLPerceiveBondStereo(KxMolBase& mol);

// ------------------------------------------------- stereo preparation for writing

// Atom and bond stereo from 3D coordinates (dimension 3 only); `operation`
// names the caller in the warnings.
void KxPerceiveStereoFrom3D(KxMolBase& mol, bool clearChirality, const char* operation);
// A checked 2D depiction: lays out (or keeps) 2D coordinates, then clears
// misleading stereo (`clearStereo`) or drops the depiction, and assigns the
// wedge and hash marks.
void KxClearMisleading2DStereo(KxMolBase& mol, bool clearStereo, bool keepLayout);

// ------------------------------------------------------- biopolymers and PDB

bool KxReadPDBFile(kxmolistream& in, KxMolBase& mol, unsigned int options);
bool KxWritePDBFile(kxmolostream& out, KxMolBase& mol, unsigned int flags);
// Bonds from 3D coordinates.
void KxDetermineConnectivity(KxMolBase& mol, bool altLocAware);
// Bond orders from 3D coordinates and connectivity.
void KxPerceiveBondOrders(KxMolBase& mol);
// Helix and sheet codes of the residue records.
bool KxPerceiveSecondaryStructure(KxMolBase& mol, bool force);
// Deletes "__MMCIF_SPEC_BOND_FLAG__" from every bond.
void KxClearMMCIFSpecialBondFlags(KxMolBase& mol);
// KxHasResidues, KxClearResidues (biopolymer/residue.h), KxPerceiveResidues
// (biopolymer/residue_perception.h) and KxOrderAtomsByResidue
// (biopolymer/residue_order.h) are in the library.

// ----------------------------------------------------- further formats

bool KxReadMOL2File(kxmolistream& in, KxMolBase& mol, bool hydrogens);
void KxWriteMOL2File(kxmolostream& out, KxMolBase& mol, bool writeHydrogens, bool singleSubstructure);
void KxOrderMOL2AtomsByResidue(KxMolBase& mol);
bool KxAssignTriposAtomTypeNames(KxMolBase& mol);
void KxAssignTriposBondTypeNames(KxMolBase& mol);
void KxAssignMOL2AtomNames(KxMolBase& mol);

bool KxReadXYZFile(kxmolistream& in, KxMolBase& mol);
void KxWriteXYZFile(kxmolostream& out, const KxMolBase& mol, bool charges, bool symbols, bool doublePrecision);

bool KxReadFASTAFile(kxmolistream& in, KxMolBase& mol, bool customResidues, bool smilesResidues);
bool KxWriteFASTAFile(kxmolostream& out, KxMolBase& mol, const char* prefix);

void KxWriteMOPACFile(kxmolostream& out, KxMolBase& mol, unsigned int options);

bool KxReadMMODFile(kxmolistream& in, KxMolBase& mol);
bool KxWriteMMODFile(kxmolostream& out, KxMolBase& mol);

bool KxReadCDXFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
bool KxWriteCDXFile(kxmolostream& out, KxMolBase& mol);

bool KxReadSKCFile(kxmolistream& in, KxMolBase& mol);

bool KxReadCSVFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
void KxWriteCSVFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor, const char* operation);
// KxGetCSVHeader is defined with the streams (mol_stream.h).

bool KxReadJSONFile(kxmolistream& in, KxMolBase& mol);
bool KxReadJSONMCMolFile(kxmolistream& in, KxMCMolBase& mol);
bool KxWriteJSONFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);
bool KxWriteJSONMCMolFile(kxmolostream& out, KxMCMolBase& mol, unsigned int flavor);

// ------------------------------------------------------------ CIF and mmCIF

// One data block; an mmCIF file with several models queues the further
// models on the stream (PushPending).
bool KxReadCIFFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor);
void KxWriteCIFFile(kxmolostream& out, KxMolBase& mol, unsigned int flavor);

}  // namespace KxChem

namespace KxSystem {

// ------------------------------------------------- binary molecule records
// KxBRegisterChemFunctors and KxMakeRotorOffsetConverter are declared in
// system/binary_io_iface.h.

// The object keeps conformers as rotor offsets (a "KxMCMolRotorCart" item).
bool KxHasRotorOffsetData(const KxBase& object);
// Coordinate storage code of the active (else first) conformer: 1 float,
// 2 double, 3 long double, 4 half float; 0 without conformers.
uint32_t KxGetMCMolCoordType(const KxChem::KxMCMolBase& mol);
// The holder has a converter with reference coordinates.
bool KxIsRotorOffsetConverterValid(const KxRotorOffsetConverter& converter);

}  // namespace KxSystem
