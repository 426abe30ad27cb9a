#include "par2/md5.h"

namespace partiva {

Md5Digest Md5Of(const void* data, size_t length) {
  Md5 hash;
  hash.Update(data, length);
  return hash.Finish();
}

}  // namespace partiva
