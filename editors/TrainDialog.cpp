/*
 * Records an IR signal from the driver of one interface slot while showing how far the capture has
 * come. OnOpen hands m_signal to the driver and starts the timer, whose ticks poll the progress
 * until the driver's limit is reached. Learning goes on until the dialog closes: done and the
 * destructor both call EndLearning, and m_bLearning makes sure that each start is ended no more
 * than once.
 */
#include "editors/TrainDialog.h"

#include "app/Quilvane2App.h"
#include "drivers/Base_IO.h"
#include "drivers/DongleTypes.h"
#include "platform/ResString.h"
#include "platform/WindowMessages.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace
{

constexpr UINT IDS_SET_IR = 2311;
constexpr int kProgressMax = 0xFFFF; // the progress range is held to 16 bits

QString CaptureEndPrompt(DWORD nType)
{
    // The range test comes first, as it guards the table access; a type outside the table gets the
    // buffer-full text.
    const bool bEndsItself = nType < DWORD(kDongleTypeCount) && g_aDongleTypes[nType].bLearnEndsItself;
    return bEndsItself ? QStringLiteral("Training is complete! Click OK to save, or CANCEL to discard.")
                       : QStringLiteral("Train buffer is full! Click OK to save, or CANCEL to discard.");
}

} // namespace

CTrainDialog::CTrainDialog(QWidget* pParent)
    : CEditorDialog(IDD, pParent), m_progress(new QProgressBar(this)), m_prompt(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Enter IR Signal"));
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setTextVisible(false);
    m_prompt->setObjectName(QString::number(IDC_PROMPT));
    m_prompt->setWordWrap(true);
    m_prompt->setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_progress);
    layout->addLayout(OkCancelRow());
    m_nTimer.setInterval(kPollMs);
    connect(&m_nTimer, &QTimer::timeout, this, &CTrainDialog::OnTimer);
}

CTrainDialog::~CTrainDialog()
{
    // Covers a dialog destroyed without done(). The driver was given the address of m_signal, so
    // learning has to end before that member goes.
    EndLearning();
}

// Looked up afresh at each use, so a driver that leaves the slot during a capture shows up as
// null.
CBase_IO* CTrainDialog::Driver() const
{
    if (m_nSlot < 0 || m_nSlot >= kDongleSlotCount)
        return nullptr;
    return theApp.m_aDongleSlots[m_nSlot].pDriver;
}

void CTrainDialog::OnOpen()
{
    CBase_IO* pDriver = Driver();
    if (!pDriver) {
        // Queued, so that a modal loop that is only starting sees the end.
        QMetaObject::invokeMethod(
            this, [this] { done(IDCANCEL); }, Qt::QueuedConnection);
        return;
    }
    setWindowTitle(LoadResString(IDS_SET_IR) + QLatin1Char(' ') + m_strName);
    m_prompt->setText(m_strPrompt);
    // Placed at the size its texts take.
    FitToTexts();
    PlaceAt(RECT{m_ptAt.x(), m_ptAt.y(), m_ptAt.x(), m_ptAt.y()});
    m_nLimit = pDriver->StartLearn(&m_signal, m_nBand);
    m_bLearning = true;
    // A limit of 100000 gives a bar up to 65535, and a negative one gives 0.
    m_progress->setRange(0, qBound(0, m_nLimit, kProgressMax));
    m_progress->setValue(0);
    m_nTimer.start();
}

void CTrainDialog::OnTimer()
{
    CBase_IO* pDriver = Driver();
    if (!pDriver)
        return;
    const int nProgress = pDriver->GetLearnProgress();
    // QProgressBar ignores values outside its range, hence the clamp. The test below uses the raw
    // count: with a limit of 70000 the bar is full at 65535 but the capture runs on to 70000.
    m_progress->setValue(qBound(m_progress->minimum(), nProgress, m_progress->maximum()));
    // A capture that passes the limit is as complete as one that meets it.
    if (nProgress < m_nLimit)
        return;
    // Makes the prompt and the beep happen once; the driver itself keeps learning until the dialog
    // is closed.
    m_nTimer.stop();
    m_prompt->setText(CaptureEndPrompt(theApp.m_aDongleSlots[m_nSlot].Type));
    FitToTexts();
    Prompts().Beep();
}

void CTrainDialog::done(int result)
{
    // Before the base class ends the dialog, so that m_signal is complete when the caller regains
    // control.
    EndLearning();
    CEditorDialog::done(result);
}

void CTrainDialog::EndLearning()
{
    m_nTimer.stop();
    if (!m_bLearning)
        return;
    // Cleared before the driver is called, so the destructor's call after done() finds nothing
    // left to end.
    m_bLearning = false;
    if (CBase_IO* pDriver = Driver())
        pDriver->EndLearn();
}
