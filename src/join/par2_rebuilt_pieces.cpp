/*
 * Drives a Par2Rebuild for a join. Prepare gives an object only when there is something to
 * rebuild; Rebuild then sets the work folder in which the constructor's callback creates the
 * files. PathOf, CrcOf, ChangedSinceProven and WriteOver rest on what that run left in rebuild_,
 * so they come after it. WriteOver puts the rebuilt bytes into the joined file and proves them by
 * a second read.
 */
#include "join/par2_rebuilt_pieces.h"

#include <algorithm>

#include "par2/par2_set_files.h"
#include "support/crc32.h"
#include "support/disk_flush.h"
#include "support/raw_file.h"
#include "support/shown_text.h"

namespace partiva {

// The callback keeps this, so the object must stay at one address; set is held by reference and
// must outlive it.
Par2RebuiltPieces::Par2RebuiltPieces(RunSequence& run, const PieceSet& set)
    : set_(set),
      rebuild_(
          run, set,
          [this](const std::string& name) {
            // Never named: the piece's own name in the output folder only
            // says what the temporary is for.
            return ReplacementFile::Create(folder_path_ + name, *work_);
          },
          "cannot be rebuilt from the PAR2 files") {
  rebuild_.RebuildPiecesOnly();
}

std::unique_ptr<Par2RebuiltPieces> Par2RebuiltPieces::Prepare(RunSequence& run, const PieceSet& set) {
  if (Par2FilesOf(set.folder, set.stem).empty()) return nullptr;
  auto pieces = std::make_unique<Par2RebuiltPieces>(run, set);
  if (!pieces->rebuild_.Prepare() || pieces->rebuild_.NothingToRebuild()) return nullptr;
  return pieces;
}

int64_t Par2RebuiltPieces::Room() const {
  int64_t room = 0;
  for (const SetPiece& piece : set_.pieces) {
    if (Rebuilds(piece.name)) room += LengthOf(piece.name).value_or(0);
  }
  return room;
}

std::optional<int64_t> Par2RebuiltPieces::LengthOf(const std::string& name) const {
  if (!Rebuilds(name)) return std::nullopt;
  return rebuild_.DescribedLength(name);
}

bool Par2RebuiltPieces::Rebuild(WorkFolder& work, const std::string& folder_path) {
  // Both are set before the rebuild starts, since its callback dereferences work_, which is null
  // until now. folder_path goes directly before the piece's name, so it must bring its own
  // separator.
  work_ = &work;
  folder_path_ = folder_path;
  return rebuild_.RebuildAndProve();
}

std::optional<std::string> Par2RebuiltPieces::PathOf(const std::string& name) {
  ReplacementFile* file = rebuild_.FileFor(name);
  if (!file) return std::nullopt;
  return file->CurrentPath();
}

std::vector<std::string> Par2RebuiltPieces::ChangedSinceProven(const std::vector<std::string>& names,
                                                               const std::vector<uint32_t>& crcs) const {
  std::vector<std::string> faults;
  const auto& read_back = rebuild_.ReadBackCrcs();
  const auto& checked = Check().files_read;
  for (size_t i = 0; i < names.size() && i < crcs.size(); ++i) {
    std::optional<uint32_t> proven;
    // The read-back comes first: the check may have read a rebuilt piece too, but then its old
    // bytes.
    if (auto found = read_back.find(names[i]); found != read_back.end()) {
      proven = found->second;
    } else if (auto read = checked.find(names[i]); read != checked.end()) {
      proven = read->second.crc;
    }
    // An empty proven differs from every CRC, so a piece neither rebuilt nor read by the check is
    // reported too.
    if (proven != crcs[i]) {
      faults.push_back(EscapeControlCharacters(names[i]) + ": not the bytes checked against " + Check().index_name +
                       " before the copy");
    }
  }
  return faults;
}

std::vector<std::string> Par2RebuiltPieces::WriteOver(const std::string& path, const std::string& shown,
                                                      const std::map<std::string, int64_t>& offsets,
                                                      const std::function<bool()>& cancelled) {
  std::vector<uint8_t> buffer(size_t{1} << 20);
  const auto size = static_cast<int64_t>(buffer.size());
  std::vector<std::string> faults;
  RawFile output = RawFile::OpenForUpdate(path, shown);
  for (const auto& [name, offset] : offsets) {
    // Each name in offsets must be a piece that has its rebuilt file.
    RawFile piece = RawFile::OpenForReading(*PathOf(name), set_.folder + name);
    int64_t done = 0;
    while (const int64_t got = piece.Read(buffer.data(), size)) {
      if (output.WriteAt(buffer.data(), got, offset + done) != got) {
        // A short write ends the whole pass at once, before the read-back.
        faults.push_back(EscapeControlCharacters(name) +
                         " could not be written into the joined file: " + output.ShortWriteReason());
        return faults;
      }
      done += got;
      if (cancelled()) throw Par2RebuildStopped{};
    }
  }
  output.Close();
  FlushAndDropFromCache({path});
  RawFile again = RawFile::OpenForReading(path, shown);
  for (const auto& [name, offset] : offsets) {
    const int64_t length = *LengthOf(name);
    uint32_t crc_register = kCrcStart;
    for (int64_t done = 0; done < length;) {
      // The last read is cut at the piece's end to keep the next piece's bytes out of the CRC:
      // 2500000 bytes are read as 1048576, 1048576 and 402848.
      const int64_t got = again.ReadAt(buffer.data(), std::min(size, length - done), offset + done);
      // A file that ends early leaves the CRC over fewer bytes, for the comparison below to
      // report.
      if (got <= 0) break;
      crc_register = UpdateCrcBlock(buffer.data(), static_cast<size_t>(got), crc_register);
      done += got;
      if (cancelled()) throw Par2RebuildStopped{};
    }
    if (FinishCrc(crc_register) != CrcOf(name)) {
      faults.push_back(EscapeControlCharacters(name) +
                       ": written into the joined file, it did not read back as rebuilt");
    }
  }
  return faults;
}

}  // namespace partiva
