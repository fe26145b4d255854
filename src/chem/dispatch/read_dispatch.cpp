#include "chem/dispatch/read_dispatch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "chem/biopolymer/residue.h"
#include "chem/biopolymer/stated_bonds.h"
#include "chem/biopolymer/stated_oxide_anions.h"
#include "chem/biopolymer/structure_steps.h"
#include "chem/dispatch/binary_record_runs.h"
#include "chem/dispatch/format_entry_points.h"
#include "chem/dispatch/mol_line_writers.h"
#include "chem/formats/cif/cif_read.h"
#include "chem/formats/cif/pdb_cif_data.h"
#include "chem/formats/csv/csv.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_base.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/perception/chirality.h"
#include "chem/perception/rings.h"
#include "chem/perception/small_ring_stereo.h"
#include "chem/perception/valence_charges.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxBReturn;
using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

KxFormatReaderOverride g_reader_overrides[KxFormat::MAXFORMAT] = {};

bool IsMDLFamily(unsigned int format) {
  return format == KxFormat::MDL || format == KxFormat::SDF || format == KxFormat::RDF;
}

// Where the stream's bytes stand, to tell a record that consumed input from
// one that did not (a reader that fails without reading must not be retried
// for ever).
struct ReadPosition {
  uint64_t offset;
  size_t pending;
  size_t carried;
  explicit ReadPosition(kxmolistream& in)
      : offset(in.GetStream().tell()), pending(in.NumPending()), carried(in.CarriedLeft()) {}
  bool operator==(const ReadPosition&) const = default;
};

// A PDB line that closes a file rather than starting a record: the CONECT,
// MASTER and END lines after the last model of a multi-model file are read
// by a call that finds no atom and ends the input, as quietly as any end
// (`p` stands at the start of a line).
bool PDBClosingLine(const unsigned char* p, const unsigned char* end) {
  const auto starts = [&](const char* name, size_t n) {
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, name, n) == 0;
  };
  return starts("END", 3) || starts("MASTER", 6) || starts("CONECT", 6);
}

// Whether the input left holds anything but white space (or the zero bytes
// that pad binary files), i.e. whether a read that fails from here on the way
// to the end of the input had started a record. Looks at the buffered bytes
// only (filling an empty buffer first, which drops nothing). When they are
// all white space the rest of the input is not looked at: a last record
// starting beyond a blank run that fills the buffer to its end is then
// judged as before, by what its reader says. The closing lines of a PDB
// file start no record either, and are passed over in the same way.
bool RecordAhead(kxmolistream& in) {
  if (in.FramingLost()) return false;
  if (in.CarriedLeft() != 0) return true;
  KxPlatform::kxistream& bytes = in.GetStream();
  if (bytes.peek() < 0) return false;
  const unsigned int format = in.GetFormat();
  // JSON documents may stand in an array: its brackets and commas frame
  // records without being one.
  const bool json = format == KxFormat::JSON;
  const bool pdb = format == KxFormat::PDB;
  const unsigned char* p = bytes.BufferCursor();
  const unsigned char* end = bytes.BufferEnd();
  bool lineStart = true;
  for (; p != end; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      lineStart = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\0' || (json && (c == '[' || c == ']' || c == ','))) {
      lineStart = false;
      continue;
    }
    if (!pdb || !lineStart || !PDBClosingLine(p, end)) return true;
    const void* eol = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!eol) break;
    p = static_cast<const unsigned char*>(eol) - 1;
  }
  return false;
}

[[gnu::cold]] void WarnRecordFailed(const KxMolBase& mol, unsigned int format) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Error reading molecule \"%s\" in %s format.", mol.GetTitle(),
                          KxFormatName(format));
}

// An SD record without atoms is passed over (unless the flavor accepts it),
// but not without a word: named by its title, else by where it starts.
[[gnu::cold]] void WarnEmptyRecordSkipped(const KxMolBase& mol, unsigned int format, uint64_t offset) {
  const char* title = mol.GetTitle();
  const std::string name = title && *title ? std::string(title) : "at byte " + std::to_string(offset);
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Molecule \"%s\" without atoms skipped in %s format.", name.c_str(),
                          KxFormatName(format));
}

[[gnu::cold]] void WarnBinaryFailed(KxBReturn code) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Error reading from KxBinary v2, return value was \"%s\"",
                          KxSystem::KxBReturnString(code));
}

