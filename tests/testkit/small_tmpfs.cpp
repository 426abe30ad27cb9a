/*
 * Mounts a size-limited tmpfs for a test and fills a file system block by block until no free
 * space is reported.
 */
#include "testkit/small_tmpfs.h"

#include <sys/mount.h>

#include <fstream>
#include <string>

#include "run/free_space.h"

namespace partiva::testkit {

SmallTmpfs::SmallTmpfs(int64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH lets the unmount succeed while files are still open. It comes before dir_ is
  // destroyed, which removes the folder.
  if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
}

void FillFileSystem(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(4096, 'z');
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  // Each block is flushed so that the next free-space query counts it.
  while (out && FreeBytesIn(folder).value_or(0) > 0)
    out.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
}

}  // namespace partiva::testkit
