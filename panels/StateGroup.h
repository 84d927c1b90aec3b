#pragma once
// A button group whose children are the states of an appliance, in cycle order, one of them current. It
// holds the signals that step the appliance one state forward or back and sends them as often as a
// state change needs, the shorter way round; two tracker signals move the current state without sending
// when the appliance's own remote control steps it. State groups sharing one physical selector form a
// cluster: a command to a member that is not the active one first only makes it active.
#include "panels/ButtonGroup.h"
#include "panels/StateButton.h"

// Click codes of a state group, by bits 0, 1 and 4.
constexpr WORD CLICKCODE_TRACK_NEXT = 3;
constexpr WORD CLICKCODE_SHIFT_PREV = 0x10;
constexpr WORD CLICKCODE_TRACK_PREV = 0x13;

// Messages to a state group's window: the appliance stepped one state forward or back (nothing is sent).
constexpr UINT UM_TRACK_NEXT_STATE = WM_USER + 15;
constexpr UINT UM_TRACK_PREV_STATE = WM_USER + 16;

class CStateGroup : public CButtonGroup
{
    DECLARE_SERIAL(CStateGroup)
public:
    CStateGroup();

    // One state forward or back from the first current state, by clicking that child (its action runs).
    void Step(BOOL bNext, BOOL bTrack);
    // Makes target the current state; mode 0 sends the step signals the shorter way round, any other mode
    // only tracks.
    void ShiftTo(CStateButton* target, int mode);
    // This group becomes the active member of its cluster, every other member pending.
    void ResetClusters();
    void SetClusterPending() { m_bClusterPending = 1; }
    // Part 0 of either step signal has data.
    BOOL HasShiftSignals() const;
    // The group converted from a button group takes its label, colours, text size limit and activators,
    // less the activators that lie inside this group.
    void CopyFrom(CButtonGroup* source);
    using CButtonGroup::CopyFrom;
    // The state group's own menu commands and editors; FALSE for the ids that the button group handles.
    BOOL DoCommand(UINT id, LPARAM lParam);
    // One more state after the last (at most 8), the group growing by one step; FALSE when refused.
    BOOL IncreaseStates();
    // The last state goes (at least 2 stay), after a question when it holds a signal; FALSE when refused.
    BOOL DecreaseStates();
    // While no key function is set, the label names one exactly, else "[User Value]".
    void DeriveFunctionKey();

    // The template places the first two states; the others follow one step apart, the group growing with them.
    int SetTemplateSize(int n) override;
    int SetLabel(const QString& label) override;
    void InitState() override;
    // A new state button.
    CUserButton* AddButton(const QString& label, DWORD style, const RECT& rect, int icon, int textSize,
                           int iconSize) override;
    int SetupWindow(CObject* parentView, const QString& label, DWORD style, const RECT& rect, int templateId,
                    int templateSize) override;
    void Export(IExportWriter& ex) override;
    void Serialize(CArchive& ar) override;

    int GetSignalCode(const QString& name) override;
    int GetSignalName(WORD code, QString& out) override;
    int Click(DWORD flags, WORD code, LPARAM argument) override;
    int GetFunctionKey() override;
    int SetFunctionKey(int function) override;
    void UpdateListenRegistration() override;
    // Clusters take only another group; activators and children as a button group's.
    int ReplaceReference(CObject* oldObject, CObject* newObject) override;
    int ReportReferences(CObject* target, const ReferenceReporter& report) override;
    void ApplyTracker(int which) override;
    int MatchTracker(const CIRSignal* received) override;
    void Unlink() override;
    BOOL HasTracker(int which) override;
    BOOL GetSignalDescription(QString& out, int which) override;
    QString GetSignalStatusText(int which) override;
    void SerializeLinks(CArchive& ar) override;
    void ExportLinks(IExportWriter& ex) override;
    void SerializeTemplateLinks(CArchive& ar) override;
    int ExchangeSignalPak(BOOL bLoad, QList<quint32>& keys, CObArray& signalList) override;
    int ApplyDeviceCode() override;
    int SetCodeSignal(int type, int code, int repeat) override;

    CIRSignal m_sigTrackNext;     // "Track Shift Next": the appliance stepped forward
    CIRSignal m_sigTrackPrev;     // "Track Shift Previous"
    CUserButtonArray m_aClusters; // the other state groups of the cluster
    BOOL m_bClusterPending = 0;   // not the active member of its cluster
    CTimeSpan m_tsDeviceWait = 0; // "Device Wait" after every state shift that sends, when above 0
    int m_nFunctionKey = -1;      // row of g_pTypeCodeTable; -1 none
    CIRSignal m_sigShiftNext;     // "Shift Next Command": one state forward
    CIRSignal m_sigShiftPrev;     // "Shift Prev Command": one state back

private:
    CStateButton* StateAt(int i) const;
    int CurrentIndex() const;
    // The state after (bNext) or before the current one; the group has children.
    int NeighbourIndex(BOOL bNext) const;
    // Moves the current flag to target; returns the index of the state left (0 when none was current).
    int MoveCurrentTo(CStateButton* target);
    void SendSteps(int from, int to);
    void StoreRows(CArchive& ar);
    void LoadRows(CArchive& ar, int version);
    CIRSignal* TrackerOf(int which);
    CIRSignal* ShiftOf(int which);
    // The offset from the first state to the second.
    QPoint StateStep() const;
    void Resize(QPoint step, int steps);
    int SaveSignalPak(QList<quint32>& keys, CObArray& signalList);
    int LoadSignalPak(const QList<quint32>& keys, const CObArray& signalList);
};
