#pragma once
// The constant tables of the interface types: one row per type number, the receive-mode names shown for a
// type, and the USB device-path prefixes by which the USB drivers know their devices. Read-only, shared by
// every thread.
#include "platform/WinTypes.h"

// Interface type numbers; the same numbers are the codes of the raw signal formats. Type 14 is the audio IR
// output, which has no name of its own.
constexpr int DTYPE_NONE = 0;
constexpr int DTYPE_SPECIAL = 1;
constexpr int DTYPE_IR200L = 2;
constexpr int DTYPE_CM11A = 3;
constexpr int DTYPE_TIRA2 = 4;
constexpr int DTYPE_MYBLASTER = 5;
constexpr int DTYPE_UIRT = 6;
constexpr int DTYPE_FIREFLY = 7;
constexpr int DTYPE_ADS = 8;
constexpr int DTYPE_2414U = 9;
constexpr int DTYPE_CM15A = 10;
constexpr int DTYPE_CM19A = 11;
constexpr int DTYPE_IGUANA = 12;
constexpr int DTYPE_ITACH = 13;
constexpr int DTYPE_WINMCE = 15;
constexpr int kDongleTypeCount = 16;

// Signal families: which part of a signal a type sends and receives.
constexpr int SIGFAM_IR = 0;
constexpr int SIGFAM_X10 = 1;
constexpr int SIGFAM_CLASS2 = 2;

struct DONGLE_TYPE_INFO {
    int nSignalFamily;     // SIGFAM_...
    int nListOrder;        // position in the setup dialog's type list, 0 first
    char16_t szName[30];   // display name, NUL-padded
    int nListenRow;        // row of g_astrListenModes naming the receive modes
    BOOL bUeiCodes;        // the interface sends UEI device codes itself
    BOOL bLearnEndsItself; // learning ends without the buffer filling up
    int nZones;            // output zones; -1 = ask the open driver
    int nCodeCount;        // receive codes the interface can be set up for
    BOOL bComPort;         // the interface sits on a COM port
    int nBandChoices;      // IR band choices offered
    BOOL bCanLearn;
};

extern const DONGLE_TYPE_INFO g_aDongleTypes[kDongleTypeCount];

// Receive-mode names by a type's nListenRow and a slot's receive mode; unused cells are empty. Mode 0 is
// "not listening" in every row.
constexpr int kListenRows = 5;
constexpr int kListenModes = 5;
extern const char16_t* const g_astrListenModes[kListenRows][kListenModes];

// Device-path prefixes compared with the paths of arrival and removal notifications.
inline constexpr char16_t kUsbPathCM15A[] = u"USB#VID_0BC7&PID_0001#";
inline constexpr char16_t kUsbPathCM19A[] = u"USB#VID_0BC7&PID_0002#";
inline constexpr char16_t kUsbPathIguana[] = u"USB#VID_1781&PID_0938#";
