#pragma once
// "Set Configuration Window Shape" (template 184): the device panels' aspect, width x 100 / height, from a
// list of shapes, a slider for a custom one, or the first satellite found on the network.
#include "editors/EditorDialog.h"

#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// What the satellite search found: the first satellite's display size and id.
struct SatelliteShape {
    int nWidth = 0;
    int nHeight = 0;
    QString strId;
};
// Searches for satellites and sends them the match request; false when none answered.
using SatelliteMatcher = std::function<bool(SatelliteShape* first)>;

class CSetAspectDialog : public CEditorDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 184;
    static constexpr int IDC_STATUS = 1246;
    static constexpr int IDC_VALUE = 1247;
    static constexpr int IDC_SLIDER = 1248;
    static constexpr int IDC_SHAPES = 1245;
    static constexpr int IDC_MATCH = 1002;
    static constexpr int kDefaultAspect = 125;
    static constexpr UINT IDS_SELECT_SHAPE = 2337;
    static constexpr UINT IDS_SEARCHING = 2338;
    static constexpr UINT IDS_MATCHED = 2339;
    static constexpr UINT IDS_NOT_FOUND = 2340;

    // nAspect 0 is the default shape.
    CSetAspectDialog(int nAspect, SatelliteMatcher matcher, QWidget* pParent = nullptr);

    int GetAspectPercent() const { return m_nAspect; }
    // The slider value as the ratio text: 105 is "1.05".
    static QString ValueText(int value);

    void accept() override;

protected:
    void OnOpen() override;

private:
    void SelectFromAspect();
    void OnShapeChosen(int index);
    void OnMatchSatellite();
    void ShowValue();

    int m_nAspect;
    SatelliteMatcher m_matcher;
    QComboBox* m_shapes;
    QSlider* m_slider;
    QLineEdit* m_value;
    QLabel* m_status;
};

// Registers the dialog as the main window's window shape prompt, searching satellites with the matcher.
void RegisterSetAspect(SatelliteMatcher matcher);
