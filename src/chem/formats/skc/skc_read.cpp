/*
 * Reads an ISIS sketch by walking its records in order and filling the molecule as it goes. Each
 * object record resets the per-object state and may end a graphic that can count as the reaction
 * arrow. Atoms are made when their object opens. Bonds are first kept as BondRecords, because they
 * may name atom places that come later; MakeBonds resolves them only after the last record. After
 * that, implicit hydrogens come from the stored valence or radical type, then bond stereo, and
 * with exactly one arrow the drawing is split into reactants and products.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "chem/formats/mdl/mdl_valence.h"
#include "chem/formats/mdl/mdl_wedges.h"
#include "chem/formats/mdl/stereo_from_wedges.h"
#include "chem/formats/skc/skc.h"
#include "chem/molecule/mc_mol.h"
#include "chem/perception/element_data.h"
#include "chem/perception/rings.h"
#include "chem/perception/stereo_3d.h"
#include "chem/smiles/mol_comments.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"

namespace KxChem {

using KxSystem::KxErrorHandler;
using KxSystem::KxGlobalErrorHandler;

namespace {

constexpr float kDrawingScale = 0.004166667f;

namespace Op {
constexpr int Object = 3;
constexpr int Line = 13;
constexpr int Open = 19;
constexpr int Close = 20;
constexpr int Position = 22;
constexpr int Element = 23;
constexpr int Comment = 25;
constexpr int Charge = 27;
constexpr int Radical = 28;
constexpr int Isotope = 29;
constexpr int Valence = 30;
constexpr int BondAtoms = 39;
constexpr int BondOrder = 40;
constexpr int BondStereo = 41;
constexpr int Head = 56;
constexpr int Kind = 57;
constexpr int Title = 64;
constexpr int MolComment = 65;
constexpr int Dimension = 92;
constexpr int MapIndex = 96;
constexpr int Position3D = 223;
constexpr int Alias = 232;
}  // namespace Op

namespace ObjectType {
constexpr int None = -1;
constexpr int Graphic = 4;
constexpr int Molecule = 12;
constexpr int Arrow = 14;
constexpr int Bond = 32;
constexpr int Atom = 33;
}  // namespace ObjectType

// Scales drawing units and moves them, flipping y. For example x = 240, y = 240 gives about (-5.0,
// 3.0).
void DrawingToMol(float x, float y, float out[2]) {
  out[0] = x * kDrawingScale - 6.0f;
  out[1] = 4.0f - y * kDrawingScale;
}

// A bond as drawn; made in the molecule once both atoms are known.
struct BondRecord {
  KxAtomBase* begin = nullptr;
  KxAtomBase* end = nullptr;
  long beginPlace = -1;  // place of a missing end, -1 when found
  long endPlace = -1;
  // Starts at 1; a BondOrder record replaces it only with 2 or 3.
  unsigned order = 1;
  // The drawn stereo code, copied to the bond's integer type in MakeBonds.
  unsigned stereo = 0;
};

class SKCReader {
 public:
  // bytes_ is the raw stream of in_. Short and Float read through the in_ helpers, so all reads
  // advance one shared position.
  SKCReader(kxmolistream& in, KxMolBase& mol) : in_(in), bytes_(in.GetStream()), mol_(mol) {}
  bool Read();

 private:
  bool ReadRecord(int op, int length);
  bool Skip(int n) { return bytes_.skip(n); }
  int Byte() { return bytes_.get(); }
  int Short() { return ReadSKCShort(in_, little_); }
  bool Float(float& v) { return ReadSKCFloat(in_, v, !little_); }
  // A byte count n and n characters; the record must hold exactly those.
  bool CountedText(int length, std::string& text);
  void FinishArrowObject();
  bool OpenObject();
  bool ReadBondAtoms();
  bool MakeBonds();
  void ImplicitHydrogens();

  kxmolistream& in_;
  KxPlatform::kxistream& bytes_;
  KxMolBase& mol_;
  // Set from header bytes 1 and 2 in Read before any record is parsed.
  bool little_ = true;
  // Open adds one and Close subtracts one. Records at depth 2 or more are skipped whole.
  int depth_ = 0;
  // The n-th atom or bond object of the current molecule lives at base_ + n. Any object type other
  // than atom, bond or molecule clears this list.
  std::vector<KxAtomBase*> places_;  // atom objects hold their atom, bond objects null
  size_t base_ = 0;
  // Stays None until the first object record, which is the only time Title and MolComment records
  // are accepted.
  int objectType_ = ObjectType::None;
  KxAtomBase* atom_ = nullptr;
  long bond_ = -1;  // index into bonds_
  std::vector<BondRecord> bonds_;
  // 0 means no arrow has been seen, 1 means exactly one arrow is stored in arrow_, and -1 means
  // more than one, in which case no reaction split is made.
  int arrowState_ = 0;
  int arrowHead_ = 1;
  float arrow_[4] = {0, 0, 0, 0};
  // 0 means no line yet, 1 means a line was read, and -1 means a Head or Kind value ruled this
  // graphic out. Once -1, a later line does not restore it.
  int points_ = 0;
  bool kind_ = false;
  int head_ = 1;
  float line_[4] = {0, 0, 0, 0};
};

bool SKCReader::CountedText(int length, std::string& text) {
  const int n = Byte();
  // The text must fill the record exactly: one count byte plus the two length bytes, so n = 5
  // needs length 8.
  if (n < 0 || length != n + 3) return false;
  return bytes_.readstring(text, static_cast<size_t>(n)) == static_cast<size_t>(n);
}

void SKCReader::FinishArrowObject() {
  // Only a graphic with a line, a Kind record, and no disqualifying Head or Kind value counts as
  // an arrow.
  if (points_ < 1 || !kind_) return;
  if (arrowState_ == 0) {
    std::memcpy(arrow_, line_, sizeof arrow_);
    arrowHead_ = head_;
    arrowState_ = 1;
  } else {
    arrowState_ = -1;
  }
}

// Called for every object record, so it first settles the graphic being left and then clears the
// per-object fields before reading the new type byte.
bool SKCReader::OpenObject() {
  FinishArrowObject();
  atom_ = nullptr;
  bond_ = -1;
  points_ = 0;
  kind_ = false;
  head_ = 1;
  const int type = Byte();
  if (type < 0) return false;
  objectType_ = type;
  switch (type) {
    case ObjectType::Atom:
      // Every atom starts as carbon until an Element record changes it.
      atom_ = mol_.NewAtom(6u);
      if (!atom_) return false;
      places_.push_back(atom_);
      break;
    case ObjectType::Bond:
      places_.push_back(nullptr);
      break;
    case ObjectType::Molecule:
      // Bond atom indices inside this molecule count from here.
      base_ = places_.size();
      break;
    default:
      places_.clear();
      base_ = 0;
      // A second arrow object after one stored arrow makes the arrow ambiguous.
      if (type == ObjectType::Arrow && arrowState_ == 1) arrowState_ = -1;
      break;
  }
  return true;
}

bool SKCReader::ReadBondAtoms() {
  const int a = Short();
  const int b = Short();
  if (a < 0 || b < 0) return false;
  if (a == b) {
    KxErrorHandler::Warning(KxGlobalErrorHandler, "SKC file contains a bond to the same atom index!");
    return false;
  }
  BondRecord bond;
  // The indices are relative to the current molecule's first place. A place that is not yet an
  // atom is kept by number for MakeBonds to resolve.
  const size_t pa = base_ + static_cast<size_t>(a);
  const size_t pb = base_ + static_cast<size_t>(b);
  bond.begin = pa < places_.size() ? places_[pa] : nullptr;
  bond.end = pb < places_.size() ? places_[pb] : nullptr;
  if (!bond.begin) bond.beginPlace = static_cast<long>(pa);
  if (!bond.end) bond.endPlace = static_cast<long>(pb);
  bond_ = static_cast<long>(bonds_.size());
  bonds_.push_back(bond);
  return true;
}

bool SKCReader::ReadRecord(int op, int length) {
  const int data = length - 2;
  if (op == Op::Open || op == Op::Close) {
    if (length != 2) return false;
    depth_ += op == Op::Open ? 1 : -1;
    return true;
  }
  // Open and Close are counted above at any depth, so nesting stays balanced while deeper records
  // are skipped.
  if (depth_ >= 2) return Skip(data);

  const bool inAtom = objectType_ == ObjectType::Atom;
  const bool inGraphic = objectType_ == ObjectType::Graphic || objectType_ == ObjectType::Arrow;
  const auto exact = [&](int want) { return length == want; };
  switch (op) {
    case Op::Object:
      return exact(3) && OpenObject();
    case Op::Line: {
      if (!inGraphic) return Skip(data);
      if (!exact(10)) return false;
      // The four shorts are two end points, x then y for each; Read later uses Head to choose
      // which end is the tail.
      for (float& v : line_) {
        const int s = Short();
        if (s < 0) return false;
        v = static_cast<float>(s);
      }
      if (points_ != -1) points_ = 1;
      return true;
    }
    case Op::Head:
    case Op::Kind: {
      if (!inGraphic) return Skip(data);
      if (!exact(3)) return false;
      const int v = Byte();
      if (v < 0) return false;
      if (op == Op::Head) {
        head_ = v;
        // Head values other than 1 and 2, or Kind values other than 4, disqualify the graphic as
        // an arrow.
        if (v != 1 && v != 2) points_ = -1;
      } else {
        kind_ = true;
        if (v != 4) points_ = -1;
      }
      return true;
    }
    case Op::Position: {
      if (!inAtom || !exact(10)) return false;
      float x = 0, y = 0;
      if (!Float(x) || !Float(y)) return false;
      float xy[2];
      DrawingToMol(x, y, xy);
      const float xyz[3] = {xy[0], xy[1], 0.0f};
      mol_.SetCoords(atom_, xyz);
      return true;
    }
    case Op::Position3D: {
      if (!inAtom || !exact(14)) return false;
      float xyz[3];
      for (float& v : xyz)
        if (!Float(v)) return false;
      mol_.SetCoords(atom_, xyz);
      mol_.SetDimension(3);
      return true;
    }
    case Op::Element: {
      if (!inAtom) return false;
      if (exact(4)) {
        const int n = Short();
        if (n < 0) return false;
        // Atomic numbers above 103 become 0.
        atom_->SetAtomicNum(n > 103 ? 0u : static_cast<unsigned>(n));
        return true;
      }
      if (!exact(8)) return false;
      const int marker = Short();
      const int one = Short();
      const int n = Short();
      // The 8-byte form must carry 275 and then 1 before the map number. It makes the atom atomic
      // number 0 with that map index.
      if (marker != 275 || one != 1 || n < 0) return false;
      atom_->SetAtomicNum(0);
      atom_->SetMapIdx(static_cast<unsigned>(n));
      return true;
    }
    case Op::Comment: {
      if (!inAtom) return false;
      std::string text;
      if (!CountedText(length, text)) return false;
      KxSetAtomComment(atom_, text);
      return true;
    }
    case Op::Charge:
    case Op::Radical:
    case Op::Isotope:
    case Op::Valence: {
      if (!inAtom || !exact(3)) return false;
      const int v = Byte();
      if (v < 0) return false;
      if (op == Op::Charge) {
        // The byte 16 means no charge; for example 18 gives +2 and 13 gives -3.
        if (v != 16) atom_->SetFormalCharge(v - 16);
      } else if (op == Op::Radical) {
        // These values are read back in ImplicitHydrogens, where -1 and -2 are subtracted from the
        // usual hydrogen count.
        if (v == 1 || v == 3) atom_->SetIntType(static_cast<unsigned>(-2));
        if (v == 2) atom_->SetIntType(static_cast<unsigned>(-1));
      } else if (op == Op::Isotope) {
        // The byte is an offset where 19 means the default mass. For an element whose default mass
        // number is 12, the byte 20 gives 13.
        const int mass = static_cast<int>(KxGetDefaultMassNumber(atom_->GetAtomicNum())) - 19 + v;
        // An element without a known mass has no isotope to shift from.
        if (mass > 0) atom_->SetIsotope(static_cast<unsigned>(mass));
      } else {
        // A stated valence overwrites any radical type set earlier for this atom, and a later
        // radical record overwrites it back.
        atom_->SetIntType(static_cast<unsigned>(v));
      }
      return true;
    }
    case Op::BondAtoms:
      return objectType_ == ObjectType::Bond && exact(6) && ReadBondAtoms();
    case Op::BondOrder:
    case Op::BondStereo: {
      // Needs a preceding BondAtoms record in the same object, since bond_ is reset to -1 whenever
      // an object opens.
      if (objectType_ != ObjectType::Bond || bond_ < 0 || !exact(3)) return false;
      const int v = Byte();
      if (v < 0) return false;
      BondRecord& bond = bonds_[static_cast<size_t>(bond_)];
      if (op == Op::BondOrder) {
        if (v == 2 || v == 3) bond.order = static_cast<unsigned>(v);
      } else {
        bond.stereo = static_cast<unsigned>(v);
      }
      return true;
    }
    case Op::Title:
    case Op::MolComment: {
      if (objectType_ != ObjectType::None) return false;
      std::string text;
      if (!CountedText(length, text)) return false;
      if (op == Op::Title) {
        mol_.SetTitle(text);
      } else {
        KxSetMolComment(mol_, text);
      }
      return true;
    }
    case Op::Dimension: {
      if (objectType_ != ObjectType::Molecule || !exact(3)) return false;
      const int v = Byte();
      if (v < 0) return false;
      // Any nonzero byte marks the molecule as 3D; 0 leaves the dimension as it was.
      if (v != 0) mol_.SetDimension(3);
      return true;
    }
    case Op::MapIndex: {
      if (!inAtom || !exact(4)) return false;
      const int n = Short();
      if (n < 0) return false;
      atom_->SetMapIdx(static_cast<unsigned>(n));
      return true;
    }
    case Op::Alias: {
      if (!inAtom) return false;
      std::string text;
      if (!CountedText(length, text)) return false;
      // The alias becomes the name only for atoms whose atomic number is 0 at this point, so an
      // Element record must come first.
      if (atom_->GetAtomicNum() == 0) atom_->SetName(text);
      return true;
    }
    default:
      return Skip(data);
  }
}

bool SKCReader::MakeBonds() {
  for (BondRecord& r : bonds_) {
    for (auto [atom, place] : {std::pair{&r.begin, r.beginPlace}, std::pair{&r.end, r.endPlace}}) {
      if (place < 0) continue;
      // A place still missing, or holding a bond object, fails the whole read.
      if (static_cast<size_t>(place) >= places_.size() || !places_[static_cast<size_t>(place)]) return false;
      *atom = places_[static_cast<size_t>(place)];
    }
  }
  std::unordered_set<uint64_t> pairs;
  pairs.reserve(bonds_.size());
  for (const BondRecord& r : bonds_) {
    // Two places may hold one atom only through the same index; a second
    // bond between the same atoms would corrupt the graph.
    if (r.begin == r.end) continue;
    // Looked up by atom pair, not by scanning an atom's bonds: a drawing
    // with one hub atom must not make this quadratic.
    const uint32_t a = r.begin->GetIdx(), b = r.end->GetIdx();
    // The key packs the smaller index high and the larger low, so a-b and b-a match. The first
    // record for a pair wins, together with its order and stereo.
    if (!pairs.insert((static_cast<uint64_t>(std::min(a, b)) << 32) | std::max(a, b)).second) continue;
    KxBondBase* bond = mol_.NewBond(r.begin, r.end, r.order);
    if (bond) bond->SetIntType(r.stereo);
  }
  return true;
}

void SKCReader::ImplicitHydrogens() {
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol_.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    KxAtomBase& atom = it->Current();
    const int t = static_cast<int>(atom.GetIntType());
    int h = 0;
    if (t > 0) {
      // Atoms whose stored type is 15 keep whatever hydrogen count they already have.
      if (t == 15) continue;
      // With a stated valence, hydrogens fill the gap: valence 4 with explicit valence 2 gives 2.
      h = t - static_cast<int>(atom.GetExplicitValence());
    } else {
      // A radical type (-1 or -2) lowers the MDL count; for example 3 with type -1 gives 2. A
      // result below 1 leaves the count unset.
      h = KxMDLImplicitHCount(atom) + t;
    }
    if (h >= 1) atom.SetImplicitHCount(static_cast<unsigned>(h));
  }
}

bool SKCReader::Read() {
  unsigned char header[4];
  // Byte 0 must be 1 and bytes 1 and 2 give the byte order; byte 3 is not checked.
  if (bytes_.read(header, 4) != 4 || header[0] != 1) return false;
  if (header[1] == 3 && header[2] == 0) {
    little_ = true;
  } else if (header[1] == 0 && header[2] == 3) {
    little_ = false;
  } else {
    return false;
  }
  mol_.SetDimension(2);

  for (;;) {
    int op = Byte();
    if (op < 0) break;
    if (op == 255) {
      const int b = Byte();
      if (b < 0) return false;
      // The op byte 255 escapes to an extended op numbered 255 plus the next byte.
      op = 255 + b;
    }
    // Input ending right after an op code ends the read successfully instead of failing on a short
    // length.
    if (bytes_.peek() < 0) break;  // a lone trailing op code
    const int length = Short();
    if (length < 2) return false;
    if (!ReadRecord(op, length)) return false;
  }

  // The last object has no following object record to settle it, so any arrow in it is decided
  // here.
  FinishArrowObject();
  if (!MakeBonds()) return false;
  ImplicitHydrogens();
  // Runs before the reaction split, so stereo comes from the whole drawing; a refused split leaves
  // that stereo as it is.
  FinishSKCBondStereo(mol_);
  if (arrowState_ == 1) {
    const float* p = arrow_;
    float tail[2], head[2];
    // With Head 1 the first line point is the tail; any other stored Head value swaps the ends.
    if (arrowHead_ == 1) {
      DrawingToMol(p[0], p[1], tail);
      DrawingToMol(p[2], p[3], head);
    } else {
      DrawingToMol(p[2], p[3], tail);
      DrawingToMol(p[0], p[1], head);
    }
    // A false result means a bond crosses the arrow; the molecule then stays a plain molecule and
    // Read still succeeds.
    SplitSKCReaction(mol_, tail, head);
  }
  return true;
}

}  // namespace

bool ReadSKCFloat(kxmolistream& in, float& value, bool swap) {
  unsigned char b[4];
  if (in.GetStream().read(b, 4) != 4) return false;
  // The bytes are copied as a native float, so reversing is what makes big-endian files read
  // correctly on this path.
  if (swap) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
  }
  std::memcpy(&value, b, 4);
  return true;
}

int ReadSKCShort(kxmolistream& in, bool littleEndian) {
  unsigned char b[2];
  if (in.GetStream().read(b, 2) != 2) return -1;
  // The result is always 0 to 65535, which leaves -1 free to mark the end of input.
  return littleEndian ? (b[0] | (b[1] << 8)) : ((b[0] << 8) | b[1]);
}

bool SplitSKCReaction(KxMolBase& mol, const float tail[2], const float head[2]) {
  // Indexed by atom index and defaulting to reactant for any index not filled.
  std::vector<unsigned> roles(mol.GetMaxAtomIdx(), 1);
  std::vector<KxAtomBase*> atoms;
  {
    const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
    for (; it->IsValid(); it->Next()) {
      KxAtomBase* atom = it->CurrentPtr();
      float xyz[3];
      mol.GetCoords(atom, xyz);
      const float tx = xyz[0] - tail[0], ty = xyz[1] - tail[1];
      const float hx = xyz[0] - head[0], hy = xyz[1] - head[1];
      // Ties go to reactants: with the tail at (0,0) and the head at (2,0), an atom at (1,0) gets
      // role 1.
      if (atom->GetIdx() < roles.size()) roles[atom->GetIdx()] = hx * hx + hy * hy < tx * tx + ty * ty ? 3u : 1u;
      atoms.push_back(atom);
    }
  }
  const auto role = [&](const KxAtomBase* atom) { return atom->GetIdx() < roles.size() ? roles[atom->GetIdx()] : 1u; };
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next())
      if (role(it->Current().GetBgn()) != role(it->Current().GetEnd())) return false;
  }
  mol.SetRxn(true);
  for (KxAtomBase* atom : atoms) atom->SetRxnRole(role(atom));
  return true;
}

void FinishSKCBondStereo(KxMolBase& mol) {
  if (!mol.IsValid()) return;
  // Marks double bonds whose cis/trans stereo should come from coordinates. Bonds drawn with code
  // 3 stay unmarked.
  std::vector<unsigned char> mask(mol.GetMaxBondIdx(), 0);
  {
    const std::unique_ptr<KxIterBase<KxBondBase>> it(mol.GetBonds());
    for (; it->IsValid(); it->Next()) {
      KxBondBase& bond = it->Current();
      // Drawn codes 1 and 6 become wedge and hash marks; other codes set no mark.
      if (bond.GetIntType() == 1) bond.SetData<unsigned>(KxBondMarkTag, KxBondMark::Wedge);
      if (bond.GetIntType() == 6) bond.SetData<unsigned>(KxBondMarkTag, KxBondMark::Hash);
      if (bond.GetOrder() == 2 && bond.GetIntType() != 3 && bond.GetIdx() < mask.size()) mask[bond.GetIdx()] = 1;
    }
  }
  KxFindRingAtomsAndBonds(mol);
  KxStereoFromWedges(mol, false);
  Kx3DToBondStereo(mol, mask.data());
}

bool KxReadSKCFile(kxmolistream& in, KxMolBase& mol) {
  SKCReader reader(in, mol);
  return reader.Read();
}

}  // namespace KxChem
