#pragma once
// The file prompt through which every open and save prompt of the program goes: the program's own file
// dialog (not the desktop's), registered with the main window while it is open. It can be locked to its
// first folder, and its Help button asks the owner window for help with ID_HELP.
#include "platform/WinTypes.h"

#include <QFileDialog>

// Options of the prompt, Windows values.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_SHOWHELP = 0x00000010;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

class CFileModalDialog : public QFileDialog
{
    Q_OBJECT
public:
    // The filter in the "Name|*.ext||" form; the initial file name may lead with a folder, where the
    // prompt then opens ("/data/*.cfg").
    CFileModalDialog(BOOL bOpen, const QString& defaultExtension, const QString& initialFileName, DWORD flags,
                     const QString& filter, QWidget* pParent);

    // IDOK with a file chosen, else IDCANCEL.
    int DoModal();
    // After IDOK: the full path, the name with its extension, the name without it, the extension.
    QString GetPathName() const;
    QString GetFileName() const;
    QString GetFileTitle() const;
    QString GetFileExt() const;

    BOOL m_bAllowNavigation = true; // FALSE keeps the prompt in its first folder

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddHelpButton();
    void DisableNavigation();
};
