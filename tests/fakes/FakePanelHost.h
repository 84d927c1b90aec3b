#pragma once
// The main window as the panels see it, for tests: records the tabs selected, the main menu keys, the
// guidance events and the menu items pointed at, answers icons from a table and runs the property sheet
// through a test's function. Installs itself while it lives.
#include "panels/PanelHost.h"
#include "panels/QuilvaneButton.h"
#include "platform/Archive.h"

#include <QHash>
#include <QList>
#include <functional>
#include <utility>

class FakePanelHost : public CPanelHost
{
public:
    FakePanelHost() { SetPanelHost(this); }
    ~FakePanelHost() override { SetPanelHost(nullptr); }

    QImage GetIconImage(int iconCode, int sizeIndex) const override { return icons.value(iconCode * 100 + sizeIndex); }
    void SelectTab(int indexOrStep, BOOL bRelative) override { tabs.append({indexOrStep, bRelative}); }
    void OpenMainMenu(int qtKey) override { menuKeys.append(qtKey); }
    CObject* GetCopiedButton() const override { return copied; }
    void SetCopiedButton(CObject* object) override { copied = object; }
    BOOL RunGroupAppearance(CButtonGroup* group) override { return groupAppearance ? groupAppearance(group) : 0; }
    CObject* GetPropSheetObject() const override { return sheetObject; }
    void ClosePropSheet() override { sheetObject = nullptr; }
    // The sheet shows the object until a test closes it.
    void OpenPropSheet(CQuilvaneButton* object) override { sheetObject = dynamic_cast<CObject*>(object); }
    void PostDeleteItem(CObject* item, BOOL bNoAsk) override { deletes.append({item, bNoAsk}); }
    void RunMacroEditor(CQuilvaneButton* button) override { editors.append({"macro", button}); }
    BOOL RunKeyTriggerCapture(CQuilvaneButton* button, DWORD& key) override
    {
        editors.append({"key", button});
        key = capturedKey;
        return capturedKey != 0;
    }
    BOOL RunButtonAppearance(CQuilvaneButton* button) override
    {
        editors.append({"appearance", button});
        return appearance ? appearance(button) : 0;
    }
    BOOL RunTimeSchedule(CQuilvaneButton* button) override
    {
        editors.append({"schedule", button});
        return scheduleOk;
    }
    BOOL RunDeviceProperties(CIRDevice* device) override { return sheet ? sheet(device) : 0; }
    void GuidanceEvent(int event, int value) override { guidance.append({event, value}); }
    void Help(DWORD context) override { helpContexts.append(context); }
    void ShowMenuHelp(UINT id, UINT flags) override { menuHelp.append({id, flags}); }
    struct Edit {
        QString editor;
        CQuilvaneButton* button;
        CIRSignal* signal;
        QString title;
        RECT anchor;
        QList<int> values; // the editor's further arguments in order
    };
    void EditIrSignal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor, int band,
                      int learnSlot, int codeSlot) override
    {
        edits.append({"IR", button, signal, title, anchor, {band, learnSlot, codeSlot}});
    }
    void EditX10Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                       int learnSlot, int band) override
    {
        edits.append({"X10", button, signal, title, anchor, {learnSlot, band}});
    }
    void EditClass2Signal(CQuilvaneButton* button, CIRSignal* signal, const QString& title, const RECT& anchor,
                          int learnSlot) override
    {
        edits.append({"Class 2", button, signal, title, anchor, {learnSlot}});
    }

    QHash<int, QImage> icons; // by icon code * 100 + size index
    QList<std::pair<int, BOOL>> tabs;
    QList<int> menuKeys;
    CObject* copied = nullptr;
    CObject* sheetObject = nullptr; // what the open property sheet shows
    QList<std::pair<CObject*, BOOL>> deletes;
    QList<std::pair<QString, CQuilvaneButton*>> editors;
    DWORD capturedKey = 0;
    std::function<BOOL(CQuilvaneButton*)> appearance; // changes the button while it runs; TRUE for OK
    BOOL scheduleOk = 0;
    std::function<BOOL(CIRDevice*)> sheet;
    std::function<BOOL(CButtonGroup*)> groupAppearance; // changes the group while it runs; TRUE for OK
    QList<std::pair<int, int>> guidance;
    QList<DWORD> helpContexts;
    QList<std::pair<UINT, UINT>> menuHelp; // item id and menu flags, in order
    QList<Edit> edits;
};
