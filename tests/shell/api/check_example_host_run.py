#!/usr/bin/env python3
"""The example host's run of each example bundle through the shell, in a fresh system root,
with the bundles' call log: every call the host prints and its result, and the calls the
plug-in received (native entry points for NativeDemo, API3 for Api3Demo).
Usage: check_example_host_run.py <kpapi-host>"""
import os
import re
import subprocess
import sys
import tempfile

# The host's calls in order, with the result each must give.
CALLS = [
    ("CreateInstance", 0), ("InitAlgToHardware", 0), ("InitInstanceData", 0), ("InitComplete", 0),
    ("ChangeSampleRate 48000", 0), ("GetNumChunks", 0), ("GetChunk 'KVdm'", 0),
    ('SetControllerValueFromText 0 "-6 dB"', 0), ("GetControlState 0", 0), ("TranslateController 0", 0),
    ("SetChunk 'KVdm' (the saved one)", 0), ("GetControlState 0", 0), ("TranslateController 0", 0),
    ("ProcessMidi note on 60", 0), ("TransportChange playing", 0), ("GetViewRect", None), ("DoIdle", None),
    ("DoIdle", 0), ("GetDrawInstructions", 0), ("DeleteInstance", 0),
]

# What each bundle's log must hold, in this order (regular expressions on whole lines).
LOG = {
    "NativeDemo": [
        r"NativeDemo KP_CreateInstance type=KVex subtype=KVnd -> 0",
        r"NativeDemo callback 107 -> 0 byte=0",
        r'NativeDemo callback 38 -> 0 reply name="kpapi-host" items=1',
        r"NativeDemo KP_InitAlgToHardware x=0 -> 0",
        r"NativeDemo KP_InitInstanceData -> 0",
        r"NativeDemo KP_ChangeSampleRate 48000 -> 0",
        r"NativeDemo KP_GetChunk type=KVdm specific=false -> 0 size=28",
        r'NativeDemo KP_SetControllerValueFromText 0 "-6 dB" -> 0',
        r'NativeDemo KP_TranslateController 0 0.75 -> 0 "-6.0 dB"',
        r"NativeDemo KP_SetChunk type=KVdm size=28 -> 0",
        r'NativeDemo KP_TranslateController 0 0.833333 -> 0 "0.0 dB"',
        r"NativeDemo KP_ProcessMidi 90 3C 64 -> 0",
        r"NativeDemo KP_TransportChange playing=true cycle=false loop=0..0 -> 0",
        r"NativeDemo KP_DoIdleAlg -> 0",
        r'NativeDemo KP_GetDrawInstructionsForGui "" -> 0 size=\d+',
        r"NativeDemo KP_DeleteInstance -> 0",
    ],
    "Api3Demo": [
        r"Api3Demo KP_CreateInstance type=KVex subtype=KVa3 -> 0",
        r"Api3Demo API3 GetAllKorvelAPI3FunctionNames \{\} -> 0 \(reply in payload\)",
        r'Api3Demo callback 38 -> 0 reply name="kpapi-host" items=1',
        r"Api3Demo KP_InitAlgToHardware x=0 -> 0",
        r"Api3Demo API3 InitInstanceData \{\} -> 0",
        r'Api3Demo API3 SetPluginValue_c_str \{"key":"shell_file_name","value":"Tandrel-KPAPI_2.bundle"\} -> 0',
        r'Api3Demo API3 ChangeSampleRate \{"sample_rate":48000\} -> 0',
        r'Api3Demo API3 GetChunk \{"chunk_type":"KVdm","is_specific_chunk":false\} -> 0',
        r'Api3Demo KP_SetControllerValueFromText 0 "-6 dB" -> 0',
        r'Api3Demo API3 SetChunk \{"chunk_type":"KVdm"\} -> 0',
        r"Api3Demo API3 ProcessMidi \{\} \(notification\) -> 0",
        r'Api3Demo API3 TransportChange \{.*"playing":true.*\} -> 0',
        r"Api3Demo API3 GetViewRect \{\} \(notification\) -> 0",
        r"Api3Demo API3 GetDrawInstructions \{\} -> 0",
        r"Api3Demo KP_DeleteInstance -> 0",
    ],
}


def main():
    host = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "root")
        for name in ("NativeDemo", "Api3Demo.bundle"):
            bundle = name.split(".")[0]
            log = os.path.join(tmp, bundle + ".log")
            env = dict(os.environ, KORVEL_SYSTEM_ROOT=root, KORVEL_EXAMPLE_CALL_LOG=log)
            p = subprocess.run([host, "run", name], env=env, capture_output=True, text=True, timeout=300)
            out = p.stdout

            def expect(cond, what):
                if not cond:
                    failures.append(f"{name}: {what}\n--- output ---\n{out}\n--- errors ---\n{p.stderr}")
            expect(p.returncode == 0, f"exit code {p.returncode}")
            expect(f"Component {bundle} (KVex " in out, "the component line")
            calls = re.findall(r"^  (\S.*?)\s+-> (-?\d+)$", out, re.M)
            expect([c for c, _ in calls] == [c for c, _ in CALLS], f"the calls {calls}")
            for (call, result), (want_call, want) in zip(calls, CALLS):
                if want is not None:
                    expect(int(result) == want, f"{call} gave {result}")
            expect("Gain is -6.0 dB (state 0.7500, text accepted)" in out, "the parameter set from text")
            expect("Gain is 0.0 dB again" in out, "the chunk restored")
            expect(re.search(r"^    \d+ bytes of draw instructions$", out, re.M) is not None, "draw instructions")
            if bundle == "Api3Demo":
                # The view size goes to the host once (callback 52), then the idle draws.
                expect('host callback 52 (view "Primary" now 300 x 120) -> 0' in out, "callback 52")
                expect(re.search(r"^  DoIdle\s+-> -3520$", out, re.M) is not None, "the first idle's -3520")
            else:
                # A native-only plug-in has no API3 view rectangle (-25): the idle draws at once.
                expect(re.search(r"^  GetViewRect\s+-> -25$", out, re.M) is not None, "GetViewRect -25")
                expect("host callback 52" not in out, "no callback 52")
            with open(log) as f:
                lines = f.read().splitlines()
            at = 0
            for pattern in LOG[bundle]:
                while at < len(lines) and not re.fullmatch(pattern, lines[at]):
                    at += 1
                expect(at < len(lines), f"the call log has no line {pattern!r} in order:\n" + "\n".join(lines))
                at += 1
        p = subprocess.run([host, "run", "NoSuchPlugin"], env=dict(os.environ, KORVEL_SYSTEM_ROOT=root),
                           capture_output=True, text=True, timeout=300)
        if p.returncode != 2 or "no scanned component is named NoSuchPlugin" not in p.stderr:
            failures.append(f"unknown component: exit {p.returncode}, {p.stderr}")
    if failures:
        print("\n\n".join(failures))
        return 1
    print("both example bundles driven through the shell")
    return 0


if __name__ == "__main__":
    sys.exit(main())
