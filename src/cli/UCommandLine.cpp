// Argument parsing and the command table of qvb.
#include "cli/UCommandLine.h"

#include <exception>
#include <ostream>

namespace qvb {

namespace {

constexpr const char *kUsage = R"(Usage: qvb COMMAND [ARGUMENTS]

Reads and writes Quillvault archives (.qvb) and help containers (.tvh).

Options:
  --help      show this text and exit
  --version   show the version and exit
)";

class EUsageError : public std::exception
{
public:
    explicit EUsageError(std::string message)
        : FMessage(std::move(message))
    {}
    const char *what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

} // namespace

int RunCommandLine(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    try {
        if (args.empty())
            throw EUsageError("no command given");
        const std::string &command = args[0];
        if (command == "--help" || command == "-h") {
            out << kUsage;
            return 0;
        }
        if (command == "--version") {
            out << "qvb " << QVB_VERSION << "\n";
            return 0;
        }
        if (!command.empty() && command[0] == '-')
            throw EUsageError("unknown option '" + command + "'");
        throw EUsageError("unknown command '" + command + "'");
    } catch (const EUsageError &e) {
        err << "qvb: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception &e) {
        err << "qvb: " << e.what() << "\n";
        return 1;
    }
}

} // namespace qvb
