#include "fileAccess.h"

#include "appsettings.h"
#include "log.h"
#include "ownFiles.h"
#include "logCategories.h"
#include "core/privilege.h"
#include "core/secureStore.h"
#include "core/secureStore_backend.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVariantMap>

#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace FileAccess {

#ifndef Q_OS_WIN
namespace {

uid_t overflowUid()
{
    QFile file(u"/proc/sys/kernel/overflowuid"_s);
    bool ok = false;
    const uint uid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toUInt(&ok) : 0;
    return ok ? uid_t(uid) : uid_t(65534);
}

// Inside a user namespace, files of users outside its map show the overflow id: the reader on
// the host's side that scripts/in-env serves (APPCLIENT_HOST_OWNERS) names their real owner.
// Its answer counts only when it is about the same file (device and inode).
// own-files: a pipe of its own in the temporary folder, to the host's reader and back
std::optional<QString> hostOwner(const QString &path, const struct stat &info)
{
    const QByteArray ask = qgetenv("APPCLIENT_HOST_OWNERS");
    const QByteArray native = QFile::encodeName(path);
    if (ask.isEmpty() || native.contains('\n') || native.contains('\t'))
        return std::nullopt;
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/appclient-owner.XXXXXX";
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    const QByteArray reply = folder + "/reply";
    const QByteArray line = reply + '\t' + native + '\n';
    std::optional<QString> owner;
    if (line.size() <= PIPE_BUF && ::mkfifo(reply.constData(), 0600) == 0) {
        // Open for both directions: a read end that never sees a hang-up while nobody writes.
        const int in = ::open(reply.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const int out = ::open(ask.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (in >= 0 && out >= 0
            && ::write(out, line.constData(), size_t(line.size())) == line.size()) {
            QByteArray answer;
            pollfd ready{ in, POLLIN, 0 };
            char buffer[512];
            while (!answer.contains('\n') && ::poll(&ready, 1, 2000) > 0) {
                const ssize_t n = ::read(in, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                answer.append(buffer, n);
            }
            const QList<QByteArray> parts = answer.trimmed().split(' ');
            if (parts.size() == 3 && parts[0].toULongLong() == quint64(info.st_dev)
                && parts[1].toULongLong() == quint64(info.st_ino))
                owner = QString::fromLocal8Bit(parts[2]);
        }
        if (out >= 0)
            ::close(out);
        if (in >= 0)
            ::close(in);
        ::unlink(reply.constData());
    }
    ::rmdir(folder.constData());
    return owner;
}

QString ownerName(const struct stat &info, const QString &path)
{
    if (info.st_uid == overflowUid()) {
        if (const auto owner = hostOwner(path, info))
            return *owner;
    }
    return userName(uint(info.st_uid));
}

// The path in single quotes for a POSIX shell.
QString quoted(QString path)
{
    path.replace(u"'"_s, u"'\\''"_s);
    return u'\'' + path + u'\'';
}

// The folder right below base on the way to path: the client's own tree, fixed as a whole.
QString topBelow(const QString &base, const QString &path)
{
    if (base.isEmpty() || !path.startsWith(base + u'/'))
        return path;
    const qsizetype end = path.indexOf(u'/', base.size() + 1);
    return end < 0 ? path : path.left(end);
}

// What a fix mends: the client's own tree (a change of owner or mode for all it holds, another
// owner's given back), what a link names (alone; another owner's given back), or the folder a link
// leads into (alone; another owner's is not the user's to take).
enum class Mend { ClientTree, LinkTarget, LinkFolder };

// The one command that lets the user save at path (info: what stands there; top: what a change of
// owner or mode applies to), each step only where it is needed: the marks that keep everyone from
// changing path cleared (on path alone), the owner given back, the owner's missing bits added. Run
// as told, it leaves a link a link and a second name a second name. Empty where no command mends
// it: a step that cannot hold (the mount decides owners and modes, another owner's folder), or
// none needed while something else refuses (an access list).
QString fixCommand(const QString &path, const struct stat &info, const QString &top, Mend mend)
{
    QStringList steps;
    const FileMarks marks = fileMarks(path);
    if (marks.immutable || marks.appendOnly) {
        steps.append(u"sudo chattr "_s + (marks.immutable ? u"-i "_s : QString())
                     + (marks.appendOnly ? u"-a "_s : QString()) + u"-- "_s + quoted(path));
    }
    const bool folder = S_ISDIR(info.st_mode);
    const QString where = folder ? path : QFileInfo(path).absolutePath();
    const mode_t needed = folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
    const bool lacking = (info.st_mode & needed) != needed;
    const bool foreign = info.st_uid != Privilege::fileUserId();
    // Where owners mean nothing, or the mount decides owners and modes (bindfs with its own
    // permissions, a mount that maps owners), no change of owner or mode holds.
    if ((foreign || lacking) && (!ownersCount(where) || !keepsOwnersAndModes(where)))
        return {};
    if (foreign) {
        const QString back = mend == Mend::LinkFolder ? QString() : giveBackCommand(top);
        if (back.isEmpty())
            return {};
        steps.append(back);
    }
    if (lacking) {
        const bool tree = mend == Mend::ClientTree && QFileInfo(top).isDir();
        steps.append(u"chmod "_s + (tree ? u"-R "_s : QString()) + u"u+rwX "_s + quoted(top));
    }
    return steps.join(u" && "_s);
}

Problem cannotUse(const QString &linkedPath, const struct stat &info, const QString &linkedTop)
{
    // Every link resolved, so that a fix reaches what the links name.
    const QString path = linkTarget(linkedPath);
    const QString top = linkTarget(linkedTop);
    const QString owner = ownerName(info, path);
    if (onReadOnlyDisk(path))
        return unusable(path, PlaceReason::ReadOnly, owner);
    Problem problem = unusable(
            path, fileMarks(path).immutable ? PlaceReason::Immutable : PlaceReason::NoAccess, owner,
            fixCommand(path, info, top, Mend::ClientTree));
    // No command: how the disk is mounted decides (the window says so).
    problem.noFix = problem.command.isEmpty();
    return problem;
}

// The command that lets the user save through a link to target (a regular file, info) and keeps
// the link: what it names mended where it is, and the folder it is in where that refuses the new
// file a save renames over it. Empty where no command mends both.
QString linkFixCommand(const QString &target, const struct stat &info)
{
    QStringList steps;
    const QString folder = QFileInfo(target).absolutePath();
    if (folderRefusal(folder) != PlaceReason::None) {
        struct stat folderInfo;
        const QString fix = ::stat(QFile::encodeName(folder).constData(), &folderInfo) == 0
                ? fixCommand(folder, folderInfo, folder, Mend::LinkFolder)
                : QString();
        if (fix.isEmpty())
            return {};
        steps.append(fix);
    }
    if (!isOwnName(info, target) || !mayUse(target, R_OK | W_OK)) {
        const QString fix = fixCommand(target, info, target, Mend::LinkTarget);
        if (fix.isEmpty())
            return {};
        steps.append(fix);
    }
    return steps.join(u" && "_s);
}

enum class Links { Follow, Refuse };

// What is wrong with an existing path that should be a folder (or a file); nothing when it is
// missing or usable. top is what a fix of its owner applies to. A followed link stands for what
// it names. What stands in a file's place is the file rules' answer (examinePlace).
std::optional<Problem> examine(const QString &path, bool folder, const QString &top,
                               Links links = Links::Follow)
{
    // A link in a file's place is the user's: what it names is checked as such (linkProblem).
    FilePlace::Kind kind = FilePlace::Missing;
    if (!folder) {
        kind = examinePlace(path).kind;
        if (kind != FilePlace::Own && kind != FilePlace::SecondName && kind != FilePlace::NotAFile
            && kind != FilePlace::Foreign)
            return std::nullopt;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0)
        return std::nullopt;
    // Another owner's file, whatever its mode: never saved over, as a file root left in the
    // client's place by a run under sudo.
    if (kind == FilePlace::Foreign)
        return cannotUse(path, info, top);
    struct stat target;
    if (S_ISLNK(info.st_mode) && links == Links::Follow && ::stat(native.constData(), &target) == 0)
        info = target;
    const bool right = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    if (!right) {
        // Moved aside only where its folder takes the change.
        const bool movable = folderRefusal(QFileInfo(path).absolutePath()) == PlaceReason::None;
        const QString command
                = movable ? u"mv "_s + quoted(path) + u' ' + quoted(path + u".old"_s) : QString();
        if (!folder)
            return unusable(path, PlaceReason::NotAFile, ownerName(info, path), command);
        return Problem{ Problem::NotAFolder, path, ownerName(info, path), command };
    }
    const int mode = folder ? (R_OK | W_OK | X_OK) : (R_OK | W_OK);
    if (!mayUse(path, mode))
        return cannotUse(path, info, top);
    return std::nullopt;
}

// The folder at path, the folders between base and it, and the named entries inside it.
std::optional<Problem> checkFolder(const QString &base, const QString &path,
                                   const QStringList &files, const QStringList &folders)
{
    const QString top = topBelow(base, path);
    QStringList steps{ top };
    while (steps.constLast() != path) {
        const qsizetype end = path.indexOf(u'/', steps.constLast().size() + 1);
        steps.append(end < 0 ? path : path.left(end));
    }
    for (const QString &step : std::as_const(steps)) {
        if (auto problem = examine(step, true, top))
            return problem;
    }
    if (!QFileInfo::exists(path) && !makeFolder(path)) {
        // Something above refuses the new folder: name the nearest one that exists.
        QString existing = QFileInfo(path).absolutePath();
        while (!QFileInfo::exists(existing) && existing != QDir::rootPath())
            existing = QFileInfo(existing).absolutePath();
        if (auto problem = examine(existing, true, existing))
            return problem;
        struct stat info;
        if (::stat(QFile::encodeName(existing).constData(), &info) != 0) {
            info = {};
            info.st_uid = Privilege::fileUserId();
        }
        return cannotUse(existing, info, existing);
    }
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

// A link in place of one of the client's files whose target cannot be used (or, with reason,
// whose target the client refused): told, logged, and left as it is.
std::optional<Problem> linkProblem(const QString &path, PlaceReason reason = PlaceReason::None)
{
    const FilePlace place = examinePlace(path);
    if (reason == PlaceReason::None) {
        if (place.kind != FilePlace::Unusable)
            return std::nullopt;
        reason = place.why;
    }
    const Problem problem = placeProblem(path, reason);
    Logger() << "the link " << path.toStdString() << " names " << place.target.toStdString()
             << ", which cannot be used (" << reasonName(reason).toStdString()
             << "): it is left as it is, and this run keeps its changes in memory";
    return problem;
}

// A file mounted in place of one of the client's files that are saved by renaming a new file over
// them: read where it is, never replaced; told, logged, and left as it is.
Problem mountedProblem(const QString &path)
{
    Logger() << path.toStdString()
             << " is a file mounted in its place, which a save cannot replace: it is read and left"
                " as it is, and this run keeps its changes in memory";
    return placeProblem(path, PlaceReason::Mounted);
}

// Whether what stands at path, every link followed, is something Qt's settings must not open.
// Links that lead in a circle count too: Qt's saving would replace the link it cannot follow.
bool neitherFileNorFolder(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ELOOP;
    return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// What a problem with path stops, where the kind does not say it; fallback for the folders.
QString stopsFor(const QString &path, const QString &fallback)
{
    // log.txt.1 that cannot take the earlier log: log.txt starts again without it.
    if (path.endsWith(u"/log.txt.1"_s))
        return u"earlierLog"_s;
    if (path.endsWith(u"/log.txt"_s))
        return u"log"_s;
    if (path.endsWith(u"/config.json"_s))
        return u"connection"_s;
    if (path.endsWith(u"/db"_s) || path.contains(u"/db/"_s))
        return u"servers"_s;
    if (path.endsWith(u"/secretbox.key"_s))
        return u"signIn"_s;
    if (path.endsWith(u".conf"_s))
        return u"theme"_s;
    if (path.endsWith(u".ini"_s))
        return u"settings"_s;
    return fallback;
}

std::optional<Problem> checkKey(const QString &dataFolder)
{
    std::string native;
    switch (SecureStoreBackend::checkKey(native)) {
    case SecureStoreBackend::KeyState::Ready:
        return std::nullopt;
    case SecureStoreBackend::KeyState::Replaced:
        return Problem{ Problem::KeyReplaced, QFile::decodeName(QByteArray::fromStdString(native)),
                        QString(), QString() };
    case SecureStoreBackend::KeyState::Refused:
        break;
    }
    const QString path = native.empty() ? dataFolder + u"/secretbox.key"_s
                                        : QFile::decodeName(QByteArray::fromStdString(native));
    // A key the user keeps elsewhere: told, never replaced.
    if (const FilePlace place = examinePlace(path); place.kind == FilePlace::Unusable) {
        return linkProblem(path);
    } else if (place.kind == FilePlace::Linked) {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return linkProblem(path, PlaceReason::NotThere);
        return linkProblem(
                path, isOwnName(info, place.target) ? PlaceReason::Damaged : PlaceReason::NoAccess);
    }
    // Another owner's key is refused whatever its modes, told below with the fix for it alone.
    if (examinePlace(path).kind != FilePlace::Foreign) {
        if (auto problem = examine(path, false, path, Links::Refuse))
            return problem;
    }
    // Usable by its modes, yet refused: it belongs to someone else.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return cannotUse(path, info, path);
}

// Whether the settings file's text is not what QSettings writes: bytes that are no text (random
// bytes, something else written over it), or a line that is neither blank, a comment, a
// "[section]" nor "key=value" (a damaged line, text written over part of it). QSettings would
// read what it can of it and write only that back at its next save.
bool isDamagedText(const QByteArray &bytes)
{
    if (bytes.contains('\0') || !bytes.isValidUtf8())
        return true;
    const QByteArray text = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes;
    for (const QByteArray &full : text.split('\n')) {
        const QByteArrayView line = QByteArrayView(full).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') ? !line.endsWith(']') : line.indexOf('=') < 1)
            return true;
    }
    return false;
}

// Whether the protected values show the file's own damage rather than another key: one that is
// no longer base64, or one that does not open while another opens with the same key.
bool hasDamagedSecrets(const AppSettings &settings)
{
    bool opens = false;
    bool closed = false;
    for (const QString &key : settings.allKeys()) {
        switch (SecureStore::secretForm(settingsText(settings.value(key)))) {
        case SecureStore::SecretForm::Malformed:
            return true;
        case SecureStore::SecretForm::Opens:
            opens = true;
            break;
        case SecureStore::SecretForm::Closed:
            closed = true;
            break;
        case SecureStore::SecretForm::Plain:
            break;
        }
    }
    return opens && closed;
}

// A settings file that cannot be read as it was written (see isDamagedText; with a usable key
// also hasDamagedSecrets): QSettings would read part of it, lose the sign-in and every choice
// without a word, and rewrite it. It goes aside under a dated name, as a damaged database does,
// before anything reads it.
std::optional<Problem> setAsideUnreadableSettings(const QString &path, bool keyUsable)
{
    const FilePlace place = examinePlace(path);
    if (!place.readable())
        return std::nullopt;
    QFile file;
    if (!openToRead(file, path))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    const char *what = nullptr;
    if (isDamagedText(bytes))
        what = "is not the text it was written as";
    else if (keyUsable && hasDamagedSecrets(*openAppSettings()))
        what = "holds protected values that were changed";
    if (!what)
        return std::nullopt;
    if (place.kind == FilePlace::Linked) {
        // The user's file stays as it is, and as nothing of it can be read as written, this run
        // starts from the defaults.
        keepSettingsForThisRun(SettingsFile::Settings, path, KeptSettings::StartEmpty);
        return linkProblem(path, PlaceReason::Damaged);
    }
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = path + u".damaged-"_s + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + u".damaged-"_s + stamp + u'-' + QString::number(n);
    if (!moveAside(path, aside)) {
        Logger() << "the settings file " << path.toStdString() << ' ' << what
                 << " and cannot be moved aside";
        return std::nullopt;
    }
    restrictToOwner(aside);
    restrictSettingsFile(path);
    Logger() << "the settings file " << path.toStdString() << ' ' << what << "; moved to "
             << aside.toStdString()
             << ", a new one is made: the saved sign-in and choices are reset";
    return Problem{ Problem::SettingsReset, path, aside, QString() };
}

const QStringList SavedSecrets = { u"Auth/token"_s, u"Auth/password"_s };

// A saved token or password that is there but does not open with the key.
bool signInUnreadable()
{
    const auto settings = openAppSettings();
    for (const QString &key : SavedSecrets) {
        if (!settings->value(key).toString().isEmpty() && SecureStore::readSecret(key).isEmpty())
            return true;
    }
    return false;
}

// Once a changed key is told: what the earlier key protected can never be read again, so it goes
// (the sign-in and every other protected value), and it is not told again at the next start.
void dropUnreadableSecrets()
{
    auto settings = openAppSettings();
    QStringList dropped;
    for (const QString &key : settings->allKeys()) {
        const auto form = SecureStore::secretForm(settingsText(settings->value(key)));
        if (form == SecureStore::SecretForm::Closed || form == SecureStore::SecretForm::Malformed) {
            settings->remove(key);
            dropped.append(key);
        }
    }
    if (!dropped.isEmpty() && saveAppSettings(*settings))
        Logger() << "the values the earlier key protected (" << dropped.join(u", "_s).toStdString()
                 << ") were removed from " << settings->fileName().toStdString();
}

// When a file came to be: its birth time where the file system keeps one, else its last change.
std::optional<struct timespec> madeAt(const char *path, struct stat *info)
{
    struct statx made;
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &made) != 0)
        return std::nullopt;
    info->st_mode = made.stx_mode;
    info->st_nlink = made.stx_nlink;
    info->st_uid = made.stx_uid;
    const struct statx_timestamp &time
            = (made.stx_mask & STATX_BTIME) ? made.stx_btime : made.stx_ctime;
    return timespec{ time_t(time.tv_sec), long(time.tv_nsec) };
}

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// What a save of the settings file cut short leaves beside it: QSettings' "<name>.lock" and
// QSaveFile's "<name>.XXXXXX" (six letters). Only a lock whose holder has gone (QLockFile's own
// finding, as QSettings takes it) says that a save was cut short. A copy goes with it only where
// that save alone can have made it: a file of the client's own, of the lock's owner, made after
// the lock was written and within the few seconds a save takes, with the settings file's mode and
// settings text (or none yet) in its complete lines, whatever the line the save stopped in holds.
// Anything else of such a name (a user's "dravelmont.ini.backup", also one copied moments after
// the save was cut short) stays. A lock held by a save under way, or none, leaves everything.
void removeUnfinishedSaves(const QString &path)
{
    const QString lockPath = path + u".lock"_s;
    const QByteArray nativeLock = QFile::encodeName(lockPath);
    struct stat lockInfo;
    if (::lstat(nativeLock.constData(), &lockInfo) != 0 || !S_ISREG(lockInfo.st_mode))
        return;
    // Read before the lock is taken over: taking it writes it anew.
    const qint64 locked = nanoseconds(lockInfo.st_mtim);
    withStaleLock(lockPath, [&] {
        Logger() << "the lock " << lockPath.toStdString()
                 << " of a save that did not finish was removed";
        // QSettings writes its copy right after taking the lock, and a save takes moments: a few
        // seconds leave room for a slow disk, and none for a copy the user made after it.
        constexpr qint64 SaveTime = 5 * qint64(1000000000);
        struct stat settingsInfo;
        const mode_t saveMode = ::stat(QFile::encodeName(path).constData(), &settingsInfo) == 0
                ? (settingsInfo.st_mode & 07777)
                : mode_t(S_IRUSR | S_IWUSR);
        const QFileInfo settings(path);
        const QDir folder = settings.absoluteDir();
        static const QRegularExpression unfinished(u"^\\.[A-Za-z]{6}$"_s);
        const QStringList names = folder.entryList({ settings.fileName() + u".??????"_s },
                                                   QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            const QString file = folder.filePath(name);
            if (!unfinished.match(name.mid(settings.fileName().size())).hasMatch())
                continue;
            const QByteArray native = QFile::encodeName(file);
            struct stat info;
            const auto made = madeAt(native.constData(), &info);
            // Only what that save alone can have made: right after the lock, with the settings'
            // mode, holding settings text (or nothing yet). The save was cut short anywhere, also
            // inside a line: its complete lines are judged, not the one it stopped in.
            QFile copy;
            QByteArray written = openToRead(copy, file) ? copy.read(1024 * 1024) : QByteArray();
            written.truncate(written.lastIndexOf('\n') + 1);
            if (!made || !isOwnFile(info, file) || info.st_uid != lockInfo.st_uid
                || nanoseconds(*made) < locked || nanoseconds(*made) > locked + SaveTime
                || (info.st_mode & 07777) != saveMode || !copy.isOpen() || isDamagedText(written)) {
                Logger() << "kept " << file.toStdString()
                         << ": not made by the save that did not finish";
                continue;
            }
            if (removeOwnName(file))
                Logger() << "the unfinished save " << file.toStdString() << " was removed";
        }
    });
}

} // namespace

QString giveBackCommand(const QString &path)
{
    // Only where a change of owner holds (sudo chown on an owner-mapping mount fails).
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    if (!ownersCount(folder) || !keepsOwnersAndModes(folder))
        return {};
    const QString tree = QFileInfo(path).isDir() ? u"-R "_s : QString();
    return u"sudo chown "_s + tree + u"\"$USER\" "_s + quoted(path);
}

QString ownerOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return ownerName(info, path);
}

Problem placeProblem(const QString &path, PlaceReason reason)
{
    Problem problem{ Problem::LinkUnusable, path, QString(), QString() };
    const bool linked = QFileInfo(path).isSymLink();
    if (linked || reason == PlaceReason::Mounted)
        problem.target = linkTarget(path);
    problem.reason = reason;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        problem.owner = ownerName(info, linked ? problem.target : path);
        // The fix mends what the link names, where it is: the link stays. A database's journal
        // or index is never opened through a link, which no mending of its target changes.
        const bool companion = path.endsWith(u"-journal"_s) || path.endsWith(u"-wal"_s)
                || path.endsWith(u"-shm"_s);
        if (linked && !companion
            && (reason == PlaceReason::NoAccess || reason == PlaceReason::Immutable)
            && S_ISREG(info.st_mode))
            problem.command = linkFixCommand(problem.target, info);
    }
    return problem;
}

