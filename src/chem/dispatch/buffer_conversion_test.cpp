/*
 * Tests the one-shot buffer conversions by writing small carbon chains built in code and reading
 * them back, checking exact bytes for MF, SD and CSV output, the gzip header, and the text after
 * decompression. Several tests check that nothing of one call reaches the next on the same thread:
 * a gzip write, a refused format or flavor, and CSV column names. Others cover multi-conformer
 * writes, an empty read that must leave the molecule empty and say nothing, SD values and titles
 * that could otherwise start new records, and eight threads converting at once. Standard error is
 * captured wherever a warning is expected or counted.
 */
#include "chem/dispatch/buffer_conversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxPlatform::KxDecompressBuffer;

// CnH(2n+2) with implicit hydrogens, titled.
std::unique_ptr<KxMolBase> Alkane(int n, const std::string& title) {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* previous = nullptr;
  for (int i = 0; i < n; ++i) {
    KxAtomBase* c = mol->NewAtom(6);
    // End carbons get 3 hydrogens and inner ones 2, so n = 3 gives 3 + 2 + 3 = 8, i.e. C3H8, and
    // in general 2n + 2; a lone carbon gets 4.
    c->SetImplicitHCount(i == 0 || i == n - 1 ? (n == 1 ? 4 : 3) : 2);
    // Only from the second atom on is there a previous atom, so a chain of n atoms has n - 1
    // single bonds.
    if (previous) mol->NewBond(previous, c, 1);
    previous = c;
  }
  mol->SetTitle(title);
  return mol;
}

std::string Gunzip(const std::string& bytes) {
  std::string out;
  // A failed decompression is recorded as a test failure, and whatever `out` holds is still
  // returned for the comparison that follows.
  EXPECT_TRUE(KxDecompressBuffer(out, bytes.data(), bytes.size(), "gz"));
  return out;
}

TEST(BufferConversion, WritesOneRecordPlainOrAsOneGzipMember) {
  auto mol = Alkane(2, "ethane");
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "C2H6 ethane\n");
  const std::string packed = KxWriteMolToBytes(KxFormat::MF, 0x4001, true, *mol);
  ASSERT_GE(packed.size(), 2u);
  // 0x1f 0x8b are the two magic bytes every gzip member starts with.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_EQ(Gunzip(packed), "C2H6 ethane\n");
  // Nothing of the gzip call is left for the next one.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4000, false, *mol), "C2H6\n");
}

TEST(BufferConversion, MultiConformerWriteUsesTheActiveConformer) {
  auto single = Alkane(3, "propane");
  // A multi-conformer molecule built from the three-carbon chain, so the MC writers have a
  // conformer to write.
  KxMol mol(*single, 1);
  EXPECT_EQ(KxWriteMCMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "C3H8 propane\n");
  EXPECT_EQ(Gunzip(KxWriteMCMolToBytes(KxFormat::MF, 0x4001, true, *mol)), "C3H8 propane\n");
  // `out` starts non-empty to show that the call replaces its content rather than appending to it.
  std::string out = "stale";
  EXPECT_TRUE(KxWriteMCMolToString(out, KxFormat::MF, 0x4001, false, *mol));
  EXPECT_EQ(out, "C3H8 propane\n");

  mol->ClearConfs();
  kxtest::StderrCapture err;
  // With every conformer removed there is nothing to write: the call fails, and `out` is still
  // emptied.
  EXPECT_FALSE(KxWriteMCMolToString(out, KxFormat::MF, 0x4001, false, *mol));
  EXPECT_EQ(out, "");
  EXPECT_EQ(KxWriteMCMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "");
}

TEST(BufferConversion, RecordWrittenWithANoticeIsReturned) {
  auto mol = Alkane(1, "methane");
  // The blank line inside the value is dropped on writing, as the expected tail "a\nb" shows, and
  // the record is returned despite the notice.
  KxAddSDData(*mol, "T", "a\n\nb");
  const std::string text = KxWriteMolToBuffer(KxFormat::SDF, 0x4117, false, *mol);
  EXPECT_TRUE(text.ends_with("M  END\n> <T>\na\nb\n\n$$$$\n")) << text;
}

TEST(BufferConversion, PDBRecordOfTooManyAtomsIsReturnedWithTheWarning) {
  // The PDB writer is replaced by one that writes only END and reports success, so the test checks
  // the atom-count warning without writing 100,000 atom lines; the saved writer is put back at the
  // end.
  const KxFormatWriterOverride saved =
      KxSetFormatWriterForTesting(KxFormat::PDB, [](kxmolostream& os, KxMolBase&, unsigned int) {
        os.GetStream() << "END\n";
        return 0;
      });
  std::unique_ptr<KxMolBase> big(KxNewMolBase(KxMolBaseType::Graph));
  // 100,000 atoms is one more than the 99,999 the PDB warning allows.
  for (int i = 0; i < 100000; ++i) big->NewAtom(6);
  big->SetTitle("big");
  kxtest::StderrCapture err;
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::PDB, KxDefaultOFlavor(KxFormat::PDB), false, *big), "END\n");
  EXPECT_EQ(err.CountStartingWith("Warning: Molecule \"big\" has too many atoms (100000) for PDB format."), 1);
  KxSetFormatWriterForTesting(KxFormat::PDB, saved);
}

