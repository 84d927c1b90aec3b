#pragma once
// The five stock device panels of "Insert New" (TV, VCR, DVD, SAT, DVR). A fresh data folder has none, so the
// program writes each one the first time it is asked for; a user may replace the file with a panel of their own.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class CConfiguration;

// The stock template file of an "Insert New" command, relative to the data folder.
QString StockTemplatePath(UINT command);
// The command's stock panel as a device template: a grid of buttons, one per key function with that
// function's label and icon and no signal, on a device of the matching type.
QByteArray BuildStockTemplate(CConfiguration& config, UINT command);
