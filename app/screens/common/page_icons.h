#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the shell's own pages, drawn with QPainter on a 24-unit grid so that
// they stay sharp at every size and take any colour.
enum class PageIcon {
    Search,
    Clear,
    OpenBook,
    PhotoLibrary,
    AccountTree,
    Inventory,
    Filter,
    Reset,
    ChevronRight,
    BrokenImage,
    ImageNotSupported,
    Compass,
    Flag,
    Lock,
    Heart,
    Layers,
    SweepDelete,
    EditNote,
    PriceTag,
    Feedback,
    Review,
    Send,
    Camera,
    CameraRoll,
    Folder,
    Check,
    Shield,
    Diamond,
    Coin,
    Baseball,
    Document,
    Groups,
    Person,
    Pencil,
    Delete,
    ArrowForward,
    ArrowBack,
    ExpandMore,
    ExpandLess,
    SearchList,
    Add,
    FolderOpen,
    Home,
    Image,
    Star,
    StarFilled,
};

QPixmap pageIconPixmap(PageIcon icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);
QIcon pageIcon(PageIcon icon, const QColor &color);
