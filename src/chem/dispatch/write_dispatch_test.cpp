/*
 * Tests of the write dispatch that build small molecules (water, Kekule benzene and a water with
 * three conformers), write them to in-memory streams and compare the captured text, result codes
 * and stderr warnings. Fake binary writers put into the stream's binary handler record which
 * object they were handed, which shows whether a const entry point wrote the caller's molecule or
 * a copy. WriterOverride swaps a format's writer for one scope, so the multi-conformer loop, code
 * combining and flavor handling can be watched without the real writers. Where a real writer may
 * be missing from the build, stderr is captured and a test checks only what holds either way.
 */
#include "chem/dispatch/write_dispatch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "binaryio/binary_functor.h"
#include "chem/dispatch/mol_line_writers.h"
#include "chem/dispatch/sd_data_write.h"
#include "chem/dispatch/write_dispatch_internal.h"
#include "chem/molecule/conformer.h"
#include "chem/molecule/mc_mol.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/query_mol.h"
#include "chem/molecule/sd_data.h"
#include "chem/perception/aromaticity.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/byte_stream.h"
#include "test_support.h"

namespace {

using namespace KxChem;
using KxPlatform::kxostream;
using KxPlatform::kxosstream;

// H2O with explicit hydrogens, titled.
std::unique_ptr<KxMolBase> Water(const char* title) {
  // The oxygen gets two explicit single-bonded hydrogens, so the formula line reads "H2O". The
  // title is what the MF lines and the fake writers print.
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* o = mol->NewAtom(8);
  mol->NewBond(o, mol->NewAtom(1), 1);
  mol->NewBond(o, mol->NewAtom(1), 1);
  mol->SetTitle(title);
  return mol;
}

// A string output stream in `format` with `flavor`.
struct StringOut {
  // A flavor of 0 leaves the stream's default flavor alone. Each setup step is checked, so a
  // format the stream rejects shows up as a test failure here rather than as a puzzling write
  // result.
  explicit StringOut(unsigned int format, unsigned int flavor = 0) {
    EXPECT_TRUE(os.SetFormat(format));
    if (flavor != 0) {
      EXPECT_TRUE(os.SetFlavor(format, flavor));
    }
    EXPECT_TRUE(os.openstring(false));
  }
  std::string Text() {
    // The byte stream is flushed first so that bytes still buffered are part of the returned text.
    std::string out;
    os.GetStream().Flush();
    os.GetString(out);
    return out;
  }
  kxmolostream os;
};

// A binary molecule writer that records the object it was given and writes
// "<tag>:<title>\n", or refuses.
template <class T>
class FakeWriter : public KxSystem::KxWriteFxn<T> {
 public:
  // `seen` may be null, in which case nothing is recorded. With `ok` false, Write returns before
  // any byte goes out, so a refusing writer always leaves the stream empty.
  FakeWriter(bool ok, const void** seen) : ok_(ok), seen_(seen) {}
  const char* GetTagName() const override { return "Fake"; }
  // The copy shares `seen_`, so the copies the handler keeps of the temporaries passed to
  // AddWriter still report into the test's pointer.
  FakeWriter* CreateCopy() const override { return new FakeWriter(*this); }
  bool Write(kxostream& out, const T& object, KxSystem::KxBinaryIOHandlerBase&) override {
    if (seen_) *seen_ = &object;
    if (!ok_) return false;
    out << "Fake:" << object.GetTitle() << "\n";
    return true;
  }

