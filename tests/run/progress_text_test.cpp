#include <gtest/gtest.h>

#include "run/progress_text.h"

namespace partiva {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int64_t kMb = 1048576;
constexpr int64_t kGb = 1024 * kMb;

TEST(ProgressText, AmountsInThePagesUnits) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  for (Case c : {Case{0, "0 bytes"}, Case{1023, "1023 bytes"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                 Case{12 * kMb + kMb / 2, "12.5 MB"}, Case{850 * kMb, "850 MB"},
                 Case{1023 * kMb, "1023 MB"}, Case{3 * kGb, "3.0 GB"}, Case{int64_t{5} << 40, "5.0 TB"}}) {
    EXPECT_EQ(ByteAmountText(c.bytes), c.text) << c.bytes;
  }
  EXPECT_EQ(ByteAmountText(1536, ','), "1,5 KB");
}

TEST(ProgressText, Durations) {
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

}  // namespace
}  // namespace partiva
