#pragma once
// The abstract molecule model: every molecule, atom, bond, conformer, query
// molecule and group of the toolkit is reached through the classes declared
// here. Readers, writers, perception, search and copying see nothing else;
// the concrete classes are made by the factories (mol_factory.h).
//
//   KxIterBase<KxAtomBase>* it = mol.GetAtoms();
//   for (; it->IsValid(); it->Next()) total += it->Current().GetAtomicNum();
//   delete it;
//
// Conventions shared by every class below:
// - Iterators are new heap objects that the caller deletes; they borrow the
//   molecule's (or atom's) lists, which must not change while one is in use.
// - Predicates are passed by constant reference; whoever keeps one stores its
//   `CreateCopy`.
// - Atom and bond indices are dense per molecule; `GetMaxAtomIdx` and
//   `GetMaxBondIdx` size per-atom and per-bond arrays. Coordinates are three
//   values per atom index.
// - Coordinate operations exist for long double, double, float and
//   KxHalfFloat; the long double forms behave as the double ones.
// - Properties that an implementation keeps outside its fields are generic
//   data under the small ids of `KxProperty`. Reading one stored with another
//   value type warns "data type mismatch found when using generic data" and
//   gives the default.
//
// The virtual operations of each class are declared in the order of its
// virtual table; derived abstract classes append theirs after the base's.
// Objects are used by one thread at a time.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "system/generic_data.h"
#include "system/half_float.h"
#include "system/iterator.h"
#include "system/object_cache.h"
#include "system/predicate.h"

