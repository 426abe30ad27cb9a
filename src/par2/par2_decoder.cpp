/*
 * Rebuilds missing slices in passes over one stretch of each slice, so that memory follows the
 * stretch and not the slice size. RebuildPar2Slices checks the request, has the rows planned and
 * runs a Par2Decoder once: it opens the files, sizes the buffers, then for each pass loads the
 * chosen recovery slices into sums_, adds the present slices' products group by group, and
 * multiplies by the inverse. batch_ serves first the reads and then the results, so a pass must
 * finish all its groups before it writes. Work inside a step is shared out to the team; the steps
 * themselves follow one another.
 */
#include "par2/par2_decoder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "par2/gf16.h"
#include "par2/gf16_split_sources.h"
#include "par2/par2_decode_plan.h"
#include "support/file_error.h"
#include "support/memory_block.h"
#include "support/raw_file.h"
#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

// Input slices read side by side: each stretch of a recovery slice takes
// the bytes of all of them while it is in the cache.
constexpr size_t kGroup = 32;
constexpr int64_t kBatchBytes = int64_t{16} << 20;
// The region work goes in blocks that stay in the cache while every
// recovery slice takes them.
constexpr int64_t kGfBlock = int64_t{4} << 10;
// A stretch cut to fit the memory limit is a multiple of this, so no 16-bit word of the field is
// split between two passes.
constexpr int64_t kAlignment = 64;
constexpr int kTasksPerThread = 8;

// For a value of 0 or more and a positive step: 100 by 64 gives 163 / 64 * 64 = 128, and 128 stays
// 128.
int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

// at points into the request's inputs, which must stay unchanged while the decoder runs; index
// picks the slice's constant in Par2RecoveryFactor.
struct PresentSlice {
  int64_t index = 0;
  const Par2SliceAt* at = nullptr;
};

class Par2Decoder {
 public:
  Par2Decoder(const Par2DecodeRequest& request, Par2DecodePlan plan, const Par2RebuiltStretch& write,
              const Par2Hooks& hooks)
      : request_(request),
        plan_(std::move(plan)),
        write_(write),
        hooks_(hooks),
        team_(ThreadsOrUsableCores(request.threads)) {}
  Par2Rebuilt Rebuild();

 private:
  void Open();
  void Plan();
  void Pass(int64_t start, int64_t length);
  void ReadRecovery(int64_t start, int64_t length);
  void TakeOutGroup(size_t first, size_t end, int64_t start, int64_t length);
  void TakeOutRow(const std::vector<const uint8_t*>& slots, const std::vector<gf16::PreparedFactor>& factors,
                  int64_t within, int64_t length);
  void WriteRebuilt(int64_t start, int64_t length);
  // Reads length bytes from offset in the slice at into dest, zeros past its end.
  void ReadSlice(const Par2SliceAt& at, int64_t offset, int64_t length, uint8_t* dest);
  void MultiplyAddMany(const uint8_t* const* sources, const gf16::PreparedFactor* factors, size_t count, uint8_t* dest,
                       size_t bytes) const;
  void Checkpoint(int64_t bytes_read);
  uint8_t* Sum(size_t row) { return sums_.get() + static_cast<int64_t>(row) * stride_; }
  size_t Rows() const { return plan_.missing.size(); }

  const Par2DecodeRequest& request_;
  Par2DecodePlan plan_;
  const Par2RebuiltStretch& write_;
  const Par2Hooks& hooks_;
  WorkTeam team_;
  std::map<std::string, RawFile> files_;
  std::vector<PresentSlice> present_;
  Par2Rebuilt rebuilt_;
  int64_t stride_ = 0;  // of a stretch in memory
  MemoryBlock sums_;    // a stretch of each chosen recovery slice, its present share taken out
  MemoryBlock batch_;   // the reads of a group, then the rebuilt stretches
  int64_t batch_bytes_ = 0;
  size_t group_ = 0;
  int64_t slot_stride_ = 0;
};

Par2Rebuilt Par2Decoder::Rebuild() {
  rebuilt_.slices = plan_.missing;
  for (const size_t chosen : plan_.chosen) rebuilt_.exponents.push_back(request_.recovery[chosen].exponent);
  if (Rows() == 0) return std::move(rebuilt_);
  // Open comes before Plan, which sizes the groups by the number of present slices that Open
  // collects.
  Open();
  Plan();
  for (int pass = 0; pass < rebuilt_.passes; ++pass) {
    const int64_t start = rebuilt_.stretch * pass;
    Pass(start, std::min(rebuilt_.stretch, request_.slice_size - start));
  }
  return std::move(rebuilt_);
}

