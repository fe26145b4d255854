#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "chem/formats/cdx/cdx.h"
#include "chem/formats/cdx/cdx_internal.h"
#include "chem/formats/mdl/mdl_valence.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/perception/cip.h"
#include "chem/perception/kekule.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "system/tag_registry.h"

namespace KxChem {

using namespace cdx_internal;
using KxPlatform::kxistream;
using KxSystem::KxErrorHandler;
using KxSystem::KxGetTagId;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr double kPointUnitToAngstrom = 7.832844858057797e-7;
constexpr double k3DUnitToAngstrom = 1.0 / 65536.0;
constexpr unsigned kNoStatedHydrogens = 0xFFFFFFFFu;
// Objects nested deeper than this are passed over whole.
constexpr int kMaxNesting = 64;
// The largest document buffer kept for the next read on a thread.
constexpr size_t kKeptDocumentBytes = size_t{1} << 20;

namespace Tag {
constexpr uint16_t Page = 0x8001;
constexpr uint16_t Group = 0x8002;
constexpr uint16_t Fragment = 0x8003;
constexpr uint16_t Node = 0x8004;
constexpr uint16_t Bond = 0x8005;
constexpr uint16_t Text = 0x8006;
constexpr uint16_t Position2D = 0x0200;
constexpr uint16_t Position3D = 0x0201;
constexpr uint16_t NodeType = 0x0400;
constexpr uint16_t Element = 0x0402;
constexpr uint16_t Isotope = 0x0420;
constexpr uint16_t Charge = 0x0421;
constexpr uint16_t NumHydrogens = 0x042B;
constexpr uint16_t HDot = 0x042E;
constexpr uint16_t HDash = 0x042F;
constexpr uint16_t CIPStereo = 0x0437;
constexpr uint16_t AtomNumber = 0x0439;
constexpr uint16_t ShowQuery = 0x043A;
constexpr uint16_t ShowStereo = 0x043B;
constexpr uint16_t ShowAtomNumber = 0x043C;
constexpr uint16_t Order = 0x0600;
constexpr uint16_t Display = 0x0601;
constexpr uint16_t Begin = 0x0604;
constexpr uint16_t End = 0x0605;
constexpr uint16_t BondShowQuery = 0x060C;
constexpr uint16_t BondShowStereo = 0x060D;
}  // namespace Tag

constexpr uint16_t kExternalConnectionPoint = 12;
constexpr uint16_t kElementNode = 1;

uint32_t CIPTag() {
  static const uint32_t tag = KxGetTagId("CDX_CIP_Stereo");
  return tag;
}

// A bond as the document states it. The molecule's bonds are made from
// these once the document is complete, so that a bond can name its nodes
// before they appear and a bond without both ends never exists.
struct BondRecord {
  KxAtomBase* begin = nullptr;
  KxAtomBase* end = nullptr;
  unsigned type = 1;
  unsigned mark = 0;  // "KxBondStereo", 0 for none
  signed char showQuery = -1;
  signed char showStereo = -1;
};

class CDXReader {
 public:
  CDXReader(kxistream& in, KxMolBase& mol, unsigned flavor) : in_(in), mol_(mol), flavor_(flavor) {}

  bool ReadCDX();
  // The document ended at its closing tag (not at the end of its bytes).
  bool Closed() const { return closed_; }

 private:
  bool ReadCDXContainer();
  bool ReadCDXFragment();
  bool ReadCDXNode();
  bool ReadCDXBond();
  bool ReadNested(bool (CDXReader::*read)());
  bool ReadTag(uint16_t& tag) { return ReadU16(in_, tag); }
  bool ReadId(uint32_t& id) { return ReadU32(in_, id); }
  // A fixed-width value of a property of `length` bytes: `width` bytes into
  // `value` and the rest of the property skipped. A property shorter than its
  // width is skipped whole and gives `present` false.
  bool ReadFixed(uint32_t length, void* value, size_t width, bool& present);
  // A property's length after its tag, checked against the value its tag
  // holds (see FitsValue).
  bool ReadLength(uint16_t tag, uint32_t& length);
  bool LengthFits(uint16_t tag, uint32_t length);
  bool ReadByteFlag(uint32_t length, KxBase& object, const char* name);
  KxAtomBase* AtomForBondEnd(uint32_t id);
  KxAtomBase* NewAtom(unsigned atomicNum);
  void Finish();
  void MakeBonds();
  void JoinAbbreviations();
  bool InDroppedExpansion(KxAtomBase* atom);