namespace KxChem {

using KxPlatform::KxHalfFloat;
using KxSystem::KxBase;
using KxSystem::KxIterBase;
using KxSystem::KxUnaryFunction;
using KxSystem::KxUnaryPredicate;

class KxMolBase;
class KxAtomBase;
class KxBondBase;
class KxMCMolBase;
class KxConfBase;
class KxQMolBase;
class KxQAtomBase;
class KxQBondBase;
class KxGroupBase;

// Defined by the areas that own them.
class KxAtomBondSet;  // atom_bond_set.h
class KxTagData;      // sd_data.h
class KxExprBase;     // query expressions
class KxTransBase;    // conformers: coordinate transform
struct KxTorsionRecord;  // conformers: four atoms and an angle in radians

// ---------------------------------------------------------------------------
// Class identities. `GetType` returns the concrete class's constant; `IsType`
// accepts it and those of the abstract bases up to KxBase.
namespace KxMolTypeHashes {
inline constexpr uint64_t MolBase = 0x9573f3ee2487fbfdull;
inline constexpr uint64_t AtomBase = 0xe8f7fc7a1f0966e0ull;
inline constexpr uint64_t BondBase = 0x59501de3152de2c8ull;
inline constexpr uint64_t GraphMol = 0xd4313c97a5eefb8dull;   // KxMolTmplt<KxMolBaseImpl<...>>
inline constexpr uint64_t DBMol = 0xac93e832a8d5e9afull;      // KxMolTmplt<KxMolBaseDBImpl>
inline constexpr uint64_t MiniMol = 0x0ad844fafb3fdcc1ull;    // compact molecule
inline constexpr uint64_t QMol = 0xe4503868c2b6c430ull;       // KxQMolTmplt
inline constexpr uint64_t Atom = 0xdf46c7b610385861ull;       // KxAtomTmplt<KxAtomBaseImpl>
inline constexpr uint64_t MiniAtom = 0xe1d00797d7cadb7aull;
inline constexpr uint64_t Bond = 0x89a4fb4e215e0a3dull;       // KxBondTmplt<KxBondBaseImpl>
inline constexpr uint64_t MiniBond = 0xf2091d9198658a76ull;

inline constexpr uint64_t MCMolBase = 0xae0c1303ab83cdf9ull;
inline constexpr uint64_t MCMolFloat = 0x4e1c1e697c7d27a1ull;
inline constexpr uint64_t MCMolDouble = 0xd50367a54fefe88bull;
inline constexpr uint64_t MCMolLongDouble = 0x63953e9b606a5adfull;
inline constexpr uint64_t MCMolHalf = 0xad0a9d87f5cb19e7ull;

inline constexpr uint64_t ConfBase = 0x20074904198194d7ull;
inline constexpr uint64_t ConfFloat = 0x8f434eae2b653a84ull;
inline constexpr uint64_t ConfDouble = 0xb06a9354c2c72fb4ull;
inline constexpr uint64_t ConfLongDouble = 0x123a87d0de4ca032ull;
inline constexpr uint64_t ConfHalf = 0xd6cb45a8390734b4ull;

inline constexpr uint64_t QAtomBase = 0x259d1b4fb5caa053ull;
inline constexpr uint64_t QBondBase = 0x81cff5b458ed6b67ull;
inline constexpr uint64_t QMolBase = 0x5fe8130617722060ull;
inline constexpr uint64_t QAtom = 0x2a1c5539d85ede48ull;  // KxQAtomTmplt<KxAtomBaseImpl>
inline constexpr uint64_t QBond = 0x280c2a02990a151cull;  // KxQBondTmplt<KxBondBaseImpl>

inline constexpr uint64_t GroupBase = 0x49dd326d4885c572ull;
inline constexpr uint64_t GroupImpl = 0x39c4df31f878b5b1ull;
}  // namespace KxMolTypeHashes

// ---------------------------------------------------------------------------
// Perceived-property flags: which derived properties of a molecule are
// currently valid. Editing operations clear what they invalidate: coordinates
// clear AtomStereo and BondStereo; adding or deleting an atom or bond clears
// the whole word; a nonzero atomic number changed clears Aromaticity,
// Chirality and AtomStereo; a formal charge or implicit hydrogen count
// changed clears Aromaticity; a nonzero bond order changed clears Aromaticity
// and BondStereo; attaching a bond end clears AtomStereo and BondStereo;
// setting an energy sets Energy.
namespace KxPerceived {
inline constexpr uint32_t Rings = 1;
inline constexpr uint32_t Aromaticity = 2;      // needs Rings
inline constexpr uint32_t AtomStereo = 4;       // needs Chirality
inline constexpr uint32_t BondStereo = 8;       // needs Chirality
inline constexpr uint32_t Chirality = 16;       // needs Aromaticity
inline constexpr uint32_t Hybridization = 128;  // needs Aromaticity
inline constexpr uint32_t Energy = 0x100;
inline constexpr uint32_t SecondaryStructure = 512;
}  // namespace KxPerceived

// ---------------------------------------------------------------------------
// Built-in property ids: generic-data tags below the registry's first id
// (1024), used without names. An absent property reads as its default.
namespace KxProperty {
inline constexpr uint32_t InRing = 2;           // atom, bond: bool, where no field keeps it
inline constexpr uint32_t Chiral = 8;           // atom, bond: bool
inline constexpr uint32_t Deleted = 13;         // atom, bond, group: bool
inline constexpr uint32_t Hybridization = 28;   // compact atom: unsigned
inline constexpr uint32_t ResidueData = 35;     // atom: residue record
inline constexpr uint32_t AtomStringType = 40;  // atom: string
inline constexpr uint32_t BondStringType = 41;  // bond: string
inline constexpr uint32_t Isotope = 42;         // compact atom: unsigned
inline constexpr uint32_t PartialCharge = 43;   // atom: float
inline constexpr uint32_t AtomIntType = 44;     // atom: 32-bit integer
inline constexpr uint32_t AtomName = 45;        // atom: string
inline constexpr uint32_t Rxn = 51;             // molecule: bool
inline constexpr uint32_t RxnRole = 52;         // atom: unsigned
inline constexpr uint32_t AtomStereo = 57;      // atom: unsigned, tetrahedral stereo
inline constexpr uint32_t MapIdx = 62;          // compact atom: unsigned
inline constexpr uint32_t SymmetryClass = 63;   // compact atom: unsigned
inline constexpr uint32_t BondStereo = 64;      // bond: unsigned, double-bond stereo
inline constexpr uint32_t AnyStereo = 65;       // only an argument of HasStereoSpecified
inline constexpr uint32_t Radius = 66;          // atom: double
}  // namespace KxProperty

inline constexpr uint32_t KxResidueDataTag = KxProperty::ResidueData;
inline constexpr uint32_t KxAtomStereoTag = KxProperty::AtomStereo;
inline constexpr uint32_t KxBondStereoTag = KxProperty::BondStereo;
inline constexpr uint32_t KxAnyStereoTag = KxProperty::AnyStereo;

// Stereo types and values. Atom stereo ("Tetra") is stored for the atom's
// canonical neighbour order: the non-hydrogen neighbours, then the hydrogens,
// each in neighbour-iteration order. Bond stereo ("CisTrans") is stored for
// the bond's own reference atoms: at each end the first other neighbour (in
// bond-list order) that is not a hydrogen, or the first other neighbour when
// all are hydrogens.
namespace KxStereo {
inline constexpr uint32_t Tetra = 57;
inline constexpr uint32_t Right = 2;
inline constexpr uint32_t Left = 3;
inline constexpr uint32_t CisTrans = 64;
inline constexpr uint32_t Cis = 3;
inline constexpr uint32_t Trans = 4;
}  // namespace KxStereo

// ---------------------------------------------------------------------------
// A molecule: atoms, bonds, one set of coordinates, title, energy,
// dimension, perceived-property flags, groups and generic data.
class KxMolBase : public KxBase {
 public:
  ~KxMolBase() override;
  // Removes atoms, bonds, groups and generic data.
  void Clear() override = 0;
  uint64_t GetType() const override = 0;
  bool IsType(uint64_t hash) const override;
  // CreateMolCopy.
  KxBase* CreateCopy() const override;
  // A new molecule with the same contents; the caller owns it.
  virtual KxMolBase* CreateMolCopy() const = 0;
  // Replaces the contents by a copy of `mol`.
  virtual bool CopyFrom(const KxMolBase& mol) = 0;
  // Clears the generic data only, not the molecule.
  virtual void ClearBase();
  // Real work only in the compact and database molecules; false here.
  virtual bool Compress();
  virtual bool UnCompress();
  // Live (not deleted) atoms and bonds.
  virtual unsigned int NumAtoms() const = 0;
  virtual unsigned int NumBonds() const = 0;
  // Kind 1 live atoms, 2 live bonds, 5 live bonds whose IsRotor is true
  // (multi-conformer molecules add 3, conformers); other kinds 0.
  virtual unsigned int CountOf(unsigned int kind) const = 0;
  // True when NumAtoms is not 0.
  virtual bool IsValid() const;
  // Store the energy and set KxPerceived::Energy.
  virtual bool SetEnergy(double energy) = 0;
  virtual bool SetEnergy(float energy) = 0;
  virtual bool SetTitle(const std::string& title) = 0;
  virtual bool SetTitle(const char* title) = 0;
  // Three values per atom index below GetMaxAtomIdx; clear AtomStereo and
  // BondStereo.
  virtual bool SetCoords(const long double* xyz) = 0;
  virtual bool SetCoords(const double* xyz) = 0;
  virtual bool SetCoords(const float* xyz) = 0;
  virtual bool SetCoords(const KxHalfFloat* xyz) = 0;
  // The three values of one atom; clear AtomStereo and BondStereo.
  virtual bool SetCoords(const KxAtomBase* atom, const long double* xyz) = 0;
  virtual bool SetCoords(const KxAtomBase* atom, const double* xyz) = 0;
  virtual bool SetCoords(const KxAtomBase* atom, const float* xyz) = 0;
  virtual bool SetCoords(const KxAtomBase* atom, const KxHalfFloat* xyz) = 0;
  // All coordinates 0, dimension 0, AtomStereo and BondStereo cleared.
  virtual void ClearCoords() = 0;
  virtual double GetEnergy() const = 0;
  // Bounds above every index in use (the next index to be given).
  virtual unsigned int GetMaxAtomIdx() const = 0;
  virtual unsigned int GetMaxBondIdx() const = 0;
  // Never null; "" for a class that keeps no title.
  virtual const char* GetTitle() const;
  // First live atom satisfying `pred`, or null.
  virtual KxAtomBase* GetAtom(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  // First bond of a's GetBonds whose other atom is b; null when none (or a
  // is null).
  virtual KxBondBase* GetBond(const KxAtomBase* a, const KxAtomBase* b) const;
  // First live bond satisfying `pred`, or null.
  virtual KxBondBase* GetBond(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  // Three values per atom index below GetMaxAtomIdx.
  virtual bool GetCoords(long double* xyz) const = 0;
  virtual bool GetCoords(double* xyz) const = 0;
  virtual bool GetCoords(float* xyz) const = 0;
  virtual bool GetCoords(KxHalfFloat* xyz) const = 0;
  // The three values of one atom.
  virtual bool GetCoords(const KxAtomBase* atom, long double* xyz) const = 0;
  virtual bool GetCoords(const KxAtomBase* atom, double* xyz) const = 0;
  virtual bool GetCoords(const KxAtomBase* atom, float* xyz) const = 0;
  virtual bool GetCoords(const KxAtomBase* atom, KxHalfFloat* xyz) const = 0;
  // A new atom with the properties and coordinates of `atom`; clears the
  // whole flag word.
  virtual KxAtomBase* NewAtom(const KxAtomBase& atom) = 0;
  // Clears the whole flag word.
  virtual KxAtomBase* NewAtom(unsigned int atomicNum) = 0;
  // Both atoms must belong to this molecule; clears the whole flag word.
  virtual KxBondBase* NewBond(KxAtomBase* begin, KxAtomBase* end, unsigned int order) = 0;
  // Also deletes the atom's bonds; clears the whole flag word.
  virtual bool DeleteAtom(KxAtomBase* atom) = 0;
  virtual bool DeleteBond(KxBondBase* bond) = 0;
  virtual bool IsDeleted(const KxBondBase* bond) const = 0;
  virtual bool IsDeleted(const KxAtomBase* atom) const = 0;
  // Removes deleted atoms and bonds for good and renumbers.
  virtual bool Sweep() = 0;
  // The atom iteration order follows `atoms`; indices stay until Sweep.
  virtual bool OrderAtoms(const std::vector<KxAtomBase*>& atoms) = 0;
  // The bond iteration order follows `bonds`, renumbered from 0.
  virtual bool OrderBonds(const std::vector<KxBondBase*>& bonds) = 0;
  // Bool property 51; false when it holds another type.
  virtual bool SetRxn(bool rxn);
  virtual bool IsRxn() const;
  virtual KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  virtual KxIterBase<KxAtomBase>* GetAtoms() const = 0;
  virtual KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  virtual KxIterBase<KxBondBase>* GetBonds() const = 0;
  // 0, 2 or 3.
  virtual bool SetDimension(unsigned int dim) = 0;
  virtual unsigned int GetDimension() const = 0;
  // True when any bit of `mask` is set.
  virtual bool HasPerceived(unsigned int mask) const = 0;
  // Sets (true) or clears (false) the bits of `mask`.
  virtual bool SetPerceived(unsigned int mask, bool value) = 0;
  virtual void ResetPerceived() = 0;

  // Groups, kept in the object's generic data; implemented once for every
  // molecule class with the groups (group.cpp).
  virtual unsigned int NumGroups() const;
  virtual KxGroupBase* NewGroup(unsigned int groupType, const KxAtomBondSet& members);
  virtual KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms,
                                const std::vector<KxBondBase*>& bonds);
  virtual KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxBondBase*>& bonds);
  virtual KxGroupBase* NewGroup(unsigned int groupType, const std::vector<KxAtomBase*>& atoms);
  virtual bool DeleteGroup(KxGroupBase* group);
  virtual KxGroupBase* GetGroup(const KxUnaryPredicate<KxGroupBase>& pred) const;
  virtual KxIterBase<KxGroupBase>* GetGroups(const KxUnaryPredicate<KxGroupBase>& pred) const;
  virtual KxIterBase<KxGroupBase>* GetGroups() const;

