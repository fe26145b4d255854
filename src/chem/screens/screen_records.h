#pragma once
// The screen record functors: a screen read or written on its own
// ("KxSubSearchScreen"), and a molecule's primary screen nested in its
// molecule record ("KxPrimarySubSearchScreen", predefined tag 56). The
// default registration of the molecule records puts them into every handler
// (chem_registration.h).
#include <cstdint>

#include "binaryio/binary_functor.h"
#include "chem/molecule/mol_base.h"
#include "chem/screens/screen.h"

namespace KxChem {

using KxPlatform::kxistream;
using KxPlatform::kxostream;
using KxSystem::KxBinaryIOHandlerBase;
using KxSystem::KxBReturn;

// Tag id of "KxPrimarySubSearchScreen", looked up once.
uint32_t KxPrimarySubSearchScreenTag();

class KxSubSearchScreenReadFxn final : public KxSystem::KxReadFxn<KxSubSearchScreen> {
 public:
  const char* GetTagName() const override { return "KxSubSearchScreen"; }
  KxSubSearchScreenReadFxn* CreateCopy() const override { return new KxSubSearchScreenReadFxn; }
  KxBReturn Read(kxistream& in, KxSubSearchScreen& screen, uint64_t length, KxBinaryIOHandlerBase&) override {
    return KxReadSubSearchScreen(in, screen, length);
  }
};

class KxSubSearchScreenWriteFxn final : public KxSystem::KxWriteFxn<KxSubSearchScreen> {
 public:
  const char* GetTagName() const override { return "KxSubSearchScreen"; }
  KxSubSearchScreenWriteFxn* CreateCopy() const override { return new KxSubSearchScreenWriteFxn; }
  bool Write(kxostream& out, const KxSubSearchScreen& screen, KxBinaryIOHandlerBase&) override {
    return KxWriteSubSearchScreen(out, screen, "KxSubSearchScreen");
  }
};

// Reads the molecule's primary screen. A molecule that has one already
// keeps it: the payload is skipped and the result is KxBCheckFailed. A
// failed read attaches nothing.
class KxPrimarySubSearchScreenReadFxn final : public KxSystem::KxReadFxn<KxMolBase> {
 public:
  KxPrimarySubSearchScreenReadFxn() : tag_(KxPrimarySubSearchScreenTag()) {}
  const char* GetTagName() const override { return "KxPrimarySubSearchScreen"; }
  KxPrimarySubSearchScreenReadFxn* CreateCopy() const override { return new KxPrimarySubSearchScreenReadFxn(*this); }
  KxBReturn Read(kxistream& in, KxMolBase& mol, uint64_t length, KxBinaryIOHandlerBase& handler) override;

 private:
  uint32_t tag_;
};

// Writes the first primary screen of a molecule with atoms (nothing for a
// multi-conformer molecule or one without a screen, true). An item of
// another type warns "data type mismatch found when using generic data" and
// stands for the default screen, which has no type: false, nothing written.
class KxPrimarySubSearchScreenWriteFxn final : public KxSystem::KxWriteFxn<KxMolBase> {
 public:
  KxPrimarySubSearchScreenWriteFxn() : tag_(KxPrimarySubSearchScreenTag()) {}
  const char* GetTagName() const override { return "KxPrimarySubSearchScreen"; }
  KxPrimarySubSearchScreenWriteFxn* CreateCopy() const override {
    return new KxPrimarySubSearchScreenWriteFxn(*this);
  }
  bool Write(kxostream& out, const KxMolBase& mol, KxBinaryIOHandlerBase& handler) override;

 private:
  uint32_t tag_;
};

}  // namespace KxChem
