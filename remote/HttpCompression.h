#pragma once
// Pages sent compressed: whether a request's Accept-Encoding takes gzip, and the gzip form of a body (zlib).
#include <QByteArray>
#include <optional>

// The Accept-Encoding value names gzip (or x-gzip), or "*" without refusing gzip, with a quality above 0.
bool AcceptsGzip(const QByteArray& abAcceptEncoding);

// The body as one gzip member; none when zlib fails.
std::optional<QByteArray> GzipCompress(const QByteArray& abBody);
