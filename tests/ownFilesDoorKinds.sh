#!/usr/bin/env bash
# The door check (ownFilesDoor.sh) against a scratch checkout: each kind of side door, alone in a
# C++ file of one of the folders it reads, must be named with its line; the look-alikes that
# change nothing must not. Prints what the check says of each door.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/own-files-door.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A checkout with the room and nothing else.
make_checkout() {
    rm -rf "$scratch/top"
    mkdir -p "$scratch/top/src/files" "$scratch/top/include" "$scratch/top/qml" \
             "$scratch/top/demo" "$scratch/top/platform/singbox"
    : > "$scratch/top/src/files/ownFiles.cpp"
    : > "$scratch/top/src/files/ownFiles.h"
}

failed=0
# kind|file|statement: the statement stands alone on the second line of a function.
while IFS='|' read -r kind file statement; do
    [ -n "$kind" ] || continue
    make_checkout
    printf 'void sideDoor(const QString &path, const char *native, int flags, QIODevice::OpenMode mode)\n{\n    %s\n}\n' \
        "$statement" > "$scratch/top/$file"
    out=$(bash "$here/ownFilesDoor.sh" "$scratch/top" 2>&1)
    code=$?
    echo "== $kind ($file)"
    echo "$out"
    if [ "$code" = 0 ] || ! grep -q "^$file:3: " <<<"$out"; then
        echo "NOT CAUGHT: $kind"
        failed=1
    fi
done <<'KINDS'
QSaveFile|src/a.cpp|QSaveFile file(path);
QTemporaryFile|src/a.cpp|QTemporaryFile file(path);
QTemporaryDir|src/a.cpp|QTemporaryDir folder(path);
QLockFile|src/a.cpp|QLockFile lock(path + u".lock"_s);
QSettings' own save, temporary and lock|src/a.cpp|QSettings settings(path, QSettings::IniFormat);
QSettings made on the heap|src/a.cpp|auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
SQLite's journals|src/a.cpp|database.setDatabaseName(path);
QFile::remove|src/a.cpp|QFile::remove(path);
QFile::rename|src/a.cpp|QFile::rename(path, path + u".old"_s);
QFile::setPermissions|src/a.cpp|QFile::setPermissions(path, QFile::ReadOwner);
QFile::copy|src/a.cpp|QFile::copy(path, path + u".copy"_s);
QFile::link|src/a.cpp|QFile::link(path, path + u".link"_s);
QFile::resize|src/a.cpp|QFile::resize(path, 0);
QFile::moveToTrash|src/a.cpp|QFile::moveToTrash(path);
member remove()|src/a.cpp|QFile file(path); file.remove();
member rename|src/a.cpp|QFile file(path); file.rename(path + u".old"_s);
member setPermissions|src/a.cpp|QFile file(path); file.setPermissions(QFile::ReadOwner);
QFile's member copy|src/a.cpp|QFile file(path); file.copy(path + u".copy"_s);
QFile's member link|src/a.cpp|QFile file(path); file.link(path + u".link"_s);
QFile's member resize|src/a.cpp|QFile file(path); file.resize(0);
QFile's member setFileTime|src/a.cpp|QFile file(path); file.setFileTime(QDateTime(), QFileDevice::FileModificationTime);
open with QIODevice::WriteOnly|src/a.cpp|QFile file(path); file.open(QIODevice::WriteOnly);
open with QIODeviceBase::WriteOnly|src/a.cpp|QFile file(path); file.open(QIODeviceBase::WriteOnly);
open with a mode in a variable|src/a.cpp|QFile file(path); file.open(mode);
open of a QFile parameter|src/a.cpp|[](QFile &given) { given.open(QIODevice::Append); };
QDir().mkpath|src/a.cpp|QDir().mkpath(path);
QDir::mkdir member|src/a.cpp|QDir folder(path); folder.mkdir(u"db"_s);
QDir::removeRecursively|src/a.cpp|QDir(path).removeRecursively();
QDir's member remove|src/a.cpp|QDir folder(path); folder.remove(u"app.db"_s);
QDir(...).rename|src/a.cpp|QDir(path).rename(u"a"_s, u"b"_s);
::unlink|src/a.cpp|::unlink(native);
unlink|src/a.cpp|unlink(native);
::remove|src/a.cpp|::remove(native);
std::remove|src/a.cpp|std::remove(native);
::rename|src/a.cpp|::rename(native, "x");
std::rename|src/a.cpp|std::rename(native, "x");
::chmod|src/a.cpp|::chmod(native, 0600);
::fchmod|src/a.cpp|::fchmod(3, 0600);
::chown|src/a.cpp|::chown(native, 0, 0);
::truncate|src/a.cpp|::truncate(native, 0);
::ftruncate|src/a.cpp|::ftruncate(3, 0);
::mkdir|src/a.cpp|::mkdir(native, 0700);
::rmdir|src/a.cpp|::rmdir(native);
::link|src/a.cpp|::link(native, "x");
::symlink|src/a.cpp|::symlink(native, "x");
::mkfifo|src/a.cpp|::mkfifo(native, 0600);
::mkstemp|src/a.cpp|char name[] = "xXXXXXX"; ::mkstemp(name);
::utimensat|src/a.cpp|::utimensat(AT_FDCWD, native, nullptr, 0);
::open with O_CREAT|src/a.cpp|::open(native, O_WRONLY | O_CREAT, 0600);
::open with its flags in a variable|src/a.cpp|::open(native, flags);
::openat with its flags in a variable|src/a.cpp|::openat(AT_FDCWD, native, flags);
fopen|src/a.cpp|std::FILE *file = fopen(native, "w");
freopen|src/a.cpp|freopen(native, "w", stdout);
std::ofstream|src/a.cpp|std::ofstream out(native);
std::fstream|src/a.cpp|std::fstream out(native);
std::wofstream|src/a.cpp|std::wofstream out(native);
std::filesystem::remove|src/a.cpp|std::filesystem::remove(native);
std::filesystem through a namespace alias|src/a.cpp|namespace fs = std::filesystem; fs::remove(native);
create_symlink through an alias|src/a.cpp|namespace fsys = std::filesystem; fsys::create_symlink(native, "x");
create_hard_link|src/a.cpp|std::filesystem::create_hard_link(native, "x");
using namespace std::filesystem|src/a.cpp|using namespace std::filesystem;
a process running rm|src/a.cpp|QProcess::execute(u"rm"_s, { path });
a process object|src/a.cpp|QProcess process; process.start(u"rm"_s, { path });
a process from the C library|src/a.cpp|std::system("rm -f x");
popen|src/a.cpp|popen("rm -f x", "r");
a folder QStandardPaths makes|src/a.cpp|QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
a picture writer on a file|src/a.cpp|QImageWriter writer(path);
open of a QFile to read|src/a.cpp|QFile file(path); file.open(QIODevice::ReadOnly | QIODevice::Text);
::open to read|src/a.cpp|::open(native, O_RDONLY | O_CLOEXEC);
::open to read without waiting|src/a.cpp|::open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
std::ifstream|src/a.cpp|std::ifstream in(native);
a local server's socket file|src/a.cpp|QLocalServer server; server.listen(path);
a local server's socket file removed|src/a.cpp|QLocalServer::removeServer(path);
C++ in include/|include/a.h|QFile::remove(path);
C++ in qml/|qml/a.cpp|QFile::remove(path);
C++ in demo/|demo/a.cpp|QFile::remove(path);
C++ in platform/|platform/singbox/a.cpp|QFile::remove(path);
KINDS

