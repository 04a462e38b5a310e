#pragma once

#include "screens/collections/collection_states.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;

// "Create Collection": name, icon and fields of a new collection. Closes its route with
// {"id", "name"} of the new collection; the back control closes it with nothing.
class CustomCollectionBuilderScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomCollectionBuilderScreen(QWidget *parent = nullptr);
    CollectionBuilderState &state() { return *m_state; }
    void setName(const QString &name);
    void create();

private:
    void render();

    CollectionBuilderState *m_state;
    QLineEdit *m_name;
    QList<QPushButton *> m_chips;
    QList<QCheckBox *> m_fields;
    QPushButton *m_create;
};
