#include "win32_process.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <objbase.h>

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