# What changes and reads no file: a Qt file opened on a descriptor (its open is looked at), other
# types' members of the same names, Qt's enums, a declaration.
make_checkout
cat > "$scratch/top/src/b.cpp" <<'CLEAN'
class Text { public: void truncate(qsizetype size); void remove(int at); };
void lookAlikes(const QString &path, const char *native, QByteArray &bytes, QString &text)
{
    QFile file(path);
    file.open(3, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const bool there = QFile::exists(path);
    bytes.resize(12);
    text.remove(0, 1);
    // own-files: a table of the system
    const int fd = ::open(native, O_RDONLY | O_CLOEXEC | (there ? 0 : O_NOFOLLOW));
    const int read = openToRead(path, there);
    QLocalSocket socket;
    socket.connectToServer(path);
    const QSettings::Format format = QSettings::IniFormat;
    const QString name = QRandomGenerator::system()->generate() ? QString() : text;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // QFile::remove(path) in a comment, and "QSettings" in a string.
    // own-files: a pipe of the test's own
    ::mkfifo(native, 0600);
}
CLEAN
out=$(bash "$here/ownFilesDoor.sh" "$scratch/top" 2>&1)
code=$?
echo "== look-alikes"
echo "$out"
[ "$code" = 0 ] || { echo "A LOOK-ALIKE WAS TAKEN FOR A DOOR"; failed=1; }

# Every file of the room's folder is the room.
make_checkout
printf 'void inTheRoom(const QString &path)\n{\n    QFile::remove(path);\n}\n' \
    > "$scratch/top/src/files/fileAccess.cpp"
out=$(bash "$here/ownFilesDoor.sh" "$scratch/top" 2>&1)
code=$?
echo "== a file of the room's folder"
echo "$out"
[ "$code" = 0 ] || { echo "THE ROOM IS NARROWER THAN ITS FOLDER"; failed=1; }

exit "$failed"
