#pragma once
// The device tab strip (control 1146): one tab per device shown, with the device as the tab's item data;
// each tab is drawn in its device's colours, bold when selected and underlined when the device shows only
// in Learn Mode. A right click on the selected tab in Learn Mode (without Control, with no dialog waiting
// for a click) asks for the device tab menu at that screen point.
#include <QTabWidget>
#include <functional>

class CIRDevice;

class CTabCtrlDyn : public QTabWidget
{
    Q_OBJECT
public:
    explicit CTabCtrlDyn(QWidget* parent);

    // A tab showing the device, at index or, past the end, appended. Its page stays empty until device
    // panels have windows.
    void InsertDeviceTab(CIRDevice* device, int index);
    // The device of a tab, null when there is no such tab.
    CIRDevice* GetTabDevice(int index) const;
    // The two tabs exchange their texts and devices.
    void ExchangeItems(int first, int second);
    void DeleteItem(int index);

    // The strip lays every tab out again at each insertion. While a batch lives the tabs are not measured for
    // those layouts; the strip is laid out once when it ends.
    class CInsertBatch
    {
    public:
        explicit CInsertBatch(CTabCtrlDyn& tabs);
        ~CInsertBatch();
        CInsertBatch(const CInsertBatch&) = delete;
        CInsertBatch& operator=(const CInsertBatch&) = delete;

    private:
        CTabCtrlDyn& m_tabs;
    };
    bool IsInserting() const { return m_bInserting; }

    std::function<void(QPoint globalPos)> onContextMenu;

private:
    bool m_bInserting = false;
};
