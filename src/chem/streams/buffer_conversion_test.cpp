/*
 * Tests the calls that write one molecule to text or gzip bytes and read one from a buffer, all
 * checked through molecular formula output so results are short and exact. Alkane builds an
 * unbranched carbon chain with implicit hydrogens and a title, and Gunzip unpacks gzip output for
 * comparison. The tests cover the gzip member header, multi-conformer writes through the active
 * conformer, empty text when a format or flavor is refused, a quiet failure on an empty input
 * buffer, and many threads converting at once without seeing each other's results.
 */
#include "chem/streams/buffer_conversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/format_table.h"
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
    // Both ends get 3 hydrogens, inner atoms 2, and a lone carbon 4; for n = 3 that is 3 + 2 + 3 =
    // 8, which gives "C3H8".
    c->SetImplicitHCount(i == 0 || i == n - 1 ? (n == 1 ? 4 : 3) : 2);
    if (previous) mol->NewBond(previous, c, 1);
    previous = c;
  }
  mol->SetTitle(title);
  return mol;
}

// A failed decompression fails the current test; the text is still returned as the call left it.
std::string Gunzip(const std::string& bytes) {
  std::string out;
  EXPECT_TRUE(KxDecompressBuffer(out, bytes.data(), bytes.size(), "gz"));
  return out;
}

TEST(BufferConversion, WritesOneRecordPlainOrAsOneGzipMember) {
  auto mol = Alkane(2, "ethane");
  // Flavor 0x4001 appends the title after the formula; 0x4000 below writes the formula alone.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "C2H6 ethane\n");
  const std::string packed = KxWriteMolToBytes(KxFormat::MF, 0x4001, true, *mol);
  ASSERT_GE(packed.size(), 2u);
  // 0x1f 0x8b are the two magic bytes that open every gzip member.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
  EXPECT_EQ(Gunzip(packed), "C2H6 ethane\n");
  // Nothing of the gzip call is left for the next one.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4000, false, *mol), "C2H6\n");
}

TEST(BufferConversion, MultiConformerWriteUsesTheActiveConformer) {
  auto single = Alkane(3, "propane");
  KxMol mol(*single, 1);
  EXPECT_EQ(KxWriteMCMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "C3H8 propane\n");
  EXPECT_EQ(Gunzip(KxWriteMCMolToBytes(KxFormat::MF, 0x4001, true, *mol)), "C3H8 propane\n");
  // The string starts non-empty, so the check shows it is replaced, not appended to.
  std::string out = "stale";
  EXPECT_TRUE(KxWriteMCMolToString(out, KxFormat::MF, 0x4001, false, *mol));
  EXPECT_EQ(out, "C3H8 propane\n");

  // With no conformers left there is no active conformer, so the string form fails and clears
  // `out`, and the buffer form returns empty text.
  mol->ClearConfs();
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxWriteMCMolToString(out, KxFormat::MF, 0x4001, false, *mol));
  EXPECT_EQ(out, "");
  EXPECT_EQ(KxWriteMCMolToBuffer(KxFormat::MF, 0x4001, false, *mol), "");
}

TEST(BufferConversion, RecordWrittenWithANoticeIsReturned) {
  auto mol = Alkane(1, "methane");
  KxAddSDData(*mol, "T", "a\n\nb");
  kxtest::StderrCapture err;  // no molfile writer may be linked in
  const std::string text = KxWriteMolToBuffer(KxFormat::SDF, 0x4117, false, *mol);
  // The empty line inside the value is not written, since in SD files an empty line ends a data
  // item.
  EXPECT_TRUE(text.ends_with("> <T>\na\nb\n\n$$$$\n")) << text;
}

TEST(BufferConversion, RefusedFormatOrFlavorGivesEmptyText) {
  auto mol = Alkane(1, "methane");
  {
    kxtest::StderrCapture err;
    EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MDL, 0, false, *mol), "");
    // Flavor 0 is refused for MDL because KxCheckOFlavor needs one of the bits 0x70 set for MDL
    // and SDF.
    EXPECT_EQ(err.CountStartingWith("Warning: Unknown flavor (0) for format(MDL Mol) in set oflavor ."), 1);
  }
  {
    kxtest::StderrCapture err;
    // SKC is marked not writable in the format table, so the write is refused before any flavor
    // check.
    EXPECT_EQ(KxWriteMolToBuffer(KxFormat::SKC, 0x4000, false, *mol), "");
    EXPECT_GE(err.CountStartingWith("Warning: "), 1);
  }
  // A refused call leaves the thread's stream usable.
  EXPECT_EQ(KxWriteMolToBuffer(KxFormat::MF, 0x4000, false, *mol), "CH4\n");
}

// Reading clears the molecule first, so the atoms and title built above are gone even though
// nothing was read.
TEST(BufferConversion, ReadingAnEmptyBufferFailsQuietlyAndLeavesTheMoleculeEmpty) {
  auto mol = Alkane(2, "ethane");
  KxMol mc(*mol, 1);
  kxtest::StderrCapture err;
  EXPECT_FALSE(KxReadMolFromBuffer(*mol, KxFormat::SDF, 0x4000, false, ""));
  EXPECT_EQ(mol->NumAtoms(), 0u);
  EXPECT_STREQ(mol->GetTitle(), "");
  EXPECT_FALSE(KxReadMCMolFromBuffer(*mc, KxFormat::SDF, 0x4000, true, ""));
  EXPECT_EQ(mc->NumAtoms(), 0u);
  EXPECT_EQ(err.Text(), "");
}

TEST(BufferConversion, ThreadsConvertAtTheSameTimeWithoutInterfering) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        // n runs through 1 to 6 so threads write different chains at once; n = 1 gives "CH4",
        // since a count of one is not written.
        const int n = 1 + (t + round) % 6;
        const std::string title = "t" + std::to_string(t) + "r" + std::to_string(round);
        auto mol = Alkane(n, title);
        const std::string expected =
            "C" + (n == 1 ? std::string() : std::to_string(n)) + "H" + std::to_string(2 * n + 2) + " " + title + "\n";
        const bool gzip = (round % 3) == 0;
        const std::string text = KxWriteMolToBuffer(KxFormat::MF, 0x4001, gzip, *mol);
        std::string plain = text;
        if (gzip) {
          plain.clear();
          if (!KxDecompressBuffer(plain, text.data(), text.size(), "gz")) ++failures[t];
        }
        if (plain != expected) ++failures[t];
        KxGraphMol back;
        // Each round also reads an empty buffer; success or any atom left behind counts as a
        // failure.
        if (KxReadMolFromBuffer(*back, KxFormat::SDF, 0x4000, gzip, "") || back->NumAtoms() != 0) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
