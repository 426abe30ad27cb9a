#include "par2/par2_maker.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "par2/gf16.h"
#include "par2/gf16_split_sources.h"
#include "par2/md5_lanes.h"
#include "par2/par2_hashing.h"
#include "par2/par2_packet.h"
#include "par2/par2_reader.h"
#include "par2/par2_volumes.h"
#include "support/crc32.h"
#include "support/file_error.h"
#include "support/file_mode.h"
#include "support/memory_block.h"
#include "support/raw_file.h"
#include "support/usable_cores.h"
#include "support/work_team.h"

namespace partiva {
namespace {

// Pieces read side by side, at most: each part of a recovery slice takes the
// bytes of all of them while it is in the cache, so the more there are, the
// fewer times the recovery slices go through memory.
constexpr size_t kGroup = 32;
// What one batch of reads takes: large enough that a read costs little
// beside its bytes, small enough to stay a small part of the memory.
constexpr int64_t kBatchBytes = int64_t{16} << 20;
// The GF work goes over a row in blocks that stay in the processor's cache
// while every recovery slice takes them.
constexpr int64_t kGfBlock = int64_t{4} << 10;
constexpr int64_t kRecoveryPacketHead = kPar2HeaderLength + 4;
constexpr int64_t kAlignment = 64;
// Recovery work is cut into at least this many tasks per thread, so that
// the team stays busy while the checksums' tasks run and no thread waits
// long for the last.
constexpr int kTasksPerThread = 8;

int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

Md5Digest PacketMd5(const std::vector<uint8_t>& packet) {
  Md5Digest digest;
  std::memcpy(digest.data(), packet.data() + 16, digest.size());
  return digest;
}

void WriteWhole(RawFile& file, const void* bytes, int64_t count, int64_t offset) {
  if (file.WriteAt(bytes, count, offset) != count) throw OutOfRoomError(file.ShortWriteReason());
}

// One piece's bytes in a row.
struct RowItem {
  size_t file = 0;      // in the set's order
  int64_t index = 0;    // of its slice in the set: its constant's
  int64_t present = 0;  // bytes read; the rest of the row is zero
  uint8_t* slot = nullptr;
};

// The same stretch of one slice of every piece of a group: the bytes from
// position on in each, all at offset in their slices.
struct Row {
  int64_t position = 0;
  int64_t offset = 0;
  int64_t length = 0;
  std::vector<RowItem> items;
};

class Par2Maker {
 public:
  Par2Maker(const Par2Request& request, WorkFolder& work, const Par2Hooks& hooks)
      : request_(request), work_(work), hooks_(hooks), team_(ThreadsOrUsableCores(request.threads)) {}
  Par2Made Make();

 private:
  void Identify();
  void Plan();
  void CreateOutputs();
  void HashPass();
  void RecoveryPass(int pass);
  void Walk(int64_t start, int64_t length);
  void ReadItem(const Row& row, RowItem& item);
  void WorkOnRows(const std::vector<Row>& rows);
  // Part 0: the files' checksums, part 1: their slices'; of the files whose
  // index is share modulo shares.
  void HashRows(const std::vector<Row>& rows, int part, size_t share, size_t shares);
  // The recovery slices first to end, over the blocks of each row whose
  // number is block_part modulo block_parts.
  void PrepareFactors(const std::vector<Row>& rows);
  void RecoverRows(const std::vector<Row>& rows, int first, int end, int block_part, int block_parts);
  void WriteWholeRecovery();
  void WriteStretch(int pass, int64_t start, int64_t length);
  void SealRecovery();
  void WriteCritical();
  void CheckPrefixes();
  void Progress(int64_t bytes);
  uint8_t* RecoveryOf(int exponent) { return recovery_.get() + exponent * stride_; }
  // The output (an index into made_.files) that holds exponent's packet, and where.
  size_t VolumeOf(int exponent, int64_t& packet_offset) const;
  RawFile& FileOf(size_t output) { return made_.files[output].file.File(); }

