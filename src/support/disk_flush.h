// Getting written files onto the device, and reading them back from there:
// a verdict that says SUCCESSFUL must not rest on data held only in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace partiva {

// Forces the data of the files and the entries of their folders to the
// device. Throws FileError naming the folder whose file system reports a
// failed write of any of them.
void FlushToDisk(const std::vector<std::string>& paths);

// FlushToDisk on a thread of its own, while the caller's thread calls
// waiting every few hundred milliseconds (to show what is still to go).
void FlushToDisk(const std::vector<std::string>& paths, const std::function<void()>& waiting);

// Forces the data of the open file at handle to the device, again where a
// signal interrupts it; false, with errno set, when the device reports a
// failed write.
bool SyncFileData(int handle);

// Drops the files' cached pages, so that the next read of them comes from
// the device: for files already flushed (FlushToDisk).
void DropFromCache(const std::vector<std::string>& paths);

// FlushToDisk, then DropFromCache.
void FlushAndDropFromCache(const std::vector<std::string>& paths);

}  // namespace partiva
