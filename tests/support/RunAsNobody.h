#pragma once
// Root passes every permission check, so a test of a refusal runs itself again as the user nobody.
#include <QByteArray>
#include <functional>

// Runs the test named filter ("Suite.Name") of this test program again as nobody, with the environment
// variable set to value so that the run knows it is the nested one. Where nobody may not run the program (a
// folder on its path closed to others), the forked child runs fallback instead, as nobody; fallback returns
// whether it passed. The run's exit status (0: passed), or -1 when it did not end within a minute (it is
// killed and that is said on stderr) or ended by a signal.
int RunTestAsNobody(const char* filter, const char* variable, const QByteArray& value,
                    const std::function<bool()>& fallback);
