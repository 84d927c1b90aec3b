#pragma once
// Settings files in the INI layout that QSettings (IniFormat) reads and writes, so that files written by
// either read the same: "[group]" lines, "name=value" lines, ';' comments, quoted values with C escapes,
// '%XX' escapes in names. Names are paths such as "Dongles/1/Type"; a name's first part is its group.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

using IniValues = QMap<QString, QString>;

// The values of the file's bytes. A line that is neither a group, a value nor a comment, or a group without
// its closing bracket, makes the file unusable: nullopt, with that line's number (from 1) in badLine.
std::optional<IniValues> ParseIni(const QByteArray& bytes, int* badLine = nullptr);
// The file's bytes: the values without a group under "[General]" first, then each group in name order.
QByteArray SerializeIni(const IniValues& values);
