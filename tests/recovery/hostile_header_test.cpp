// Recovery headers made to hurt: each claims one figure beyond what any
// split of this program makes, with a header CRC that matches, so only the
// limits stand between it and a run. Each is read, and a set that its lists
// prove good is verified beside it, in a child process under a memory
// limit: a header that makes the reader or the run allocate what it claims
// kills the child and fails the test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "recovery/recovery_header.h"
#include "support/crc32.h"
#include "testkit/recording_host.h"
#include "testkit/recovery_split.h"
#include "verify/verify_set.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PARTIVA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define PARTIVA_SANITIZED 1
#endif
#endif

namespace partiva {
namespace {

using testkit::RecordingHost;
using testkit::RecoverySplit;

constexpr int64_t kMiB = 1 << 20;

void PutU32(std::string& bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void PutU64(std::string& bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The header's own CRC over its first used - 4 bytes, put at used - 4.
void FixCrc(std::string& bytes, size_t used) {
  PutU32(bytes, used - 4, FinishCrc(UpdateCrcBlock(bytes.data(), used - 4, kCrcStart)));
}

int64_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmSize:")) return std::stoll(line.substr(7)) * 1024;
  }
  return 0;
}

// body's lines, from a child whose address space may grow by extra bytes;
// "child died" when it did not end normally.
std::vector<std::string> UnderMemoryLimit(int64_t extra, const std::function<std::vector<std::string>()>& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {"no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const rlimit limit{static_cast<rlim_t>(AddressSpaceInUse() + extra),
                       static_cast<rlim_t>(AddressSpaceInUse() + extra)};
    ::setrlimit(RLIMIT_AS, &limit);
    std::string text;
    for (const std::string& line : body()) text += line + "\n";
    for (size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(pipe_ends[1], text.data() + done, text.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) lines.push_back("child died");
  return lines;
}

struct HostileCase {
  const char* what;
  std::function<void(std::string&)> harm;  // on the file's bytes; the CRC is fixed afterwards
  std::string problem;                     // what the reader says
};

// Four data pieces of 1 MiB (the last 5 bytes), one recovery piece: a
// header of 4096 bytes whose own CRC ends at byte 108.
TEST(HostileRecoveryHeaderTest, EachBoundRefusesFromTheFixedFieldsAndTheSetStillVerifies) {
#ifdef PARTIVA_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any memory limit this test could set";
#else
  constexpr size_t kUsed = 76 + 8 + 4 * 5 + 4;
  // clang-format off
  const HostileCase cases[] = {
      {"pieces of 2^49 bytes", [](auto& b) { PutU64(b, 32, uint64_t{1} << 49); },
       "its header claims pieces of 562949953421312 bytes: no split of this program makes that"},
      {"pieces of 0 bytes", [](auto& b) { PutU64(b, 32, 0); }, "its header claims pieces of 0 bytes"},
      {"16,777,216 one-byte pieces",
       [](auto& b) { PutU64(b, 16, 16777216), PutU64(b, 32, 1), PutU64(b, 48, 16777216); },
       "its header claims 16777216 data pieces"},
      {"an original the pieces cannot hold", [](auto& b) { PutU64(b, 16, 100 * kMiB); },
       "its header claims an original of 104857600 bytes in 4 pieces of 1048576 bytes"},
      {"no recovery pieces per group", [](auto& b) { PutU32(b, 56, 0); }, "claims 0 recovery pieces per group"},
      {"100 recovery pieces per group", [](auto& b) { PutU32(b, 56, 100); }, "claims 100 recovery pieces per group"},
      {"its own index past the set's", [](auto& b) { PutU32(b, 60, 1); }, "claims recovery piece 2 of 1"},
      {"a stripe size not by the rule", [](auto& b) { PutU64(b, 40, 4096); }, "claims stripes of 4096 bytes"},
      {"2^40 stripes", [](auto& b) { PutU64(b, 64, uint64_t{1} << 40); }, "claims 1099511627776 stripes per piece"},
      {"a name of 2^31 bytes", [](auto& b) { PutU32(b, 72, uint32_t{1} << 31); }, "claims a name of 2147483648 bytes"},
      {"a name of 256 bytes", [](auto& b) { PutU32(b, 72, 256); }, "claims a name of 256 bytes"},
      {"a table of 4 GiB", [](auto& b) { PutU32(b, 12, 1 << 20); }, "claims a header of 4294967296 bytes"},
      {"a file shorter than its header says", [](auto& b) { b.resize(4096 + 100); },
       "its file has 4196 bytes where its header gives it 1052672"},
      {"another format version", [](auto& b) { PutU32(b, 8, 2); }, "its format version 2 is not one this program reads"},
      {"another code", [](auto& b) { PutU32(b, 28, 7); }, "its code is not one this program reads"},
      {"stripe CRCs that do not make the Source CRC32", [](auto& b) { b[76 + 8] ^= 1; },
       "its stripe checksums do not make its Source CRC32"},
  };
  // clang-format on
  RecoverySplit split(3 * kMiB + 5, kMiB, 1);
  split.Remove("orig.bin.info");  // the SFV alone proves the set
  const std::string genuine = testkit::ReadFile(split.SetPath(split.Recovery(1)));
  ASSERT_TRUE(ReadRecoveryHeader(split.SetPath(split.Recovery(1))).header);
  const std::vector<std::string> lines = UnderMemoryLimit(256 * kMiB, [&] {
    std::vector<std::string> out;
    for (const HostileCase& c : cases) {
      std::string bytes = genuine;
      c.harm(bytes);
      if (bytes.size() >= kUsed) FixCrc(bytes, kUsed);
      testkit::WriteFile(split.SetPath(split.Recovery(1)), bytes);
      const RecoveryHeaderRead read = ReadRecoveryHeader(split.SetPath(split.Recovery(1)));
      RecordingHost host;
      CancelFlag cancelled{false};
      const bool verified = VerifySet({split.SetPath("orig.bin.sfv")}, host, cancelled).Succeeded();
      out.push_back(std::string(c.what) + " | " + (read.header ? "read" : read.problem) + " | " +
                    (verified ? "verified" : "not verified"));
    }
    return out;
  });
  ASSERT_EQ(lines.size(), std::size(cases)) << ::testing::PrintToString(lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_NE(lines[i].find(cases[i].problem), std::string::npos) << lines[i];
    EXPECT_TRUE(lines[i].ends_with("| verified")) << lines[i];
  }
#endif
}

// What the lists say is held against the fixed fields: a header of another
// original is refused before its table is read, as another split's.
TEST(HostileRecoveryHeaderTest, FiguresTheListsContradictMarkAnotherSplit) {
  RecoverySplit split(3 * kMiB + 5, kMiB, 1);
  const std::string path = split.SetPath(split.Recovery(1));
  HeaderExpectation expected;
  expected.original_size = 3 * kMiB + 5;
  expected.piece_size = kMiB;
  expected.data_count = 4;
  EXPECT_TRUE(ReadRecoveryHeader(path, expected).header);
  for (auto change : std::vector<std::function<void(HeaderExpectation&)>>{
           [](auto& e) { e.original_size = 3 * kMiB + 6; }, [](auto& e) { e.piece_size = 2 * kMiB; },
           [](auto& e) { e.data_count = 5; }, [](auto& e) { e.source_crc = 1; }}) {
    HeaderExpectation other = expected;
    change(other);
    const RecoveryHeaderRead read = ReadRecoveryHeader(path, other);
    EXPECT_FALSE(read.header);
    EXPECT_TRUE(read.other_split) << read.problem;
  }
  // Parsing the bytes alone, as a fuzzer does, says the same as reading the file.
  const std::string bytes = testkit::ReadFile(path);
  EXPECT_TRUE(ParseRecoveryHeader(bytes).header);
  EXPECT_EQ(ParseRecoveryHeader(bytes.substr(0, 50)).problem, "it is not a recovery piece");
}

}  // namespace
}  // namespace partiva
