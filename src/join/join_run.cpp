#include "join/join_run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "support/checksummed_write.h"
#include "support/crc32.h"
#include "support/file_checksum.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/path_parts.h"
#include "support/raw_file.h"

namespace partiva {
namespace {

constexpr char kNotEnoughFiles[] = "Not enough source files to join!";
constexpr char kShortOutputWriteMessage[] = "Error writing to output file.";

bool IsDigitOrDot(char c) { return c == '.' || (c >= '0' && c <= '9'); }

// The piece that writing output_path would destroy, if any. Pieces numbered
// in hexadecimal with a final letter (".$1F") keep their number in the output
// name, so joining them into their own folder would overwrite the first one.
// The same text after normalisation or the same file (hard or symbolic links)
// counts.
std::optional<std::string> PieceOverwrittenBy(const std::string& output_path,
                                              const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path output = fs::absolute(output_path, error).lexically_normal();
  bool output_exists = fs::exists(output_path, error);
  for (const std::string& piece : files) {
    if (fs::absolute(piece, error).lexically_normal() == output) return piece;
    if (output_exists && fs::equivalent(output_path, piece, error)) return piece;
  }
  return std::nullopt;
}

class JoinRun {
 public:
  JoinRun(const JoinSettings& settings, RunHost& host, CancelFlag& cancelled)
      : settings_(settings), host_(host), cancelled_(cancelled), target_(IncludeTrailingSeparator(settings.target)) {}

  RunOutcome Execute();

 private:
  bool Start();
  bool OpenOutput();
  void CopyPiece(const std::string& path);
  void CopyBlocks(RawFile& piece, const std::string& piece_name);
  void Finish(std::optional<std::string> failure);
  void EndWithoutOutput(const std::string& message);

  const JoinSettings& settings_;
  RunHost& host_;
  CancelFlag& cancelled_;
  const std::string target_;

