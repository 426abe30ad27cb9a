// The slice scan against Debian's par2 on files that par2 create made, with
// slice sizes that cut the pieces anywhere: for pieces cut short, lengthened,
// shifted, swapped and copied to a stray file, the scan finds every slice
// that par2 verify finds, and beyond them only files' last, shorter slices
// (skipped without par2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "par2/par2_reader.h"
#include "par2/par2_slice_scan.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::WriteFile;

const std::vector<std::string> kPieces = {"b.0001", "b.0002", "b.0003", "b.0004"};

// par2 verify's "You have 31 out of 33 data blocks available."; all of them
// when it found every file correct and says no more.
int64_t Par2Found(const std::string& output, int64_t all) {
  std::smatch match;
  if (std::regex_search(output, match, std::regex("You have (\\d+) out of (\\d+) data blocks available"))) {
    return std::stoll(match[1].str());
  }
  return output.find("All files are correct") != std::string::npos ? all : -1;
}

int64_t ShortSlices(const Par2Set& set) {
  return std::count_if(set.files.begin(), set.files.end(),
                       [&set](const Par2File& file) { return file.length % set.slice_size != 0; });
}

struct Change {
  const char* what;
  std::function<void(const testkit::TempDir&)> make;
  std::vector<std::string> strays;
};

std::string Insert(std::string bytes, size_t at, const std::string& more) { return bytes.insert(at, more); }

void Rewrite(const testkit::TempDir& dir, const std::string& name,
             const std::function<std::string(const std::string&)>& change) {
  WriteFile(dir.File(name), change(ReadFile(dir.File(name))));
}

TEST(Par2SliceScanAgreementTest, FindsEverySliceThatPar2FindsInFilesThatPar2Made) {
  if (access("/usr/bin/par2", X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";
  const std::vector<Change> changes = {
      {"intact", [](const testkit::TempDir&) {}, {}},
      {"cut short by 1,000 bytes",
       [](const testkit::TempDir& d) {
         for (const char* n : {"b.0001", "b.0002", "b.0004"}) {
           Rewrite(d, n, [](const std::string& b) { return b.substr(0, b.size() - 1000); });
         }
       },
       {}},
      {"11 bytes appended",
       [](const testkit::TempDir& d) {
         for (const std::string& n : kPieces) Rewrite(d, n, [](const std::string& b) { return b + "0123456789A"; });
       },
       {}},
      {"8 bytes inserted",
       [](const testkit::TempDir& d) {
         for (const std::string& n : kPieces)
           Rewrite(d, n, [](const std::string& b) { return Insert(b, b.size() / 3, "01234567"); });
       },
       {}},
      {"swapped in pairs",
       [](const testkit::TempDir& d) {
         const std::string first = ReadFile(d.File("b.0001")), third = ReadFile(d.File("b.0003"));
         WriteFile(d.File("b.0001"), ReadFile(d.File("b.0002")));
         WriteFile(d.File("b.0002"), first);
         WriteFile(d.File("b.0003"), ReadFile(d.File("b.0004")));
         WriteFile(d.File("b.0004"), third);
       },
       {}},
      {"deleted, a stray copy beside it",
       [](const testkit::TempDir& d) {
         std::filesystem::rename(d.File("b.0002"), d.File("b.0002.bak"));
         std::filesystem::remove(d.File("b.0004"));
       },
       {"b.0002.bak"}},
  };
  for (int slice_size : {768, 4000}) {
    for (const Change& change : changes) {
      testkit::TempDir dir;
      for (size_t i = 0; i < kPieces.size(); ++i) {
        WriteFile(dir.File(kPieces[i]), RandomBytes(i == 3 ? 2345 : 10000, static_cast<uint32_t>(40 + i)));
      }
      std::vector<std::string> args = {"create",          "-q", "-q", "-s" + std::to_string(slice_size), "-r30",
                                       dir.File("b.par2")};
      for (const std::string& name : kPieces) args.push_back(dir.File(name));
      ASSERT_EQ(testkit::RunProgram("/usr/bin/par2", args).exit_status, 0);
      change.make(dir);

      std::vector<std::string> par2_files;
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().extension() == ".par2") par2_files.push_back(entry.path().string());
      }
      std::sort(par2_files.begin(), par2_files.end());
      const Par2Reading reading = ReadPar2Files(par2_files);
      ASSERT_TRUE(reading.set);
      std::vector<Par2ScanFile> files;
      for (size_t f = 0; f < reading.set->files.size(); ++f) {
        files.push_back({dir.File(reading.set->files[f].name), f});
      }
      std::vector<std::string> verify_args = {"verify", dir.File("b.par2")};
      for (const std::string& stray : change.strays) {
        files.push_back({dir.File(stray), std::nullopt});
        verify_args.push_back(dir.File(stray));
      }
      const std::optional<Par2SliceScan> scan = ScanForPar2Slices(*reading.set, files);
      ASSERT_TRUE(scan);
      const int64_t all = reading.set->SliceCount();
      const testkit::ProgramResult verify = testkit::RunProgram("/usr/bin/par2", verify_args);
      const int64_t ours = all - scan->SlicesNotFound(), theirs = Par2Found(verify.out, all);
      // par2 misses a file's last, shorter slice where its data lies at its
      // own place with other bytes after it: the scan counts those too.
      EXPECT_GE(ours, theirs) << change.what << ", slices of " << slice_size << "\n" << verify.out;
      EXPECT_LE(ours, theirs + ShortSlices(*reading.set)) << change.what << ", slices of " << slice_size;
    }
  }
}

}  // namespace
}  // namespace partiva
