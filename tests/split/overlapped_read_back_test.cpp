// Split and join runs whose read-back overlaps the copy: what the new
// concurrency could break. A file changed after its read-back, a cancel while
// the read-back runs, the per-piece figures, and no thread left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "join/join_run.h"
#include "split/piece_naming.h"
#include "split/split_run.h"
#include "support/crc32.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"
#include "testkit/thread_count.h"

namespace partiva {
namespace {

using testkit::RecordingHost;

uint32_t CrcOf(const std::string& bytes) { return FinishCrc(UpdateCrcBlock(bytes.data(), bytes.size(), kCrcStart)); }

using testkit::ThreadCount;
using testkit::ThreadCountBecomes;
using testkit::ThreadsBefore;

// Runs action inside the occurrence-th AddToLog whose message starts with prefix.
class ActingHost : public RecordingHost {
 public:
  ActingHost(std::string prefix, std::function<void()> action, int occurrence = 1)
      : prefix_(std::move(prefix)), action_(std::move(action)), occurrence_(occurrence) {}
  void AddToLog(bool time_stamp, const std::string& message) override {
    RecordingHost::AddToLog(time_stamp, message);
    if (action_ && message.starts_with(prefix_) && --occurrence_ == 0) std::exchange(action_, nullptr)();
  }

 private:
  std::string prefix_;
  std::function<void()> action_;
  int occurrence_;
};

void FlipOneByte(const std::string& path) {
  std::string data = testkit::ReadFile(path);
  data[data.size() / 2] ^= 0x40;
  testkit::WriteFile(path, data);
}

class OverlappedReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Out());
    data_ = testkit::RandomBytes(5000, 11);
    testkit::WriteFile(Source(), data_);
  }
  std::string Source() const { return dir_.File("data.bin"); }
  std::string Out() const { return dir_.File("out"); }
  std::string Piece(int n) const { return PiecePath(Out(), Source(), n); }
  // Five pieces of 1000 bytes, two blocks each.
  // Each starts over from what a failed one kept for a resume.
  SplitSettings Split() const {
    SplitSettings settings{Source(), Out(), 1000, 500};
    settings.kept_work = KeptWork::kDiscard;
    return settings;
  }
  JoinSettings Join() const {
    return {Piece(1), dir_.File("joined"), {Piece(1), Piece(2), Piece(3), Piece(4), Piece(5)}, 500};
  }
  // Runs a join of the pieces or a split of the source, which must report
  // and fail its verdict.
  void ExpectFailedVerdict(bool join, RecordingHost& host) {
    CancelFlag cancelled{false};
    RunOutcome outcome = join ? JoinFiles(Join(), host, cancelled) : SplitFile(Split(), host, cancelled);
    EXPECT_TRUE(outcome.Reported());
    EXPECT_FALSE(outcome.Succeeded());
    EXPECT_EQ(host.CountStartingWith(join ? "Checksums and sizes do not match, join FAILED!"
                                          : "Checksums and sizes do not match, split FAILED!"),
              1);
  }
  void MakePieces() {
    RecordingHost host;
    CancelFlag cancelled{false};
    ASSERT_TRUE(SplitFile(Split(), host, cancelled).Succeeded());
    std::filesystem::create_directory(dir_.File("joined"));
  }

  testkit::TempDir dir_;
  std::string data_;
};

// The file that a run writes for final_path, still under its temporary name
// (whose name carries the final name) somewhere in final_path's folder.
std::string TemporaryFor(const std::string& final_path) {
  const std::filesystem::path final_name = std::filesystem::path(final_path).filename();
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(final_path).parent_path())) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path() != final_path &&
        name.find(final_name.string() + ".") != std::string::npos) {
      return entry.path().string();
    }
  }
  throw std::runtime_error("no temporary for " + final_path);
}

