#pragma once
// Conformer tests: when records are read into a multi-conformer molecule, a
// test decides whether a further record joins the molecule gathered so far,
// and combines records into it. Every molecule input stream owns one; the
// default test gathers nothing, so each record starts a molecule of its own.
namespace KxChem {

class KxMolBase;
class KxMCMolBase;

class KxConfTestBase {
 public:
  // Whether `mol` joins the molecule `mcmol` gathered so far.
  virtual bool CompareMols(const KxMolBase& mcmol, const KxMolBase& mol) = 0;
  // Whether the test gathers records at all.
  virtual bool GathersRecords() const { return true; }
  // Adds a record to the molecule being gathered; false when nothing was added.
  virtual bool CombineMols(KxMCMolBase& mcmol, const KxMolBase& mol) = 0;
  // A new test of the same class; the caller owns it.
  virtual KxConfTestBase* CreateCopy() const = 0;
  virtual ~KxConfTestBase() = default;
};

class KxDefaultConfTest : public KxConfTestBase {
 public:
  bool CompareMols(const KxMolBase&, const KxMolBase&) override { return false; }
  bool GathersRecords() const override { return false; }
  // An empty record: false, nothing changed. A valid `mcmol`: `mol` becomes a
  // new conformer. Otherwise `mcmol` becomes a copy of `mol` with an empty
  // conformer title, and of its generic data only the last "MDLParity" item
  // and the last "KxGroup" item are kept.
  bool CombineMols(KxMCMolBase& mcmol, const KxMolBase& mol) override;
  KxConfTestBase* CreateCopy() const override { return new KxDefaultConfTest; }
};

}  // namespace KxChem
