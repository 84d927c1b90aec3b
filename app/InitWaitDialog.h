#pragma once
// The start-up wait box: a modeless dialog without owner or system menu, caption "Quilvane", a fixed line
// and a changing line (control 1205). It shows itself and the wait cursor while it exists.
#include "app/WaitBoxView.h"

#include <QDialog>

class QLabel;

class CInitWaitDialog : public QDialog, public IWaitBoxView
{
    Q_OBJECT
public:
    static constexpr int IDD = 109;
    static constexpr int IDC_WAIT_TEXT = 1205;

    CInitWaitDialog();
    ~CInitWaitDialog() override;

    void SetText(const QString& text) override;
    void BringToFront() override;

private:
    QLabel* m_staticText;
};
