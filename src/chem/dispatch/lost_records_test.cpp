// Damaged records through the read dispatch: each one gives a molecule or an
// "Error reading molecule" warning that names it, a record cut at the end of
// the input as well, and none takes the records after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "binaryio/binary_framing.h"
#include "chem/dispatch/buffer_conversion.h"
#include "chem/dispatch/read_dispatch.h"
#include "chem/dispatch/record_damage_check.h"
#include "chem/dispatch/write_dispatch.h"
#include "chem/molecule/mol_factory.h"
#include "chem/molecule/sd_data.h"
#include "chem/streams/format_table.h"
#include "chem/streams/mol_stream.h"
#include "system/compress.h"
#include "system/error_handler.h"
#include "test_support.h"

namespace KxChem {
namespace {

struct Outcome {
  std::vector<std::string> read;    // titles of the molecules read
  std::vector<std::string> warned;  // titles named by "Error reading molecule"
};

Outcome ReadEvery(kxmolistream& in) {
  Outcome out;
  kxtest::StderrCapture err;
  for (;;) {
    KxGraphMol mol;
    if (!KxReadMolecule(in, *mol)) break;
    out.read.push_back(mol->GetTitle());
  }
  const std::string text = err.Text();
  const std::string lead = "Warning: Error reading molecule \"";
  for (size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) {
    const size_t start = at + lead.size();
    out.warned.push_back(text.substr(start, text.find('"', start) - start));
  }
  return out;
}

using Titles = std::vector<std::string>;

// Ethanol titled `title` as one record of `format`.
std::string WrittenEthanol(const char* title, unsigned format) {
  kxmolostream out;
  out.openstring(false);
  out.SetFormat(format);
  KxGraphMol mol;
  EXPECT_TRUE(KxSmilesToMol(*mol, "CCO"));
  mol->SetTitle(title);
  EXPECT_TRUE(KxWriteResultWritten(KxWriteMolecule(out, *mol)));
  std::string bytes;
  out.GetString(bytes);
  return bytes;
}

TEST(LostRecords, DamagedFilesReportEveryRecordAndKeepTheirNeighbours) {
  struct Case {
    const char* file;
    Titles read;
    Titles warned;
  };
  const Case cases[] = {
      // One changed byte in the first document's header.
      {"lost_records/cdx_one_byte_loses_later_records.cdx", {"", ""}, {""}},
      {"lost_records/cdx_truncated_doc_loses_next.cdx", {"first", "third"}, {"second"}},
      // Stray bytes after a whole document are a failed record of their
      // own: the document is read.
      {"lost_records/cdx_two+junk.cdx", {"", ""}, {""}},
      {"lost_records/cdx_2bytes_between_docs.cdx",
       {"ZINC02640583", "ZINC03815185", "ZINC00020644", "ZINC03815359", "ZINC03815360", "ZINC03815361",
        "ZINC00007282", "ZINC03815304", "ZINC03815353", "ZINC00118570", "", "", "", "", "", "", "", "", "", "", "",
        ""},
       {""}},
      // A count line written twice: the record it heads fails (titled by the
      // second count line), the record after it is read.
      {"lost_records/xyz_dup_count_line.xyz",
       {"ZINC02640583", "ZINC03815185", "ZINC00020644", "ZINC03815359", "ZINC03815360", "ZINC03815361",
        "ZINC00007282", "ZINC03815304", "ZINC03815353", "ZINC00118570"},
       {"32"}},
      // Cut in the bond block of the last (only) record.
      {"lost_records/mol2_truncated_silent.mol2", {}, {"dioxin"}},
      {"lost_records/mol2_last_record_one_atom_line_missing.mol2", {"dioxin"}, {"ZINC02640583"}},
      {"lost_records/mol2_no_atom_header_silent.mol2", {"ZINC02640583"}, {"dioxin"}},
      // The second record is only its header and name.
      {"lost_records/mol2_truncated_header_loses_next.mol2", {"mol1", "mol3"}, {"mol2"}},
      {"lost_records/mol2_no_type_line.mol2", {"minimal", "next"}, {}},
      // The middle record lost the bytes from its counts to its second atom
      // line's end ("0>   0.0000"): it read as a record of no atoms, passed
      // over without a word.
      {"lost_records/mol2_counts_and_atom_header_cut.mol2", {"ZINC04064128", "ZINC04029233"}, {"ZINC31166601"}},
      // Cut inside the atom_site loop.
      {"lost_records/mmcif_silent_lost.mmcif", {}, {"1C9_renamed"}},
      // Seven bytes cut inside the first document leave a node's type
      // property 1030 bytes long, which would read into the second, whose
      // header is spoiled too: both are reported.
      {"lost_records/cdx2_two_damages_silent.cdx", {}, {"1M48_FRG_A_301", ""}},
      // A zero byte in place of the length of a bond's first end.
      {"lost_records/cdx_nul_byte_bond_lost.cdx", {"Ro13-9868", "Ro14-0609"}, {"Ro14-0304"}},
      // A record's tag byte damaged (10 to 13: a line feed made a carriage
      // return) makes it no molecule record: reported, not passed over.
      {"lost_records/kxb_first_tag_13.kxb", {"Alprazolam"}, {""}},
      {"lost_records/kxb_crlf_record_vanishes.kxb", {"Ro15-9270", "Ro16-0529"}, {""}},
      // An atom line more than the count (a spoiled count, or a record that
      // lost its header: it is warned on its own), then a record whose count
      // is gone, named by its title; the third is read.
      {"lost_records/mmod_extra_line_and_lost_count.mmod", {"first", "third"}, {"", "second"}},
      // A block cut before its cell and atom sites names its compound.
      {"lost_records/cif_last_block_cut.cif", {"ethyl98K"}, {"ethyl298K"}},
      {"lost_records/cif_middle_block_cut.cif", {"ethyl98K", "ethyl328K"}, {"ethyl298K"}},
      // A NUL byte in place of a digit of a coordinate.
      {"lost_records/xyz_nul_in_coordinate.xyz", {"Ro16-0529", "Ro16-3607"}, {"Ro16-3031"}},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    ASSERT_TRUE(in.open(kxtest::DataPath(c.file).c_str())) << c.file;
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read, c.read) << c.file;
    EXPECT_EQ(out.warned, c.warned) << c.file;
    EXPECT_EQ(in.GetErrorCount(), c.warned.size()) << c.file;
  }
}

// A zstd multi-conformer record whose frame asks for a 128 MiB window for a
// byte of content fails as a damaged payload does, before any window is
// allocated, and its neighbours read.
TEST(LostRecords, ZstdFrameAskingForAHugeWindowCostsOnlyItsRecord) {
  const auto written = [](const char* title) { return WrittenEthanol(title, KxFormat::KXZ); };
  // Magic, no content size, window 2^27, one raw block holding "x".
  const std::string frame("\x28\xb5\x2f\xfd\x00\x88\x09\x00\x00x", 10);
  KxPlatform::kxosstream bad;
  ASSERT_TRUE(KxSystem::KxBWriteRecord(bad, "zstdKxMCMolBase", frame));
  kxmolistream in;
  in.SetFormat(KxFormat::KXZ);
  ASSERT_TRUE(in.openstring(written("first") + bad.str() + written("third")));
  const Outcome got = ReadEvery(in);
  EXPECT_EQ(got.read, (Titles{"first", "third"}));
  EXPECT_EQ(got.warned, (Titles{""}));
  EXPECT_EQ(in.GetErrorCount(), 1u);
}

// A length-framed stream whose framing breaks cannot find its records again
// byte by byte: the break is reported once, and reading resumes only where
// a plausible record starts (else the stream ends), so that garbage costs
// time linear in its size and a handful of warnings; records before it
// read, and a record whose framing held but whose content failed costs only
// itself. Records that frame but give no molecule (a damaged tag byte, or
// garbage that frames as records, whatever its bytes) are reported, and a
// run of them costs a bounded number of lines however long it is.
TEST(LostRecords, BrokenBinaryFramingIsReportedOnceAndResumesOnlyAtARecord) {
  const auto written = WrittenEthanol;
  // A record head claiming 4 GB (a graph record), and the start of one whose
  // long-form tag name is empty.
  const std::string claim("\x0a\x7f\x7f\x7f\x7f\x8f", 6);
  KxPlatform::kxosstream junk;  // framing right, payload junk
  ASSERT_TRUE(KxSystem::KxBWriteRecord(junk, "zstdKxMCMolBase", std::string(40, '\x01')));
  const std::string content_fails = junk.str();
  struct Case {
    const char* name;
    unsigned format;
    std::string bytes;
    Titles read;
    int most_lines;
    long errors = 1;  // -1: any number
  };
  const std::string first = written("first", KxFormat::KXB), third = written("third", KxFormat::KXB);
  std::string tag_damaged = first;
  tag_damaged[0] = '\x0d';
  // Garbage that frames as records: 0x80 is a one-byte tag of no record and
  // a zero length; records that each fail; random bytes.
  const std::string run80(1 << 20, '\x80');
  std::string failing, random_bytes(1 << 20, '\0');
  for (int k = 0; k < 1000; ++k) failing += content_fails;
  std::mt19937 random(81);
  for (char& c : random_bytes) c = static_cast<char>(random() & 0xFF);
  const Case cases[] = {
      {"zero bytes", KxFormat::KXB, std::string(200000, '\0'), {}, 5},
      {"zero bytes between records", KxFormat::KXB, first + std::string(200000, '\0') + third, {"first", "third"}, 5},
      {"junk between records", KxFormat::KXB, first + std::string(3000, '\x37') + third, {"first", "third"}, 5},
      {"a record claiming 4 GB", KxFormat::KXB, first + claim + std::string(100000, 'x') + third, {"first"}, 5},
      {"a cut record", KxFormat::KXB, first + third.substr(0, third.size() - 3), {"first"}, 5},
      {"content fails", KxFormat::KXZ, written("first", KxFormat::KXZ) + content_fails + written("third", KxFormat::KXZ),
       {"first", "third"}, 3},
      {"a damaged tag byte", KxFormat::KXB, tag_damaged + third, {"third"}, 2},
      {"a run of 0x80 bytes", KxFormat::KXB, run80, {}, 2},
      {"0x80 bytes between records", KxFormat::KXB, first + run80 + third, {"first", "third"}, 2},
      {"a thousand failing records", KxFormat::KXZ,
       written("first", KxFormat::KXZ) + failing + written("third", KxFormat::KXZ), {"first", "third"}, 40, 1000},
      {"random bytes", KxFormat::KXB, first + random_bytes, {"first"}, 60, -1},
  };
  for (const Case& c : cases) {
    for (const bool multi : {false, true}) {
      kxmolistream in;
      in.SetFormat(c.format);
      ASSERT_TRUE(in.openstring(c.bytes)) << c.name;
      Titles read;
      kxtest::StderrCapture err;
      for (int guard = 0; guard < 100; ++guard) {
        if (multi) {
          std::unique_ptr<KxMCMolBase> mol(KxNewMCMolBase(1));
          if (!KxReadMolecule(in, *mol)) break;
          read.push_back(mol->GetTitle());
        } else {
          KxGraphMol mol;
          if (!KxReadMolecule(in, *mol)) break;
          read.push_back(mol->GetTitle());
        }
      }
      const std::string text = err.Text();
      EXPECT_EQ(read, c.read) << c.name << (multi ? " (multi-conformer)" : "");
      const long lines = std::count(text.begin(), text.end(), '\n');
      EXPECT_GE(lines, 1) << c.name;
      EXPECT_LE(lines, c.most_lines) << c.name << (multi ? " (multi-conformer)" : "") << "\n" << text;
      if (c.errors >= 0) {
        EXPECT_EQ(static_cast<long>(in.GetErrorCount()), c.errors) << c.name << (multi ? " (multi-conformer)" : "");
      }
    }
  }
}

// A small-molecule CIF that opens with a block of journal and author data
// (no cell, no atom sites) loses nothing: that block is passed over without
// a word. A block with atom sites that cannot be read is still reported.
TEST(LostRecords, CIFBlocksWithoutAStructureAreNoRecords) {
  const std::string journal = "data_global\n_journal_name_full 'Acta Cryst.'\n_publ_contact_author_name 'A. B.'\n";
  const std::string cell =
      "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n_cell_angle_beta 90\n";
  const std::string rest = "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,z'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\nO1 0.5 0.5 0.5\n";
  const std::string crystal = "data_crystal\n" + cell + "_cell_angle_gamma 90\n" + rest;
  const std::string noCell = "data_nocell\n" + cell + rest;
  struct Case {
    std::string text;
    Titles read;
    Titles warned;
  };
  const Case cases[] = {
      {journal + crystal, {"crystal"}, {}},
      {crystal + journal, {"crystal"}, {}},
      {journal + noCell + crystal, {"crystal"}, {"nocell"}},
      // A structure's block that the input ends in, cut within its
      // journal data or right after its data_ line: the global block is
      // the only one of journal data alone.
      {crystal + "data_cut\n_journal_name_full 'Acta Cryst.'\n", {"crystal"}, {"cut"}},
      {crystal + "data_cut\nloop_\n_publ_author_name\n", {"crystal"}, {"cut"}},
      {crystal + "data_cut\n", {"crystal"}, {"cut"}},
      // The input ends in the first bytes of a block start.
      {crystal + "data", {"crystal"}, {"data"}},
      {crystal + "d\n", {"crystal"}, {"d"}},
      {"data_only\n_journal_name_full 'Acta Cryst.'\n", {}, {"only"}},
      {"data_GLOBAL\n_journal_name_full 'Acta Cryst.'\n", {}, {}},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::CIF);
    ASSERT_TRUE(in.openstring(c.text));
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read, c.read) << c.text;
    EXPECT_EQ(out.warned, c.warned) << c.text;
  }
}

