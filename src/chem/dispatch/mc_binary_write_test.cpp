// Multi-conformer molecules filled by a reader, written through the binary
// formats as one molecule and as a multi-conformer record, and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/round_trip_files.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/formats/mdl/stereo_prep.h"
#include "chem/molecule/sd_data.h"
#include "chem/smiles/smiles_writer.h"
#include "chem/streams/format_table.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

using Mols = std::vector<std::unique_ptr<KxMCMolBase>>;

// The title, the SD data of the molecule and of its active conformer, and
// the canonical stereo SMILES as a writer perceives it from the coordinates.
std::string Look(const KxMCMolBase& mol) {
  std::string look = std::string(mol.GetTitle()) + "\n";
  const auto pairs = [&look](const KxBase& owner) {
    const std::unique_ptr<KxIterBase<KxSDDataPair>> it(KxGetSDDataPairs(owner));
    for (; it && it->IsValid(); it->Next()) look += it->Current().tag + "=" + it->Current().value + "\n";
  };
  pairs(mol);
  if (const KxConfBase* conf = mol.GetActive()) pairs(*conf);
  KxGraphMol copy(mol);
  KxPerceiveStereoFrom3D(*copy, false, "test");
  return look + KxGenerateSmiles(*copy, KxSmilesDefaultFlavor);
}

// Every float coordinate of the active conformer, bit for bit.
std::string Coordinates(const KxMCMolBase& mol) {
  std::string bytes;
  const std::unique_ptr<KxIterBase<KxAtomBase>> it(mol.GetAtoms());
  for (; it->IsValid(); it->Next()) {
    float xyz[3];
    mol.GetCoords(&it->Current(), xyz);
    bytes.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
  }
  return bytes;
}

Mols WriteAndRead(const Mols& mols, const std::string& path, bool asOneMolecule) {
  {
    kxmolostream out;
    EXPECT_TRUE(out.open(path.c_str())) << path;
    for (const auto& mol : mols) {
      const int code = asOneMolecule ? KxWriteConstMolCopy(out, *mol) : KxWriteConstMolecule(out, *mol);
      EXPECT_TRUE(KxWriteResultWritten(code)) << path << " " << mol->GetTitle();
    }
  }
  return roundtrip::ReadFileMC(path);
}

// A molecule read into a multi-conformer molecule keeps its title and SD data
// on the molecule and its coordinates on its conformer; a molecule record has
// no conformer records, and must still carry them all.
TEST(MCMolBinaryWrite, MoleculesFilledByAReaderComeBackWhole) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  Mols mols;
  for (const std::string& file : roundtrip::SDFiles()) {
    // SD data names longer than a binary record can carry are left out with
    // a warning.
    if (file.ends_with("long_sdtag.sdf")) continue;
    for (auto& mol : roundtrip::ReadFileMC(file))
      if (mol->GetDimension() == 3) mols.push_back(std::move(mol));
  }
  ASSERT_GE(mols.size(), 60u);
  std::vector<std::string> looks;
  for (const auto& mol : mols) looks.push_back(Look(*mol));
  kxtest::TempDir dir;
  for (const char* ext : {"kxb", "kxb.gz", "kxz"}) {
    for (const bool asOneMolecule : {true, false}) {
      SCOPED_TRACE(std::string(ext) + (asOneMolecule ? " as one molecule" : " as a multi-conformer record"));
      const Mols back = WriteAndRead(mols, dir.Path(std::string("all.") + ext), asOneMolecule);
      ASSERT_EQ(back.size(), mols.size());
      for (size_t i = 0; i < mols.size(); ++i) {
        EXPECT_STREQ(back[i]->GetTitle(), mols[i]->GetTitle()) << i;
        EXPECT_EQ(Coordinates(*back[i]), Coordinates(*mols[i])) << mols[i]->GetTitle();
        EXPECT_EQ(Look(*back[i]), looks[i]);
      }
    }
  }
}

}  // namespace
}  // namespace KxChem
