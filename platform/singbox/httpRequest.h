#pragma once

#include <QByteArray>

// One HTTP/1.x request of the control API, as taken from the front of a connection's bytes.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray authorization;
    QByteArray body;
    bool keepAlive = true;
};

enum class HttpParse {
    Incomplete, // more bytes are needed; nothing was taken
    Complete, // the request was taken from the buffer
    BadRequest, // malformed request line or header, or a transfer encoding
    HeaderTooLarge, // the header is longer than MaxHeaderBytes, however it arrived
    BodyTooLarge, // Content-Length above MaxBodyBytes
};

inline constexpr qsizetype MaxHeaderBytes = 16 * 1024;
inline constexpr qsizetype MaxBodyBytes = 1024 * 1024;

// Takes the first complete request off the front of buffer. Only Complete changes the buffer.
HttpParse takeRequest(QByteArray &buffer, HttpRequest &request);
