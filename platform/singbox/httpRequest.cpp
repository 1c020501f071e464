#include "httpRequest.h"

#include <QList>

HttpParse takeRequest(QByteArray &buffer, HttpRequest &request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return buffer.size() > MaxHeaderBytes ? HttpParse::HeaderTooLarge : HttpParse::Incomplete;
    if (headerEnd > MaxHeaderBytes)
        return HttpParse::HeaderTooLarge;

    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1."))
        return HttpParse::BadRequest;

    HttpRequest parsed;
    parsed.method = requestLine.at(0);
    parsed.path = requestLine.at(1);
    parsed.keepAlive = requestLine.at(2) == "HTTP/1.1";
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return HttpParse::BadRequest;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0)
                return HttpParse::BadRequest;
            if (contentLength > MaxBodyBytes)
                return HttpParse::BodyTooLarge;
        } else if (name == "transfer-encoding") {
            return HttpParse::BadRequest;
        } else if (name == "authorization") {
            parsed.authorization = value;
        } else if (name == "connection") {
            const QByteArray option = value.toLower();
            if (option == "close")
                parsed.keepAlive = false;
            else if (option == "keep-alive")
                parsed.keepAlive = true;
        }
    }
    const qsizetype total = headerEnd + 4 + contentLength;
    if (buffer.size() < total)
        return HttpParse::Incomplete;
    parsed.body = buffer.mid(headerEnd + 4, contentLength);
    buffer.remove(0, total);
    request = std::move(parsed);
    return HttpParse::Complete;
}
