// qvbupdatedemo [--download]: the update window as the explorer shows it, against an update
// server on 127.0.0.1 that the demo starts, with a new version signed by a throw-away key
// made at start. With --download, "Installer" is pressed once the window shows: the new
// version arrives slowly, so the download can be watched (and cancelled). What it installs
// replaces a stand-in program in a temporary folder, never the demo itself.
#include "app/FUpdater.h"
#include "base/UText.h"
#include "services/UFileUtils.h"
#include "services/UUpdateSigning.h"
#include "ui/UGuardedApplication.h"

#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    qvb::TGuardedApplication application(argc, argv);
    // Only an exact first argument "--download" counts; any other arguments are ignored.
    const bool download = argc > 1 && std::string(argv[1]) == "--download";
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);

    char folderPattern[] = "/tmp/qvbupdatedemo-XXXXXX";
    // mkdtemp replaces the XXXXXX with a unique name; if it fails the demo exits with code 1
    // before anything is started.
    if (::mkdtemp(folderPattern) == nullptr)
        return 1;
    const std::string folder = folderPattern;
    const std::string program = folder + "/qvbexplorer";
    // The executable script, with mode 0755, is the file the installation replaces.
    qvb::WriteFileReplacing(program, "#!/bin/sh\necho the version being replaced\n", 0755);

    const qvb::TUpdateSigningKey key = qvb::MakeUpdateSigningKey();
    std::string newVersion = "#!/bin/sh\necho the new version\n";
    // Pads the script with newlines to 6 << 20 = 6291456 bytes. At 32768 bytes per 40 ms chunk
    // that is 192 chunks, about 7.7 seconds plus the signature's share, long enough to watch or
    // cancel.
    newVersion.resize(6 << 20, '\n');
    const std::string signedVersion = qvb::SignUpdateContent(newVersion, key, "Velmora");

    qvb::TVersionNumbers own;
    qvb::ApplicationFileVersion(own);
    // For an own version 1.4, next is "1.5" and current "1.4": the first entry is newer, the
    // second equals the demo's own and the third has no size, so BuildVersionPage greys those two.
    const std::string next = std::to_string(own.Major) + "." + std::to_string(own.Minor + 1);
    const std::string current = std::to_string(own.Major) + "." + std::to_string(own.Minor);

    httplib::Server server;
    std::atomic<bool> stopping{false};
    int port = 0;
    // The list is built on each request because the port is known only after binding; `port` is
    // captured by reference.
    server.Get("/", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(
            R"([{"version": ")" + next + R"(", "url": "http://127.0.0.1:)" + std::to_string(port) +
                R"(/qvbexplorer", "hash": ")" + qvb::Sha3HexDigest(signedVersion) +
                R"(", "size": )" + std::to_string(signedVersion.size()) +
                R"(, "changes": "<ul><li>Archives open twice as fast.</li><li>Find in the list (Ctrl+F).</li><li>Drag files out of the list.</li></ul>"},
                 {"version": ")" +
                current +
                R"(", "size": 5600000, "changes": "<ul><li>Creating an archive can be cancelled.</li><li>French and English texts.</li></ul>"},
                 {"version": "0.0.9", "changes": "<ul><li>First version.</li></ul>"}])",
            "application/json");
    });
    server.Get("/qvbexplorer", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content_provider(
            signedVersion.size(), "application/octet-stream",
            [&](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                if (stopping)
                    return false;
                sink.write(signedVersion.data() + offset,
                           std::min<std::size_t>(32768, signedVersion.size() - offset));
                return true;
            });
    });
    // Binding first picks a free port and sets `port` before the listening thread can answer any
    // request.
    port = server.bind_to_any_port("127.0.0.1");
    std::thread serverThread([&] { server.listen_after_bind(); });

    qvb::TUpdaterEnvironment environment;
    environment.executablePath = program;
    environment.key = key.publicKey;
    qvb::InstallQtUpdateService(environment);
    qvb::StartUpdateCheck(u"http://127.0.0.1:" + qvb::Utf8ToUtf16(std::to_string(port)) +
                              std::u16string(qvb::kUpdateCheckQuery),
                          true);
    if (download) {
        // Polls every 200 ms until the update window is shown, then clicks Install once and stops
        // polling.
        auto *presser = new QTimer(&application);
        QObject::connect(presser, &QTimer::timeout, [presser] {
            if (qvb::UpdaterForm() != nullptr && qvb::UpdaterForm()->isVisible()) {
                presser->stop();
                qvb::UpdaterForm()->InstallButton()->click();
            }
        });
        presser->start(200);
    }
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    // Shutdown order: the provider is told to stop, then the server stops, its thread is joined,
    // and only then is the temporary folder removed.
    stopping = true;
    server.stop();
    serverThread.join();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return code;
}
