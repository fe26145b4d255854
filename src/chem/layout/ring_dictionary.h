#pragma once
// The process-wide ring dictionary: ready-made ring-system layouts stored as
// molecules and found by canonical SMILES. Nothing in the toolkit fills it,
// so it stays unloaded and the layout goes on to the built-in templates;
// the lookup is complete for a dictionary that is filled.
//
// Also the options of the tool that builds such dictionaries, which travel
// as generic data and as tagged binary records:
//
//   mol.AddData<Kx2DRingDictionaryCreatorOptions>(tag, Kx2DRingDictionaryCreatorOptions());
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "binaryio/functor_templates.h"
#include "chem/dispatch/mol_database.h"
#include "chem/molecule/mol_base.h"

namespace KxChem {

// Four flags, by default (false, true, true, true); what they mean belongs
// to the dictionary builder.
class Kx2DRingDictionaryCreatorOptions {
 public:
  static constexpr uint64_t kTypeHash = 0xf8d78e01febe2b2aull;
  Kx2DRingDictionaryCreatorOptions() = default;
  bool GetFlag(unsigned i) const { return i < 4 && flags_[i]; }
  void SetFlag(unsigned i, bool on) {
    if (i < 4) flags_[i] = on;
  }
  bool operator==(const Kx2DRingDictionaryCreatorOptions&) const = default;

 private:
  std::array<bool, 4> flags_{false, true, true, true};
};

struct KxRingDictionary {
  bool loaded = false;
  Kx2DRingDictionaryCreatorOptions options;
  std::string source;
  std::string name;
  KxMolDatabase database;
  std::vector<std::string> keys;  // sorted byte-wise; entry i keys database record i
};

const KxRingDictionary& KxGetRingDictionary();
bool KxRingDictionaryIsLoaded(const KxRingDictionary& dictionary);
// Index of exactly this key, or -1.
int KxFindRingDictionaryKey(const KxRingDictionary& dictionary, const std::string& key);
// Coordinates for the ring-system molecule from the dictionary; false when
// it holds no matching entry.
bool KxAssignRingCoordsFromDictionary(const KxRingDictionary& dictionary, KxMolBase& mol);
// Every atom gets the tag holding a pointer to itself.
void KxTagAtomsWithSelf(KxMolBase& mol, uint32_t tag);
// The key form of a ring system: hydrogens folded, single bonds (ring E/Z
// bonds kept when asked), carbon skeleton with iron for over-valent atoms,
// no atom stereo, no parities, wedges or SD data.
void KxNormalizeDictionaryKeyMol(KxMolBase& mol, bool keepRingStereo);

// The options record: tag "Kx2DRingDictionaryCreatorOptions", four payload
// bytes 't' or 'f'.
class Kx2DRingDictionaryCreatorOptionsWriteFxn : public KxSystem::KxWriteFxn<Kx2DRingDictionaryCreatorOptions> {
 public:
  const char* GetTagName() const override { return "Kx2DRingDictionaryCreatorOptions"; }
  Kx2DRingDictionaryCreatorOptionsWriteFxn* CreateCopy() const override {
    return new Kx2DRingDictionaryCreatorOptionsWriteFxn(*this);
  }
  bool Write(KxPlatform::kxostream& out, const Kx2DRingDictionaryCreatorOptions& options,
             KxSystem::KxBinaryIOHandlerBase& handler) override;
};

// Reads the four flags; only a lower-case 't' is true. A payload shorter
// than four bytes is refused with code 4 and leaves the options alone.
class Kx2DRingDictionaryCreatorOptionsReadFxn : public KxSystem::KxReadFxn<Kx2DRingDictionaryCreatorOptions> {
 public:
  const char* GetTagName() const override { return "Kx2DRingDictionaryCreatorOptions"; }
  Kx2DRingDictionaryCreatorOptionsReadFxn* CreateCopy() const override {
    return new Kx2DRingDictionaryCreatorOptionsReadFxn(*this);
  }
  KxSystem::KxBReturn Read(KxPlatform::kxistream& in, Kx2DRingDictionaryCreatorOptions& options, uint64_t length,
                           KxSystem::KxBinaryIOHandlerBase& handler) override;
};

// Adds the options writer and reader and the generic-data pair
// "KxBaseKx2DRingDictionaryCreatorOptions" to the handler; true.
bool KxBRegisterRingDictionaryOptionFunctors(KxSystem::KxBinaryIOHandler& handler);

}  // namespace KxChem

template <>
struct KxSystem::KxTypeHashOf<KxChem::Kx2DRingDictionaryCreatorOptions> {
  static constexpr uint64_t value = KxChem::Kx2DRingDictionaryCreatorOptions::kTypeHash;
};
