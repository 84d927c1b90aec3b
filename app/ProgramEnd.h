#pragma once
// The program ended from outside: SIGINT, SIGTERM or SIGHUP while boxes or dialogs may be open. Every window
// of the program open then is closed as if cancelled and none opens after, so the ordered exit runs without
// waiting for anybody to click.

// Marks the program as ending and closes its windows (CloseProgramWindows).
void BeginProgramEnd();
bool IsProgramEnding();
// A new run of the start-up begins with the program not ending; so does the main window's exit that waited for
// the windows over it to unwind, which may still ask its question.
void ResetProgramEnd();
// Closes every window of the program but the main window and the button kit as if cancelled: the modal ones
// innermost first, then the dialog that waits for a click, the property sheet, and the dialogs that run
// beside the main window (the tabbed sheets, the viewers). Their loops end as they unwind.
void CloseProgramWindows();
