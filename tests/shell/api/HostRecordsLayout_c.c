/* tests/shell/api/HostRecordsLayout_c.c: the public host header compiles as C99 and its
 * compile-time layout checks hold there; the object is also read by pahole. */
#include "KPAPIHostRecords.h"

/* One object of each record, so that the debug information describes every layout. */
KPAPIHostInfo kvHostInfo;
KPAPIComponentInfo kvComponentInfo;
KPAPIMemObject kvMemObject;
KPAPIEventRecord kvEventRecord;
KPAPITouchRecord kvTouchRecord;
KPAPIWindowRecord kvWindowRecord;
KPAPIMidiEvent kvMidiEvent;
KPAPICallbackRequest kvCallbackRequest;
KPAPICallbackReply kvCallbackReply;
KPAPIRequirementsInfo kvRequirementsInfo;
KPAPIControlInfo kvControlInfo;
KPAPIMeterInfo kvMeterInfo;
KPAPIMusicInfo kvMusicInfo;
KPAPIAPI3CallHead kvAPI3CallHead;

int main(void) { return (int)(sizeof(kvComponentInfo) != 1608); }