  kxistream& in_;
  KxMolBase& mol_;
  unsigned flavor_;
  bool closed_ = false;
  std::map<uint32_t, KxAtomBase*> atomsById_;
  std::map<uint32_t, size_t> bondsById_;
  std::vector<BondRecord> bonds_;
  std::vector<KxAtomBase*> nodeStack_;
  std::map<KxAtomBase*, KxAtomBase*> connectionPoints_;
  std::unordered_set<const KxAtomBase*> ownCoords_;
  std::unordered_map<const KxAtomBase*, KxAtomBase*> firstNbr_;
  // Atoms made while an abbreviation was being expanded, with the innermost
  // abbreviation atom; the abbreviations expanded; and how many outer bonds
  // each expansion atom took over from a connection point.
  std::unordered_map<const KxAtomBase*, KxAtomBase*> expansionOf_;
  std::unordered_set<const KxAtomBase*> expanded_;
  std::unordered_map<KxAtomBase*, unsigned> joined_;
  unsigned dimension_ = 0;
  int nesting_ = 0;
};

// The width of the value of a property that this reader takes as a number
// or point, in whatever object it stands (a property tag means the same
// everywhere); 0 for the others.
size_t ValueWidth(uint16_t tag) {
  switch (tag) {
    case Tag::Position2D:
      return 8;
    case Tag::Position3D:
      return 12;
    case Tag::Begin:
    case Tag::End:
      return 4;
    case Tag::NodeType:
    case Tag::Element:
    case Tag::Isotope:
    case Tag::NumHydrogens:
    case Tag::Order:
    case Tag::Display:
      return 2;
    case Tag::Charge:
    case Tag::CIPStereo:
    case Tag::ShowQuery:
    case Tag::ShowStereo:
    case Tag::ShowAtomNumber:
    case Tag::BondShowQuery:
    case Tag::BondShowStereo:
      return 1;
    default:
      return 0;
  }
}

// A length that such a value cannot have: shorter than the value, or longer
// than a wider integer of it would take (writers differ in that). Objects
// carry no length of their own, so a property length spoiled by damage, or
// read out of step after bytes were lost, shows here or nowhere: the
// document's items would no longer parse to the lengths they state.
bool FitsValue(uint16_t tag, uint32_t length) {
  const size_t width = ValueWidth(tag);
  return width == 0 || (length >= width && length <= std::max<size_t>(2 * width, width + 4));
}

bool ReadData(kxistream& in, void* buffer, size_t size, size_t count) {
  if (!buffer || size == 0 || count == 0) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "Error: ReadData failed due to 0 valued parameter");
    return false;
  }
  const int64_t at = static_cast<int64_t>(in.tell());
  if (in.read(buffer, size * count) != size * count) return CDXReadFailed(at);
  return true;
}

int16_t LoadI16(const unsigned char* b) { return static_cast<int16_t>(b[0] | (b[1] << 8)); }
int32_t LoadI32(const unsigned char* b) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

KxAtomBase* CDXReader::NewAtom(unsigned atomicNum) {
  KxAtomBase* atom = mol_.NewAtom(atomicNum);
  if (atom && !nodeStack_.empty()) expansionOf_.emplace(atom, nodeStack_.back());
  return atom;
}

bool CDXReader::LengthFits(uint16_t tag, uint32_t length) {
  if (FitsValue(tag, length)) return true;
  KxErrorHandler::Warning(KxGlobalErrorHandler,
                          "CDX property 0x%04x before position %lld is %u bytes long, not that of its value: the "
                          "document is damaged",
                          static_cast<unsigned>(tag), static_cast<long long>(in_.tell()),
                          static_cast<unsigned>(length));
  return false;
}

bool CDXReader::ReadLength(uint16_t tag, uint32_t& length) {
  return ReadPropertyLength(in_, length) && LengthFits(tag, length);
}

bool CDXReader::ReadFixed(uint32_t length, void* value, size_t width, bool& present) {
  present = false;
  if (length < width) return in_.skip(length);
  if (!ReadData(in_, value, width, 1)) return false;
  present = true;
  return in_.skip(length - width);
}

