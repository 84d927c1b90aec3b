#pragma once
// A plain main window titled with the program's title, standing in for the real main window in tests of
// start-up and shutdown. Its start ends the start-up wait box, as the main window's start does.
#include "app/AppShell.h"

#include <QDialog>
#include <memory>

class CPlainMainWindow : public IMainWindow
{
public:
    explicit CPlainMainWindow(const QString& title);
    ~CPlainMainWindow() override;

    void DoModal() override;
    void Restore() override;
    void DestroyWindow() override;
    void EndSession() override;
    QDialog* Window() const { return m_window.get(); }

private:
    std::unique_ptr<QDialog> m_window;
};
