/*
 * Asks which known photo, if any, a new photo should take its metadata from. The dialog builds one
 * radio button per candidate path plus "Keep separate", and choice translates the checked button
 * back into a path. The presenter opens it without blocking and passes the result to a callback.
 * Cancel and "Keep separate" both arrive there as an empty optional, so the caller cannot tell
 * them apart.
 */
#include "screens/photos/photo_recovery_dialog.h"

#include "screens/common/page_style.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int kKeepSeparate = -1;
}

PhotoRecoveryDialog::PhotoRecoveryDialog(const QString &newPath, const QStringList &candidates, QWidget *parent)
    : QDialog(parent), m_candidates(candidates)
{
    setObjectName(QStringLiteral("photoRecoveryDialog"));
    setWindowTitle(QStringLiteral("Recover metadata for this photo?"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    auto *title = page_style::label(QStringLiteral("Recover metadata for this photo?"), 18, QFont::Bold,
                                    QColor::fromRgba(page_style::kIvory), false, this);
    auto *text = page_style::label(QStringLiteral("New photo: %1\n\nChoose an original ONLY if this is the same photo. "
                                                  "The original stays unchanged. Matching filenames alone do not "
                                                  "prove identity.")
                                       .arg(newPath),
                                   13, QFont::Normal, QColor::fromRgba(page_style::kIvory), true, this);
    // Lets the user select and copy the new photo's path, for example to compare the files
    // elsewhere.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(520);
    layout->addWidget(title);
    layout->addWidget(text);

    m_options = new QButtonGroup(this);
    for (int i = 0; i < candidates.size(); ++i) {
        auto *option = new QRadioButton(candidates[i], this);
        option->setObjectName(QStringLiteral("recoveryCandidate%1").arg(i));
        // The button's id is its index in the candidate list, and choice relies on that to find
        // the path again.
        m_options->addButton(option, i);
        layout->addWidget(option);
    }
    auto *keep = new QRadioButton(QStringLiteral("Keep separate"), this);
    keep->setObjectName(QStringLiteral("recoveryKeepSeparate"));
    m_options->addButton(keep, kKeepSeparate);
    // Preselected so that recovering metadata takes a deliberate choice of an original.
    keep->setChecked(true);
    layout->addWidget(keep);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton *recover = buttons->addButton(QStringLiteral("Recover"), QDialogButtonBox::AcceptRole);
    recover->setObjectName(QStringLiteral("recoveryRecover"));
    recover->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(recover, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_options, &QButtonGroup::idToggled, this,
            [this, recover](int, bool) { recover->setEnabled(m_options->checkedId() != kKeepSeparate); });
    layout->addWidget(buttons);
}

// Gives the checked candidate's path. "Keep separate" has a negative id and so falls out at the
// range check, which also protects the list access.
std::optional<QString> PhotoRecoveryDialog::choice() const
{
    const int id = m_options->checkedId();
    if (id < 0 || id >= m_candidates.size())
        return std::nullopt;
    return m_candidates[id];
}

void PhotoRecoveryDialog::choose(int index)
{
    if (QAbstractButton *button = m_options->button(index < 0 ? kKeepSeparate : index))
        button->setChecked(true);
}

// With a page, this returns as soon as the dialog is shown and answered runs later; without one,
// answered runs before this returns.
void PhotoRecoveryDialogPresenter::askRecovery(const QString &newPath, const QStringList &candidates,
                                               std::function<void(std::optional<QString>)> answered)
{
    if (!m_page) {
        answered(std::nullopt);
        return;
    }
    auto *dialog = new PhotoRecoveryDialog(newPath, candidates, m_page);
    // Nobody holds the dialog after this call, so it frees itself on closing. That deletion is
    // deferred, which is why the finished handler can still read choice.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The dialog is also the connection's context. If the page is destroyed while the dialog is
    // open, the dialog goes with it as its child, finished is not emitted and answered does not
    // run.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? dialog->choice() : std::nullopt);
    });
    dialog->open();
}