bool CDXReader::ReadByteFlag(uint32_t length, KxBase& object, const char* name) {
  unsigned char flag = 0;
  bool present = false;
  if (!ReadFixed(length, &flag, 1, present)) return false;
  if (present) object.SetData<bool>(name, flag != 0);
  return true;
}

// Nested containers, fragments and abbreviation expansions: past the nesting
// limit the object is passed over whole, without recursion.
bool CDXReader::ReadNested(bool (CDXReader::*read)()) {
  if (nesting_ >= kMaxNesting) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "CDX objects nested deeper than %d levels are skipped", kMaxNesting);
    return SkipCDXObject(in_);
  }
  ++nesting_;
  const bool ok = (this->*read)();
  --nesting_;
  return ok;
}

bool CDXReader::ReadCDXContainer() {
  uint32_t id = 0;
  if (!ReadId(id)) return false;
  for (;;) {
    uint16_t tag = 0;
    if (!ReadTag(tag)) return false;
    if (tag == 0) return true;
    bool ok = true;
    if (tag == kCDXDocumentTag || tag == Tag::Page || tag == Tag::Group) {
      ok = ReadNested(&CDXReader::ReadCDXContainer);
    } else if (tag == Tag::Fragment) {
      ok = ReadNested(&CDXReader::ReadCDXFragment);
    } else if (tag & 0x8000) {
      ok = SkipCDXObject(in_);
    } else {
      uint32_t length = 0;
      ok = ReadLength(tag, length) && in_.skip(length);
    }
    if (!ok) return false;
  }
}

bool CDXReader::ReadCDXFragment() {
  uint32_t id = 0;
  if (!ReadId(id)) return false;
  for (;;) {
    uint16_t tag = 0;
    if (!ReadTag(tag)) return false;
    if (tag == 0) return true;
    bool ok = true;
    if (tag == Tag::Node) {
      ok = ReadCDXNode();
    } else if (tag == Tag::Bond) {
      ok = ReadCDXBond();
    } else if (tag & 0x8000) {
      ok = SkipCDXObject(in_);
    } else {
      uint32_t length = 0;
      ok = ReadLength(tag, length) && in_.skip(length);
    }
    if (!ok) return false;
  }
}

