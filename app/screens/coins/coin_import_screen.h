#pragma once

#include "screens/coins/coin_import_state.h"

#include <QWidget>

class QPushButton;
class QVBoxLayout;

// The coin import page of the shell: choose a workbook, see its preview, then merge it into
// or replace the imported coin list (each after a confirmation and a catalog copy).
class CoinCollectionImportScreen : public QWidget {
    Q_OBJECT
public:
    // Without a chooser the page asks through the system's file dialog.
    explicit CoinCollectionImportScreen(WorkbookChooser chooser = {}, QWidget *parent = nullptr);
    CoinImportState &state() { return *m_state; }

    // Asks for confirmation, then runs the import (the two preview buttons).
    void import(bool replace);

private:
    void render();

    CoinImportState *m_state;
    QPushButton *m_choose;
    QVBoxLayout *m_dynamic;
};
