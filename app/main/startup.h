#pragma once

struct AppHostContext;

// Start-up of the application code: the SQL layer, then the root view in the host's window.
bool startApplication(AppHostContext &context);
