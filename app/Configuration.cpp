// The configuration's objects and what the buttons ask of them: ownership, references, custom colours.
#include "app/Configuration.h"

#include "app/AppGlobals.h"
#include "app/ClickSink.h"
#include "app/KeyEngine.h"
#include "app/Prompts.h"
#include "app/Quilvane2Dlg.h"
#include "app/ReceivedSignals.h"
#include "app/RemoteTriggers.h"
#include "app/Scheduler.h"

#include "drivers/DriverClasses.h"
#include "panels/ButtonCommands.h"
#include "panels/ButtonGroup.h"
#include "panels/ButtonHost.h"
#include "panels/DelayButtons.h"
#include "panels/IRDevice.h"
#include "panels/PanelClasses.h"
#include "panels/PanelGeometry.h"
#include "panels/PanelHost.h"
#include "panels/UserButton.h"
#include "platform/WindowMessages.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace
{
// Black doubles as the mark of an empty place in the custom colour table, so it can never be
// stored there as a colour.
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRgbMask = 0xFFFFFF;

// Only groups hold items of their own.
void CollectItems(CObject* item, QSet<const CObject*>& held)
{
    // A group goes into the set itself, then its items, however deep groups are nested.
    held.insert(item);
    if (auto* group = dynamic_cast<CButtonGroup*>(item)) {
        for (int i = 0; i < group->GetButtonCount(); ++i)
            CollectItems(group->GetItemAt(i), held);
    }
}
} // namespace

