#include "screens/common/image_picker.h"

#include <QFileDialog>

ImagePicker systemImagePicker(const QString &title)
{
    return [title](QWidget *parent) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, title, QString(),
                                                          QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png *.webp)"));
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
}
