#include "base/UTemporaryFile.h"
#include "testsupport/UTestFiles.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qvb {
namespace {

// A child that creates, records, closes and removes temporary files in a loop, as qvb does
// for one archive, while two more threads run with the signals open: a SIGTERM sent to the
// process at any moment runs the handler in any of its threads.
[[noreturn]] void CreateTemporaryFilesForever(const std::string &folder)
{
    RemoveTemporaryFileOnSignal();
    std::atomic<bool> stop{false};
    const auto spin = [&stop] {
        while (!stop.load(std::memory_order_relaxed)) {
        }
    };
    std::thread first(spin);
    std::thread second(spin);
    for (;;) {
        std::string path = folder + "/t.XXXXXX";
        auto held = std::make_optional<TSignalsHeld>();
        const int fd = ::mkstemp(path.data());
        if (fd < 0)
            std::_Exit(3);
        const TPendingTemporaryFile pending(AT_FDCWD, path.c_str());
        held.reset();
        ::close(fd);
        ::unlink(path.c_str());
    }
}

// Not in a *Threads suite: ThreadSanitizer defers signals, which this test is about.
TEST(TemporaryFileSignals, NoFileLeftWhateverThreadTakesTheSignal)
{
    const TTemporaryFolder temporary("qvb-signal");
    const std::string &folder = temporary.Path();
    std::mt19937 random(20);
    std::uniform_int_distribution<int> delay(1000, 6000); // microseconds
    for (int round = 0; round < 60; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            CreateTemporaryFilesForever(folder);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        for (int wait = 0; wait < 1000 && ended == 0; ++wait) {
            ended = ::waitpid(child, &status, WNOHANG);
            if (ended == 0)
                ::usleep(10000);
        }
        if (ended == 0) { // a hang is a failure, not a test that never ends
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the child did not end on SIGTERM in round " << round;
        }
        ASSERT_EQ(ended, child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ", status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        ASSERT_TRUE(std::filesystem::is_empty(folder))
            << "a temporary file was left in round " << round;
    }
}

} // namespace
} // namespace qvb
