#pragma once
// The Learn Mode password prompt (template 180, "Enter Password"): one masked field of at most 30
// characters, Cancel at the bottom left and OK at the bottom right. The caller compares the text.
#include <QDialog>

class QLineEdit;

class CGetPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int IDD = 180;
    static constexpr int IDC_PASSWORD = 1242;

    explicit CGetPasswordDialog(QWidget* pParent);

    void accept() override;
    void reject() override;

    QString m_strPassword; // the text typed, after OK

private:
    QLineEdit* m_edPassword;
};