// `target` becomes conformer `conf` of `source` (made active).
void TakeConformer(KxMolBase& target, KxMCMolBase& source, KxConfBase* conf) {
  if (conf) source.SetActive(conf);
  KxCopyActiveConformer(target, source);
}

std::vector<KxConfBase*> Conformers(const KxMCMolBase& mol) {
  std::vector<KxConfBase*> confs;
  std::unique_ptr<KxSystem::KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it && it->IsValid(); it->Next())
    if (KxConfBase* c = it->CurrentPtr()) confs.push_back(c);
  return confs;
}

// The first place in [p, end) where a record plausibly starts: a molecule
// record's tag and length whose record ends inside the bytes, followed by
// the head of another (or ending right at `end`). Null when none does.
const unsigned char* PlausibleRecordStart(const unsigned char* p, const unsigned char* end) {
  for (; p < end; ++p) {
    if (!KxBIsMoleculeTag(*p)) continue;
    uint64_t size = 0, next_size = 0;
    if (KxSystem::KxBScanRecordHead(p, static_cast<size_t>(end - p), size) != KxSystem::KxBHead::Whole ||
        size > static_cast<uint64_t>(end - p))
      continue;
    const unsigned char* next = p + size;
    if (next == end) return p;
    if (KxBIsMoleculeTag(*next) &&
        KxSystem::KxBScanRecordHead(next, static_cast<size_t>(end - next), next_size) != KxSystem::KxBHead::Bad)
      return p;
  }
  return nullptr;
}

// Reads one top-level binary record through `read`. A length-framed stream
// cannot find a record again in the middle of garbage: any byte may look
// like a tag and any run like a length, so retrying a few bytes on cost
// time and warnings per byte. After a record whose tag or length cannot be
// read, or whose payload the input does not deliver whole (cut, or
// inflating past its bound through gzip), reading resumes only where the
// buffered bytes hold a plausible record start, found in one pass; else
// the stream ends. Either way with one note. A record whose framing held
// but whose content failed is passed over, and the next one is read.
template <class Read>
KxBReturn ReadFramed(kxmolistream& in, Read read) {
  kxistream& bytes = in.GetStream();
  const int64_t start = in.LineOffset();
  uint64_t size = 0;
  const KxSystem::KxBHead head = KxSystem::KxBScanRecordHead(
      bytes.BufferCursor(), static_cast<size_t>(bytes.BufferEnd() - bytes.BufferCursor()), size);
  const KxBReturn code = read();
  if (code == KxSystem::KxBSuccess) return code;
  bool held = false;
  if (head == KxSystem::KxBHead::Whole) {
    held = static_cast<uint64_t>(in.LineOffset() - start) == size;
  } else if (head == KxSystem::KxBHead::Short) {
    // The head runs past the buffer (rare): only the code tells.
    held = code != KxSystem::KxBReadTagFailed && code != KxSystem::KxBReadLengthFailed;
  }
  if (!held && !in.FramingLost()) {
    in.NoteRecordDamaged();  // reported even where only padding-like bytes were left
    if (!in.HasBytes()) {
      in.NoteFramingLost();
      return code;
    }
    if (const unsigned char* resume = PlausibleRecordStart(bytes.BufferCursor(), bytes.BufferEnd())) {
      bytes.SetBufferCursor(resume);
      KxErrorHandler::Warning(KxGlobalErrorHandler, "KxBinary record framing lost at byte %lld: reading resumes at byte %lld",
                              static_cast<long long>(start), static_cast<long long>(in.LineOffset()));
      return code;
    }
    in.NoteFramingLost();
    KxErrorHandler::Warning(KxGlobalErrorHandler,
                            "KxBinary record framing lost at byte %lld: the rest of the input is passed over",
                            static_cast<long long>(start));
  }
  return code;
}

// A record that the multi-conformer reader passed over whole, without a
// reader for its tag, where the tag byte names no molecule record: a damaged
// tag (the fast pass of KxPassForeignRecords takes the others).
bool ForeignRecordRead(kxmolistream& in, int id, int64_t start) {
  if (id <= 0 || id == 53 || KxBIsMoleculeTag(static_cast<unsigned char>(id))) return false;
  KxForeignRecords run;
  run.count = 1;
  run.from = start;
  run.to = std::max(start, in.LineOffset());
  run.id = static_cast<unsigned char>(id);
  KxWarnForeignRecords(run);
  return true;
}