  const Par2Request& request_;
  WorkFolder& work_;
  const Par2Hooks& hooks_;
  WorkTeam team_;
  Par2Made made_;
  std::vector<RawFile> inputs_;      // in the set's order
  std::vector<std::string> names_;   // the inputs' names, in the set's order
  std::vector<Md5Digest> prefixes_;  // each input's MD5-16k as first read
  std::vector<Par2FileDigests> file_digests_;
  std::vector<Par2SliceDigests> slice_digests_;
  std::vector<Par2Volume> volumes_;
  int count_ = 0;       // recovery slices
  int64_t stride_ = 0;  // of a stretch in memory
  MemoryBlock recovery_;
  MemoryBlock batch_;
  size_t group_ = 0;                   // pieces read side by side: the same count in every group
  int64_t slot_stride_ = 0;            // of a piece's bytes in a batch
  int64_t slots_ = 0;                  // in a batch
  std::vector<int64_t> first_slices_;  // each input's first slice's index in the set
  // What the walk over the pieces does with their bytes, and the stretch of
  // every slice that the recovery slices in memory hold.
  bool hashing_ = false;
  bool recovering_ = false;
  int64_t stretch_start_ = 0;
  std::vector<std::vector<uint32_t>> stretch_crcs_;  // by exponent, then pass
  std::vector<Md5Digest> recovery_md5s_;             // by exponent
  // For each row of a batch: the items that add to the recovery slices,
  // and their factors, by exponent and then item.
  struct RowFactors {
    std::vector<const RowItem*> items;
    std::vector<gf16::PreparedFactor> factors;
  };
  std::vector<RowFactors> row_factors_;
};

Par2Made Par2Maker::Make() {
  Identify();
  Plan();
  CreateOutputs();
  if (made_.passes > 1) HashPass();
  for (int pass = 0; pass < made_.passes; ++pass) RecoveryPass(pass);
  recovery_.reset();
  if (made_.passes > 1) SealRecovery();
  CheckPrefixes();
  WriteCritical();
  return std::move(made_);
}

// Opens every input and reads its first 16 KiB: the files' ids, and so
// their order, which gives their slices the constants, come from those.
void Par2Maker::Identify() {
  const int64_t slice_size = request_.slice_size;
  if (slice_size <= 0 || slice_size % 4 != 0)
    throw std::invalid_argument("the PAR2 slice size must be a multiple of 4");
  if (request_.inputs.empty()) throw std::invalid_argument("no files to make PAR2 files for");
  Par2Set& set = made_.set;
  set.slice_size = slice_size;
  std::vector<RawFile> opened;
  std::vector<uint8_t> prefix(kPar2Md5PrefixLength);
  for (const Par2Input& input : request_.inputs) {
    RawFile file = RawFile::OpenForReading(input.path, input.name);
    Par2File entry;
    entry.name = input.name;
    entry.length = file.Length();
    const int64_t wanted = std::min(entry.length, kPar2Md5PrefixLength);
    if (file.ReadAt(prefix.data(), wanted, 0) != wanted) ThrowFileError("cannot read", input.name, "it got shorter");
    entry.md5_16k = Md5Of(prefix.data(), static_cast<size_t>(wanted));
    set.files.push_back(std::move(entry));
    opened.push_back(std::move(file));
  }
  // Sorting moves the entries; their names find their files again.
  IdentifyPar2Set(set);
  for (const Par2File& file : set.files) {
    const auto at = std::find_if(request_.inputs.begin(), request_.inputs.end(),
                                 [&](const Par2Input& input) { return input.name == file.name; });
    inputs_.push_back(std::move(opened[static_cast<size_t>(at - request_.inputs.begin())]));
    names_.push_back(file.name);
    prefixes_.push_back(file.md5_16k);
    file_digests_.emplace_back();
    slice_digests_.emplace_back(slice_size);
  }
  int64_t first_slice = 0;
  for (const Par2File& file : set.files) {
    first_slices_.push_back(first_slice);
    first_slice += set.SlicesOf(file.length);
  }
  const int64_t slices = set.SliceCount();
  if (slices < 1 || slices > gf16::kMaxInputSlices) {
    throw std::invalid_argument("a PAR2 set holds 1 to 32768 slices, not " + std::to_string(slices));
  }
  count_ = request_.recovery_slices;
  if (count_ < 1 || count_ > 65535) throw std::invalid_argument("a PAR2 set holds 1 to 65535 recovery slices");
}

// The stretch: the whole slice when every recovery slice fits the limit.
void Par2Maker::Plan() {
  const int64_t slice_size = made_.set.slice_size;
  int64_t stretch = slice_size;
  if (RoundUp(slice_size, kAlignment) * count_ > request_.memory_limit) {
    stretch = std::max(kAlignment, request_.memory_limit / count_ / kAlignment * kAlignment);
  }
  made_.stretch = stretch;
  made_.passes = static_cast<int>((slice_size + stretch - 1) / stretch);
  stride_ = RoundUp(stretch, kAlignment);
  recovery_ = TryAllocate(stride_ * count_);
  // Groups of one size: 21 pieces go as one group, 33 as 17 and 16.
  const size_t files = made_.set.files.size();
  const size_t groups = (files + kGroup - 1) / kGroup;
  group_ = (files + groups - 1) / groups;
  const int64_t chunk = std::max(kAlignment, kBatchBytes / static_cast<int64_t>(group_) / kAlignment * kAlignment);
  // A piece's bytes sit in their slot at the offset from a 64-byte boundary
  // that their place in the recovery slices has.
  slot_stride_ = RoundUp(std::min(chunk, stretch) + kAlignment, kAlignment);
  // The batch also takes a whole stretch when the recovery is sealed.
  slots_ =
      std::max({static_cast<int64_t>(group_), kBatchBytes / slot_stride_, (stride_ + slot_stride_ - 1) / slot_stride_});
  batch_ = TryAllocate(slot_stride_ * slots_);
  if (!recovery_ || !batch_) throw std::bad_alloc();
  if (made_.passes > 1) stretch_crcs_.assign(static_cast<size_t>(count_), {});
  recovery_md5s_.resize(static_cast<size_t>(count_));
}

void Par2Maker::CreateOutputs() {
  volumes_ = Par2Volumes(request_.stem, count_);
  made_.files.push_back({ReplacementFile::Create(request_.folder + Par2IndexName(request_.stem), work_), {}});
  for (const Par2Volume& volume : volumes_) {
    made_.files.push_back({ReplacementFile::Create(request_.folder + volume.name, work_), {}});
  }
  // A PAR2 set rebuilds its pieces whole, so it is as private as they are.
  for (Par2Output& output : made_.files) SetPermissionBits(output.file.File(), request_.permission_bits);
}

// With more than one pass the checksums need the inputs in order: a pass
// of their own.
void Par2Maker::HashPass() {
  hashing_ = true;
  recovering_ = false;
  Walk(0, made_.set.slice_size);
}

// The same stretch of every input slice; with one pass the reads also feed
// the checksums.
void Par2Maker::RecoveryPass(int pass) {
  const int64_t start = made_.stretch * pass;
  const int64_t length = std::min(made_.stretch, made_.set.slice_size - start);
  hashing_ = made_.passes == 1;
  recovering_ = true;
  stretch_start_ = start;
  ZeroTogether(team_, recovery_.get(), static_cast<size_t>(stride_ * count_));
  Walk(start, length);
  if (hashing_) {
    WriteWholeRecovery();
  } else {
    WriteStretch(pass, start, length);
  }
}

// Reads the stretch [start, start + length) of every slice, a group of
// pieces side by side, in rows, and works on a batch of rows at a time.
// Each piece's bytes come in order when the stretch is the whole slice.
void Par2Maker::Walk(int64_t start, int64_t length) {
  const Par2Set& set = made_.set;
  const int64_t row_length = std::min(slot_stride_ - kAlignment, length);
  std::vector<Row> rows;
  int64_t used = 0;
  // A batch's reads side by side too: on one thread they would leave the
  // others idle for a good part of the time.
  auto flush = [&] {
    std::vector<std::pair<const Row*, RowItem*>> items;
    for (Row& row : rows) {
      for (RowItem& item : row.items) items.emplace_back(&row, &item);
    }
    team_.Run(items.size(), [&](size_t i) { ReadItem(*items[i].first, *items[i].second); });
    for (const auto& [row, item] : items) Progress(item->present);
    WorkOnRows(rows);
    rows.clear();
    used = 0;
  };
  for (size_t group = 0; group < set.files.size(); group += group_) {
    const size_t end = std::min(set.files.size(), group + group_);
    int64_t slices = 0;
    for (size_t file = group; file < end; ++file) slices = std::max(slices, set.SlicesOf(set.files[file].length));
    for (int64_t slice = 0; slice < slices; ++slice) {
      for (int64_t within = 0; within < length; within += row_length) {
        Row row;
        row.offset = start + within;
        row.position = slice * set.slice_size + row.offset;
        row.length = std::min(row_length, length - within);
        for (size_t file = group; file < end; ++file) {
          if (slice < set.SlicesOf(set.files[file].length)) row.items.push_back({file, first_slices_[file] + slice});
        }
        if (used + static_cast<int64_t>(row.items.size()) > slots_) flush();
        for (RowItem& item : row.items) {
          item.slot = batch_.get() + slot_stride_ * used++ + (row.offset - stretch_start_) % kAlignment;
        }
        rows.push_back(std::move(row));
      }
    }
  }
  if (!rows.empty()) flush();
}

void Par2Maker::ReadItem(const Row& row, RowItem& item) {
  const int64_t file_length = made_.set.files[item.file].length;
  item.present = std::clamp<int64_t>(file_length - row.position, 0, row.length);
  if (item.present > 0 && inputs_[item.file].ReadAt(item.slot, item.present, row.position) != item.present) {
    ThrowFileError("cannot read", names_[item.file], "it got shorter while its PAR2 files were made");
  }
  std::memset(item.slot + item.present, 0, static_cast<size_t>(row.length - item.present));
}

// A batch's work on every thread. Each file's checksums and its slices'
// are streams that take their bytes in order: a task takes the streams of
// some files, as many as share the vector lanes (one where there are none,
// so that hashing, which is then the slowest work, spreads over the cores).
// The recovery work is cut by blocks of the rows and, when there are few
// of them, by exponent too. Every task adds into bytes of its own, so the
// sums are the same in any order.
void Par2Maker::WorkOnRows(const std::vector<Row>& rows) {
  const size_t lanes = request_.vector_code ? Md5VectorLanes() : 1;
  const size_t shares = (group_ + lanes - 1) / lanes;
  const int hash_tasks = hashing_ ? static_cast<int>(2 * shares) : 0;
  int exponent_parts = 0;
  int block_parts = 0;
  if (recovering_) {
    // A task for each block of a row, so that each source block is made
    // ready for the shuffles once for all recovery slices; by exponent too
    // where there are fewer blocks than the team needs tasks.
    int64_t longest = 0;
    for (const Row& row : rows) longest = std::max(longest, row.length);
    block_parts = static_cast<int>(std::max<int64_t>(1, (longest + kGfBlock - 1) / kGfBlock));
    const int wanted = team_.Threads() == 1 ? 1 : team_.Threads() * kTasksPerThread;
    exponent_parts = std::clamp((wanted + block_parts - 1) / block_parts, 1, count_);
  }
  if (recovering_) PrepareFactors(rows);
  const size_t tasks = static_cast<size_t>(hash_tasks + exponent_parts * block_parts);
  team_.Run(tasks, [&](size_t task) {
    if (static_cast<int>(task) < hash_tasks) return HashRows(rows, static_cast<int>(task % 2), task / 2, shares);
    const int recovery_task = static_cast<int>(task) - hash_tasks;
    const int part = recovery_task / block_parts;
    RecoverRows(rows, count_ * part / exponent_parts, count_ * (part + 1) / exponent_parts, recovery_task % block_parts,
                block_parts);
  });
}

void Par2Maker::HashRows(const std::vector<Row>& rows, int part, size_t share, size_t shares) {
  std::vector<Md5Job> jobs;
  for (const Row& row : rows) {
    // A slice's checksums are finished when its next slice begins: its MD5
    // work must be done by then.
    if (part == 1 && row.offset == 0) {
      HashTogether(jobs, request_.vector_code);
      jobs.clear();
    }
    for (const RowItem& item : row.items) {
      if (item.file % shares != share) continue;
      if (part == 0) {
        if (item.present > 0) file_digests_[item.file].Update(item.slot, static_cast<size_t>(item.present), jobs);
      } else {
        slice_digests_[item.file].Update(item.slot, static_cast<size_t>(row.length), jobs);
      }
    }
  }
  HashTogether(jobs, request_.vector_code);
}

// Each row's factors, once for every task: the items that add something
// (zeros add nothing), and for every exponent their constants' powers.
void Par2Maker::PrepareFactors(const std::vector<Row>& rows) {
  row_factors_.assign(rows.size(), {});
  std::vector<std::pair<size_t, size_t>> items;  // row, then place among its items
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const RowItem& item : rows[r].items) {
      if (item.present == 0) continue;
      items.emplace_back(r, row_factors_[r].items.size());
      row_factors_[r].items.push_back(&item);
    }
    row_factors_[r].factors.resize(static_cast<size_t>(count_) * row_factors_[r].items.size());
  }
  team_.Run(items.size(), [&](size_t task) {
    const auto [r, i] = items[task];
    RowFactors& row = row_factors_[r];
    const size_t n = row.items.size();
    const uint16_t constant = gf16::InputSliceConstant(static_cast<int>(row.items[i]->index));
    uint16_t factor = 1;
    for (int e = 0; e < count_; ++e, factor = gf16::Multiply(factor, constant)) {
      row.factors[static_cast<size_t>(e) * n + i] = gf16::Prepare(factor);
    }
  });
}

