// Write dispatch: per-format preparation and writer, result codes, and the
// multi-conformer and const entry points.
#include "chem/dispatch/write_dispatch.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "binaryio/binary_functor.h"
#include "chem/biopolymer/drawing_coordinates.h"
#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/residue_order.h"
#include "chem/biopolymer/residue_perception.h"
#include "chem/dispatch/format_entry_points.h"
#include "chem/dispatch/mixed_hydrogens.h"
#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/sd_data_write.h"
#include "chem/dispatch/write_dispatch_internal.h"
#include "chem/formats/pdb/pdb_ligand_residues.h"
#include "chem/formats/pdb/pdb_names.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_counts.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/chirality.h"
#include "chem/perception/macromodel_types.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/file_stream.h"
#include "system/generic_data.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;
using namespace write_dispatch_internal;

namespace {

constexpr const char* kOperation = "KxWriteMolecule";

int Code(bool ok) { return ok ? KxWriteResult::Written : KxWriteResult::WriteFailed; }

// PrepareAndWrite's answer for an id that names no writable format.
constexpr int kNotDefined = -1;
// The format's preparation and writer; the code of the write, or kNotDefined.
int PrepareAndWrite(kxmolostream& os, KxMolBase& mol, unsigned int id, unsigned int f);

std::array<std::atomic<KxFormatWriterOverride>, KxFormat::MAXFORMAT>& WriterOverrides() {
  static std::array<std::atomic<KxFormatWriterOverride>, KxFormat::MAXFORMAT> writers{};
  return writers;
}

[[gnu::cold]] int FailFormatNotDefined() {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Output molecule format not correctly defined.");
  return KxWriteResult::NotWritable;
}

[[gnu::cold]] int FailNoConfs(const char* operation) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "%s() : unable to write KxMCMolBase without any conformers!",
                          operation);
  return KxWriteResult::NoConfs;
}

// A stream that can take no more bytes fails every write, unless it is a
// gzip stream that has already produced output.
bool StreamUsable(kxmolostream& os) {
  if (os.IsGood()) return true;
  return os.IsGzip() && Bytes(os).tell() != 0;
}

// The byte stream refused bytes (a failed flush stays failed), so the record
// is not, or not wholly, at its destination. A gzip stream's own end state
// is normal once its member is complete; only its inner stream's refusal
// counts.
bool StreamFailed(kxmolostream& os) {
  const KxPlatform::kxostream& out = Bytes(os);
  if (const auto* wrapper = dynamic_cast<const KxPlatform::kxowrapperstream*>(&out)) return wrapper->failed();
  return out.EndFlag();
}

// Calls a writer that returns nothing; it wrote its molecule unless it left
// the refusal mark.
template <class Fn>
int CallResultless(Fn&& write) {
  KxTakeResultlessWriterRefusal();  // a mark left by a direct call is not this write's
  write();
  return KxTakeResultlessWriterRefusal() ? KxWriteResult::NotWritable : KxWriteResult::Written;
}

// ---------------------------------------------------------------------------
// Per-format preparation and writers.

// A drawing's bonds are all the reader will take (its geometry decides
// none of them): every bond goes out with its order, and every charge,
// which no perception gives back.
constexpr unsigned int kPDBDrawingFlags = 0x2747 | KxOFlavor::PDB::ChargeColumns;
// Other programs take a charge from the charge columns alone (a nitro group
// without them reads as a radical): every charged atom states its charge
// there, as their writers do. Our default read leaves the columns unread
// but for an N-oxide's oxygen beside a stated double bond, and the bonds
// stated suit both reads (KxPDBOrdersToState).
constexpr unsigned int kPDB3DFlags = 0x2744 | KxOFlavor::PDB::ChargeColumns;

// A molecule without residue records gets them perceived; the residues
// that are no part of a polymer go out as HETATM, as ligands.
void PerceivePDBResidues(KxMolBase& mol) {
  KxPerceiveResidues(mol, 0xFFF);
  KxPDBMarkLigandResidues(mol);
}

