#pragma once

#include <QString>

#include <stdexcept>

// The failures every layer raises. Screens catch them and show the action's prefix
// followed by what() in the message bar.

// A missing or invalid argument; the message names the field.
class ArgumentError : public std::runtime_error {
public:
    explicit ArgumentError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A missing row or an impossible state; the message is a sentence.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Input whose format is not what was expected (a manifest, a backup folder, a file).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The text of any exception, for messages and diagnostics.
inline QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
QString errorText(const std::exception_ptr &error);
