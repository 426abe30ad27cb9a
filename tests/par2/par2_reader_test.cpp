// The PAR2 reader: what it makes of files this program wrote, and what it
// refuses before using a field: damaged packets, another set's packets and
// lengths out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "par2/par2_maker.h"
#include "par2/par2_output_check.h"
#include "par2/par2_reader.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

Par2Reading ReadBytes(const std::vector<uint8_t>& bytes) {
  Par2MemoryBytes source(bytes, "t.par2");
  return ReadPar2({&source});
}

bool Mentions(const Par2Reading& reading, const std::string& text) {
  return std::any_of(reading.problems.begin(), reading.problems.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// A set of two files, as its packets' bodies.
struct HandSet {
  HandSet() {
    set.slice_size = 8;
    for (const char* name : {"p.0001", "p.0002"}) {
      Par2File file;
      file.name = name;
      file.length = 12;
      file.slices.resize(2);
      file.slices[1].crc = 0x12345678;
      set.files.push_back(file);
    }
    IdentifyPar2Set(set);
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> bytes;
    for (const auto& packet : Par2CriticalPackets(set)) AppendBytes(bytes, packet);
    AppendBytes(bytes, Par2CreatorPacket(set, "hand"));
    return bytes;
  }
  Par2Set set;
};

TEST(Par2ReaderTest, ReadsTheSetItWasGiven) {
  HandSet hand;
  const Par2Reading reading = ReadBytes(hand.Bytes());
  ASSERT_TRUE(reading.set) << (reading.problems.empty() ? "" : reading.problems.front());
  EXPECT_TRUE(reading.problems.empty());
  EXPECT_EQ(reading.set->set_id, hand.set.set_id);
  ASSERT_EQ(reading.set->files.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(reading.set->files[i].name, hand.set.files[i].name);
    EXPECT_EQ(reading.set->files[i].slices, hand.set.files[i].slices);
  }
  EXPECT_EQ(reading.creator, "hand");
}

TEST(Par2ReaderTest, ADamagedPacketIsSkippedAndTheNextOneFound) {
  HandSet hand;
  std::vector<uint8_t> bytes = hand.Bytes();
  // The second file's description: after the main packet (64 + 12 + 32) and
  // the first file's description (128) and checksums (64 + 16 + 40).
  const size_t second = 108 + 128 + 120;
  bytes[second + 120] ^= 1;  // a byte of its name
  Par2Reading reading = ReadBytes(bytes);
  EXPECT_FALSE(reading.set);
  EXPECT_TRUE(Mentions(reading, "t.par2: 1 damaged packets"));
  // A second copy of the description after the damage makes the set whole.
  const auto copy =
      EncodePar2Packet(hand.set.set_id, Par2FileDescriptionType(), Par2FileDescriptionBody(hand.set.files[1]));
  bytes.insert(bytes.end(), copy.begin(), copy.end());
  reading = ReadBytes(bytes);
  EXPECT_TRUE(reading.set);
}

TEST(Par2ReaderTest, PacketsOfAnotherSetAreSetAside) {
  HandSet hand;
  HandSet other;
  other.set.files[0].name = "q.0001";
  IdentifyPar2Set(other.set);
  std::vector<uint8_t> bytes = hand.Bytes();
  // The other set's description of a file whose id the first set lists.
  Par2File impostor = hand.set.files[0];
  impostor.name = "evil";
  AppendBytes(bytes, EncodePar2Packet(other.set.set_id, Par2FileDescriptionType(), Par2FileDescriptionBody(impostor)));
  const Par2Reading reading = ReadBytes(bytes);
  ASSERT_TRUE(reading.set);
  EXPECT_EQ(reading.set->files[0].name, hand.set.files[0].name);
  EXPECT_TRUE(Mentions(reading, "t.par2: 1 packets of another set"));
}

TEST(Par2ReaderTest, LengthsOutOfRangeAreRefused) {
  HandSet hand;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* problem;
  };
  auto with_length = [&](uint64_t length) {
    std::vector<uint8_t> bytes = hand.Bytes();
    for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    return bytes;
  };
  auto main_with = [&](uint64_t slice_size, uint32_t files) {
    std::vector<uint8_t> body;
    AppendLittleEndian(body, slice_size, 8);
    AppendLittleEndian(body, files, 4);
    AppendBytes(body, hand.set.files[0].id);
    return EncodePar2Packet(hand.set.set_id, Par2MainType(), body);
  };
  Par2File too_many = hand.set.files[0];
  too_many.slices.resize(3);
  std::vector<uint8_t> wrong_count = main_with(8, 1);
  AppendBytes(wrong_count,
              EncodePar2Packet(hand.set.set_id, Par2FileDescriptionType(), Par2FileDescriptionBody(hand.set.files[0])));
  AppendBytes(wrong_count, EncodePar2Packet(hand.set.set_id, Par2SliceChecksumType(), Par2SliceChecksumBody(too_many)));
  std::vector<uint8_t> path_name = main_with(8, 1);
  Par2File climbing = hand.set.files[0];
  climbing.name = "../p.0001";
  AppendBytes(path_name,
              EncodePar2Packet(hand.set.set_id, Par2FileDescriptionType(), Par2FileDescriptionBody(climbing)));
  std::vector<uint8_t> recovery = hand.Bytes();
  std::vector<uint8_t> short_slice = {1, 0, 0, 0, 9, 9, 9, 9};  // 4 bytes of data where the slice is 8
  AppendBytes(recovery, EncodePar2Packet(hand.set.set_id, Par2RecoverySliceType(), short_slice));

  const Case cases[] = {
      {"a length below the header's", with_length(60), "damaged packets"},
      {"a length that is no multiple of 4", with_length(110), "damaged packets"},
      {"a length past the end of the file", with_length(uint64_t{1} << 62), "damaged packets"},
      {"a slice size of 0", main_with(0, 1), "slice size out of range"},
      {"a slice size that is no multiple of 4", main_with(6, 1), "slice size out of range"},
      {"more files than listed", main_with(8, 2), "fewer files than they count"},
      {"more slice checksums than the length makes", wrong_count, "3 slice checksums where its length makes 2"},
      {"a name with a folder in it", path_name, "no plain file name"},
      {"a recovery slice shorter than the slice size", recovery, "recovery slices of another length"},
  };
  for (const Case& c : cases) {
    const Par2Reading reading = ReadBytes(c.bytes);
    EXPECT_TRUE(Mentions(reading, c.problem)) << c.what;
  }
}

// A packet of no body (here a creator without text) is a packet all the
// same: nothing of it is read, and the set around it stands.
TEST(Par2ReaderTest, APacketWithoutABodyIsReadAsEmpty) {
  HandSet hand;
  std::vector<uint8_t> bytes;
  AppendBytes(bytes, EncodePar2Packet(hand.set.set_id, Par2CreatorType(), {}));
  for (const auto& packet : Par2CriticalPackets(hand.set)) AppendBytes(bytes, packet);
  const Par2Reading reading = ReadBytes(bytes);
  ASSERT_TRUE(reading.set);
  EXPECT_TRUE(reading.problems.empty());
  EXPECT_EQ(reading.creator, "");
}

TEST(Par2ReaderTest, GarbageAndEmptyInputGiveNoSet) {
  for (const std::string& text : {std::string(), std::string("PAR2\0PKT", 8), RandomBytes(5000, 3)}) {
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    EXPECT_FALSE(ReadBytes(bytes).set);
  }
}

// PAR2 files made here for two pieces, r.0001 and r.0002, in slices of 1 KiB;
// they live as long as the work folder.
struct MadeHere {
  WorkFolder work;
  Par2Made made;
};

MadeHere MakeTwoPieceFiles(const TempDir& dir, int recovery_slices) {
  WriteFile(dir.File("r.0001"), RandomBytes(10000, 1));
  WriteFile(dir.File("r.0002"), RandomBytes(3001, 2));
  WorkFolder work = WorkFolder::Create(dir.Path(), "r");
  Par2Request request{dir.Path() + "/", "r",   {{"r.0001", dir.File("r.0001")}, {"r.0002", dir.File("r.0002")}}, 1024,
                      recovery_slices,  "test"};
  Par2Made made = MakePar2Files(request, work);
  return {std::move(work), std::move(made)};
}

TEST(Par2ReaderTest, FilesMadeHereReadBackWithTheirRecoverySlices) {
  TempDir dir;
  const MadeHere here = MakeTwoPieceFiles(dir, 5);
  const Par2Made& made = here.made;
  std::vector<std::string> paths;
  for (const Par2Output& output : made.files) {
    EXPECT_EQ(Par2OutputProblem(output), "");
    paths.push_back(output.file.CurrentPath());
  }
  const Par2Reading reading = ReadPar2Files(paths);
  ASSERT_TRUE(reading.set);
  EXPECT_EQ(reading.set->set_id, made.set.set_id);
  ASSERT_EQ(reading.recovery.size(), 5u);
  for (uint32_t e = 0; e < 5; ++e) EXPECT_EQ(reading.recovery[e].exponent, e);
}

// The read-back names a written file that changed after it was written: a
// byte of a recovery slice, of a header, one byte more or one less.
TEST(Par2ReaderTest, AWrittenFileThatChangedFailsItsReadBack) {
  struct Change {
    const char* what;
    void (*apply)(std::string& bytes);
  };
  const Change changes[] = {
      {"a recovery slice's byte", [](std::string& bytes) { bytes[100] ^= 1; }},
      {"a header's byte", [](std::string& bytes) { bytes[10] ^= 1; }},
      {"a byte more", [](std::string& bytes) { bytes += 'x'; }},
      {"a byte less", [](std::string& bytes) { bytes.pop_back(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir dir;
    const MadeHere here = MakeTwoPieceFiles(dir, 3);
    const Par2Made& made = here.made;
    ASSERT_EQ(Par2OutputsProblem(made.files), "");
    const Par2Output& volume = made.files.back();
    std::string bytes = ReadFile(volume.file.CurrentPath());
    change.apply(bytes);
    WriteFile(volume.file.CurrentPath(), bytes);
    const std::string problem = Par2OutputsProblem(made.files);
    EXPECT_NE(problem.find("'" + volume.file.FinalPath() + "' did not read back as written"), std::string::npos)
        << problem;
    EXPECT_EQ(Par2OutputProblem(made.files.front()), "");
  }
}

}  // namespace
}  // namespace partiva
