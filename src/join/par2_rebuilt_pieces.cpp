#include "join/par2_rebuilt_pieces.h"

#include "par2/par2_set_files.h"
#include "support/shown_text.h"

namespace partiva {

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
    if (auto found = read_back.find(names[i]); found != read_back.end()) {
      proven = found->second;
    } else if (auto read = checked.find(names[i]); read != checked.end()) {
      proven = read->second.crc;
    }
    if (proven != crcs[i]) {
      faults.push_back(EscapeControlCharacters(names[i]) + ": not the bytes checked against " + Check().index_name +
                       " before the copy");
    }
  }
  return faults;
}

}  // namespace partiva