// The SD pairs of `mol` as "tag=value;" text.
std::string SDText(const KxMolBase& mol) {
  std::string text;
  std::unique_ptr<KxIterBase<KxSDDataPair>> pairs(KxGetSDDataPairs(mol));
  // The pairs are joined in the order the iterator gives them, which the expected strings rely on.
  for (; pairs->IsValid(); pairs->Next()) text += pairs->Current().tag + "=" + pairs->Current().value + ";";
  return text;
}

TEST(BufferConversion, SDRecordRoundTripsPlainAndThroughGzip) {
  auto mol = Alkane(3, "propane");
  KxAddSDData(*mol, "NAME", "propane");
  KxAddSDData(*mol, "NOTE", "two\nlines");
  for (bool gzip : {false, true}) {
    const std::string bytes = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), gzip, *mol);
    ASSERT_FALSE(bytes.empty());
    KxGraphMol back;
    ASSERT_TRUE(KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), gzip, bytes)) << gzip;
    EXPECT_EQ(back->NumAtoms(), 3u);
    EXPECT_EQ(back->NumBonds(), 2u);
    EXPECT_STREQ(back->GetTitle(), "propane");
    EXPECT_EQ(SDText(*back), "NAME=propane;NOTE=two\nlines;");
  }
}

// Every molecule of an SD text.
std::vector<std::unique_ptr<KxMolBase>> ReadAllSD(const std::string& text) {
  std::vector<std::unique_ptr<KxMolBase>> mols;
  // A plain stream is used rather than the buffer read so that every record in the text is
  // counted; the loop stops at the first molecule that cannot be read.
  kxmolistream in;
  EXPECT_TRUE(in.SetFormat(KxFormat::SDF));
  EXPECT_TRUE(in.openstring(text));
  for (;;) {
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    if (!KxReadMolecule(in, *mol)) break;
    mols.push_back(std::move(mol));
  }
  return mols;
}

TEST(BufferConversion, SDValuesCannotForgeRecords) {
  auto mol = Alkane(1, "methane");
  KxAddSDData(*mol, "A", "1\n\n2");
  // This value holds a record separator followed by a complete empty record, which would become a
  // second molecule if it were written verbatim.
  KxAddSDData(*mol, "B", "x\n$$$$\nforged\n\n  0  0  0     0  0  0  0  0  0999 V2000\nM  END\n$$$$");
  KxAddSDData(*mol, "C", "last");
  // The expected result shows the title cut at its newline, blank lines removed from values and
  // each separator line shifted by a leading space, so exactly one record is read back.
  mol->SetTitle("methane\n$$$$");
  const std::string text = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, *mol);
  const auto mols = ReadAllSD(text);
  ASSERT_EQ(mols.size(), 1u) << text;
  EXPECT_STREQ(mols[0]->GetTitle(), "methane");
  EXPECT_EQ(SDText(*mols[0]),
            "A=1\n2;B=x\n $$$$\nforged\n  0  0  0     0  0  0  0  0  0999 V2000\nM  END\n $$$$;C=last;");
}

TEST(BufferConversion, MultiConformerSDFGivesOneRecordPerConformer) {
  auto single = Alkane(2, "ethane");
  KxMol mol(*single, 1);
  // Two atoms 1.5 apart on x; the loop adds two conformers to the one made at construction, giving
  // the three records asserted below.
  const float xyz[6] = {0, 0, 0, 1.5f, 0, 0};
  for (int i = 1; i < 3; ++i) mol->NewConf(xyz);
  int i = 0;
  std::unique_ptr<KxIterBase<KxConfBase>> confs(mol->GetConfs());
  for (; confs->IsValid(); confs->Next(), ++i) {
    confs->Current().SetTitle("conf" + std::to_string(i));
    KxAddSDData(confs->Current(), "I", std::to_string(i));
  }
  // Line formats write the caller's active conformer.
  std::unique_ptr<KxIterBase<KxConfBase>> second(mol->GetConfs());
  second->Next();
  // The second conformer is made active, so the MF line carries its title "conf1" rather than the
  // first conformer's.
  mol->SetActive(second->CurrentPtr());
  EXPECT_EQ(KxWriteMCMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "C2H6 conf1\n");

  const std::string text = KxWriteMCMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), false, *mol);
  const auto mols = ReadAllSD(text);
  ASSERT_EQ(mols.size(), 3u) << text;
  for (int k = 0; k < 3; ++k) {
    EXPECT_STREQ(mols[k]->GetTitle(), ("conf" + std::to_string(k)).c_str());
    EXPECT_EQ(SDText(*mols[k]), "I=" + std::to_string(k) + ";");
  }
}