// Answers ownership and references from the configuration, the mode, the waiting dialog and the open sheet
// from the program's state, and passes triggers, listening, status messages and sends to the main window's
// registers when they are set.
class CConfiguration::CHost : public CButtonHost
{
public:
    // From here on ButtonHost() answers from this configuration; a configuration created later
    // takes the place over.
    explicit CHost(CConfiguration& config) : m_config(config) { SetButtonHost(this); }
    ~CHost() override
    {
        // Withdraws only its own registration, so the end of an older configuration leaves a newer
        // one's host in place.
        if (&ButtonHost() == this)
            SetButtonHost(nullptr);
    }
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    BOOL IsButtonOwned(CObject* object, BOOL bCountClickDelay) const override
    {
        return m_config.IsButtonOwned(object, bCountClickDelay);
    }
    // Buttons of older files take their key functions from their icons' names.
    QString GetIconName(int iconCode) const override { return m_config.m_iconImages.GetIconName(iconCode); }
    int GetIconCount() const override { return m_config.m_iconImages.GetIconCount(); }
    int ImageIndexToIconCode(int index) const override { return m_config.m_iconImages.ImageIndexToIconCode(index); }
    bool IsLearnMode() const override { return g_bLearnMode != 0; }
    bool IsClickSinkWaiting() const override { return g_pClickSink != nullptr; }
    void NotifyClickSink(CQuilvaneButton* object, WORD code) override { CClickSink::NotifyClickSink(object, code); }
    bool IsPropSheetOpen() const override { return g_pActivePropSheet != nullptr; }
    bool IsSavingTemplate() const override { return m_config.IsSavingTemplate(); }
    void ShowStatusMessage(const QString& text, int timeoutMs, BOOL bBeep) override
    {
        if (m_registers.window)
            m_registers.window->ShowStatusMessage(text, timeoutMs, bBeep);
    }
    const DONGLE_SLOT& GetDongleSlot(int slot) const override
    {
        // Without slots, or for an index outside 0 to kDongleSlotCount - 1, the base class
        // answers, so the caller still gets a valid reference.
        if (!m_registers.dongleSlots || slot < 0 || slot >= kDongleSlotCount)
            return CButtonHost::GetDongleSlot(slot);
        return (*m_registers.dongleSlots)[slot];
    }
    // With the same object given twice this is a pure count: the scheduler and the copied button
    // stay untouched. Otherwise both are dealt with first, and neither adds to the returned
    // number, which covers the devices' entries alone.
    int ReplaceButtonReferences(CObject* oldObject, CObject* newObject) override
    {
        // A deleted or replaced button must not be clicked later.
        if (oldObject != newObject && m_registers.scheduler)
            m_registers.scheduler->RemoveEventsOf(oldObject);
        // The copied object is a reference too: a deleted one cannot be pasted.
        if (oldObject != newObject && PanelHost().GetCopiedButton() == oldObject)
            PanelHost().SetCopiedButton(newObject);
        return m_config.ReplaceButtonReferences(oldObject, newObject);
    }
    bool AskYesNo(const QString& text, const QString& caption) override
    {
        return Prompts().MessageBox(text, caption, MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
    }
    void ShowError(const QString& text, const QString& caption) override
    {
        Prompts().MessageBox(text, caption, MB_OK | MB_ICONSTOP);
    }
    void UpdateSignalTrigger(CUserButton* button) override
    {
        if (m_registers.receivedSignals)
            m_registers.receivedSignals->UpdateSignalTrigger(button);
        // Comes after the trigger's update, so that the window judges by the new registrations
        // whether to listen.
        UpdateListenState();
    }
    void UpdateStateTracker(CQuilvaneButton* object) override
    {
        if (m_registers.receivedSignals)
            m_registers.receivedSignals->UpdateStateTracker(object);
        UpdateListenState();
    }
    void RegisterRemoteTrigger(CUserButton* button, BOOL bRegister) override
    {
        if (m_registers.remoteTriggers)
            m_registers.remoteTriggers->Register(button, bRegister);
    }
    void UpdateTimeTrigger(CUserButton* button) override
    {
        if (m_registers.scheduler)
            m_registers.scheduler->UpdateTimeTrigger(button);
    }
    void ScheduleNextWakeup(BOOL bForce) override
    {
        if (m_registers.scheduler)
            m_registers.scheduler->ScheduleNextWakeup(bForce);
    }
    void NotifyStateChange(CQuilvaneButton* object, BOOL bCurrent) override
    {
        if (m_registers.window)
            m_registers.window->NotifyStateChange(object, bCurrent);
    }
    void AddClickDelayEvent(qint64 dueTime, CObject* object, LPARAM parameter, WORD code) override
    {
        if (m_registers.scheduler)
            m_registers.scheduler->AddClickDelayEvent(dueTime, object, DWORD(parameter), code);
    }
    // Without a program for it the file is started as it is.
    QString GetProgramForFile(const QString& file) override
    {
        QString program;
        // A negative result means no program was found, and the file's own path is returned.
        return CQuilvane2Dlg::GetProgramForFile(file, program) >= 0 ? program : file;
    }
    BOOL QueueKeyAction(KEY_ACTION* action) override
    {
        CKeyEvent_IO* engine = KeyEngine();
        // The engine reports success as 0, which becomes TRUE here; without an engine the action
        // counts as not queued.
        return engine && engine->QueueKeyAction(action, false) == 0;
    }
    // Runs once the command that posted it has returned; an object deleted meanwhile is only compared, never
    // touched.
    void PostCommand(UINT commandId, CQuilvaneButton* object) override
    {
        // dynamic_cast reads the object, so it has to happen now, while the object exists. The
        // lambda keeps only an address to compare.
        CObject* target = dynamic_cast<CObject*>(object);
        QTimer::singleShot(0, &m_postContext, [this, commandId, target] {
            const auto& devices = m_config.m_pDevices;
            // The command runs only if some device still contains the target. One that was deleted
            // is not found and its command lapses, and so does a command for an object outside all
            // devices.
            if (std::any_of(devices.cbegin(), devices.cend(),
                            [target](const CIRDevice* device) { return device->Contains(target); }))
                RunObjectCommand(target, commandId, 0);
        });
    }

    // Pointers to parts that live elsewhere, tested before each use because they may be unset.
    // Nothing here deletes them, so they have to be replaced or cleared before their targets go.
    Registers m_registers;

private:
    void UpdateListenState()
    {
        if (m_registers.window)
            m_registers.window->UpdateListenState();
    }

    CConfiguration& m_config;
    QObject m_postContext; // posted commands die with the host
};

void CConfiguration::SetRegisters(const Registers& registers)
{
    // Replaces the whole set: a caller that changes one entry has to pass the others again.
    m_pHost->m_registers = registers;
}

CConfiguration::CConfiguration(std::function<void(int, int)> setPanelSize)
    : m_tReserved(QDateTime::currentSecsSinceEpoch()), m_setPanelSize(std::move(setPanelSize)),
      m_pHost(std::make_unique<CHost>(*this))
{
    RegisterDriverClasses();
    RegisterPanelClasses();
}

CConfiguration::~CConfiguration()
{
    // Must run in the destructor's body, while m_pHost still exists: buttons that ask their host
    // something as they are deleted then still get an answer.
    Clear();
}

void CConfiguration::Clear()
{
    // exchange empties the list before the first delete. A destructor that calls back into
    // IsButtonOwned or ReplaceButtonReferences therefore walks an empty list and not one with
    // devices already deleted.
    qDeleteAll(std::exchange(m_pDevices, {}));
    qDeleteAll(std::exchange(m_pClickDelayButtons, {}));
    // These entries are only dropped, not deleted.
    m_pRemoteTriggers.clear();
}

void CConfiguration::BuildIconLists()
{
    m_iconImages.BuildIconLists();
    m_iconImages.BuildIconNames();
}

void CConfiguration::AppendNewDevice(const QString& name)
{
    auto* device = new CIRDevice;
    device->SetName(name);
    // The configuration owns the device from here on; Clear deletes it.
    m_pDevices.append(device);
}

void CConfiguration::ResetDevices()
{
    // as_const keeps the loop from detaching the Qt list, which would copy it if it were shared.
    for (CIRDevice* device : std::as_const(m_pDevices)) {
        device->UpdateSignalFamily(true);
        device->UpdateTimerRegistrations();
    }
}

int CConfiguration::GetDeviceCount() const
{
    return int(m_pDevices.size());
}

QString CConfiguration::GetDeviceName(int index) const
{
    // value() gives null for an index out of range, which turns into an empty name.
    const CIRDevice* device = m_pDevices.value(index);
    return device ? device->GetName() : QString();
}

// Counting goes through the reports, which change nothing: a replacement by the same object would reset the
// click codes of the entries.
int CConfiguration::ReplaceButtonReferences(CObject* oldObject, CObject* newObject)
{
    int count = 0;
    for (CIRDevice* device : std::as_const(m_pDevices)) {
        // Both branches return the entries found in one device, so two in the first and one in the
        // second make 3. The empty callback is there because only the number matters.
        count += oldObject == newObject ? device->ReportReferences(oldObject, [](CObject*, UINT) {})
                                        : device->ReplaceReference(oldObject, newObject);
    }
    return count;
}

BOOL CConfiguration::IsButtonOwned(CObject* object, BOOL bCountClickDelay) const
{
    // The order of the tests matters: the two delay button classes are decided by their type
    // before any search, the first by the caller's flag, the second as always owned. IsKindOf
    // reads the object, so unlike a bare address comparison this needs one that still exists.
    if (!object)
        return false;
    if (object->IsKindOf(RUNTIME_CLASS(CClickDelayUserButton)))
        return bCountClickDelay;
    if (object->IsKindOf(RUNTIME_CLASS(CDeviceDelayButton)))
        return true;
    // While this set is there it replaces the search through the devices, so it has to match their
    // contents for as long as it stands.
    if (m_pHeldWhileSaving)
        return m_pHeldWhileSaving->contains(object);
    return std::any_of(m_pDevices.cbegin(), m_pDevices.cend(),
                       [object](const CIRDevice* device) { return device->Contains(object); });
}

QSet<const CObject*> CConfiguration::HeldObjects() const
{
    // A snapshot of addresses: items added or deleted afterwards do not change it.
    QSet<const CObject*> held;
    for (const CIRDevice* device : m_pDevices) {
        for (int i = 0; i < device->GetItemCount(); ++i)
            CollectItems(device->GetItemAt(i), held);
    }
    return held;
}

BOOL CConfiguration::AddCustomColor(COLORREF color)
{
    if (color == kBlack || color == kWhite)
        return false;
    if (std::find(m_acrCustomColors.cbegin(), m_acrCustomColors.cend(), color) != m_acrCustomColors.cend())
        return false;
    // Takes the first empty place: in a table of 0x0000FF, 0, 0 the colour 0x00FF00 becomes the
    // second entry. A full table refuses the colour and no older one gives way.
    const auto empty = std::find(m_acrCustomColors.begin(), m_acrCustomColors.end(), kBlack);
    if (empty == m_acrCustomColors.end())
        return false;
    *empty = color;
    return true;
}

void CConfiguration::ReloadCustomColors()
{
    // Empties the table and enters each colour anew, which closes gaps and drops duplicates, black
    // and white while keeping the order. The mask removes the top byte first: 0x010000FF, 0,
    // 0x0000FF, 0xFFFFFF becomes 0x0000FF followed by empty places.
    const auto stored = std::exchange(m_acrCustomColors, {});
    for (const COLORREF color : stored)
        AddCustomColor(color & kRgbMask);
}

void CConfiguration::ApplyPanelSize(int cx, int cy)
{
    // A callback receives the size unchecked, zero and negative values included, and the globals
    // are then left to it. Without one, both measures must be above 0, or the previous size stays.
    if (m_setPanelSize) {
        m_setPanelSize(cx, cy);
    } else if (cx > 0 && cy > 0) {
        g_nPanelCx = cx;
        g_nPanelCy = cy;
    }
}