// An XYZ atom line that a stray byte spoiled ends its record's failure at
// the next line that is no atom line, even before a record whose count line
// is spoiled: each failure ends where its record does.
TEST(LostRecords, XYZSpoiledAtomLineBeforeASpoiledCountLine) {
  const std::string b = "1\nb\nC 0 0 0\n";
  const std::pair<std::string, std::string> cases[] = {
      {"2\na\nC 0 0 0\nC 0 1$ 0\n", "x\nq\nC 0 0 0\n"},      // a stray byte
      {"2\na\nC 0 0 0\nC 0 1.00.5\n", "-1\nq\nC 0 0 0\n"},  // two numbers run together
  };
  for (const auto& [a, spoiled] : cases) {
    std::vector<uint64_t> failed, read;
    recorddamage::detail::ReadRecords(
        KxFormat::XYZ, a + spoiled + b, [&](uint64_t end, KxMolBase&) { read.push_back(end); },
        [&](uint64_t end, bool warned) {
          EXPECT_TRUE(warned) << end;
          failed.push_back(end);
        });
    EXPECT_NE(std::find(failed.begin(), failed.end(), a.size()), failed.end()) << a;
    EXPECT_NE(std::find(failed.begin(), failed.end(), (a + spoiled).size()), failed.end()) << a;
    EXPECT_EQ(read, std::vector<uint64_t>{(a + spoiled + b).size()}) << a;
  }
}

