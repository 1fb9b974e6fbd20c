#!/usr/bin/python3
"""The sample-rate conversion and level analysis report: quality figures and throughput
beside libsamplerate, soxr and libebur128, as Markdown tables, and a plot of the
converters' frequency responses.

Usage: bench/dsp_report.py [BUILD_DIR] [PLOT.png]
  BUILD_DIR  the release build folder (default build), holding bench/dsp_quality and
             bench/dsp_bench
  PLOT.png   where the frequency-response plot goes (default bench/dsp_response.png)
"""
import json
import os
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def run_json_lines(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.strip()]


def quality_tables(rows):
    conv = [r for r in rows if r["kind"] == "converter"]
    for ins, outs in ((44100, 48000), (48000, 44100)):
        print(f"\n{ins} Hz to {outs} Hz, one second of a 0.5 amplitude sine (SNR after a least-squares fit of "
              "amplitude and phase; gain of the fitted sine):\n")
        hf = int(0.45 * min(ins, outs))
        head = f"| converter | SNR 1 kHz | SNR 10 kHz | SNR {hf} Hz | gain {hf} Hz | ripple 20 Hz-{int(0.4 * min(ins, outs))} Hz |"
        if outs < ins:
            head += " alias of a tone at {} Hz |".format(next(r["alias_tone"] for r in conv if r["in"] == ins))
        head += " DC gain | frames out | latency |"
        print(head)
        print("|" + "---|" + "---:|" * (head.count("|") - 2))
        for r in conv:
            if r["in"] != ins:
                continue
            line = (f"| {r['name']} | {r['snr_1000']:.1f} dB | {r['snr_10000']:.1f} dB | {r[f'snr_{hf}']:.1f} dB | "
                    f"{r[f'gain_{hf}']:.2f} dB | {r['ripple_db']:.4f} dB |")
            if outs < ins:
                line += f" {r['alias_db']:.1f} dB |"
            line += f" {r['dc_gain']:.6f} | {r['frames']} | {r['latency']:.0f} |"
            print(line)

    print("\nLevel analysis against libebur128 (10 s of a steady 997 Hz sine on two equal channels at 48 kHz; "
          "the engine's level correction C beside the integrated loudness L, which for this signal "
          "should satisfy C + L = -18 dB):\n")
    print("| amplitude | sample peak, libebur128 | sample peak, engine | L (LUFS) | C (dB) | C + L + 18 |")
    print("|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        if r["kind"] == "level":
            print(f"| {r['amplitude']} | {r['ebur128_peak']:.9f} | {r['engine_peak']:.9f} | {r['ebur128_lufs']:.3f} | "
                  f"{r['correction']:.3f} | {r['correction'] + r['ebur128_lufs'] + 18:+.3f} |")
    print("\nEnvelope time constants (a step rises to 1 - 1/e and falls to 1/e; designed 3 ms and 1.7 s):\n")
    print("| sample rate | attack | release |")
    print("|---:|---:|---:|")
    for r in rows:
        if r["kind"] == "envelope":
            print(f"| {r['fs']} Hz | {r['attack_ms']:.3f} ms | {r['release_s']:.4f} s |")


def plot(rows, path):
    fig, ax = plt.subplots(2, 1, figsize=(9, 8))
    for r in rows:
        if r["kind"] != "response":
            continue
        f = [p[0] for p in r["points"]]
        db = [p[1] for p in r["points"]]
        style = "-" if r["name"].startswith("ours") else "--"
        ax[0].plot(f, db, style, label=r["name"])
        ax[1].plot(f, db, style, label=r["name"])
    title = "48000 Hz to 44100 Hz: output level of a sine (above 22050 Hz: what folds back)"
    ax[0].set_title(title, fontsize=10)
    ax[0].set_ylim(-180, 5)
    ax[1].set_ylim(-1, 0.2)
    ax[1].set_xlim(0, 24000)
    ax[1].set_title("passband detail", fontsize=10)
    for a in ax:
        a.axvline(22050, color="grey", linewidth=0.5)
        a.set_xlabel("input frequency (Hz)")
        a.set_ylabel("dB")
        a.grid(True, linewidth=0.3)
    ax[0].legend(fontsize=8, loc="lower left")
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def throughput_table(build):
    out = subprocess.run([os.path.join(build, "bench", "dsp_bench"), "--benchmark_format=json",
                          "--benchmark_min_time=0.5", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    med = {b["run_name"]: b["items_per_second"] for b in data["benchmarks"] if b.get("aggregate_name") == "median"}
    print("\nThroughput, million input frames per second (median of 5), streamed in blocks of 512 frames:\n")
    names = [("ours, quality 1", "BM_KCOnTheFlySRC_Q1"), ("ours, engine (integer ratio, quality 3, 16-bit out)",
             "BM_KCOnTheFlySRCInt_Q3_Int16"), ("libsamplerate SINC_FASTEST", "BM_libsamplerate_SincFastest"),
             ("libsamplerate SINC_MEDIUM", "BM_libsamplerate_SincMedium"),
             ("libsamplerate SINC_BEST", "BM_libsamplerate_SincBest"), ("soxr HQ", "BM_soxr_HQ"),
             ("soxr VHQ", "BM_soxr_VHQ")]
    cases = ["44100/48000/1", "48000/44100/1", "44100/48000/2", "48000/44100/2"]
    print("| converter | 44.1k to 48k mono | 48k to 44.1k mono | 44.1k to 48k stereo | 48k to 44.1k stereo |")
    print("|---|---:|---:|---:|---:|")
    for label, name in names:
        cells = [f"{med.get(f'{name}/{c}', 0) / 1e6:.1f}" for c in cases]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print("\nLevel analysis, million stereo frames per second (median of 5):\n")
    print("| path | Mframes/s | against libebur128's sample peak |")
    print("|---|---:|---:|")
    ref = med["BM_libebur128_SamplePeak"]
    for label, name in [("libebur128 sample peak", "BM_libebur128_SamplePeak"),
                        ("engine capture with its sample peak", "BM_CLevelCaptureEngine_CaptureToInt16"),
                        ("analyser envelope (one step per frame)", "BM_CLevelAnalyzer_Envelope"),
                        ("whole engine, 48 kHz capture", "BM_CLevelCaptureEngine_Process/48000"),
                        ("whole engine, 44.1 kHz capture", "BM_CLevelCaptureEngine_Process/44100")]:
        print(f"| {label} | {med[name] / 1e6:.0f} | {med[name] / ref:.2f} |")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    png = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "dsp_response.png")
    rows = run_json_lines([os.path.join(build, "bench", "dsp_quality")])
    quality_tables(rows)
    plot(rows, png)
    throughput_table(build)
    print(f"\nPlot: {png}")


if __name__ == "__main__":
    main()
