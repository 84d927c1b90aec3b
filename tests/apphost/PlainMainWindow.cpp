/*
 * Keeps one QDialog whose event loop holds DoModal until the dialog is accepted or rejected; once
 * DestroyWindow has freed it, the calls below do nothing.
 */
#include "apphost/PlainMainWindow.h"

#include "app/Quilvane2App.h"

CPlainMainWindow::CPlainMainWindow(const QString& title) : m_window(std::make_unique<QDialog>())
{
    m_window->setObjectName(QString::number(IDD_QUILVANE2_DIALOG));
    m_window->setWindowTitle(title);
    m_window->setWindowFlags(Qt::Window);
    m_window->resize(640, 480);
}

CPlainMainWindow::~CPlainMainWindow() = default;

void CPlainMainWindow::DoModal()
{
    if (!m_window)
        return;
    // Has to come before exec, which returns only when the dialog ends.
    theApp.ResetWaitMessage();
    m_window->exec();
}

void CPlainMainWindow::Restore()
{
    if (!m_window)
        return;
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void CPlainMainWindow::DestroyWindow()
{
    m_window.reset();
}

void CPlainMainWindow::EndSession()
{
    if (m_window)
        m_window->reject();
}