int WritePDB(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  unsigned int pdbFlags;
  if ((f & 0x3FFF) == 0x2744) {
    if (KxHasResidues(mol))
      KxOrderAtomsByResidue(mol, false);
    else
      PerceivePDBResidues(mol);
    pdbFlags = KxWritesAsDrawing(mol) ? kPDBDrawingFlags : kPDB3DFlags;
  } else {
    if ((f & 0x400) != 0 && !KxHasResidues(mol))
      PerceivePDBResidues(mol);
    else if ((f & 0x800) != 0)
      KxClearResidues(mol);
    if ((f & 0x2000) != 0) KxOrderAtomsByResidue(mol, false);
    pdbFlags = f & 0x3FF;
    if (pdbFlags == 0) pdbFlags = (f & 0x200) | (KxWritesAsDrawing(mol) ? 0x3 : 0x144);
  }
  return KxWritePDBFile(os, mol, pdbFlags) ? KxWriteResult::Written : KxWriteResult::PDBFailed;
}

int WriteMMCIF(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  if (KxHasResidues(mol))
    KxOrderAtomsByResidue(mol, false);
  else
    KxPerceiveResidues(mol, 0xFFF);
  return CallResultless([&] { KxWriteCIFFile(os, mol, f); });
}

// An atom with implicit hydrogens besides hydrogen atoms goes out with all
// of them as atoms, from a copy (mixed_hydrogens.h); a multi-conformer
// molecule's models go out as they are.
int WriteStructure(kxmolostream& os, KxMolBase& mol, unsigned int id, unsigned int f) {
  std::unique_ptr<KxMolBase> copy;
  if (!mol.IsType(KxMolTypeHashes::MCMolBase) && KxHoldsMixedHydrogens(mol)) copy = KxCopyWithMixedHydrogensStated(mol);
  KxMolBase& written = copy ? *copy : mol;
  return id == KxFormat::PDB ? WritePDB(os, written, f) : WriteMMCIF(os, written, f);
}

int WriteMOL2(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  KxApplyFlavorPerception(mol, f, 3, true, 0, false);
  if ((f & 0x3FFF) == 0xF) {
    if (KxHasResidues(mol)) KxOrderMOL2AtomsByResidue(mol);
    KxAssignTriposAtomTypeNames(mol);
    KxAssignTriposBondTypeNames(mol);
    KxAssignMOL2AtomNames(mol);
  } else {
    if ((f & 0x8) != 0 && KxHasResidues(mol)) KxOrderMOL2AtomsByResidue(mol);
    if ((f & 0x1) != 0) KxAssignTriposAtomTypeNames(mol);
    if ((f & 0x2) != 0) KxAssignTriposBondTypeNames(mol);
    if ((f & 0x4) != 0) KxAssignMOL2AtomNames(mol);
  }
  return Code(KxWriteMOL2File(os, mol, ((f >> 4) & 1) != 0, ((f >> 5) & 1) != 0));
}

int WriteSDF(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  KxMDLWriteMolecule(os, mol, f);
  return KxWriteSDDataItems(Bytes(os), mol);
}

// Formats of atoms in space take a molecule without coordinates as one with
// every atom at the origin, which a reader sees as flat and coincident
// atoms: it goes out, but not without a word.
void WarnIfAtOrigin(const KxMolBase& mol, const char* format) {
  if (mol.NumAtoms() < 2 || KxCountNonZeroAxes(mol) != 0) return;
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "KxWriteMolecule() : molecule '%s' has no coordinates, written to %s with every atom at "
                          "the origin",
                          mol.GetTitle(), format);
}

int WriteXYZ(kxmolostream& os, const KxMolBase& mol, unsigned int f) {
  WarnIfAtOrigin(mol, "XYZ");
  const int code =
      CallResultless([&] { KxWriteXYZFile(os, mol, (f & 1) != 0, ((f >> 1) & 1) != 0, ((f >> 3) & 1) != 0); });
  return code == KxWriteResult::Written ? Code(!StreamFailed(os)) : code;
}

int WriteCDX(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  KxApplyFlavorPerception(mol, f, 2, true, 0, false);
  if ((f & 0x1) != 0 && mol.GetDimension() != 2) {
    // The drawing made below shows stereo only through its wedges, which are
    // chosen from the atoms' stereo: a 3D record's is read from its
    // coordinates first, so that the wedges say what the record had and
    // centres that are none (an invertible nitrogen) get no wedge.
    KxPerceiveStereoFrom3D(mol, false, kOperation);
    if (mol.GetDimension() != 3 && KxCountNonZeroAxes(mol) != 0)
      KxErrorHandler::Warning(KxGlobalErrorHandler,
                              "KxWriteMolecule() : adding 2D coordinates to zero-dimension molecule that actually "
                              "has coordinates, someone else should be calling mol.SetDimension() on this molecule");
    KxClearMisleading2DStereo(mol, (f & 0x2) != 0, false);
  }
  KxPerceiveChirality(mol, false);
  return Code(KxWriteCDXFile(os, mol));
}

