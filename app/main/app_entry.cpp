/*
 * Turns the host's exported C calls into calls on the start-up code, refusing a null context, view
 * or callback before passing anything on.
 */
#include "main/app_entry.h"

#include "main/startup.h"

extern "C" bool quenmoor_app_main(AppHostContext *context)
{
    if (!context || !context->view)
        return false;
    return startApplication(*context);
}

extern "C" void quenmoor_app_set_next_frame_callback(AppFrameCallback callback, void *data)
{
    if (callback)
        requestNextFrame([callback, data] { callback(data); });
}

extern "C" void quenmoor_app_reload_system_fonts()
{
    reloadSystemFonts();
}
