/*
 * Registers the compiled-in progress resources once per process, on the first call.
 */
#include "ProgressResources.h"
#include <QtGlobal>

void ProgressResources::ensureLoaded()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(progress);
        return true;
    }();
    Q_UNUSED(loaded);
}
