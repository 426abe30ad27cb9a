// A tiny split with recovery pieces, damage that the fuzzer chooses, and a
// repair. The repair must give back the pieces as the split wrote them, or
// say that it could not and leave every file as it found it; and it must
// succeed whenever no more pieces are bad than the set has recovery pieces,
// its listings are whole and one recovery piece is (its header says how).
//
// The input: two bytes for the original's size (1 to 6000 bytes), one for
// the number of data pieces (1 to 6), one for the recovery pieces (1 to 3)
// and the file the repair is given (manifest, SFV, first piece or first
// recovery piece); then up to eight damages of four bytes each: what (flip
// bits of a byte, cut the file short, remove it, add a byte), to which file
// of the set (by its place in the sorted names) and where.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz_target.h"
#include "repair/repair_set.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/temp_dir.h"

namespace {

using partiva::testkit::TempDir;

constexpr size_t kLayoutBytes = 4;
constexpr size_t kDamageBytes = 4;
constexpr size_t kMostDamages = 8;

struct Layout {
  int64_t original_size = 0;
  int64_t piece_size = 0;
  int32_t recovery = 0;
  int entry = 0;  // 0 manifest, 1 SFV, 2 first piece, 3 first recovery piece
};

Layout ReadLayout(const uint8_t* data) {
  Layout layout;
  layout.original_size = 1 + (data[0] | data[1] << 8) % 6000;
  const int64_t pieces = 1 + data[2] % 6;
  layout.piece_size = (layout.original_size + pieces - 1) / pieces;
  layout.recovery = 1 + data[3] % 3;
  layout.entry = data[3] / 3 % 4;
  return layout;
}

// Every file of a folder by name, with its bytes; a folder as "<folder>".
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const std::string& folder) {
  Snapshot files;
  for (const std::string& name : partiva::testkit::FileNames(folder)) {
    struct stat info {};
    const std::string path = folder + "/" + name;
    ::lstat(path.c_str(), &info);
    files[name] = S_ISREG(info.st_mode) ? partiva::testkit::ReadFile(path) : "<folder>";
  }
  return files;
}

bool IsListing(const std::string& name) { return name.ends_with(".info") || name.ends_with(".sfv"); }

void Damage(const std::string& folder, const Snapshot& pristine, const uint8_t* op) {
  auto file = pristine.begin();
  std::advance(file, op[1] % pristine.size());
  const std::string path = folder + "/" + file->first;
  if (::access(path.c_str(), F_OK) != 0) return;
  std::string bytes = partiva::testkit::ReadFile(path);
  const size_t at = static_cast<size_t>(op[2] | op[3] << 8);
  switch (op[0] & 3) {
    case 0:
      if (!bytes.empty()) bytes[at % bytes.size()] ^= static_cast<char>((op[0] >> 2) + 1);
      break;
    case 1:
      bytes.resize(at % (bytes.size() + 1));
      break;
    case 2:
      ::unlink(path.c_str());
      return;
    default:
      bytes += static_cast<char>(at);
  }
  partiva::testkit::WriteFile(path, bytes);
}

std::string EntryName(int entry) {
  static const char* const kNames[] = {"orig.bin.info", "orig.bin.sfv", "orig.bin.0001", "orig.bin.rec01"};
  return kNames[entry];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  partiva::fuzz::PreferMemoryTempFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kLayoutBytes) return 0;
  const Layout layout = ReadLayout(data);
  TempDir dir;
  const std::string set = dir.File("set");
  ::mkdir(set.c_str(), 0755);
  partiva::testkit::WriteFile(dir.File("orig.bin"),
                              partiva::testkit::RandomBytes(static_cast<size_t>(layout.original_size), 11));
  partiva::SplitSettings split;
  split.source = dir.File("orig.bin");
  split.target = set;
  split.split_size = layout.piece_size;
  split.write_sfv = true;
  split.recovery_pieces = layout.recovery;
  partiva::testkit::RecordingHost split_host;
  partiva::CancelFlag cancelled{false};
  FUZZ_CHECK(partiva::SplitFile(split, split_host, cancelled).Succeeded());

  const Snapshot pristine = Take(set);
  const size_t damages = std::min((size - kLayoutBytes) / kDamageBytes, kMostDamages);
  for (size_t i = 0; i < damages; ++i) Damage(set, pristine, data + kLayoutBytes + i * kDamageBytes);
  const Snapshot damaged = Take(set);
  int bad_pieces = 0;
  bool listings_whole = true;
  bool a_recovery_piece_whole = false;  // without one no header says how to rebuild
  for (const auto& [name, bytes] : pristine) {
    const auto now = damaged.find(name);
    const bool changed = now == damaged.end() || now->second != bytes;
    if (IsListing(name)) {
      listings_whole = listings_whole && !changed;
    } else {
      bad_pieces += changed;
      a_recovery_piece_whole = a_recovery_piece_whole || (!changed && name.find(".rec") != std::string::npos);
    }
  }

  partiva::testkit::RecordingHost repair_host;
  const partiva::RunOutcome outcome = partiva::RepairSet({set + "/" + EntryName(layout.entry)}, repair_host, cancelled);
  const Snapshot repaired = Take(set);
  if (outcome.Succeeded()) {
    for (const auto& [name, bytes] : pristine) {
      FUZZ_CHECK(IsListing(name) || (repaired.count(name) && repaired.at(name) == bytes));
    }
    for (const auto& [name, bytes] : repaired) FUZZ_CHECK(pristine.count(name) || damaged.count(name));
  } else {
    FUZZ_CHECK(repaired == damaged);
  }
  const std::string entry = EntryName(layout.entry);
  const bool entry_whole = damaged.count(entry) && damaged.at(entry) == pristine.at(entry);
  if (listings_whole && entry_whole && a_recovery_piece_whole && bad_pieces <= layout.recovery) {
    FUZZ_CHECK(outcome.Succeeded());
  }
  return 0;
}