// Blocks that give no molecule are named by their block name, wherever they
// stand in the file.
TEST(LostRecords, CIFBlocksAreNamedByTheirBlockNames) {
  const std::string good =
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n"
      "ATOM 1 C CA . ALA A 1 1 ? 0.000 0.000 0.000 1.00 15.0 ? 1 A 1\n";
  const std::string unclosed = "loop_\n_atom_site.id\n'unclosed\n";
  struct Case {
    std::string text;
    Titles read;
    Titles warned;
  };
  const Case cases[] = {
      {"data_one\n" + good + "data_bad\n" + unclosed + "data_two\n" + good, {"one", "two"}, {"bad"}},
      {"data_one\n" + good + "data_cut\n" + good.substr(0, good.find("ATOM 1")), {"one"}, {"cut"}},
      {"data_one\n" + good + "data_last\n" + unclosed, {"one"}, {"last"}},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::MMCIF);
    ASSERT_TRUE(in.openstring(c.text));
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read, c.read) << c.text;
    EXPECT_EQ(out.warned, c.warned) << c.text;
  }
}

// What a failed read leaves at the end of the input decides whether it is
// reported: a started record is, white space and zero padding are not.
TEST(LostRecords, EndOfInputIsSilentOnlyWhereNoRecordStarted) {
  struct Case {
    unsigned format;
    std::string text;
    size_t read;
    size_t warned;
  };
  const Case cases[] = {
      {KxFormat::SMI, "CCO ethanol\n \t \n", 1, 0},
      {KxFormat::SMI, "CCO ethanol\nC1CC broken\n", 1, 1},
      {KxFormat::SDF, "\n  -ISIS-\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n", 0, 1},
      {KxFormat::MOL2, "@<TRIPOS>MOLECULE\nx\n1 0\nSMALL\n\n@<TRIPOS>ATOM\n", 0, 1},
      {KxFormat::CDX, std::string(7, '\0'), 0, 0},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    in.SetFormat(c.format);
    ASSERT_TRUE(in.openstring(c.text));
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read.size(), c.read) << c.text;
    EXPECT_EQ(out.warned.size(), c.warned) << c.text;
  }
}

