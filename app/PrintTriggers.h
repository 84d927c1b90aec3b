#pragma once
// Printing the trigger documents: the reference card (every button with a received-signal or key trigger) and
// the time trigger report, each device a block of button lines in narrow columns of a small sans font. The
// printer is asked for through the printer prompt; the prompt goes through the installed prompts, so tests answer
// it with a printer writing a PDF file.
#include "app/TriggerCardLayout.h"
#include "platform/WinTypes.h"

#include <QFont>
#include <QPen>
#include <QPrintDialog>
#include <memory>

class CQuilvaneButton;
class QPainter;
class QPrinter;

// The printer prompt: registered with the main window while it is open; its Help button opens the printing
// help page.
class CPrintModalDialog : public QPrintDialog
{
    Q_OBJECT
public:
    static constexpr DWORD kHelpContext = 814;

    CPrintModalDialog(QPrinter* printer, QWidget* pParent);
    // IDOK when the user chose to print, else IDCANCEL.
    int DoModal();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_bHelpAdded = false;
};

class CPrintTriggers
{
public:
    explicit CPrintTriggers(QWidget* pParent);
    ~CPrintTriggers();
    CPrintTriggers(const CPrintTriggers&) = delete;
    CPrintTriggers& operator=(const CPrintTriggers&) = delete;

    // Mode 0 the reference card, 1 the time trigger report. FALSE when the prompt was cancelled or failed, the
    // document could not be started or the page cannot hold one column of ten lines; nothing is printed then.
    BOOL StartPrint(int nMode);
    // A device block of that many button lines; FALSE when no page could be started for it.
    BOOL BeginBlock(const QString& title, int nLines);
    // One button line: the key text under "Key Trigger" and the trigger text under "Listen Trigger", or in the
    // report an empty key text and the time trigger's summary.
    BOOL PrintCard(CQuilvaneButton* button, const QString& keyText, const QString& triggerText);
    // FALSE when the document could not be finished.
    BOOL EndPrint();
    // After StartPrint failed: whether the printer could not be used (the prompt reported a printer that is
    // not valid, or the document could not be opened on it). A cancelled prompt is no error.
    BOOL HasError() const { return m_bError; }

    QPrinter& Printer() const { return *m_pPrinter; }
    const CTriggerCardLayout* Layout() const { return m_pLayout.get(); }

private:
    class CPainterSurface;

    QWidget* m_pParent;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::unique_ptr<CPrintModalDialog> m_pPrintDlg;
    std::unique_ptr<QPainter> m_pDC;
    std::unique_ptr<CPainterSurface> m_pSurface;
    std::unique_ptr<CTriggerCardLayout> m_pLayout;
    QFont m_font;
    QPen m_pen;
    int m_nMode = 0;
    BOOL m_bError = false;
};