// A binary record into a single molecule: a "KxMolBase" record directly, a
// multi-conformer record as its first conformer with the others queued.
// Records ahead that are no molecule records are passed over first, as one
// failed record.
bool ReadBinaryRecordOnce(kxmolistream& in, KxMolBase& mol) {
  kxistream& bytes = in.GetStream();
  const KxForeignRecords run = KxPassForeignRecords(in);
  if (run.count != 0) {
    KxWarnForeignRecords(run);
    in.NoteRecordDamaged();
    return false;
  }
  char name[1024];
  // Containers up to the end read as an empty record, as the record reader
  // gives for each.
  if (in.FramingLost() || !KxSystem::KxBPeekTag(bytes, name)) return run.containers != 0 && !in.FramingLost();
  KxSystem::KxBinaryIOHandler& handler = *in.GetBinaryIOHandler();
  if (std::strcmp(name, "KxMolBase") == 0) {
    const KxBReturn code = ReadFramed(in, [&] { return KxBinaryReadMolNoThrow(bytes, mol, handler); });
    if (code != KxSystem::KxBSuccess) {
      WarnBinaryFailed(code);
      return false;
    }
    return true;
  }
  const int64_t offset = in.tell();
  const int64_t start = in.LineOffset();
  const int id = bytes.peek();
  std::unique_ptr<KxMCMolBase> record(KxNewMCMolBase(1));
  const KxBReturn code = ReadFramed(in, [&] { return KxBinaryReadMCMolNoThrow(bytes, *record, handler); });
  if (code != KxSystem::KxBSuccess && record->NumAtoms() == 0) {
    WarnBinaryFailed(code);
    return false;
  }
  if (record->NumAtoms() == 0 && ForeignRecordRead(in, id, start)) {
    in.NoteRecordDamaged();
    return false;
  }
  const std::vector<KxConfBase*> confs = Conformers(*record);
  TakeConformer(mol, *record, confs.empty() ? nullptr : confs.front());
  if (code != KxSystem::KxBSuccess) {
    if (KxMolIStreamHasData(in) || mol.NumAtoms() != 0) WarnBinaryFailed(code);
    return false;
  }
  for (size_t k = 1; k < confs.size(); ++k) {
    std::unique_ptr<KxMolBase> next(KxNewMolBase(KxMolBaseType::Graph));
    TakeConformer(*next, *record, confs[k]);
    in.PushPending(next.release(), offset);
  }
  return true;
}

// One binary record, its warnings held back where the stream is deep in a
// run of records that give no molecule.
bool ReadBinaryRecord(kxmolistream& in, KxMolBase& mol) {
  if (in.FramingLost()) return false;
  const int64_t start = in.LineOffset();
  const bool quiet = KxRecordQuiet(in);
  bool ok = false;
  {
    std::optional<KxSystem::KxErrorLevelScope> mute;
    if (quiet) mute.emplace(KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
    ok = ReadBinaryRecordOnce(in, mol);
  }
  // A record that read as an empty molecule is passed over as before.
  if (!ok || mol.NumAtoms() != 0) KxRecordRead(in, start, quiet, ok);
  return ok;
}

// The structure steps after reading coordinates, each run when its bit is
// set: connectivity from 3D (its bit tested in `connectivityFlavor`), then
// rings, bond orders, implicit hydrogens and carbanion merging.
struct StructureStepBits {
  unsigned int connectivity, rings, bondOrders, hydrogens, carbanions;
};

// With `recordOrders` (blocks with component records), the orders the
// records give stand (KxTakeChemCompBondOrders). The atoms flagged in
// `neutral` (by index) are stated uncharged by the file.
void RunStructureSteps(KxMolBase& mol, unsigned int connectivityFlavor, unsigned int flavor,
                       const StructureStepBits& bits, bool recordOrders = false,
                       const std::vector<uint8_t>& neutral = {}, bool everyHydrogenListed = false) {
  KxStructureSteps steps;
  steps.everyHydrogenListed = everyHydrogenListed;
  steps.connectivity = (connectivityFlavor & bits.connectivity) != 0;
  steps.rings = (flavor & bits.rings) != 0;
  steps.bondOrders = (flavor & bits.bondOrders) != 0;
  steps.hydrogens = (flavor & bits.hydrogens) != 0;
  steps.carbanions = (flavor & bits.carbanions) != 0;
  if (recordOrders) steps.takeGivenOrders = &KxTakeChemCompBondOrders;
  steps.neutral = &neutral;
  KxRunStructureSteps(mol, steps);
}

constexpr StructureStepBits kXYZSteps = {0x10, 0x8, 0x4, 0x2, 0x1};

// A coordinate file that lists hydrogen atoms lists them all: it gives every
// atom's hydrogen count, and perception must add none (a tertiary amine
// would otherwise read as protonated).
bool ListsHydrogens(const KxMolBase& mol) {
  const std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol.GetAtoms());
  for (; atoms->IsValid(); atoms->Next())
    if (atoms->Current().IsHydrogen()) return true;
  return false;
}
constexpr StructureStepBits kPDBSteps = {0x1000, 0x800, 0x400, 0x200, 0x100};
constexpr StructureStepBits kSmallCIFSteps = {0, 0x8, 0x4, 0x2, 0x1};

