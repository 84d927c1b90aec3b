#pragma once
// The export stream's writer as the models' Export operations see it. The stream itself (fixed-width
// hexadecimal text) is written by a higher layer, which implements this interface.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

class IExportWriter
{
public:
    // Export writes only while the stream is storing.
    virtual bool IsStoring() const = 0;
    virtual void WriteDword(DWORD value) = 0;
    virtual void WriteString(const QString& text) = 0;
    virtual void WriteByteArray(const QByteArray& bytes) = 0;

protected:
    ~IExportWriter() = default;
};