int WriteJSON(kxmolostream& os, KxMolBase& mol, unsigned int f) {
  KxApplyFlavorPerception(mol, f, 2, true, 0, false);
  KxPerceiveChirality(mol, false);
  KxPerceiveStereoFrom3D(mol, false, kOperation);
  return Code(KxWriteJSONFile(os, mol, f));
}

void PerceiveResiduesUnlessPresent(KxMolBase& mol) {
  if (!KxHasResidues(mol)) KxPerceiveResidues(mol, 0);
}

// One binary record of `mol` with the handler's first writer for T (else
// its default writer). A writer that reports success without writing a
// byte does not apply to the molecule: no record was written.
template <class T>
int WriteBinaryRecord(kxmolostream& os, const T& mol) {
  KxSystem::KxBinaryIOHandler* handler = os.GetBinaryIOHandler();
  if (!handler) return KxWriteResult::WriteFailed;
  KxPlatform::kxostream& out = Bytes(os);
  const uint64_t before = out.tell();
  const bool ok = KxSystem::KxBWriteObject<T>(out, mol, *handler);
  return Code(ok && out.tell() != before && !StreamFailed(os));
}

// A multi-conformer molecule written as one molecule: its active conformer
// with the conformer's own data. A molecule record leaves what a
// multi-conformer molecule keeps on its conformers (titles, coordinates,
// energies, SD data, groups) to the conformer records of a multi-conformer
// record, and a plain copy of the molecule takes only the molecule's data.
KxMolBase* NewOneMoleculeCopy(const KxMolBase& mol) {
  if (!mol.IsType(KxMolTypeHashes::MCMolBase)) return KxNewMolBase(mol, KxMolBaseType::Graph);
  KxMolBase* copy = KxNewMolBase(KxMolBaseType::Graph);
  KxCopyActiveConformer(*copy, static_cast<const KxMCMolBase&>(mol));
  return copy;
}

int WriteBinaryMol(kxmolostream& os, const KxMolBase& mol) {
  if (!mol.IsType(KxMolTypeHashes::MCMolBase)) return WriteBinaryRecord<KxMolBase>(os, mol);
  const std::unique_ptr<KxMolBase> one(NewOneMoleculeCopy(mol));
  return WriteBinaryRecord<KxMolBase>(os, *one);
}

int WriteBinaryMCMol(kxmolostream& os, const KxMCMolBase& mol) { return WriteBinaryRecord<KxMCMolBase>(os, mol); }

// ---------------------------------------------------------------------------
// Multi-conformer state: what writing the conformers one by one changes on
// the molecule, put back on destruction (also when a writer throws).

class MolWriteState {
 public:
  explicit MolWriteState(KxMCMolBase& mol)
      : mol_(mol), comment_(KxGetMolComment(mol)), title_(mol.GetMCMolTitle()), active_(mol.GetActive()) {
    if (active_ && active_->HasData(KxMDLParityTag())) parity_ = KxHasMDLParity(*active_) ? 1 : 0;
  }
  ~MolWriteState() {
    KxSetMolComment(mol_, comment_);
    mol_.SetTitle(title_);
    if (active_) mol_.SetActive(active_);
    if (parity_ >= 0) KxMCMolSetMDLParityFlag(mol_, parity_ == 1);
  }
  MolWriteState(const MolWriteState&) = delete;
  MolWriteState& operator=(const MolWriteState&) = delete;

  // Makes `conf` the molecule as the writers see it: active, with its
  // comment, its own title when it has one, and its MDL chiral flag.
  void Prepare(KxConfBase& conf) {
    mol_.SetTitle(title_);
    mol_.SetActive(&conf);
    KxSetMolComment(mol_, KxGetMolComment(conf));
    if (conf.HasTitle()) mol_.SetTitle(conf.GetTitle());
    if (conf.HasData(KxMDLParityTag()))
      mol_.SetData<bool>(KxMDLParityTag(), KxHasMDLParity(conf));
    else
      KxClearMDLParity(mol_);
  }

