#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

// The command line as the application code receives it: the arguments after the program
// name, each as UTF-8. An argument is cut at 32,767 UTF-16 code units; one that is not
// valid text is passed as "" in its place, so the count and order stay the same.

inline constexpr std::size_t kMaxArgumentUnits = 32767;

// Converts one UTF-16 argument: nullptr and "" give ""; the text is cut at 32,767 code
// units; text with an unpaired surrogate gives "". The result has no terminating NUL.
std::string ToUtf8(const char16_t *text);

// The arguments after the program name from main's argv, decoded with the system's
// encoding first (an argument that does not decode gives "").
std::vector<std::string> CommandLineArgumentsUtf8(int argc, char **argv);

#ifdef Q_OS_WIN
// The Windows forms: the text converted by WideCharToMultiByte (WC_ERR_INVALID_CHARS), and
// the process's arguments from GetCommandLineW split by CommandLineToArgvW.
std::string ToUtf8(const wchar_t *text);
std::vector<std::string> CommandLineArgumentsUtf8();
#endif
