// Partiva's PAR2 judgement against Debian's par2 on the same damage: for
// each case, whether the set is damaged and whether its PAR2 files can
// rebuild it is what par2 verify's exit status says (0 all good, 1
// repairable, 2 not), on PAR2 files made here and on files par2 create made
// with other slice sizes. Skipped, with a message, where par2 is absent.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "par2/par2_listing.h"
#include "par2/par2_maker.h"
#include "par2/par2_output_check.h"
#include "par2/par2_set_check.h"
#include "par2/par2_trust.h"
#include "set/piece_set.h"
#include "support/crc32.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

namespace fs = std::filesystem;
using testkit::RandomBytes;
using testkit::ReadFile;
using testkit::TempDir;
using testkit::WriteFile;

constexpr char kPar2[] = "/usr/bin/par2";
constexpr char kStem[] = "t.bin";
const std::vector<size_t> kSizes = {10000, 10000, 10000, 10000, 10000, 10000, 7300};

std::string Piece(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s.%04d", kStem, number);
  return name;
}

// Who makes the PAR2 files, over which pieces, with what slices.
struct Maker {
  const char* what;
  bool here;
  int64_t slice_size;
  int recovery;
};

const Maker kMakers[] = {
    {"made here", true, 1000, 24},
    {"par2 create, slices of 1600 bytes", false, 1600, 16},
    {"par2 create, slices of 4096 bytes", false, 4096, 6},
};

class Folder {
 public:
  Folder(const Maker& maker, int covered) {
    std::string sfv;
    for (size_t i = 0; i < kSizes.size(); ++i) {
      const std::string data = RandomBytes(kSizes[i], static_cast<uint32_t>(i + 11));
      WriteFile(Path(Piece(static_cast<int>(i + 1))), data);
      char line[64];
      std::snprintf(line, sizeof line, "%s %08X\n", Piece(static_cast<int>(i + 1)).c_str(),
                    CrcOfBlock(data.data(), data.size()));
      sfv += line;
    }
    WriteFile(Path(std::string(kStem) + ".sfv"), sfv);
    if (maker.here) {
      MakeHere(maker, covered);
    } else {
      std::vector<std::string> args = {"create",
                                       "-q",
                                       "-q",
                                       "-s" + std::to_string(maker.slice_size),
                                       "-c" + std::to_string(maker.recovery),
                                       "-n3",
                                       Path(std::string(kStem) + ".par2")};
      for (int i = 1; i <= covered; ++i) args.push_back(Path(Piece(i)));
      EXPECT_EQ(testkit::RunProgram(kPar2, args).exit_status, 0);
    }
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Folder_() const { return dir_.Path() + "/"; }
  std::vector<std::string> Volumes() const {
    std::vector<std::string> volumes;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.find(".vol") != std::string::npos) volumes.push_back(entry.path().string());
    }
    std::sort(volumes.begin(), volumes.end());
    return volumes;
  }

 private:
  void MakeHere(const Maker& maker, int covered) {
    Par2Request request{Folder_(), kStem, {}, maker.slice_size, maker.recovery, "Partiva test"};
    for (int i = 1; i <= covered; ++i) request.inputs.push_back({Piece(i), Path(Piece(i))});
    WorkFolder work = WorkFolder::Create(dir_.Path(), kStem);
    Par2Made made = MakePar2Files(request, work);
    for (Par2Output& output : made.files) output.file.Commit(ReplacementFile::Flush::Later);
  }
  TempDir dir_;
};

void Edit(const std::string& path, const std::function<void(std::string&)>& change) {
  std::string bytes = ReadFile(path);
  change(bytes);
  WriteFile(path, bytes);
}

void EachOf(const Folder& f, std::vector<int> pieces, const std::function<void(std::string&)>& change) {
  for (int piece : pieces) Edit(f.Path(Piece(piece)), change);
}

struct DamageCase {
  const char* what;
  std::function<void(const Folder&)> damage;
  int covered = 7;  // pieces the PAR2 files describe
};