// The CIF reader may switch the stream to mmCIF: the steps follow the format
// after the read, with the flavor the reader was given for the connectivity
// and secondary-structure bits.
void RunCIFSteps(kxmolistream& in, KxMolBase& mol, unsigned int f) {
  const std::vector<uint8_t> neutral = KxTakeStatedNeutralAtoms(mol);
  if (in.GetFormat() == KxFormat::CIF && !KxHasResidues(mol)) {
    RunStructureSteps(mol, f, f, kSmallCIFSteps);
    return;
  }
  RunStructureSteps(mol, f, in.GetFlavor(in.GetFormat()), kXYZSteps, true, neutral);
  // A component block without coordinates reads with dimension 0; its
  // labels name their centres' neighbours by priority, hydrogens too.
  if (mol.GetDimension() == 0) KxApplyStereoLabels(mol);
  if (f & 0x20) KxPerceiveSecondaryStructure(mol, true);
  KxClearMMCIFSpecialBondFlags(mol);
  KxClearStatedBondMarks(mol);
  mol.Sweep();
}

bool ReadLine(kxmolistream& in, std::string& line) { return in.GetStream().getline(line); }

bool IsSkippedLine(const std::string& line) {
  return line.empty() || line[0] == '#' || line[0] == ' ' || line[0] == '\t';
}

// The per-thread line buffer of the line readers: no allocation per record.
std::string& LineBuffer() {
  thread_local std::string line;
  return line;
}

[[gnu::cold]] bool FailNotReadable(unsigned int format) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Format %s was not readable.", KxFormatName(format));
  return false;
}

[[gnu::cold]] bool FailInvalidMCFormat(unsigned int format) {
  KxErrorHandler::Warning(KxGlobalErrorHandler, "Invalid format for KxReadMolecule with an KxMCMolBase (%u): %s",
                          format, KxFormatName(format));
  return false;
}

// Records gathered into conformers of one molecule by the stream's
// conformer test.
bool GatherConformers(kxmolistream& in, KxMCMolBase& mol) {
  const unsigned int format = in.GetFormat();
  if (!KxFormatIsReadable(format)) return FailNotReadable(format);
  KxConfTestBase& test = in.GetConfTest();
  std::unique_ptr<KxMCMolBase> scratch;
  bool fromPending = false;
  if (mol.NumConfs() != 1 || mol.NumAtoms() != 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Unexpected conformer already in molecule at check cache");
  } else if (in.NumPending() != 0) {
    std::unique_ptr<KxMolBase> first(in.PopPending());
    test.CompareMols(*first, *first);
    test.CombineMols(mol, *first);
    while (KxMolBase* next = in.PeekPending()) {
      if (!test.CompareMols(mol, *next)) return true;  // it starts the next molecule
      std::unique_ptr<KxMolBase> taken(in.PopPending());
      test.CombineMols(mol, *taken);
    }
    fromPending = true;
  }
  scratch.reset(mol.CreateCopy());
  scratch->Clear();
  if (!fromPending) {
    if (!KxReadMolecule(in, static_cast<KxMolBase&>(*scratch))) {
      mol.Clear();
      return false;
    }
    if (format == KxFormat::CIF || format == KxFormat::MMCIF) {
      test.CombineMols(mol, *scratch);
      while (KxMolBase* model = in.PopPending()) {
        std::unique_ptr<KxMolBase> owned(model);
        mol.NewConf(owned.get());
      }
      KxMoveConfTagDataToMol(mol);
      return mol.IsValid();
    }
    test.CompareMols(*scratch, *scratch);
    test.CombineMols(mol, *scratch);
    scratch->Clear();
  }
  int64_t offset = in.tell();
  while (KxReadMolecule(in, static_cast<KxMolBase&>(*scratch))) {
    if (!test.CompareMols(mol, *scratch)) {
      in.PushPending(scratch.release(), offset);
      break;
    }
    test.CombineMols(mol, *scratch);
    scratch->Clear();
    offset = in.tell();
  }
  KxMoveConfTagDataToMol(mol);
  return true;
}

}  // namespace

