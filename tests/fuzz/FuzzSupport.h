#pragma once
// The Qt application a fuzz target needs, made on the first input: the fuzz programs have no main of their own,
// and the corpus replay test brings its own.
void EnsureFuzzApplication();
// The application's wait box made silent: the configuration readers show their progress in it.
void SilenceWaitBox();
