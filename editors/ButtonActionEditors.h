#pragma once
// Makes the user buttons' key-trigger, run-program and keyboard action commands run their dialogs, modally
// over the main window.
void RegisterButtonActionEditors();