 private:
  bool ok_;
  const void** seen_;
};

// The stream's binary handler holding only the fake writers.
void UseFakeBinaryWriters(kxmolostream& os, bool ok, const void** seen) {
  // Clearing first leaves the two fakes as the only writers. One takes KxMolBase and one takes
  // KxMCMolBase, so both single and multi-conformer records reach a fake.
  KxSystem::KxBinaryIOHandler* handler = os.GetBinaryIOHandler();
  handler->Clear();
  handler->AddWriter(FakeWriter<KxMolBase>(ok, seen), false);
  handler->AddWriter(FakeWriter<KxMCMolBase>(ok, seen), false);
}

TEST(WriteDispatch, FormatsThatCannotBeWrittenFailWith14AndWriteNothing) {
  struct Case {
    unsigned int id;
    int warnings;
  };
  // Ids 0, 17 and 19 give only the "not correctly defined" warning. Ids 28 and 1000 lie past the
  // flavor table, so the flavor lookup adds the "larger than MAXFORMAT" warning before it.
  const Case cases[] = {{0, 1}, {17, 1}, {19, 1}, {28, 2}, {1000, 2}};
  for (const Case& c : cases) {
    StringOut out(KxFormat::MF);
    auto mol = Water("w");
    kxtest::StderrCapture err;
    // The stream is set to MF, but WriteMoleculeAs dispatches on `c.id`, which lets ids that no
    // stream accepts be tried.
    EXPECT_EQ(write_dispatch_internal::WriteMoleculeAs(out.os, *mol, c.id), KxWriteResult::NotWritable) << c.id;
    const auto lines = err.Lines();
    ASSERT_EQ(static_cast<int>(lines.size()), c.warnings) << c.id;
    if (c.warnings == 2) {
      EXPECT_EQ(lines[0], "Warning: format (" + std::to_string(c.id) + ") is larger than KxFormat::MAXFORMAT");
    }
    EXPECT_EQ(lines.back(), "Warning: Output molecule format not correctly defined.");
    EXPECT_EQ(out.Text(), "") << c.id;
  }
}

// The writers that return nothing report through the dispatch: a record is
// "written" only when bytes went out; a writer that refuses (the
// crystallographic CIF writer on a molecule without crystal data) says so in
// its own warning.
TEST(WriteDispatch, ResultlessWritersSucceedOnlyWhenTheyWrote) {
  // Whether these writers produce text depends on what is built in, so both outcomes are accepted.
  // Empty text must come with 14 and a warning that begins "Unable to write w to a"; any text must
  // come with 0.
  const unsigned int ids[] = {4, 7, KxFormat::XYZ, 13, 22, 24, KxFormat::MMCIF};
  for (const unsigned int id : ids) {
    StringOut out(KxFormat::MF);
    auto mol = Water("w");
    kxtest::StderrCapture err;
    const int code = write_dispatch_internal::WriteMoleculeAs(out.os, *mol, id);
    const std::string text = out.Text();
    if (text.empty()) {
      EXPECT_EQ(code, KxWriteResult::NotWritable) << id;
      const auto lines = err.Lines();
      ASSERT_FALSE(lines.empty()) << id;
      EXPECT_EQ(lines.back().rfind("Warning: Unable to write w to a ", 0), 0u) << id << ": " << lines.back();
    } else {
      EXPECT_EQ(code, KxWriteResult::Written) << id;
    }
  }
  // Also through the const entry point, which writes XYZ directly.
  StringOut xyz(KxFormat::XYZ);
  auto mol = Water("w");
  kxtest::StderrCapture err;
  // The result has to agree with the text whether or not an XYZ writer produced any.
  const int code = KxWriteConstMolCopy(xyz.os, *mol);
  EXPECT_EQ(KxWriteResultWritten(code), !xyz.Text().empty());
}

TEST(WriteDispatch, MolecularFormulaLineWithTitleCutAtLineBreak) {
  struct Case {
    unsigned int flavor;
    const char* title;
    const char* text;
  };
  // In these cases the title follows the formula with 0x4001 but not with 0x4000. A title is cut
  // at its first "\n" or "\r", so "a\nC60 forged" gives "H2O a" and no second line.
  const Case cases[] = {
      {0x4001, "water", "H2O water\n"},
      {0x4001, "", "H2O\n"},
      {0x4000, "water", "H2O\n"},
      // A title must not start a line of its own.
      {0x4001, "a\nC60 forged", "H2O a\n"},
      {0x4001, "b\r\nx", "H2O b\n"},
  };
  for (const Case& c : cases) {
    StringOut out(KxFormat::MF, c.flavor);
    auto mol = Water(c.title);
    EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::Written);
    EXPECT_EQ(out.Text(), c.text) << c.title;
  }
}

TEST(WriteDispatch, EmptyMoleculeWritesNoSmilesLine) {
  // An empty molecule gives 0 with no text at all for every SMILES flavor. Unlike the resultless
  // writers above, writing nothing here is not a failure.
  for (unsigned int id : {KxFormat::SMI, KxFormat::USM, KxFormat::CAN, KxFormat::CXSMILES}) {
    StringOut out(id);
    std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
    mol->SetTitle("nothing");
    kxtest::StderrCapture err;
    EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::Written) << id;
    EXPECT_EQ(out.Text(), "") << id;
  }
}

