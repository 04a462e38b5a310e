/*
 * Wraps the Win32 calls for the console, COM, the theme setting and the title bar. The main
 * function attaches the console first and then keeps a ComApartment until it returns; the window
 * code reads the theme and passes the answer to SetDarkTitleBar.
 */
#include "win32_process.h"

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#endif

void AttachConsoleForHost()
{
#ifdef Q_OS_WIN
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();
#endif
}

void OpenDebugConsole()
{
#ifdef Q_OS_WIN
    // This fails when the process already has a console, and the streams then stay as they are.
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
#endif
}

ComApartment::ComApartment()
{
#ifdef Q_OS_WIN
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE, for COM already initialized on this thread, counts as success and needs its
    // CoUninitialize too; a failed call must not be balanced by one.
    m_initialized = SUCCEEDED(result);
#endif
}

ComApartment::~ComApartment()
{
#ifdef Q_OS_WIN
    if (m_initialized)
        CoUninitialize();
#endif
}

std::optional<bool> ReadAppsUseDarkTheme()
{
#ifdef Q_OS_WIN
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes a value of another registry type fail, which gives nullopt.
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The value asks about light, so the answer is inverted: 0 gives true, 1 gives false.
    return value == 0;
#else
    return std::nullopt;
#endif
}

void SetDarkTitleBar(quintptr nativeWindow, bool dark)
{
#ifdef Q_OS_WIN
    // The DWM attribute of the immersive dark mode title bar.
    constexpr DWORD kUseImmersiveDarkMode = 20;
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(nativeWindow), kUseImmersiveDarkMode, &value, sizeof(value));
#else
    Q_UNUSED(nativeWindow)
    Q_UNUSED(dark)
#endif
}