KxFormatReaderOverride KxSetFormatReaderForTesting(unsigned int format, KxFormatReaderOverride reader) {
  if (format >= KxFormat::MAXFORMAT) return nullptr;
  KxFormatReaderOverride previous = g_reader_overrides[format];
  g_reader_overrides[format] = reader;
  return previous;
}

void KxApplyFlavorPerception(KxMolBase& mol, unsigned int flavor, unsigned int defaultModel, bool clear,
                             unsigned int maxRingSize, bool lastOption) {
  if (flavor & KxOFlavor::Any::Default) KxFindRingAtomsAndBonds(mol);
  unsigned int model = defaultModel;
  switch (flavor & KxOFlavor::Any::AroModelMask) {
    case 0x8000: model = 5, maxRingSize = 0, lastOption = false; break;
    case 0x10000: model = 4, maxRingSize = 6, lastOption = true; break;
    case 0x20000: model = 3, maxRingSize = 0, lastOption = false; break;
    case 0x40000: model = 2, maxRingSize = 0, lastOption = false; break;
    case 0x80000: model = 1, maxRingSize = 0, lastOption = false; break;
    default: break;
  }
  KxAssignAromaticFlags(mol, model, clear, maxRingSize, lastOption);
}

KxBReturn KxBinaryReadMolNoThrow(kxistream& in, KxMolBase& mol, KxSystem::KxBinaryIOHandler& handler) {
  try {
    return KxSystem::KxBinaryReadObject(in, mol, handler);
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Reading KXB file failed due to insufficient memory");
    return KxSystem::KxBIncorrectSize;
  }
}

KxBReturn KxBinaryReadMCMolNoThrow(kxistream& in, KxMCMolBase& mol, KxSystem::KxBinaryIOHandler& handler) {
  try {
    return KxSystem::KxBinaryReadObject(in, mol, handler);
  } catch (const std::bad_alloc&) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Reading KXB file failed due to insufficient memory");
    return KxSystem::KxBIncorrectSize;
  }
}

bool KxReadSmilesLine(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  std::string& line = LineBuffer();
  if (!ReadLine(in, line) || IsSkippedLine(line)) return false;
  if (!KxParseSmiles(mol, line, (flavor & 0x2) != 0, (flavor & 0x1) != 0)) return false;
  KxClearSmallRingBondStereo(mol);
  return true;
}

bool KxReadCXSmilesLine(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  std::string& line = LineBuffer();
  if (!ReadLine(in, line) || IsSkippedLine(line)) return false;
  KxSmilesParseOptions options;
  options.noKekulize = (flavor & 0x2) != 0;
  options.strict = (flavor & 0x1) != 0;
  options.quiet = false;
  options.extended = true;
  if (!KxParseSmiles(mol, line, options)) return false;
  KxClearSmallRingBondStereo(mol);
  return true;
}

bool KxReadInChILine(kxmolistream& in, KxMolBase& mol) {
  thread_local std::unique_ptr<char[]> buffer(new char[32768]);
  for (;;) {
    if (!in.GetStream().getline(buffer.get(), 32768)) return false;
    const char c = buffer[0];
    if (c != '\0' && c != '\t' && c != ' ' && c != '#') break;
  }
  return KxParseInChI(mol, std::string(buffer.get()));
}

