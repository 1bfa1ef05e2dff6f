// The Qt side of the application services: an application object whose exceptions from
// event handlers reach the application exception handler, and the hooks that put the
// services' window, hand-over and text rules on Qt.
#pragma once

#include "services/UStartup.h"

#include <QApplication>

namespace qvb {

/// QApplication whose notify() hands every exception escaping an event handler to
/// HandleApplicationException (which, once the services run, reports it and ends the
/// process).
class TGuardedApplication : public QApplication
{
    Q_OBJECT

public:
    TGuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/// Runs `work` on the application's thread through its event queue (directly when there
/// is no application).
void RunOnInterfaceThread(std::function<void()> work);

/// The hooks for StartApplicationServices on Qt: the text rules, the crash report window
/// and the hand-over to the interface thread. The worker pool and the update service add
/// theirs when they come.
TApplicationServicesHooks QtApplicationServicesHooks();

} // namespace qvb