// An SD record without atoms is passed over, but named: by its title, or by
// where it starts. With the flavor that accepts such records it is a
// molecule with its title and SD data.
TEST(LostRecords, SDRecordsWithoutAtomsAreNamed) {
  // The titles read from `in` with `flavor` added to its SD flavor, and the
  // warnings given.
  const auto read = [](kxmolistream& in, unsigned flavor, std::vector<std::string>& warnings) {
    in.SetFlavor(KxFormat::SDF, in.GetFlavor(KxFormat::SDF) | flavor);
    kxtest::StderrCapture err;
    std::vector<KxGraphMol> mols;
    for (KxGraphMol mol; KxReadMolecule(in, *mol);) mols.push_back(mol);
    warnings = err.Lines();
    return mols;
  };
  const std::string path = kxtest::DataPath("own_formats/rcsb_lost_record.sdf");
  std::vector<std::string> warnings;
  {
    kxmolistream in;
    ASSERT_TRUE(in.open(path.c_str()));
    const auto mols = read(in, 0, warnings);
    ASSERT_EQ(mols.size(), 2u);
    EXPECT_STREQ(mols[0]->GetTitle(), "1IKT_OXN_A_123");
    EXPECT_STREQ(mols[1]->GetTitle(), "1UF5_CDT_A_998");
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Warning: Molecule \"1FSC_UNL_A_156\" without atoms skipped in MDL SDF format."}));
    EXPECT_EQ(in.GetErrorCount(), 0u);
  }
  {
    kxmolistream in;
    ASSERT_TRUE(in.open(path.c_str()));
    const auto mols = read(in, 0x4, warnings);
    ASSERT_EQ(mols.size(), 3u);
    EXPECT_TRUE(warnings.empty());
    EXPECT_STREQ(mols[1]->GetTitle(), "1FSC_UNL_A_156");
    EXPECT_EQ(mols[1]->NumAtoms(), 0u);
    EXPECT_EQ(KxGetSDData(*mols[1], KxSystem::KxGetTagId("PdbId"), KxSDDataTag()), "1FSC");
  }
  const std::string first = WrittenEthanol("first", KxFormat::SDF);
  kxmolistream in;
  in.SetFormat(KxFormat::SDF);
  ASSERT_TRUE(in.openstring(first + "\n  x\n\n  0  0  0  0  0  0            999 V2000\nM  END\n$$$$\n\n"));
  EXPECT_EQ(read(in, 0, warnings).size(), 1u);
  EXPECT_EQ(warnings, (std::vector<std::string>{"Warning: Molecule \"at byte " + std::to_string(first.size()) +
                                                "\" without atoms skipped in MDL SDF format."}));
}

