/*
 * Serializes one molecule as a binary CDX document, built fully in a string and then written to
 * the output stream in a single call. KxWriteCDXFile writes the fixed header and document
 * properties, opens a page, and calls WriteCDXFragment. WriteCDXFragment works on a
 * single-precision copy of the molecule. It writes every atom as a node and records each node's
 * object id by atom index, then writes every bond as an object that points at those ids. CDXWriter
 * emits little-endian integers and hands out object ids from one rising counter, so nodes must
 * come before bonds and every BeginObject needs a matching EndObject.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/formats/cdx/cdx.h"
#include "chem/formats/mdl/mdl_valence.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/molecule/geometry.h"
#include "chem/molecule/mc_mol.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

// Scale factors from angstroms to file units, used for 2D and 3D coordinates respectively.
constexpr double kAngstromToPointUnit = 1276675.3562995454;
constexpr double k3DUnitsPerAngstrom = 65536.0;

// A coordinate in file units, truncated towards zero; values beyond the
// 32-bit range are held at its ends (and NaN becomes 0) instead of wrapping.
int32_t ToFileUnits(double v) {
  if (!(v == v)) return 0;
  // The range checks come before the cast because converting an out-of-range double to int32_t is
  // undefined behaviour.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The document is built in memory and handed to the stream in one write.
class CDXWriter {
 public:
  explicit CDXWriter(std::string& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out_.append(b, 2);
  }
  void U32(uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out_.append(b, 4);
  }
  void Bytes(const void* p, size_t n) { out_.append(static_cast<const char*>(p), n); }

  // Ids start at 0 and rise by one per object. The page gets id 0, the fragment 1 and the first
  // node 2.
  void BeginObject(uint16_t tag) {
    U16(tag);
    U32(id_++);
  }
  void EndObject() { U16(0); }
  // Lengths below 0xFFFF take two bytes. Anything larger, 0xFFFF included, is written as the
  // 0xFFFF marker followed by a 32-bit length, so 70000 becomes FF FF then 70000.
  void PropertyLength(uint64_t length) {
    if (length < 0xFFFF) {
      U16(static_cast<uint16_t>(length));
    } else {
      U16(0xFFFF);
      U32(static_cast<uint32_t>(length));
    }
  }
  void PropertyHeader(uint16_t tag, uint64_t length) {
    U16(tag);
    PropertyLength(length);
  }
  // A CDX string without style runs; an empty text is the empty string.
  void PropertyString(uint16_t tag, const std::string& text) {
    // The two extra bytes are the zero style-run count written before the text, so a six-character
    // title has length 8.
    PropertyHeader(tag, text.size() + 2);
    U16(0);
    Bytes(text.data(), text.size());
  }
  // This is the id the next BeginObject will assign, so reading it just before BeginObject gives
  // that object's id.
  uint32_t NextId() const { return id_; }

 private:
  std::string& out_;
  uint32_t id_ = 0;
};

uint16_t OrderBits(const KxBondBase& bond) {
  switch (bond.GetOrder()) {
    // Aromatic single and double bonds get their own bits. Triple and higher orders ignore
    // aromaticity, and any order outside 1 to 6 is written as single.
    case 1: return bond.IsAromatic() ? 0x0080 : 0x0001;
    case 2: return bond.IsAromatic() ? 0x0100 : 0x0002;
    case 3: return 0x0004;
    case 4: return 0x0008;
    case 5: return 0x0010;
    case 6: return 0x0020;
    default: return 0x0001;
  }
}

// The stated hydrogen count to write, or -1 for none.
int HydrogensToWrite(const KxAtomBase& atom) {
  // The tag id is looked up once, on the first call.
  static const uint32_t tag = KxSystem::KxGetTagId("CDXAtomNumHydrogens");
  if (atom.HasData(tag)) {
    const unsigned short* stated = KxSystem::KxFindDataValue<unsigned short>(atom, tag);
    if (!stated) {
      KxSystem::KxReportDataTypeMismatch();
      // Data of the wrong type yields an explicit count of zero, not "none".
      return 0;
    }
    return *stated;
  }
  // A count that differs from the valence model is always written, so that
  // radicals and unusual counts survive a read.
  const unsigned n = atom.GetImplicitHCount();
  const bool unchargedCarbon = atom.GetAtomicNum() == 6 && atom.GetFormalCharge() == 0;
  const bool asModel = static_cast<uint16_t>(n) == static_cast<uint16_t>(KxMDLImplicitHCount(atom));
  // A count that matches the model is omitted unless the atom is aromatic, nonzero and not
  // uncharged carbon. An aromatic nitrogen with one hydrogen therefore writes 1, while a chain
  // nitrogen with a matching count writes nothing.
  if (asModel && (!atom.IsAromatic() || n == 0 || unchargedCarbon)) return -1;
  return static_cast<int>(static_cast<uint16_t>(n));
}

void WriteFlag(CDXWriter& w, const KxBase& object, const char* name, uint16_t tag) {
  if (!KxGetBoolDataByName(object, name)) return;
  w.PropertyHeader(tag, 1);
  w.U8(1);
}

void WriteCDXNode(CDXWriter& w, const KxMolBase& mol, const KxAtomBase& atom, std::vector<uint32_t>& nodeIds,
                  bool twoD, bool& nonFinite) {
  // Atoms whose index lies past the table keep id 0, so bonds to them point at 0.
  if (atom.GetIdx() < nodeIds.size()) nodeIds[atom.GetIdx()] = w.NextId();
  w.BeginObject(0x8004);
  double xyz[3];
  mol.GetCoords(&atom, xyz);
  for (double& c : xyz) c = KxFiniteCoordinate(c, nonFinite);
  if (twoD) {
    w.PropertyHeader(0x0200, 8);
    // The 2D point is stored Y first, then X.
    w.U32(static_cast<uint32_t>(ToFileUnits(xyz[1] * kAngstromToPointUnit)));
    w.U32(static_cast<uint32_t>(ToFileUnits(xyz[0] * kAngstromToPointUnit)));
  } else {
    w.PropertyHeader(0x0201, 12);
    for (const double v : xyz) w.U32(static_cast<uint32_t>(ToFileUnits(v * k3DUnitsPerAngstrom)));
  }
  // A node with no element property stands for carbon.
  if (atom.GetAtomicNum() != 6) {
    w.PropertyHeader(0x0402, 2);
    w.U16(static_cast<uint16_t>(atom.GetAtomicNum()));
  }
  if (atom.GetFormalCharge() != 0) {
    w.PropertyHeader(0x0421, 1);
    // Negative charges wrap through the byte cast, so -1 is written as 0xFF.
    w.U8(static_cast<uint8_t>(atom.GetFormalCharge()));
  }
  if (atom.GetIsotope() != 0) {
    w.PropertyHeader(0x0420, 2);
    w.U16(static_cast<uint16_t>(atom.GetIsotope()));
  }
  if (const int h = HydrogensToWrite(atom); h >= 0) {
    w.PropertyHeader(0x042B, 2);
    w.U16(static_cast<uint16_t>(h));
  }
  if (atom.HasData("CDX Atom Number"))
    w.PropertyString(0x0439, KxSystem::KxGetStringDataByName(atom, "CDX Atom Number"));
  WriteFlag(w, atom, "CDX Show Query", 0x043A);
  WriteFlag(w, atom, "CDX Show Stereo", 0x043B);
  WriteFlag(w, atom, "CDX Show Atom Number", 0x043C);
  w.EndObject();
}

void WriteCDXBond(CDXWriter& w, const KxBondBase& bond, const std::vector<uint32_t>& nodeIds) {
  w.BeginObject(0x8005);
  // Indices outside the table map to id 0.
  const auto nodeId = [&](unsigned idx) { return idx < nodeIds.size() ? nodeIds[idx] : 0u; };
  w.PropertyHeader(0x0604, 4);
  w.U32(nodeId(bond.GetBgnIdx()));
  w.PropertyHeader(0x0605, 4);
  w.U32(nodeId(bond.GetEndIdx()));
  w.PropertyHeader(0x0600, 2);
  w.U16(OrderBits(bond));
  // A value of -1 means no display property is written.
  int display = -1;
  if (bond.HasData(KxBondMarkTag)) {
    const unsigned mark = KxGetBondMark(bond);
    display = mark == KxBondMark::Hash ? 3 : mark == KxBondMark::Wedge ? 6 : 0;
    // An either double bond is drawn wavy, which reads back as either; a
    // plain line would read back with cis/trans stereo from the drawing.
    if (mark == KxBondMark::DoubleEither && bond.GetOrder() == 2) display = 8;
  } else if (bond.GetOrder() == 2 && bond.IsChiral() && !bond.HasStereoSpecified(KxBondStereoTag)) {
    display = 8;
  }
  if (display >= 0) {
    w.PropertyHeader(0x0601, 2);
    w.U16(static_cast<uint16_t>(display));
  }
  WriteFlag(w, bond, "CDX Show Query", 0x060C);
  WriteFlag(w, bond, "CDX Show Stereo", 0x060D);
  w.EndObject();
}

// A drawing made without marks (a fresh 2D layout, say) would lose its atom
// stereo: the document states stereocentres only through wedges and hashes.
bool NeedsMarks(const KxMolBase& mol) {
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const unsigned mark = KxGetBondMark(it->Current());
      // Any existing wedge or hash means the drawing already carries marks, and no atoms are
      // checked.
      if (mark == KxBondMark::Hash || mark == KxBondMark::Wedge) return false;
    }
  }
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next())
    if (it->Current().HasStereoSpecified(KxAtomStereoTag)) return true;
  return false;
}

void WriteCDXFragment(CDXWriter& w, const KxMolBase& mol) {
  w.BeginObject(0x8003);
  // Mirroring works on a single-precision copy, never on the molecule given.
  const std::unique_ptr<KxMCMolBase> copy(KxNewMCMolOfPrecision(mol, 1));
  const bool twoD = copy->GetDimension() == 2;
  // Marks are perceived from the copy's coordinates before its Y axis is flipped.
  if (twoD && NeedsMarks(*copy)) KxMDLPerceiveBondStereo(*copy);
  if (twoD) FlipCDXYCoordinates(*copy);
  // Zero-filled, so atoms never written map to id 0.
  std::vector<uint32_t> nodeIds(copy->GetMaxAtomIdx(), 0);
  {
    // The flag is shared by all nodes, so at most one warning is issued per fragment, and it names
    // the molecule given rather than the copy.
    bool nonFinite = false;
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(copy->GetAtoms());
    for (; it->IsValid(); it->Next()) WriteCDXNode(w, *copy, it->Current(), nodeIds, twoD, nonFinite);
    if (nonFinite) KxWarnNonFiniteCoordinates(mol);
  }
  const std::unique_ptr<KxIterBase<KxBondBase>> it(copy->GetBonds());
  // Bonds follow all nodes so that nodeIds is complete when bonds look up their ends.
  for (; it->IsValid(); it->Next()) WriteCDXBond(w, it->Current(), nodeIds);
  w.EndObject();
}

}  // namespace

bool KxGetBoolDataByName(const KxBase& object, const char* name) {
  const uint32_t tag = KxSystem::KxGetTagId(name);
  // Absent data reads as false.
  if (!object.HasData(tag)) return false;
  const bool* value = KxSystem::KxFindDataValue<bool>(object, tag);
  if (!value) return KxSystem::KxReportDataTypeMismatch();
  return *value;
}

bool KxWriteCDXFile(kxmolostream& out, KxMolBase& mol) {
  // An empty molecule is refused with a warning rather than written as an empty document.
  if (mol.NumAtoms() == 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "KxWriteCDXFile: molecule not written because noatoms were found");
    return false;
  }
  std::string doc;
  // About 50 bytes per node and 40 per bond.
  doc.reserve(64 + 64 * static_cast<size_t>(mol.NumAtoms()) + 48 * static_cast<size_t>(mol.NumBonds()));
  CDXWriter w(doc);
  // A fixed 12-byte signature followed by 16 zero bytes forms the header.
  w.Bytes("VjCD0100\x04\x03\x02\x01", 12);
  for (int i = 0; i < 16; ++i) w.U8(0);
  w.PropertyString(0x0003, "KxChem");
  const char* title = mol.GetTitle();
  if (title && *title) w.PropertyString(0x0008, title);
  w.PropertyHeader(0x0805, 4);
  w.U32(0x001E0000);
  // The document object has no opening tag or id of its own, yet it is closed like the page.
  w.BeginObject(0x8001);
  WriteCDXFragment(w, mol);
  w.EndObject();  // page
  w.EndObject();  // document

  KxPlatform::kxostream& bytes = out.GetStream();
  // The start position plus the bytes last written gives the failing offset. Starting at 100 with
  // 40 bytes written reports 140.
  const int64_t at = static_cast<int64_t>(bytes.tell());
  // Both a short write and a bad stream state count as failure.
  if (bytes.write(doc) != doc.size() || !out.IsGood()) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Error: %s failed at position: %d", "WriteData",
                            static_cast<int>(at + static_cast<int64_t>(bytes.LastCount())));
    return false;
  }
  return true;
}

}  // namespace KxChem