namespace {

bool SmilesToMol(KxMolBase& mol, const std::string& text, bool extended) {
  mol.Clear();
  KxSmilesParseOptions options;
  options.quiet = false;
  options.extended = extended;
  const bool ok = KxParseSmiles(mol, text, options);
  if (ok) KxClearSmallRingBondStereo(mol);
  KxFindRingAtomsAndBonds(mol);
  KxAssignAromaticFlags(mol, 2, true, 0, false);
  KxPerceiveChirality(mol, false);
  return ok;
}

// The SMILES column of CSV holds what the CSV writer puts there: canonical
// SMILES with the extended field of enhanced stereo groups.
bool CsvSmilesToMol(KxMolBase& mol, const std::string& text) { return SmilesToMol(mol, text, true); }

// The CSV columns convert through the dispatch's own SMILES handling.
[[maybe_unused]] const bool g_csv_conversions_installed =
    (KxSetCSVSmilesConversions({&CsvSmilesToMol, &KxMolToCsvSmiles}), true);

}  // namespace

bool KxSmilesToMol(KxMolBase& mol, const std::string& text) { return SmilesToMol(mol, text, false); }

bool KxReadMoleculeByFormat(kxmolistream& in, KxMolBase& mol) {
  const unsigned int format = in.GetFormat();
  const unsigned int f = in.GetFlavor(format);
  if (format < KxFormat::MAXFORMAT && g_reader_overrides[format]) return g_reader_overrides[format](in, mol, f);
  switch (format) {
    case KxFormat::UNDEFINED:
      KxErrorHandler::Warning(KxGlobalErrorHandler, "Input molecule format not correctly defined.");
      return false;
    case KxFormat::SMI:
    case KxFormat::USM:
    case KxFormat::ISM:
    case KxFormat::CAN:
      return KxReadSmilesLine(in, mol, f);
    case KxFormat::MDL:
    case KxFormat::SDF:
    case KxFormat::RDF:
      return KxMDLReadMolfile(in, mol);
    case KxFormat::PDB:
      if (!KxReadPDBFile(in, mol, f & 0xFF)) return false;
      RunStructureSteps(mol, f, f, kPDBSteps, false,
                        (f & KxIFlavor::PDB::FormalCharges) ? KxTakeStatedNeutralAtoms(mol) : std::vector<uint8_t>{});
      KxClearStatedOxideAnionMarks(mol);
      if (f & 0x2000) KxPerceiveSecondaryStructure(mol, true);
      return true;
    case KxFormat::MOL2:
      return KxReadMOL2File(in, mol, (f & 1) != 0);
    case KxFormat::MOL2H:
      return KxReadMOL2File(in, mol, true);
    case KxFormat::XYZ:
      if (!KxReadXYZFile(in, mol)) return false;
      if (ListsHydrogens(mol))
        RunStructureSteps(mol, f, f & ~kXYZSteps.hydrogens, kXYZSteps, false, {}, true);
      else
        RunStructureSteps(mol, f, f, kXYZSteps);
      return true;
    case KxFormat::FASTA:
      return KxReadFASTAFile(in, mol, (f & 1) != 0, ((f >> 1) & 1) != 0);
    case KxFormat::KXB:
    case KxFormat::KXZ:
      return ReadBinaryRecord(in, mol);
    case KxFormat::MMOD:
      if (!KxReadMMODFile(in, mol)) return false;
      if (f & 0x80) KxMergeAdjacentCarbanions(mol);
      return true;
    case KxFormat::CDX:
      if (!KxReadCDXFile(in, mol, f)) return false;
      if (f & 0x4000) KxFindRingAtomsAndBonds(mol);
      return true;
    case KxFormat::SKC:
      return KxReadSKCFile(in, mol);
    case KxFormat::INCHI:
      return KxReadInChILine(in, mol);
    case KxFormat::CSV:
      return KxReadCSVFile(in, mol, f);
    case KxFormat::JSON:
      if (!KxReadJSONFile(in, mol)) return false;
      KxFindRingAtomsAndBonds(mol);
      KxAssignAromaticFlags(mol, 2, true, 0, false);
      KxPerceiveChirality(mol, false);
      return true;
    case KxFormat::CIF:
    case KxFormat::MMCIF: {
      const bool ok = KxReadCIFFile(in, mol, f);
      RunCIFSteps(in, mol, f);
      return ok;
    }
    case KxFormat::CXSMILES:
      return KxReadCXSmilesLine(in, mol, f);
    default:
      KxErrorHandler::Warning(KxGlobalErrorHandler, "File format not supported for reading.");
      return false;
  }
}

