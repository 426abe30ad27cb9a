// Waiting on a stream that is not a regular file (a pipe, a terminal, a
// socket) in short steps, so that a run asked to stop is not held by a
// program on the other end that never sends or never takes another byte.
#pragma once

#include <atomic>

namespace partiva {

// Whether a read of fd can wait without end for its writer: fd is no
// regular file and no block device (a pipe, a socket, a terminal).
bool StreamReadsWait(int fd);

// Whether a write to fd can wait without end for its reader: fd is a pipe
// or a socket. (A device such as /dev/null takes its bytes at once.)
bool StreamWritesWait(int fd);

// Waits until fd is ready for events (POLLIN or POLLOUT), or reports an
// error or a hang-up, which the next read or write then meets. Gives false,
// without waiting on, once stop is set; a null stop waits as long as it takes.
bool WaitUntilReady(int fd, short events, const std::atomic<bool>* stop);

// A descriptor of its own, open for writing and non-blocking, on the pipe
// that fd writes to, or -1 where there is none (fd is no pipe, the pipe has
// no reader, /proc is not there). Unlike setting O_NONBLOCK on fd itself,
// this leaves the programs that share fd's open file untouched.
int OpenOwnNonBlockingWriter(int fd);

}  // namespace partiva
