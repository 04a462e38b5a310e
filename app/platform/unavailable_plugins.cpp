#include "platform/unavailable_plugins.h"

std::unique_ptr<FaceDetector> UnavailableFaceDetectionSupport::createDetector()
{
    throw PluginNotAvailableError(QStringLiteral("Face detection"));
}

// The four dialogs share one feature name, so the error does not tell which of them was asked for.
std::optional<QString> UnavailableFileSelection::openFile(QWidget *, const FileSelectionOptions &)
{
    throw PluginNotAvailableError(QStringLiteral("File selection"));
}
QStringList UnavailableFileSelection::openFiles(QWidget *, const FileSelectionOptions &)
{
    throw PluginNotAvailableError(QStringLiteral("File selection"));
}
std::optional<QString> UnavailableFileSelection::saveFile(QWidget *, const FileSelectionOptions &)
{
    throw PluginNotAvailableError(QStringLiteral("File selection"));
}
std::optional<QString> UnavailableFileSelection::chooseFolder(QWidget *, const QString &, const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("File selection"));
}

std::unique_ptr<InferenceSession> UnavailableInferenceSessions::openSession(const QString &,
                                                                            const InferenceSessionOptions &)
{
    throw PluginNotAvailableError(QStringLiteral("Model inference"));
}

// Throws instead of returning an empty optional, which would pass for a normal answer from a
// working store.
std::optional<QString> UnavailableSecureStorage::read(const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("Secure credential storage"));
}
void UnavailableSecureStorage::write(const QString &, const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("Secure credential storage"));
}
void UnavailableSecureStorage::remove(const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("Secure credential storage"));
}

// An empty text already means that no picture could be made from this video, so a missing plugin
// has to be told apart by the exception.
QString UnavailableVideoThumbnails::thumbnailFile(const VideoThumbnailRequest &)
{
    throw PluginNotAvailableError(QStringLiteral("Video thumbnails"));
}

QImage UnavailableHeicDecoding::decode(const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("HEIC decoding"));
}

int UnavailablePdfRendering::pageCount(const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("PDF rendering"));
}
QImage UnavailablePdfRendering::renderPage(const QString &, int, int)
{
    throw PluginNotAvailableError(QStringLiteral("PDF rendering"));
}

// False is reserved for a link that no application took. Links and files carry different texts
// here, unlike the other kinds, which use one text per class.
bool UnavailableUrlLaunching::launchUrl(const QUrl &)
{
    throw PluginNotAvailableError(QStringLiteral("Opening links"));
}
bool UnavailableUrlLaunching::openFile(const QString &)
{
    throw PluginNotAvailableError(QStringLiteral("Opening files"));
}
