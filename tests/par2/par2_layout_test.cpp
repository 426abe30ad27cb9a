// The bytes of the PAR2 files for a tiny set, against values worked out by
// hand (the MD5s and CRCs with a separate tool), and the names of volumes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "par2/gf16.h"
#include "par2/par2_maker.h"
#include "par2/par2_packet.h"
#include "par2/par2_volumes.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

std::string Hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    text += digits;
  }
  return text;
}

std::string HexAt(const std::string& bytes, size_t offset, size_t length) { return Hex(bytes.substr(offset, length)); }

// "hello" in slices of 4 bytes: "hell" and "o" padded, with two recovery slices.
struct TinySet {
  TinySet() {
    WriteFile(dir.File("a.0001"), "hello");
    WorkFolder work = WorkFolder::Create(dir.Path(), "a");
    Par2Request request{dir.Path() + "/", "a", {{"a.0001", dir.File("a.0001")}}, 4, 2, "Partiva"};
    Par2Made made = MakePar2Files(request, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
    index = ReadFile(dir.File("a.par2"));
  }
  TempDir dir;
  std::string index;
};

constexpr char kSetId[] = "73ac7d21eb3e3fe90ca4e5963b4f8d4e";
constexpr char kFileId[] = "5c97bb049200dd2c6066d01276a98cf3";

TEST(Par2LayoutTest, IndexFileOfATinySet) {
  TinySet tiny;
  const std::string& bytes = tiny.index;
  // Main packet: magic, length 64 + 28, packet MD5, set id, type, then the
  // slice size, the file count and the one file id.
  EXPECT_EQ(bytes.substr(0, 8), std::string("PAR2\0PKT", 8));
  EXPECT_EQ(HexAt(bytes, 8, 8), "5c00000000000000");
  EXPECT_EQ(HexAt(bytes, 16, 16), "41559d1cf82760d828046291c247f39c");
  EXPECT_EQ(HexAt(bytes, 32, 16), kSetId);
  EXPECT_EQ(bytes.substr(48, 16), std::string("PAR 2.0\0Main\0\0\0\0", 16));
  EXPECT_EQ(HexAt(bytes, 64, 12),
            "0400000000000000"
            "01000000");
  EXPECT_EQ(HexAt(bytes, 76, 16), kFileId);

  // File description: id, MD5 of the file, MD5 of its first 16 KiB (the
  // same here), length 5, the name padded with zeros to 8 bytes.
  size_t at = 92;
  EXPECT_EQ(HexAt(bytes, at + 8, 8), "8000000000000000");  // 64 + 16 * 3 + 8 + 8
  EXPECT_EQ(bytes.substr(at + 48, 16), std::string("PAR 2.0\0FileDesc", 16));
  EXPECT_EQ(HexAt(bytes, at + 64, 16), kFileId);
  EXPECT_EQ(HexAt(bytes, at + 80, 16), "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(HexAt(bytes, at + 96, 16), "5d41402abc4b2a76b9719d911017c592");
  EXPECT_EQ(HexAt(bytes, at + 112, 8), "0500000000000000");
  EXPECT_EQ(bytes.substr(at + 120, 8), std::string("a.0001\0\0", 8));

  // Slice checksums: the id, then MD5 and CRC-32 of "hell" and of "o\0\0\0".
  at += 128;
  EXPECT_EQ(bytes.substr(at + 48, 16), std::string("PAR 2.0\0IFSC\0\0\0\0", 16));
  EXPECT_EQ(HexAt(bytes, at + 8, 8), "7800000000000000");  // 64 + 16 + 2 * 20
  EXPECT_EQ(HexAt(bytes, at + 64, 16), kFileId);
  EXPECT_EQ(HexAt(bytes, at + 80, 20),
            "4229d691b07b13341da53f17ab9f2416"
            "e300861c");
  EXPECT_EQ(HexAt(bytes, at + 100, 20),
            "213f3287c81d09b095334c9f3151cff8"
            "49380142");

  // Creator, padded to 8 bytes; nothing after it.
  at += 120;
  EXPECT_EQ(HexAt(bytes, at + 16, 16), "28d4c7355bbd7e1773bf479584bc8ab8");
  EXPECT_EQ(bytes.substr(at + 48, 16), std::string("PAR 2.0\0Creator\0", 16));
  EXPECT_EQ(bytes.substr(at + 64), std::string("Partiva\0", 8));
}

// Recovery slice e is the sum over input slices i of (2^n_i)^e times the
// slice, word by word: exponent 0 is the plain XOR of "hell" and "o\0\0\0",
// exponent 1 is 2 * "hell" + 4 * "o\0\0\0" (no reduction is needed).
TEST(Par2LayoutTest, RecoverySlicesOfATinySet) {
  TinySet tiny;
  const std::string first = ReadFile(tiny.dir.File("a.vol0+1.par2"));
  EXPECT_EQ(first.substr(48, 16), std::string("PAR 2.0\0RecvSlic", 16));
  EXPECT_EQ(HexAt(first, 8, 8), "4800000000000000");
  EXPECT_EQ(HexAt(first, 64, 8),
            "00000000"
            "0765"
            "6c6c");
  const std::string second = ReadFile(tiny.dir.File("a.vol1+1.par2"));
  EXPECT_EQ(HexAt(second, 16, 16), "30f29056d4a04fa5039b66de2030c62c");
  EXPECT_EQ(HexAt(second, 32, 16), kSetId);
  EXPECT_EQ(HexAt(second, 64, 8),
            "01000000"
            "6ccb"
            "d8d8");
  // Each volume holds the set's description and the creator after its slices.
  EXPECT_EQ(second.substr(72), tiny.index);
}

TEST(Par2LayoutTest, UnicodeNamePacketForANameThatIsNotAscii) {
  Par2File file;
  file.name = "\xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80";  // "été" and U+1F600
  file.id = Par2FileId({}, 0, file.name);
  const auto body = Par2UnicodeNameBody(file);
  ASSERT_TRUE(body);
  const std::string bytes(body->begin(), body->end());
  EXPECT_EQ(HexAt(bytes, 16, bytes.size() - 16), "e9007400e9003dd800de0000");
  file.name = "plain.0001";
  EXPECT_FALSE(Par2UnicodeNameBody(file));
}

TEST(Par2LayoutTest, InputSliceConstants) {
  const std::vector<uint16_t> first = {2, 4, 16, 128, 256, 2048, 8192, 16384, 4107, 32856, 17132};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(gf16::InputSliceConstant(static_cast<int>(i)), first[i]) << i;
  EXPECT_NO_THROW(gf16::InputSliceConstant(32767));
  EXPECT_THROW(gf16::InputSliceConstant(32768), std::logic_error);
}

TEST(Par2LayoutTest, VolumeNamesAsPar2ClientsGiveThem) {
  struct Case {
    int slices;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1, {"v.vol0+1.par2"}},
      {8, {"v.vol0+1.par2", "v.vol1+2.par2", "v.vol3+4.par2", "v.vol7+1.par2"}},
      {10, {"v.vol00+1.par2", "v.vol01+2.par2", "v.vol03+4.par2", "v.vol07+3.par2"}},
      {16, {"v.vol00+1.par2", "v.vol01+2.par2", "v.vol03+4.par2", "v.vol07+8.par2", "v.vol15+1.par2"}},
      {100,
       {"v.vol000+01.par2", "v.vol001+02.par2", "v.vol003+04.par2", "v.vol007+08.par2", "v.vol015+16.par2",
        "v.vol031+32.par2", "v.vol063+37.par2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const Par2Volume& volume : Par2Volumes("v", c.slices)) names.push_back(volume.name);
    EXPECT_EQ(names, c.names) << c.slices;
  }
  EXPECT_TRUE(IsPar2FileOf("v.vol063+37.par2", "v"));
  EXPECT_TRUE(IsPar2FileOf("v.par2", "v"));
  EXPECT_FALSE(IsPar2FileOf("v.vol+37.par2", "v"));
  EXPECT_FALSE(IsPar2FileOf("w.vol0+1.par2", "v"));
}

TEST(Par2LayoutTest, RecoverySliceCountIsTheShareOfTheSetRoundedUp) {
  EXPECT_EQ(Par2RecoverySliceCount(1000, 100, 10), 1);
  EXPECT_EQ(Par2RecoverySliceCount(1001, 100, 10), 2);
  EXPECT_EQ(Par2RecoverySliceCount(1, 4, 1), 1);
  EXPECT_EQ(Par2RecoverySliceCount(int64_t{2} << 30, 4 << 20, 10), 52);
}

}  // namespace
}  // namespace partiva