// The change comes after every piece has long been read back, just before the
// verdict: a read-back after the copy would have seen it, so this one must.
// The files are still under their temporary names then.
TEST_F(OverlappedReadBackTest, AFileChangedAfterItsReadBackIsNoSuccess) {
  const std::string output = dir_.File("joined/data.bin");
  struct Case {
    const char* what;
    bool join;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"split: a piece changed", false, [&] { FlipOneByte(TemporaryFor(Piece(2))); }},
      {"split: a piece removed", false, [&] { std::filesystem::remove(TemporaryFor(Piece(1))); }},
      {"split: a piece cut short", false, [&] { std::filesystem::resize_file(TemporaryFor(Piece(5)), 10); }},
      {"join: the output changed", true, [&] { FlipOneByte(TemporaryFor(output)); }},
      {"join: the output cut short", true, [&] { std::filesystem::resize_file(TemporaryFor(output), 4000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakePieces();
    ActingHost host("Computing target checksum", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      c.change();
    });
    ExpectFailedVerdict(c.join, host);
    EXPECT_EQ(host.CountStartingWith("Source Checksum: " + CrcToHex(CrcOf(data_))), 1);
    if (c.join) {
      EXPECT_FALSE(std::filesystem::exists(output));
    }
  }
}

// Flips the byte at offset in the file of folder, or of the run's work folder
// in it, whose name starts with prefix.
void FlipByteInFileStartingWith(const std::string& folder, const std::string& prefix, int64_t offset) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with(prefix)) continue;
    std::fstream file(entry.path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(offset);
    char byte = static_cast<char>(file.get() ^ 0x40);
    file.seekp(offset);
    file.put(byte);
  }
}

// Another program changes a stretch that was already read back, while the
// run still writes that file under its temporary name: the stretch's CRC no
// longer holds, and the verdict must see the change.
TEST_F(OverlappedReadBackTest, AFileChangedWhileItIsWrittenIsNoSuccess) {
  struct Case {
    const char* what;
    bool join;
    const char* line;  // the change comes at this line's occurrence-th time
    int occurrence;
    std::string folder;
    const char* temporary;
  };
  // At these lines the blocks before are written and queued for their
  // read-back, the next block not yet begun.
  const Case cases[] = {
      {"split: piece 2's first block", false, "Reading data.bin ", 4, Out(), ".data.bin.0002."},
      {"join: the output's third block", true, "Reading data.bin.0002", 2, dir_.File("joined"), ".data.bin."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.join) MakePieces();
    ActingHost host(
        c.line,
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));  // those blocks are read back by now
          FlipByteInFileStartingWith(c.folder, c.temporary, 10);
        },
        c.occurrence);
    ExpectFailedVerdict(c.join, host);
  }
}

TEST_F(OverlappedReadBackTest, ACancelWhileEarlierPiecesAreReadBackEndsTheRunAndItsThread) {
  MakePieces();
  const int threads = ThreadsBefore();
  for (bool join : {false, true}) {
    SCOPED_TRACE(join ? "join" : "split");
    RecordingHost host;
    CancelFlag cancelled{false};
    host.CancelAtMessage(&cancelled, join ? "Reading data.bin.0004" : "Writing data.bin.0004");
    RunOutcome outcome = join ? JoinFiles(Join(), host, cancelled) : SplitFile(Split(), host, cancelled);
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_FALSE(outcome.Reported());
    EXPECT_EQ(RecordingHost::Message(host.lines.back()), "ERROR: Operation cancelled.");
    EXPECT_EQ(host.CountStartingWith("Computing target checksum"), 0);
    EXPECT_TRUE(ThreadCountBecomes(threads)) << ThreadCount();
  }
}

TEST_F(OverlappedReadBackTest, ARunHandsOnTheCrcOfEveryPiece) {
  const int threads = ThreadsBefore();
  RecordingHost split_host;
  CancelFlag cancelled{false};
  RunOutcome split = SplitFile(Split(), split_host, cancelled);
  std::filesystem::create_directory(dir_.File("joined"));
  RecordingHost join_host;
  RunOutcome join = JoinFiles(Join(), join_host, cancelled);
  ASSERT_TRUE(split.Succeeded() && join.Succeeded());
  ASSERT_EQ(split.read_back.size(), 5u);
  ASSERT_EQ(join.read_back.size(), 5u);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    const ReadBackProof& piece = split.read_back[n - 1];
    EXPECT_EQ(piece.path, Piece(n));
    EXPECT_EQ(piece.size, 1000);
    EXPECT_EQ(piece.crc, CrcOf(data_.substr((n - 1) * 1000, 1000)));
    const ReadBackProof& stretch = join.read_back[n - 1];
    EXPECT_EQ(stretch.path, Piece(n));
    EXPECT_EQ(stretch.offset, (n - 1) * 1000);
    EXPECT_EQ(stretch.size, 1000);
    EXPECT_EQ(stretch.crc, piece.crc);
  }
  EXPECT_TRUE(ThreadCountBecomes(threads)) << ThreadCount();
}

}  // namespace
}  // namespace partiva
