// qvbgallery [--dialog error|question|information|long|formatted] [--menu] [--images]:
// every control of the program in one window; the options open a message dialog, the
// popup menu or the page of the standard image set at start (for screenshots).
#include "ui/CHintWindow97.h"
#include "ui/CPopupMenu97.h"
#include "ui/FGallery.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    qvb::InstallHintWindow97();
    qvb::InstallPopupListEx();
    const QStringList arguments = QApplication::arguments();
    QString dialog;
    bool menu = false;
    bool images = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--dialog") && i + 1 < arguments.size()) {
            dialog = arguments[++i];
        } else if (arguments[i] == QStringLiteral("--menu")) {
            menu = true;
        } else if (arguments[i] == QStringLiteral("--images")) {
            images = true;
        } else {
            std::fprintf(stderr,
                         "usage: qvbgallery [--dialog "
                         "error|question|information|long|formatted] [--menu] [--images]\n");
            return 2;
        }
    }
    qvb::TGalleryWindow window;
    if (images)
        window.ShowImageSet();
    window.show();
    if (!dialog.isEmpty())
        QTimer::singleShot(300, &window, [&window, dialog] {
            if (!window.OpenDialog(dialog))
                std::fprintf(stderr, "qvbgallery: no dialog named \"%s\"\n",
                             dialog.toUtf8().constData());
        });
    if (menu)
        QTimer::singleShot(300, &window, [&window] { window.PopUpMenu(); });
    return QApplication::exec();
}