TEST(WriteDispatch, SDDataItemsAndRecordEnd) {
  struct Case {
    const char* value;
    const char* written;  // what follows the item's header line
    int code;
  };
  // Each item is "> <T>\n", then the value, then a blank line, and the record closes with
  // "$$$$\n". A CRLF becomes "\n" and keeps code 0. Collapsing a run of line ends, or trimming a
  // leading or trailing one, gives 16, so "\n\n" is written like the empty value, as a lone blank
  // line. A whole "$$$$" line gets a leading space; "a $$$$" is not a whole line and stays as it
  // is with 0.
  const Case cases[] = {
      {"", "\n", 0},
      {"x", "x\n\n", 0},
      {"line 1\nline 2", "line 1\nline 2\n\n", 0},
      {"a\r\nb", "a\nb\n\n", 0},
      // A blank line would end the item early; runs of line ends collapse.
      {"a\n\nb", "a\nb\n\n", 16},
      {"a\n\n\nb", "a\nb\n\n", 16},
      {"a\r\n\r\nb", "a\nb\n\n", 16},
      {"\nb", "b\n\n", 16},
      {"b\n", "b\n\n", 16},
      {"\n\n", "\n", 16},
      // "$$$$" would end the record and start a forged one.
      {"$$$$", " $$$$\n\n", 16},
      {"a\n$$$$\n\nM  END", "a\n $$$$\nM  END\n\n", 16},
      {"a $$$$", "a $$$$\n\n", 0},
  };
  for (const Case& c : cases) {
    auto mol = Water("w");
    KxAddSDData(*mol, "T", c.value);
    kxosstream out;
    // The items go to a plain byte stream, with no molecule stream involved, and the "$$$$" line
    // is written even when there are no items.
    EXPECT_EQ(KxWriteSDDataItems(out, *mol), c.code) << c.value;
    EXPECT_EQ(out.str(), std::string("> <T>\n") + c.written + "$$$$\n") << c.value;
  }
}

TEST(WriteDispatch, SDDataTagsKeepOrderAndAreCutAtLineBreak) {
  auto mol = Water("w");
  // Items keep insertion order, and the duplicate tag B is written twice. The tag "X>\n$$$$" is
  // cut at its line break to "X>", and that cut does not raise code 16.
  KxAddSDData(*mol, "B", "2");
  KxAddSDData(*mol, "A", "1");
  KxAddSDData(*mol, "B", "3");
  KxAddSDData(*mol, "X>\n$$$$", "4");
  kxosstream out;
  EXPECT_EQ(KxWriteSDDataItems(out, *mol), 0);
  EXPECT_EQ(out.str(), "> <B>\n2\n\n> <A>\n1\n\n> <B>\n3\n\n> <X>>\n4\n\n$$$$\n");

  auto bare = Water("w");
  kxosstream empty;
  EXPECT_EQ(KxWriteSDDataItems(empty, *bare), 0);
  EXPECT_EQ(empty.str(), "$$$$\n");
}

TEST(WriteDispatch, BinaryRecordCodeFollowsTheWriter) {
  // A writer that returns true gives 0 and its text; one that returns false gives 13 with nothing
  // in the stream.
  for (bool ok : {true, false}) {
    StringOut out(KxFormat::KXB);
    UseFakeBinaryWriters(out.os, ok, nullptr);
    auto mol = Water("w");
    EXPECT_EQ(KxWriteMolecule(out.os, *mol), ok ? KxWriteResult::Written : KxWriteResult::WriteFailed);
    EXPECT_EQ(out.Text(), ok ? "Fake:w\n" : "");
  }
}

TEST(WriteDispatch, BinaryWriteWithoutAMoleculeWriterFails) {
  // The default writer writes nothing and reports success.
  StringOut out(KxFormat::KXB);
  out.os.GetBinaryIOHandler()->Clear();
  auto mol = Water("w");
  EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::WriteFailed);
  EXPECT_EQ(KxWriteConstMolCopy(out.os, *mol), KxWriteResult::WriteFailed);
  // Wrapped as a multi-conformer molecule, the same empty binary handler still gives 13 through
  // the const entry point.
  KxMol mc(*mol, 1);
  EXPECT_EQ(KxWriteConstMolecule(out.os, *mc), KxWriteResult::WriteFailed);
  EXPECT_EQ(out.Text(), "");
}

