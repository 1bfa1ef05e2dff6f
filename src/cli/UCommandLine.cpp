// Argument parsing and the command table of qvb.
#include "cli/UCommandLine.h"

#include "archive/QVBArchive.h"
#include "base/UText.h"
#include "cli/UCliSupport.h"
#include "cli/UCommands.h"
#include "services/UVersion.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <ostream>
#include <string_view>

namespace qvb {

namespace {

// Printed for "qvb --help" and after a usage error of qvb itself; each command has its own usage
// text.
constexpr const char *kUsage = R"(Usage: qvb COMMAND [ARGUMENTS]

Reads and writes Quillvault archives (.qvb) and help containers (.tvh).

Commands:
  list ARCHIVE [--json]           show the archive's folders and files
  extract ARCHIVE DESTDIR         restore the archive (or one of its folders) into a folder
  cat ARCHIVE ENTRY               write one entry's decoded bytes to stdout
  create ARCHIVE FOLDER           store a folder into a new archive
  test ARCHIVE                    decode every entry and check the .sha3 digests
  add ARCHIVE PATH...             add files and folders to an archive
  delete ARCHIVE ENTRY...         remove files and folders from an archive
  rename ARCHIVE OLD NEW          rename or move a file or folder of an archive
  mkdir ARCHIVE DIR...            make folders in an archive
  mount ARCHIVE DIR               show the archive as a read-only folder at DIR
  unmount DIR                     end the view that mount shows at DIR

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

// RunCommandLine searches this table for an exact match of args[0].
constexpr TCommand kCommands[] = {
    {"list", RunListCommand},     {"extract", RunExtractCommand}, {"cat", RunCatCommand},
    {"create", RunCreateCommand}, {"test", RunTestCommand},       {"add", RunAddCommand},
    {"delete", RunDeleteCommand}, {"rename", RunRenameCommand},   {"mkdir", RunMkdirCommand},
    {"mount", RunMountCommand},   {"unmount", RunUnmountCommand},
};

} // namespace

// Runs one command line whose args[0] is the command, and returns 0 on success, 2 on a usage error
// and 1 on any other failure, each failure printed as a "qvb: " line on err.
int RunCommandLine(const std::vector<std::string> &args, std::ostream &out, std::ostream &err)
{
    // What a failed command says, unless standard output failed first: then that is why.
    const auto fail = [&](const std::string &message) {
        // Flushing first writes out what the command buffered before the message, and shows
        // whether standard output has failed.
        out.flush();
        err << "qvb: " << MessageLine(out ? message : OutputError(out).what()) << "\n";
        return 1;
    };
    try {
        int code = 0;
        if (args.empty())
            throw EUsageError("no command given", kUsage);
        const std::string &command = args[0];
        const auto found =
            std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const TCommand &entry) { return entry.name == command; });
        // --help and --version are handled apart from the table and need no command.
        if (command == "--help" || command == "-h") {
            out << kUsage;
        } else if (command == "--version") {
            out << "qvb " << Utf16ToUtf8(ApplicationVersionText()) << "\n";
        } else if (found != std::end(kCommands)) {
            code = found->run(args, out, err);
        } else if (!command.empty() && command[0] == '-') {
            throw EUsageError("unknown option '" + MessagePath(command) + "'", kUsage);
        } else {
            throw EUsageError("unknown command '" + MessagePath(command) + "'", kUsage);
        }
        // A write that failed while the command ran becomes EOutputError here, and exit code 1
        // through the last handler, even when the command itself returned 0.
        CheckOutput(out);
        return code;
    } catch (const EUsageError &e) {
        out.flush();
        // The command's usage text follows the message.
        err << "qvb: " << MessageLine(e.what()) << "\n" << e.Usage();
        return 2;
    } catch (const EQVBEntryError &e) {
        // Entry errors from the archive layer get the missing-key hint, since keyGiven is false
        // here.
        return fail(EntryFailureText(e.EntryPath(), e.Reason(), e.Style(), false));
    } catch (const EQVBFileDoesNotExist &e) {
        // the archive layer's message is the bare file name
        return fail(MessagePath(e.what()) + ": no such file");
    } catch (const std::exception &e) {
        return fail(ErrorText(e));
    }
}

} // namespace qvb