 private:
  KxMCMolBase& mol_;
  std::string comment_;
  std::string title_;
  KxConfBase* active_;
  int parity_ = -1;
};

// The molecule's own SD data, kept while each conformer's is added for its
// record and put back afterwards.
class OwnSDData {
 public:
  explicit OwnSDData(KxMCMolBase& mol) : mol_(mol) {
    if (KxHasSDData(mol)) KxCopySDDataAlways(kept_, mol);
  }
  ~OwnSDData() { Restore(); }
  OwnSDData(const OwnSDData&) = delete;
  OwnSDData& operator=(const OwnSDData&) = delete;
  void Restore() {
    KxClearSDData(mol_);
    if (KxHasSDData(kept_)) KxCopySDDataAlways(mol_, kept_);
  }

 private:
  KxMCMolBase& mol_;
  KxTagData kept_;
};

// XYZ of a conformer stored in double precision is written in double
// precision unless the stream asks for single precision; the stream's XYZ
// flavor is put back afterwards.
class XYZPrecisionScope {
 public:
  XYZPrecisionScope(kxmolostream& os, const KxMCMolBase& mol) : os_(os), saved_(Flavor(os, KxFormat::XYZ)) {
    if ((saved_ & 0x4) != 0) return;
    const KxConfBase* active = mol.GetActive();
    if (!active) return;
    const void* coords = nullptr;
    const unsigned int type = active->GetCoordsPtr(coords);
    if (type == 2 || type == 3) changed_ = os_.SetFlavor(KxFormat::XYZ, saved_ | 0x8);
  }
  ~XYZPrecisionScope() {
    if (changed_) os_.SetFlavor(KxFormat::XYZ, saved_);
  }
  XYZPrecisionScope(const XYZPrecisionScope&) = delete;
  XYZPrecisionScope& operator=(const XYZPrecisionScope&) = delete;

 private:
  kxmolostream& os_;
  unsigned int saved_;
  bool changed_ = false;
};

// Rotor-offset reference coordinates in a precision other than the
// molecule's are written converted to it; the molecule's own item is put
// back afterwards.
class RotorCartPrecisionScope {
 public:
  explicit RotorCartPrecisionScope(KxMCMolBase& mol) : mol_(mol) {
    if (!KxSystem::KxHasRotorOffsetData(mol)) return;
    KxSystem::KxRotorOffsetConverter converter = KxMakeRotorOffsetConverter(mol);
    if (!KxIsRotorOffsetConverterValid(converter) || !converter.second) return;
    const unsigned int want = MolPrecision(mol);
    if (converter.first->GetCoordType() == want) return;
    kept_.reset(converter.second->CreateCopy());
    bool replaced = false;
    if (want == 2)
      replaced = KxSystem::KxSetRotorCartData<double>(mol, converter.first);
    else if (want == 4)
      replaced = KxSystem::KxSetRotorCartData<KxHalfFloat>(mol, converter.first);
    else
      replaced = KxSystem::KxSetRotorCartData<float>(mol, converter.first);
    if (!replaced) kept_.reset();
  }
  ~RotorCartPrecisionScope() {
    if (!kept_) return;
    mol_.DeleteData(KxMCMolRotorCartTag());
    mol_.AddData(*kept_);
  }
  RotorCartPrecisionScope(const RotorCartPrecisionScope&) = delete;
  RotorCartPrecisionScope& operator=(const RotorCartPrecisionScope&) = delete;

  // The molecule's coordinate precision as a converter names it: 1 float,
  // 2 double, 4 half precision.
  static unsigned int MolPrecision(const KxMCMolBase& mol) {
    switch (KxGetMCMolCoordType(mol)) {
      case 2:
      case 3:
        return 2;
      case 4:
        return 4;
      default:
        return 1;
    }
  }

 private:
  KxMCMolBase& mol_;
  std::unique_ptr<KxSystem::KxBaseData> kept_;
};

// Calls `fn(conf)` for every conformer in order.
template <class Fn>
void ForEachConf(const KxMCMolBase& mol, Fn&& fn) {
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) fn(it->Current());
}