TEST(WriteDispatch, ConstWritesCopyExceptBinaryAndXYZ) {
  auto mol = Water("w");
  {
    StringOut out(KxFormat::KXB);
    const void* seen = nullptr;
    UseFakeBinaryWriters(out.os, true, &seen);
    // For KXB the writer sees the caller's own molecule, so no copy was made.
    EXPECT_EQ(KxWriteConstMolCopy(out.os, *mol), KxWriteResult::Written);
    EXPECT_EQ(seen, mol.get());
  }
  {
    StringOut out(KxFormat::KXZ);
    const void* seen = nullptr;
    UseFakeBinaryWriters(out.os, true, &seen);
    // For KXZ the writer is handed a different object, a private copy, yet the text is the same.
    EXPECT_EQ(KxWriteConstMolCopy(out.os, *mol), KxWriteResult::Written);
    EXPECT_NE(seen, nullptr);
    EXPECT_NE(seen, mol.get());
    EXPECT_EQ(out.Text(), "Fake:w\n");
  }
  {
    StringOut out(KxFormat::MF);
    EXPECT_EQ(KxWriteConstMolCopy(out.os, *mol), KxWriteResult::Written);
    EXPECT_EQ(out.Text(), "H2O w\n");
  }
  {
    std::unique_ptr<KxQMolBase> query(KxNewQMolBase(*mol, KxQMolBaseType::Query));
    StringOut out(KxFormat::KXB);
    const void* seen = nullptr;
    UseFakeBinaryWriters(out.os, true, &seen);
    // A query molecule written as KXB also reaches the writer without a copy.
    EXPECT_EQ(KxWriteConstQMolCopy(out.os, *query), KxWriteResult::Written);
    EXPECT_EQ(seen, query.get());
  }
}

// Three conformers, each with a title, a comment and SD data of its own.
KxMol ThreeConformers() {
  KxMol mol(1);
  KxAtomBase* o = mol->NewAtom(8);
  mol->NewBond(o, mol->NewAtom(1), 1);
  mol->NewBond(o, mol->NewAtom(1), 1);
  mol->SetTitle("own");
  KxSetMolComment(*mol, "own comment");
  KxAddSDData(*mol, "OWN", "x");
  // The conformers present before this call are dropped, so the molecule ends up with exactly the
  // three added below. They differ only in the z coordinate of the third atom.
  mol->ClearConfs();
  for (int i = 0; i < 3; ++i) {
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, static_cast<float>(i)};
    KxConfBase* conf = mol->NewConf(xyz);
    conf->SetTitle("conf" + std::to_string(i));
    KxSetMolComment(*conf, "comment " + std::to_string(i));
    KxAddSDData(*conf, "CONF", std::to_string(i));
  }
  return mol;
}

TEST(WriteDispatch, MultiConformerLineFormatWritesTheActiveConformerOnce) {
  KxMol mol = ThreeConformers();
  KxConfBase* second = nullptr;
  {
    // The iterator is advanced once to reach the second conformer (conf1). It is destroyed before
    // SetActive.
    std::unique_ptr<KxIterBase<KxConfBase>> it(mol->GetConfs());
    it->Next();
    second = it->CurrentPtr();
  }
  mol->SetActive(second);
  // With the title flavor, one line is written under the active conformer's title. Afterwards the
  // active conformer, the molecule's title and its comment are back as they were.
  StringOut out(KxFormat::MF, 0x4001);
  EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::Written);
  EXPECT_EQ(out.Text(), "H2O conf1\n");
  EXPECT_EQ(mol->GetActive(), second);
  EXPECT_STREQ(mol->GetMCMolTitle(), "own");
  EXPECT_STREQ(KxGetMolComment(*mol), "own comment");
}

TEST(WriteDispatch, MultiConformerWithoutConformersOrStream) {
  KxMol mol = ThreeConformers();
  mol->ClearConfs();
  StringOut out(KxFormat::MF);
  // Each entry point gives 15 and its own warning, which names the function.
  kxtest::StderrCapture err;
  EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::NoConfs);
  EXPECT_EQ(KxWriteConstMolecule(out.os, *mol), KxWriteResult::NoConfs);
  const auto lines = err.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Warning: KxWriteMolecule() : unable to write KxMCMolBase without any conformers!");
  EXPECT_EQ(lines[1], "Warning: KxWriteConstMolecule() : unable to write KxMCMolBase without any conformers!");
}

