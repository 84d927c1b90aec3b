#pragma once
// Measuring that the dialog font fit needs: the program measures its real windows, tests a pinned model.
#include "platform/WinTypes.h"

#include <QSize>
#include <functional>

class IDialogMetrics
{
public:
    virtual ~IDialogMetrics() = default;
    // Size in pixels of the dialog made from the template with its font at that point size.
    virtual QSize TemplateSize(UINT templateId, int pointSize) = 0;
    // Size of the desktop's work area in pixels.
    virtual QSize WorkArea() = 0;
};

// The program's measures: the main window laid out around its panel template at a point size and the button
// kit, each with room for a window manager's frame, on the work area of the primary screen (or the one workArea
// gives).
class CScreenDialogMetrics : public IDialogMetrics
{
public:
    explicit CScreenDialogMetrics(std::function<QSize()> workArea = {});
    QSize TemplateSize(UINT templateId, int pointSize) override;
    QSize WorkArea() override;

private:
    std::function<QSize()> m_workArea;
};