// Makes the conformer of `copy` at the place of `source`'s active conformer
// the active one, so that a copy writes the conformer the caller chose.
void KeepActivePlace(const KxMCMolBase& source, KxMCMolBase& copy) {
  const KxConfBase* active = source.GetActive();
  size_t place = 0;
  bool found = false;
  ForEachConf(source, [&](KxConfBase& conf) {
    if (&conf == active) found = true;
    if (!found) ++place;
  });
  if (!found) return;
  size_t at = 0;
  KxConfBase* target = nullptr;
  ForEachConf(copy, [&](KxConfBase& conf) {
    if (at++ == place) target = &conf;
  });
  if (target) copy.SetActive(target);
}

int WriteMCMolLine(kxmolostream& os, KxMCMolBase& mol, unsigned int id) {
  MolWriteState state(mol);
  KxConfBase* active = mol.GetActive();
  if (!active) {
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "Unable to write an KxMCMolBase without an active conformer specified.");
    return KxWriteResult::NoActiveConf;
  }
  state.Prepare(*active);
  const int code = KxWriteMolecule(os, static_cast<KxMolBase&>(mol));
  return CombineWriteCodes(code, KxCheckWriteLimits(id, mol, KxWriteResult::Written));
}

int WriteMCMolRecordsWithSDData(kxmolostream& os, KxMCMolBase& mol, unsigned int id) {
  MolWriteState state(mol);
  OwnSDData own(mol);
  int code = KxWriteResult::Written;
  ForEachConf(mol, [&](KxConfBase& conf) {
    state.Prepare(conf);
    KxCopySDData(mol, conf);
    code = CombineWriteCodes(code, KxWriteMolecule(os, static_cast<KxMolBase&>(mol)));
    own.Restore();
  });
  return CombineWriteCodes(code, KxCheckWriteLimits(id, mol, KxWriteResult::Written));
}

int WriteMCMolPerConf(kxmolostream& os, KxMCMolBase& mol, unsigned int id) {
  if (!KxFormatIsWritable(id)) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Format %s was not writable", KxFormatName(id));
    return KxWriteResult::NotWritable;
  }
  std::unique_ptr<XYZPrecisionScope> precision;
  if (id == KxFormat::XYZ) precision = std::make_unique<XYZPrecisionScope>(os, mol);
  int code = KxWriteResult::Written;
  {
    MolWriteState state(mol);
    ForEachConf(mol, [&](KxConfBase& conf) {
      state.Prepare(conf);
      code = CombineWriteCodes(code, KxWriteMolecule(os, static_cast<KxMolBase&>(mol)));
    });
  }
  return CombineWriteCodes(code, KxCheckWriteLimits(id, mol, KxWriteResult::Written));
}

}  // namespace

// ---------------------------------------------------------------------------

namespace write_dispatch_internal {

bool IsWriteFailure(int code) {
  return code != KxWriteResult::Written && code != KxWriteResult::TooManyAtomsForPDB &&
         code != KxWriteResult::SDDataAltered;
}

int CombineWriteCodes(int sofar, int next) {
  if (IsWriteFailure(sofar) || next == KxWriteResult::Written) return sofar;
  if (sofar == KxWriteResult::Written || IsWriteFailure(next)) return next;
  return sofar;
}

int WriteMoleculeAs(kxmolostream& os, KxMolBase& mol, unsigned int id) {
  if (!StreamUsable(os)) return KxWriteResult::WriteFailed;
  const unsigned int f = Flavor(os, id);  // warns for an id of 28 or more
  int code;
  const KxFormatWriterOverride testWriter =
      id < KxFormat::MAXFORMAT ? WriterOverrides()[id].load(std::memory_order_acquire) : nullptr;
  if (testWriter) {
    code = testWriter(os, mol, f);
  } else {
    code = PrepareAndWrite(os, mol, id, f);
    if (code == kNotDefined) return FailFormatNotDefined();
  }
  // A stream that failed while taking the record has not written it. The
  // atom limit of PDB is a notice about a written record; a failed write
  // keeps its own code.
  if (StreamFailed(os)) code = KxWriteResult::WriteFailed;
  return CombineWriteCodes(code, KxCheckWriteLimits(id, mol, KxWriteResult::Written));
}

}  // namespace write_dispatch_internal

