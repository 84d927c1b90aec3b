#pragma once
// One state of a state group: a user button that, once its own action ran, becomes the group's current
// state, the group sending its step signal as often as needed. A tracker signal received from the
// appliance's own remote control makes it current without sending. Outside a state group (an editing
// slip) it is a plain user button whose click returns 0.
#include "panels/UserButton.h"

class CStateGroup;

class CStateButton : public CUserButton
{
    DECLARE_SERIAL(CStateButton)
public:
    BOOL IsCurrentState() const { return m_bCurrent; }
    // Browsers waiting for state changes hear of a change.
    void SetCurrentState(BOOL bCurrent);
    // The click after the button's own action ran: the pushed look, the deferral behind the device's
    // power-on wait and the group's shift (tracking when both low code bits are set). 1 when the group
    // shifted, 0 outside a state group or when deferred.
    int TakeState(WORD code);

    // A source that is a state button gives its tracker too.
    void CopyFrom(CUserButton* source, BOOL bCopyActivators, BOOL bNoAsk) override;
    void Export(IExportWriter& ex) override;
    // The user button's rows, then the current flag and the tracker.
    void Serialize(CArchive& ar) override;

    // The tracker editor; every other id is the user button's.
    BOOL OnCommand(UINT id, LPARAM lParam) override;

    int GetSignalCode(const QString& name) override;
    int GetSignalName(WORD code, QString& out) override;
    void Press() override;
    void Release() override;
    int Click(DWORD flags, WORD code, LPARAM argument) override;
    void CreateView() override;
    void UpdateListenRegistration() override;
    void ApplyTracker(int which) override;
    int MatchTracker(const CIRSignal* received) override;
    void Unlink() override;
    BOOL HasTracker(int which) override;
    QString GetSignalStatusText(int which) override;

    CIRSignal m_sigTracker; // its name describes it
    BOOL m_bCurrent = 0;

private:
    CStateGroup* Group() const;
};