bool KxReadMolecule(kxmolistream& in, KxMolBase& mol) {
  const unsigned int format = in.GetFormat();
  const bool acceptEmpty = IsMDLFamily(format) && (in.GetFlavor(format) & 0x4) != 0;
  if (in.NumPending() != 0) {
    std::unique_ptr<KxMolBase> pending(in.PopPending());
    mol.CopyFrom(*pending);
    // A later model of an mmCIF block takes the steps the first took (it
    // was read without them, and lost every bond but the block's own).
    if (format == KxFormat::CIF || format == KxFormat::MMCIF) {
      RunCIFSteps(in, mol, in.GetFlavor(format));
      KxApplyFlavorPerception(mol, KxMolStreamGetFlavor(in, format), 2, true, 0, false);
    }
    return true;
  }
  for (;;) {
    mol.Clear();
    const ReadPosition before(in);
    in.TakeRecordDamaged();
    // A failure at the end of the input is silent only where no record was
    // started: a cut or damaged last record is reported like any other.
    const bool started = RecordAhead(in);
    const bool ok = KxReadMoleculeByFormat(in, mol);
    const bool hasData = KxMolIStreamHasData(in);
    const bool damaged = in.TakeRecordDamaged() || started;
    // A FASTA title line with no sequence reads as an empty molecule, which
    // would otherwise be passed over like a blank line, without a word.
    const bool emptyRecord = ok && format == KxFormat::FASTA && !mol.IsValid();
    if ((!ok && (hasData || mol.IsValid() || damaged)) || emptyRecord) {
      if (!in.GetFailedRun().last_quiet) WarnRecordFailed(mol, format);
      in.IncrementErrorCount();
    }
    if (ok && !acceptEmpty && !mol.IsValid() && IsMDLFamily(format)) WarnEmptyRecordSkipped(mol, format, before.offset);
    if (!hasData || format == KxFormat::UNDEFINED) {
      if (!ok) {
        mol.Clear();
        return false;
      }
      break;
    }
    if (ok && (acceptEmpty || mol.IsValid())) break;
    // A record that consumed nothing would be met again and again.
    if (ReadPosition(in) == before) {
      mol.Clear();
      return false;
    }
  }
  if (format != KxFormat::KXB) KxApplyFlavorPerception(mol, KxMolStreamGetFlavor(in, format), 2, true, 0, false);
  return acceptEmpty || mol.IsValid();
}

bool KxReadWouldEndQuietly(kxmolistream& in) {
  // The PDB reader gives up on its first line read, before any step or
  // warning; at the end of the input the loop above then returns false
  // silently. Other readers keep per-stream state or may accept an empty
  // record there, and are not second-guessed.
  const unsigned int format = in.GetFormat();
  if (format != KxFormat::PDB || g_reader_overrides[format]) return false;
  return in.NumPending() == 0 && in.CarriedLeft() == 0 && !in.Failed() && !in.HasBytes();
}

void KxCopyActiveConformer(KxMolBase& target, const KxMCMolBase& source) {
  target.CopyFrom(source);
  const KxConfBase* conf = source.GetActive();
  if (!conf) return;
  const uint32_t titleTag = KxConfTitleTag();
  const bool hadTitleItem = target.HasData(titleTag);
  target.AppendData(*conf);
  if (!hadTitleItem && target.HasData(titleTag)) {
    const std::string title = target.GetData<std::string>(titleTag);
    target.DeleteData(titleTag);
    target.SetTitle(title);
  }
}

bool KxReadMoleculePtr(kxmolistream& in, KxGraphMol& holder) { return KxReadMolecule(in, holder.Get()); }

