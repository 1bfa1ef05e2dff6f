// The qvb command-line tool: argument parsing and dispatch to its commands.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qvb {

/// Runs qvb with `args` (without the program name). Returns the exit code: 0 on success,
/// 1 when a command failed (message "qvb: <message>" on `err`), 2 for a usage error.
int RunCommandLine(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace qvb