void Par2Maker::RecoverRows(const std::vector<Row>& rows, int first, int end, int block_part, int block_parts) {
  if (first == end) return;
  std::vector<const uint8_t*> sources;
  gf16::SplitSources split;
  for (size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const RowFactors& prepared = row_factors_[r];
    const size_t n = prepared.items.size();
    for (int64_t at = kGfBlock * block_part; at < row.length; at += kGfBlock * block_parts) {
      const auto block = static_cast<size_t>(std::min(kGfBlock, row.length - at));
      sources.clear();
      for (const RowItem* item : prepared.items) sources.push_back(item->slot + at);
      if (request_.vector_code) split.Take(sources.data(), n, block);
      for (int e = first; e < end; ++e) {
        uint8_t* dest = RecoveryOf(e) + (row.offset - stretch_start_) + at;
        const gf16::PreparedFactor* row_factors = prepared.factors.data() + static_cast<size_t>(e) * n;
        if (request_.vector_code) {
          split.MultiplyAddInto(row_factors, dest);
        } else {
          gf16::LibraryMultiplyAddMany(sources.data(), row_factors, n, dest, block);
        }
      }
    }
  }
}

size_t Par2Maker::VolumeOf(int exponent, int64_t& packet_offset) const {
  for (size_t v = 0; v < volumes_.size(); ++v) {
    const Par2Volume& volume = volumes_[v];
    if (exponent < volume.first_exponent + volume.count) {
      packet_offset = (exponent - volume.first_exponent) * (kRecoveryPacketHead + made_.set.slice_size);
      return v + 1;
    }
  }
  throw std::logic_error("no PAR2 volume holds this exponent");
}

