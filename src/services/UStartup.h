// Start-up and exit of the application services, in their fixed order. The program's
// main calls StartApplicationServices once its QApplication exists (Qt sets the process
// locale in that constructor, and the text rules must come after it) and
// StopApplicationServices after the event loop ends:
//
//     TGuardedApplication application(argc, argv);       // ui: notify() -> handler
//     StartApplicationServices(QtApplicationServicesHooks());
//     ... main window, application.exec() ...
//     StopApplicationServices();
//
// The hooks are the parts that live in higher layers or come later (the update service);
// an empty hook is skipped, except the worker pool's, which default to StartWorkerPool and
// StopWorkerPool (services/UWorkerPool.h).
#pragma once

#include "services/UCrashTools.h"

#include <functional>
#include <string>

namespace qvb {

struct TApplicationServicesHooks
{
    /// Fixes the process-wide text and number rules (the ui layer's
    /// InstallProgramTextRules); skipped inside the development environment.
    std::function<void()> fixTextRules;
    /// Creates the worker pool; empty: StartWorkerPool (jobs' exceptions are handed to
    /// the interface thread through `interfaceThreadDispatcher`).
    std::function<void()> startWorkerPool;
    /// Shuts the worker pool down with a bounded wait; empty: StopWorkerPool (500 ms).
    std::function<void()> stopWorkerPool;
    /// Stops the update service: ends a running check without waiting, cancels the timer.
    std::function<void()> stopUpdateService;
    /// The crash report window and the hand-over to the interface thread.
    TCrashReportWindow crashReportWindow;
    TInterfaceThreadDispatcher interfaceThreadDispatcher;
};

/// In order: the text rules, the worker pool, the translation service's debug flag, the
/// crash reporters (application, operating system, session) with the launch time; then,
/// unless the executable's path contains "bds" (the development environment): the error
/// log, the line "Application Startup" (unless SkipStartStopLog) and the application
/// exception handler. A second call does nothing.
void StartApplicationServices(const TApplicationServicesHooks &hooks = {});
/// The same with the executable's path given: what the "bds", ".skipstartstoplog" and
/// ".multilangdebug" rules look at.
void StartApplicationServices(const TApplicationServicesHooks &hooks,
                              const std::string &executablePath);

/// In reverse order: the update service stops, "Application Shutdown" is logged (unless
/// skipped) and the handler removed, the worker pool shuts down, the reporters are freed.
/// Does nothing when the services were not started or are already stopped. A process
/// ended by the crash reporter never gets here.
void StopApplicationServices();

} // namespace qvb
