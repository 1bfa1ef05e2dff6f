// Entry point of the qvb command-line tool.
#include "base/UTemporaryFile.h"
#include "cli/UCliSupport.h"
#include "cli/UCommandLine.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <malloc.h>
#include <unistd.h>

namespace {

// A standard handle that is closed would be taken by the next file qvb opens (the
// archive, or its temporary file) and messages would be written into it: each one gets
// /dev/null instead, standard output read-only so that writing to it still fails.
void OpenStandardHandles()
{
    for (const int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(handle, F_GETFD) < 0 && errno == EBADF)
            ::open("/dev/null", handle == STDERR_FILENO ? O_WRONLY : O_RDONLY);
}

} // namespace

int main(int argc, char **argv)
{
    OpenStandardHandles();
    // Entries are unpacked one after another through buffers of the same sizes: freed
    // memory is kept for the next one instead of going back to the system each time
    // (about a quarter of extract's time on a tree of small files).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::ios::sync_with_stdio(false);
    qvb::RemoveTemporaryFileOnSignal();
    // past a file size limit a write fails (and is reported, its file removed) rather
    // than the process being killed with its temporary file left behind
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    qvb::TOutputBuffer outputBuffer(STDOUT_FILENO);
    std::ostream out(&outputBuffer);
    int code = qvb::RunCommandLine(args, out, std::cerr);
    // the last word of the output: a file system may report a failed write only here
    if (::close(STDOUT_FILENO) != 0 && errno != EBADF && outputBuffer.Error() == 0) {
        std::cerr << "qvb: cannot write output: " << std::strerror(errno) << "\n";
        code = 1;
    }
    return code;
}
