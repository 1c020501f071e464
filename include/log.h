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
// keeps at most two files of about that size. A line log.txt cannot take (a full disk, a file
// the client leaves as it is) goes to the debug output as a warning, with the reason.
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
