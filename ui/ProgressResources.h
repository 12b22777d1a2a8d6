#pragma once
// The images of the wait dialog and the progress sheet live in a resource file compiled into a static
// library; nothing refers to its registration, so the linker would drop it unless someone calls this.
class ProgressResources
{
public:
    static void ensureLoaded();
};
