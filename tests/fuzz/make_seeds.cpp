// Writes the fuzz targets' seed corpora: listings, recovery pieces and PAR2
// files as the program itself writes them (through the test kit's split
// folders and a split of its own), the
// numbers and sizes the command line and the pages take, and a few damages
// of a small set. Run by the target fuzz_seeds, which writes into the
// source tree's tests/fuzz/corpus; the files are committed.
#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include "run/run_outcome.h"
#include "split/split_presets.h"
#include "split/split_run.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "testkit/split_folder.h"
#include "testkit/temp_dir.h"

namespace {

using partiva::testkit::ReadFile;
using partiva::testkit::WriteFile;

class Corpus {
 public:
  Corpus(std::string root, const std::string& target) : folder_(std::move(root) + "/" + target) {
    ::mkdir(folder_.c_str(), 0755);
  }
  void Add(const std::string& name, const std::string& bytes) const { WriteFile(folder_ + "/" + name, bytes); }
  // One numbered seed per text.
  void AddTexts(const std::vector<std::string>& texts) const {
    for (size_t i = 0; i < texts.size(); ++i) Add("text" + std::to_string(i + 1), texts[i]);
  }

 private:
  std::string folder_;
};

std::string WithLfLineEnds(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

void AddListings(const std::string& root) {
  partiva::testkit::SplitFolder folder;
  folder.Manifest();
  folder.Sfv();
  const std::string manifest = ReadFile(folder.Path("doc.bin.info"));
  const std::string sfv = ReadFile(folder.Path("doc.bin.sfv"));
  Corpus(root, "manifest").Add("doc.bin.info", manifest);
  Corpus(root, "manifest").Add("doc.bin.lf.info", WithLfLineEnds(manifest));
  Corpus(root, "sfv").Add("doc.bin.sfv", sfv);
  Corpus(root, "sfv").Add("doc.bin.lf.sfv", WithLfLineEnds(sfv));
}

void AddRecoveryPieces(const std::string& root) {
  const Corpus corpus(root, "recovery_header");
  partiva::testkit::RecoverySplit one(3000, 1000, 1);
  corpus.Add("one.rec01", ReadFile(one.SetPath(one.Recovery(1))));
  partiva::testkit::RecoverySplit two(2500, 1000, 2);
  corpus.Add("two.rec02", ReadFile(two.SetPath(two.Recovery(2))));
}

// The PAR2 index and the first two volumes (one and two recovery slices) of
// a tiny split of three pieces, as the split writes them; the larger
// volumes add only more of the same packet.
void AddPar2Files(const std::string& root) {
  const Corpus corpus(root, "par2_reader");
  partiva::testkit::TempDir dir;
  const std::string set = dir.File("set");
  ::mkdir(set.c_str(), 0755);
  partiva::testkit::WriteFile(dir.File("orig.bin"), partiva::testkit::RandomBytes(3000, 11));
  partiva::SplitSettings split;
  split.source = dir.File("orig.bin");
  split.target = set;
  split.split_size = 1000;
  split.par2_percent = 20;
  partiva::testkit::RecordingHost host;
  partiva::CancelFlag cancelled{false};
  if (!partiva::SplitFile(split, host, cancelled).Succeeded()) {
    std::cerr << "the split with PAR2 files failed\n";
    std::exit(1);
  }
  for (const std::string name : {"orig.bin.par2", "orig.bin.vol00+01.par2", "orig.bin.vol01+02.par2"}) {
    corpus.Add(name, ReadFile(set + "/" + name));
  }
}

void AddNumbers(const std::string& root) {
  Corpus(root, "text_to_int")
      .AddTexts({"0", "42", "-2147483648", "2147483647", " +12", "\t-7", "$7FFFFFFF", "0x1f", "X80000000", "0009"});
  Corpus(root, "whole_number").AddTexts({"0", "1500", "007", "9223372036854775807", "9223372036854775808"});
  std::vector<std::string> sizes = {"1500", "10K", "10kb", "10KiB", "100B", "3G", "8589934591G"};
  for (const partiva::SplitSizePreset& preset : partiva::SplitSizePresets) sizes.emplace_back(preset.label);
  Corpus(root, "size_argument").AddTexts(sizes);
}

// The round trip's input: the set's figures, then damages (see
// repair_round_trip_fuzz.cpp). A split of 3000 bytes into three pieces with
// one recovery piece has the names .0001, .0002, .0003, .info, .rec01, .sfv.
void AddDamages(const std::string& root) {
  const Corpus corpus(root, "repair_round_trip");
  auto input = [](std::initializer_list<int> bytes) { return std::string(bytes.begin(), bytes.end()); };
  corpus.Add("whole", input({0xB8, 0x0B, 2, 0}));
  corpus.Add("piece-flipped", input({0xB8, 0x0B, 2, 0, 0, 1, 0x10, 0}));
  corpus.Add("piece-removed", input({0xB8, 0x0B, 2, 0, 2, 0, 0, 0}));
  corpus.Add("recovery-cut", input({0xB8, 0x0B, 2, 0, 1, 4, 0x00, 0x10}));
  corpus.Add("last-piece-longer", input({0xB8, 0x0B, 2, 0, 3, 2, 0x41, 0}));
  corpus.Add("two-bad-one-recovery", input({0xB8, 0x0B, 2, 0, 0, 0, 5, 0, 2, 1, 0, 0}));
  corpus.Add("manifest-flipped", input({0xB8, 0x0B, 2, 0, 0, 3, 60, 0}));
  corpus.Add("sfv-flipped-two-recovery", input({0xB8, 0x0B, 2, 4, 0, 6, 70, 0, 0, 0, 9, 0, 2, 2, 0, 0}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_fuzz_seeds CORPUS_FOLDER\n";
    return 2;
  }
  const std::string root = argv[1];
  ::mkdir(root.c_str(), 0755);
  AddListings(root);
  AddRecoveryPieces(root);
  AddPar2Files(root);
  AddNumbers(root);
  AddDamages(root);
  return 0;
}
