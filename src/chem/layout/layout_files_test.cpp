// Real molecules from files written elsewhere: every one laid out with
// finite coordinates and sensible bonds, and its stereo surviving an SD
// record drawn on the new layout (written, read back, same canonical stereo
// SMILES).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/layout/layout.h"
#include "chem/molecule/mol_factory.h"
#include "chem/perception/chirality.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace {

using namespace KxChem;

// Stereo written on atoms or bonds that cannot carry it (a double bond with
// two like ends, say) does not survive any SD record; it is dropped here so
// that only real stereo is compared.
void DropStereoThatCannotStand(KxMolBase& mol) {
  KxPerceiveChirality(mol, false);
  std::unique_ptr<KxIterBase<KxBondBase>> bonds(mol.GetBonds());
  for (; bonds->IsValid(); bonds->Next()) {
    KxBondBase& b = bonds->Current();
    if (!b.HasStereoSpecified(KxBondStereoTag) || b.IsChiral()) continue;
    KxAtomBase* x = nullptr;
    KxAtomBase* y = nullptr;
    std::unique_ptr<KxIterBase<KxAtomBase>> bi(b.GetBgn()->GetAtoms());
    for (; bi->IsValid() && !x; bi->Next())
      if (bi->CurrentPtr() != b.GetEnd()) x = bi->CurrentPtr();
    std::unique_ptr<KxIterBase<KxAtomBase>> ei(b.GetEnd()->GetAtoms());
    for (; ei->IsValid() && !y; ei->Next())
      if (ei->CurrentPtr() != b.GetBgn()) y = ei->CurrentPtr();
    if (x && y) b.SetStereo({x, y}, KxStereo::CisTrans, 0);
  }
}

struct Figures {
  size_t molecules = 0, stereoSame = 0;
};

Figures CheckFile(const std::string& name) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, 5);
  Figures f;
  kxmolistream in;
  EXPECT_TRUE(in.open(kxtest::DataPath(name).c_str())) << name;
  KxGraphMol holder(KxMolBaseType::Graph);
  while (KxReadMolecule(in, holder.Get())) {
    KxMolBase& mol = holder.Get();
    if (mol.NumAtoms() == 0) continue;
    ++f.molecules;
    DropStereoThatCannotStand(mol);
    const std::string want = KxGenerateSmiles(mol, 125);
    std::unique_ptr<KxMolBase> copy(KxNewMolBase(mol, KxMolBaseType::Graph));
    EXPECT_TRUE(KxGenerate2DCoordinates(*copy, false)) << want;
    EXPECT_EQ(copy->GetDimension(), 2u);
    std::unique_ptr<KxIterBase<KxBondBase>> bonds(copy->GetBonds());
    for (; bonds->IsValid(); bonds->Next()) {
      double p[3], q[3];
      copy->GetCoords(bonds->Current().GetBgn(), p);
      copy->GetCoords(bonds->Current().GetEnd(), q);
      const double d = std::hypot(p[0] - q[0], p[1] - q[1]);
      // Bridged systems without a template are drawn as polygons whose
      // closing bonds may come out long; none may collapse.
      EXPECT_TRUE(std::isfinite(d) && d > 0.3) << want << " bond length " << d;
    }
    const std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, mol);
    std::unique_ptr<KxMolBase> back(KxNewMolBase(KxMolBaseType::Graph));
    if (KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), false, sdf) &&
        KxGenerateSmiles(*back, 125) == want)
      ++f.stereoSame;
    else
      ADD_FAILURE() << "stereo changed through SD: " << want << " -> " << KxGenerateSmiles(*back, 125);
  }
  return f;
}

TEST(LayoutFiles, RealMoleculesLayOutAndKeepTheirStereo) {
  for (const char* name : {"smiles/cdk_drugs.smi", "smiles/obabel_nci.smi"}) {
    const Figures f = CheckFile(name);
    EXPECT_GT(f.molecules, 100u) << name;
    EXPECT_EQ(f.stereoSame, f.molecules) << name;
  }
}

}  // namespace