QString lockHolder(const QStringList &paths)
{
    QList<std::pair<quint64, quint64>> files; // device and inode
    for (const QString &path : paths) {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            files.append({ quint64(info.st_dev), quint64(info.st_ino) });
    }
    QFile locks(u"/proc/locks"_s);
    if (files.isEmpty() || !locks.open(QIODevice::ReadOnly))
        return {};
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the device as major:minor in hex.
    qint64 reader = 0;
    qint64 writer = 0;
    const qint64 self = ::getpid();
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] == "->")
            continue;
        const qint64 pid = fields[4].toLongLong();
        const QList<QByteArray> id = fields[5].split(':');
        bool ok = id.size() == 3;
        const quint64 major = ok ? id[0].toULongLong(&ok, 16) : 0;
        const quint64 minor = ok ? id[1].toULongLong(&ok, 16) : 0;
        const quint64 inode = ok ? id[2].toULongLong(&ok, 10) : 0;
        if (!ok || pid <= 0 || pid == self)
            continue;
        for (const auto &[device, fileInode] : std::as_const(files)) {
            if (fileInode == inode && ::major(device) == major && ::minor(device) == minor)
                (fields[3] == "WRITE" ? writer : reader) = pid;
        }
    }
    const qint64 pid = writer ? writer : reader;
    if (!pid)
        return {};
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    const QString name = comm.open(QIODevice::ReadOnly)
            ? QString::fromLocal8Bit(comm.readAll().trimmed())
            : QString();
    return name.isEmpty() ? u"process %1"_s.arg(pid) : u"%1, process %2"_s.arg(name).arg(pid);
}

