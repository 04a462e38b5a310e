#include "main/startup.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/sql/sql_factory.h"
#include "main/app_entry.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

bool startApplication(AppHostContext &context)
{
    try {
        SqlDatabaseFactory::verifyLibrary();
        SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>());
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("STARTUP"), errorText(error));
        return false;
    }

    QWidget *window = context.window;
    window->setWindowTitle(QStringLiteral("Keldmark Veyra"));
    auto *root = new QWidget(window);
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Keldmark Veyra"), root);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    if (auto *box = qobject_cast<QVBoxLayout *>(window->layout()))
        box->addWidget(root);
    else
        root->setGeometry(window->rect());
    return true;
}
