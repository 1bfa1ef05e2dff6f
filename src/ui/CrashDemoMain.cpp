// qvbcrashdemo [--long]: starts the application services as the explorer does, then
// raises an exception (with a nested one) from an event handler, so that the crash report
// window shows over a real report.xml. --long raises one whose message needs the scroll
// box.
#include "base/UExceptions.h"
#include "ui/UGuardedApplication.h"

#include <QTimer>
#include <exception>
#include <string>

namespace {

[[noreturn]] void RaiseDemoError(bool longMessage)
{
    try {
        throw qvb::EFOpenError(
            "Cannot open file \"/home/alice/archives/photos 2024.qvb\". No such file or directory");
    } catch (...) {
        std::string message = "Valeur \xC2\xAB 12,5x \xC2\xBB incorrecte pour la taille\tdu bloc";
        if (longMessage) {
            for (int i = 1; i <= 40; ++i)
                message += "\nEntr\xC3\xA9"
                           "e " +
                           std::to_string(i) + " : images/vacances/\xC3\xA9t\xC3\xA9-2024/IMG_" +
                           std::to_string(4000 + i) +
                           ".jpg - somme de contr\xC3\xB4le incorrecte (bloc " +
                           std::to_string(i * 7) + ")";
        }
        std::throw_with_nested(qvb::EConvertError(message));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qvb::TGuardedApplication application(argc, argv);
    const bool longMessage = argc > 1 && std::string(argv[1]) == "--long";
    qvb::StartApplicationServices(qvb::QtApplicationServicesHooks());
    QTimer::singleShot(0, [longMessage] { RaiseDemoError(longMessage); });
    const int code = application.exec();
    qvb::StopApplicationServices();
    return code;
}
