/*
 * Checks the text formats of the SFV list and the split manifest by sending them in a circle: the
 * writers produce a text, the parsers read it back, and the fields must come out unchanged. The
 * same good texts are then damaged in one place at a time, and each damage must raise a
 * ListingError whose message names the cause. A last test goes through real files, where a file
 * that cannot be opened has to be told apart from one with unusable content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "set/listing_text.h"
#include "set/manifest_reader.h"
#include "set/sfv_file.h"
#include "split/split_manifest.h"
#include "support/file_error.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

TEST(SfvFile, WritesWhatItReads) {
  std::vector<SfvEntry> entries = {{"doc.bin.0001", 0xCBF43926}, {"name with spaces.0002", 0x0000ABCD}};
  std::string text = SfvText(entries);
  EXPECT_TRUE(text.starts_with("; Partiva")) << text;
  // The pattern starts with a line break, so the first entry must stand on its own line below the
  // header. The CRC is padded to eight upper-case digits: 0x0000ABCD is written as 0000ABCD.
  EXPECT_NE(text.find("\r\ndoc.bin.0001 CBF43926\r\nname with spaces.0002 0000ABCD\r\n"), std::string::npos) << text;
  std::vector<SfvEntry> read = ParseSfv(text, "x.sfv");
  // ASSERT ends the test here on a wrong count, because the next lines index read[1].
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].name, "name with spaces.0002");
  EXPECT_EQ(read[1].crc, 0x0000ABCDu);
  // LF line ends, lower-case digits, comments and blank lines read alike.
  read = ParseSfv("; comment\n\ndoc.bin.0001 cbf43926\n", "x.sfv");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].crc, 0xCBF43926u);
}

// A line needs both a name and exactly eight hex digits, so seven digits, a lone name and a lone
// CRC-32 are all refused, and the message counts lines from 1.
TEST(SfvFile, RefusesWhatIsNoSfv) {
  const struct {
    std::string text;
    std::string message_part;
  } cases[] = {
      {"", "lists no files"},
      {"; only a comment\r\n", "lists no files"},
      {"a.0001 CBF4392\r\n", "line 1 is not a name and a CRC-32"},
      {"a.0001 CBF43926\r\na.0002\r\n", "line 2"},
      {"a.0001 XBF43926\r\n", "line 1"},
      {"CBF43926\r\n", "line 1"},
      {"a.0001 CBF43926\r\na.0001 00000000\r\n", "lists 'a.0001' twice"},
      {std::string(5000, 'z') + "\n", "zzz...'"},  // a long line is cut in the message
  };
  for (const auto& c : cases) {
    try {
      ParseSfv(c.text, "x.sfv");
      // Reached only when the parser accepts the text. An exception of another type passes the
      // handler and fails the test as well.
      ADD_FAILURE() << c.text;
    } catch (const ListingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("'x.sfv'"), std::string::npos) << error.what();
    }
  }
}

// 2500 bytes at 1000 a piece make three pieces, the last of 500 bytes; the broken manifests below
// rely on these figures.
SplitManifest SampleManifest() {
  return {"/data/doc.bin", 2500, 1000, 0x12345678, 0x12345678, {"/data/doc.bin.0001", "/data/doc.bin.0002", "/data/doc.bin.0003"}};
}

TEST(ManifestReader, ReadsWhatTheSplitWrites) {
  std::string text = ManifestText(SampleManifest());
  for (const std::string& variant : {text, [&] {
         std::string lf;
         for (char c : text) if (c != '\r') lf += c;
         return lf;
       }()}) {
    ManifestListing listing = ParseManifest(variant, "doc.bin.info");
    EXPECT_EQ(listing.original_file, "/data/doc.bin");
    EXPECT_EQ(listing.original_size, 2500);
    EXPECT_EQ(listing.split_size, 1000);
    EXPECT_EQ(listing.source_crc, 0x12345678u);
    EXPECT_EQ(listing.pieces, SampleManifest().pieces);
    EXPECT_EQ(listing.ExpectedPieceSize(0), 1000);
    // The index counts from 0, so this is the third piece: 2500 - 2 * 1000 = 500.
    EXPECT_EQ(listing.ExpectedPieceSize(2), 500);
  }
  // A source of 0 bytes has no pieces, so here an empty file list is valid.
  SplitManifest empty{"e", 0, 1024, 0, 0, {}};
  EXPECT_TRUE(ParseManifest(ManifestText(empty), "e.info").pieces.empty());
}

TEST(ManifestReader, RefusesBrokenManifests) {
  const std::string good = ManifestText(SampleManifest());
  // Cuts from the start of the given text through its CRLF, which the + 2 covers. A text that does
  // not occur makes erase throw, so a case cannot silently test the undamaged manifest.
  auto without = [&](const std::string& line) {
    std::string text = good;
    size_t at = text.find(line);
    return text.erase(at, text.find("\r\n", at) + 2 - at);
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    return text.replace(text.find(from), from.size(), to);
  };
  const struct {
    std::string what, text, message_part;
  } cases[] = {
      {"cut short", good.substr(0, good.find("File List:") - 5), "no \"File List:\" line"},
      {"a piece lost at the end", good.substr(0, good.rfind("/data")), "lists 2 pieces, but 2500 bytes"},
      {"no source crc", without("Source CRC32:"), "no \"Source CRC32\" figure"},
      {"short crc", replaced("Source CRC32: 12345678", "Source CRC32: 1234"), "eight-digit CRC-32"},
      {"size in words", replaced("Original Size: 2500 bytes", "Original Size: many bytes"), "no byte count"},
      {"negative size", replaced("Original Size: 2500", "Original Size: -2500"), "no byte count"},
      {"huge size", replaced("Original Size: 2500", "Original Size: 99999999999999999999"), "no byte count"},
      {"zero piece size", replaced("Split Size: 1000", "Split Size: 0"), "piece size of 0"},
      {"figure twice", replaced("Split Size: 1000 bytes", "Split Size: 1000 bytes\r\nSplit Size: 1000 bytes"),
       "more than one \"Split Size\""},
      {"an SFV", "doc.bin.0001 CBF43926\r\n", "no \"File List:\" line"},
  };
  for (const auto& c : cases) {
    try {
      ParseManifest(c.text, "doc.bin.info");
      ADD_FAILURE() << c.what;
    } catch (const ListingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST(ListingText, RefusesBinaryAndMissingFiles) {
  testkit::TempDir dir;
  // The length is passed because the text holds a NUL, where a plain C string would end: 12
  // characters up to the line break and 3 bytes after it.
  testkit::WriteFile(dir.File("bin.info"), std::string("File List:\r\n\0\x01\x02", 15));
  EXPECT_THROW(ReadManifest(dir.File("bin.info")), ListingError);
  EXPECT_THROW(ReadSfv(dir.File("none.sfv")), FileError);
  EXPECT_EQ(ListedFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(ListedFileName("doc.0001"), "doc.0001");
}

}  // namespace
}  // namespace partiva
