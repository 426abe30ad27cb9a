// Repair from PAR2 files against Debian's par2 on the same damage: PAR2 files
// that par2 create made with each of its layout options, and Partiva's own,
// over a split's pieces. Where par2 repair restores the set, Partiva restores
// it byte for byte, and then both par2 verify and Partiva's verify pass;
// where par2 calls it unrepairable, so does Partiva, and it changes nothing.
// Skipped, with a message, where par2 is absent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::ReadFile;
using testkit::RunProgram;
using testkit::TempDir;
using testkit::WriteFile;

constexpr char kPar2[] = "/usr/bin/par2";
constexpr int64_t kPiece = 100 * 1024;
constexpr int kPieces = 7;  // the last one short
const std::string& Data() {
  static const std::string data = testkit::RandomBytes(6 * kPiece + 5003, 21);
  return data;
}

std::string Piece(int number) { return "d.bin.000" + std::to_string(number); }

// Who makes the PAR2 files over the pieces: Partiva (no arguments), or
// par2 create with these options.
struct Maker {
  const char* what;
  std::vector<std::string> options;
};

const Maker kMakers[] = {
    {"Partiva", {}},
    {"par2 create -s", {"-s8192", "-r25"}},
    {"par2 create -b", {"-b300", "-r25"}},
    {"par2 create -r", {"-r20"}},
    {"par2 create -n", {"-r25", "-n3"}},
    {"par2 create -u", {"-r25", "-u"}},
    {"par2 create -l", {"-r25", "-l"}},
};

struct Damage {
  const char* what;
  std::function<void(const std::string& folder)> apply;
  bool within = true;  // of every maker's recovery share
};

void Flip(const std::string& path, size_t at) {
  std::string bytes = ReadFile(path);
  bytes[at] ^= 0x40;
  WriteFile(path, bytes);
}

const Damage kDamages[] = {
    {"a missing piece", [](const std::string& f) { fs::remove(f + Piece(3)); }},
    {"flipped bytes in two pieces",
     [](const std::string& f) {
       Flip(f + Piece(1), 7);
       Flip(f + Piece(6), 4000);
     }},
    {"a truncated piece", [](const std::string& f) { fs::resize_file(f + Piece(2), 30000); }},
    {"the short last piece missing", [](const std::string& f) { fs::remove(f + Piece(7)); }},
    {"three missing pieces, beyond the share",
     [](const std::string& f) {
       for (int n : {1, 3, 5}) fs::remove(f + Piece(n));
     },
     false},
    // Every 256 bytes: no slice of the two pieces is left whole, whatever the slice size.
    {"two pieces flipped in every stretch, beyond the share",
     [](const std::string& f) {
       for (int n : {2, 4}) {
         for (size_t at = 0; at < kPiece; at += 256) Flip(f + Piece(n), at);
       }
     },
     false},
};

using Snapshot = std::map<std::string, std::tuple<ino_t, int64_t, int64_t>>;
Snapshot Snap(const std::string& folder) {
  Snapshot snap;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    snap[entry.path().filename().string()] = {info.st_ino, info.st_size,
                                              info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec};
  }
  return snap;
}

// A split of the data with its PAR2 files, twice: one folder for par2
// repair, one for Partiva's.
class Folders {
 public:
  explicit Folders(const Maker& maker) {
    for (const char* side : {"par2", "partiva"}) {
      const std::string folder = dir_.File(side) + "/";
      fs::create_directories(folder);
      WriteFile(folder + "d.bin", Data());
      EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"split", folder + "d.bin", "--size", "100K", "--sfv"}).exit_status, 0);
      fs::remove(folder + "d.bin");
    }
    const std::string first = Folder("par2");
    if (maker.options.empty()) {
      EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"par2", first + "d.bin.info", "--share", "25"}).exit_status, 0);
    } else {
      // One thread: on a loaded machine par2's spinning threads cost seconds.
      std::vector<std::string> args = {"create", "-q", "-q", "-t1"};
      args.insert(args.end(), maker.options.begin(), maker.options.end());
      args.push_back(first + "d.bin.par2");
      for (int n = 1; n <= kPieces; ++n) args.push_back(first + Piece(n));
      EXPECT_EQ(RunProgram(kPar2, args).exit_status, 0);
    }
    for (const auto& entry : fs::directory_iterator(first)) {
      if (entry.path().extension() == ".par2") {
        fs::copy_file(entry.path(), Folder("partiva") + entry.path().filename().string());
      }
    }
  }
  std::string Folder(const char* side) const { return dir_.File(side) + "/"; }

 private:
  TempDir dir_;
};

TEST(CliPar2RepairSlowTest, RestoresWhatPar2RestoresAndRefusesWhatItRefuses) {
  if (::access(kPar2, X_OK) != 0) GTEST_SKIP() << kPar2 << " is not installed";
  for (const Maker& maker : kMakers) {
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(std::string(maker.what) + ", " + damage.what);
      Folders folders(maker);
      const std::string theirs = folders.Folder("par2");
      const std::string ours = folders.Folder("partiva");
      damage.apply(theirs);
      damage.apply(ours);
      const Snapshot before = Snap(ours);
      const bool par2_repairs =
          RunProgram(kPar2, {"repair", "-q", "-q", "-t1", theirs + "d.bin.par2"}).exit_status == 0;
      EXPECT_EQ(par2_repairs, damage.within);
      auto repair = RunProgram(PARTIVA_CLI_PATH, {"repair", ours + "d.bin.par2"});
      if (!par2_repairs) {
        EXPECT_EQ(repair.exit_status, 1) << repair.out;
        EXPECT_NE(repair.out.find(": not repairable: "), std::string::npos) << repair.out;
        EXPECT_EQ(Snap(ours), before);
        continue;
      }
      ASSERT_EQ(repair.exit_status, 0) << repair.out << repair.err;
      std::string joined;
      for (int n = 1; n <= kPieces; ++n) joined += ReadFile(ours + Piece(n));
      EXPECT_TRUE(joined == Data()) << "the pieces are not the split's";
      EXPECT_EQ(RunProgram(kPar2, {"verify", "-q", "-q", "-t1", ours + "d.bin.par2"}).exit_status, 0);
      EXPECT_EQ(RunProgram(PARTIVA_CLI_PATH, {"verify", ours + "d.bin.info"}).exit_status, 0);
    }
  }
}

}  // namespace
}  // namespace partiva