 protected:
  KxMolBase() = default;
  KxMolBase(const KxMolBase&) = default;
  KxMolBase& operator=(const KxMolBase&) = default;
};

// ---------------------------------------------------------------------------
// An atom of a molecule. Neighbours are found through the atom's bonds.
class KxAtomBase : public KxBase {
 public:
  ~KxAtomBase() override;
  // Resets every field and drops the generic data.
  void Clear() override = 0;
  uint64_t GetType() const override = 0;
  bool IsType(uint64_t hash) const override;
  // A new detached atom with the same properties; the caller owns it.
  KxBase* CreateCopy() const override = 0;
  // Takes over the other atom's properties.
  virtual bool Copy(const KxAtomBase& atom) = 0;
  // Drops bonds marked deleted from the bond list.
  virtual bool Sweep() = 0;
  // Appends a bond to the bond list.
  virtual bool AddBond(KxBondBase* bond) = 0;
  // Notes that one bond of the list is deleted.
  virtual bool RemoveBond(KxBondBase* bond) = 0;
  virtual bool IsDeleted() const = 0;
  virtual bool SetHyb(unsigned int hyb) = 0;
  // Clears Aromaticity, Chirality and AtomStereo when the old value was
  // nonzero.
  virtual bool SetAtomicNum(unsigned int atomicNum) = 0;
  virtual bool SetIsotope(unsigned int isotope) = 0;
  // Clears Aromaticity.
  virtual bool SetFormalCharge(int charge) = 0;
  virtual bool SetPartialCharge(double charge) = 0;
  virtual bool SetPartialCharge(float charge) = 0;
  virtual bool SetIntType(unsigned int type) = 0;
  virtual bool SetStringType(const char* type) = 0;
  virtual bool SetStringType(const std::string& type) = 0;
  virtual bool SetName(const char* name) = 0;
  virtual bool SetName(const std::string& name) = 0;
  // Clears Aromaticity.
  virtual bool SetImplicitHCount(unsigned int count) = 0;
  virtual bool SetIdx(unsigned int idx) = 0;
  virtual bool SetMapIdx(unsigned int idx) = 0;
  virtual bool SetSymmetryClass(unsigned int cls) = 0;
  virtual bool SetAromatic(bool aromatic) = 0;
  // Bool property 2; false when it holds another type.
  virtual bool SetInRing(bool inRing);
  // Bool property 8; true.
  virtual bool SetChiral(bool chiral);
  // Deprecated: warns once per process, false.
  virtual bool SetAxial(bool axial);
  // `nbrs` is an ordered list of 3 or 4 neighbours; type KxStereo::Tetra,
  // value Right or Left; value 0 removes. False for a wrong type, value or
  // list, leaving the stored value unchanged.
  virtual bool SetStereo(const std::vector<KxAtomBase*>& nbrs, unsigned int type, unsigned int value);
  // Unsigned property 52; false when it holds another type.
  virtual bool SetRxnRole(unsigned int role);
  // Double property 66; false when it holds another type.
  virtual bool SetRadius(double radius);
  // Deprecated: warns once per process, false.
  virtual bool GetAxial() const;
  virtual int GetFormalCharge() const = 0;
  virtual double GetPartialCharge() const = 0;
  virtual unsigned int GetIdx() const = 0;
  virtual unsigned int GetMapIdx() const = 0;
  // 0 is a wild-card atom.
  virtual unsigned int GetAtomicNum() const = 0;
  // 0 is the natural isotope mix.
  virtual unsigned int GetIsotope() const = 0;
  virtual unsigned int GetHyb() const = 0;
  virtual unsigned int GetImplicitHCount() const = 0;
  virtual unsigned int GetSymmetryClass() const = 0;
  virtual unsigned int GetIntType() const = 0;
  // Unsigned property 52, 0 when absent.
  virtual unsigned int GetRxnRole() const;
  virtual const char* GetStringType() const = 0;
  // The owning molecule.
  virtual KxMolBase* GetParent() const = 0;
  virtual const char* GetName() const = 0;
  // The stored stereo re-expressed for `nbrs`; 0 when unset or when `nbrs`
  // is no arrangement of the neighbours.
  virtual unsigned int GetStereo(const std::vector<KxAtomBase*>& nbrs, unsigned int type) const;
  // GetExplicitValence + GetImplicitHCount.
  virtual unsigned int GetValence() const;
  // Sum of bond orders to non-hydrogen neighbours.
  virtual unsigned int GetHvyValence() const;
  // GetExplicitDegree + GetImplicitHCount.
  virtual unsigned int GetDegree() const;
  // Bonds to non-hydrogen neighbours.
  virtual unsigned int GetHvyDegree() const;
  // Sum of GetOrder over the live bonds.
  virtual unsigned int GetExplicitValence() const;
  // Number of live bonds.
  virtual unsigned int GetExplicitDegree() const = 0;
  // Neighbours with atomic number 1.
  virtual unsigned int GetExplicitHCount() const;
  virtual unsigned int GetTotalHCount() const;
  // First live bond to `nbr`, or null.
  virtual KxBondBase* GetBond(const KxAtomBase* nbr) const;
  // Double property 66, 0.0 when absent.
  virtual double GetRadius() const;
  virtual bool IsHydrogen() const;
  // Neither 1 nor 6 (a wild-card atom is hetero).
  virtual bool IsHetero() const;
  // A hydrogen with a hetero neighbour.
  virtual bool IsPolarHydrogen() const;
  virtual bool IsCarbon() const;
  virtual bool IsNitrogen() const;
  virtual bool IsOxygen() const;
  virtual bool IsHalogen() const;
  virtual bool IsMetal() const;
  virtual bool IsSulfur() const;
  virtual bool IsPhosphorus() const;
  virtual bool IsAromatic() const = 0;
  virtual bool IsInRing() const = 0;
  virtual bool IsConnected(const KxAtomBase* nbr) const;
  // Bool property 8, false when absent.
  virtual bool IsChiral() const;
  // The unsigned property of `type` is nonzero; KxAnyStereoTag reads
  // KxAtomStereoTag.
  virtual bool HasStereoSpecified(unsigned int type) const;
  // Deprecated (warns once per process): an alpha-beta unsaturation test;
  // `countPS` false ignores phosphorus and sulfur beyond the neighbour.
  virtual bool HasAlphaBetaUnsat(bool countPS) const;
  // Reorders the bond list; false, list unchanged, when a given bond is not
  // on it.
  virtual bool OrderBonds(const std::vector<KxBondBase*>& bonds) = 0;
  // Neighbours (over live bonds, in bond-list order).
  virtual KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  virtual KxIterBase<KxAtomBase>* GetAtoms() const = 0;
  // Live bonds in bond-list order.
  virtual KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  virtual KxIterBase<KxBondBase>* GetBonds() const = 0;

