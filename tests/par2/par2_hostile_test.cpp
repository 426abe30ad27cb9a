// PAR2 files made to cost: overlapping claims, floods of tiny packets,
// another set's descriptions, a slice size far beyond the pieces. What each
// costs is counted (bytes read, bytes hashed, memory under a limit, reads
// after a cancel), never timed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "par2/par2_reader.h"
#include "par2/par2_set_check.h"
#include "support/file_faults.h"
#include "testkit/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PARTIVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define PARTIVA_SANITIZED 1
#endif
#endif

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::TempDir;
using testkit::WriteFile;

constexpr int64_t kMiB = 1 << 20;

// Bytes in memory that count what is read of them.
class CountedBytes : public Par2Bytes {
 public:
  explicit CountedBytes(std::vector<uint8_t> bytes) : held_(std::move(bytes)), bytes_(held_, "h.par2") {}
  int64_t Size() override { return bytes_.Size(); }
  void ReadAt(uint8_t* buffer, int64_t count, int64_t offset) override {
    read_ += count;
    bytes_.ReadAt(buffer, count, offset);
  }
  const std::string& Name() const override { return bytes_.Name(); }
  int64_t Read() const { return read_; }

 private:
  std::vector<uint8_t> held_;
  Par2MemoryBytes bytes_;
  int64_t read_ = 0;
};

void PutLength(std::vector<uint8_t>& bytes, size_t at, uint64_t length) {
  for (int i = 0; i < 8; ++i) bytes[at + 8 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
}

// A magic every 16 bytes, each claiming a packet of type to the end of the file.
std::vector<uint8_t> NestedClaims(int64_t size, const Par2PacketType& type) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int64_t at = 0; at + kPar2HeaderLength <= size; at += 16) {
    std::copy(kPar2Magic.begin(), kPar2Magic.end(), bytes.begin() + at);
    PutLength(bytes, static_cast<size_t>(at), static_cast<uint64_t>(size - at));
    std::copy(type.begin(), type.end(), bytes.begin() + at + 48);
  }
  return bytes;
}

// Whatever the claims, the scan reads and hashes each byte a few times at most.
TEST(HostilePar2Test, NestedClaimsCostAFewPassesOfTheFile) {
  for (const Par2PacketType& type : {Par2FileDescriptionType(), Par2RecoverySliceType(), Par2PacketType{}}) {
    for (int64_t size : {kMiB, 3 * kMiB}) {
      CountedBytes bytes(NestedClaims(size, type));
      Par2PacketScanner scanner(bytes, AnyPar2Packet);
      while (scanner.Next()) {
      }
      EXPECT_LE(bytes.Read(), 4 * size) << size;
      EXPECT_LE(scanner.HashedBytes(), 3 * size) << size;
      EXPECT_GT(scanner.BadPackets(), 0);
    }
  }
}

// A damaged length field costs the packets behind it nothing: they lie
// inside the refused claim, and are found all the same.
TEST(HostilePar2Test, PacketsInsideARefusedClaimAreFound) {
  Par2Set set;
  set.slice_size = 8;
  Par2File file;
  file.name = "p.0001";
  file.length = 8;
  file.slices.resize(1);
  set.files.push_back(file);
  IdentifyPar2Set(set);
  std::vector<uint8_t> bytes;
  AppendBytes(bytes, Par2CreatorPacket(set, "first"));
  for (const auto& packet : Par2CriticalPackets(set)) AppendBytes(bytes, packet);
  bytes.resize(bytes.size() + 4096);
  PutLength(bytes, 0, bytes.size());  // the creator now claims everything
  Par2MemoryBytes source(bytes, "t.par2");
  const Par2Reading reading = ReadPar2({&source});
  ASSERT_TRUE(reading.set);
  EXPECT_EQ(reading.set->files[0].name, "p.0001");
}

// A flood of valid tiny packets is read through one window, not a block each.
TEST(HostilePar2Test, TinyPacketsAreReadOnce) {
  const Md5Digest set_id{1};
  const std::vector<uint8_t> one = EncodePar2Packet(set_id, Par2PacketType{'x'}, {});
  std::vector<uint8_t> flood;
  for (int i = 0; i < 100000; ++i) AppendBytes(flood, one);
  CountedBytes bytes(flood);
  const Par2PacketScan scan = ScanPar2Packets(bytes);
  EXPECT_EQ(scan.packets.size(), 100000u);
  EXPECT_LE(bytes.Read(), 2 * static_cast<int64_t>(flood.size()));
}