// One pass made every recovery slice whole: each packet's MD5 is taken in
// memory and the packet written at once.
void Par2Maker::WriteWholeRecovery() {
  const int64_t slice_size = made_.set.slice_size;
  std::vector<Md5> packets(static_cast<size_t>(count_));
  std::vector<Md5Job> jobs;
  const Par2PacketType type = Par2RecoverySliceType();
  for (int e = 0; e < count_; ++e) {
    Md5& packet = packets[static_cast<size_t>(e)];
    uint8_t exponent[4];
    for (int i = 0; i < 4; ++i) exponent[i] = static_cast<uint8_t>(static_cast<uint32_t>(e) >> (8 * i));
    packet.Update(made_.set.set_id.data(), made_.set.set_id.size());
    packet.Update(type.data(), type.size());
    packet.Update(exponent, 4);
    jobs.push_back({&packet, RecoveryOf(e), static_cast<size_t>(slice_size)});
  }
  // A task for each set of lanes, or each packet where there are none.
  const size_t lanes = request_.vector_code ? Md5VectorLanes() : 1;
  team_.Run((jobs.size() + lanes - 1) / lanes, [&](size_t task) {
    const size_t first = task * lanes;
    const std::vector<Md5Job> together(jobs.begin() + static_cast<ptrdiff_t>(first),
                                       jobs.begin() + static_cast<ptrdiff_t>(std::min(jobs.size(), first + lanes)));
    HashTogether(together, request_.vector_code);
  });
  for (int e = 0; e < count_; ++e) recovery_md5s_[static_cast<size_t>(e)] = packets[static_cast<size_t>(e)].Finish();
  for (int e = 0; e < count_; ++e) {
    int64_t offset = 0;
    RawFile& volume = FileOf(VolumeOf(e, offset));
    const auto header = Par2PacketHeader(made_.set.set_id, Par2RecoverySliceType(), 4 + slice_size, recovery_md5s_[e]);
    uint8_t head[kRecoveryPacketHead];
    std::memcpy(head, header.data(), header.size());
    for (int i = 0; i < 4; ++i) head[kPar2HeaderLength + i] = static_cast<uint8_t>(static_cast<uint32_t>(e) >> (8 * i));
    WriteWhole(volume, head, kRecoveryPacketHead, offset);
    WriteWhole(volume, RecoveryOf(e), slice_size, offset + kRecoveryPacketHead);
  }
}