TEST(WriteDispatch, MultiConformerBinaryIsOneRecordWrittenDirectlyWhenConst) {
  KxMol mol = ThreeConformers();
  for (bool ok : {true, false}) {
    StringOut out(KxFormat::KXB);
    const void* seen = nullptr;
    UseFakeBinaryWriters(out.os, ok, &seen);
    // The binary record is written once, under the molecule's own title "own". The writer is
    // handed the multi-conformer molecule itself, and a refusal gives 13 with no text.
    EXPECT_EQ(KxWriteConstMolecule(out.os, *mol), ok ? KxWriteResult::Written : KxWriteResult::WriteFailed);
    EXPECT_EQ(seen, &mol.Get());
    EXPECT_EQ(out.Text(), ok ? "Fake:own\n" : "");
  }
}

// How often `needle` occurs in `text`.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  // Occurrences are counted without overlap, since each search restarts past the end of the last
  // match.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

TEST(WriteDispatch, MultiConformerSDFWritesOneRecordPerConformerWithItsData) {
  KxMol mol = ThreeConformers();
  KxConfBase* active = mol->GetActive();
  StringOut out(KxFormat::SDF);
  std::string text;
  {
    kxtest::StderrCapture err;  // no molfile writer may be linked in
    EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::Written);
    text = out.Text();
  }
  EXPECT_EQ(Count(text, "$$$$\n"), 3);
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Each record carries the molecule's OWN item before that conformer's CONF item. Searching
    // from the previous match enforces the order conf0, conf1, conf2.
    const std::string record = "> <OWN>\nx\n\n> <CONF>\n" + std::to_string(i) + "\n\n$$$$\n";
    at = text.find(record, at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  // The molecule's own data, title, comment and active conformer are back.
  std::unique_ptr<KxIterBase<KxSDDataPair>> pairs(KxGetSDDataPairs(*mol));
  ASSERT_TRUE(pairs->IsValid());
  EXPECT_EQ(pairs->Current().tag, "OWN");
  pairs->Next();
  EXPECT_FALSE(pairs->IsValid());
  EXPECT_STREQ(mol->GetMCMolTitle(), "own");
  EXPECT_STREQ(KxGetMolComment(*mol), "own comment");
  EXPECT_EQ(mol->GetActive(), active);

  // Without data of its own the molecule is left without an SD holder.
  KxClearSDData(*mol);
  StringOut again(KxFormat::SDF);
  kxtest::StderrCapture err;
  EXPECT_EQ(KxWriteMolecule(again.os, *mol), KxWriteResult::Written);
  EXPECT_FALSE(mol->HasData(KxSDDataTag()));
}

TEST(WriteDispatch, StreamThatCannotTakeBytesGives13) {
  auto mol = Water("w");
  KxMol mc = ThreeConformers();
  kxmolostream os;
  kxtest::StderrCapture err;
  // The open fails, and every entry point then gives 13, including the binary const copy with a
  // fake writer that would succeed.
  EXPECT_FALSE(os.open("/nonexistent-directory/out.mf"));
  EXPECT_EQ(KxWriteMolecule(os, *mol), KxWriteResult::WriteFailed);
  EXPECT_EQ(KxWriteMolecule(os, *mc), KxWriteResult::WriteFailed);
  EXPECT_EQ(KxWriteConstMolecule(os, *mc), KxWriteResult::WriteFailed);
  ASSERT_TRUE(os.SetFormat(KxFormat::KXB));
  UseFakeBinaryWriters(os, true, nullptr);
  EXPECT_EQ(KxWriteConstMolCopy(os, *mol), KxWriteResult::WriteFailed);
}

TEST(WriteDispatch, StreamThatFailsWhileWritingGives13) {
  if (!std::ifstream("/dev/full")) GTEST_SKIP() << "no /dev/full";
  KxMol mol = ThreeConformers();
  std::unique_ptr<KxIterBase<KxConfBase>> it(mol->GetConfs());
  it->Next();
  // Too large for the stream's buffer: the device refuses it mid-record.
  KxAddSDData(it->Current(), "BIG", std::string(200000, 'x'));
  kxmolostream os;
  kxtest::StderrCapture err;
  os.open("/dev/full");
  ASSERT_TRUE(os.SetFormat(KxFormat::SDF));
  EXPECT_EQ(KxWriteMolecule(os, *mol), KxWriteResult::WriteFailed);
  // A stream that failed once takes no record after it either.
  ASSERT_TRUE(os.SetFormat(KxFormat::MF));
  EXPECT_EQ(KxWriteMolecule(os, *mol), KxWriteResult::WriteFailed);
  EXPECT_EQ(KxWriteConstMolCopy(os, *Water("w")), KxWriteResult::WriteFailed);
}

