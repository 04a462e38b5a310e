#pragma once

#include <QtGlobal>

#include <optional>

// Preparing the process on Windows: its console and COM. Elsewhere these do nothing (the
// process keeps the standard streams it was started with).

// Attaches to the parent process's console; when that fails and a debugger is present,
// opens a console of its own (OpenDebugConsole). Otherwise the process has no console.
void AttachConsoleForHost();

// Allocates a console and points standard output and standard error at it.
void OpenDebugConsole();

// COM for the UI thread, as a single-threaded apartment, for the life of the object.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool m_initialized = false;
};

// Whether the system wants dark title bars: on Windows the registry's AppsUseLightTheme
// (HKEY_CURRENT_USER, Software\Microsoft\Windows\CurrentVersion\Themes\Personalize) read
// as a 32-bit value, dark when it is 0; nullopt when it cannot be read (and elsewhere).
std::optional<bool> ReadAppsUseDarkTheme();

// Sets the window's immersive dark mode title bar (DWM attribute 20); Windows only.
void SetDarkTitleBar(quintptr nativeWindow, bool dark);
