/*
 * Shows a start-up box with a fixed line and one that SetText changes, from construction until
 * destruction.
 */
#include "app/InitWaitDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

CInitWaitDialog::CInitWaitDialog()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_staticText(new QLabel(this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Quilvane"));
    m_staticText->setObjectName(QString::number(IDC_WAIT_TEXT));
    m_staticText->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    auto* fixedLine = new QLabel(QStringLiteral("Initializing -- Please Wait..."), this);
    fixedLine->setAlignment(Qt::AlignCenter);
    layout->addWidget(fixedLine);
    layout->addWidget(m_staticText);
    show();
    // Qt stacks override cursors, so this call needs exactly one restore, which the destructor
    // makes.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

CInitWaitDialog::~CInitWaitDialog()
{
    QGuiApplication::restoreOverrideCursor();
}

void CInitWaitDialog::SetText(const QString& text)
{
    m_staticText->setText(text);
}

void CInitWaitDialog::BringToFront()
{
    raise();
    activateWindow();
    // Paints at once; update() would wait for the event loop.
    repaint();
}
