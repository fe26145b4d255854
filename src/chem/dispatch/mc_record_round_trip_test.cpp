// Multi-conformer molecules through the binary formats: whatever a writer
// takes, its records read back whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/tag_registry.h"
#include "test_support.h"

namespace KxChem {
namespace {

// Gathers each conformer the molecule's iterator yields, in that order, so the test can pick out
// the first and last by position.
std::vector<KxConfBase*> Confs(const KxMCMolBase& mol) {
  std::vector<KxConfBase*> all;
  const std::unique_ptr<KxIterBase<KxConfBase>> it(mol.GetConfs());
  for (; it->IsValid(); it->Next()) all.push_back(it->CurrentPtr());
  return all;
}

// 6,000 like conformers each carrying like data of its own: 18 MB of it
// beside the coordinates, packing to a few kilobytes, far past 16 bytes for
// each packed byte and past anything the conformer count accounts for.
TEST(MCRecordRoundTrip, ConformersWithLikeDataOfTheirOwnReadBackWhole) {
  // Each conformer gets 3,000 bytes; across 6,000 conformers that is the 18,000,000 bytes of the
  // test's comment.
  const std::string remark(3000, 'r');
  // Each case stores the remark through one data path and reads it back through the matching
  // lookup, so one loop covers both SD data and generic data.
  struct Case {
    const char* name;
    void (*dress)(KxConfBase& conf, const std::string& text);
    std::string (*look)(const KxConfBase& conf);
  };
  const Case cases[] = {
      {"SD data", [](KxConfBase& c, const std::string& t) { KxAddSDData(c, "remark", t); },
       [](const KxConfBase& c) { return KxGetSDData(c, KxSystem::KxGetTagId("remark"), KxSDDataTag()); }},
      {"generic data", [](KxConfBase& c, const std::string& t) { c.SetData<std::string>("remark", t); },
       [](const KxConfBase& c) { return c.GetData<std::string>(KxSystem::KxGetTagId("remark")); }},
  };
  constexpr unsigned kConfs = 6000;
  for (const Case& c : cases) {
    KxGraphMol graph;
    ASSERT_TRUE(KxSmilesToMol(*graph, "CCCCCCCCCCCC"));
    const std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(*graph, 1));
    std::vector<double> xyz(3 * mol->NumAtoms());
    for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.37 * static_cast<double>(i);
    // The loop starts at 1 because the molecule already holds one conformer; 5,999 more, all with
    // the same coordinates, bring the count to the 6,000 asserted below.
    for (unsigned k = 1; k < kConfs; ++k) mol->NewConf(xyz.data());
    for (KxConfBase* conf : Confs(*mol)) c.dress(*conf, remark);
    ASSERT_EQ(mol->NumConfs(), kConfs);
    // Each format is written to and read from its own in-memory string.
    for (const unsigned format : {KxFormat::KXZ, KxFormat::KXB}) {
      kxmolostream out;
      out.openstring(false);
      out.SetFormat(format);
      ASSERT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, *mol))) << c.name << " " << format;
      std::string bytes;
      out.GetString(bytes);
      kxmolistream in;
      ASSERT_TRUE(in.openstring(bytes));
      in.SetFormat(format);
      // Stderr is captured before reading, so any warning the reader prints fails the empty-text
      // check and appears in the failure message.
      kxtest::StderrCapture err;
      const std::unique_ptr<KxMCMolBase> back(KxNewMCMolBase(1));
      ASSERT_TRUE(KxReadMolecule(in, *back)) << c.name << " " << format << ": " << err.Text();
      EXPECT_EQ(err.Text(), "") << c.name << " " << format;
      ASSERT_EQ(back->NumConfs(), kConfs) << c.name << " " << format;
      const std::vector<KxConfBase*> confs = Confs(*back);
      // Only the first and last conformers are compared, which covers data lost or shifted at
      // either end of the record.
      for (const KxConfBase* conf : {confs.front(), confs.back()}) EXPECT_EQ(c.look(*conf), remark) << c.name;
      // The string holds exactly one record, so a second read must find nothing more.
      EXPECT_FALSE(KxReadMolecule(in, *back));
    }
  }
}

}  // namespace
}  // namespace KxChem
