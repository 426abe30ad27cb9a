// Reads and writes of a pipe whose other end has gone quiet: they stop
// waiting once their stop flag is set, and a redirected file is read as
// any file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/raw_file.h"
#include "support/stream_output.h"
#include "testkit/temp_dir.h"

namespace partiva {
namespace {

// A pipe that closes both its ends when the test is done with them.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    for (int fd : ends) ::close(fd);
  }
  int Queued() const {
    int queued = -1;
    ::ioctl(ends[0], FIONREAD, &queued);
    return queued;
  }
  int ends[2] = {-1, -1};
};

// Sets stop once done() holds (or after 30 seconds, so that a fault fails
// the test instead of hanging it).
std::thread StopWhen(std::atomic<bool>& stop, std::function<bool()> done) {
  return std::thread([&stop, done = std::move(done)] {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
  });
}

// The writer keeps the pipe open and sends nothing after its 3 bytes.
TEST(StreamWaitTest, AReadOfAnIdlePipeGivesWhatItHasOnceStopped) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.ends[1], "abc", 3), 3);
  std::atomic<bool> stop{false};
  RawFile stream = RawFile::OpenStream(pipe.ends[0], kStandardInputName, &stop);
  std::thread stopper = StopWhen(stop, [&] { return pipe.Queued() == 0; });
  char buffer[10] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 3);
  stopper.join();
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

// Nobody reads: once the pipe is full the write waits, and stops waiting
// with what the pipe took counted as written.
TEST(StreamWaitTest, AWriteIntoAFullPipeReturnsOnceStopped) {
  Pipe pipe;
  std::atomic<bool> stop{false};
  StreamOutput out(pipe.ends[1], kStandardOutputName, &stop);
  const int capacity = ::fcntl(pipe.ends[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::thread stopper = StopWhen(stop, [&] { return pipe.Queued() >= capacity; });
  const std::vector<char> data(static_cast<size_t>(capacity) * 2, 'x');
  out.Write(data.data(), static_cast<int64_t>(data.size()));
  stopper.join();
  EXPECT_EQ(out.Written(), pipe.Queued());
  EXPECT_LT(out.Written(), static_cast<int64_t>(data.size()));
}

// A socket has no pipe to open anew: its writes go in small steps, each
// once it has room, and stop waiting as well.
TEST(StreamWaitTest, AWriteIntoASocketNobodyReadsReturnsOnceStopped) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::atomic<bool> stop{false};
  StreamOutput out(ends[1], kStandardOutputName, &stop);
  std::thread stopper = StopWhen(stop, [&] {
    int queued = 0;
    return ::ioctl(ends[0], FIONREAD, &queued) == 0 && queued > 0;
  });
  const std::vector<char> data(64 << 20, 'x');  // far more than a socket's buffers hold
  out.Write(data.data(), static_cast<int64_t>(data.size()));
  stopper.join();
  EXPECT_GT(out.Written(), 0);
  EXPECT_LT(out.Written(), static_cast<int64_t>(data.size()));
  ::close(ends[0]), ::close(ends[1]);
}

// A file as standard input has its bytes at hand: nothing waits, and a stop
// asked for already leaves its reads as they are.
TEST(StreamWaitTest, ARedirectedFileIsReadWithoutWaiting) {
  testkit::TempDir dir;
  testkit::WriteFile(dir.File("in"), "hello");
  const int fd = ::open(dir.File("in").c_str(), O_RDONLY);
  std::atomic<bool> stop{true};
  RawFile stream = RawFile::OpenStream(fd, kStandardInputName, &stop);
  ::close(fd);
  char buffer[10] = {};
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
}

}  // namespace
}  // namespace partiva
