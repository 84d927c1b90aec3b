#pragma once
// The Qt application a fuzz target needs, made on the first input: the fuzz programs have no main of their own,
// and the corpus replay test brings its own.
void EnsureFuzzApplication();
