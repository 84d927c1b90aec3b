/*
 * Turns a fixed table of panels into device templates. A command picks its STOCK_PANEL, which
 * yields either the file path or, in BuildStockTemplate, a temporary CIRDevice. That device gets
 * its name and type, then one button for each label that FindKeyFunction knows, placed by its row
 * and column in the table. The configuration finally turns the filled device into the bytes that
 * are returned.
 */
#include "app/StockTemplates.h"
#include "app/Configuration.h"
#include "app/MainDlgIds.h"
#include "panels/IRDevice.h"
#include "panels/KeyFunctions.h"
#include "panels/PanelGeometry.h"
#include "panels/UserButton.h"

#include <QStringList>
#include <memory>

namespace
{

// One row of the table. The position of a label in rows is its position on the panel, so inserting
// a label shifts those after it in that row.
struct STOCK_PANEL {
    UINT command;
    const char* file;
    const char* name;
    const char* deviceType;  // a device-type row's label
    QList<QStringList> rows; // key-function labels; an empty one leaves its place free
};

// Built on the first call and kept for the life of the program, so the references StockPanel hands
// out stay valid.
const QList<STOCK_PANEL>& StockPanels()
{
    static const QList<STOCK_PANEL> panels{
        {ID_INSERT_TV,
         "\\Templates\\TV.STMP",
         "TV",
         "Television",
         {{"Power", "Input", "Menu", "Exit"},
          {"1", "2", "3", "Vol+"},
          {"4", "5", "6", "Vol-"},
          {"7", "8", "9", "Mute"},
          {"Prev", "0", "Enter", "Chan+"},
          {"Guide", "Info", "OK", "Chan-"},
          {"Left", "Up", "Down", "Right"}}},
        {ID_INSERT_VCR,
         "\\Templates\\VCR.STMP",
         "VCR",
         "VCR",
         {{"Power", "Eject", "Menu", "Exit"},
          {"Rewind", "Play", "FF", "Record"},
          {"Stop", "Pause", "Slow", ""},
          {"1", "2", "3", "Chan+"},
          {"4", "5", "6", "Chan-"},
          {"7", "8", "9", "0"}}},
        {ID_INSERT_DVD,
         "\\Templates\\DVD.STMP",
         "DVD",
         "DVD Player",
         {{"Power", "Eject", "Menu", "Display"},
          {"Rewind", "Play", "FF", "Stop"},
          {"Pause", "Chapter Back", "Chapter Fwd", "Repeat"},
          {"Left", "Up", "Down", "Right"},
          {"OK", "Return", "Info", "Exit"}}},
        {ID_INSERT_SAT,
         "\\Templates\\SAT.STMP",
         "SAT",
         "Satellite",
         {{"Power", "Guide", "Menu", "Exit"},
          {"1", "2", "3", "Chan+"},
          {"4", "5", "6", "Chan-"},
          {"7", "8", "9", "Info"},
          {"Prev", "0", "Enter", "List"},
          {"Left", "Up", "Down", "Right"},
          {"", "OK", "", ""}}},
        {ID_INSERT_DVR,
         "\\Templates\\DVR.STMP",
         "DVR",
         "Video",
         {{"Power", "Guide", "List", "Exit"},
          {"Rewind", "Play", "FF", "Record"},
          {"Stop", "Pause", "Skip Back", "Skip Fwd"},
          {"1", "2", "3", "Chan+"},
          {"4", "5", "6", "Chan-"},
          {"7", "8", "9", "0"},
          {"Left", "Up", "Down", "Right"},
          {"", "OK", "", ""}}},
    };
    return panels;
}

// A command that is not in the table gets the first entry, the TV panel, so callers have a panel
// in any case.
const STOCK_PANEL& StockPanel(UINT command)
{
    for (const STOCK_PANEL& panel : StockPanels()) {
        if (panel.command == command)
            return panel;
    }
    return StockPanels().first();
}

// The grid in panel units, inside the 200 x 160 dialog units of the smallest panel shape.
constexpr LONG kLeft = 400;
constexpr LONG kTop = 300;
// The cell is the step from one button to the next and exceeds the button by 400 across and 300
// down, which makes the gaps. With four columns the last button ends at 400 + 3 * 4800 + 4400 =
// 19200; with the eight rows of the DVR panel the lowest ends at 300 + 7 * 1900 + 1600 = 15200. A
// longer row or a ninth row needs these limits checked again.
constexpr LONG kCellCx = 4800;
constexpr LONG kCellCy = 1900;
constexpr LONG kButtonCx = 4400;
constexpr LONG kButtonCy = 1600;

// The result is an index into g_pTypeCodeTable, or -1 without a match. The flag is tested as well
// as the label, so a row of another kind with the same text is passed over. The comparison is
// exact, including case.
int DeviceTypeRow(const QString& label)
{
    for (int i = 0; i < g_pTypeCodeTable.size(); ++i) {
        if ((g_pTypeCodeTable.at(i).nFlags & TCF_DEVICE_TYPE) && g_pTypeCodeTable.at(i).szLabel == label)
            return i;
    }
    return -1;
}

// Row and column count from zero. "Vol+" on the TV panel, row 1 and column 3, gets left 400 + 3 *
// 4800 = 14800, top 300 + 1900 = 2200, right 19200 and bottom 3800.
void AddFunctionButton(CIRDevice& device, int function, int row, int column)
{
    auto* button = new CUserButton;
    button->SetDevice(&device);
    device.AddItem(button);
    const LONG left = kLeft + column * kCellCx;
    const LONG top = kTop + row * kCellCy;
    button->m_rcLayout = RECT{left, top, left + kButtonCx, top + kButtonCy};
    // The conversion changes its argument in place, so it works on a copy and m_rcLayout stays in
    // panel units.
    RECT pixels = button->m_rcLayout;
    PanelUnitsToPixels(pixels);
    button->CreateButton(&device, QString(), 0, pixels, -1, -1, -1);
    button->SetFunctionKey(function);
}

} // namespace

QString StockTemplatePath(UINT command)
{
    return QString::fromLatin1(StockPanel(command).file);
}

QByteArray BuildStockTemplate(CConfiguration& config, UINT command)
{
    const STOCK_PANEL& panel = StockPanel(command);
    // The device lives for this call alone and is destroyed on return; the byte array is what
    // remains of it.
    const auto device = std::make_unique<CIRDevice>();
    device->SetName(QString::fromLatin1(panel.name));
    device->m_nDeviceType = DeviceTypeRow(QString::fromLatin1(panel.deviceType));
    for (int row = 0; row < panel.rows.size(); ++row) {
        for (int column = 0; column < panel.rows.at(row).size(); ++column) {
            // A label with a negative result adds no button, but the column still counts, so its
            // neighbours keep their places. "OK" in the last SAT row thus stands in the second
            // column.
            if (const int function = FindKeyFunction(panel.rows.at(row).at(column)); function >= 0)
                AddFunctionButton(*device, function, row, column);
        }
    }
    return config.StoreDeviceTemplate(device.get());
}
