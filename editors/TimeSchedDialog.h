#pragma once
// "Set Time Schedule": one button's weekly time trigger: the time of day, the days, every week or one week
// only, a randomised time and whether it is enabled. Nothing is written before OK; a schedule without days is
// stored as no schedule at all.
#include "editors/EditorDialog.h"

#include <array>

class CTimeTrigger;
class QCheckBox;
class QRadioButton;
class QTimeEdit;

// The trigger's flag word from the dialog's choices; dayBits uses the trigger's day bits (Sunday 0x40 ..
// Saturday 0x01). Without a day the word is 0.
DWORD PackScheduleFlags(DWORD dayBits, bool bEnable, bool bRandom, bool bOneWeek);

class CTimeSchedDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 134;
    enum : int {
        IDC_FRI = 1037,
        IDC_MON = 1038,
        IDC_SAT = 1039,
        IDC_SUN = 1040,
        IDC_THU = 1041,
        IDC_TUE = 1042,
        IDC_WED = 1043,
        IDC_TIME = 1147,
        IDC_ENABLE = 1150,
        IDC_ONE_WEEK = 1151,
        IDC_RANDOM = 1152,
        IDC_EVERY_WEEK = 1153,
    };
    // Day check boxes in the order of the day bits' shift: index w is bit 0x40 >> w (Sunday first).
    static constexpr std::array<int, 7> kDayIds = {IDC_SUN, IDC_MON, IDC_TUE, IDC_WED, IDC_THU, IDC_FRI, IDC_SAT};

    explicit CTimeSchedDialog(QWidget* pParent = nullptr);

    void accept() override;

    // Set by the opener before the dialog runs.
    RECT m_rcAnchor{};
    CTimeTrigger* m_pTrigger = nullptr;

protected:
    void OnOpen() override;

private:
    DWORD DayBits() const;
    void EnableByDays();

    std::array<QPushButton*, 7> m_apDays{};
    QCheckBox* m_pEnable;
    QCheckBox* m_pRandom;
    QRadioButton* m_pEveryWeek;
    QRadioButton* m_pOneWeek;
    QTimeEdit* m_pTime;
};
