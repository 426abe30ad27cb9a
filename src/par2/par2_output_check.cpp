#include "par2/par2_output_check.h"

#include <algorithm>
#include <cstring>

#include "par2/md5_lanes.h"
#include "par2/par2_packet.h"
#include "support/memory_block.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

// Each packet's bytes are read this much at a time, this many packets side
// by side.
constexpr int64_t kChunk = int64_t{1} << 20;
constexpr size_t kSideBySide = 32;

struct PacketCheck {
  size_t output = 0;
  int64_t offset = 0;  // where its hashed part (after the MD5 field) begins
  int64_t length = 0;  // of that part
  Md5Digest md5{};     // as written
  Md5 hash;
};

int64_t LittleEndian64(const uint8_t* bytes) {
  int64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Walks the file's packet headers: each where the last one ended, with the
// MD5 it was written with; the bodies are hashed afterwards. How many
// headers were found right, or -1 when the file holds more than them.
int64_t CheckHeaders(const Par2Output& output, size_t index, RawFile& file, std::vector<PacketCheck>& checks) {
  const int64_t size = file.Length();
  int64_t offset = 0;
  int64_t found = 0;
  for (const Md5Digest& md5 : output.packets) {
    uint8_t header[kPar2HeaderLength];
    if (size - offset < kPar2HeaderLength || file.ReadAt(header, kPar2HeaderLength, offset) != kPar2HeaderLength) {
      return found;
    }
    const int64_t length = LittleEndian64(header + 8);
    if (std::memcmp(header, kPar2Magic.data(), kPar2Magic.size()) != 0 || length < kPar2HeaderLength ||
        length > size - offset || std::memcmp(header + 16, md5.data(), md5.size()) != 0) {
      return found;
    }
    PacketCheck& check = checks.emplace_back();
    check.output = index;
    check.offset = offset + 32;
    check.length = length - 32;
    check.md5 = md5;
    offset += length;
    ++found;
  }
  return offset == size ? found : -1;
}

// Hashes the packets' bytes, kSideBySide packets at a time, the longest
// first so that the lanes stay full.
void HashPackets(std::vector<PacketCheck>& checks, std::vector<RawFile>& files) {
  std::vector<PacketCheck*> order;
  for (PacketCheck& check : checks) order.push_back(&check);
  std::sort(order.begin(), order.end(),
            [](const PacketCheck* a, const PacketCheck* b) { return a->length > b->length; });
  MemoryBlock buffer = TryAllocate(kChunk * static_cast<int64_t>(std::min(kSideBySide, order.size())));
  if (!buffer && !order.empty()) throw std::bad_alloc();
  for (size_t first = 0; first < order.size(); first += kSideBySide) {
    const size_t end = std::min(order.size(), first + kSideBySide);
    for (int64_t done = 0; done < order[first]->length; done += kChunk) {
      std::vector<Md5Job> jobs;
      for (size_t i = first; i < end; ++i) {
        PacketCheck& check = *order[i];
        const int64_t count = std::clamp<int64_t>(check.length - done, 0, kChunk);
        if (count == 0) continue;
        uint8_t* slot = buffer.get() + kChunk * static_cast<int64_t>(i - first);
        RawFile& file = files[check.output];
        if (file.ReadAt(slot, count, check.offset + done) != count) {
          ThrowFileError("cannot read", file.Path(), "the file got shorter");
        }
        jobs.push_back({&check.hash, slot, static_cast<size_t>(count)});
      }
      HashTogether(jobs);
    }
  }
}

}  // namespace

std::string Par2OutputsProblem(std::span<const Par2Output> outputs) {
  std::vector<RawFile> files;
  std::vector<PacketCheck> checks;
  std::vector<int64_t> found;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const ReplacementFile& file = outputs[i].file;
    files.push_back(RawFile::OpenForReading(file.CurrentPath(), file.FinalPath()));
    found.push_back(CheckHeaders(outputs[i], i, files.back(), checks));
  }
  HashPackets(checks, files);
  for (PacketCheck& check : checks) {
    if (check.hash.Finish() != check.md5) --found[check.output];
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const auto written = static_cast<int64_t>(outputs[i].packets.size());
    if (found[i] == written) continue;
    const std::string name = "'" + outputs[i].file.FinalPath() + "'";
    if (found[i] < 0) return name + " did not read back as written: it holds more than its packets";
    return name + " did not read back as written: " + std::to_string(found[i]) + " of " + std::to_string(written) +
           " packets found whole";
  }
  return "";
}

std::string Par2OutputProblem(const Par2Output& output) { return Par2OutputsProblem(std::span(&output, 1)); }

}  // namespace partiva
