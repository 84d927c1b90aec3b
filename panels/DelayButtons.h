#pragma once
// Clickable objects that carry time, not actions: a macro's delay step (and the form older files kept
// it in) and the marker that ends a device's power-on wait.
#include "panels/UserButton.h"

#include <memory>

class CClickDelayButton;

// A delay step of macros. The main window owns the steps; any number of macros may refer to one, and its
// delay is added to the running delay of the steps after it. It has no action of its own.
class CClickDelayUserButton : public CUserButton
{
    DECLARE_SERIAL(CClickDelayUserButton)
public:
    CClickDelayUserButton();
    // The step that takes the place of one read from a file older than version 327: no parent, the icon
    // style, stock icon 0 and the same delay. Moving the references to it is the reader's part.
    static std::unique_ptr<CClickDelayUserButton> ReplacementFor(const CClickDelayButton& old);

    void SetDelay(CTimeSpan delay) { m_tsDelay = delay; }
    CTimeSpan GetDelay() override;
    // Drawn and listed with the default colours.
    int GetColor(DWORD selector, COLORREF* out) override;
    // "[days:hh:mm:ss]", in every mode.
    QString GetName(int mode) override;
    QString GetDeviceName() override;
    // The user button's rows, then the delay (8 bytes), with no version test.
    void Serialize(CArchive& ar) override;
    void Export(IExportWriter& ex) override;

    CTimeSpan m_tsDelay = 0;
};

// The delay step of files older than version 327. Only read from such files, then replaced.
class CClickDelayButton : public CObject, public CQuilvaneButton
{
    DECLARE_SERIAL(CClickDelayButton)
public:
    QString GetName(int mode) override;
    DWORD GetButtonStyle() override;
    CTimeSpan GetDelay() override;
    QString GetDeviceName() override;
    // Drops every reference to this step.
    void Unlink() override;
    // Label, then the delay (8 bytes), with no version test.
    void Serialize(CArchive& ar) override;

    QString m_strLabel = QStringLiteral("IDI_CLICK_DELAY");
    CTimeSpan m_tsDelay = 0;
};

// The marker queued as a delayed click at the end of a device's power-on wait. Stored and exported as a
// user button.
class CDeviceDelayButton : public CUserButton
{
    DECLARE_SERIAL(CDeviceDelayButton)
public:
    // Always ends its device's wait, which deletes this marker: no waiting dialog, activator or wait holds
    // it back. Returns 1.
    int Click(DWORD flags, WORD code, LPARAM argument) override;
    int GetColor(DWORD selector, COLORREF* out) override;
};