// A stretch of every recovery slice, in its place in its packet; its CRC
// proves it when the packet is sealed.
void Par2Maker::WriteStretch(int /*pass*/, int64_t start, int64_t length) {
  for (int e = 0; e < count_; ++e) {
    int64_t offset = 0;
    RawFile& volume = FileOf(VolumeOf(e, offset));
    WriteWhole(volume, RecoveryOf(e), length, offset + kRecoveryPacketHead + start);
    stretch_crcs_[static_cast<size_t>(e)].push_back(CrcOfBlock(RecoveryOf(e), static_cast<size_t>(length)));
  }
}

// Made in stretches, a recovery packet's MD5 needs its whole data: it is
// read back, each stretch against the CRC it was written with, and the
// header written in front of it.
void Par2Maker::SealRecovery() {
  const int64_t slice_size = made_.set.slice_size;
  std::vector<RawFile> readers(made_.files.size());  // the outputs are open for writing only
  for (int e = 0; e < count_; ++e) {
    int64_t offset = 0;
    const size_t output = VolumeOf(e, offset);
    RawFile& volume = FileOf(output);
    if (!readers[output].IsOpen()) {
      const ReplacementFile& file = made_.files[output].file;
      readers[output] = RawFile::OpenForReading(file.CurrentPath(), file.FinalPath());
    }
    uint8_t head[kRecoveryPacketHead] = {};
    for (int i = 0; i < 4; ++i) head[kPar2HeaderLength + i] = static_cast<uint8_t>(static_cast<uint32_t>(e) >> (8 * i));
    Md5 md5 = StartPacketMd5(made_.set.set_id, Par2RecoverySliceType());
    md5.Update(head + kPar2HeaderLength, 4);
    for (int pass = 0; pass < made_.passes; ++pass) {
      const int64_t start = made_.stretch * pass;
      const int64_t length = std::min(made_.stretch, slice_size - start);
      if (readers[output].ReadAt(batch_.get(), length, offset + kRecoveryPacketHead + start) != length ||
          CrcOfBlock(batch_.get(), static_cast<size_t>(length)) !=
              stretch_crcs_[static_cast<size_t>(e)][static_cast<size_t>(pass)]) {
        ThrowFileError("cannot write", volume.Path(), "a recovery slice did not read back as written");
      }
      md5.Update(batch_.get(), static_cast<size_t>(length));
    }
    recovery_md5s_[static_cast<size_t>(e)] = md5.Finish();
    const auto header = Par2PacketHeader(made_.set.set_id, Par2RecoverySliceType(), 4 + slice_size,
                                         recovery_md5s_[static_cast<size_t>(e)]);
    std::memcpy(head, header.data(), header.size());
    WriteWhole(volume, head, kRecoveryPacketHead, offset);
    if (hooks_.cancelled()) throw Par2Stopped{};
  }
}

