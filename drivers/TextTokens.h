#pragma once
// strtok's view of a text line, as the devices' text protocols are read.
#include <QByteArray>
#include <QList>

// The tokens between any of the delimiter characters; empty tokens are skipped.
QList<QByteArray> SplitTokens(const QByteArray& text, const char* delimiters);