bool CDXReader::ReadCDXNode() {
  uint32_t id = 0;
  if (!ReadId(id)) return false;
  KxAtomBase* atom = nullptr;
  if (const auto found = atomsById_.find(id); found != atomsById_.end()) {
    atom = found->second;
  } else {
    atom = NewAtom(6u);
    if (!atom) return false;
    atomsById_.emplace(id, atom);
    atom->SetIntType(kNoStatedHydrogens);
    if (!nodeStack_.empty()) {
      double xyz[3];
      mol_.GetCoords(nodeStack_.back(), xyz);
      mol_.SetCoords(atom, xyz);
    }
  }

  for (;;) {
    uint16_t tag = 0;
    if (!ReadTag(tag)) return false;
    if (tag == 0) return true;
    if (tag & 0x8000) {
      bool ok = true;
      if (tag == Tag::Fragment) {
        // The expansion of an abbreviation.
        const bool expand = (flavor_ & KxCDXExpandAbbreviations) != 0;
        if (expand) {
          nodeStack_.push_back(atom);
          expanded_.insert(atom);
        }
        ok = ReadNested(&CDXReader::ReadCDXFragment);
        if (expand) nodeStack_.pop_back();
      } else if (tag == Tag::Text) {
        ok = ReadNested(&CDXReader::ReadCDXFragment);
      } else {
        ok = SkipCDXObject(in_);
      }
      if (!ok) return false;
      continue;
    }

    uint32_t length = 0;
    if (!ReadLength(tag, length)) return false;
    unsigned char v[12];
    bool present = false;
    bool ok = true;
    switch (tag) {
      case Tag::Position2D:
        if (ownCoords_.count(atom)) {
          ok = in_.skip(length);
          break;
        }
        ok = ReadFixed(length, v, 8, present);
        if (ok && present) {
          const double xyz[3] = {LoadI32(v + 4) * kPointUnitToAngstrom, LoadI32(v) * kPointUnitToAngstrom, 0.0};
          mol_.SetCoords(atom, xyz);
          ownCoords_.insert(atom);
          if (dimension_ == 0) dimension_ = 2;
        }
        break;
      case Tag::Position3D:
        if (ownCoords_.count(atom)) {
          ok = in_.skip(length);
          break;
        }
        ok = ReadFixed(length, v, 12, present);
        if (ok && present) {
          const double xyz[3] = {LoadI32(v) * k3DUnitToAngstrom, LoadI32(v + 4) * k3DUnitToAngstrom,
                                 LoadI32(v + 8) * k3DUnitToAngstrom};
          mol_.SetCoords(atom, xyz);
          ownCoords_.insert(atom);
          dimension_ = 3;
        }
        break;
      case Tag::NodeType:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present) {
          const int16_t type = LoadI16(v);
          if (type == kExternalConnectionPoint && !nodeStack_.empty()) connectionPoints_[nodeStack_.back()] = atom;
          if (type != kElementNode) atom->SetAtomicNum(0);
        }
        break;
      case Tag::Element:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present && LoadI16(v) >= 0) atom->SetAtomicNum(static_cast<unsigned>(LoadI16(v)));
        break;
      case Tag::Isotope:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present && LoadI16(v) >= 0) atom->SetIsotope(static_cast<unsigned>(LoadI16(v)));
        break;
      case Tag::Charge:
        ok = ReadFixed(length, v, 1, present);
        if (ok && present) atom->SetFormalCharge(static_cast<signed char>(v[0]));
        break;
      case Tag::NumHydrogens:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present) {
          const unsigned short n = static_cast<unsigned short>(v[0] | (v[1] << 8));
          if (n != 0) {
            atom->SetImplicitHCount(n);
            atom->SetData<unsigned short>("CDXAtomNumHydrogens", n);
          }
          atom->SetIntType(n);
        }
        break;
      case Tag::HDot:
      case Tag::HDash: {
        ok = in_.skip(length);
        KxAtomBase* h = NewAtom(1u);
        if (!h) return false;
        BondRecord bond;
        bond.begin = atom;
        bond.end = h;
        bond.mark = tag == Tag::HDot ? KxBondMark::Wedge : KxBondMark::Hash;
        bonds_.push_back(bond);
        firstNbr_.try_emplace(atom, h);
        firstNbr_.try_emplace(h, atom);
        break;
      }
      case Tag::CIPStereo:
        ok = ReadFixed(length, v, 1, present);
        if (ok && present && (v[0] == 2 || v[0] == 3)) atom->SetData<unsigned>(CIPTag(), v[0] == 2 ? 2u : 1u);
        break;
      case Tag::AtomNumber: {
        std::string text;
        ok = ReadCDXPropertyString(in_, length, text);
        if (ok) KxSystem::KxSetStringDataByName(*atom, "CDX Atom Number", text);
        break;
      }
      case Tag::ShowQuery:
        ok = ReadByteFlag(length, *atom, "CDX Show Query");
        break;
      case Tag::ShowStereo:
        ok = ReadByteFlag(length, *atom, "CDX Show Stereo");
        break;
      case Tag::ShowAtomNumber:
        ok = ReadByteFlag(length, *atom, "CDX Show Atom Number");
        break;
      default:
        // The element list (0x0403) and geometry (0x0430) are read past by
        // their lengths too, so an empty list is simply empty.
        ok = in_.skip(length);
        break;
    }
    if (!ok) return false;
  }
}

KxAtomBase* CDXReader::AtomForBondEnd(uint32_t id) {
  const auto found = atomsById_.find(id);
  if (found == atomsById_.end()) {
    KxAtomBase* atom = NewAtom(6u);
    if (atom) atomsById_.emplace(id, atom);
    return atom;
  }
  const auto cp = connectionPoints_.find(found->second);
  if (cp == connectionPoints_.end()) return found->second;
  const auto nbr = firstNbr_.find(cp->second);
  if (nbr == firstNbr_.end()) return nullptr;
  ++joined_[nbr->second];
  return nbr->second;
}

