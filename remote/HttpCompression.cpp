/*
 * Weighs the codings listed in an Accept-Encoding value by their quality, and separately packs a
 * body in one zlib pass; neither half keeps state between calls.
 */
#include "remote/HttpCompression.h"

#include <QList>
#include <zlib.h>

namespace
{
constexpr int kGzipWindowBits = 15 + 16; // the largest window, with the gzip header and trailer
constexpr int kMemoryLevel = 8;

// The quality of one coding ("gzip;q=0.5"), 1 when it names none.
double Quality(const QList<QByteArray>& parameters)
{
    // Starts at 1 because element 0 is the coding's name.
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters[i].trimmed();
        if (parameter.size() > 2 && parameter.first(2).toLower() == "q=") {
            bool ok = false;
            const double q = parameter.mid(2).toDouble(&ok);
            // A quality that is no number counts as 0, so the coding is taken as refused.
            return ok ? q : 0;
        }
    }
    return 1;
}
} // namespace

bool AcceptsGzip(const QByteArray& abAcceptEncoding)
{
    // Left unset until named, which keeps "not mentioned" apart from "refused": "gzip;q=0, *"
    // gives gzip 0 and any 1, and the explicit 0 wins.
    std::optional<double> gzip;
    std::optional<double> any;
    for (const QByteArray& coding : abAcceptEncoding.split(',')) {
        const QList<QByteArray> parameters = coding.split(';');
        const QByteArray name = parameters[0].trimmed().toLower();
        if (name == "gzip" || name == "x-gzip")
            gzip = std::max(gzip.value_or(0), Quality(parameters));
        else if (name == "*")
            any = Quality(parameters);
    }
    return gzip ? *gzip > 0 : any.value_or(0) > 0;
}

std::optional<QByteArray> GzipCompress(const QByteArray& abBody)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return std::nullopt;
    // deflateBound gives the worst-case size, so the single Z_FINISH call below has room to end
    // the stream.
    QByteArray abOut(qsizetype(deflateBound(&stream, uLong(abBody.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(abBody.constData()));
    stream.avail_in = uInt(abBody.size());
    stream.next_out = reinterpret_cast<Bytef*>(abOut.data());
    stream.avail_out = uInt(abOut.size());
    const int result = deflate(&stream, Z_FINISH);
    abOut.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return abOut;
}
