#include "panels/PanelHost.h"

namespace
{
CPanelHost g_neutralHost;
CPanelHost* g_pHost = &g_neutralHost;
IrSignalEditor g_irSignalEditor;
Class2SignalEditor g_class2SignalEditor;
} // namespace

QImage CPanelHost::GetIconImage(int, int) const
{
    return {};
}

void CPanelHost::SelectTab(int, BOOL) {}

void CPanelHost::OpenMainMenu(int) {}

BOOL CPanelHost::RunDeviceProperties(CIRDevice*)
{
    return 0;
}

void CPanelHost::GuidanceEvent(int, int) {}

void CPanelHost::Help(DWORD) {}

void CPanelHost::EditIrSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                              int band, int learnSlot, int codeSlot)
{
    if (g_irSignalEditor)
        g_irSignalEditor(button, signal, title, anchor, band, learnSlot, codeSlot);
}

void CPanelHost::EditX10Signal(CQuilvaneButton*, CIRSignal*, const QString&, const RECT&, int, int) {}

void CPanelHost::EditClass2Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                                  int learnSlot)
{
    if (g_class2SignalEditor)
        g_class2SignalEditor(button, signal, title, anchor, learnSlot);
}

CPanelHost& PanelHost()
{
    return *g_pHost;
}

void SetPanelHost(CPanelHost* host)
{
    g_pHost = host ? host : &g_neutralHost;
}

void RegisterIrSignalEditor(IrSignalEditor editor)
{
    g_irSignalEditor = std::move(editor);
}

void RegisterClass2SignalEditor(Class2SignalEditor editor)
{
    g_class2SignalEditor = std::move(editor);
}
