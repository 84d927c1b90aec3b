#pragma once
// The learning dialog (template 135): learns one IR signal through an interface slot. Learning starts on the
// slot's driver as the dialog opens, the progress bar follows the capture every 10 ms, and when the capture is
// complete or the buffer full the prompt says so with the exclamation beep. Closing by any way ends learning,
// which decodes the capture into m_signal; the caller takes it after IDOK. A slot without a driver ends the
// dialog at once with IDCANCEL.
#include "drivers/IRSignal.h"
#include "editors/EditorDialog.h"

#include <QPoint>
#include <QString>
#include <QTimer>

class CBase_IO;
class QLabel;
class QProgressBar;

class CTrainDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 135;
    static constexpr int IDC_PROGRESS = 1093;
    static constexpr int IDC_PROMPT = 1149;
    static constexpr int kPollMs = 10;

    explicit CTrainDialog(QWidget* pParent = nullptr);
    ~CTrainDialog() override;

    void done(int result) override;

    // Set by the caller before the dialog runs.
    int m_nSlot = 0;     // interface slot, 0 to 3
    int m_nBand = 0;     // IR band of the device
    QPoint m_ptAt;       // where the dialog is placed
    QString m_strPrompt; // shown until the capture ends
    QString m_strName;   // appended to the caption
    int m_nLimit = 0;    // the driver's capture limit
    CIRSignal m_signal;  // the learned signal

protected:
    void OnOpen() override;

private:
    CBase_IO* Driver() const;
    void OnTimer();
    void EndLearning();

    QTimer m_nTimer;
    QProgressBar* m_progress;
    QLabel* m_prompt;
    bool m_bLearning = false;
};