// Opens each path once, however many slices lie in it. This happens before the team is given any
// work, so that the threads in ReadSlice find files_ complete and only look things up.
void Par2Decoder::Open() {
  auto open = [&](const Par2SliceAt& at) {
    if (at.length < 0 || at.length > request_.slice_size || at.offset < 0) {
      throw std::invalid_argument("a PAR2 slice's place lies outside its file");
    }
    if (!files_.contains(at.path)) files_.emplace(at.path, RawFile::OpenForReading(at.path, at.name));
  };
  for (size_t index = 0; index < request_.inputs.size(); ++index) {
    const std::optional<Par2SliceAt>& at = request_.inputs[index];
    if (!at) continue;
    open(*at);
    present_.push_back({static_cast<int64_t>(index), &*at});
  }
  for (const size_t chosen : plan_.chosen) {
    const Par2SliceAt& at = request_.recovery[chosen].at;
    if (at.length != request_.slice_size) throw std::invalid_argument("a PAR2 recovery slice is a whole slice");
    open(at);
  }
}

// The stretch: the whole slice when every sum and one rebuilt stretch fit
// the limit.
void Par2Decoder::Plan() {
  const int64_t slice_size = request_.slice_size;
  const auto rows = static_cast<int64_t>(Rows());
  int64_t stretch = slice_size;
  // The extra row leaves room for a rebuilt stretch. For 7 rows of 100 MiB and a limit of 208 MiB,
  // 800 MiB is too much, so the stretch becomes 208 / 8 = 26 MiB and passes 4, the last one 22 MiB
  // long. The stretch does not go below 64 bytes, even where that exceeds the limit.
  if (RoundUp(slice_size, kAlignment) * (rows + 1) > request_.memory_limit) {
    stretch = std::max(kAlignment, request_.memory_limit / (rows + 1) / kAlignment * kAlignment);
  }
  rebuilt_.stretch = stretch;
  rebuilt_.passes = static_cast<int>((slice_size + stretch - 1) / stretch);
  stride_ = RoundUp(stretch, kAlignment);
  // Counts as one when no input slice is present, which keeps the divisions below from dividing by
  // zero.
  const size_t present = std::max<size_t>(1, present_.size());
  const size_t groups = (present + kGroup - 1) / kGroup;
  // Spreads the slices evenly: 33 present make 2 groups, of 17 and 16, where full groups of 32
  // would leave one slice alone.
  group_ = (present + groups - 1) / groups;
  const int64_t chunk = std::max(kAlignment, kBatchBytes / static_cast<int64_t>(group_) / kAlignment * kAlignment);
  slot_stride_ = RoundUp(std::min(chunk, stretch), kAlignment);
  // The batch also holds at least one rebuilt stretch.
  batch_bytes_ = std::max({slot_stride_ * static_cast<int64_t>(group_), kBatchBytes, stride_});
  sums_ = TryAllocate(stride_ * rows);
  batch_ = TryAllocate(batch_bytes_);
  if (!sums_ || !batch_) throw std::bad_alloc();
}

void Par2Decoder::Pass(int64_t start, int64_t length) {
  ReadRecovery(start, length);
  for (size_t first = 0; first < present_.size(); first += group_) {
    TakeOutGroup(first, std::min(present_.size(), first + group_), start, length);
  }
  WriteRebuilt(start, length);
}

void Par2Decoder::ReadRecovery(int64_t start, int64_t length) {
  team_.Run(Rows(), [&](size_t row) { ReadSlice(request_.recovery[plan_.chosen[row]].at, start, length, Sum(row)); });
  Checkpoint(length * static_cast<int64_t>(Rows()));
}

