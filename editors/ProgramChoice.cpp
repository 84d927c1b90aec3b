/*
 * Builds and feeds the controls with which a dialog picks a program: a selection list with "Set",
 * a file chooser and a drop filter. MakeProgramChoice only creates the widgets; the dialog lays
 * them out and connects "Set" itself. A path from the chooser or from a drop goes back to the
 * dialog, which passes it to ShowProgramFile to fill icon and name. No state is kept here between
 * calls.
 */
#include "editors/ProgramChoice.h"

#include "app/DesktopApps.h"
#include "app/FileModalDialog.h"
#include "editors/DialogRules.h"
#include "editors/ShellFileInfo.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace
{
constexpr int kIconPixels = 32;
constexpr UINT kChooserHelpTopic = 804;
} // namespace

// A folder that is missing gives the home folder.
QString ProgramFolderPath(ProgramFolder folder)
{
    // A value other than the two start menu ones ends at the personal folder, so Documents needs
    // no test of its own.
    const int id = folder == ProgramFolder::StartMenu           ? CSIDL_PROGRAMS
                   : folder == ProgramFolder::StartMenuAllUsers ? CSIDL_COMMON_PROGRAMS
                                                                : CSIDL_PERSONAL;
    QString path;
    return GetSpecialFolderPath(nullptr, path, id, false) ? path : QDir::homePath();
}

QString ChooseProgramFile(QWidget* owner, ProgramFolder where, UINT titleId, DWORD& helpContext)
{
    const QString folder = ProgramFolderPath(where);
    CFileModalDialog chooser(1, QString(), folder + QStringLiteral("/*"),
                             OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_SHOWHELP | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST,
                             QString(), owner);
    chooser.setWindowTitle(LoadResString(titleId));
    // Without this Qt returns the target of a symbolic link instead of the link that was picked.
    chooser.setOption(QFileDialog::DontResolveSymlinks);
    chooser.setDirectory(folder);
    // DoModal blocks until the chooser closes, so the context has to be in place before it. The
    // zero afterwards lets the owner fall back to its own help topic.
    helpContext = DialogHelpContext(kChooserHelpTopic);
    const int result = chooser.DoModal();
    helpContext = 0;
    return result == IDOK ? chooser.GetPathName() : QString();
}

namespace
{
QString FirstLocalFile(const QMimeData* data)
{
    if (!data)
        return {};
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}
} // namespace

namespace
{
class CFileDrops : public QObject
{
public:
    CFileDrops(QObject* parent, std::function<void(const QString&)> take) : QObject(parent), m_take(std::move(take)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::DragEnter && event->type() != QEvent::Drop)
            return QObject::eventFilter(watched, event);
        // QDragEnterEvent derives from QDropEvent, so one cast serves both event types.
        auto* drop = static_cast<QDropEvent*>(event);
        const QString path = FirstLocalFile(drop->mimeData());
        // Consumed but not accepted: the dialog's own handlers do not see a drag without a local
        // file.
        if (path.isEmpty())
            return true;
        // The drag enter must be accepted too, or Qt delivers no drop; the path is handed over
        // only at the drop itself.
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            m_take(path);
        return true;
    }

private:
    std::function<void(const QString&)> m_take;
};
} // namespace

void AcceptFileDrops(QWidget* dialog, std::function<void(const QString&)> take)
{
    // The dialog owns the filter, so whatever take captures must live as long as the dialog. A
    // filter installed later runs first and consumes the event, so the newest take gets the drop.
    dialog->installEventFilter(new CFileDrops(dialog, std::move(take)));
    dialog->setAcceptDrops(true);
}

PROGRAM_CHOICE MakeProgramChoice(QWidget* dialog, const QStringList& rows, const PROGRAM_CHOICE_IDS& ids, UINT tipId)
{
    PROGRAM_CHOICE controls;
    controls.list = new QListWidget(dialog);
    controls.list->setObjectName(QString::number(ids.list));
    controls.list->addItems(rows);
    controls.list->setToolTip(LoadResString(tipId));
    controls.set = new QPushButton(QStringLiteral("Set"), dialog);
    controls.set->setObjectName(QString::number(ids.set));
    // currentRowChanged fires only on a change, so the button has to start disabled.
    controls.set->setEnabled(false);
    controls.set->setToolTip(LoadResString(tipId));
    controls.icon = new QLabel(dialog);
    controls.icon->setObjectName(QString::number(ids.icon));
    controls.icon->setFixedSize(kIconPixels, kIconPixels);
    controls.name = new QLineEdit(dialog);
    controls.name->setObjectName(QString::number(ids.name));
    controls.name->setReadOnly(true);
    // Row 0 is the list's heading and -1 means no current row; both keep "Set" disabled.
    QObject::connect(controls.list, &QListWidget::currentRowChanged, controls.set,
                     [set = controls.set](int row) { set->setEnabled(row > 0); });
    return controls;
}

bool ShowProgramFile(const PROGRAM_CHOICE& controls, const QString& path)
{
    // Emptied before the lookup, so a failure leaves nothing of the previous program on show.
    controls.icon->clear();
    controls.name->clear();
    SHELL_FILE_INFO info;
    if (!GetShellFileInfo(path, info))
        return false;
    controls.icon->setPixmap(info.icon.pixmap(kIconPixels, kIconPixels));
    controls.name->setText(info.displayName);
    return true;
}
