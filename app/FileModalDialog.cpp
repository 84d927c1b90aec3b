/*
 * Sets up Qt's file dialog from Windows-style flags and filter strings, and reports the outcome as
 * IDOK or IDCANCEL. The constructor translates the arguments, DoModal runs the dialog, and the
 * getters then read the name parts from the current selection. The Help button and the navigation
 * lock reach into the dialog's child widgets by object name.
 */
#include "app/FileModalDialog.h"

#include "app/RegisteredDialog.h"
#include "platform/MessageLayer.h"
#include "platform/WindowMessages.h"

#include <QDialogButtonBox>
#include <QFileInfo>

namespace
{

// "Name|*.a;*.b|Other|*.c||" as Qt's "Name (*.a *.b)" filters.
QStringList NameFilters(const QString& filter)
{
    // The list is read in pairs and ends at an empty name, which the closing "||" produces:
    // "Config|*.cfg;*.bak||" gives the single filter "Config (*.cfg *.bak)".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
        filters.append(QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' ')));
    return filters;
}

// The toolbar, the places beside the list, the folder list and the file-type list of Qt's own dialog.
const char* const kNavigationControls[] = {"backButton",      "forwardButton",  "toParentButton",
                                           "newFolderButton", "listModeButton", "detailModeButton",
                                           "sidebar",         "lookInCombo",    "fileTypeCombo"};

} // namespace

CFileModalDialog::CFileModalDialog(BOOL bOpen, const QString& defaultExtension, const QString& initialFileName,
                                   DWORD flags, const QString& filter, QWidget* pParent)
    : QFileDialog(pParent)
{
    // The child widgets looked up by name below exist only in Qt's own dialog, so the native one
    // must be off before the rest is set up.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // OFN_FILEMUSTEXIST counts only when opening; a save prompt can name a new file.
    setFileMode((bOpen && (flags & OFN_FILEMUSTEXIST)) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the flag is inverted.
    setOption(QFileDialog::DontConfirmOverwrite, !(flags & OFN_OVERWRITEPROMPT));
    setDefaultSuffix(defaultExtension);
    setNameFilters(NameFilters(filter));
    const QFileInfo initial(initialFileName);
    if (initialFileName.contains(QLatin1Char('/')))
        setDirectory(initial.path());
    selectFile(initial.fileName());
    if (flags & OFN_SHOWHELP)
        AddHelpButton();
}

int CFileModalDialog::DoModal()
{
    const int result = RunRegisteredModal(*this);
    // IDOK without a selected file becomes IDCANCEL, so a caller that sees IDOK has a path to
    // read.
    return (result == IDOK && !selectedFiles().isEmpty()) ? IDOK : IDCANCEL;
}

QString CFileModalDialog::GetPathName() const
{
    // value(0) yields an empty string when nothing is selected, where indexing would run out of
    // range.
    return selectedFiles().value(0);
}

QString CFileModalDialog::GetFileName() const
{
    return QFileInfo(GetPathName()).fileName();
}

QString CFileModalDialog::GetFileTitle() const
{
    // Cuts at the last dot, as GetFileExt does: "a.b.cfg" has the title "a.b" and the extension
    // "cfg".
    return QFileInfo(GetPathName()).completeBaseName();
}

QString CFileModalDialog::GetFileExt() const
{
    return QFileInfo(GetPathName()).suffix();
}

void CFileModalDialog::AddHelpButton()
{
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons)
        return;
    buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // The owner is looked up at each click; without one the request is dropped.
        if (CMessageTarget* owner = FindMessageTarget(parentWidget()))
            SendMessage(owner, WM_COMMAND, ID_HELP, 0);
    });
}

void CFileModalDialog::showEvent(QShowEvent* event)
{
    QFileDialog::showEvent(event);
    // Checked on showing, because callers can set the public field only after construction.
    if (!m_bAllowNavigation)
        DisableNavigation();
}

// The name field stays open, so a typed path is still taken.
void CFileModalDialog::DisableNavigation()
{
    for (const char* name : kNavigationControls) {
        // A name that finds no widget is passed over.
        if (auto* control = findChild<QWidget*>(QLatin1String(name)))
            control->setEnabled(false);
    }
}