// Adds the group's share to every sum, a row of the stretch at a time: the
// reads of a row side by side, then the region work cut by sum and block.
void Par2Decoder::TakeOutGroup(size_t first, size_t end, int64_t start, int64_t length) {
  const size_t count = end - first;
  const size_t rows = Rows();
  // Prepared once for the group and reused for each row of the stretch. With count 17, the factor
  // of sum 2 and slice 3 lies at 2 * 17 + 3 = 37.
  std::vector<gf16::PreparedFactor> factors(rows * count);  // by sum, then slice
  team_.Run(rows, [&](size_t r) {
    const uint32_t exponent = request_.recovery[plan_.chosen[r]].exponent;
    for (size_t i = 0; i < count; ++i) {
      factors[r * count + i] = gf16::Prepare(Par2RecoveryFactor(present_[first + i].index, exponent));
    }
  });
  const int64_t row_length = std::min(slot_stride_, length);
  std::vector<const uint8_t*> slots(count);
  for (size_t i = 0; i < count; ++i) slots[i] = batch_.get() + slot_stride_ * static_cast<int64_t>(i);
  for (int64_t within = 0; within < length; within += row_length) {
    const int64_t part = std::min(row_length, length - within);
    team_.Run(count, [&](size_t i) {
      ReadSlice(*present_[first + i].at, start + within, part, const_cast<uint8_t*>(slots[i]));
    });
    TakeOutRow(slots, factors, within, part);
    int64_t read = 0;
    // Counts file bytes without the zero padding: a slice holding 600 KiB, read in rows of 512
    // KiB, adds 512 and then 88.
    for (size_t i = first; i < end; ++i) read += std::clamp<int64_t>(present_[i].at->length - start - within, 0, part);
    Checkpoint(read);
  }
}

// Cut by block first, so that each block of the slices is made ready for
// the shuffles once for all sums; by sum too where there are few blocks.
void Par2Decoder::TakeOutRow(const std::vector<const uint8_t*>& slots, const std::vector<gf16::PreparedFactor>& factors,
                             int64_t within, int64_t length) {
  const size_t rows = Rows();
  const size_t count = slots.size();
  const int wanted = team_.Threads() == 1 ? 1 : team_.Threads() * kTasksPerThread;
  const int block_parts = static_cast<int>(std::max<int64_t>(1, (length + kGfBlock - 1) / kGfBlock));
  // Blocks give the tasks first, sums only what is lacking. With 8 threads, 64 tasks are wanted:
  // 512 KiB make 128 blocks and row_parts 1, while 64 KiB make 16 blocks and row_parts 4, if there
  // are 4 sums. As no two tasks share both a block and a sum, they write to separate bytes and
  // need no lock.
  const int row_parts = std::clamp((wanted + block_parts - 1) / block_parts, 1, static_cast<int>(rows));
  team_.Run(static_cast<size_t>(row_parts * block_parts), [&](size_t task) {
    const size_t part = task / static_cast<size_t>(block_parts);
    const auto block_part = static_cast<int64_t>(task % static_cast<size_t>(block_parts));
    const size_t first = rows * part / static_cast<size_t>(row_parts);
    const size_t end = rows * (part + 1) / static_cast<size_t>(row_parts);
    std::vector<const uint8_t*> sources(count);
    gf16::SplitSources split;
    for (int64_t at = kGfBlock * block_part; at < length; at += kGfBlock * block_parts) {
      const auto block = static_cast<size_t>(std::min(kGfBlock, length - at));
      for (size_t i = 0; i < count; ++i) sources[i] = slots[i] + at;
      if (request_.vector_code) split.Take(sources.data(), count, block);
      // Addition in GF(2^16) is XOR, its own inverse, so adding a present slice's product to the
      // sum takes out the share that went into the recovery slice.
      for (size_t r = first; r < end; ++r) {
        if (request_.vector_code) {
          split.MultiplyAddInto(factors.data() + r * count, Sum(r) + within + at);
        } else {
          gf16::LibraryMultiplyAddMany(sources.data(), factors.data() + r * count, count, Sum(r) + within + at, block);
        }
      }
    }
  });
}

