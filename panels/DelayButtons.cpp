/*
 * Gives delay steps a time to report, and lets a device's wait marker end that wait when it is
 * clicked. A step in the older form is turned into the current one by ReplacementFor. The marker
 * only passes itself to its device, which does the counting and the deleting.
 */
#include "panels/DelayButtons.h"

#include "drivers/ExportWriter.h"
#include "panels/ButtonHost.h"
#include "panels/IRDevice.h"

IMPLEMENT_SERIAL(CClickDelayUserButton, CUserButton, kCurrentSchema)
IMPLEMENT_SERIAL(CClickDelayButton, CObject, kCurrentSchema)
IMPLEMENT_SERIAL(CDeviceDelayButton, CUserButton, kCurrentSchema)

namespace
{
const QString kDelayPlaceholder = QStringLiteral("[d:hh:mm:ss]");
} // namespace

CClickDelayUserButton::CClickDelayUserButton()
{
    m_strLabel = QStringLiteral("0");
}

std::unique_ptr<CClickDelayUserButton> CClickDelayUserButton::ReplacementFor(const CClickDelayButton& old)
{
    auto step = std::make_unique<CClickDelayUserButton>();
    step->CreateButton(nullptr, QString(), BS_ICON, RECT{}, 0, -1, -1);
    // The delay is the one value taken from the old step; its label is left behind.
    step->SetDelay(old.m_tsDelay);
    return step;
}

CTimeSpan CClickDelayUserButton::GetDelay()
{
    return m_tsDelay;
}

int CClickDelayUserButton::GetColor(DWORD, COLORREF*)
{
    // Returns without writing to out, so the caller's colour variable keeps what it held.
    return 0;
}

QString CClickDelayUserButton::GetName(int)
{
    // The delay is in seconds: 93784 is 86400 + 7200 + 180 + 4 and reads "[1:02:03:04]". Days are
    // neither padded nor capped.
    const qint64 t = m_tsDelay;
    return QString::asprintf("[%lld:%02d:%02d:%02d]", static_cast<long long>(t / 86400), int(t / 3600 % 24),
                             int(t / 60 % 60), int(t % 60));
}

QString CClickDelayUserButton::GetDeviceName()
{
    return kDelayPlaceholder;
}

void CClickDelayUserButton::Serialize(CArchive& ar)
{
    CUserButton::Serialize(ar);
    if (ar.IsStoring())
        ar << m_tsDelay;
    else
        ar >> m_tsDelay;
}

void CClickDelayUserButton::Export(IExportWriter& ex)
{
    if (!ex.IsStoring())
        return;
    CUserButton::Export(ex);
    ex.WriteInt64(m_tsDelay);
}

QString CClickDelayButton::GetName(int mode)
{
    // Mode -1 gives the label as stored, line breaks included; other modes strip them from a copy.
    if (mode == -1)
        return m_strLabel;
    QString name = m_strLabel;
    return name.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('\t'));
}

DWORD CClickDelayButton::GetButtonStyle()
{
    return BS_ICON;
}

CTimeSpan CClickDelayButton::GetDelay()
{
    return m_tsDelay;
}

QString CClickDelayButton::GetDeviceName()
{
    return kDelayPlaceholder;
}

void CClickDelayButton::Unlink()
{
    ButtonHost().ReplaceButtonReferences(this, nullptr);
}

void CClickDelayButton::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_strLabel << m_tsDelay;
    else
        ar >> m_strLabel >> m_tsDelay;
}

int CDeviceDelayButton::Click(DWORD, WORD, LPARAM)
{
    // EndPowerOnWait deletes this marker, so no member may be touched after the call. A marker
    // without a device does nothing and still returns 1.
    if (CIRDevice* device = m_pDevice)
        device->EndPowerOnWait(this);
    return 1;
}

int CDeviceDelayButton::GetColor(DWORD, COLORREF*)
{
    return 0;
}
