#include <gtest/gtest.h>

#include "support/file_error.h"
#include "support/file_faults.h"
#include "support/raw_file.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::TempDir;

class RawFileTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearFileFaults(); }
  TempDir dir;
};

TEST_F(RawFileTest, WritesReadsAndMeasures) {
  RawFile out = RawFile::Create(dir.File("f"));
  EXPECT_EQ(out.Write("hello world", 11), 11);
  EXPECT_EQ(out.Length(), 11);
  out.Close();
  RawFile in = RawFile::OpenForReading(dir.File("f"));
  char buffer[32];
  EXPECT_EQ(in.Read(buffer, 5), 5);
  EXPECT_EQ(in.Read(buffer, 32), 6);  // short only at the end
  EXPECT_EQ(in.Read(buffer, 32), 0);
  in.Close();
  // Create replaces the old contents.
  RawFile again = RawFile::Create(dir.File("f"));
  again.Close();
  EXPECT_EQ(testkit::ReadFile(dir.File("f")), "");
}

TEST_F(RawFileTest, ErrorsNameTheFileAndTheReason) {
  try {
    RawFile::OpenForReading(dir.File("missing"));
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot open '" + dir.File("missing") + "': No such file or directory");
  }
  EXPECT_THROW(RawFile::OpenForReading(dir.Path()), FileError);  // a folder is no file
  EXPECT_THROW(RawFile::Create(dir.File("no/such/folder")), FileError);
}

TEST_F(RawFileTest, InjectedFaultsActAtTheChosenCall) {
  testkit::WriteFile(dir.File("f"), std::string(100, 'x'));
  InjectFileFault({.op = FileOp::Read, .on_call = 2, .path_suffix = "/f", .error = EIO});
  RawFile in = RawFile::OpenForReading(dir.File("f"));
  char buffer[10];
  EXPECT_EQ(in.Read(buffer, 10), 10);
  try {
    in.Read(buffer, 10);
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "error reading '" + dir.File("f") + "': Input/output error");
  }
  EXPECT_EQ(in.Read(buffer, 10), 10);  // only the second call fails

  InjectFileFault({.op = FileOp::Write, .on_call = 1, .path_suffix = "/g", .error = 0, .keep_bytes = 3});
  RawFile out = RawFile::Create(dir.File("g"));
  EXPECT_EQ(out.Write("abcdef", 6), 3);  // a short write, not an error
  InjectFileFault({.op = FileOp::Close, .path_suffix = "/g", .error = EIO});
  EXPECT_THROW(out.Close(), FileError);
  EXPECT_FALSE(out.IsOpen());
}

TEST_F(RawFileTest, HooksRunJustBeforeTheChosenCall) {
  testkit::WriteFile(dir.File("f"), "0123456789");
  std::string seen;
  // The action changes the file under the reader: the read that follows sees it.
  InjectFileHook({.op = FileOp::Read, .on_call = 2, .path_suffix = "/f", .action = [&] {
                    seen += "hook;";
                    testkit::WriteFile(dir.File("f"), "abcdefghij");
                  }});
  RawFile in = RawFile::OpenForReading(dir.File("f"));
  char buffer[4] = {};
  EXPECT_EQ(in.Read(buffer, 2), 2);
  EXPECT_EQ(seen, "");
  EXPECT_EQ(in.Read(buffer, 2), 2);
  EXPECT_EQ(seen, "hook;");
  EXPECT_EQ(std::string(buffer, 2), "cd");
  in.Read(buffer, 2);
  EXPECT_EQ(seen, "hook;");  // once, unless sticky

  // A hook and a fault on the same call: the action runs, then the call fails.
  InjectFileHook({.op = FileOp::Create, .path_suffix = "/g", .action = [&] { seen += "create;"; }});
  InjectFileFault({.op = FileOp::Create, .path_suffix = "/g", .error = ENOSPC});
  EXPECT_THROW(RawFile::Create(dir.File("g")), FileError);
  EXPECT_EQ(seen, "hook;create;");
}

}  // namespace
}  // namespace partiva