TEST(WriteDispatch, XYZFlavorIsPutBackAfterDoublePrecisionConformers) {
  KxMol mol(2);
  mol->NewAtom(8);
  // The added conformer makes two in all. The write results are ignored here, and only the
  // restored XYZ flavor is checked, through both entry points.
  mol->NewConf();
  StringOut out(KxFormat::XYZ);
  const unsigned int before = KxMolStreamGetFlavor(out.os, KxFormat::XYZ);
  kxtest::StderrCapture err;  // no XYZ writer may be linked in
  KxWriteMolecule(out.os, *mol);
  EXPECT_EQ(KxMolStreamGetFlavor(out.os, KxFormat::XYZ), before);
  KxWriteConstMolecule(out.os, *mol);
  EXPECT_EQ(KxMolStreamGetFlavor(out.os, KxFormat::XYZ), before);
}

// Kekule benzene.
std::unique_ptr<KxMolBase> Benzene() {
  std::unique_ptr<KxMolBase> mol(KxNewMolBase(KxMolBaseType::Graph));
  KxAtomBase* atoms[6];
  for (KxAtomBase*& a : atoms) {
    a = mol->NewAtom(6);
    a->SetImplicitHCount(1);
  }
  for (int i = 0; i < 6; ++i) mol->NewBond(atoms[i], atoms[(i + 1) % 6], i % 2 == 0 ? 2 : 1);
  return mol;
}

TEST(WriteDispatch, InChIWriteUsesRingsAndTheToolkitModelWhateverTheFlavor) {
  // For each of these flavors the write must leave rings perceived, aromatic model 2 and the first
  // benzene atom aromatic. The writer's own result is not checked.
  for (unsigned int flavor : {0x4082u, 0x82u, 0x20082u}) {
    StringOut out(KxFormat::INCHI, flavor);
    auto mol = Benzene();
    kxtest::StderrCapture err;  // no InChI library may be linked in
    KxWriteMolecule(out.os, *mol);
    EXPECT_TRUE(mol->HasPerceived(KxPerceived::Rings)) << flavor;
    EXPECT_EQ(KxGetAromaticModel(*mol), 2u) << flavor;
    std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol->GetAtoms());
    EXPECT_TRUE(atoms->Current().IsAromatic()) << flavor;
  }
}

// Installs a test writer for one format for the scope's lifetime.
class WriterOverride {
 public:
  // The constructor keeps the writer that was replaced, and the destructor puts it back. That also
  // happens when an ASSERT leaves a test early, so later tests see the format's own writer.
  // Copying is deleted so the restore runs only once.
  WriterOverride(unsigned int format, KxFormatWriterOverride writer)
      : format_(format), saved_(KxSetFormatWriterForTesting(format, writer)) {}
  ~WriterOverride() { KxSetFormatWriterForTesting(format_, saved_); }
  WriterOverride(const WriterOverride&) = delete;
  WriterOverride& operator=(const WriterOverride&) = delete;

 private:
  unsigned int format_;
  KxFormatWriterOverride saved_;
};

TEST(WriteDispatch, MultiConformerWriteGoesOnAfterAFailedConformerAndKeepsItsCode) {
  // The writer refuses conf1 with 17. Because conf0 and conf2 are still written, the loop went on
  // past the failure and kept the failure's code.
  WriterOverride fake(KxFormat::PDB, [](kxmolostream& os, KxMolBase& mol, unsigned int) {
    if (std::string(mol.GetTitle()) == "conf1") return KxWriteResult::PDBFailed;
    os.GetStream() << mol.GetTitle() << "\n";
    return KxWriteResult::Written;
  });
  KxMol mol = ThreeConformers();
  StringOut out(KxFormat::PDB);
  EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::PDBFailed);
  EXPECT_EQ(out.Text(), "conf0\nconf2\n");
  EXPECT_STREQ(mol->GetMCMolTitle(), "own");
}

