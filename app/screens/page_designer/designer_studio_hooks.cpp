/*
 * Keeps one shared set of hooks, empty until setStudioHooks replaces it whole; studioHooks returns
 * a reference to it.
 */
#include "screens/page_designer/designer_studio_hooks.h"

namespace page_designer {

namespace {

StudioHooks &installedHooks()
{
    static StudioHooks hooks;
    return hooks;
}

} // namespace

void setStudioHooks(StudioHooks hooks)
{
    installedHooks() = std::move(hooks);
}

const StudioHooks &studioHooks()
{
    return installedHooks();
}

} // namespace page_designer
