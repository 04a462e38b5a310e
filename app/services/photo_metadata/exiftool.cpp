/*
 * Finds a working ExifTool and runs commands with it, either in a process of their own or through
 * a session that keeps one process open. A session starts its process on the first command that
 * needs it, feeds arguments line by line to standard input and recognises the end of each answer
 * by a numbered ready line on standard output and a status marker on standard error. After a crash
 * or timeout the process is dropped and the next command starts another. Arguments that cannot
 * travel as lines go through the one-shot run instead.
 */
#include "services/photo_metadata/exiftool.h"

#include "core/child_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

namespace exiftool {

namespace {

constexpr int kDefaultTimeoutMilliseconds = 120'000;

// Zero or less means the default applies; see timeoutMilliseconds().
std::atomic_int g_timeoutMilliseconds{0};

std::mutex &candidatesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Access it with candidatesMutex() held. No value means the platform's own list; an empty list
// means there is no candidate, so find() comes back empty.
std::optional<QStringList> &candidatesOverride()
{
    static std::optional<QStringList> value;
    return value;
}

QString timedOutText(int milliseconds)
{
    // The division is by 1000.0 so that fractions survive: 1500 gives "1.5 seconds".
    return QStringLiteral("ExifTool did not finish within %1 seconds and was stopped.").arg(milliseconds / 1000.0);
}

} // namespace

QStringList candidates()
{
    {
        std::lock_guard lock(candidatesMutex());
        if (candidatesOverride())
            return *candidatesOverride();
    }
#ifdef Q_OS_WIN
    const QString bundled = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tools/exiftool/exiftool.exe")));
    // The order is the order of preference: find() stops at the first one that answers.
    return {bundled, QStringLiteral("C:\\ExifTool\\exiftool.exe"), QStringLiteral("exiftool.exe"),
            QStringLiteral("exiftool")};
#else
    return {QStringLiteral("exiftool")};
#endif
}

// Being present is not enough: each candidate is run with "-ver" and passed over when that fails.
// The result is not remembered, so each call starts at least one process if a candidate exists,
// and one that hangs costs the full timeout. The name is returned as listed, not as the path found
// for it.
std::optional<QString> find()
{
    for (const QString &candidate : candidates()) {
        QString program;
        if (QDir::isAbsolutePath(candidate)) {
            if (!QFile::exists(candidate))
                continue;
            program = candidate;
        } else {
            // The PATH search a shell would make, without a shell.
            program = QStandardPaths::findExecutable(candidate);
            if (program.isEmpty())
                continue;
        }
        if (run(program, {QStringLiteral("-ver")}).succeeded())
            return candidate;
    }
    return std::nullopt;
}

ExifToolRun run(const QString &program, const QStringList &arguments, int timeoutLimit)
{
    ExifToolRun result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start(QIODevice::ReadWrite);
    // The limit applies to each wait separately, so starting and finishing together may take up to
    // twice as long.
    const int timeout = timeoutLimit > 0 ? timeoutLimit : timeoutMilliseconds();
    if (!process.waitForStarted(timeout)) {
        result.errorText = process.errorString();
        return result;
    }
    // End of input, so that a program reading standard input does not wait for more.
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(timeout);
    if (!ended) {
        process.kill();
        process.waitForFinished(timeout);
    }
    // Read before the outcome is judged, so a run that timed out or crashed still hands over what
    // it had printed.
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    if (!ended) {
        result.errorText = timedOutText(timeout);
        result.timedOut = true;
        return result;
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        result.errorText = process.errorString();
        return result;
    }
    // Set for any normal exit, also one with a non-zero code; callers tell the two apart by
    // exitCode.
    result.finished = true;
    result.exitCode = process.exitCode();
    return result;
}

void setCandidatesForTesting(std::optional<QStringList> list)
{
    std::lock_guard lock(candidatesMutex());
    candidatesOverride() = std::move(list);
}

void setTimeoutForTesting(int milliseconds)
{
    g_timeoutMilliseconds.store(milliseconds);
}

int timeoutMilliseconds()
{
    const int value = g_timeoutMilliseconds.load();
    return value > 0 ? value : kDefaultTimeoutMilliseconds;
}

} // namespace exiftool

namespace {

// Whether one line of the argument stream carries the argument unchanged: ExifTool drops
// leading white space, takes "#" lines as comments and a line break ends the argument.
bool carriedByOneLine(const QString &argument)
{
    if (argument.isEmpty())
        return false; // a blank line is skipped
    if (argument.front().isSpace() || argument.front() == QLatin1Char('#'))
        return false;
    return !argument.contains(QLatin1Char('\n')) && !argument.contains(QLatin1Char('\r'))
           && !argument.contains(QChar(0));
}

} // namespace

// Gives null when no candidate works. The session's own process is not started here but by the
// first run() that needs it.
std::unique_ptr<ExifToolSession> ExifToolSession::open()
{
    const std::optional<QString> program = exiftool::find();
    if (!program)
        return nullptr;
    return std::make_unique<ExifToolSession>(*program);
}

