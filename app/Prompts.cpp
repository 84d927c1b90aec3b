/*
 * Shows message boxes and dialogs on the desktop and turns their results into Windows answer
 * codes. Callers go through Prompts(), which gives the object set by SetPrompts or else the single
 * desktop one. The calls that would wait for the user first ask IsProgramEnding and then answer as
 * cancelled without opening a window. Otherwise they hold a CFocusReturn while the dialog runs.
 */
#include "app/Prompts.h"

#include "app/DesktopShell.h"
#include "app/ProgramEnd.h"
#include "app/Quilvane2App.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace
{

// A dialog ends with the focus back in the window it was opened from (the property sheet, say), not in its
// parent, which may be another window: the next key goes where the user left off.
class CFocusReturn
{
public:
    CFocusReturn() : m_opener(QApplication::activeWindow()) {}
    ~CFocusReturn()
    {
        // The QPointer turns null if the opener was deleted while the dialog ran. A hidden opener,
        // or one already active, is left alone.
        if (m_opener && m_opener->isVisible() && QApplication::activeWindow() != m_opener)
            m_opener->activateWindow();
    }
    CFocusReturn(const CFocusReturn&) = delete;
    CFocusReturn& operator=(const CFocusReturn&) = delete;

private:
    QPointer<QWidget> m_opener;
};

class CDesktopPrompts : public IPrompts
{
public:
    int MessageBox(const QString& text, const QString& caption, UINT type) override
    {
        // The low four bits choose the buttons and the next four the icon: 0x24 is MB_YESNO with
        // MB_ICONQUESTION.
        const bool bYesNo = (type & 0x0F) == MB_YESNO;
        const bool bOkCancel = (type & 0x0F) == MB_OKCANCEL;
        const UINT icon = type & 0xF0;
        // This comes before the ending test, so a failure is still written out when no box is
        // shown for it. Boxes that offer a choice are not echoed.
        if (!bYesNo && !bOkCancel && (icon == MB_ICONSTOP || icon == MB_ICONEXCLAMATION))
            EchoFailureToStderr(text, caption);
        if (IsProgramEnding())
            return bYesNo ? IDNO : bOkCancel ? IDCANCEL : IDOK;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        if (bYesNo)
            buttons = QMessageBox::Yes | QMessageBox::No;
        else if (bOkCancel)
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
        QMessageBox box(BoxIcon(type & 0xF0), caption, text, buttons);
        const int answer = [&box] {
            const CFocusReturn focusReturn;
            return box.exec();
        }();
        // CloseProgramWindows can end the box with a result that is no button's, so whatever is
        // not Yes counts as No, and below whatever is not OK as Cancel.
        if (bYesNo)
            return answer == QMessageBox::Yes ? IDYES : IDNO;
        if (bOkCancel)
            return answer == QMessageBox::Ok ? IDOK : IDCANCEL;
        return IDOK;
    }
    int RunModal(QDialog& dialog) override
    {
        if (IsProgramEnding())
            return IDCANCEL;
        const CFocusReturn focusReturn;
        return dialog.exec();
    }
    // A dialog's exec() blocks input to every other window, which no window's enabling undoes.
    int RunOwnerModal(QDialog& dialog) override
    {
        if (IsProgramEnding())
            return IDCANCEL;
        const CFocusReturn focusReturn;
        QEventLoop loop;
        // Connected before show(), so the end of the dialog stops this loop; show() returns at
        // once, and the loop is what makes the caller wait.
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        dialog.setWindowModality(Qt::NonModal);
        dialog.show();
        loop.exec();
        return dialog.result();
    }
    void Beep() override { QApplication::beep(); }
    void Help(DWORD context) override { theApp.WinHelp(context, HELP_CONTEXT); }

private:
    static QMessageBox::Icon BoxIcon(UINT icon)
    {
        switch (icon) {
        case MB_ICONSTOP:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
        }
    }
};

CDesktopPrompts g_desktopPrompts;
IPrompts* g_pPrompts = nullptr;

} // namespace

IPrompts& Prompts()
{
    return g_pPrompts ? *g_pPrompts : g_desktopPrompts;
}

void SetPrompts(IPrompts* prompts)
{
    // Only the pointer is kept: the object must live until another one or null is set.
    g_pPrompts = prompts;
}
