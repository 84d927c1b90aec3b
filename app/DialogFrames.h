#pragma once
// Dialogs keep the size their layout gives them, as fixed dialog templates do, so the window manager offers
// neither resizing nor maximising them; a dialog with a size grip stays resizable. A window with a minimise
// button (the main window) asks for minimising; for the others it stays the window manager's choice: some
// (openbox) offer it for every dialog whatever the window asks for.
//
// Qt's own hints for a dialog already leave out minimising and maximising, but always allow resizing, and a
// window manager that does not take the first two from the hints (openbox) then offers maximising too.

// From now on, for every dialog the application shows.
void KeepDialogFramesFixed();
