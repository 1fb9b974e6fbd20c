#!/usr/bin/env python3
"""Reads the record layouts of the public host header from an object's debug information
with pahole and compares them with the sizes and offsets the host interface fixes."""
import re
import subprocess
import sys

EXPECTED = {
    "KPAPIHostInfo": (832, {"folderIndicatorName": 20, "optionByte": 532, "optionWord": 536, "text": 540,
                            "preferenceCallback": 800, "preferenceCookie": 808, "words": 816}),
    "KPAPIVersionRecord": (32, {"size": 8, "major": 16, "stage": 28}),
    "KPAPIExternBuffDesc": (20, {"memAlign": 16}),
    "KPAPIProcCodeDesc": (168, {"resType": 16, "resID": 20, "ProcessFunctionName": 24, "ProcessorFamily": 88,
                                "numExternalBuffers": 120, "externalBuffers": 128, "numCycleCounts": 136,
                                "cycleCounts": 144, "IdleCodeResID": 152, "IdleInternalP": 156, "MIDIInput": 160}),
    "KPAPIComponentInfo": (1608, {"pluginType": 16, "pluginFilePath": 20, "componentType": 1044,
                                  "componentAffiliation": 1052, "shortName": 1056, "pluginInternalVersion": 1120,
                                  "pluginAPIVersion": 1152, "ePluginInstanceType": 1184, "compProcCodeDesc": 1192,
                                  "vendorName": 1360, "categoryName": 1424, "AdditionalInfoFlags": 1504,
                                  "pluginExternalVersion": 1576}),
    "KPAPIMemObject": (16, {"size": 8}),
    "KPAPIEventRecord": (120, {"rect": 16, "pairFirst": 24, "mouseDown": 28, "mouseDelta": 44, "wheelAxis": 48,
                               "buttons": 56, "modifiers": 59, "character": 63, "keyCode": 64, "noRescale": 80,
                               "nativeHandle": 88, "secondPosition": 96, "extraPoint": 108, "scale": 112}),
    "KPAPITouchPoint": (40, {"contactId": 8, "x": 12, "secondX": 16, "flags": 20, "value": 24, "scale": 32}),
    "KPAPIWindowRecord": (40, {"parentWindow": 16, "high": 32, "low": 34}),
    "KPAPIMidiEvent": (20, {"message": 16}),
    "KPAPIRecordItem": (48, {"d": 16, "e": 24, "f": 32, "h": 40}),
    "KPAPICallbackRequest": (120, {"count": 32, "items": 40, "name": 48, "value2": 112}),
    "KPAPICallbackReply": (184, {"values": 16, "name": 96, "value": 160, "count": 168, "items": 176}),
    "KPAPIRequirementsInfo": (96, {"values": 16, "count": 56, "items": 64, "tail": 72}),
    "KPAPIControlInfo": (328, {"index": 16, "word0": 40, "texts": 56, "automatable": 152, "number0": 160,
                               "number3": 184, "flag11": 192, "text11": 193}),
    "KPAPIMeterInfo": (104, {"values": 16, "name": 40}),
    "KPAPIMusicInfo": (24, {"Tempo": 8}),
    "KPAPIAPI3CallHead": (168, {"instanceHandle": 8, "replyCapacity": 32, "directFunction": 56, "payload": 64,
                                "methodCapacity": 88, "methodName": 104}),
}


def main() -> int:
    obj = sys.argv[1]
    text = subprocess.run(["pahole", obj], check=True, capture_output=True, text=True).stdout
    blocks = dict(re.findall(r"struct (\w+) \{(.*?)\n\};", text, re.S))
    failures = []
    for name, (size, offsets) in EXPECTED.items():
        body = blocks.get(name)
        if body is None:
            failures.append(f"{name}: not in the debug information")
            continue
        m = re.search(r"/\* size: (\d+)", body)
        if not m or int(m.group(1)) != size:
            failures.append(f"{name}: size {m.group(1) if m else '?'} instead of {size}")
        for field, off in offsets.items():
            fm = re.search(r"[\s\*]" + field + r"(\[[^\]]*\])*;\s*/\*\s*(\d+)", body)
            if not fm or int(fm.group(2)) != off:
                failures.append(f"{name}.{field}: offset {fm.group(2) if fm else '?'} instead of {off}")
    for f in failures:
        print(f)
    print(f"{len(EXPECTED) - len({f.split(':')[0].split('.')[0] for f in failures})} records match")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