// CDX `bytes` give the molecules titled `read` and the failed records named
// by `warned`, one error each.
void ExpectCDXRecords(const std::string& bytes, const Titles& read, const Titles& warned) {
  kxmolistream in;
  in.SetFormat(KxFormat::CDX);
  ASSERT_TRUE(in.openstring(bytes));
  const Outcome out = ReadEvery(in);
  EXPECT_EQ(out.read, read) << bytes.size();
  EXPECT_EQ(out.warned, warned) << bytes.size();
  EXPECT_EQ(in.GetErrorCount(), warned.size()) << bytes.size();
}

// Documents are framed by the header that starts each one; a header that
// crosses the byte stream's 64 KiB buffer boundary has its first bytes
// carried over to the next read, and tell() still gives its offset.
TEST(LostRecords, CDXHeaderAcrossTheBufferBoundary) {
  const std::string doc = kxtest::ReadFileBytes(kxtest::DataPath("cdx/rdkit_structure_1.cdx"));
  const size_t header = 28;
  kxtest::TempDir dir;
  for (size_t k = 0; k <= 12; ++k) {
    // The first document grows by a property the reader passes over, so
    // that the second starts k bytes before the boundary.
    const uint32_t fill = static_cast<uint32_t>(65536 - k - doc.size() - 8);
    std::string first = doc.substr(0, header) + std::string("\x00\x0F\xFF\xFF", 4);
    for (int shift = 0; shift < 32; shift += 8) first.push_back(static_cast<char>((fill >> shift) & 0xFF));
    first.append(fill, '\0');
    first += doc.substr(header);
    ASSERT_EQ(first.size(), 65536 - k);
    const std::string path = dir.Path("two" + std::to_string(k) + ".cdx");
    kxtest::WriteFileBytes(path, first + doc);
    kxmolistream in;
    ASSERT_TRUE(in.open(path.c_str()));
    kxtest::StderrCapture err;
    KxGraphMol a, b, none;
    ASSERT_TRUE(KxReadMolecule(in, *a)) << k;
    EXPECT_EQ(in.tell(), static_cast<int64_t>(first.size())) << k;
    ASSERT_TRUE(KxReadMolecule(in, *b)) << k;
    EXPECT_FALSE(KxReadMolecule(in, *none)) << k;
    EXPECT_EQ(a->NumAtoms(), 5u) << k;
    EXPECT_EQ(b->NumAtoms(), 5u) << k;
    EXPECT_EQ(err.Text(), "") << k;
  }
}

