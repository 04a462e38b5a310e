#include "main/app_entry.h"

#include "main/startup.h"

extern "C" Q_DECL_EXPORT bool quenmoor_app_main(AppHostContext *context)
{
    if (!context || !context->window)
        return false;
    return startApplication(*context);
}
