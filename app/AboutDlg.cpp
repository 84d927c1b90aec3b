/*
 * Builds the About box entirely in its constructor: the icon beside a column of name and version,
 * with the OK button below. The button box's accepted signal ends the dialog. Widgets get the
 * dialog as parent and the inner layouts are added to the outer one, so Qt deletes them with it.
 */
#include "app/AboutDlg.h"

#include "platform/WindowMessages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
constexpr int kVersion[] = {7, 0, 7};
// Longer versions are cut, not wrapped: "7.0.7" has 5 characters and shows whole, "10.12.345"
// would show as "10.12.34".
constexpr qsizetype kMaxVersionChars = 8;
constexpr int kIconPixels = 32;
} // namespace

QString ProgramVersion()
{
    return QStringLiteral("%1.%2.%3").arg(kVersion[0]).arg(kVersion[1]).arg(kVersion[2]);
}

CAboutDlg::CAboutDlg(QWidget* pParent) : CRegisteredDialog(pParent)
{
    // Object names carry the numeric ids, so the dialog and its controls can be looked up by
    // number.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("About Quilvane2"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/IDI_AAMAINICON.svg")).pixmap(kIconPixels));
    auto* version = new QLabel(this);
    version->setObjectName(QString::number(IDC_VERSION));
    version->setText(ProgramVersion().left(kMaxVersionChars));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("Quilvane2"), this));
    text->addWidget(version);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}
