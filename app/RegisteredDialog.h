#pragma once
// A dialog that registers with the main window while it is open, so that the button kit and an open
// property sheet are disabled meanwhile: from its first showing until it ends or is destroyed. It opens wide
// enough to show its title whole.
#include <QDialog>

class CRegisteredDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~CRegisteredDialog() override;

    void done(int result) override;
    // Wide enough for the title too.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Unregister();

    bool m_bRegistered = false;
};

// Runs a framework dialog (a file or printer prompt) modally through the installed prompts, registered with the
// main window meanwhile; returns what the prompts return.
int RunRegisteredModal(QDialog& dialog);
