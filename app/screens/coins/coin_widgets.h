#pragma once

#include "models/imported_coin.h"
#include "screens/coins/coin_import_state.h"

#include <QMetaType>

class QWidget;

Q_DECLARE_METATYPE(ImportedCoin)

// What only the coin pages use beside the page kit (screens/common/page_kit.h).
namespace coin_widgets {

// The open-file dialog with one filter, "Excel workbooks" (xlsx), over parent's window.
WorkbookChooser systemWorkbookChooser(QWidget *parent);

} // namespace coin_widgets
