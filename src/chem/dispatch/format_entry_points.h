#pragma once
// The entry points through which the read and write dispatch reach each
// molecule format's reader and writer, and the stereo and perception steps
// that the dispatch runs around them. The functions are defined by the code
// of each format (a format with a header of its own declares them there).
//
// Readers get a cleared molecule and return true when a record was read;
// writers return true when the molecule was written. The writers that return
// nothing (XYZ, MOPAC, CSV, CIF) succeed unless they refused: a refusal
// leaves a mark (writer_refusal_mark.cpp) that KxTakeResultlessWriterRefusal
// takes.
#include <cstdint>
#include <string>
#include <utility>

#include "chem/formats/mdl/mdl_parity.h"
#include "chem/formats/mdl/mdl_read.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/mdl_write.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/formats/mmod/mmod.h"
#include "chem/formats/mopac/mopac.h"
#include "chem/formats/pdb/pdb_read.h"
#include "chem/formats/pdb/pdb_write.h"
#include "chem/formats/xyz/xyz.h"
#include "chem/inchi/inchi.h"
#include "chem/perception/depiction_checks.h"
#include "chem/smiles/sln_writer.h"
#include "chem/smiles/smiles_parser.h"
#include "chem/smiles/smiles_writer.h"
#include "system/binary_io_iface.h"

namespace KxChem {

class KxMolBase;
class KxAtomBase;
class KxMCMolBase;
class kxmolistream;
class kxmolostream;

// True once after a writer without a result refused its molecule in this
// thread; the mark is cleared by taking it.
bool KxTakeResultlessWriterRefusal();
// Leaves that mark: a writer without a result that could not write its
// molecule calls it.
void KxMarkResultlessWriterRefusal();

// The formats with headers of their own declare their entry points there
// (included above): KxParseSmiles, KxGenerateSmiles and KxGenerateSln; the
// InChI options and generation; KxMDLReadMolfile, KxMDLWriteMolecule and the
// MDL parity and wedge steps; KxPerceiveStereoFrom3D and
// KxClearMisleading2DStereo; KxClearTag55Data; the XYZ, MOPAC and
// Macromodel readers and writers.

// ------------------------------------------------------- biopolymers and PDB

// KxReadPDBFile and KxWritePDBFile (formats/pdb/pdb_read.h, pdb_write.h,
// included above).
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
// False when the force-field flavor refuses the molecule (nothing written).
bool KxWriteMOL2File(kxmolostream& out, KxMolBase& mol, bool writeHydrogens, bool singleSubstructure);
void KxOrderMOL2AtomsByResidue(KxMolBase& mol);
bool KxAssignTriposAtomTypeNames(KxMolBase& mol);
void KxAssignTriposBondTypeNames(KxMolBase& mol);
void KxAssignMOL2AtomNames(KxMolBase& mol);

bool KxReadFASTAFile(kxmolistream& in, KxMolBase& mol, bool customResidues, bool smilesResidues);
bool KxWriteFASTAFile(kxmolostream& out, KxMolBase& mol, const char* prefix);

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
