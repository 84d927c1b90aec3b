#pragma once
// The two constant tables kept as ordered HTML lists in resources: the icon map (the icons that make up a
// set of button icons, each with the key function it shows) and the type-code table (labels, kinds and UEI
// codes of device types and key functions). The application fills them at start-up; every layer reads them.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

constexpr int kIconNameMaxChars = 29;
constexpr int kTypeLabelMaxChars = 15;

struct RES_ICON_ENTRY {
    QString szName;      // icon resource name
    DWORD nTypeCode = 0; // type-code row the icon shows by default; 0 none
};

constexpr BYTE TCF_DEVICE_TYPE = 0x01;    // the row belongs in device-type lists
constexpr BYTE TCF_KEY_FUNCTION = 0x02;   // the row belongs in key-function lists
constexpr BYTE TCF_UEI_CODE = 0x10;       // nCode is a UEI device type or key code
constexpr DWORD kTypeCodeUserValue = 999; // the row whose code the user types in

struct TYPE_CODE_ENTRY {
    QString szLabel;
    BYTE nFlags = 0;
    DWORD nCode = 0;
};

// Each list and its count change together, only through the parsers below.
extern QList<RES_ICON_ENTRY> g_pResIconMap; // the program's own icons; the row is the stock icon index
extern int g_nResIconCount;
extern QList<RES_ICON_ENTRY> g_pPackIconMap; // the icon pack's icons; empty without the pack
extern int g_nPackIconCount;
extern QList<TYPE_CODE_ENTRY> g_pTypeCodeTable;
extern int g_nTypeCodeCount;
extern DWORD g_nMaxTypeCode; // largest row code below 999
// Fixed rows of the stock table ("[User Value]", "Other", "Power"); 0 when the table is too short.
extern int g_iTypeCodeUserValue;
extern int g_iTypeCodeOther;
extern int g_iTypeCodePower;

// The text of an HTML resource: UTF-16 little-endian when it starts with the mark FF FE (the mark stays),
// else 8-bit text in the locale's encoding; it ends at the first zero character.
QString HtmlResourceText(const QByteArray& data);

// Read the list with id "ResIconMap" out of text into the map (emptied first). TRUE also when the text
// holds no such list; the map is then empty.
BOOL ParseIconMap(QList<RES_ICON_ENTRY>* pMap, int* pnCount, const QString& text);
// Read the list with id "TypeCodeTable" into g_pTypeCodeTable, raise g_nMaxTypeCode and set the fixed rows.
BOOL ParseTypeCodeTable(const QString& text);