  MemoryBlock buffer_;
  int64_t buffer_size_ = 0;
  uint32_t crc_register_ = kCrcStart;
  int64_t source_size_ = 0;
  int64_t target_size_ = 0;
  bool short_write_ = false;
  std::chrono::steady_clock::time_point start_time_;
  std::string output_path_;
  std::string output_name_;
  RawFile output_;
  RunOutcome outcome_;
};

RunOutcome JoinRun::Execute() {
  if (!Start()) return outcome_;
  if (!OpenOutput()) return outcome_;
  std::optional<std::string> failure;
  try {
    for (const std::string& path : settings_.files) CopyPiece(path);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  Finish(std::move(failure));
  return outcome_;
}

// Buffer, header and the run's figures; false when the run ends right here.
bool JoinRun::Start() {
  buffer_size_ = settings_.max_buffer_size;
  try {
    buffer_ = AllocateBuffer(buffer_size_);
  } catch (const RunError& error) {
    // No header can show a buffer that does not exist; the log still shows
    // this run only.
    host_.ClearLog();
    EndWithoutOutput(error.what());
    return false;
  }
  const auto& files = settings_.files;
  LogRunHeader(host_, settings_.source, target_, "Join", files.empty() ? 0 : GetFileSize64(files.front()),
               buffer_size_);
  cancelled_ = false;
  host_.SetProgress(0);
  start_time_ = std::chrono::steady_clock::now();
  host_.SetCancelEnabled(true);
  if (files.size() < 2) {
    // The page never offers Join for fewer than two pieces; this is a guard.
    host_.AddToLog(false, kNotEnoughFiles);
    buffer_.reset();
    host_.SetCancelEnabled(false);
    return false;
  }
  for (const std::string& path : files) source_size_ += GetFileSize64(path);
  return true;
}

bool JoinRun::OpenOutput() {
  output_path_ = JoinOutputPath(target_, settings_.files.front());
  output_name_ = ExtractFileName(output_path_);
  if (auto piece = PieceOverwrittenBy(output_path_, settings_.files)) {
    EndWithoutOutput("The output file '" + output_path_ + "' would overwrite the piece '" + *piece +
                     "': choose another output folder.");
    return false;
  }
  try {
    output_ = RawFile::Create(output_path_);
  } catch (const FileError& error) {
    EndWithoutOutput(error.what());
    return false;
  }
  return true;
}

void JoinRun::EndWithoutOutput(const std::string& message) {
  buffer_.reset();
  host_.SetCancelEnabled(false);
  LogErrorLine(host_, message);
  outcome_.error = message;
}

void JoinRun::CopyPiece(const std::string& path) {
  RawFile piece = RawFile::OpenForReading(path);
  CopyBlocks(piece, ExtractFileName(path));
  piece.Close();
  if (short_write_) throw RunError(kShortOutputWriteMessage);
  if (cancelled_) throw RunError(kCancelledMessage);
}

void JoinRun::CopyBlocks(RawFile& piece, const std::string& piece_name) {
  uint8_t* buffer = buffer_.get();
  int64_t position = 0;
  // The end test asks for the length each time, so an empty piece gives no
  // Reading line and a piece of whole blocks no empty last read.
  while (position < piece.Length()) {
    LogReadingLine(host_, piece_name, buffer_size_);
    int64_t read_count = piece.Read(buffer, buffer_size_);
    position += read_count;
    if (cancelled_) return;
    host_.SetProgress(ProgressAfterRead(target_size_, static_cast<int32_t>(read_count), source_size_));
    // Nothing came although the length promised more: the piece shrank
    // under the run, and its end is here.
    if (read_count < 1) return;
    LogWritingLine(host_, output_name_, read_count);
    uint32_t block_register = crc_register_;
    int64_t write_count = WriteAndChecksum(output_, buffer, read_count, block_register);
    if (write_count != read_count) {
      short_write_ = true;
      cancelled_ = true;
    }
    // A block cut short or followed by Cancel counts for neither figure.
    if (cancelled_) return;
    crc_register_ = block_register;
    target_size_ += write_count;
    host_.SetProgress(ProgressPosition(target_size_, source_size_));
  }
}

// The closing sequence, then the error line of whatever stopped the copy.
void JoinRun::Finish(std::optional<std::string> failure) {
  buffer_.reset();
  bool output_closed = true;
  try {
    output_.Close();
  } catch (const FileError& error) {
    // Data the system could not store may still sit in its cache, where the
    // read-back would find it: no verdict can be trusted now.
    failure = error.what();
    output_closed = false;
  }
  uint32_t source_crc = FinishCrc(crc_register_);
  host_.SetCancelEnabled(false);
  bool stopped = cancelled_;
  if (!stopped && output_closed) {
    outcome_.reported = true;
    outcome_.succeeded = LogVerificationReport(host_, "join", source_crc, source_size_, target_size_, [this] {
      return FileCrcChecked(output_path_, settings_.max_buffer_size);
    });
    LogElapsedTime(host_, start_time_);
  }
  if (failure) {
    LogErrorLine(host_, *failure);
    outcome_.error = failure;
    outcome_.cancelled = stopped && !short_write_ && *failure == kCancelledMessage;
  }
}

}  // namespace

std::string JoinOutputPath(const std::string& target, const std::string& first_piece) {
  std::string path = JoinPath(target, ExtractFileName(first_piece));
  while (!path.empty() && IsDigitOrDot(path.back())) path.pop_back();
  return path;
}

RunOutcome JoinFiles(const JoinSettings& settings, RunHost& host, CancelFlag& cancelled) {
  try {
    return JoinRun(settings, host, cancelled).Execute();
  } catch (const std::exception& error) {
    // Only a host that throws, or memory running out for a log line, gets here.
    RunOutcome outcome;
    outcome.error = error.what();
    try {
      host.SetCancelEnabled(false);
      LogErrorLine(host, error.what());
    } catch (...) {
    }
    return outcome;
  } catch (...) {
    RunOutcome outcome;
    outcome.error = "Unexpected error.";
    return outcome;
  }
}

}  // namespace partiva