bool CDXReader::ReadCDXBond() {
  uint32_t id = 0;
  if (!ReadId(id)) return false;
  size_t index = bonds_.size();
  if (const auto found = bondsById_.find(id); found != bondsById_.end()) {
    index = found->second;
  } else {
    bonds_.emplace_back();
    bondsById_.emplace(id, index);
  }
  int display = 0;
  for (;;) {
    uint16_t tag = 0;
    if (!ReadTag(tag)) return false;
    if (tag == 0) break;
    if (tag & 0x8000) {
      if (!SkipCDXObject(in_)) return false;
      continue;
    }
    uint32_t length = 0;
    // A bond whose last length is missing ends there.
    if (!ReadPropertyLength(in_, length)) break;
    if (!LengthFits(tag, length)) return false;
    unsigned char v[4];
    bool present = false;
    bool ok = true;
    BondRecord& bond = bonds_[index];
    switch (tag) {
      case Tag::Order:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present) {
          const unsigned bits = static_cast<unsigned>(v[0] | (v[1] << 8));
          bond.type = (bits & 0x0180)  ? 5
                      : (bits & 0x0008) ? 4
                      : (bits & 0x0004) ? 3
                      : (bits & 0x0002) ? 2
                                        : 1;
        }
        break;
      case Tag::Display:
        ok = ReadFixed(length, v, 2, present);
        if (ok && present) display = LoadI16(v);
        break;
      case Tag::Begin:
      case Tag::End:
        ok = ReadFixed(length, v, 4, present);
        if (ok && present) {
          KxAtomBase* atom = AtomForBondEnd(static_cast<uint32_t>(LoadI32(v)));
          (tag == Tag::Begin ? bond.begin : bond.end) = atom;
        }
        break;
      case Tag::BondShowQuery:
      case Tag::BondShowStereo:
        ok = ReadFixed(length, v, 1, present);
        if (ok && present) (tag == Tag::BondShowQuery ? bond.showQuery : bond.showStereo) = v[0] != 0 ? 1 : 0;
        break;
      default:
        ok = in_.skip(length);
        break;
    }
    if (!ok) return false;
  }

  BondRecord& bond = bonds_[index];
  if (!bond.begin || !bond.end) return true;
  switch (display) {
    case 4:
    case 7:
    case 10:
    case 12:
      std::swap(bond.begin, bond.end);
      bond.mark = display == 4 ? KxBondMark::Hash : KxBondMark::Wedge;
      break;
    case 2:
    case 3:
      bond.mark = KxBondMark::Hash;
      break;
    case 6:
    case 9:
    case 11:
      bond.mark = KxBondMark::Wedge;
      break;
    case 8:
      if (bond.type == 2 || bond.type == 5) bond.mark = KxBondMark::DoubleEither;
      break;
    default:
      break;
  }
  firstNbr_.try_emplace(bond.begin, bond.end);
  firstNbr_.try_emplace(bond.end, bond.begin);
  return true;
}

void CDXReader::MakeBonds() {
  std::unordered_set<uint64_t> pairs;
  pairs.reserve(bonds_.size());
  for (const BondRecord& r : bonds_) {
    // A bond to itself or a second bond between the same two atoms would
    // corrupt the graph; the document's first bond stands.
    if (!r.begin || !r.end || r.begin == r.end) continue;
    // Looked up by atom pair, not by scanning an atom's bonds: a drawing
    // with one hub atom must not make this quadratic.
    const uint32_t a = r.begin->GetIdx(), b = r.end->GetIdx();
    if (!pairs.insert((static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b)).second) continue;
    KxBondBase* bond = mol_.NewBond(r.begin, r.end, r.type == 5 ? 1u : r.type);
    if (!bond) continue;
    bond->SetIntType(r.type);
    if (r.mark != 0) bond->SetData<unsigned>(KxBondMarkTag, r.mark);
    if (r.showQuery >= 0) bond->SetData<bool>("CDX Show Query", r.showQuery != 0);
    if (r.showStereo >= 0) bond->SetData<bool>("CDX Show Stereo", r.showStereo != 0);
  }
}

// An expansion atom whose abbreviation, or any abbreviation around it, has
// no connection point: such an expansion cannot be joined to the drawing and
// would only repeat the abbreviation as a loose fragment.
bool CDXReader::InDroppedExpansion(KxAtomBase* atom) {
  for (int guard = 0; guard <= kMaxNesting; ++guard) {
    const auto owner = expansionOf_.find(atom);
    if (owner == expansionOf_.end()) return false;
    if (!connectionPoints_.count(owner->second)) return true;
    atom = owner->second;
  }
  return false;
}

