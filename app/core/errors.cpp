/*
 * Rethrows a stored exception to reach its text; a null pointer gives an empty string.
 */
#include "core/errors.h"

QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
