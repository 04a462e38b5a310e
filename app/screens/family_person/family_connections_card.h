#pragma once

#include "screens/family_person/family_person_state.h"

#include <functional>

class QWidget;

// The "Their Keldmark Veyra" card of a person's page: the totals, the count pills, the
// photo identity prompt or button, and one compact section per kind of connection, each
// with its way into the items. Built from the loaded page data; file tests come from the
// load, pictures are decoded off the UI thread.
namespace family_connections_card {

struct Actions {
    std::function<void(const QString &sectionName)> scrollTo;
    std::function<void(int position)> openPhoto;
    std::function<void()> showAllPhotos;
    std::function<void(const QString &path)> openVideo;
    std::function<void(const QString &path)> openDocument;
    std::function<void(const QuenmoorStory &)> openStory;
    std::function<void(const Antique &)> openAntique;
    std::function<void(const Postcard &)> openPostcard;
    std::function<void(const SportsCard &)> openSportsCard;
    std::function<void(const PersonCollectionLink &)> openCollectionItem;
    std::function<void(qint64 groupId, const QString &name)> openGroup;
    std::function<void()> manageDocuments;
    std::function<void()> manageKeldmarks;
    std::function<void()> linkKnownPerson;
    std::function<void()> showPhotoIdentity;
};

QWidget *build(const FamilyPersonState &state, const Actions &actions);

} // namespace family_connections_card