void CDXReader::JoinAbbreviations() {
  if (expanded_.empty()) return;
  // The expansion atom that took over an outer bond stood for the whole
  // abbreviation; the hydrogen count stated for it counted the connection
  // point as a hydrogen, one for each outer bond.
  for (const auto& [atom, bonds] : joined_) {
    if (mol_.IsDeleted(atom)) continue;
    const unsigned stated = atom->GetIntType();
    if (stated == kNoStatedHydrogens || stated == 0) continue;
    const unsigned n = stated > bonds ? stated - bonds : 0;
    atom->SetIntType(n);
    atom->SetImplicitHCount(n);
    if (n != 0) {
      atom->SetData<unsigned short>("CDXAtomNumHydrogens", static_cast<unsigned short>(n));
    } else {
      atom->DeleteData("CDXAtomNumHydrogens");
    }
  }
  std::vector<KxAtomBase*> doomed;
  for (const auto& [abbreviation, point] : connectionPoints_) {
    doomed.push_back(abbreviation);
    doomed.push_back(point);
  }
  for (const auto& entry : expansionOf_) {
    KxAtomBase* atom = const_cast<KxAtomBase*>(entry.first);
    if (InDroppedExpansion(atom)) doomed.push_back(atom);
  }
  if (doomed.empty()) return;
  for (KxAtomBase* atom : doomed)
    if (!mol_.IsDeleted(atom)) mol_.DeleteAtom(atom);
  mol_.Sweep();
}

void CDXReader::Finish() {
  MakeBonds();
  JoinAbbreviations();
  KxKekulize(mol_);
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase& atom = it->Current();
      if (atom.GetIntType() != kNoStatedHydrogens) continue;
      const int n = KxMDLImplicitHCount(atom);
      if (n != 0) atom.SetImplicitHCount(static_cast<unsigned>(n));
    }
  }
  mol_.SetDimension(dimension_);
  KxFindRingAtomsAndBonds(mol_);
  FlipCDXYCoordinates(mol_);
  KxStereoFromWedges(mol_, false);

  std::vector<unsigned char> mask(mol_.GetMaxBondIdx(), 1);
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol_.GetBonds());
    for (; it->IsValid(); it->Next()) {
      const KxBondBase& bond = it->Current();
      if (KxGetBondMark(bond) == KxBondMark::DoubleEither && bond.GetIdx() < mask.size()) mask[bond.GetIdx()] = 0;
    }
  }
  bool anyCIP = false;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase& atom = it->Current();
      if (!atom.HasData(CIPTag())) continue;
      const unsigned label = atom.GetData<unsigned>(CIPTag());
      if (label != 0) {
        anyCIP = true;
        KxSetStereoFromCIP(mol_, atom, label);
      }
      atom.DeleteData(CIPTag());
    }
  }
  if (!anyCIP) Kx3DToBondStereo(mol_, mask.data());
}

bool CDXReader::ReadCDX() {
  if (!ReadCDXHeader(in_)) return false;
  for (;;) {
    uint16_t tag = 0;
    // The end of the input counts as the document's end: a cut file gives
    // what was read.
    if (!ReadTag(tag)) break;
    if (tag == 0) {
      closed_ = true;
      break;
    }
    if (tag == kCDXDocumentTag) {
      uint32_t id = 0;
      if (!ReadId(id)) return false;
    } else if (tag & 0x8000) {
      if (!ReadNested(&CDXReader::ReadCDXContainer)) return false;
    } else {
      uint32_t length = 0;
      if (!ReadLength(tag, length)) return false;
      if (tag == kCDXNameTag) {
        std::string title;
        if (!ReadCDXPropertyString(in_, length, title)) return false;
        mol_.SetTitle(title);
      } else {
        const int64_t at = static_cast<int64_t>(in_.tell());
        if (!in_.skip(length)) {
          KxErrorHandler::Warning(KxGlobalErrorHandler, "Error: ReadCDX failed at position: %d", static_cast<int>(at));
          return false;
        }
      }
    }
  }
  Finish();
  return true;
}

}  // namespace