// clang-format off
const DamageCase kCases[] = {
    {"nothing", [](const Folder&) {}},
    {"flip", [](const Folder& f) { EachOf(f, {3}, [](std::string& b) { b[5000] ^= 1; }); }},
    {"delete", [](const Folder& f) { fs::remove(f.Path(Piece(7))); }},
    {"truncate", [](const Folder& f) { EachOf(f, {2, 3, 4}, [](std::string& b) { b.resize(b.size() - 1000); }); }},
    {"append", [](const Folder& f) { EachOf(f, {2, 3, 4}, [](std::string& b) { b += "eleven byte"; }); }},
    {"insert", [](const Folder& f) { EachOf(f, {2, 3, 4}, [](std::string& b) { b.insert(100, "8 bytes!"); }); }},
    // With slices of 4096 bytes, beyond the share only as par2 counts: the
    // last, shorter slice shifted behind a damaged one is lost to it.
    {"insert before the last slice",
     [](const Folder& f) { EachOf(f, {2, 3, 4, 5}, [](std::string& b) { b.insert(5000, "8 bytes!"); }); }},
    {"swap",
     [](const Folder& f) {
       fs::rename(f.Path(Piece(3)), f.Path("x"));
       fs::rename(f.Path(Piece(4)), f.Path(Piece(3)));
       fs::rename(f.Path("x"), f.Path(Piece(4)));
     }},
    {"rename", [](const Folder& f) { fs::rename(f.Path(Piece(3)), f.Path(Piece(9))); }},
    {"index deleted",
     [](const Folder& f) {
       fs::remove(f.Path(std::string(kStem) + ".par2"));
       EachOf(f, {3}, [](std::string& b) { b[42] ^= 1; });
     }},
    {"one volume damaged",
     [](const Folder& f) {
       Edit(f.Volumes().back(), [](std::string& b) { b[b.size() / 2] ^= 1; });
       EachOf(f, {3}, [](std::string& b) { b[42] ^= 1; });
     }},
    {"partial coverage",
     [](const Folder& f) {
       EachOf(f, {3}, [](std::string& b) { b[42] ^= 1; });
       fs::remove(f.Path(Piece(7)));
     },
     5},
    {"beyond the share",
     [](const Folder& f) {
       for (int piece : {1, 2, 3, 4, 5}) fs::remove(f.Path(Piece(piece)));
     }},
};
// clang-format on

// 0 all good, 1 repairable, 2 not: as par2 verify says it.
int PartivaVerdict(const Folder& f) {
  PieceSet set = ResolvePieceSet(f.Folder_(), kStem);
  ListByPar2(set);
  std::optional<Par2SetCheck> check = CheckSetAgainstPar2(f.Folder_(), kStem);
  if (!check) return -1;
  WeighPar2Check(*check, set, {});
  if (!check->usable) return -1;
  if (check->findings.empty() && check->uncovered.empty()) return 0;
  return check->Repairable() ? 1 : 2;
}

int Par2Verdict(const Folder& f) {
  std::string target = f.Path(std::string(kStem) + ".par2");
  if (!fs::exists(target)) target = f.Volumes().front();
  return testkit::RunProgram(kPar2, {"verify", "-q", "-q", "--", target}).exit_status;
}

TEST(Par2VerdictAgreementTest, PartivaJudgesEveryDamageAsPar2Does) {
  if (access(kPar2, X_OK) != 0) GTEST_SKIP() << "Debian's par2 is not installed (scripts/setup installs it)";
  for (const Maker& maker : kMakers) {
    for (const DamageCase& c : kCases) {
      SCOPED_TRACE(std::string(maker.what) + ": " + c.what);
      Folder folder(maker, c.covered);
      c.damage(folder);
      const int theirs = Par2Verdict(folder);
      // par2 judges only the pieces its files describe: a missing piece
      // beyond them stays missing after its repair, which Partiva says.
      const int expected = c.covered < 7 && theirs == 1 ? 2 : theirs;
      EXPECT_EQ(PartivaVerdict(folder), expected) << "par2 verify: " << theirs;
    }
  }
}

}  // namespace
}  // namespace partiva