// What a child's body reports, with its address space held to extra bytes
// more than it had; "child died" when it did not end normally.
std::string UnderMemoryLimit(int64_t extra, const std::function<std::string()>& body) {
  auto in_use = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmSize:")) return std::stoll(line.substr(7)) * 1024;
    }
    return 0LL;
  };
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const auto limit = static_cast<rlim_t>(in_use() + extra);
    const rlimit both{limit, limit};
    ::setrlimit(RLIMIT_AS, &both);
    const std::string text = body();
    const ssize_t wrote = ::write(ends[1], text.data(), text.size());
    ::_exit(wrote == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child died";
}

// A set of one file, then 600,000 descriptions: half of other sets, half of
// files this set does not list. Reading it keeps none of them.
TEST(HostilePar2Test, DescriptionsOfOtherSetsAndFilesCostNoMemory) {
#ifdef PARTIVA_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any memory limit this test could set";
#else
  TempDir dir;
  Par2Set set;
  set.slice_size = 8;
  Par2File file;
  file.name = "p.0001";
  file.length = 8;
  file.slices.resize(1);
  set.files.push_back(file);
  IdentifyPar2Set(set);
  std::vector<uint8_t> bytes;
  for (const auto& packet : Par2CriticalPackets(set)) AppendBytes(bytes, packet);
  for (uint32_t i = 0; i < 600000; ++i) {
    Par2File stranger = file;
    stranger.id = Md5Of(&i, sizeof i);
    Md5Digest other_set = stranger.id;
    AppendBytes(bytes, EncodePar2Packet(i % 2 ? other_set : set.set_id, Par2FileDescriptionType(),
                                        Par2FileDescriptionBody(stranger)));
  }
  const std::string path = dir.File("h.par2");
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
  bytes = {};
  const std::string said = UnderMemoryLimit(48 * kMiB, [&] {
    const Par2Reading reading = ReadPar2Files({path});
    std::string text = reading.set ? "set of " + std::to_string(reading.set->files.size()) : "no set";
    for (const std::string& problem : reading.problems) text += "; " + problem;
    return text;
  });
  EXPECT_EQ(said, "set of 1; h.par2: 300000 packets of another set");
#endif
}

// A piece set of 4 KiB pieces whose PAR2 index claims slices of 4 GiB: the
// check hashes the pieces, not gigabytes of padding, and still finds the
// piece that differs.
TEST(HostilePar2Test, ASliceSizeFarBeyondThePiecesIsJudgedByTheFiles) {
  TempDir dir;
  Par2Set set;
  set.slice_size = kPar2MaxSliceSize;
  for (const char* name : {"h.0001", "h.0002", "h.0003"}) {
    const std::string data = RandomBytes(4096, static_cast<unsigned>(set.files.size() + 1));
    WriteFile(dir.File(name), data);
    Par2File piece;
    piece.name = name;
    piece.length = 4096;
    piece.md5 = Md5Of(data.data(), data.size());
    piece.md5_16k = piece.md5;
    piece.slices.resize(1);  // not what the padding would give: the file's MD5 decides
    set.files.push_back(piece);
  }
  IdentifyPar2Set(set);
  std::vector<uint8_t> bytes;
  for (const auto& packet : Par2CriticalPackets(set)) AppendBytes(bytes, packet);
  WriteFile(dir.File("h.par2"), std::string(bytes.begin(), bytes.end()));
  std::string flipped = RandomBytes(4096, 2);
  flipped[100] ^= 1;
  WriteFile(dir.File("h.0002"), flipped);

  const std::optional<Par2SetCheck> check = CheckSetAgainstPar2(dir.Path() + "/", "h");
  ASSERT_TRUE(check && check->usable);
  ASSERT_EQ(check->findings.size(), 1u);
  EXPECT_EQ(check->findings[0].name, "h.0002");
}

// Cancel reaches the packet scan: after it, the scan reads at most the
// window it was in.
TEST(HostilePar2Test, ACancelStopsThePacketScan) {
  TempDir dir;
  const std::vector<uint8_t> claims = NestedClaims(16 * kMiB, Par2MainType());
  WriteFile(dir.File("h.par2"), std::string(claims.begin(), claims.end()));
  std::atomic<bool> cancelled = false;
  int reads_after = 0;
  InjectFileHook({FileOp::Read, 3, "h.par2", [&] { cancelled = true; }});
  InjectFileHook({FileOp::Read, 4, "h.par2", [&] { ++reads_after; }, true});
  Par2CheckHooks hooks;
  hooks.cancelled = [&] { return cancelled.load(); };
  const std::optional<Par2SetCheck> check = CheckSetAgainstPar2(dir.Path() + "/", "h", hooks);
  ClearFileFaults();
  ASSERT_TRUE(check);
  EXPECT_FALSE(check->usable);
  EXPECT_TRUE(cancelled);
  EXPECT_LE(reads_after, 1);
}

}  // namespace
}  // namespace partiva