// A document whose header damage spoiled is still a record of its own: it
// fails alone, and a damaged document before it neither reads on into it
// nor takes it along.
TEST(LostRecords, CDXSpoiledHeadersCostOnlyTheirDocument) {
  const std::string file = kxtest::ReadFileBytes(kxtest::DataPath("lost_records/cdx_truncated_doc_loses_next.cdx"));
  const std::string first = file.substr(0, 183), third = file.substr(275);
  ASSERT_EQ(third.substr(0, 4), "VjCD");
  // A stray byte in the byte-order mark, and the header cut from its
  // second byte to its byte-order mark.
  const std::string strayInMark = third.substr(0, 10) + '\x75' + third.substr(10);
  const std::string cutSignature = third.substr(0, 1) + third.substr(10);
  const std::string cutToMagic = third.substr(0, 2) + third.substr(12);
  // Reads on past its end (its last closing tag gone), or fails in its
  // objects (a byte cut from its first node).
  const std::string open = first.substr(0, first.size() - 2);
  std::string broken = first;
  broken.erase(60, 1);
  struct Case {
    std::string bytes;
    Titles read;
    Titles warned;
  };
  const Case cases[] = {
      {first + strayInMark + third, {"first", "third"}, {""}},
      {open + strayInMark + third, {"first", "third"}, {""}},
      {broken + strayInMark + third, {"third"}, {"first", ""}},
      {broken + cutSignature + third, {"third"}, {"first", ""}},
      {broken + cutToMagic + third, {"third"}, {"first", ""}},
      {first + cutSignature + third, {"first", "third"}, {""}},
      // The last document cut inside its magic number.
      {broken + third.substr(0, 2), {}, {"first", ""}},
  };
  for (const Case& c : cases) ExpectCDXRecords(c.bytes, c.read, c.warned);
}