TEST(BufferConversion, RefusedFormatOrFlavorGivesEmptyText) {
  auto mol = Alkane(1, "methane");
  {
    kxtest::StderrCapture err;
    // Flavor 0 is refused with exactly one warning and an empty result.
    EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MDL, 0, false, *mol), "");
    EXPECT_EQ(err.CountStartingWith("Warning: Unknown flavor (0) for format(MDL Mol) in set oflavor ."), 1);
  }
  {
    kxtest::StderrCapture err;
    EXPECT_EQ(KxWriteMolToBuffer(KxFormat::SKC, 0x4000, false, *mol), "");
    EXPECT_GE(err.CountStartingWith("Warning: "), 1);
  }
  // A refused call leaves the thread's stream usable.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4000, false, *mol), "CH4\n");
}

TEST(BufferConversion, ReadingAnEmptyBufferFailsQuietlyAndLeavesTheMoleculeEmpty) {
  auto mol = Alkane(2, "ethane");
  KxMol mc(*mol, 1);
  kxtest::StderrCapture err;
  // The molecule held ethane and a title before the call; both are gone after it.
  EXPECT_FALSE(KxReadMolFromBuffer(*mol, KxFormat::SDF, 0x4000, false, ""));
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_STREQ(mol->GetTitle(), "");
  // The same empty block fails with gzip on and into a multi-conformer molecule, still with no
  // text on standard error.
  EXPECT_FALSE(KxReadMCMolFromBuffer(*mc, KxFormat::SDF, 0x4000, true, ""));
  EXPECT_EQ(mc->NumAtoms(), 0u);
  EXPECT_EQ(err.Text(), "");
}

// Each one-shot conversion starts from a fresh stream: the CSV columns of an
// earlier conversion on the thread shape neither a write nor a read.
TEST(BufferConversion, CSVColumnsDoNotOutliveTheirConversion) {
  std::unique_ptr<KxMolBase> first = Alkane(1, "first"), second = Alkane(2, "second");
  KxAddSDData(*first, "MW", "16");
  KxAddSDData(*second, "LOGP", "1.1");
  // The second header lists LOGP and not MW, so the first call's columns did not carry over.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::CSV, 0x4001, false, *first), "SMILES,TITLE,MW\nC,first,16\n");
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::CSV, 0x4001, false, *second), "SMILES,TITLE,LOGP\nCC,second,1.1\n");
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  ASSERT_TRUE(KxReadMolFromBuffer(*mol, KxFormat::CSV, 0x4001, false, "SMILES,Name,MW\nCCO,x,46\n"));
  // After both reads the first SD pair is LOGP; a column carried over from the first read would
  // have shown up as well.
  ASSERT_TRUE(KxReadMolFromBuffer(*mol, KxFormat::CSV, 0x4001, false, "SMILES,Name,LOGP\nCCN,y,-0.1\n"));
  std::unique_ptr<KxIterBase<KxSDDataPair>> pairs(KxGetSDDataPairs(*mol));
  ASSERT_TRUE(pairs && pairs->IsValid());
  EXPECT_EQ(pairs->CurrentPtr()->tag, "LOGP");
  EXPECT_EQ(pairs->CurrentPtr()->value, "-0.1");
}

TEST(BufferConversion, ThreadsConvertAtTheSameTimeWithoutInterfering) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        // n cycles through 1 to 6; for n = 1 the expected formula omits the count, giving "CH4
        // t0r0\n".
        const int n = 1 + (t + round) % 6;
        const std::string title = "t" + std::to_string(t) + "r" + std::to_string(round);
        auto mol = Alkane(n, title);
        const std::string expected =
            "C" + (n == 1 ? std::string() : std::to_string(n)) + "H" + std::to_string(2 * n + 2) + " " + title + "\n";
        // Every third round goes through gzip, so each thread mixes gzip and plain calls on its
        // streams.
        const bool gzip = (round % 3) == 0;
        const std::string text = KxWriteMolToBuffer(KxFormat::MF, 0x4001, gzip, *mol);
        std::string plain = text;
        if (gzip) {
          plain.clear();
          if (!KxDecompressBuffer(plain, text.data(), text.size(), "gz")) ++failures[t];
        }
        if (plain != expected) ++failures[t];
        // A round trip through each thread's input and output streams.
        const std::string sdf = KxWriteMolToBuffer(KxFormat::SDF, KxDefaultOFlavor(KxFormat::SDF), gzip, *mol);
        KxGraphMol back;
        if (!KxReadMolFromBuffer(*back, KxFormat::SDF, KxDefaultIFlavor(KxFormat::SDF), gzip, sdf) ||
            back->NumAtoms() != static_cast<unsigned int>(n) || title != back->GetTitle())
          ++failures[t];
        // The empty read must fail and leave `back` with no atoms even though it has just held a
        // molecule.
        if (KxReadMolFromBuffer(*back, KxFormat::SDF, 0x4000, gzip, "") || back->NumAtoms() != 0) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread only ever increments its own slot in `failures`, so the counts are read safely
  // after every join.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
