// A split without PAR2 files beside a PAR2 volume of its name made to cost:
// it reads of that volume no more than the tail that holds a creator
// packet, whatever the rest claims, and the volume stays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "par2/par2_packet.h"
#include "split/split_run.h"
#include "support/file_faults.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

// 16 MiB with a magic every 16 bytes, each claiming a main packet to the end.
std::string NestedClaims() {
  constexpr size_t kSize = 16 << 20;
  std::string bytes(kSize, '\0');
  const Par2PacketType main = Par2MainType();
  for (size_t at = 0; at + kPar2HeaderLength <= kSize; at += 16) {
    std::copy(kPar2Magic.begin(), kPar2Magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    for (int i = 0; i < 8; ++i) bytes[at + 8 + static_cast<size_t>(i)] = static_cast<char>((kSize - at) >> (8 * i));
    std::copy(main.begin(), main.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 48));
  }
  return bytes;
}

TEST(SplitBesideHostilePar2Test, ReadsOnlyTheTailOfAVolumeOfItsName) {
  TempDir dir;
  WriteFile(dir.File("a.bin"), RandomBytes(20000, 8));
  const std::string volume = NestedClaims();
  WriteFile(dir.File("a.bin.vol00+01.par2"), volume);
  int reads = 0;
  InjectFileHook({FileOp::Read, 1, "a.bin.vol00+01.par2", [&] { ++reads; }, true});
  SplitSettings settings;
  settings.source = dir.File("a.bin");
  settings.target = dir.Path();
  settings.split_size = 4096;
  testkit::RecordingHost host;
  CancelFlag cancelled{false};
  const bool succeeded = SplitFile(settings, host, cancelled).Succeeded();
  ClearFileFaults();
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(reads, 1);  // the last 64 KiB, in one read
  EXPECT_EQ(ReadFile(dir.File("a.bin.vol00+01.par2")), volume);
}

}  // namespace
}  // namespace partiva
