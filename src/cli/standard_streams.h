// The standard streams of partiva-cli: open at the start, and a failed write
// of its output reported at the end instead of passing as success.
#pragma once

namespace partiva::cli {

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no
// file the program opens later (a piece, a temporary) takes that number and
// receives the log or the progress bar.
void OpenClosedStandardStreams();

// Whether descriptor fd (0 to 2) was closed when the program started, before
// OpenClosedStandardStreams put /dev/null there: a command that reads or
// writes its data through that stream must refuse, not take /dev/null for it.
bool WasClosedAtStart(int fd);

// Flushes stdout, keeping the reason of a failed write for the end.
void FlushStandardOutput();

// Flushes and closes stdout at the end of the program. When any write to it
// failed, prints "partiva-cli: write error: <reason>" on stderr and gives 1,
// or status when that already is a failure; otherwise gives status.
int CloseStandardOutput(int status);

}  // namespace partiva::cli
