/*
 * Edits one time trigger as a weekly schedule. OnOpen spreads the trigger's flag word and time
 * over the controls, and accept packs them back through PackScheduleFlags. The day buttons, their
 * names and their ids share one index, 0 for Sunday to 6 for Saturday, and index w stands for bit
 * 0x40 >> w in both directions. Without a trigger the dialog shows the current time and OK stores
 * nothing.
 */
#include "editors/TimeSchedDialog.h"

#include "panels/TimeTrigger.h"

#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <ctime>

namespace
{
// Must stay in the order of kDayIds, since both are read with the same index.
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// A trigger whose time of day lies before this was never set.
qint64 NeverSetLimit()
{
    // Local midnight of 1 January 1975: tm_year counts from 1900, and -1 lets mktime work out
    // daylight saving itself.
    std::tm start{};
    start.tm_year = 75;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return qint64(std::mktime(&start));
}
} // namespace

DWORD PackScheduleFlags(DWORD dayBits, bool bEnable, bool bRandom, bool bOneWeek)
{
    // Drops whatever else the caller's word holds, so that the option flags come from the three
    // switches alone.
    dayBits &= TT_WEEKDAYS;
    // Without days the schedule is neither enabled nor randomised nor one-week.
    if (!dayBits)
        return 0;
    return dayBits | (bEnable ? TT_ENABLED : 0) | (bRandom ? TT_RANDOM : 0) | (bOneWeek ? TT_ONE_WEEK : 0);
}

CTimeSchedDialog::CTimeSchedDialog(QWidget* pParent) : CEditorDialog(IDD, pParent)
{
    setWindowTitle(QStringLiteral("Set Time Schedule"));
    auto* days = new QHBoxLayout;
    for (int w = 0; w < 7; ++w) {
        auto* day = new QPushButton(QString::fromLatin1(kDayNames[w]), this);
        day->setObjectName(QString::number(kDayIds[w]));
        day->setCheckable(true);
        // The handler reads all seven buttons and m_pEnable, so no day may be toggled before the
        // constructor has created them.
        connect(day, &QPushButton::toggled, this, &CTimeSchedDialog::EnableByDays);
        days->addWidget(day);
        m_apDays[w] = day;
    }
    m_pEnable = new QCheckBox(QStringLiteral("Enable"), this);
    m_pEnable->setObjectName(QString::number(IDC_ENABLE));
    m_pRandom = new QCheckBox(QStringLiteral("Randomize Time"), this);
    m_pRandom->setObjectName(QString::number(IDC_RANDOM));
    m_pEveryWeek = new QRadioButton(QStringLiteral("Every Week"), this);
    m_pEveryWeek->setObjectName(QString::number(IDC_EVERY_WEEK));
    m_pOneWeek = new QRadioButton(QStringLiteral("One Week Only"), this);
    m_pOneWeek->setObjectName(QString::number(IDC_ONE_WEEK));
    // Radio buttons with the same parent exclude each other, so from here on exactly one of the
    // two is chosen.
    m_pEveryWeek->setChecked(true);
    auto* timeFrame = new QGroupBox(QStringLiteral("Scheduled Time"), this);
    m_pTime = new QTimeEdit(timeFrame);
    m_pTime->setObjectName(QString::number(IDC_TIME));
    m_pTime->setDisplayFormat(QStringLiteral("h:mm:ss AP"));
    (new QVBoxLayout(timeFrame))->addWidget(m_pTime);
    auto* options = new QGridLayout;
    options->addWidget(m_pEnable, 0, 0);
    options->addWidget(m_pEveryWeek, 0, 1);
    options->addWidget(m_pRandom, 1, 0);
    options->addWidget(m_pOneWeek, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timeFrame);
    layout->addLayout(days);
    layout->addLayout(options);
    layout->addLayout(OkCancelRow());
    m_pEnable->setEnabled(false);
}

void CTimeSchedDialog::OnOpen()
{
    PlaceAt(m_rcAnchor);
    QTime time = QTime::currentTime();
    if (m_pTrigger) {
        const DWORD flags = m_pTrigger->m_dwFlags;
        // Flags with day bits 0x41 press Sunday (w = 0, 0x40) and Saturday (w = 6, 0x01).
        for (int w = 0; w < 7; ++w)
            m_apDays[w]->setChecked(flags & (0x40u >> w));
        m_pEnable->setChecked(flags & TT_ENABLED);
        m_pRandom->setChecked(flags & TT_RANDOM);
        (flags & TT_ONE_WEEK ? m_pOneWeek : m_pEveryWeek)->setChecked(true);
        // A stored 0 lies in 1970, below the limit, so the current time stays as the suggestion.
        // The date part of a real value is ignored.
        if (m_pTrigger->m_tTimeOfDay > NeverSetLimit())
            time = QDateTime::fromSecsSinceEpoch(m_pTrigger->m_tTimeOfDay).time();
    }
    m_pTime->setTime(time);
    // Needed because a button that already has the wanted state emits no toggled signal.
    EnableByDays();
}

// The inverse of the loop in OnOpen: Monday (0x20) and Friday (0x02) together give 0x22.
DWORD CTimeSchedDialog::DayBits() const
{
    DWORD bits = 0;
    for (int w = 0; w < 7; ++w) {
        if (m_apDays[w]->isChecked())
            bits |= 0x40u >> w;
    }
    return bits;
}

void CTimeSchedDialog::EnableByDays()
{
    // Disabling keeps the tick, so it is back in force when a day is chosen again;
    // PackScheduleFlags drops it if OK comes without days.
    m_pEnable->setEnabled(DayBits() != 0);
}

void CTimeSchedDialog::accept()
{
    if (m_pTrigger) {
        m_pTrigger->m_dwFlags =
            PackScheduleFlags(DayBits(), m_pEnable->isChecked(), m_pRandom->isChecked(), m_pOneWeek->isChecked());
        // The time is stored on today's date in local time; OnOpen takes back just the time of
        // day.
        m_pTrigger->m_tTimeOfDay = QDateTime(QDate::currentDate(), m_pTime->time()).toSecsSinceEpoch();
        // The caller's new registration computes it again.
        m_pTrigger->m_tNextFire = 0;
    }
    CEditorDialog::accept();
}
