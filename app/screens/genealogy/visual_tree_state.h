#pragma once

#include "models/family_person.h"
#include "screens/genealogy/visual_tree_layout.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>

#include <optional>

// The state of the visual tree page: the focus with its relatives (parents, spouses,
// children, and while their rows are on grandparents and grandchildren), the person shown
// in the inspector, the zoom, and the back and forward history of focus persons. Each load
// reads the relatives on a worker thread; a load overtaken by a newer one is dropped.
// Qt Core only.
class VisualTreeState : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinZoom = 0.35;
    static constexpr double kMaxZoom = 2.5;
    static constexpr double kZoomStep = 0.15;
    static constexpr double kTopMargin = 28;
    static constexpr int kRecentCount = 5;
    static constexpr int kFindLimit = 50;

    explicit VisualTreeState(const FamilyPerson &person, QObject *parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }

    const FamilyPerson &focus() const { return m_focus; }
    const std::optional<FamilyPerson> &selected() const { return m_selected; }
    const visual_tree_layout::Inputs &relatives() const { return m_inputs; }
    visual_tree_layout::Layout layout() const { return visual_tree_layout::build(m_inputs); }

    bool showGrandparents() const { return m_inputs.showGrandparents; }
    bool showGrandchildren() const { return m_inputs.showGrandchildren; }
    void setShowGrandparents(bool on);
    void setShowGrandchildren(bool on);

    // ---- focus and history
    void recenter(const FamilyPerson &person);
    void goBack();
    void goForward();
    bool canGoBack() const { return !m_back.isEmpty(); }
    bool canGoForward() const { return !m_forward.isEmpty(); }
    void selectPerson(const std::optional<FamilyPerson> &person);
    // "Highlighted person", "Parent", "Spouse", "Child", "Grandparent", "Grandchild" or "".
    QString relationshipToFocus(const FamilyPerson &person) const;

    // ---- zoom
    double zoom() const { return m_zoom; }
    // Clamped to 0.35 .. 2.5.
    void setZoom(double factor);
    // The view's own zoom after a wheel or key gesture (the view already shows it).
    void noteViewZoom(double zoom);
    void zoomIn() { setZoom(m_zoom + kZoomStep); }
    void zoomOut() { setZoom(m_zoom - kZoomStep); }
    // "175%"
    QString zoomText() const;
    // The pan of a centred view at zoom 1: the focus card in the middle of the viewport,
    // the top row at least 28 px below its top edge. Sets the zoom to 1.
    QPointF centre(const QSizeF &viewport);

    // The recently viewed persons of the family tree page's setting: by last view, newest
    // first, those still in the tree, at most five. Empty for a missing or bad setting.
    static QList<FamilyPerson> recentPeople(const QString &setting, const QList<FamilyPerson> &everyone);

signals:
    void changed();
    // A new pan and zoom the view must take (after a load, a centring, a zoom button).
    void viewReset(double zoom, QPointF pan);

private:
    void setFocus(const FamilyPerson &person);

    FamilyPerson m_focus;
    std::optional<FamilyPerson> m_selected;
    visual_tree_layout::Inputs m_inputs;
    QList<FamilyPerson> m_back;
    QList<FamilyPerson> m_forward;
    double m_zoom = 1.0;
    bool m_loading = true;
    int m_loadGeneration = 0;
    int m_loadCount = 0;
};
