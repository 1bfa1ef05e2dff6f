// Entry point of the qvb command-line tool.
#include "base/UTemporaryFile.h"
#include "cli/UCommandLine.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::ios::sync_with_stdio(false);
    qvb::RemoveTemporaryFileOnSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int code = qvb::RunCommandLine(args, std::cout, std::cerr);
    std::cout.flush();
    return code;
}
