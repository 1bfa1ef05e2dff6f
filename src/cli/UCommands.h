// The qvb commands, one file each. Every Run function takes the arguments from the
// command name on, writes results to `out` and progress or warnings to `err`, returns
// the exit code (0 success, 1 failure) and raises EUsageError for wrong arguments and
// the archive's errors for the rest.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qvb {

using TCommandRunner = int (*)(const std::vector<std::string> &args, std::ostream &out,
                               std::ostream &err);

int RunListCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunExtractCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunCatCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunCreateCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunTestCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunAddCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunDeleteCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunRenameCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunMkdirCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunMountCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);
int RunUnmountCommand(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace qvb
