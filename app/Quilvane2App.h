#pragma once
// The program's one application object. It owns the settings and the four dongle slots, reads the constant
// tables and binds the icon pack, and offers the shared services (help, dialog font scale, event log, wait
// box). Start-up and shutdown drive it; other layers reach what they need through globals and interfaces.
#include "app/LearnModePassword.h"
#include "drivers/DongleSlot.h"
#include "platform/RegistryStore.h"
#include "platform/WinTypes.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class CDynamicLibrary;
class CEventLog;
class IDialogMetrics;
class IWaitBoxView;

// Help commands of CQuilvane2App::WinHelp.
constexpr UINT HELP_CONTEXT = 1;
constexpr UINT HELP_FINDER = 11;

// Template of the main window, the one dialog the fit font scale measures.
constexpr UINT IDD_QUILVANE2_DIALOG = 110;

class CQuilvane2App
{
public:
    // The program's own resources, where the constant tables live as html/182.html.
    static inline const QString kProgramResources = QStringLiteral(":/");

    CQuilvane2App();
    ~CQuilvane2App();
    CQuilvane2App(const CQuilvane2App&) = delete;
    CQuilvane2App& operator=(const CQuilvane2App&) = delete;

    // Settings in the registry store. The key is open only between OpenRegistryKey and CloseRegistryKey;
    // LoadSettings and SaveSettings need it open.
    BOOL OpenRegistryKey();
    void CloseRegistryKey();
    BOOL LoadSettings();
    BOOL SaveSettings();
    // After a successful open: the "DTypes\<type>" values that replace the type's presets in the slot. Opens
    // and closes the key itself; without a key the presets stay. Nothing there is ever written.
    void LoadDongleTypeOverrides(DONGLE_SLOT& slot);

    // Constant tables. A module is a resource root such as kProgramResources; FALSE when it lacks the
    // tables' resource.
    BOOL LoadBuiltInIconMap(const QString& module);
    BOOL LoadTypeCodeTable(const QString& module);
    // The icon map of a loaded pack; FALSE when the pack holds no HTML resource.
    BOOL LoadPackIconMap(const CDynamicLibrary& pack);
    // Loads the icon pack from the program folder into g_hIconPack and reads its map. A missing pack is
    // silent. Returns the warning to show when reading the pack failed, else an empty text.
    QString LoadIconPack();
    void FreeIconPack();

    // Opens the help page at a help context (HELP_CONTEXT) or at its start (HELP_FINDER) in the browser.
    void WinHelp(DWORD data, UINT command);
    // The point size of a dialog's font for the font scale of this run. The fit scale measures the main
    // window once and gives every later dialog the same size.
    int ScaleDialogFont(UINT templateId);

    // The event source "Quilvane2"; entries are written only while OPT_EVENT_LOG is set.
    const CEventLog* RegisterAppEventSource();
    void ReportAppEvent(WORD category, DWORD eventId, const QString& text);
    void DeregisterAppEventSource();
    const CEventLog* GetEventSourceHandle() const { return m_hEventSource.get(); }

    // The nesting wait box: a text raises the depth, an empty text lowers it; at depth 0 the box closes.
    // Returns the new depth.
    int ShowWaitMessage(const QString& text);
    int ResetWaitMessage();

    // Seams: where the event source, the wait box's window and the dialog measures come from.
    void SetEventLogFactory(std::function<std::unique_ptr<CEventLog>()> factory);
    void SetWaitBoxFactory(std::function<std::unique_ptr<IWaitBoxView>()> factory);
    void SetDialogMetrics(IDialogMetrics* pMetrics) { m_pDialogMetrics = pMetrics; }

    int m_nFittedFontSize = 8;
    std::optional<CRegistryKey> m_hRegKey;
    std::unique_ptr<IWaitBoxView> m_pWaitDialog;
    int m_nWaitDepth = 0;
    DWORD m_nFontScale = 0; // 0..4, this run's dialog font scale
    CLearnModePassword m_learnModePassword;
    std::array<DONGLE_SLOT, kDongleSlotCount> m_aDongleSlots;
    DWORD m_nFontScaleSaved = 0; // the font scale written back, in effect from the next start

private:
    void LoadLearnModePassword(CRegistryKey& key);
    int FitMainWindowFont();

    std::unique_ptr<CEventLog> m_hEventSource; // set while registered
    std::function<std::unique_ptr<CEventLog>()> m_eventLogFactory;
    std::function<std::unique_ptr<IWaitBoxView>()> m_waitBoxFactory;
    IDialogMetrics* m_pDialogMetrics = nullptr;
    std::unique_ptr<CDynamicLibrary> m_iconPack;
};

extern CQuilvane2App theApp;
