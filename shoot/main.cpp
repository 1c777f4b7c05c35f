// ombralens-shoot: one photograph for a script. Prints the paths of the
// photographs the station kept, one a line; exit status 0 when one was
// kept, 1 when none was, 2 on an error, which it explains on stderr.
#include "settings/capture_register.h"
#include "settings/folders.h"
#include "settings/settings_file.h"
#include "shoot/shoot_command_line.h"
#include "shoot/station_request.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "ombralens-shoot: %s\n", qUtf8Printable(why));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ShootCommandLine line = readShootCommandLine(arguments);
    if (const std::optional<int> exitCode = line.answer.exitCode) {
        std::fputs(qPrintable(line.answer.message), *exitCode == 0 ? stdout : stderr);
        return *exitCode;
    }

    const QCoreApplication application(argc, argv);
    const QString documents = GetDocumentsDir();
    if (documents.isEmpty())
        return fail(QStringLiteral("no Documents folder to hand the request over in"));
    g_strSetIniPath = SetIniPathIn(documents);

    const QDeadlineTimer deadline = line.timeoutSeconds
                                        ? QDeadlineTimer(*line.timeoutSeconds * 1000LL)
                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    if (const QString failure = askStationForOnePhotograph(line.stationArguments, deadline);
        !failure.isEmpty())
        return fail(failure);

    const QStringList photos = RegisteredPhotos();
    for (const QString& photo : photos)
        std::printf("%s\n", qPrintable(photo));
    if (photos.isEmpty()) {
        std::fprintf(stderr, "ombralens-shoot: the station kept no photograph\n");
        return 1;
    }
    return 0;
}