 protected:
  KxAtomBase() = default;
  KxAtomBase(const KxAtomBase&) = default;
  KxAtomBase& operator=(const KxAtomBase&) = default;
};

// ---------------------------------------------------------------------------
// A bond between two atoms of the same molecule.
class KxBondBase : public KxBase {
 public:
  ~KxBondBase() override;
  void Clear() override = 0;
  uint64_t GetType() const override = 0;
  bool IsType(uint64_t hash) const override;
  // A new detached bond; the caller owns it.
  KxBase* CreateCopy() const override = 0;
  virtual bool Copy(const KxBondBase& bond) = 0;
  // Bonds have nothing to compact: true.
  virtual bool Sweep() = 0;
  // Bool property 2; true.
  virtual bool SetInRing(bool inRing);
  virtual bool SetAromatic(bool aromatic) = 0;
  // Bool property 8; true.
  virtual bool SetChiral(bool chiral);
  // `refs` is one neighbour of the begin atom and one of the end atom (in
  // either order); type KxStereo::CisTrans, value Cis or Trans; value 0
  // removes. False for a wrong type, value or list, and when the atoms match
  // neither pairing of the ends; the stored value is then unchanged.
  virtual bool SetStereo(const std::vector<KxAtomBase*>& refs, unsigned int type, unsigned int value);
  // Set the end atom once; clear AtomStereo and BondStereo.
  virtual bool SetBgn(KxAtomBase* atom) = 0;
  virtual bool SetEnd(KxAtomBase* atom) = 0;
  // Clears Aromaticity and BondStereo when the old order was nonzero.
  virtual bool SetOrder(unsigned int order) = 0;
  virtual bool SetIntType(unsigned int type) = 0;
  virtual bool SetStringType(const std::string& type) = 0;
  virtual bool SetStringType(const char* type) = 0;
  virtual bool SetIdx(unsigned int idx) = 0;
  virtual unsigned int GetIdx() const = 0;
  virtual KxAtomBase* GetBgn() const = 0;
  virtual KxAtomBase* GetEnd() const = 0;
  // GetIdx of the begin (end) atom; 0xFFFFFFFF while that atom is not set.
  virtual unsigned int GetBgnIdx() const;
  virtual unsigned int GetEndIdx() const;
  virtual unsigned int GetOrder() const = 0;
  virtual unsigned int GetIntType() const = 0;
  virtual const char* GetStringType() const = 0;
  virtual KxMolBase* GetParent() const = 0;
  // The other atom of the bond; null when `atom` is on neither end.
  virtual KxAtomBase* GetNbr(const KxAtomBase* atom) const = 0;
  // The stored stereo re-expressed for `refs`; 0 when unset or when `refs`
  // match neither pairing.
  virtual unsigned int GetStereo(const std::vector<KxAtomBase*>& refs, unsigned int type) const;
  virtual bool IsDeleted() const = 0;
  virtual bool IsInRing() const = 0;
  virtual bool IsAromatic() const = 0;
  // KxIsRotatableBond(*this, false) (rotor.h).
  virtual bool IsRotor() const;
  // Bool property 8, false when absent.
  virtual bool IsChiral() const;
  // The unsigned property of `type` is nonzero; KxAnyStereoTag reads
  // KxBondStereoTag.
  virtual bool HasStereoSpecified(unsigned int type) const;
  // Exchanges begin and end atom.
  virtual bool SwapEnds() = 0;

