#include <gtest/gtest.h>

#include "run/progress_text.h"
#include "run/run_outcome.h"

namespace partiva {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int64_t kMb = 1048576;
constexpr int64_t kGb = 1024 * kMb;

TEST(ProgressTextTest, AmountsInThePagesUnits) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  for (Case c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                 Case{12 * kMb + kMb / 2, "12.5 MB"}, Case{850 * kMb, "850 MB"}, Case{1023 * kMb, "1023 MB"},
                 Case{3 * kGb, "3.0 GB"}, Case{int64_t{5} << 40, "5.0 TB"}}) {
    EXPECT_EQ(ByteAmountText(c.bytes), c.text) << c.bytes;
  }
  EXPECT_EQ(ByteAmountText(1536, ','), "1,5 KB");
}

TEST(ProgressTextTest, Durations) {
  EXPECT_EQ(DurationText(seconds(0)), "0 s");
  EXPECT_EQ(DurationText(seconds(59)), "59 s");
  EXPECT_EQ(DurationText(seconds(65)), "1 min 5 s");
  EXPECT_EQ(DurationText(seconds(2 * 3600 + 3 * 60 + 9)), "2 h 3 min");
}

class ProgressMeterTest : public ::testing::Test {
 protected:
  void At(int64_t done, milliseconds since_start) { meter.Update(done, start + since_start); }

  ProgressMeter::Clock::time_point start{seconds(1000)};
  ProgressMeter meter;
};

TEST_F(ProgressMeterTest, ShowsTheAmountAloneUntilASpeedIsMeasured) {
  meter.Start(3 * kGb, start);
  EXPECT_EQ(meter.Text(), "0 bytes of 3.0 GB");
  At(10 * kMb, milliseconds(100));  // too short a span to tell a speed
  EXPECT_EQ(meter.Text(), "10.0 MB of 3.0 GB");
}

TEST_F(ProgressMeterTest, SpeedAndTimeLeft) {
  meter.Start(3 * kGb, start);
  At(850 * kMb, milliseconds(1000));
  EXPECT_EQ(meter.Text(), "850 MB of 3.0 GB, 850 MB/s, 3 s left");
  At(2 * kGb + 672 * kMb, milliseconds(3200));  // the same pace: 352 MB left
  EXPECT_EQ(meter.Text(), "2.7 GB of 3.0 GB, 850 MB/s, 1 s left");
  At(3 * kGb, milliseconds(3600));
  EXPECT_EQ(meter.Text().find("left"), std::string::npos) << meter.Text();
}

TEST_F(ProgressMeterTest, OneFastSampleMovesTheSpeedOnlyPartWay) {
  meter.Start(100 * kGb, start);
  At(100 * kMb, milliseconds(1000));
  At(1100 * kMb, milliseconds(1500));  // a burst from the cache: 2000 MB/s for half a second
  double mb_per_second = meter.Rate() / kMb;
  EXPECT_GT(mb_per_second, 100);
  EXPECT_LT(mb_per_second, 500);
}

TEST_F(ProgressMeterTest, StartForgetsThePreviousRunAndACountGoingBackIsNoSpeed) {
  meter.Start(kGb, start);
  At(500 * kMb, milliseconds(1000));
  meter.Start(2 * kGb, start + seconds(5));
  EXPECT_EQ(meter.Text(), "0 bytes of 2.0 GB");
  At(kGb, seconds(6));
  At(0, seconds(7));
  EXPECT_EQ(meter.Done(), 0);
  EXPECT_EQ(meter.Rate() / kMb, 1024);
}

// Each phase names itself and counts afresh: the speed of the copy does not
// carry over into the check that follows it.
TEST_F(ProgressMeterTest, EachPhaseNamesItselfAndCountsAfresh) {
  meter.StartRun(0);
  meter.StartPhase("Copying", 3 * kGb, start);
  meter.Update(850 * kMb, 3 * kGb, start + milliseconds(1000));
  EXPECT_EQ(meter.Text(), "Copying: 850 MB of 3.0 GB, 850 MB/s, 3 s left");
  meter.StartPhase("Checking the pieces on the disk", 3 * kGb, start + seconds(4));
  EXPECT_EQ(meter.Text(), "Checking the pieces on the disk: 0 bytes of 3.0 GB");
  meter.Update(1228 * kMb, 3 * kGb, start + seconds(6));
  EXPECT_EQ(meter.Text(), "Checking the pieces on the disk: 1.2 GB of 3.0 GB, 614 MB/s, 4 s left");
  meter.StartPhase("Naming the outputs", 0, start + seconds(10));
  EXPECT_EQ(meter.Text(), "Naming the outputs");
}

