#pragma once
// Measuring that the dialog font fit needs: the program measures its real windows, tests a pinned model.
#include "platform/WinTypes.h"

#include <QSize>

class IDialogMetrics
{
public:
    virtual ~IDialogMetrics() = default;
    // Size in pixels of the dialog made from the template with its font at that point size.
    virtual QSize TemplateSize(UINT templateId, int pointSize) = 0;
    // Size of the desktop's work area in pixels.
    virtual QSize WorkArea() = 0;
};