// The files' ids rest on the first 16 KiB read at the start: a file whose
// start differs now changed during the pass.
void Par2Maker::CheckPrefixes() {
  for (size_t file = 0; file < inputs_.size(); ++file) {
    Par2File& entry = made_.set.files[file];
    const int64_t length = entry.length;
    file_digests_[file].Finish(entry);
    entry.slices = slice_digests_[file].Finish();
    if (entry.length != length || entry.md5_16k != prefixes_[file] || inputs_[file].Length() != length) {
      ThrowFileError("cannot read", names_[file], "it changed while its PAR2 files were made");
    }
  }
}

// Every file gets the set's description and a creator packet; a volume
// after its recovery slices.
void Par2Maker::WriteCritical() {
  const std::vector<std::vector<uint8_t>> critical = Par2CriticalPackets(made_.set);
  const std::vector<uint8_t> creator = Par2CreatorPacket(made_.set, request_.creator);
  for (size_t f = 0; f < made_.files.size(); ++f) {
    Par2Output& output = made_.files[f];
    int64_t offset = 0;
    if (f > 0) {
      const Par2Volume& volume = volumes_[f - 1];
      for (int e = volume.first_exponent; e < volume.first_exponent + volume.count; ++e) {
        output.packets.push_back(recovery_md5s_[static_cast<size_t>(e)]);
      }
      offset = volume.count * (kRecoveryPacketHead + made_.set.slice_size);
    }
    std::vector<uint8_t> tail;
    for (const std::vector<uint8_t>& packet : critical) {
      tail.insert(tail.end(), packet.begin(), packet.end());
      output.packets.push_back(PacketMd5(packet));
    }
    tail.insert(tail.end(), creator.begin(), creator.end());
    output.packets.push_back(PacketMd5(creator));
    WriteWhole(output.file.File(), tail.data(), static_cast<int64_t>(tail.size()), offset);
  }
}

void Par2Maker::Progress(int64_t bytes) {
  hooks_.progress(bytes);
  if (hooks_.cancelled()) throw Par2Stopped{};
}

}  // namespace

Par2Made MakePar2Files(const Par2Request& request, WorkFolder& work, const Par2Hooks& hooks) {
  return Par2Maker(request, work, hooks).Make();
}

int Par2RecoverySliceCount(int64_t set_bytes, int64_t slice_size, int percent) {
  const __int128 wanted = (static_cast<__int128>(set_bytes) * percent + 100 * slice_size - 1) / (100 * slice_size);
  return static_cast<int>(std::clamp<__int128>(wanted, 1, 65535));
}

}  // namespace partiva
