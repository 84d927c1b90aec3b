#pragma once
// "Quilvane2 Program Options" (template 143): the option word's check boxes and the program window size. OK
// keeps the bits it does not show, applies the tray and topmost bits at once, saves the settings, and ends the
// program for a restart when the web service bit or the window size changed; "Start at Login" writes or removes
// the desktop's autostart entry.
#include "editors/EditorDialog.h"

#include <array>

class QCheckBox;
class QComboBox;

class CProgramOptionsDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 143;
    static constexpr int IDC_WINDOW_SIZE = 1214;
    static constexpr UINT IDS_RESTART_NEEDED = 2114;

    struct OptionBox {
        int id;
        DWORD bit;
    };
    static const std::array<OptionBox, 9> kBoxes;

    explicit CProgramOptionsDialog(QWidget* pParent = nullptr);

    // The option word from the ticked boxes and the old word's bits that no box shows.
    static DWORD MergeOptions(DWORD dwOld, DWORD dwTicked);

    void accept() override;

    BOOL m_bRestartNeeded = false; // OK was pressed and the program must start again for it

protected:
    void OnOpen() override;

private:
    void ApplyLoginStart(bool bOn);

    std::array<QCheckBox*, 9> m_boxes{};
    QComboBox* m_size;
};

// Registers the dialog under the main window's "Program Options..." command.
void RegisterProgramOptions();
