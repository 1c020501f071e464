#include "ownFiles.h"

#include "core/privilege.h"
#include "fileAccess.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

bool listenLocal(QLocalServer &server, const QString &name)
{
    return server.listen(name);
}

#ifndef Q_OS_WIN
namespace {
// Where Qt's local server makes the socket of a name that is no path.
QByteArray socketPath(const QString &name)
{
    return QFile::encodeName(name.startsWith(u'/') ? name : QDir::tempPath() + u'/' + name);
}
} // namespace
#endif

SocketName examineSocketName(const QString &name, QString *what)
{
#ifndef Q_OS_WIN
    const QByteArray native = socketPath(name);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return SocketName::Free;
    if (S_ISSOCK(info.st_mode) && info.st_uid == uid_t(Privilege::fileUserId()))
        return SocketName::OwnSocket;
    if (what) {
        if (S_ISLNK(info.st_mode))
            *what = u"a link to "_s + QFile::symLinkTarget(QFile::decodeName(native));
        else if (S_ISREG(info.st_mode))
            *what = u"a file"_s;
        else if (S_ISSOCK(info.st_mode))
            *what = u"a socket of another user ("_s + FileAccess::userName(info.st_uid) + u')';
        else
            *what = readRefusal(QFile::decodeName(native));
    }
    return SocketName::NotTheClients;
#else
    Q_UNUSED(name);
    Q_UNUSED(what);
    return SocketName::Free;
#endif
}

bool removeLeftSocket(const QString &name)
{
#ifndef Q_OS_WIN
    // Only a socket of the user's own: a file, a link or another user's socket stays.
    const SocketName stands = examineSocketName(name);
    return stands == SocketName::Free
            || (stands == SocketName::OwnSocket && ::unlink(socketPath(name).constData()) == 0);
#else
    return QLocalServer::removeServer(name);
#endif
}
