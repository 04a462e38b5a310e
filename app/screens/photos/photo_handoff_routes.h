#pragma once

#include "screens/photos/photo_handoffs.h"

#include <QPointer>

class KnownPeopleScreen;
class QWidget;

// The other photo screens as routes of the window's navigator over the photo library
// page, and the large-batch question as the page's dialog. Screens that are not part of
// this build say so in the message bar (the defaults of PhotoScreenRoutes).
class PhotoHandoffRoutes final : public PhotoScreenRoutes {
public:
    explicit PhotoHandoffRoutes(QWidget *page) : m_page(page) {}

    void openPhotoDetail(const QList<CofraPhoto> &photos, int startIndex, TrashCallback trash,
                         std::function<void()> closed) override;
    void openBatchEditor(const QList<CofraPhoto> &photos, std::function<void(bool)> closed) override;
    void openWholeLibraryFaceScan(const QList<CofraPhoto> &photos, std::function<void()> closed) override;
    void openPeople(const PhotoPeopleCallbacks &callbacks, std::function<void()> closed) override;
    void confirmLargeBatch(const QString &text, std::function<void(bool)> answer) override;

    // The People screen over the page's callbacks (embedded or as a page of its own).
    static KnownPeopleScreen *peopleScreen(const PhotoPeopleCallbacks &callbacks, QWidget *parent = nullptr);

private:
    QPointer<QWidget> m_page;
};
