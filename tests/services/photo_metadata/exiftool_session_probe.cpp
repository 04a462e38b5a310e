// A program that opens an ExifTool session, prints the session process's id and then
// waits to be killed: the test that a session's process ends with the program runs it.
#include "services/photo_metadata/exiftool.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::unique_ptr<ExifToolSession> session = ExifToolSession::open();
    if (!session)
        return 2;
    if (!session->run({QStringLiteral("-ver")}).succeeded())
        return 3;
    std::printf("%lld\n", static_cast<long long>(session->processIdForTesting()));
    std::fflush(stdout);
    for (;;)
        QThread::sleep(60);
}
