/*
 * Holds the fixed facts about each interface type and the wording of its receive modes. The type
 * number is the row index, so the rows must keep the order of the DTYPE_ constants; the place in
 * the setup list is a separate column, as with the UIRT, row 6 but position 8. The listen column
 * links the two tables by choosing a row of the second.
 */
#include "drivers/DongleTypes.h"

// clang-format off
const DONGLE_TYPE_INFO g_aDongleTypes[kDongleTypeCount] = {
    // family       order  name                listen UEI learn-ends zones codes COM bands learn
    {SIGFAM_IR,     0,  u"[None]",            0,  0, 0,  0,  0, 0, 0, 0},
    {SIGFAM_IR,     9,  u"Norv-IR Special",   1,  0, 0,  0,  0, 1, 0, 1},
    {SIGFAM_IR,     1,  u"Actisys IR200L",    2,  0, 0,  0,  0, 1, 2, 1},
    {SIGFAM_X10,    10, u"X10 CM11A",         1,  0, 0,  0,  0, 1, 0, 1},
    {SIGFAM_IR,     7,  u"Tira2",             1,  0, 0,  0,  0, 1, 1, 1},
    {SIGFAM_IR,     6,  u"MyBlaster",         0,  1, 0,  0,  0, 1, 1, 1},
    {SIGFAM_IR,     8,  u"UIRT",              1,  0, 1,  3,  0, 0, 1, 1},
    {SIGFAM_CLASS2, 3,  u"Firefly RF",        3,  0, 0,  0, 16, 0, 0, 1},
    {SIGFAM_IR,     2,  u"ADS IR Blaster",    0,  0, 1,  0,  0, 0, 1, 1},
    {SIGFAM_X10,    11, u"X10 2414U",         1,  0, 0,  0,  0, 0, 0, 1},
    {SIGFAM_X10,    12, u"X10 CM15A",         4,  0, 0,  0,  0, 0, 4, 1},
    {SIGFAM_X10,    13, u"X10 CM19A",         1,  0, 0,  0,  0, 0, 3, 1},
    {SIGFAM_IR,     5,  u"IguanaWorks",       0,  0, 0,  4,  0, 0, 1, 1},
    {SIGFAM_IR,     4,  u"GC iTach",          0,  0, 0, -1,  0, 0, 2, 1},
    {SIGFAM_IR,     15, u"Zephtone",          0,  0, 0,  0,  0, 0, 2, 0},
    {SIGFAM_IR,     14, u"Win MCE",           0,  0, 0,  3,  0, 0, 2, 1},
};

// Firefly has listen row 3, so its mode 1 reads "Listen ON"; the CM15A has row 4, where mode 3 is
// "Listen PL+RF". Unused cells are spelled out as empty strings because omitted ones would become
// null pointers.
const char16_t* const g_astrListenModes[kListenRows][kListenModes] = {
    {u"N/A",        u"",                  u"",                 u"",             u""},
    {u"No Listen",  u"Listen",            u"",                 u"",             u""},
    {u"No Listen",  u"Listen - Low Band", u"Listen - Hi Band", u"",             u""},
    {u"Listen OFF", u"Listen ON",         u"",                 u"",             u""},
    {u"No Listen",  u"Listen PL",         u"Listen RF",        u"Listen PL+RF", u""},
};
// clang-format on