 protected:
  KxBondBase() = default;
  KxBondBase(const KxBondBase&) = default;
  KxBondBase& operator=(const KxBondBase&) = default;
};

// ---------------------------------------------------------------------------
// Stereo predicates: the item's own HasStereoSpecified of the stored type (so
// an implementation's override answers); KxAnyStereoTag accepts any stored
// stereo value.
class KxHasAtomStereoSpecified : public KxUnaryPredicate<KxAtomBase> {
 public:
  explicit KxHasAtomStereoSpecified(uint32_t type) : type_(type) {}
  bool operator()(const KxAtomBase& atom) const override { return atom.HasStereoSpecified(type_); }
  KxHasAtomStereoSpecified* CreateCopy() const override { return new KxHasAtomStereoSpecified(type_); }

 private:
  uint32_t type_;
};

class KxHasBondStereoSpecified : public KxUnaryPredicate<KxBondBase> {
 public:
  explicit KxHasBondStereoSpecified(uint32_t type) : type_(type) {}
  bool operator()(const KxBondBase& bond) const override { return bond.HasStereoSpecified(type_); }
  KxHasBondStereoSpecified* CreateCopy() const override { return new KxHasBondStereoSpecified(type_); }

 private:
  uint32_t type_;
};

// From a bond to the bond's other atom seen from a fixed atom (null when the
// atom is on neither end): presents an atom's bond list as its neighbours.
// Copies come from the 16-byte object cache.
class KxGetNbrAtom : public KxUnaryFunction<KxBondBase*, KxAtomBase*>, public KxSystem::KxCachedObject<16> {
 public:
  explicit KxGetNbrAtom(const KxAtomBase* atom) : atom_(atom) {}
  KxGetNbrAtom(const KxGetNbrAtom&) = default;
  KxGetNbrAtom& operator=(const KxGetNbrAtom&) = default;
  KxAtomBase* operator()(KxBondBase* const& bond) const override { return bond->GetNbr(atom_); }
  KxGetNbrAtom* CreateCopy() const override { return new KxGetNbrAtom(*this); }