void FlipCDXYCoordinates(KxMolBase& mol) {
  if (!mol.IsValid() || mol.GetDimension() != 2 || mol.NumAtoms() == 0) return;
  float sum = 0.0f;
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      float xyz[3];
      mol.GetCoords(it->CurrentPtr(), xyz);
      sum += xyz[1];
      atoms.push_back(it->CurrentPtr());
    }
  }
  const float m = 2.0f * sum / static_cast<float>(atoms.size());
  for (KxAtomBase* atom : atoms) {
    float xyz[3];
    mol.GetCoords(atom, xyz);
    xyz[1] = m - xyz[1];
    mol.SetCoords(atom, xyz);
  }
}

namespace {

// One document's bytes, read with the offsets of the input they came from,
// so that the read warnings name input positions.
class DocumentStream : public KxPlatform::kxisstream {
 public:
  DocumentStream(const std::string& doc, size_t start, uint64_t base) : base_(base) {
    if (doc.size() > start) open(doc.data() + start, doc.size() - start, false);
  }
  uint64_t tell() override { return base_ + kxisstream::tell(); }
  uint64_t Used() { return kxisstream::tell(); }

 private:
  uint64_t base_;
};

}  // namespace

bool KxReadCDXFile(kxmolistream& in, KxMolBase& mol, unsigned int flavor) {
  std::string& carried = in.CarriedBytes();
  size_t& carriedFrom = in.CarriedFrom();
  if (in.CarriedLeft() == 0 && !in.HasBytes() && in.NumPending() == 0) return false;
  thread_local std::string doc;
  // The buffer stays on the thread for the next read while it is of a usual
  // document's size; a large document's bytes are let go after its read.
  struct LetGoLarge {
    std::string& bytes;
    ~LetGoLarge() {
      if (bytes.capacity() > kKeptDocumentBytes) std::string().swap(bytes);
    }
  } letGoLarge{doc};
  const int64_t base = in.tell();
  // The document is doc[start, doc.size()).
  const size_t start = std::exchange(carriedFrom, 0);
  const size_t clear =
      CutCDXDocument(in.GetStream(), carried, start, std::exchange(in.CarriedChecked(), 0), doc);
  // Padding after the last document is not a record.
  if (carried.empty() && !in.HasBytes() && IsCDXPadding(doc, start)) return false;
  DocumentStream bytes(doc, start, static_cast<uint64_t>(base));
  CDXReader reader(bytes, mol, flavor);
  const bool read = reader.ReadCDX();
  CDXParsedBytes() += bytes.Used();
  size_t used = start + static_cast<size_t>(bytes.Used());
  while (used < doc.size() && IsCDXPaddingByte(doc[used])) ++used;
  // The rest of the bytes from `from` on are the next read's: the buffer
  // itself is handed on with the offset, so that a run of spoiled headers
  // costs no copying of what follows them.
  const auto handOn = [&](size_t from) {
    if (from >= doc.size()) return false;
    doc += carried;
    carried.swap(doc);
    carriedFrom = from;
    in.CarriedChecked() = clear;
    return true;
  };
  // A document without atoms lost its structure to damage (a cut, a spoiled
  // object tag or length) far more often than it held none: it is reported
  // rather than passed over.
  if (read && mol.NumAtoms() != 0) {
    if (used == doc.size()) return true;
    // Bytes after a whole document that are no document of their own are a
    // record that fails when it is read: they cost the document nothing.
    if (reader.Closed() && handOn(used)) return true;
    // What follows the document's end up to the next header is the next
    // document when it begins with a header spoiled by damage (its first
    // byte changed, too): the damage is that document's, reported when it
    // is read.
    if ((doc[used] == 'V' || FindSpoiledCDXHeader(doc, used) - used <= 1) && handOn(used)) return true;
  }
  // The document is damaged (it ended early, or its objects ran past the
  // next header): all of it fails, up to a spoiled header of a document
  // after it, which is read on its own. The own header's pieces stand in
  // its first bytes.
  constexpr size_t kOwnHeader = 16;
  size_t next = FindSpoiledCDXHeader(doc, start + kOwnHeader);
  // At the end of the input a document may be cut inside its header's
  // first bytes, too few for a piece.
  if (next == std::string::npos && carried.empty() && !in.HasBytes())
    next = CDXHeaderStartAtEnd(doc, start + kOwnHeader);
  handOn(next);
  return false;
}

}  // namespace KxChem