// The damage check of bench/record_damage.cpp over CDX documents written
// from the first ligands of a small SD file, in small files, with many
// seeds: byte ranges cut, stray bytes, documents cut short, spoiled headers.
TEST(LostRecords, RandomDamageToCDXDocumentsLosesNoDocumentAndNoNeighbour) {
  KxSystem::KxErrorLevelScope quiet(KxSystem::KxGlobalErrorHandler, KxSystem::KxErrorLevel::Error);
  const std::string packed = kxtest::ReadFileBytes(kxtest::DataPath("mdl/rcsb_ligands_2d_300.sdf.gz"));
  std::string text;
  ASSERT_TRUE(KxPlatform::KxDecompressBuffer(text, packed.data(), packed.size(), "gz"));
  std::vector<std::string> records;
  recorddamage::detail::ReadRecords(
      KxFormat::SDF, text,
      [&](uint64_t, KxMolBase& mol) {
        if (records.size() < 48)
          records.push_back(KxWriteMolToBuffer(KxFormat::CDX, KxDefaultOFlavor(KxFormat::CDX), false, mol));
      },
      [](uint64_t, bool) {});
  ASSERT_EQ(records.size(), 48u);
  const recorddamage::Rule rule{KxFormat::CDX, recorddamage::Framing::Binary, "VjCD"};
  recorddamage::Tally sum;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const recorddamage::Tally t = recorddamage::Check(rule, records, seed, 8, 2);
    sum.damaged += t.damaged;
    sum.warned += t.warned;
    sum.lostSilently += t.lostSilently;
    sum.neighboursLost += t.neighboursLost;
  }
  EXPECT_GT(sum.damaged, 250u);
  EXPECT_GT(sum.warned, 150u);
  EXPECT_EQ(sum.lostSilently, 0u);
  EXPECT_EQ(sum.neighboursLost, 0u);
}

// Bytes after a document's end that are not padding (zero bytes, white
// space such as the line end a file took on as text) are a document whose
// header lost its magic number (or was cut to its first bytes at the end of
// the input), or stray bytes: either way a failed record of its own between
// intact ones, which costs the whole document before it nothing.
TEST(LostRecords, CDXDamagedHeadersAndTails) {
  const std::string doc = kxtest::ReadFileBytes(kxtest::DataPath("cdx/rdkit_structure_1.cdx"));
  std::string badMagic = doc;
  badMagic[1] = 'X';
  struct Case {
    std::string bytes;
    size_t read;
    size_t warned;
  };
  const Case cases[] = {
      {doc + badMagic + doc, 2, 1},
      {doc + std::string(40, '\0') + doc, 2, 0},
      {doc + "stray bytes" + doc, 2, 1},
      {doc + doc.substr(0, 5), 1, 1},
      {doc + "\n", 1, 0},
      {doc + "\r\n" + doc + " \t\n", 2, 0},
      {doc + "\n" + badMagic + doc, 2, 1},
  };
  for (const Case& c : cases) {
    kxmolistream in;
    in.SetFormat(KxFormat::CDX);
    ASSERT_TRUE(in.openstring(c.bytes));
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read.size(), c.read) << c.bytes.size();
    EXPECT_EQ(out.warned.size(), c.warned) << c.bytes.size();
  }
}

