#pragma once
// The progress window of a long operation (template 187, "Operation Status"): a growing list of lines and
// one button. While the operation runs the button is Cancel and runs the operation's cancel action once;
// when the operation has finished it is OK and ends the window. Closing the window counts as the button.
#include "app/RegisteredDialog.h"
#include "platform/WinTypes.h"

#include <functional>

class QListWidget;
class QPushButton;

class CStatusReportDialog : public CRegisteredDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 187;
    static constexpr int IDC_STATUS_LIST = 1252;

    explicit CStatusReportDialog(QWidget* pParent);

    int SetCancelCallback(std::function<void()> pfnCancel);
    // Adds the string-table text of id as the last line.
    int AddLine(UINT id);
    // Adds the text as the last line and scrolls to it.
    int AddLineText(const QString& text);
    // The operation has ended: the button becomes OK.
    int SetFinished();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnButton();

    QListWidget* m_lbStatus;
    QPushButton* m_btnAction;
    std::function<void()> m_pfnCancel;
    BOOL m_bFinished = false;
};
