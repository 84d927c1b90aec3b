#pragma once
// The run-program and keyboard action of a button, handed by address to the keystroke engine. A button
// embeds one; the keyboard action dialog fills one to record keys.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

class CMessageTarget;

constexpr DWORD KEYMODE_PLAY = 0;
constexpr DWORD KEYMODE_RECORD = 1;

struct KEY_ACTION {
    DWORD m_nMode = KEYMODE_PLAY;
    // Recording only: the window told of each recorded key and of the end; null in a button.
    CMessageTarget* m_hNotifyWnd = nullptr;
    // The program that opens m_strProgram, found before each queueing; never stored.
    QString m_strExePath;
    QString m_strProgram;   // program, shortcut or document; opened when no window of the program exists
    QString m_strDirectory; // working directory for opening it; may be empty
    QString m_strArguments; // may be empty
    QString m_strTitleBar;  // text the target window's title must contain; empty: any window of the program
    // Keystroke words: virtual key in bits 0-7, Alt 0x100, Ctrl 0x200, Shift 0x400, the recorded key
    // flags (masked with 0x21FF) in bits 16-31.
    QList<quint32> m_adwKeys;
    QList<quint32> m_adwSpare; // kept with the record, read by nothing
};
