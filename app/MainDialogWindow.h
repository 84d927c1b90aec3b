#pragma once
// The main window's own window: a fixed-size dialog with the menu bar (500), the device tab strip (1146), the
// status line (1135), the send lamp (1145) and the receive lamp (1141), a system menu with "Learn Mode" and
// the device tab menu (501). What the user does to the window itself (close box, minimising, the menus,
// help, Escape) and the numbered messages of other threads go to the CQuilvane2Dlg that owns it.
#include <QDialog>
#include <functional>

class CMessageTarget;
class CQuilvane2Dlg;
class CTabCtrlDyn;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;

class CMainDialogWindow : public QDialog
{
    Q_OBJECT
public:
    explicit CMainDialogWindow(CQuilvane2Dlg& owner);
    ~CMainDialogWindow() override;

    CMessageTarget* Target() const { return m_pTarget; }
    CTabCtrlDyn* Tabs() const { return m_tabDevices; }
    QMenuBar* MenuBar() const { return m_pMainMenu; }
    QMenu* DeviceTabMenu() const { return m_pDeviceTabMenu; }
    QLabel* StatusLine() const { return m_stStatusLine; }
    QLabel* SendLamp() const { return m_stSendLamp; }
    QLabel* ReceiveLamp() const { return m_stReceiveLamp; }
    QMenu* SystemMenu() const { return m_pSystemMenu; }
    QAction* LearnModeItem() const { return m_pLearnModeItem; }

    // Minimise, restore, and forget a minimised state as the system would, without handing the change to the
    // owner again.
    void DefaultMinimize();
    void DefaultRestore();
    void ForgetMinimized();
    // Escape never closes the main window.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    bool PanelTakesRightButton(QPoint pos) const;
    void BuildSystemMenu();
    void BuildMenus();
    void SendSysCommand(unsigned command);
    void ChangeStateQuietly(const std::function<void()>& change);

    CQuilvane2Dlg& m_owner;
    CMessageTarget* m_pTarget;
    CTabCtrlDyn* m_tabDevices;
    QLabel* m_stStatusLine;
    QLabel* m_stSendLamp;
    QLabel* m_stReceiveLamp;
    QMenu* m_pSystemMenu = nullptr;
    QAction* m_pLearnModeItem = nullptr;
    QMenuBar* m_pMainMenu = nullptr;
    QMenu* m_pDeviceTabMenu = nullptr;
    bool m_bOwnStateChange = false;
};