namespace {

// The formats of atoms in space (XYZ warns in WriteXYZ, which every XYZ
// write passes through).
void WarnIfNoCoordinates(const KxMolBase& mol, unsigned int id) {
  const char* name = nullptr;
  switch (id) {
    case KxFormat::PDB: name = "PDB"; break;
    case 4:
    case 7: name = "MOL2"; break;
    case 13: name = "MOPAC"; break;
    case 15: name = "Macromodel"; break;
    case 24:  // a molecule with residues goes to the mmCIF writer; the other writer refuses it
      if (!KxHasResidues(mol)) return;
      name = "CIF";
      break;
    case KxFormat::MMCIF: name = "mmCIF"; break;
    default: return;
  }
  WarnIfAtOrigin(mol, name);
}

int PrepareAndWrite(kxmolostream& os, KxMolBase& mol, unsigned int id, unsigned int f) {
  WarnIfNoCoordinates(mol, id);
  int code;
  switch (id) {
    case 1:
    case 5:
    case 6:
    case 9:
      code = Code(KxWriteSmilesLine(os, mol, f, kOperation));
      break;
    case 2:
      KxMDLWriteMolecule(os, mol, f);
      code = KxWriteResult::Written;
      break;
    case KxFormat::PDB:
    case KxFormat::MMCIF:
      code = WriteStructure(os, mol, id, f);
      break;
    case 4:
    case 7:
      code = WriteMOL2(os, mol, f);
      break;
    case KxFormat::SDF:
      code = WriteSDF(os, mol, f);
      break;
    case 10:
      code = WriteFormulaLine(os, mol, f);
      break;
    case KxFormat::XYZ:
      code = WriteXYZ(os, mol, f);
      break;
    case 12:
      PerceiveResiduesUnlessPresent(mol);
      code = Code(KxWriteFASTAFile(os, mol, "Id"));
      break;
    case 13:
      code = CallResultless([&] { KxWriteMOPACFile(os, mol, f & 3); });
      break;
    case KxFormat::KXB:
    case 25:
      code = WriteBinaryMol(os, mol);
      break;
    case 15:
      PerceiveResiduesUnlessPresent(mol);
      if ((f & 0x1) != 0) KxAssignMacromodelAtomTypes(mol);
      code = Code(KxWriteMMODFile(os, mol));
      break;
    case 16:
      code = WriteSlnLine(os, mol, f);
      break;
    case 18:
      code = WriteCDX(os, mol, f);
      break;
    case 20:
    case 21:
      code = WriteInChILine(os, mol, f, id == 21);
      break;
    case 22:
      code = CallResultless([&] { KxWriteCSVFile(os, mol, f, kOperation); });
      break;
    case 23:
      code = WriteJSON(os, mol, f);
      break;
    case 24: {
      const unsigned int cifFlavor = KxHasResidues(mol) ? Flavor(os, KxFormat::MMCIF) : f;
      code = CallResultless([&] { KxWriteCIFFile(os, mol, cifFlavor); });
      break;
    }
    case 27:
      code = Code(KxWriteCXSmilesLine(os, mol, f, kOperation));
      break;
    default:  // 0, the read-only 17 and 19, and ids past the table
      return kNotDefined;
  }
  return code;
}

}  // namespace

KxFormatWriterOverride KxSetFormatWriterForTesting(unsigned int format, KxFormatWriterOverride writer) {
  if (format >= KxFormat::MAXFORMAT) return nullptr;
  return WriterOverrides()[format].exchange(writer, std::memory_order_acq_rel);
}

bool KxWriteResultWritten(int code) { return !IsWriteFailure(code); }

int KxCheckWriteLimits(unsigned int id, const KxMolBase& mol, int code) {
  if (id == KxFormat::PDB && mol.NumAtoms() > 99999) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Molecule \"%s\" has too many atoms (%d) for PDB format.",
                            mol.GetTitle(), static_cast<int>(mol.NumAtoms()));
    return KxWriteResult::TooManyAtomsForPDB;
  }
  return code;
}

int KxWriteMolecule(kxmolostream& os, KxMolBase& mol) { return WriteMoleculeAs(os, mol, os.GetFormat()); }