 private:
  const KxAtomBase* atom_;
};

// ---------------------------------------------------------------------------
// A multi-conformer molecule: one graph shared by an ordered list of
// conformers; coordinate, energy, dimension and group operations go to the
// active conformer (the top of a stack). Conformer results are owned by the
// molecule unless said otherwise.
class KxMCMolBase : public KxMolBase {
 public:
  using KxMolBase::CopyFrom;
  using KxMolBase::IsDeleted;

  ~KxMCMolBase() override = default;
  bool IsType(uint64_t hash) const override {
    return hash == KxMolTypeHashes::MCMolBase || KxMolBase::IsType(hash);
  }
  // A new graph molecule copied through the KxMolBase interface (with the
  // active conformer's coordinates); defined with the multi-conformer
  // molecule.
  KxMolBase* CreateMolCopy() const override;
  bool Compress() override { return false; }
  bool UnCompress() override { return false; }
  bool IsValid() const override { return false; }

  // A new molecule of the same class, a copy of this one; the caller owns
  // it. Also the KxBase-level CreateCopy.
  KxMCMolBase* CreateCopy() const override = 0;
  virtual bool CopyFrom(const KxMCMolBase& mol) = 0;
  // Replaces graph and conformers by copies of `mol`'s, filling the maps
  // (indexed by mol's atom and bond indices; either may be null).
  virtual bool CopyWithMaps(const KxMCMolBase& mol, KxAtomBase** atomMap, KxBondBase** bondMap) = 0;
  virtual bool SetActive(KxConfBase* conf) = 0;
  virtual KxConfBase* GetActive() const = 0;
  virtual bool PushActive(KxConfBase* conf) = 0;
  virtual KxConfBase* PopActive() = 0;
  virtual unsigned int GetMaxConfIdx() const = 0;
  virtual KxConfBase* NewConfTransformed(const KxConfBase* conf, const std::deque<KxTransBase*>& transforms) = 0;
  virtual KxConfBase* NewConfWithTorsions(const KxConfBase* conf, const std::vector<KxTorsionRecord>& torsions) = 0;
  virtual KxConfBase* NewConf(const KxConfBase* conf) = 0;
  virtual KxConfBase* NewConf(const KxMolBase* mol) = 0;
  virtual KxConfBase* NewConf(const long double* xyz) = 0;
  virtual KxConfBase* NewConf(const double* xyz) = 0;
  virtual KxConfBase* NewConf(const float* xyz) = 0;
  virtual KxConfBase* NewConf(const KxHalfFloat* xyz) = 0;
  virtual KxConfBase* NewConf() = 0;
  virtual unsigned int NumConfs() const = 0;
  virtual bool ReplaceConf(KxConfBase* oldConf, KxConfBase* newConf) = 0;
  virtual KxConfBase* GetConf(const KxUnaryPredicate<KxConfBase>& pred) const = 0;
  virtual void ClearConfs() = 0;
  virtual bool DeleteConf(KxConfBase* conf) = 0;
  virtual bool IsDeleted(const KxConfBase* conf) const = 0;
  virtual bool SweepConfs() = 0;
  virtual bool OrderConfs(const std::vector<KxConfBase*>& order) = 0;
  virtual KxIterBase<KxConfBase>* GetConfs(const KxUnaryPredicate<KxConfBase>& pred) const = 0;
  virtual KxIterBase<KxConfBase>* GetConfs() const = 0;
  virtual void ClearGraphAndData() = 0;
  virtual bool DeleteConfs() = 0;
  // The molecule's own title, never a conformer's.
  virtual const char* GetMCMolTitle() const = 0;

