#pragma once
// Pictures of the program's own windows for the manual, taken offscreen as the tests run.
#include <QString>

class QWidget;

// Grabs the shown widget into <build>/help/images/<name>; an empty string when that worked, else what failed
// (nothing drawn, or the file that could not be written).
QString SaveScreenshot(QWidget& widget, const QString& name);