TEST(WriteDispatch, DoublePrecisionConformersAreWrittenInDoublePrecision) {
  // The lambda must convert to a plain function pointer and so cannot capture anything. A static
  // vector carries the flavors it sees back to the test.
  static std::vector<unsigned int> seen;
  seen.clear();
  WriterOverride fake(KxFormat::XYZ, [](kxmolostream&, KxMolBase&, unsigned int flavor) {
    seen.push_back(flavor);
    return KxWriteResult::Written;
  });
  for (unsigned int type : {1u, 2u}) {
    KxMol mol(type);
    mol->NewAtom(8);
    mol->NewConf();
    for (unsigned int flavor : {0x4003u, 0x4007u}) {
      seen.clear();
      StringOut out(KxFormat::XYZ, flavor);
      EXPECT_EQ(KxWriteMolecule(out.os, *mol), KxWriteResult::Written);
      ASSERT_EQ(seen.size(), 2u);  // two conformers
      // Only for type 2 with 0x4003 does the writer receive a changed flavor, 0x4003 | 0x8 =
      // 0x400B. In every case the stream's XYZ flavor reads as set afterwards.
      const unsigned int expected = type == 2 && flavor == 0x4003u ? 0x400Bu : flavor;
      EXPECT_EQ(seen[0], expected) << type << " " << flavor;
      EXPECT_EQ(KxMolStreamGetFlavor(out.os, KxFormat::XYZ), flavor);
    }
  }
}

TEST(WriteDispatch, CsvSmilesLeavesTheMoleculeAsItWas) {
  auto mol = Benzene();
  std::string out = "stale";
  kxtest::StderrCapture err;  // no SMILES writer may be linked in
  // The CSV SMILES conversion perceives neither rings nor aromaticity on the given molecule, yet
  // it replaces the output string.
  KxMolToCsvSmiles(out, *mol, "KxWriteMolecule");
  EXPECT_FALSE(mol->HasPerceived(KxPerceived::Rings | KxPerceived::Aromaticity));
  std::unique_ptr<KxIterBase<KxAtomBase>> atoms(mol->GetAtoms());
  EXPECT_FALSE(atoms->Current().IsAromatic());
  EXPECT_NE(out, "stale");
}

TEST(WriteDispatch, PDBAtomLimit) {
  std::unique_ptr<KxMolBase> big(KxNewMolBase(KxMolBaseType::Graph));
  // 100,000 atoms is one more than the PDB limit of 99,999.
  for (int i = 0; i < 100000; ++i) big->NewAtom(6);
  big->SetTitle("big");
  auto small = Water("w");
  kxtest::StderrCapture err;
  // Below the limit, or for a format other than PDB, the incoming code comes back unchanged, even
  // a non-zero one such as 5, and nothing is printed.
  EXPECT_EQ(KxCheckWriteLimits(KxFormat::PDB, *small, 5), 5);
  EXPECT_EQ(KxCheckWriteLimits(KxFormat::SDF, *big, 0), 0);
  EXPECT_EQ(err.Text(), "");
  EXPECT_EQ(KxCheckWriteLimits(KxFormat::PDB, *big, 0), KxWriteResult::TooManyAtomsForPDB);
  EXPECT_EQ(err.Text(), "Warning: Molecule \"big\" has too many atoms (100000) for PDB format.\n");
}

TEST(WriteDispatch, CombinedCodesKeepTheFirstFailure) {
  using write_dispatch_internal::CombineWriteCodes;
  struct Case {
    int sofar, next, result;
  };
  // A failure beats a notice (16 then 13 gives 13; 12 then 17 gives 17). The first failure stays
  // (13 then 17 gives 13), and 1 counts as a failure. Among notices the first one stays (16 then
  // 12 gives 16).
  const Case cases[] = {
      {0, 0, 0},    {0, 16, 16},  {16, 0, 16},  {16, 12, 16}, {0, 13, 13},
      {16, 13, 13}, {13, 0, 13},  {13, 17, 13}, {12, 17, 17}, {1, 16, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CombineWriteCodes(c.sofar, c.next), c.result) << c.sofar << " " << c.next;
  EXPECT_TRUE(KxWriteResultWritten(0));
  EXPECT_TRUE(KxWriteResultWritten(12));
  EXPECT_TRUE(KxWriteResultWritten(16));
  for (int code : {1, 13, 14, 15, 17}) EXPECT_FALSE(KxWriteResultWritten(code)) << code;
}

}  // namespace
