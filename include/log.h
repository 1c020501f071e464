#pragma once

#include <QString>

#include <source_location>
#include <sstream>
#include <string>

// One log line: text streamed in, rendered with the source location it was created for.
class BaseStream
{
public:
    explicit BaseStream(const std::source_location &location) : m_location(location) { }
    virtual ~BaseStream() = default;
    BaseStream(const BaseStream &) = delete;
    BaseStream &operator=(const BaseStream &) = delete;

    template<typename T>
    BaseStream &operator<<(const T &value)
    {
        m_text << value;
        return *this;
    }

    // "[file:line] [function]: text", without a line end; the file without its folders.
    QString formatMessage() const;

protected:
    std::ostringstream m_text;
    std::source_location m_location;
};

// Appends its line to log.txt in the application-data folder when destroyed. A line that would
// take log.txt past RotationSize moves it to log.txt.1 first (replacing that one), so the log
// keeps at most two files of about that size.
class Logger : public BaseStream
{
public:
    static constexpr qint64 RotationSize = 1024 * 1024;

    explicit Logger(const std::source_location &location = std::source_location::current());
    ~Logger() override;

    // Where log.txt goes when it is rotated: "log.txt.1" beside it.
    static QString earlierFilePath(const QString &filePath);

private:
    QString m_filePath;
};

// Writes its line to the debug output when destroyed.
class Debugger : public BaseStream
{
public:
    explicit Debugger(const std::source_location &location = std::source_location::current())
        : BaseStream(location)
    { }
    ~Debugger() override;
};

// What becomes of the bytes a link in place of a file of the client's named: dropped (the name
// is removed), copied (into a file of the client's; the name is removed when no copy can be
// made), or copied or kept (the link stays when no copy can be made, as for a key that is
// refused rather than replaced).
enum class LinkedBytes { Dropped, Copied, CopiedOrKept };

// Replaces a symbolic link, or a file with another name (a hard link), standing at filePath, so
// that what is written there next is a file of the client's own: only the name is replaced, so
// what it named keeps its bytes, mode and owner. A copy (mode 0600) is made only of a regular
// file of the folder's owner. False when something stays there that is no file of its own.
bool replaceLink(const QString &filePath, LinkedBytes bytes = LinkedBytes::Dropped);

// A file of the client's own at filePath (see replaceLink), made empty when missing, kept to its
// owner. False when there is none.
bool ensureOwnFile(const QString &filePath, LinkedBytes bytes);

#ifndef Q_OS_WIN
// Opens filePath with the open() flags given (O_CREAT makes it with mode 0600) without following
// a link: the descriptor, or -1 unless what was opened is a regular file with one name.
int openOwnFile(const QString &filePath, int flags);
#endif

// The per-user application-data folder, created when missing (owner-only on Unix).
// Throws std::runtime_error("Failed to create app data directory") when it cannot be created.
QString ensureAppDataDir();

// Restricts a file that holds credentials to its owner (no-op where the platform has no modes);
// a link or a file with another name is left as it is.
void restrictToOwner(const QString &filePath);
