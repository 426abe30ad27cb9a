/*
 * Runs VerifySet against real sets of split pieces on disk and compares what it logs and returns
 * with what is expected. Most situations are rows of one table: a row arranges a fresh folder,
 * names the file handed to verify, and lists the log lines as regular expressions. The remaining
 * tests cover cancelling, the set of an empty source, and names with awkward blanks or marks, the
 * last two on sets made by SplitFile itself. A RecordingHost collects the log, and Findings() cuts
 * it down to the part under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "set/sfv_file.h"
#include "split/split_manifest.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/split_folder.h"
#include "testkit/temp_dir.h"
#include "verify/verify_set.h"

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::SplitFolder;
using Lines = std::vector<std::string>;

// The time-stamped lines between the header and the elapsed time.
Lines Findings(const RecordingHost& host) {
  Lines found;
  // The first four lines are the header, so index 4 is the first finding. A header of another
  // length would shift every expected log in the table.
  for (size_t i = 4; i < host.lines.size(); ++i) {
    std::string message = RecordingHost::Message(host.lines[i]);
    if (!message.starts_with("Elapsed Time: ")) found.push_back(message);
  }
  return found;
}

// The SFV's line for the index-th piece with a wrong CRC-32.
void WrongSfvLine(const SplitFolder& folder, size_t index) {
  // Reads back the file on disk, so the folder's Sfv() must have run first. The index counts from
  // zero: 1 changes the entry of doc.bin.0002.
  std::vector<SfvEntry> entries = ReadSfv(folder.Path("doc.bin.sfv"));
  // Flipping one bit guarantees a value different from the right one, whatever the CRC was.
  entries[index].crc ^= 0x100;
  testkit::WriteFile(folder.Path("doc.bin.sfv"), SfvText(entries));
}

// The manifest with a wrong Source CRC32.
void WrongManifestCrc(const SplitFolder& folder) {
  std::vector<std::string> paths;
  // The listed directory is not where the pieces lie, so a case passes only if pieces are matched
  // by name beside the manifest.
  for (const std::string& name : folder.names) paths.push_back("/far/away/" + name);
  // Writes the whole manifest, so cases call this in place of Manifest(). A source of 2500 bytes
  // in pieces of 1000 gives sizes 1000, 1000 and 500, which agree with the folder's three pieces;
  // only the checksum is wrong.
  testkit::WriteFile(folder.Path("doc.bin.info"),
                     ManifestText({"/far/away/doc.bin", 2500, 1000, 0x0BADC0DE, 0, paths}));
}

struct VerifyCase {
  const char* what;
  // Changes files on disk, not the folder object, hence the const reference. The rows chain their
  // steps with the comma operator, which runs them left to right; WrongSfvLine relies on that, as
  // it needs the SFV already written.
  std::function<void(const SplitFolder&)> arrange;
  std::string file;  // what verify is given
  // Each entry is a regular expression that must match a whole message, so literal parentheses are
  // escaped. Order counts too.
  Lines log;         // Findings(), the verdict or error line last
  bool succeeded;
};

// Where both lists exist, the rows pin down how blame is settled between three sources: pieces,
// SFV and manifest. Two that agree outvote the third, so a changed SFV line is called wrong when
// the manifest and the piece agree. If all three differ, or a missing piece leaves the whole
// unread, the lists are only said to disagree. A manifest alone has one checksum for the whole
// source, so it shows damage without naming the piece.
TEST(VerifySetTest, NamesWhatIsWrong) {
  const std::string checking = "Checking 3 pieces listed in doc.bin.info and doc.bin.sfv";
  // Counts follow in alphabetical order of their kind, with kinds that did not occur left out.
  const std::string failed = "Set FAILED verification: ";
  // clang-format off
  const VerifyCase cases[] = {
      {"a moved set, from its manifest", [](auto& f) { f.Manifest(), f.Sfv(); }, "doc.bin.info",
       {checking, "Set verified: every listed piece is there, with its size and checksum."}, true},
      {"from any piece", [](auto& f) { f.Manifest(); }, "doc.bin.0003",
       {"Checking 3 pieces listed in doc.bin.info",
        "Set verified: every listed piece is there, with its size and checksum."},
       true},
      {"one damaged byte, named through the SFV", [](auto& f) { f.Manifest(), f.Sfv(), f.Damage("doc.bin.0002", 17); },
       "doc.bin.sfv",
       {checking,
        "doc.bin.0002: damaged, CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed \\(doc.bin.info agrees with "
        "doc.bin.sfv\\)",
        failed + "1 damaged."},
       false},
      {"one damaged byte, SFV alone", [](auto& f) { f.Sfv(), f.Damage("doc.bin.0002", 17); }, "doc.bin.sfv",
       {"Checking 3 pieces listed in doc.bin.sfv",
        "doc.bin.0002: damaged, CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed",
        failed + "1 damaged."},
       false},
      {"a wrong line in the SFV, pieces and manifest right",
       [](auto& f) { f.Manifest(), f.Sfv(), WrongSfvLine(f, 1); }, "doc.bin.info",
       {checking,
        "doc.bin.sfv lists CRC-32 ([0-9A-F]{8}) for doc.bin.0002 where doc.bin.info and the piece give "
        "(?!\\1)[0-9A-F]{8}: doc.bin.sfv is wrong",
        failed + "1 wrong listing."},
       false},
      {"a wrong Source CRC32 in the manifest, pieces and SFV right",
       [](auto& f) { f.Sfv(), WrongManifestCrc(f); }, "doc.bin.info",
       {checking,
        "doc.bin.info gives Source CRC32 ([0-9A-F]{8}) where doc.bin.sfv and the pieces give (?!\\1)[0-9A-F]{8}: "
        "doc.bin.info is wrong",
        failed + "1 wrong listing."},
       false},
      {"a damaged piece and a wrong manifest",
       [](auto& f) { f.Sfv(), WrongManifestCrc(f), f.Damage("doc.bin.0003", 0); }, "doc.bin.info",
       {checking, "doc.bin.0003: damaged, CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed",
        "doc.bin.info gives Source CRC32 [0-9A-F]{8} where the pieces give [0-9A-F]{8} and doc.bin.sfv gives "
        "[0-9A-F]{8}: the lists disagree",
        failed + "1 damaged, 1 wrong listing."},
       false},
      {"lists that disagree, and a piece missing",
       [](auto& f) { f.Manifest(), f.Sfv(), WrongSfvLine(f, 0), std::filesystem::remove(f.Path("doc.bin.0003")); },
       "doc.bin.info",
       {checking, "doc.bin.0003: missing", "doc.bin.0001: damaged, CRC-32 [0-9A-F]{8} where [0-9A-F]{8} is listed",
        "doc.bin.info gives Source CRC32 [0-9A-F]{8} where the CRC-32s in doc.bin.sfv make [0-9A-F]{8}: the lists "
        "disagree, and with pieces unread it cannot be told which is wrong",
        failed + "1 damaged, 1 missing, 1 wrong listing."},
       false},
      {"one damaged byte, manifest alone", [](auto& f) { f.Manifest(), f.Damage("doc.bin.0002", 17); },
       "doc.bin.info",
       {"Checking 3 pieces listed in doc.bin.info",
        "The pieces together have CRC-32 [0-9A-F]{8} where the manifest gives Source CRC32 [0-9A-F]{8}: a piece "
        "is damaged; without an SFV file \\(doc.bin.sfv\\) the damaged piece cannot be named",
        failed + "1 damaged."},
       false},
      {"missing, extra and short",
       [](auto& f) {
         f.Manifest(), f.Sfv();
         std::filesystem::remove(f.Path("doc.bin.0001"));
         // The last piece is listed with the 500 bytes left over from 2500 after two of 1000, so
         // these three bytes make it short, which is reported instead of a checksum mismatch.
         testkit::WriteFile(f.Path("doc.bin.0003"), "cut");
         testkit::WriteFile(f.Path("doc.bin.0004"), "left over");
       },
       "doc.bin.0002",
       {checking, "doc.bin.0001: missing", "doc.bin.0003: short, 3 bytes where 500 are listed",
        "doc.bin.0004: extra, not listed in doc.bin.info", failed + "1 extra, 1 missing, 1 short."},
       false},
      {"two pieces missing, in one line and counted each",
       [](auto& f) {
         f.Manifest(), f.Sfv();
         // Neighbouring missing pieces share one log line, yet the verdict counts pieces, so it
         // says 2.
         std::filesystem::remove(f.Path("doc.bin.0001"));
         std::filesystem::remove(f.Path("doc.bin.0002"));
       },
       "doc.bin.0003", {checking, "doc.bin.0001 to doc.bin.0002 missing", failed + "2 missing."}, false},
      {"a manifest of another set", [](auto& f) { f.Manifest({"a.0001", "a.0002", "a.0003"}); }, "doc.bin.info",
       {"ERROR: '.*doc.bin.info' lists 'a.0001', which is no piece of 'doc.bin': the list belongs to "
        "another set"},
       false},
      {"no list", [](auto&) {}, "doc.bin.0001",
       {"ERROR: no manifest \\(doc.bin.info\\) or SFV file \\(doc.bin.sfv\\) beside the pieces: there is nothing to "
        "check them against"},
       false},
      {"a gap and no list", [](auto& f) { std::filesystem::remove(f.Path("doc.bin.0002")); }, "doc.bin.0001",
       {"no piece numbered 2 \\(between doc.bin.0001 and doc.bin.0003\\)", "ERROR: no manifest .*"}, false},
      {"no set file", [](auto& f) { testkit::WriteFile(f.Path("doc.bin"), "x"); }, "doc.bin",
       {"ERROR: '.*doc.bin' is no manifest \\(.info\\), SFV file \\(.sfv\\), piece \\(a name ending in a dot and "
        "a number\\) or recovery piece \\(.rec01\\)"},
       false},
      {"no such file", [](auto&) {}, "doc.bin.sfv", {"ERROR: cannot open '.*doc.bin.sfv': No such file or directory"},
       false},
      {"a piece that cannot be read",
       [](auto& f) {
         f.Sfv();
         // Error number 5 is the one that reads as "Input/output error" in the expected line. An
         // unreadable piece is a finding of its own, and the run still reaches its verdict.
         InjectFileFault({FileOp::Read, 1, "doc.bin.0002", 5});
       },
       "doc.bin.sfv",
       {"Checking 3 pieces listed in doc.bin.sfv",
        "doc.bin.0002: cannot be read \\(error reading '.*doc.bin.0002': Input/output error\\)",
        failed + "1 unreadable."},
       false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SplitFolder folder;
    c.arrange(folder);
    RecordingHost host;
    CancelFlag cancelled{false};
    RunOutcome outcome = VerifySet({folder.Path(c.file), 1}, host, cancelled);
    // Comes before the assertions because a failed ASSERT leaves the test at once and would carry
    // an armed fault into later tests.
    ClearFileFaults();
    // Guards the indexing of the header lines below.
    ASSERT_GE(host.lines.size(), 4u) << c.what;
    EXPECT_EQ(host.lines[1], "Mode: Verify") << c.what;
    EXPECT_EQ(host.lines[2], "Source: " + folder.Path(c.file)) << c.what;
    Lines log = Findings(host);
    // Sizes must agree before the loop indexes both lists by the same position.
    ASSERT_EQ(log.size(), c.log.size()) << c.what << ": " << ::testing::PrintToString(log);
    for (size_t i = 0; i < log.size(); ++i) {
      // In the rows with (?!\1), the second CRC must also differ from the captured first one, so a
      // message quoting the same value twice fails.
      EXPECT_TRUE(std::regex_match(log[i], std::regex(c.log[i]))) << c.what << ": " << log[i];
    }
    EXPECT_EQ(outcome.Succeeded(), c.succeeded) << c.what;
    // A set that fails verification is a completed run without an error; only rows whose last line
    // starts with ERROR expect one.
    EXPECT_EQ(outcome.error.has_value(), c.log.back().starts_with("ERROR")) << c.what;
    EXPECT_EQ(host.cancel_enabled.back(), false) << c.what;
  }
}

TEST(VerifySetTest, CancelStopsTheReading) {
  SplitFolder folder;
  folder.Sfv();
  RecordingHost host;
  CancelFlag cancelled{false};
  // Must be set up before the run: the flag is raised when the "Checking" message is logged, ahead
  // of any result for a piece.
  host.CancelAtMessage(&cancelled, "Checking");
  RunOutcome outcome = VerifySet({folder.Path("doc.bin.sfv"), 1}, host, cancelled);
  EXPECT_TRUE(outcome.Cancelled());
  EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
}

// A split of an empty source writes a manifest of no pieces and, on request,
// an SFV of none: a complete, correct empty set.
TEST(VerifySetTest, TheSetOfAnEmptySourceVerifies) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("empty"), "");
  std::filesystem::create_directory(dir.File("out"));
  RecordingHost split_host;
  CancelFlag cancelled{false};
  ASSERT_TRUE(SplitFile({dir.File("empty"), dir.File("out"), 1024, 1 << 20, true}, split_host, cancelled).Succeeded());
  // Makes sure the second round of the loop below has a list to be given.
  ASSERT_TRUE(std::filesystem::exists(dir.File("out/empty.sfv")));
  for (const char* given : {"out/empty.info", "out/empty.sfv"}) {
    RecordingHost host;
    RunOutcome outcome = VerifySet({dir.File(given), 1}, host, cancelled);
    EXPECT_TRUE(outcome.Succeeded()) << given << ": " << ::testing::PrintToString(host.lines);
  }
}

// Names the lists can hold come back from them: the split's own set
// verifies, whatever blanks or marks its name holds.
TEST(VerifySetTest, TheSplitsOwnSetVerifiesWhateverItsName) {
  // The explicit std::string turns each literal into a string, which the concatenations below
  // need. A semicolon starts a comment line in an SFV file, and blanks separate name from
  // checksum, so such names are easily lost on reading back.
  for (const std::string name : {" leading space", "#hash", "trailing space ", " ;semicolon after a blank"}) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.File(name), testkit::RandomBytes(2500, 5));
    std::filesystem::create_directory(dir.File("out"));
    RecordingHost split_host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile({dir.File(name), dir.File("out"), 1000, 1 << 20, true}, split_host, cancelled).Succeeded());
    RecordingHost host;
    // Given only a middle piece, verify has to derive both list names from the piece's name,
    // blanks included.
    RunOutcome outcome = VerifySet({dir.File("out/" + name + ".0002"), 1}, host, cancelled);
    EXPECT_TRUE(outcome.Succeeded()) << name << ": " << ::testing::PrintToString(host.lines);
    // Compared as plain text, not as a pattern, so the name must appear exactly; 2500 bytes cut at
    // 1000 make the 3 pieces.
    EXPECT_EQ(RecordingHost::Message(host.lines[4]),
              "Checking 3 pieces listed in " + name + ".info and " + name + ".sfv");
  }
}

}  // namespace
}  // namespace partiva