bool KxReadIntoActiveConf(kxmolistream& in, KxMCMolBase& mol) {
  if (in.NumPending() != 0) {
    std::unique_ptr<KxMolBase> pending(in.PopPending());
    if (static_cast<const KxMolBase*>(&mol) != pending.get()) mol.CopyFrom(*pending);
    if (KxConfBase* conf = mol.GetActive()) {
      KxClearPDBData(*conf);
      KxClearCIFBlock(*conf);
    }
    return true;
  }
  KxConfBase* conf = mol.GetActive();
  if (!conf) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "No active conformer found for KxMCMolBase passed to KxReadMolecule!");
    return false;
  }
  const bool ok = KxReadMolecule(in, static_cast<KxMolBase&>(*conf));
  KxMoveConfTagDataToMol(mol);
  mol.SetTitle(conf->GetTitle());
  return ok;
}

bool KxReadMolecule(kxmolistream& in, KxMCMolBase& mol) {
  mol.Clear();
  const unsigned int format = in.GetFormat();
  if (format >= KxFormat::MAXFORMAT) return FailInvalidMCFormat(format);
  switch (format) {
    case KxFormat::SMI:
    case KxFormat::USM:
    case KxFormat::ISM:
    case KxFormat::CAN:
    case KxFormat::FASTA:
    case KxFormat::CDX:
    case KxFormat::SKC:
    case KxFormat::INCHI:
    case KxFormat::CXSMILES:
      return KxReadIntoActiveConf(in, mol);
    case KxFormat::MDL:
    case KxFormat::PDB:
    case KxFormat::MOL2:
    case KxFormat::MOL2H:
    case KxFormat::SDF:
    case KxFormat::XYZ:
    case KxFormat::MMOD:
    case KxFormat::RDF:
    case KxFormat::CSV:
      if (!in.GetConfTest().GathersRecords()) return KxReadIntoActiveConf(in, mol);
      return GatherConformers(in, mol);
    case KxFormat::KXB:
    case KxFormat::KXZ: {
      if (in.NumPending() != 0) return GatherConformers(in, mol);
      char name[1024];
      if (in.FramingLost() || !KxSystem::KxBPeekTag(in.GetStream(), name)) return false;
      if (std::strcmp(name, "KxMolBase") == 0) {
        if (!in.GetConfTest().GathersRecords()) return KxReadIntoActiveConf(in, mol);
        return GatherConformers(in, mol);
      }
      KxSystem::KxBinaryIOHandler& handler = *in.GetBinaryIOHandler();
      KxBReturn code;
      for (;;) {
        const ReadPosition before(in);
        const int64_t start = in.LineOffset();
        const bool quiet = KxRecordQuiet(in);
        bool foreign = false;
        {
          std::optional<KxSystem::KxErrorLevelScope> mute;
          if (quiet) mute.emplace(KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
          const KxForeignRecords run = KxPassForeignRecords(in);
          const int id = in.GetStream().peek();
          if (run.count != 0) {
            KxWarnForeignRecords(run);
            foreign = true;
            code = KxSystem::KxBTypeCheckFailed;
          } else if (id < 0 || in.FramingLost()) {
            return false;  // nothing but containers was left
          } else {
            code = ReadFramed(in, [&] { return KxBinaryReadMCMolNoThrow(in.GetStream(), mol, handler); });
            foreign = code == KxSystem::KxBSuccess && !mol.IsValid() && ForeignRecordRead(in, id, start);
          }
          // A tag was there to read, so a failure lost a record, the last
          // one of the input too.
          if (code != KxSystem::KxBSuccess && !foreign)
            KxErrorHandler::Warning(KxGlobalErrorHandler,
                                    "Error reading multi-conformer mol \"%s\" from %s.\nReturn value was \"%s\"",
                                    mol.GetTitle(), KxFormatName(format), KxSystem::KxBReturnString(code));
        }
        const bool molecule = code == KxSystem::KxBSuccess && mol.IsValid();
        if (foreign || code != KxSystem::KxBSuccess) in.IncrementErrorCount();
        if (foreign || code != KxSystem::KxBSuccess || molecule) KxRecordRead(in, start, quiet, molecule);
        const bool hasData = KxMolIStreamHasData(in);
        if (!hasData || molecule) break;
        if (ReadPosition(in) == before) break;
        mol.Clear();
      }
      return code == KxSystem::KxBSuccess && mol.IsValid();
    }
    case KxFormat::JSON:
      return KxReadJSONMCMolFile(in, mol);
    case KxFormat::CIF:
    case KxFormat::MMCIF:
      return GatherConformers(in, mol);
    default:
      return FailInvalidMCFormat(format);
  }
}

}  // namespace KxChem
