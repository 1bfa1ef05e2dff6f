// The order of the application services at start and at exit.
#include "services/UStartup.h"

#include "services/UErrorLog.h"
#include "services/UFileUtils.h"
#include "services/UMultiLang.h"
#include "services/UWorkerPool.h"

#include <mutex>

namespace qvb {

namespace {

// Serializes start and stop. Each holds it for its whole run, so a stop never sees a half-done
// start, and the globals below are only touched under it.
std::mutex gStateLock;
// Set by the first start and cleared by stop, so a repeated start or stop does nothing. After a
// stop, the services can be started again.
bool gStarted = false;
// Records whether this start set up logging, so stop writes the shutdown line and removes the
// handler only in that case.
bool gLogging = false;
std::string gExecutablePath;
// Kept so that stop calls the stop hooks that were given at start.
TApplicationServicesHooks gHooks;

} // namespace

void StartApplicationServices(const TApplicationServicesHooks &hooks)
{
    StartApplicationServices(hooks, ExecutablePath());
}

void StartApplicationServices(const TApplicationServicesHooks &hooks,
                              const std::string &executablePath)
{
    const std::lock_guard<std::mutex> lock(gStateLock);
    if (gStarted)
        return;
    gStarted = true;
    gHooks = hooks;
    gExecutablePath = executablePath;
    const bool development = IsDevelopmentEnvironment(executablePath);

    if (!development && hooks.fixTextRules)
        hooks.fixTextRules();
    // The random source (OpenSSL's generator) needs no lock of ours, and the base64 tables
    // of the settings file are built at compile time.
    if (hooks.startWorkerPool)
        hooks.startWorkerPool();
    else
        StartWorkerPool();
    InitMultiLang(executablePath);
    RegisterStandardCrashReporters();
    SetCrashReportWindow(hooks.crashReportWindow);
    SetInterfaceThreadDispatcher(hooks.interfaceThreadDispatcher);

    gLogging = !development;
    if (gLogging) {
        InitErrorLog();
        if (!SkipStartStopLog(executablePath))
            LogApplicationStartup();
        InstallApplicationExceptionHandler();
    }
}

void StopApplicationServices()
{
    const std::lock_guard<std::mutex> lock(gStateLock);
    if (!gStarted)
        return;
    gStarted = false;
    // The update service stops before the shutdown line is written and while the worker pool still
    // runs.
    if (gHooks.stopUpdateService)
        gHooks.stopUpdateService();
    if (gLogging) {
        if (!SkipStartStopLog(gExecutablePath))
            LogApplicationShutdown();
        RemoveApplicationExceptionHandler();
    }
    if (gHooks.stopWorkerPool)
        gHooks.stopWorkerPool();
    else
        StopWorkerPool();
    ClearCrashReporters();
    // Emptied so that the closures given at start are released and never called after this stop.
    gHooks = {};
}

} // namespace qvb
