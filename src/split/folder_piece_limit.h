// The largest file a folder's file system holds, asked before a split writes
// pieces that could not be stored whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace partiva {

// FAT (FAT12/16/32, statfs type MSDOS_SUPER_MAGIC) keeps a file's size in 32
// bits. exFAT, its successor on large sticks, has no such limit.
inline constexpr int64_t kFatMaxFileSize = (int64_t{1} << 32) - 1;
inline constexpr int64_t kMsdosSuperMagic = 0x4d44;

// Why pieces of piece_size bytes (the largest piece the split will write) do
// not fit on the file system of type fs_type (a statfs f_type) that folder
// is on, naming the limit; nothing when they fit.
std::optional<std::string> PieceSizeProblemForFileSystem(const std::string& folder, int64_t fs_type,
                                                         int64_t piece_size);

// The same for the file system folder is on. Nothing when that cannot be
// asked: a missing folder is reported by the folder checks.
std::optional<std::string> PieceSizeProblemForFolder(const std::string& folder, int64_t piece_size);

}  // namespace partiva
