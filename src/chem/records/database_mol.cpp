#include "chem/records/database_mol.h"

#include "binaryio/binary_functor.h"
#include "binaryio/generic_data_record.h"
#include "chem/molecule/group.h"
#include "chem/molecule/mol_factory.h"
#include "chem/records/chem_registration.h"
#include "system/byte_stream.h"

namespace KxChem {

using KxSystem::KxBinaryIOHandler;

// ---------------------------------------------------------------------------
// Handlers

namespace {

// Multi-conformer records gzip-compressed: the images are held for a long
// time, so the extra work at Compress pays off in memory. Torsion conformers
// come back as torsions: UnCompress gives back what Compress was given.
void RegisterImageFunctors(KxBinaryIOHandler& handler) { KxSystem::KxBRegisterChemFunctorsKeepingTorsions(handler); }

// The image of `mol` written by the handler's first writer of class T (the
// default writer, which writes nothing, when there is none). False when that
// writer fails.
template <class T>
bool WriteImage(const T& mol, std::string& image) {
  KxPlatform::kxosstream out;
  if (!KxSystem::KxBWriteObject<T>(out, mol, KxDBMolWriteHandler())) return false;
  image = out.str();
  image.shrink_to_fit();  // held for long: no slack
  return true;
}

// Reads the one record of `image` into `mol`; true when it read whole.
template <class T>
bool ReadImage(T& mol, const std::string& image) {
  KxPlatform::kxisstream in;
  in.open(image.data(), image.size(), false);  // borrowed: the image outlives the read
  return KxSystem::KxBReadObject<T>(in, mol, KxDBMolReadHandler()) == KxSystem::KxBSuccess;
}

}  // namespace

KxBinaryIOHandler& KxDBMolWriteHandler() {
  static KxBinaryIOHandler* handler = [] {
    auto* h = new KxBinaryIOHandler;  // never destroyed: molecules may outlive static destruction
    RegisterImageFunctors(*h);
    return h;
  }();
  return *handler;
}

KxBinaryIOHandler& KxDBMolReadHandler() {
  static KxBinaryIOHandler* handler = [] {
    auto* h = new KxBinaryIOHandler;
    RegisterImageFunctors(*h);
    return h;
  }();
  return *handler;
}

// ---------------------------------------------------------------------------
// The database molecule

KxDBMolecule::KxMolTmplt() : graph_(std::make_unique<database_mol_internal::Graph>(this)) {}

KxDBMolecule::KxMolTmplt(const KxMolBase& source)
    : modified_(true), graph_(std::make_unique<database_mol_internal::Graph>(this)) {
  KxMolStorage::CopyGraph(*graph_, source, true, true);
}

// The graph's items name this molecule: they go before its other parts.
KxDBMolecule::~KxMolTmplt() { graph_.reset(); }

void KxDBMolecule::NewGraph() const {
  graph_ = std::make_unique<database_mol_internal::Graph>(const_cast<KxDBMolecule*>(this));
}

void KxDBMolecule::Clear() {
  modified_ = true;
  image_.clear();
  image_.shrink_to_fit();
  if (graph_)
    graph_->Clear();
  else
    NewGraph();
  ClearBase();
}

KxMolBase* KxDBMolecule::CreateMolCopy() const {
  auto* copy = new KxDBMolecule;
  copy->image_ = image_;
  if (graph_) {
    const bool modified = modified_;  // reading the atoms for the copy changes nothing here
    KxMolStorage::CopyGraph(*copy->graph_, *this, true, true);
    modified_ = modified;
  } else {
    copy->KxBase::operator=(*this);
    copy->graph_.reset();
  }
  copy->modified_ = modified_;
  return copy;
}

bool KxDBMolecule::CopyFrom(const KxMolBase& mol) {
  if (&mol == this) return true;
  modified_ = true;
  // The contents are replaced: no need to read the image back first.
  if (!graph_) NewGraph();
  return KxMolStorage::CopyGraph(*graph_, mol, true, true);
}

bool KxDBMolecule::Compress() {
  if (!graph_) return true;
  if (image_.empty() || modified_) {
    std::string image;
    if (!WriteImage<KxMolBase>(*this, image)) return false;
    image_ = std::move(image);
    modified_ = false;
  }
  // Groups name atoms that are about to go; the image carries them.
  KxClearGroups(*this);
  graph_.reset();
  return true;
}

bool KxDBMolecule::SetImage(std::string image) {
  graph_.reset();
  KxBase::Clear();
  image_ = std::move(image);
  modified_ = false;
  Expand(false);
  if (modified_) return false;
  return Compress();
}

void KxDBMolecule::Expand(bool keepData) const {
  NewGraph();
  if (image_.empty()) {
    // The record writes nothing at all only for a molecule without atoms,
    // title, energy, data and with dimension 3, the dimension the record
    // reader starts from: an empty image is that molecule.
    graph_->SetDimension(3);
    return;
  }
  auto& self = const_cast<KxDBMolecule&>(*this);
  if (!keepData) {
    modified_ = !ReadImage<KxMolBase>(self, image_);
    return;
  }
  // The object's own generic data stayed while compressed and may have
  // changed since: it wins over the copy in the image, which would
  // otherwise be added a second time. Only the groups come from the image.
  KxSystem::KxAnnotation kept;
  static_cast<KxBase&>(kept) = std::move(static_cast<KxBase&>(self));
  const bool whole = ReadImage<KxMolBase>(self, image_);
  KxSystem::KxAnnotation read;
  static_cast<KxBase&>(read) = std::move(static_cast<KxBase&>(self));
  static_cast<KxBase&>(self) = std::move(static_cast<KxBase&>(kept));
  KxClearGroups(self);
  std::unique_ptr<KxIterBase<KxSystem::KxBaseData>> groups(read.GetDataItems(KxGroupTagId()));
  for (; groups && groups->IsValid(); groups->Next()) self.AddData(groups->Current());
  // A damaged image leaves a partial graph that no longer matches it.
  modified_ = !whole;
}

bool KxDBMolecule::UnCompress() {
  if (graph_) return true;
  Expand(true);
  return !modified_;
}

unsigned int KxDBMolecule::NumGroups() const {
  Look();
  return KxMolBase::NumGroups();
}
KxGroupBase* KxDBMolecule::NewGroup(unsigned int groupType, const KxAtomBondSet& members) {
  Edit();
  return KxMolBase::NewGroup(groupType, members);
}
KxGroupBase* KxDBMolecule::NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms,
                                    const std::vector<KxBondBase*>& bonds) {
  Edit();
  return KxMolBase::NewGroup(groupType, atoms, bonds);
}
KxGroupBase* KxDBMolecule::NewGroup(unsigned int groupType, const std::vector<KxBondBase*>& bonds) {
  Edit();
  return KxMolBase::NewGroup(groupType, bonds);
}
KxGroupBase* KxDBMolecule::NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms) {
  Edit();
  return KxMolBase::NewGroup(groupType, atoms);
}
bool KxDBMolecule::DeleteGroup(KxGroupBase* group) {
  Edit();
  return KxMolBase::DeleteGroup(group);
}
KxGroupBase* KxDBMolecule::GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const {
  Edit();
  return KxMolBase::GetGroup(pred);
}
KxIterBase<KxGroupBase>* KxDBMolecule::GetGroups(const KxUnaryPredicate<KxGroupBase>& pred) const {
  Edit();
  return KxMolBase::GetGroups(pred);
}
KxIterBase<KxGroupBase>* KxDBMolecule::GetGroups() const {
  Edit();
  return KxMolBase::GetGroups();
}

