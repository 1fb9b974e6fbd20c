/* tests/shell/binding/PluginEntryPoints_c.c: the plug-in header compiled as C11, with a
 * plug-in's definition checked against its declaration; the program checks the table's
 * numbering at run time. */
#define KP_DECLARE_PLUGIN_ENTRY_POINTS
#include "shell/binding/KPPluginEntryPoints.h"

#include <stdio.h>

int KP_CreateInstance(SPluginSideInstance* rec) { return rec == NULL ? -1 : 0; }

#define CHECK_INDEX(index, name, args) ok = ok && (KP_##name##_Index == (index)) && (index) == next++;

int main(void) {
    int ok = 1;
    int next = 0;
    KP_ENTRY_POINT_LIST(CHECK_INDEX)
    if (!ok || next != KP_ENTRY_POINT_COUNT) {
        printf("entry points not numbered 0..%d in order\n", KP_ENTRY_POINT_COUNT - 1);
        return 1;
    }
    return 0;
}
