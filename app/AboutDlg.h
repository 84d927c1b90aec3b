#pragma once
// The About box (template 102): the program's icon, name and version (control 1155). Registered with the
// main window while it is open.
#include "app/RegisteredDialog.h"
#include "platform/WinTypes.h"

// The program's version, "7.0.7".
QString ProgramVersion();

class CAboutDlg : public CRegisteredDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 102;
    static constexpr int IDC_VERSION = 1155;

    explicit CAboutDlg(QWidget* pParent);
};