int KxWriteMolecule(kxmolostream& os, KxMCMolBase& mol) {
  if (!StreamUsable(os)) return KxWriteResult::WriteFailed;
  if (mol.NumConfs() == 0) return FailNoConfs("KxWriteMolecule");
  const unsigned int id = os.GetFormat();
  switch (id) {
    case 1:
    case 5:
    case 6:
    case 9:
    case 10:
    case 12:
    case 20:
    case 21:
    case 27:
      return WriteMCMolLine(os, mol, id);
    case 2:
    case KxFormat::SDF:
    case 22:
      return WriteMCMolRecordsWithSDData(os, mol, id);
    case KxFormat::KXB:
    case 25: {
      RotorCartPrecisionScope precision(mol);
      return WriteBinaryMCMol(os, mol);
    }
    case 23: {
      const unsigned int f = Flavor(os, id);
      KxApplyFlavorPerception(mol, f, 2, true, 0, false);
      KxPerceiveChirality(mol, false);
      KxPerceiveStereoFrom3D(mol, false, kOperation);
      return Code(KxWriteJSONMCMolFile(os, mol, f));
    }
    default:
      return WriteMCMolPerConf(os, mol, id);
  }
}

// ---------------------------------------------------------------------------
// Const entry points.

namespace {

template <class CopyFn>
int WriteConstSingle(kxmolostream& os, const KxMolBase& mol, CopyFn&& makeCopy) {
  const unsigned int id = os.GetFormat();
  if (id == KxFormat::KXB || id == KxFormat::XYZ) {
    if (!StreamUsable(os)) return KxWriteResult::WriteFailed;
    if (id == KxFormat::KXB) return WriteBinaryMol(os, mol);
    return WriteXYZ(os, mol, Flavor(os, KxFormat::XYZ));
  }
  std::unique_ptr<KxMolBase> copy(makeCopy());
  return KxWriteMolecule(os, *copy);
}

}  // namespace

int KxWriteConstMolCopy(kxmolostream& os, const KxMolBase& mol) {
  return WriteConstSingle(os, mol, [&] { return NewOneMoleculeCopy(mol); });
}

int KxWriteConstQMolCopy(kxmolostream& os, const KxQMolBase& mol) {
  return WriteConstSingle(os, mol, [&]() -> KxMolBase* { return mol.CreateCopy(); });
}

int KxWriteConstMolecule(kxmolostream& os, const KxMCMolBase& mol) {
  if (mol.NumConfs() == 0) return FailNoConfs("KxWriteConstMolecule");
  return KxWriteConstMCMolCopy(os, mol);
}

int KxWriteConstMCMolCopy(kxmolostream& os, const KxMCMolBase& mol) {
  const unsigned int id = os.GetFormat();
  if (id == KxFormat::XYZ) {
    if (!StreamUsable(os)) return KxWriteResult::WriteFailed;
    return Code(KxWriteXYZConfs(os, mol));
  }
  if (id == KxFormat::KXB) {
    if (!StreamUsable(os)) return KxWriteResult::WriteFailed;
    bool direct = true;
    if (KxSystem::KxHasRotorOffsetData(mol)) {
      // Making the converter only reads the molecule.
      KxMCMolBase& source = const_cast<KxMCMolBase&>(mol);
      const KxSystem::KxRotorOffsetConverter converter = KxMakeRotorOffsetConverter(source);
      if (!KxIsRotorOffsetConverterValid(converter)) return KxWriteResult::WriteFailed;
      direct = converter.first->GetCoordType() == RotorCartPrecisionScope::MolPrecision(mol);
    }
    if (direct) return WriteBinaryMCMol(os, mol);
  }
  // Every conformer (CopyFrom would keep only the active one), in single
  // precision, except for the binary records, which keep the precision the
  // molecule's conformers have as a direct write does.
  const bool binary = id == KxFormat::KXB || id == KxFormat::KXZ;
  std::unique_ptr<KxMCMolBase> copy(
      KxNewMCMolBase(binary ? RotorCartPrecisionScope::MolPrecision(mol) : KxMCMolBaseType::Float));
  copy->CopyWithMaps(mol, nullptr, nullptr);
  KeepActivePlace(mol, *copy);
  return KxWriteMolecule(os, *copy);
}

bool KxWriteXYZConfs(kxmolostream& os, const KxMCMolBase& mol) {
  XYZPrecisionScope precision(os, mol);
  bool ok = true;
  ForEachConf(mol, [&](KxConfBase& conf) {
    if (IsWriteFailure(WriteXYZ(os, conf, Flavor(os, KxFormat::XYZ)))) ok = false;
  });
  return ok;
}

}  // namespace KxChem
