#include "ownFiles.h"

#include "core/privilege.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

bool listenLocal(QLocalServer &server, const QString &name)
{
    return server.listen(name);
}

bool removeLeftSocket(const QString &name)
{
#ifndef Q_OS_WIN
    // Where Qt's local server makes the socket of a name that is no path.
    const QString path = name.startsWith(u'/') ? name : QDir::tempPath() + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return true;
    // Only a socket of the user's own: a file, a link or another user's socket stays.
    return S_ISSOCK(info.st_mode) && info.st_uid == uid_t(Privilege::fileUserId())
            && ::unlink(native.constData()) == 0;
#else
    return QLocalServer::removeServer(name);
#endif
}
