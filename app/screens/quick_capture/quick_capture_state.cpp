/*
 * Keeps which collection the user picked and turns it into a hand-over target, a line of text and
 * a tile layout. The collection's display name is also its key: select() accepts a name found in
 * collections(), and chooseFilesHandoff() compares that same name. The two small helpers for
 * picked files treat a blank path as no choice.
 */
#include "screens/quick_capture/quick_capture_state.h"

#include <algorithm>

const QList<QuickCaptureState::Collection> &QuickCaptureState::collections()
{
    // These names are matched word for word in chooseFilesHandoff(); a name changed here alone
    // would lead to Nothing.
    static const QList<Collection> list{
        {CollectionIcon::PhotoLibrary, QStringLiteral("Photos"),
         QStringLiteral("Add family photos or images to the photo archive.")},
        {CollectionIcon::Inventory, QStringLiteral("Antiques"),
         QStringLiteral("Capture an antique and document its history.")},
        {CollectionIcon::Diamond, QStringLiteral("Valuables"),
         QStringLiteral("Add a valuable with photos and descriptive details.")},
        {CollectionIcon::Coin, QStringLiteral("Coins"),
         QStringLiteral("Capture a coin for identification or cataloging.")},
        {CollectionIcon::Baseball, QStringLiteral("Sports Cards"),
         QStringLiteral("Capture the front and back of a sports card.")},
        {CollectionIcon::Document, QStringLiteral("Documents"), QStringLiteral("Scan or add a family document.")},
    };
    return list;
}

QuickCaptureState::QuickCaptureState(QObject *parent) : QObject(parent) {}

void QuickCaptureState::select(const QString &name)
{
    const bool known = std::any_of(collections().begin(), collections().end(),
                                   [&](const Collection &c) { return c.name == name; });
    // An unknown name keeps the current selection, and picking the same collection again emits no
    // changed().
    if (!known || m_selected == name)
        return;
    m_selected = name;
    emit changed();
}

QuickCaptureState::Handoff QuickCaptureState::chooseFilesHandoff() const
{
    if (!m_selected)
        return Handoff::Nothing;
    const QString &name = *m_selected;
    if (name == QStringLiteral("Antiques"))
        return Handoff::AntiqueEditor;
    if (name == QStringLiteral("Valuables"))
        return Handoff::ValuableEditor;
    if (name == QStringLiteral("Photos"))
        return Handoff::PhotosPage;
    if (name == QStringLiteral("Sports Cards"))
        return Handoff::SportsCardDialog;
    if (name == QStringLiteral("Coins"))
        return Handoff::CoinsPage;
    if (name == QStringLiteral("Documents"))
        return Handoff::DocumentsPage;
    return Handoff::Nothing;
}

QString QuickCaptureState::selectionLine() const
{
    if (!m_selected)
        return QStringLiteral("Select a collection to continue.");
    return QStringLiteral("Adding to: ") + *m_selected;
}

int QuickCaptureState::collectionColumns(double width)
{
    if (width >= 1050)
        return 3;
    if (width >= 680)
        return 2;
    return 1;
}

// The 12-pixel gaps come off before the division: at 1050 there are 3 columns, so (1050 - 24) / 3
// = 342 each.
double QuickCaptureState::collectionTileWidth(double width)
{
    const int columns = collectionColumns(width);
    return (width - 12.0 * (columns - 1)) / columns;
}

QString QuickCaptureState::mobileMessage(const QString &feature)
{
    return feature
           + QStringLiteral(" is reserved for the mobile capture pass. Choose Files is working on desktop now.");
}

QStringList QuickCaptureState::pickedImages(const std::optional<QString> &path)
{
    // Trimming serves the test alone; the path goes on with its spaces, which may belong to the
    // file name.
    if (!path || path->trimmed().isEmpty())
        return {};
    return {*path};
}

void SportsCardImageChoice::pick(const QStringList &picked)
{
    // An empty pick, such as a cancelled picker, keeps the earlier choice.
    if (!picked.isEmpty())
        m_path = picked.first();
}

QString SportsCardImageChoice::fileName() const
{
    if (!m_path)
        return {};
    const QString &path = *m_path;
    // The later of the two separators wins, so mixed paths work. With neither, both searches give
    // -1 and mid(0) returns the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

std::optional<QString> SportsCardImageChoice::handedOver(const std::optional<QString> &result)
{
    if (!result || result->trimmed().isEmpty())
        return std::nullopt;
    return result;
}
