/* examples/ExampleComponentType.h: the component type and subtypes of the example plug-in
 * bundles (NativeDemo and Api3Demo). A host scans for KV_EXAMPLE_COMPONENT_TYPE and
 * creates an instance of either bundle by its subtype. Plain C, so that a C host can
 * include it.
 *
 * Four-character codes are 32-bit values whose first character is the most significant
 * byte: 'KVex' is 0x4B566578. */
#ifndef KV_EXAMPLE_COMPONENT_TYPE_H
#define KV_EXAMPLE_COMPONENT_TYPE_H

/* The one component type both bundles declare (ProcessXML "thng"): 'KVex'. */
#define KV_EXAMPLE_COMPONENT_TYPE 0x4B566578u
#define KV_EXAMPLE_COMPONENT_TYPE_TEXT "KVex"

/* NativeDemo's component subtype: 'KVnd'. */
#define KV_EXAMPLE_NATIVEDEMO_SUBTYPE 0x4B566E64u
#define KV_EXAMPLE_NATIVEDEMO_SUBTYPE_TEXT "KVnd"

/* Api3Demo's component subtype: 'KVa3'. */
#define KV_EXAMPLE_API3DEMO_SUBTYPE 0x4B566133u
#define KV_EXAMPLE_API3DEMO_SUBTYPE_TEXT "KVa3"

/* The affiliation of both bundles ("Affiliations" 1). */
#define KV_EXAMPLE_AFFILIATION 0x6B707069u /* 'kppi' */

/* The environment variable that names the call log both bundles append to (a host path);
 * without it nothing is logged. */
#define KV_EXAMPLE_CALL_LOG_ENV "KORVEL_EXAMPLE_CALL_LOG"

#endif
