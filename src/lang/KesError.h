#pragma once

#include <QString>
#include <stdexcept>

// The error that parsers of user input and other user-facing operations raise.  Its message
// is already translated and formatted, ready for a message box.
class KesError : public std::runtime_error
{
public:
    explicit KesError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
