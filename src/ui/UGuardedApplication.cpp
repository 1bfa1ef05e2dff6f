// Exceptions of event handlers, and the services' Qt hooks.
#include "ui/UGuardedApplication.h"

#include "ui/FCrashReport.h"
#include "ui/UProgramTextRules.h"

#include <QMetaObject>
#include <exception>
#include <utility>

namespace qvb {

TGuardedApplication::TGuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

bool TGuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleApplicationException(std::current_exception());
        return false;
    }
}

void RunOnInterfaceThread(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

TApplicationServicesHooks QtApplicationServicesHooks()
{
    TApplicationServicesHooks hooks;
    hooks.fixTextRules = InstallProgramTextRules;
    hooks.crashReportWindow = RunCrashReportForm;
    hooks.interfaceThreadDispatcher = RunOnInterfaceThread;
    return hooks;
}

} // namespace qvb
