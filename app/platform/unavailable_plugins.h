#pragma once

#include "platform/face_detection_support.h"
#include "platform/file_selection.h"
#include "platform/heic_decoding.h"
#include "platform/inference_sessions.h"
#include "platform/pdf_rendering.h"
#include "platform/secure_storage.h"
#include "platform/url_launching.h"
#include "platform/video_thumbnails.h"

// The stand-ins of the kinds this build has no implementation for: they report
// isAvailable() false and throw PluginNotAvailableError naming the kind. The registry hands
// them out when nothing is registered under a kind's name.

class UnavailableFaceDetectionSupport : public FaceDetectionSupport {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<FaceDetector> createDetector() override;
};

class UnavailableFileSelection : public FileSelection {
public:
    bool isAvailable() const override { return false; }
    std::optional<QString> openFile(QWidget *, const FileSelectionOptions &) override;
    QStringList openFiles(QWidget *, const FileSelectionOptions &) override;
    std::optional<QString> saveFile(QWidget *, const FileSelectionOptions &) override;
    std::optional<QString> chooseFolder(QWidget *, const QString &, const QString &) override;
};

class UnavailableInferenceSessions : public InferenceSessions {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<InferenceSession> openSession(const QString &, const InferenceSessionOptions &) override;
};

class UnavailableSecureStorage : public SecureStorage {
public:
    bool isAvailable() const override { return false; }
    std::optional<QString> read(const QString &) override;
    void write(const QString &, const QString &) override;
    void remove(const QString &) override;
};

// Only isAvailable() tells it apart by query; the name it reports is that of the VideoThumbnails
// interface.
class UnavailableVideoThumbnails : public VideoThumbnails {
public:
    bool isAvailable() const override { return false; }
    QString thumbnailFile(const VideoThumbnailRequest &) override;
};

class UnavailableHeicDecoding : public HeicDecoding {
public:
    bool isAvailable() const override { return false; }
    QImage decode(const QString &) override;
};

class UnavailablePdfRendering : public PdfRendering {
public:
    bool isAvailable() const override { return false; }
    int pageCount(const QString &) override;
    QImage renderPage(const QString &, int, int) override;
};

// Both operations throw even though the interface returns a bool, so code that only tests the
// result must check isAvailable() first.
class UnavailableUrlLaunching : public UrlLaunching {
public:
    bool isAvailable() const override { return false; }
    bool launchUrl(const QUrl &) override;
    bool openFile(const QString &) override;
};