 protected:
  KxMCMolBase() = default;
  KxMCMolBase(const KxMCMolBase&) = default;
  KxMCMolBase& operator=(const KxMCMolBase&) = default;
};

// ---------------------------------------------------------------------------
// One set of coordinates of a multi-conformer molecule, usable as a molecule:
// graph operations go to the parent, coordinates, energy, dimension, title
// and groups are the conformer's own.
class KxConfBase : public KxMolBase {
 public:
  using KxMolBase::CopyFrom;
  using KxMolBase::IsDeleted;

  ~KxConfBase() override = default;
  bool IsType(uint64_t hash) const override {
    return hash == KxMolTypeHashes::ConfBase || KxMolBase::IsType(hash);
  }
  // A new graph molecule copied through the KxMolBase interface (with this
  // conformer's coordinates); defined with the conformers.
  KxMolBase* CreateMolCopy() const override;

  // A copy with the same parent and index 0, not entered in the parent's
  // list; the caller owns it. Also the KxBase-level CreateCopy.
  KxConfBase* CreateCopy() const override = 0;
  virtual bool CopyFrom(const KxConfBase& conf) = 0;
  // Hooks through which the parent keeps the coordinates in step with its
  // graph.
  virtual void AtomAddedFrom(const KxAtomBase* source, const KxAtomBase* atom) = 0;
  virtual void AtomAdded(const KxAtomBase* atom) = 0;
  virtual void BondAdded(const KxBondBase* bond) = 0;
  virtual bool AtomDeleted(const KxAtomBase* atom) = 0;
  virtual bool BondDeleted(const KxBondBase* bond) = 0;
  virtual void SetMCMol(KxMCMolBase* mol) = 0;
  virtual const KxMCMolBase* GetMCMol() const = 0;
  virtual KxMCMolBase* GetMCMol() = 0;
  virtual void SetIdx(unsigned int idx) = 0;
  virtual unsigned int GetIdx() const = 0;
  virtual bool IsDeleted() const = 0;
  virtual void MarkDeleted() = 0;
  virtual double GetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c,
                            const KxAtomBase* d) const = 0;
  virtual void GetTorsion(KxTorsionRecord& record) const = 0;
  virtual bool SetTorsion(const KxAtomBase* a, const KxAtomBase* b, const KxAtomBase* c, const KxAtomBase* d,
                          double angle) = 0;
  virtual bool SetTorsion(const KxTorsionRecord& record) = 0;
  virtual const std::deque<KxTransBase*>& GetEmptyList() const = 0;
  virtual void Transform(const KxTransBase& transform) = 0;
  virtual void Transform(const std::deque<KxTransBase*>& transforms) = 0;
  // The conformer has a "KxConfTitle" item.
  virtual bool HasTitle() const = 0;
  // Hands out the coordinate array (three values per atom index) and returns
  // its storage code: 1 float, 2 double, 3 long double (kept as double),
  // 4 KxHalfFloat.
  virtual unsigned int GetCoordsPtr(const void*& coords) const = 0;
  virtual unsigned int GetCoordsPtr(void*& coords) = 0;
  // Rebuilds the array after the parent renumbered its atoms: the k-th atom
  // takes the coordinates stored under oldIdx[k].
  virtual bool OrderAtomCoords(const unsigned int* oldIdx) = 0;

 protected:
  KxConfBase() = default;
  KxConfBase(const KxConfBase&) = default;
  KxConfBase& operator=(const KxConfBase&) = default;
};

// ---------------------------------------------------------------------------
// Query molecules: atoms and bonds that each own at most one query
// expression (a deep copy of what the caller passes).
class KxQBase {
 public:
  virtual ~KxQBase() = default;
  // Destroys the current expression, stores a deep copy; true when the copy
  // is non-null.
  virtual bool SetExpr(const KxExprBase& expr) = 0;
  // As above; null leaves no expression and gives false.
  virtual bool SetExpr(const KxExprBase* expr) = 0;
  // The owned expression (the caller must not delete it) or null.
  virtual const KxExprBase* GetExpr() const = 0;
  virtual KxExprBase* GetExpr() = 0;

