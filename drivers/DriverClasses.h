#pragma once

// Makes the serialisable classes of the drivers library known to archive loading. Call once at start-up
// (static registration would be dropped from a static library).
void RegisterDriverClasses();
