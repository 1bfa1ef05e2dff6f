// Test tool: qvb_mime_type FILE... prints each file's MIME type as a desktop program finds
// it from the shared-mime-info database of XDG_DATA_HOME and XDG_DATA_DIRS: by name and
// content ("name-and-content"), then by content alone ("content").
#include <QMimeDatabase>
#include <QMimeType>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: qvb_mime_type FILE...\n", stderr);
        return 2;
    }
    const QMimeDatabase database;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        std::printf("%s name-and-content %s content %s\n", argv[i],
                    database.mimeTypeForFile(path).name().toUtf8().constData(),
                    database.mimeTypeForFile(path, QMimeDatabase::MatchContent)
                        .name()
                        .toUtf8()
                        .constData());
    }
    return 0;
}
