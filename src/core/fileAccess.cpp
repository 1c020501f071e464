/*
 * Finds folders and files that the client's user cannot use and pairs each finding with a shell
 * command meant to put it right. check() looks at the data folder, the settings folder and then
 * the key, and keeps at most one problem from each. Within a folder the search runs from the
 * outside in and stops at the first finding, because what lies below a closed folder cannot be
 * judged. checkForWindow() logs the findings and returns them as maps.
 */
#include "fileAccess.h"

#include "appsettings.h"
#include "log.h"
#include "secureStore_backend.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <optional>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace FileAccess {

#ifndef Q_OS_WIN
namespace {

QString ownerName(uid_t uid)
{
    // getpwuid() gives null for a user id without an entry in the user database; the bare number
    // then stands in for the name.
    if (const passwd *entry = ::getpwuid(uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

// The path in single quotes for a POSIX shell.
QString quoted(QString path)
{
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    path.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + path + u'\'';
}

// The folder right below base on the way to path: the client's own tree, fixed as a whole.
QString topBelow(const QString &base, const QString &path)
{
    // The slash keeps a sibling from matching: /d2/app does not lie below /d. A path outside base
    // is its own top.
    if (base.isEmpty() || !path.startsWith(base + u'/'))
        return path;
    // With base /d and path /d/org/app the search starts at index 3, finds the slash at 6 and
    // returns /d/org.
    const qsizetype end = path.indexOf(u'/', base.size() + 1);
    return end < 0 ? path : path.left(end);
}

Problem cannotUse(const QString &path, uid_t owner, const QString &top)
{
    // Only root can change the owner of someone else's file, hence sudo; for the user's own files
    // the mode bits are enough. The capital X adds the execute bit to folders without making plain
    // files executable.
    const QString command = owner != ::geteuid() ? u"sudo chown -R \"$USER\" "_s + quoted(top)
                                                 : u"chmod -R u+rwX "_s + quoted(top);
    return { Problem::CannotUse, path, ownerName(owner), command };
}

// What is wrong with an existing path that should be a folder (or a file); nothing when it is
// missing or usable. top is what a fix of its owner applies to.
std::optional<Problem> examine(const QString &path, bool folder, const QString &top)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const bool right = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (!right) {
        return Problem{ folder ? Problem::NotAFolder : Problem::NotAFile, path,
                        ownerName(info.st_uid),
                        u"mv "_s + quoted(path) + u' ' + quoted(path + u".old"_s) };
    }
    // A folder also needs the execute bit, without which nothing inside it can be reached.
    const int mode = folder ? (R_OK | W_OK | X_OK) : (R_OK | W_OK);
    if (::access(QFile::encodeName(path).constData(), mode) != 0)
        return cannotUse(path, info.st_uid, top);
    return std::nullopt;
}

// The folder at path, the folders between base and it, and the named entries inside it.
std::optional<Problem> checkFolder(const QString &base, const QString &path,
                                   const QStringList &files, const QStringList &folders)
{
    const QString top = topBelow(base, path);
    // The folders from top down to path, each one level longer: /d/org/app below /d gives /d/org,
    // then /d/org/app. Where top is already path, the loop adds nothing.
    QStringList steps{ top };
    while (steps.constLast() != path) {
        const qsizetype end = path.indexOf(u'/', steps.constLast().size() + 1);
        steps.append(end < 0 ? path : path.left(end));
    }
    // Outermost first: below a folder that cannot be entered lstat() fails, and examine() would
    // take the rest for missing.
    for (const QString &step : std::as_const(steps)) {
        if (auto problem = examine(step, true, top))
            return problem;
    }
    // The check itself makes a missing folder, so a first start reports nothing.
    if (!QFileInfo::exists(path) && !QDir().mkpath(path)) {
        // Something above refuses the new folder: name the nearest one that exists.
        QString existing = QFileInfo(path).absolutePath();
        // The root is its own parent, so without the second condition the loop could run forever.
        while (!QFileInfo::exists(existing) && existing != QDir::rootPath())
            existing = QFileInfo(existing).absolutePath();
        if (auto problem = examine(existing, true, existing))
            return problem;
        // The modes allow it and mkpath() still failed, for example on a full disk. It is reported
        // all the same; if the owner cannot be read, the user's own id is used, which selects the
        // chmod command.
        struct stat info;
        const uid_t owner = ::stat(QFile::encodeName(existing).constData(), &info) == 0
                ? info.st_uid
                : ::geteuid();
        return cannotUse(existing, owner, existing);
    }
    // Folders come before files, since a closed db would make db/app.db look missing.
    for (const QString &name : folders) {
        if (auto problem = examine(path + u'/' + name, true, top))
            return problem;
    }
    for (const QString &name : files) {
        if (auto problem = examine(path + u'/' + name, false, top))
            return problem;
    }
    return std::nullopt;
}

std::optional<Problem> checkKey(const QString &dataFolder)
{
    std::string native;
    switch (SecureStoreBackend::checkKey(native)) {
    case SecureStoreBackend::KeyState::Ready:
        return std::nullopt;
    case SecureStoreBackend::KeyState::Replaced:
        // Owner and command stay empty: the key has already been replaced, so there is no command
        // to run.
        return Problem{ Problem::KeyReplaced, QFile::decodeName(QByteArray::fromStdString(native)),
                        QString(), QString() };
    case SecureStoreBackend::KeyState::Refused:
        break;
    }
    // Without a path from the backend, the key is looked for in the data folder.
    const QString path = native.empty() ? dataFolder + u"/secretbox.key"_s
                                        : QFile::decodeName(QByteArray::fromStdString(native));
    if (auto problem = examine(path, false, path))
        return problem;
    // Usable by its modes, yet refused: it belongs to someone else.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    Problem problem = cannotUse(path, info.st_uid, path);
    // The key is a single file, so this command goes without the -R that cannotUse() adds.
    if (info.st_uid != ::geteuid())
        problem.command = u"sudo chown \"$USER\" "_s + quoted(path);
    return problem;
}

} // namespace

QList<Problem> check()
{
    QList<Problem> problems;
    const QString dataBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const auto data = checkFolder(dataBase, dataFolder,
                                  { u"db/app.db"_s, u"config.json"_s, u"log.txt"_s }, { u"db"_s });
    if (data)
        problems.append(*data);

    const QString configBase
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The QSettings object is made only to learn where Qt keeps the settings file.
    const QFileInfo settingsFile(QSettings(QSettings::IniFormat, QSettings::UserScope,
                                           QString::fromLatin1(AppInfo::OrganizationName),
                                           QString::fromLatin1(AppInfo::ApplicationName))
                                         .fileName());
    if (auto settings
        = checkFolder(configBase, settingsFile.absolutePath(), { settingsFile.fileName() }, {}))
        problems.append(*settings);

    // A problem in the data folder is reported alone, as the key's default place is inside it.
    if (!data) {
        if (auto key = checkKey(dataFolder))
            problems.append(*key);
    }
    return problems;
}

#else

QList<Problem> check()
{
    return {};
}

#endif

QVariantList toVariantList(const QList<Problem> &problems)
{
    QVariantList list;
    for (const Problem &problem : problems) {
        // The last branch takes every remaining kind, so a kind added to Problem needs its own
        // branch here or it is passed on as keyReplaced.
        const char *kind = problem.kind == Problem::CannotUse ? "cannotUse"
                : problem.kind == Problem::NotAFolder         ? "notAFolder"
                : problem.kind == Problem::NotAFile           ? "notAFile"
                                                              : "keyReplaced";
        list.append(QVariantMap{ { u"kind"_s, QString::fromLatin1(kind) },
                                 { u"path"_s, problem.path },
                                 { u"owner"_s, problem.owner },
                                 { u"command"_s, problem.command } });
    }
    return list;
}

QVariantList checkForWindow()
{
    const QList<Problem> problems = check();
    for (const Problem &problem : problems) {
        qWarning().noquote() << "[Main] Cannot use" << problem.path
                             << (problem.kind == Problem::KeyReplaced
                                         ? u"(damaged, replaced; sign in again)"_s
                                         : u"(owner "_s + problem.owner + u"); fix: "_s
                                                 + problem.command);
    }
    return toVariantList(problems);
}

} // namespace FileAccess
