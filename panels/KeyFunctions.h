#pragma once
// The key-function rows of the type-code table as buttons and state groups use them: labels, UEI key
// codes, and the entries of a signal pak (key function index with one signal each).
#include "drivers/ConstantTables.h"
#include "platform/Archive.h"

class CIRSignal;

// The rows a key function index may name.
int KeyFunctionCount();
// The row's label; empty for -1 and any index outside the table.
QString KeyFunctionLabel(int index);
// The first row whose label equals label exactly; -1 when none does.
int FindKeyFunction(const QString& label);
// The row's UEI key code when the index names a function (above 0) whose row carries one; -1 otherwise.
int KeyFunctionUeiKey(int index);
// A signal pak's copy of part 0 of source; a "[User Value]" copy without a name gets fallbackName, as
// many buttons share that function and only the name tells their signals apart.
CIRSignal* NewPakSignal(int function, const CIRSignal& source, const QString& fallbackName);
// The first entry of the pak for the function with a signal; for "[User Value]" its name must also equal
// name. -1 when none fits.
int FindPakSignal(const QList<quint32>& keys, const CObArray& signalList, int function, const QString& name);