// The naming counts names, not bytes: the line says how many are left, and
// the bar stands where the line does.
TEST_F(ProgressMeterTest, TheNamingShowsTheNamesLeft) {
  meter.StartRun(0);
  meter.StartPhase("Naming the outputs", 0, start, PhaseUnit::kNames);
  EXPECT_EQ(meter.Text(), "Naming the outputs");
  meter.Update(0, 12, start + milliseconds(10));
  EXPECT_EQ(meter.Text(), "Naming the outputs: 12 of 12 names left");
  meter.Update(9, 12, start + seconds(1));
  EXPECT_EQ(meter.Text(), "Naming the outputs: 3 of 12 names left");
  EXPECT_EQ(meter.BarPosition(0), 75);
  meter.Update(12, 12, start + seconds(2));
  EXPECT_EQ(meter.Text(), "Naming the outputs: 0 of 12 names left");
  meter.StartPhase("Copying", 3 * kGb, start + seconds(3), UnitOf(RunPhase::kCopying));
  EXPECT_EQ(meter.Text(), "Copying: 0 bytes of 3.0 GB");
}

// A stream's length is known only at its end: its bytes count without a total.
TEST_F(ProgressMeterTest, BytesOfAStreamCountWithoutATotal) {
  meter.StartPhase("Copying", 0, start);
  EXPECT_EQ(meter.Text(), "Copying");
  meter.Update(850 * kMb, 0, start + milliseconds(1000));
  EXPECT_EQ(meter.Text(), "Copying: 850 MB, 850 MB/s");
}

// Where a run reports only the bar's position, it stands for bytes: of the
// run's total before any phase, of the phase's total in one.
TEST_F(ProgressMeterTest, TheBarsPositionStandsForBytesWhereNoneAreReported) {
  meter.StartRun(2 * kGb);
  EXPECT_TRUE(meter.UpdatePosition(50, start));
  EXPECT_EQ(meter.Text(), "1.0 GB of 2.0 GB");
  meter.StartPhase("Making recovery pieces", 4 * kGb, start + seconds(1));
  EXPECT_TRUE(meter.UpdatePosition(25, start + seconds(2)));
  EXPECT_EQ(meter.Done(), kGb);
  // Once the phase reports its bytes, they are the count.
  meter.Update(640 * kMb, 4 * kGb, start + seconds(3));
  EXPECT_FALSE(meter.UpdatePosition(90, start + seconds(3)));
  EXPECT_EQ(meter.Done(), 640 * kMb);
}

// The bar stands where the line's count does: a new phase that reports 0
// bytes is not drawn at the last phase's 100%, and a position a run sends
// between its byte counts (half a block read) does not run ahead of them.
TEST_F(ProgressMeterTest, TheBarShowsTheCountTheLineShows) {
  constexpr int64_t kTotal = 300 * kMb;
  struct Case {
    int64_t done;
    int reported;  // the position the run sent last
    int bar;
    const char* text;
  };
  const Case cases[] = {
      {0, 100, 0, "Checking the pieces: 0 bytes of 300 MB"},
      {112 * kMb, 74, 37, "Checking the pieces: 112 MB of 300 MB"},
      {kTotal, 99, 100, "Checking the pieces: 300 MB of 300 MB"},
  };
  meter.StartRun(kTotal);
  meter.StartPhase("Checking the pieces", kTotal, start);
  EXPECT_EQ(meter.BarPosition(100), 100) << "before the phase reports bytes, the run's position stands";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    meter.Update(c.done, kTotal, start + milliseconds(100));
    EXPECT_EQ(meter.BarPosition(c.reported), c.bar);
    EXPECT_EQ(meter.Text(), c.text);
  }
}

TEST(WhereItStoppedTest, NamesThePhaseAndItsCount) {
  RunOutcome outcome;
  outcome.stop = StopReason::kCancelled;
  outcome.phase = RunPhase::kCopying;
  outcome.phase_done = 2252 * 1048576LL;
  outcome.phase_total = 3072 * 1048576LL;
  EXPECT_EQ(WhereItStoppedText(outcome), "Cancelled while copying, at 2.2 GB of 3.0 GB");
  outcome.phase = RunPhase::kNaming;
  outcome.phase_total = 0;
  EXPECT_EQ(WhereItStoppedText(outcome), "Cancelled while naming the outputs");
  outcome.stop = StopReason::kError;
  EXPECT_EQ(WhereItStoppedText(outcome), "");
}

}  // namespace
}  // namespace partiva
