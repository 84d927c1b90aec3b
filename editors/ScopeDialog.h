#pragma once
// The IR scope (template 131, "IR Scope"): one signal's timing drawn as a pulse train from its sampled bit
// stream, with zoom and scroll, the repeat part in red, trimming of the first or last frame and the manual
// entry ("Manual Edit"; Ctrl and Shift held: the "sendir" text, Ctrl alone: the byte list, else Pronto). It
// works on the caller's signal and ends with IDOK when it changed it, else IDCANCEL.
#include "editors/EditorDialog.h"
#include "editors/ScopeTrace.h"
#include "platform/WindowMessages.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class CIRSignal;
class QGroupBox;
class QPushButton;
class QSlider;

// The drawing inside the "Scope Window" group box.
class CScopeView : public QWidget
{
    Q_OBJECT
public:
    explicit CScopeView(QWidget* pParent);

    // What is drawn: the trace, or a notice in its place when there are no samples.
    void SetTrace(const ScopeTrace& trace, const QString& notice, const QString& carrier);
    // The rectangle the trace stays in.
    QRect DrawingArea() const;
    QString Notice() const { return m_strNotice; }
    QString Carrier() const { return m_strCarrier; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScopeTrace m_trace;
    QString m_strNotice;
    QString m_strCarrier;
};

class CScopeDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 131;
    static constexpr int IDC_ZOOM = 1129;
    static constexpr int IDC_SCOPE = 1112;
    static constexpr int IDC_SCROLL = 1130;
    static constexpr int IDC_TRIM_LEFT = 3;
    static constexpr int IDC_TRIM_RIGHT = 2;
    static constexpr int IDC_MANUAL_EDIT = 1002;

    explicit CScopeDialog(QWidget* pParent = nullptr);

    // Closing, by any way, ends the dialog with the result so far.
    void accept() override;
    void reject() override;

    // Set by the caller before the dialog runs.
    CIRSignal* m_pSignal = nullptr; // not owned
    QString m_strName;              // the group box's text when not empty
    RECT m_rcAt{};                  // where the dialog is placed, unless empty
    int m_nSegment = -4;            // the stretch drawn; -4 every byte
    int m_nDefaultCarrier = 0;      // the interface's carrier, for a signal without one of its own; 0 none

protected:
    void OnOpen() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Encode();
    void Refresh();
    void Redraw();
    void OnTrim(bool bLeft);
    void OnManualEdit();

    QByteArray m_samples; // the signal as a sampled bit stream at 46080 samples a second
    int m_nCarrier = 0;
    int m_nRepeatStart = 0;
    int m_nOnceAndRepeat = 0;
    int m_nResult = IDCANCEL;
    QString m_strCarrier;

    QSlider* m_zoom;
    QGroupBox* m_box;
    CScopeView* m_view;
    QSlider* m_scroll;
    QPushButton* m_trimLeft;
    QPushButton* m_trimRight;
};

// Makes the main window show a received signal's scope (right Shift held as it arrives) in this dialog.
void RegisterReceivedSignalScopeDialog();