// The magic number inside a document's own items (a name that holds it, a
// binary value that does by chance) starts no document: the items, walked
// by their tags and lengths, carry on across it to the closing tag. A
// damaged document still ends at the next header.
TEST(LostRecords, CDXMagicNumberInsideADocument) {
  const std::string doc = kxtest::ReadFileBytes(kxtest::DataPath("cdx/rdkit_structure_1.cdx"));
  const auto titled = [&](const std::string& title) {
    kxmolistream in;
    in.SetFormat(KxFormat::CDX);
    EXPECT_TRUE(in.openstring(doc));
    KxGraphMol mol;
    EXPECT_TRUE(KxReadMolecule(in, *mol));
    mol->SetTitle(title);
    return KxWriteMolToBuffer(KxFormat::CDX, KxDefaultOFlavor(KxFormat::CDX), false, *mol);
  };
  const std::string inName = titled("VjCD0100 in a name"), note = titled("note VjCDxyz");
  const std::string a = titled("a"), b = titled("b");
  // A property the reader passes over, its value the magic number and the
  // version.
  std::string binary = a.substr(0, 28) + std::string("\x00\x0F\x20\x00", 4) + a.substr(0, 8) + std::string(24, '\x01') + a.substr(28);
  // A name's length spoiled to reach past the next header.
  std::string spoiled = titled("spoiled");
  const size_t name = spoiled.find("spoiled") - 4;
  ASSERT_EQ(spoiled[name], 7 + 2);
  spoiled[name + 1] = 0x40;
  struct Case {
    std::string bytes;
    Titles read;
    Titles warned;
  };
  const Case cases[] = {
      {a + inName + note + b, {"a", "VjCD0100 in a name", "note VjCDxyz", "b"}, {}},
      {inName, {"VjCD0100 in a name"}, {}},
      {a + binary + b, {"a", "a", "b"}, {}},
      {a + spoiled + b, {"a", "b"}, {""}},
      {a + spoiled + inName, {"a", "VjCD0100 in a name"}, {""}},
  };
  for (const Case& c : cases) ExpectCDXRecords(c.bytes, c.read, c.warned);
}

// Each document of a run of spoiled headers fails on its own, however long
// the run, and a hostile run costs no copying of what follows it.
TEST(LostRecords, CDXEveryDocumentOfARunOfSpoiledHeadersWarns) {
  const std::string doc = kxtest::ReadFileBytes(kxtest::DataPath("cdx/rdkit_structure_1.cdx"));
  std::string spoiled = doc;
  spoiled[0] = 'W';
  // (20,000 documents of 200 bytes each: copying what follows each one
  // would copy 40 GB.)
  for (const size_t n : {1, 20, 30, 100, 20000}) {
    std::string text = doc;
    for (size_t i = 0; i < n; ++i) text += spoiled;
    text += doc;
    kxmolistream in;
    in.SetFormat(KxFormat::CDX);
    ASSERT_TRUE(in.openstring(text));
    const Outcome out = ReadEvery(in);
    EXPECT_EQ(out.read.size() + out.warned.size(), n + 2) << n;
    EXPECT_EQ(out.read.size(), 2u) << n;
  }
}

}  // namespace
}  // namespace KxChem
