// Random bytes from the kernel: getrandom(), or /dev/urandom where the call is
// missing.
#include "os/os_random.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace os {

namespace {

// Fallback when the kernel lacks getrandom: reads until size bytes have arrived, retrying a read
// cut short by a signal; end of file or an error closes the descriptor and fails.
bool readUrandom(byte* p, size_t size) {
  int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  ::close(fd);
  return true;
}

}  // namespace

// getrandom may return fewer bytes than asked, so the loop carries on from where it stopped; only
// ENOSYS (the call is absent) turns to /dev/urandom for the rest, and any other error fails.
bool randomBytes(void* out, size_t size) {
  byte* p = static_cast<byte*>(out);
  while (size > 0) {
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOSYS && readUrandom(p, size);
    p += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace os
