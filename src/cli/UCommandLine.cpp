// Argument parsing and the command table of qvb.
#include "cli/UCommandLine.h"

#include "cli/UListCommand.h"

#include <exception>
#include <ostream>

namespace qvb {

namespace {

constexpr const char *kUsage = R"(Usage: qvb COMMAND [ARGUMENTS]

Reads and writes Quillvault archives (.qvb) and help containers (.tvh).

Commands:
  list ARCHIVE [--json]   show the archive's folders and files; --json prints one
                          JSON object with every entry's offset, sizes and style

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

int RunList(const std::vector<std::string> &args, std::ostream &out)
{
    std::string archive;
    bool json = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else if (!args[i].empty() && args[i][0] == '-')
            throw EUsageError("list: unknown option '" + args[i] + "'");
        else if (archive.empty())
            archive = args[i];
        else
            throw EUsageError("list: more than one archive given");
    }
    if (archive.empty())
        throw EUsageError("list: no archive given");
    ListArchive(archive, json, out);
    return 0;
}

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
        if (command == "list")
            return RunList(args, out);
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