// ---------------------------------------------------------------------------
// The database multi-conformer molecule

KxDBMCMolecule::KxDBMCMolTmplt() { NewInner(); }

KxDBMCMolecule::KxDBMCMolTmplt(const KxMolBase& source) {
  inner_ = std::make_unique<Inner>(this);
  inner_->CopyFrom(source);
}

KxDBMCMolecule::~KxDBMCMolTmplt() = default;

void KxDBMCMolecule::NewInner() const {
  // Installed before its first conformer: a conformer asks its parent, this
  // molecule, about the graph as soon as it is made.
  inner_ = std::make_unique<Inner>(const_cast<KxDBMCMolecule*>(this));
  inner_->SetActive(inner_->NewConf());
}

void KxDBMCMolecule::Clear() {
  modified_ = true;
  image_.clear();
  image_.shrink_to_fit();
  if (inner_)
    inner_->Clear();
  else
    NewInner();
  KxBase::Clear();
}

void KxDBMCMolecule::ClearBase() {
  modified_ = true;
  KxBase::Clear();
}

void KxDBMCMolecule::ClearGraphAndData() {
  Edit().ClearGraphAndData();
  KxBase::Clear();
}

bool KxDBMCMolecule::CopyFrom(const KxMolBase& mol) {
  // The inner molecule is reachable as the parent of our atoms.
  if (&mol == this || &mol == inner_.get()) return true;
  modified_ = true;
  if (!inner_) NewInner();
  return inner_->CopyFrom(mol);
}

