// Argument parsing and the command table of qvb.
#include "cli/UCommandLine.h"

#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"
#include "services/UVersion.h"

#include <exception>
#include <ostream>
#include <string_view>

namespace qvb {

namespace {

constexpr const char *kUsage = R"(Usage: qvb COMMAND [ARGUMENTS]

Reads and writes Quillvault archives (.qvb) and help containers (.tvh).

Commands:
  list ARCHIVE [--json]           show the archive's folders and files
  extract ARCHIVE DESTDIR         restore the archive (or one of its folders) into a folder
  cat ARCHIVE ENTRY               write one entry's decoded bytes to stdout
  create ARCHIVE FOLDER           store a folder into a new archive
  test ARCHIVE                    decode every entry and check the .sha3 digests

Run "qvb COMMAND --help" for a command's options.

Options:
  --help      show this text and exit
  --version   show the version and exit
)";

struct TCommand
{
    std::string_view name;
    TCommandRunner run;
};

constexpr TCommand kCommands[] = {
    {"list", RunListCommand},     {"extract", RunExtractCommand}, {"cat", RunCatCommand},
    {"create", RunCreateCommand}, {"test", RunTestCommand},
};

} // namespace

int RunCommandLine(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    try {
        if (args.empty())
            throw EUsageError("no command given", kUsage);
        const std::string &command = args[0];
        if (command == "--help" || command == "-h") {
            out << kUsage;
            return 0;
        }
        if (command == "--version") {
            out << "qvb " << Utf16ToUtf8(ApplicationVersionText()) << "\n";
            return 0;
        }
        for (const TCommand &entry : kCommands)
            if (entry.name == command)
                return entry.run(args, out, err);
        if (!command.empty() && command[0] == '-')
            throw EUsageError("unknown option '" + command + "'", kUsage);
        throw EUsageError("unknown command '" + command + "'", kUsage);
    } catch (const EUsageError &e) {
        out.flush();
        err << "qvb: " << e.what() << "\n" << e.Usage();
        return 2;
    } catch (const EQVBEntryError &e) {
        out.flush();
        err << "qvb: " << EntryFailureText(e.EntryPath(), e.Reason(), e.Style(), false) << "\n";
        return 1;
    } catch (const EQVBFileDoesNotExist &e) {
        // the archive layer's message is the bare file name
        out.flush();
        err << "qvb: " << e.what() << ": no such file\n";
        return 1;
    } catch (const std::exception &e) {
        out.flush();
        err << "qvb: " << ErrorText(e) << "\n";
        return 1;
    }
}

} // namespace qvb