// Each missing slice is the sum of the sums by its row of the inverse: as
// many stretches at a time as the batch holds (and their factors a batch's
// bytes), then handed on in order.
void Par2Decoder::WriteRebuilt(int64_t start, int64_t length) {
  const size_t rows = Rows();
  std::vector<const uint8_t*> sums(rows);
  for (size_t r = 0; r < rows; ++r) sums[r] = Sum(r);
  const auto factor_rows =
      static_cast<int64_t>(static_cast<size_t>(kBatchBytes) / (rows * sizeof(gf16::PreparedFactor)));
  // batch_bytes_ is at least stride_, so one stretch fits; factor_rows can fall to 0 with very
  // many rows, and the lower bound of 1 keeps the loop moving.
  const auto at_once = static_cast<size_t>(std::max<int64_t>(1, std::min(batch_bytes_ / stride_, factor_rows)));
  const auto blocks = static_cast<size_t>((length + kGfBlock - 1) / kGfBlock);
  std::vector<gf16::PreparedFactor> factors;
  for (size_t first = 0; first < rows; first += at_once) {
    const size_t count = std::min(at_once, rows - first);
    factors.resize(count * rows);
    team_.Run(count, [&](size_t j) {
      for (size_t r = 0; r < rows; ++r) factors[j * rows + r] = gf16::Prepare(plan_.factors.At(first + j, r));
    });
    // The region work adds to what dest holds, and batch_ still holds the last reads or the
    // stretches just handed on.
    std::memset(batch_.get(), 0, static_cast<size_t>(stride_) * count);
    team_.Run(count * blocks, [&](size_t task) {
      const size_t j = first + task / blocks;
      const auto at = static_cast<int64_t>(task % blocks) * kGfBlock;
      std::vector<const uint8_t*> sources(rows);
      for (size_t r = 0; r < rows; ++r) sources[r] = sums[r] + at;
      uint8_t* dest = batch_.get() + stride_ * static_cast<int64_t>(j - first) + at;
      MultiplyAddMany(sources.data(), factors.data() + (j - first) * rows, rows, dest,
                      static_cast<size_t>(std::min(kGfBlock, length - at)));
    });
    auto write = [&](size_t j) {
      write_(plan_.missing[j], start,
             {batch_.get() + stride_ * static_cast<int64_t>(j - first), static_cast<size_t>(length)});
    };
    // The team finishes these writes before the batch is filled again, and passes follow one
    // another, so a slice's stretches keep their order in both cases.
    if (request_.write_side_by_side) {
      team_.Run(count, [&](size_t k) { write(first + k); });
    } else {
      for (size_t j = first; j < first + count; ++j) write(j);
    }
    Checkpoint(0);
  }
}

void Par2Decoder::ReadSlice(const Par2SliceAt& at, int64_t offset, int64_t length, uint8_t* dest) {
  // Past the end of the data this is 0 and nothing is read: with 100 bytes of data and a stretch
  // of 64 from 64, 36 are read and 28 zeroed.
  const int64_t present = std::clamp<int64_t>(at.length - offset, 0, length);
  if (present > 0 && files_.at(at.path).ReadAt(dest, present, at.offset + offset) != present) {
    ThrowFileError("cannot read", at.name, "it got shorter while its slices were rebuilt");
  }
  std::memset(dest + present, 0, static_cast<size_t>(length - present));
}

void Par2Decoder::MultiplyAddMany(const uint8_t* const* sources, const gf16::PreparedFactor* factors, size_t count,
                                  uint8_t* dest, size_t bytes) const {
  if (request_.vector_code) {
    gf16::MultiplyAddMany(sources, factors, count, dest, bytes);
  } else {
    gf16::LibraryMultiplyAddMany(sources, factors, count, dest, bytes);
  }
}

// Called between team runs, so the hooks run on the thread that called Rebuild. The throw ends the
// pass at once; stretches already handed to write are not taken back.
void Par2Decoder::Checkpoint(int64_t bytes_read) {
  hooks_.progress(bytes_read);
  if (hooks_.cancelled()) throw Par2Stopped{};
}

}  // namespace

std::vector<int64_t> Par2MissingSlices(const Par2DecodeRequest& request) {
  std::vector<int64_t> missing;
  for (size_t index = 0; index < request.inputs.size(); ++index) {
    if (!request.inputs[index]) missing.push_back(static_cast<int64_t>(index));
  }
  return missing;
}

std::optional<Par2Rebuilt> RebuildPar2Slices(const Par2DecodeRequest& request, const Par2RebuiltStretch& write,
                                             const Par2Hooks& hooks) {
  if (request.slice_size <= 0 || request.slice_size % 4 != 0) {
    throw std::invalid_argument("the PAR2 slice size must be a multiple of 4");
  }
  if (request.inputs.size() > static_cast<size_t>(gf16::kMaxInputSlices)) {
    throw std::invalid_argument("a PAR2 set holds at most 32768 slices");
  }
  // Kept in the order of request.recovery, so that the plan's chosen indices fit both lists.
  std::vector<uint32_t> exponents;
  for (const Par2RecoveryAt& recovery : request.recovery) exponents.push_back(recovery.exponent);
  std::optional<Par2DecodePlan> plan = PlanPar2Decode(Par2MissingSlices(request), exponents);
  if (!plan) return std::nullopt;
  return Par2Decoder(request, std::move(*plan), write, hooks).Rebuild();
}

}  // namespace partiva