bool KxDBMCMolecule::CopyFrom(const KxMCMolBase& mol) { return CopyFrom(static_cast<const KxMolBase&>(mol)); }

bool KxDBMCMolecule::CopyWithMaps(const KxMCMolBase& mol, KxAtomBase** atomMap, KxBondBase** bondMap) {
  if (&mol == this || &mol == inner_.get()) return true;
  modified_ = true;
  if (!inner_) NewInner();
  return inner_->CopyWithMaps(mol, atomMap, bondMap);
}

KxDBMCMolecule* KxDBMCMolecule::CreateCopy() const {
  auto* copy = new KxDBMCMolecule;
  copy->image_ = image_;
  if (inner_) {
    // From the inner molecule: reading the source through this one would
    // mark it modified.
    copy->inner_->CopyWithMaps(*inner_, nullptr, nullptr);
    copy->modified_ = true;
  } else {
    copy->inner_.reset();
    copy->modified_ = modified_;
  }
  copy->KxBase::operator=(*this);
  return copy;
}

bool KxDBMCMolecule::SetEnergy(double energy) { return SetEnergy(static_cast<float>(energy)); }

bool KxDBMCMolecule::SetEnergy(float energy) {
  KxConfBase* active = Edit().GetActive();
  return active ? active->SetEnergy(energy) : inner_->SetEnergy(energy);
}

double KxDBMCMolecule::GetEnergy() const {
  const KxConfBase* active = Look().GetActive();
  return active ? active->GetEnergy() : 0.0;
}

bool KxDBMCMolecule::SetDimension(unsigned int dim) { return Edit().SetDimension(dim); }

unsigned int KxDBMCMolecule::GetDimension() const { return Look().GetDimension(); }

bool KxDBMCMolecule::Compress() {
  if (!inner_) return true;
  if (modified_ || image_.empty()) {
    std::string image;
    if (!WriteImage<KxMCMolBase>(*this, image)) return false;
    image_ = std::move(image);
    modified_ = false;
  }
  inner_.reset();
  return true;
}

void KxDBMCMolecule::Expand(bool keepData) const {
  NewInner();
  modified_ = true;
  if (image_.empty()) {
    // As for the single molecule: nothing at all is written only for an
    // empty molecule whose conformer has dimension 3.
    inner_->GetActive()->SetDimension(3);
    return;
  }
  auto& self = const_cast<KxDBMCMolecule&>(*this);
  if (!keepData) {
    modified_ = !ReadImage<KxMCMolBase>(self, image_);
    return;
  }
  // As for the single molecule: the object's generic data win over the
  // image's copy of them.
  KxSystem::KxAnnotation kept;
  static_cast<KxBase&>(kept) = std::move(static_cast<KxBase&>(self));
  const bool whole = ReadImage<KxMCMolBase>(self, image_);
  static_cast<KxBase&>(self) = std::move(static_cast<KxBase&>(kept));
  modified_ = !whole;
}

bool KxDBMCMolecule::SetImage(std::string image) {
  inner_.reset();
  KxBase::Clear();
  image_ = std::move(image);
  Expand(false);
  if (modified_) return image_.empty();  // an empty image: a new molecule
  return Compress();
}

bool KxDBMCMolecule::UnCompress() {
  if (inner_) return true;
  Expand(true);
  // An empty image gives a new molecule, modified but complete.
  return image_.empty() || !modified_;
}

// ---------------------------------------------------------------------------
// The factories' entry points

KxMolBase* KxNewDatabaseMol(const KxMolBase* source) {
  return source ? new KxDBMolecule(*source) : new KxDBMolecule;
}

KxMCMolBase* KxNewDatabaseMCMol(const KxMolBase* source) {
  return source ? new KxDBMCMolecule(*source) : new KxDBMCMolecule;
}

}  // namespace KxChem
