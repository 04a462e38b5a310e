// Opens the page designer on its own window, for looking at it as a user would: the page
// editor over a few generated photos ("page", the default; "artwork" gives its page one of
// the bundled backgrounds) or the template studio ("studio"). Nothing is saved; the edited
// design is printed when "Save book page" closes it.
#include "screens/page_designer/page_designer_dialog.h"
#include "theme/quenmoor_theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// A few plain pictures in a temporary folder, so that the editor has photos to offer.
QStringList samplePhotos()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("page_designer_preview"));
    QDir().mkpath(folder);
    const QList<QColor> colours = {QColor(0x8D, 0x6E, 0x63), QColor(0x55, 0x8B, 0x2F), QColor(0x1E, 0x88, 0xE5),
                                   QColor(0xC6, 0x28, 0x28)};
    QStringList paths;
    for (int i = 0; i < colours.size(); ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(colours.at(i));
        QPainter painter(&image);
        painter.setPen(QPen(Qt::white, 12));
        painter.drawEllipse(QPoint(320, 240), 120 + 20 * i, 120);
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("family_%1.jpg").arg(i + 1));
        image.save(path);
        paths << path;
    }
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QuenmoorTheme::dark().apply(application);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("page");
    if (mode == QLatin1String("studio")) {
        QWidget *studio = page_designer::createTemplateStudio(nullptr);
        QObject::connect(qobject_cast<page_designer::PageDesignerDialog *>(studio),
                         &page_designer::PageDesignerDialog::closeRequested, studio, &QWidget::close);
        studio->show();
        return application.exec();
    }
    const QStringList photos = samplePhotos();
    OrderedJson design = OrderedJson::object();
    design["paper"] = "parchment";
    design["texture"] = "linen";
    design["items"] = OrderedJson::array();
    OrderedJson photo = OrderedJson::object();
    photo["type"] = "photo";
    photo["path"] = photos.at(0).toStdString();
    photo["x"] = 0.08;
    photo["y"] = 0.12;
    photo["w"] = 0.4;
    photo["h"] = 0.42;
    photo["border"] = "polaroid";
    design["items"].push_back(photo);
    OrderedJson text = OrderedJson::object();
    text["type"] = "text";
    text["text"] = "Summer at the farm, 1962";
    text["x"] = 0.52;
    text["y"] = 0.2;
    text["w"] = 0.4;
    text["h"] = 0.16;
    text["font"] = "calligraphy";
    text["fontSize"] = 24;
    design["items"].push_back(text);
    if (mode == QLatin1String("artwork"))
        design["artwork"] = "assets/veyra_book/backgrounds/keldmark.png";
    const auto result = page_designer::runPageDesigner(nullptr, design, photos, true);
    QTextStream(stdout) << (result ? QString::fromStdString(result->dump()) : QStringLiteral("(closed without saving)"))
                        << Qt::endl;
    return 0;
}