ExifToolSession::ExifToolSession(QString program) : m_program(std::move(program))
{
    // The random part keeps ordinary messages on standard error from being taken for the marker.
    // The trailing space separates it from the status that follows.
    m_marker = "{kv-exiftool-status-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + " ";
}

ExifToolSession::~ExifToolSession()
{
    stop();
}

qint64 ExifToolSession::processIdForTesting() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

// Writes to error only on failure, so the pointer must be valid. A process that has ended is
// cleared away by stop() before a new one is made.
bool ExifToolSession::ensureStarted(QString *error)
{
    if (m_process && m_process->state() == QProcess::Running)
        return true;
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments(
        {QStringLiteral("-stay_open"), QStringLiteral("True"), QStringLiteral("-@"), QStringLiteral("-")});
    // A session's ExifTool keeps polling its input after the program is gone (killed, or
    // crashed): it is told to end when the thread that started it ends. A session lives on
    // the one thread that opened it, so this never stops one still in use.
    child_process::endWithParent(*m_process);
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(exiftool::timeoutMilliseconds())) {
        *error = m_process->errorString();
        m_process.reset();
        return false;
    }
    return true;
}

// Asks the process to end, then kills it if it has not done so within three seconds. Does nothing
// without a process, so it may be called repeatedly.
void ExifToolSession::stop()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::Running) {
        m_process->write("-stay_open\nFalse\n");
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
    m_process.reset();
}

ExifToolRun ExifToolSession::run(const QStringList &arguments, int timeoutLimit)
{
    // One unsuitable argument sends the whole command to a separate process; the session's
    // process, if running, stays as it is for later commands.
    for (const QString &argument : arguments) {
        if (!carriedByOneLine(argument))
            return exiftool::run(m_program, arguments, timeoutLimit);
    }
    const int timeout = timeoutLimit > 0 ? timeoutLimit : exiftool::timeoutMilliseconds();
    ExifToolRun result;
    if (!ensureStarted(&result.errorText))
        return result;

    const QByteArray number = QByteArray::number(++m_commandNumber);
    QByteArray input;
    for (const QString &argument : arguments)
        input += argument.toUtf8() + '\n';
    // ExifTool prints the echo4 text to standard error once the command is done, with ${status}
    // replaced by its exit status; the last brace closes the marker.
    input += "-echo4\n" + m_marker + "${status}}\n";
    input += "-execute" + number + '\n';
    m_process->write(input);

    // The number ties the answer to this command: the third one sends "-execute3" and waits for
    // "{ready3}".
    const QByteArray ready = "{ready" + number + "}\n";
    QByteArray out;
    QByteArray err;
    QDeadlineTimer deadline(timeout);
    qsizetype markerAt = -1;
    qsizetype markerEnd = -1;
    for (;;) {
        out += m_process->readAllStandardOutput();
        err += m_process->readAllStandardError();
        // The whole text gathered so far is searched, because the marker may arrive split over
        // several reads.
        if (markerEnd < 0) {
            markerAt = err.indexOf(m_marker);
            if (markerAt >= 0)
                markerEnd = err.indexOf("}\n", markerAt + m_marker.size());
        }
        // The two streams are separate pipes with no order between them, so both endings must have
        // been seen before the answer is complete.
        const bool outDone = out.endsWith(ready);
        if (outDone && markerEnd >= 0)
            break;
        if (m_process->state() != QProcess::Running) {
            result.standardOutput = out;
            result.standardError = err;
            result.errorText = QStringLiteral("ExifTool stopped before it finished: %1").arg(m_process->errorString());
            m_process.reset();
            return result;
        }
        if (deadline.hasExpired()) {
            result.standardOutput = out;
            result.standardError = err;
            result.errorText = exiftool::timedOutText(timeout);
            result.timedOut = true;
            // The process cannot be kept: its late output would run into the answer to the next
            // command.
            m_process->kill();
            m_process->waitForFinished(3000);
            m_process.reset();
            return result;
        }
        // Waiting watches one channel, so it is set to the one still missing its ending. A wait
        // lasts at most a second, so that the other stream and the process state are looked at
        // again: with 5000 ms left it waits 1000, with 250 left 250.
        m_process->setReadChannel(outDone ? QProcess::StandardError : QProcess::StandardOutput);
        m_process->waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(deadline.remainingTime(), 1000))));
    }
    // For a marker line ending in " 0}" this cuts out "0". The marker with its brace and line
    // break, and the ready line, are then removed, so the caller sees output like that of a
    // separate run.
    const QByteArray status = err.mid(markerAt + m_marker.size(), markerEnd - markerAt - m_marker.size());
    err.remove(markerAt, markerEnd + 2 - markerAt);
    out.chop(ready.size());
    result.finished = true;
    bool numeric = false;
    result.exitCode = status.trimmed().toInt(&numeric);
    // A status that is not a number counts as a failure, since toInt() would leave 0, which reads
    // as success.
    if (!numeric)
        result.exitCode = 1;
    result.standardOutput = out;
    result.standardError = err;
    return result;
}
