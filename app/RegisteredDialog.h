#pragma once
// A dialog that registers with the main window while it is open, so that the button kit and an open
// property sheet are disabled meanwhile: from its first showing until it ends or is destroyed.
#include <QDialog>

class CRegisteredDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~CRegisteredDialog() override;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Unregister();

    bool m_bRegistered = false;
};

// Runs a framework dialog (a file or printer prompt) modally through the installed prompts, registered with the
// main window meanwhile; returns what the prompts return.
int RunRegisteredModal(QDialog& dialog);