QString userName(uint uid)
{
    if (const passwd *entry = ::getpwuid(uid_t(uid)))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

QList<Problem> check()
{
    QList<Problem> problems;
    const QString dataBase = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    auto data = checkFolder(dataBase, dataFolder,
                            { u"db/app.db"_s, u"config.json"_s, u"log.txt"_s }, { u"db"_s });
    if (data) {
        data->stops = stopsFor(data->path, u"data"_s);
        problems.append(*data);
    }

    const QString configBase
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Where Qt's settings keep the user's files, named without a settings object: making one
    // reads its file, which must not be opened before it is known to be one.
    const QString settingsName = configBase + u'/' + QString::fromLatin1(AppInfo::OrganizationName)
            + u'/' + QString::fromLatin1(AppInfo::ApplicationName);
    const QFileInfo settingsFile(settingsName + u".ini"_s);
    const QString theme = settingsName + u".conf"_s;
    const std::pair<QString, SettingsFile> settingsFiles[]
            = { { settingsFile.filePath(), SettingsFile::Settings },
                { theme, SettingsFile::Theme } };
    // Qt's settings open what stands at their file to read it, and would wait on a pipe for ever.
    for (const auto &[path, format] : settingsFiles) {
        if (neitherFileNorFolder(path))
            keepSettingsForThisRun(format, path);
    }
    auto settings
            = checkFolder(configBase, settingsFile.absolutePath(), { settingsFile.fileName() }, {});
    // What a run killed while it looked at owners left in the client's folders.
    for (const QString &folder : { settingsFile.absolutePath(), dataFolder })
        removeLeftProbes(folder);
    if (settings) {
        settings->stops = stopsFor(settings->path, u"settings"_s);
        problems.append(*settings);
        // Neither file beside it is saved this run.
        for (const auto &[path, format] : settingsFiles)
            keepSettingsForThisRun(format, path);
    } else {
        removeUnfinishedSaves(settingsFile.filePath());
        // The settings and the theme's file, which Qt's settings writer saves where a link there
        // points, as the user keeps them; one that cannot be used is told before anything reads it.
        // One mounted in its place (bound over it) is read, and no save can replace it.
        for (const auto &[path, format] : settingsFiles) {
            // A file Qt's settings writer would make where a link leads is made first, owner-only.
            if (examinePlace(path).kind == FilePlace::Linked)
                ensureOwnFile(path);
            auto problem = linkProblem(path);
            // Something else than a file in the theme's place (the settings file's is told above).
            if (!problem && format == SettingsFile::Theme)
                problem = examine(path, false, path);
            if (!problem && isMountPoint(path))
                problem = mountedProblem(path);
            if (problem) {
                problem->stops = stopsFor(path, u"settings"_s);
                problems.append(*problem);
                keepSettingsForThisRun(format, path);
            }
        }
    }
    if (!data) {
        for (const QString &name :
             { u"db/app.db"_s, u"db/app.db-wal"_s, u"db/app.db-shm"_s, u"db/app.db-journal"_s,
               u"config.json"_s, u"log.txt"_s, u"log.txt.1"_s }) {
            // SQLite opens no journal through a link: the database waits for it, unread. A link
            // at its shared-memory index is told with the database; another owner's file here.
            const QString path = dataFolder + u'/' + name;
            const FilePlace::Kind kind = examinePlace(path).kind;
            const bool journal = name.endsWith(u"-wal"_s) || name.endsWith(u"-journal"_s);
            std::optional<Problem> problem;
            if (kind == FilePlace::Foreign)
                problem = examine(path, false, topBelow(dataBase, dataFolder));
            else if (!name.endsWith(u"-shm"_s))
                problem = linkProblem(path,
                                      journal && kind == FilePlace::Linked ? PlaceReason::Journal
                                                                           : PlaceReason::None);
            if (problem) {
                problem->stops = stopsFor(problem->path, u"data"_s);
                problems.append(*problem);
            }
        }
    }

    // The key first: whether the protected values show damage of the file needs a key that is
    // there and was not just replaced.
    std::optional<Problem> key;
    if (!data)
        key = checkKey(dataFolder);
    if (!settings) {
        if (auto reset = setAsideUnreadableSettings(settingsFile.filePath(), !data && !key))
            problems.append(*reset);
    }
    if (key && key->kind == Problem::KeyReplaced && !settings)
        dropUnreadableSecrets();
    if (key) {
        if (key->stops.isEmpty() && key->kind != Problem::KeyReplaced)
            key->stops = u"signIn"_s;
        problems.append(*key);
    } else if (!data && !settings && signInUnreadable()) {
        // Told once, as a replaced key is: nothing opens what the earlier key protected.
        problems.append(
                { Problem::SignInUnreadable, settingsFile.filePath(), QString(), QString() });
        dropUnreadableSecrets();
    }
    return problems;
}

#else

QList<Problem> check()
{
    return {};
}

QString lockHolder(const QStringList &)
{
    return {};
}

Problem placeProblem(const QString &path, PlaceReason reason)
{
    Problem problem{ Problem::LinkUnusable, path, QString(), QString() };
    problem.reason = reason;
    return problem;
}

QString giveBackCommand(const QString &)
{
    return {};
}

QString ownerOf(const QString &)
{
    return {};
}

QString userName(uint uid)
{
    return QString::number(uid);
}

#endif

Problem unusable(const QString &path, PlaceReason reason, const QString &owner,
                 const QString &command)
{
    Problem problem{ Problem::CannotUse, path, owner, command };
    problem.reason = reason;
    return problem;
}

QVariantList forWindow(const QList<Problem> &problems, Logged logged)
{
    static constexpr const char *kinds[]
            = { "cannotUse",       "notAFolder",    "keyReplaced",    "signInUnreadable",
                "leftoversLocked", "leftoversKept", "leftoversStay",  "settingsReset",
                "signInKept",      "linkUnusable",  "channelUnserved" };
    static_assert(std::size(kinds) == size_t(Problem::ChannelUnserved) + 1);
    QVariantList list;
    for (const Problem &problem : problems) {
        const QString fix = !problem.command.isEmpty() ? u"; fix: "_s + problem.command
                : problem.noFix ? u"; no command can help: how the disk is mounted decides"_s
                                : QString();
        QString detail = u"(owner "_s + problem.owner + u')' + fix;
        if (problem.kind == Problem::KeyReplaced)
            detail = u"(damaged, replaced; sign in again)"_s;
        else if (problem.kind == Problem::CannotUse && problem.reason == PlaceReason::ReadOnly)
            detail = u"(read-only file system)"_s;
        else if (problem.kind == Problem::CannotUse && problem.reason == PlaceReason::Immutable)
            detail = u"(marked immutable)"_s + fix;
        else if (problem.kind == Problem::SignInUnreadable)
            detail = u"(the saved sign-in cannot be read with the key; sign in again)"_s;
        else if (problem.kind == Problem::LinkUnusable && problem.reason == PlaceReason::Mounted)
            detail = u"(a file mounted in its place; left as it is, this run keeps its changes in "
                     "memory)"_s;
        else if (problem.kind == Problem::LinkUnusable)
            detail = u"(a link to "_s + problem.target + u", "_s + reasonName(problem.reason)
                    + u"; left as it is, this run keeps its changes in memory)"_s;
        else if (problem.kind == Problem::SignInKept)
            detail = u"(the sign-in stays: "_s + problem.owner + u')';
        else if (problem.kind == Problem::LeftoversKept || problem.kind == Problem::LeftoversLocked)
            detail = u"(what the signed-out account left stays: "_s + problem.owner + u')';
        else if (problem.kind == Problem::LeftoversStay)
            detail = u"(what the signed-out account left stays, and the app leaves it as it is: "_s
                    + problem.owner + u')' + fix;
        else if (problem.kind == Problem::ChannelUnserved)
            detail = u"(the single-instance channel: "_s + problem.owner
                    + u"; a second start may open a second window)"_s;
        else if (problem.kind == Problem::SettingsReset)
            detail = u"(cannot be read; moved to "_s + problem.owner
                    + u", the sign-in and choices are reset)"_s;
        if (logged == Logged::Here)
            qCWarning(lcApp).noquote() << "[Main] Cannot use" << problem.path << detail;

        QVariantMap map{ { u"kind"_s, QString::fromLatin1(kinds[problem.kind]) },
                         { u"path"_s, problem.path },
                         { u"owner"_s, problem.owner },
                         { u"command"_s, problem.command } };
        for (const auto &[name, value] : { std::pair{ u"target"_s, problem.target },
                                           std::pair{ u"reason"_s, reasonName(problem.reason) },
                                           std::pair{ u"stops"_s, problem.stops } }) {
            if (!value.isEmpty())
                map.insert(name, value);
        }
        if (problem.noFix)
            map.insert(u"noFix"_s, true);
        list.append(map);
    }
    return list;
}

} // namespace FileAccess
