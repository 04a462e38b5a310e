#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// How one ExifTool command ended: its exit code and output, or why it could not run.
struct ExifToolRun {
    bool finished = false; // the command ran to its end and exitCode holds its status
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText;     // when not finished: why (did not start, stopped, timed out)
    bool timedOut = false; // stopped because it took longer than its time limit

    bool succeeded() const { return finished && exitCode == 0; }
};

// Finding and running the external program ExifTool. Every caller finds it the same way
// and nothing is remembered between calls: find() probes the candidates each time.
// Programs are always started directly with an argument list, never through a shell.
namespace exiftool {

// The programs tried, in order. On Windows: exiftool.exe in "tools/exiftool" beside the
// running executable, "C:\ExifTool\exiftool.exe", then "exiftool.exe" and "exiftool" on
// the PATH; elsewhere "exiftool" on the PATH.
QStringList candidates();

// The first candidate that answers "-ver" with exit code 0, as the candidate's own text
// (a bare name stays bare), or nullopt. An absolute candidate whose file does not exist,
// or a bare name not on the PATH, is skipped without starting a process.
std::optional<QString> find();

// Runs one ExifTool process with the arguments and waits for it to end, at most
// timeoutLimit milliseconds (0: the default limit).
ExifToolRun run(const QString &program, const QStringList &arguments, int timeoutLimit = 0);

// Test seams: replace the candidate list (nullopt restores it) and the time one command
// may take before it is stopped (0 restores the default of two minutes).
void setCandidatesForTesting(std::optional<QStringList> candidates);
void setTimeoutForTesting(int milliseconds);
int timeoutMilliseconds();

} // namespace exiftool

// One ExifTool process kept open for a batch of commands ("-stay_open True -@ -"), so
// that a batch pays Perl's start-up once. Each run() sends one command's arguments and
// answers exactly as a process of its own with those arguments would: the same output,
// the same exit status. An argument that one line of the argument stream cannot carry
// unchanged (a line break, leading white space, a leading "#") is run in a process of
// its own instead. When the process stops or hangs it is ended, that command reports
// why, and the next command starts a new process. Belongs to the thread that uses it.
class ExifToolSession {
public:
    // Finds ExifTool once; nullptr when it cannot be found.
    static std::unique_ptr<ExifToolSession> open();

    explicit ExifToolSession(QString program);
    ~ExifToolSession();
    ExifToolSession(const ExifToolSession &) = delete;
    ExifToolSession &operator=(const ExifToolSession &) = delete;

    const QString &program() const { return m_program; }
    // timeoutLimit: how long this command may take, in milliseconds (0: the default).
    ExifToolRun run(const QStringList &arguments, int timeoutLimit = 0);

    // The process id of the open process, 0 when none (tests that stop it).
    qint64 processIdForTesting() const;

private:
    bool ensureStarted(QString *error);
    void stop();

    QString m_program;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_marker;
    int m_commandNumber = 0;
};
