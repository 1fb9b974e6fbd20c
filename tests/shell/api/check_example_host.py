#!/usr/bin/env python3
"""The example host's scan of a folder with good and broken bundles, in a fresh system
root, and its scan of the example bundles (its default folder): the output is checked
line by line. Usage: check_example_host.py <kpapi-host>"""
import os
import re
import subprocess
import sys
import tempfile

INFO = """<?xml version="1.0" encoding="UTF-8"?>
<PluginInfo>
  <Versions>
    <APIVersion>15.0.0.0</APIVersion>
    <InternalVersion>15.2.0.0</InternalVersion>
    <PluginExternalVersion>15.2.0.0</PluginExternalVersion>
  </Versions>
  <VendorName>Korvel</VendorName>
  <DynamicPluginLibName>KorvelPlugins.dll</DynamicPluginLibName>
</PluginInfo>
"""
PROCESS_1000 = ('<ProcessXML><ProcessCodeDescription ID="common"><States>4</States><resID>ResBase</resID>'
                '</ProcessCodeDescription></ProcessXML>\n')


def process_1001(name, subtype):
    return ('<ProcessXML>\n  <SubComponent>\n'
            f'    <SubComponentType Name="{name}">{subtype}</SubComponentType>\n'
            '    <ProcessCodeMatch>\n      <thng>KVex</thng>\n'
            '      <ProcessCodeDescriptionID>common</ProcessCodeDescriptionID>\n'
            '      <ProcessCodeDescriptionID final="yes">main</ProcessCodeDescriptionID>\n'
            '    </ProcessCodeMatch>\n  </SubComponent>\n'
            '  <ProcessCodeDescription ID="main"><ProcessFunctionName>Process</ProcessFunctionName>'
            '<NumInputs>2</NumInputs><NumOutputs>2</NumOutputs></ProcessCodeDescription>\n</ProcessXML>\n')


def bundle(parent, name, resources):
    for (rtype, rid), text in resources.items():
        folder = os.path.join(parent, name + ".bundle", "Contents", "Resources", rtype)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, rid), "w") as f:
            f.write(text)


def good(name, subtype):
    return {("InfoXML", "1000"): INFO, ("Affiliations", "1"): "kppi", ("ProcessXML", "1000"): PROCESS_1000,
            ("ProcessXML", "1001"): process_1001(name, subtype)}


def main():
    host = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        plugins = os.path.join(tmp, "My Plugins")
        bundle(plugins, "Echo", good("Echo", "echo"))
        bundle(os.path.join(plugins, "More"), "Reverb", good("Reverb", "rvrb"))
        broken = good("Bad", "badd")
        broken[("InfoXML", "1000")] = "<PluginInfo><Versions>"  # not well-formed
        bundle(plugins, "Broken", broken)
        other = good("Other", "othr")
        other[("Affiliations", "1")] = "zzzz"  # an affiliation the shell does not scan for
        bundle(os.path.join(plugins, "More"), "Foreign", other)
        os.makedirs(os.path.join(plugins, "Empty.bundle"))

        root = os.path.join(tmp, "root")
        env = dict(os.environ, KORVEL_SYSTEM_ROOT=root)
        runs = []
        for _ in range(2):  # a fresh root, then the same root again (the cache is used)
            p = subprocess.run([host, "scan", "--folder", plugins], env=env, capture_output=True, text=True,
                               timeout=300)
            runs.append(p)
        failures = []
        for i, p in enumerate(runs):
            out = p.stdout
            lines = out.splitlines()
            def expect(cond, what):
                if not cond:
                    failures.append(f"run {i + 1}: {what}\n--- output ---\n{out}\n--- errors ---\n{p.stderr}")
            expect(p.returncode == 0, f"exit code {p.returncode}")
            expect(("Setting up the shell's system root" in out) == (i == 0), "root set up on the first run only")
            expect(os.path.isfile(os.path.join(root, "drive_c/ProgramData/Korvel Audio/Modules/"
                                               "InnerProcessDictionary_x64.dll")), "dictionary modules copied")
            win = "Z:" + plugins.replace("/", "\\")
            expect(f"Scanning {win} ..." in lines, "the line before the scan")
            expect(any(re.fullmatch(r"Scanned again in \d+\.\d ms", l) for l in lines), "elapsed time")
            expect("Scan result: 0" in lines, "scan result")
            expect(f"Scanned folder: {win}" in lines, "scanned folder text")
            expect("Plug-in version: 15.2.0.0" in lines, "version text")
            expect(any(re.fullmatch(r"Shell path: Z:\\.*\\Tandrel-KPAPI_2\.bundle", l) for l in lines), "shell path")
            expect("Components: 2" in lines, "two components")
            rows = [l.split() for l in lines if l.startswith("  ") and len(l.split()) == 6]
            expect(["Echo", "Korvel", "KVex", "echo", "kppi", "Echo.bundle"] in rows, "Echo row")
            expect(["Reverb", "Korvel", "KVex", "rvrb", "kppi", "Reverb.bundle"] in rows, "Reverb row")
            start = lines.index("Not accepted: 3") if "Not accepted: 3" in lines else -1
            expect(start >= 0, "three bundles not accepted")
            if start >= 0:
                expect(sorted(l.strip() for l in lines[start + 1:start + 4]) ==
                       ["Broken.bundle", "Empty.bundle", "More/Foreign.bundle"], "the bundles not accepted")
        # A folder that does not exist is refused before the shell is loaded.
        p = subprocess.run([host, "scan", "--folder", os.path.join(tmp, "missing")], env=env, capture_output=True,
                           text=True, timeout=60)
        if p.returncode != 2 or "no folder to scan" not in p.stderr:
            failures.append(f"missing folder: {p.returncode} {p.stderr}")
        # Without --folder: the example bundles NativeDemo and Api3Demo, both accepted.
        p = subprocess.run([host, "scan"], env=env, capture_output=True, text=True, timeout=300)
        lines = p.stdout.splitlines()
        rows = [re.split(r"\s{2,}", l.strip()) for l in lines if l.startswith("  ")]
        for want in (["NativeDemo", "Korvel Examples", "KVex", "KVnd", "kppi", "NativeDemo.bundle"],
                     ["Api3Demo", "Korvel Examples", "KVex", "KVa3", "kppi", "Api3Demo.bundle"]):
            if want not in rows:
                failures.append(f"example bundles: no row {want}\n{p.stdout}\n{p.stderr}")
        for want in ("Scan result: 0", "Components: 2", "Not accepted: 0", "Plug-in version: 1.0.0.1"):
            if want not in lines:
                failures.append(f"example bundles: no line {want!r}\n{p.stdout}\n{p.stderr}")
        if p.returncode != 0:
            failures.append(f"example bundles: exit code {p.returncode}")
        if failures:
            print("\n".join(failures))
            return 1
        print(runs[1].stdout)
        print(p.stdout)
        return 0


if __name__ == "__main__":
    sys.exit(main())
