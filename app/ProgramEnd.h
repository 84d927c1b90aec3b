#pragma once
// The program ended from outside: SIGINT, SIGTERM or SIGHUP while boxes or dialogs may be open. Every modal
// window open then is closed as if cancelled and none opens after, so the ordered exit runs without waiting
// for anybody to click.

// Marks the program as ending and closes the modal windows open now, innermost first, and then the dialog
// that waits for a click.
void BeginProgramEnd();
bool IsProgramEnding();
// A new run of the start-up begins with the program not ending.
void ResetProgramEnd();