 protected:
  KxQBase() = default;
  KxQBase(const KxQBase&) = default;
  KxQBase& operator=(const KxQBase&) = default;
};

class KxQAtomBase : public KxAtomBase, public KxQBase {
 public:
  ~KxQAtomBase() override = default;
  bool IsType(uint64_t hash) const override {
    return hash == KxMolTypeHashes::QAtomBase || KxAtomBase::IsType(hash);
  }
  // The atom this one was made from (not owned, never followed), or null.
  virtual KxAtomBase* GetSourceAtom() const = 0;
  virtual KxIterBase<KxQAtomBase>* GetQAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  virtual KxIterBase<KxQAtomBase>* GetQAtoms() const = 0;
  virtual KxIterBase<KxQBondBase>* GetQBonds(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  virtual KxIterBase<KxQBondBase>* GetQBonds() const = 0;

 protected:
  KxQAtomBase() = default;
  KxQAtomBase(const KxQAtomBase&) = default;
  KxQAtomBase& operator=(const KxQAtomBase&) = default;
};

class KxQBondBase : public KxBondBase, public KxQBase {
 public:
  ~KxQBondBase() override = default;
  bool IsType(uint64_t hash) const override {
    return hash == KxMolTypeHashes::QBondBase || KxBondBase::IsType(hash);
  }
  // The bond this one was made from (not owned, never followed), or null.
  virtual KxBondBase* GetSourceBond() const = 0;

 protected:
  KxQBondBase() = default;
  KxQBondBase(const KxQBondBase&) = default;
  KxQBondBase& operator=(const KxQBondBase&) = default;
};

class KxQMolBase : public KxMolBase {
 public:
  using KxMolBase::CopyFrom;

  ~KxQMolBase() override = default;
  bool IsType(uint64_t hash) const override {
    return hash == KxMolTypeHashes::QMolBase || KxMolBase::IsType(hash);
  }
  // A new query molecule equal to this one, expressions included; the
  // caller owns it. Also the KxBase-level CreateCopy.
  KxQMolBase* CreateCopy() const override = 0;
  // The graph of `mol`, then its expressions; true when an atom is live.
  virtual bool CopyFrom(const KxQMolBase& mol) = 0;
  // Nothing calls it; false.
  virtual bool ReservedPredicate() const { return false; }
  // Gives atoms and bonds expressions built from their own properties as the
  // option masks select; defined with the query expressions.
  virtual bool BuildExpressions(unsigned int atomOptions, unsigned int bondOptions);
  virtual KxIterBase<KxQAtomBase>* GetQAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  virtual KxIterBase<KxQAtomBase>* GetQAtoms() const = 0;
  virtual KxIterBase<KxQBondBase>* GetQBonds(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  virtual KxIterBase<KxQBondBase>* GetQBonds() const = 0;

 protected:
  KxQMolBase() = default;
  KxQMolBase(const KxQMolBase&) = default;
  KxQMolBase& operator=(const KxQMolBase&) = default;
};

// ---------------------------------------------------------------------------
// A typed subset of a molecule's atoms and bonds (group.h implements it).
// Every operation but the destructor is pure.
class KxGroupBase : public KxBase {
 public:
  ~KxGroupBase() override = default;
  virtual void SetGroupType(uint32_t type) = 0;
  virtual uint32_t GetGroupType() const = 0;
  virtual KxMolBase* GetParent() const = 0;
  // Members that are not deleted.
  virtual uint32_t NumAtoms() const = 0;
  virtual uint32_t NumBonds() const = 0;
  virtual bool IsEmpty() const = 0;
  // Raw membership (a deleted member still counts).
  virtual bool HasAtom(const KxAtomBase* atom) const = 0;
  virtual bool HasBond(const KxBondBase* bond) const = 0;
  virtual bool AddAtom(KxAtomBase* atom) = 0;
  virtual bool AddBond(KxBondBase* bond) = 0;
  virtual bool RemoveAtom(KxAtomBase* atom) = 0;
  virtual bool RemoveBond(KxBondBase* bond) = 0;
  virtual KxIterBase<KxAtomBase>* GetAtoms(const KxUnaryPredicate<KxAtomBase>& pred) const = 0;
  virtual KxIterBase<KxAtomBase>* GetAtoms() const = 0;
  virtual KxIterBase<KxBondBase>* GetBonds(const KxUnaryPredicate<KxBondBase>& pred) const = 0;
  virtual KxIterBase<KxBondBase>* GetBonds() const = 0;
  virtual bool GetMembers(KxAtomBondSet& members) const = 0;
  virtual bool Sweep() = 0;
  virtual bool IsDeleted() const = 0;

 protected:
  KxGroupBase() = default;
  KxGroupBase(const KxGroupBase&) = default;
  KxGroupBase& operator=(const KxGroupBase&) = default;
};

}  // namespace KxChem
