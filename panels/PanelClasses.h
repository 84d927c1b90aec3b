#pragma once

// Makes the serialisable classes of the panels library known to loading. Called once at start-up (and by
// tests) before any file is read.
void RegisterPanelClasses();
