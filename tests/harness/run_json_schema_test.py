#!/usr/bin/env python3
"""The JSON result files of velmark-cli validate against the schema in the
repository (with python3-jsonschema), and the schema refuses files that lack
what it promises. Usage: run_json_schema_test.py VELMARK_CLI SCHEMA"""
import copy
import json
import subprocess
import sys
import tempfile

import jsonschema


def run(cli, root, *args):
    out = subprocess.run([cli, "--root", root, *args], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit(f"velmark-cli {' '.join(args)} exited with {out.returncode}:\n{out.stderr}")


def main():
    cli, schema_path = sys.argv[1], sys.argv[2]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)

    with tempfile.TemporaryDirectory(prefix="velmark-schema-") as root:
        docs = []
        run(cli, root, "--algs", "BOM,BF", "--key-num", "20", "--data-len", "1", "--performance", "--loops", "2",
            "--warmup", "1", "--cpu", "0", "--json", f"{root}/perf.json")
        with open(f"{root}/keys.txt", "wb") as f:
            f.write(b"0\t2\the\n1\t3\tshe\n")
        with open(f"{root}/data.txt", "wb") as f:
            f.write(b"ushers")
        run(cli, root, "--algs", "AC", "--key-file", f"{root}/keys.txt", "--data-file", f"{root}/data.txt",
            "--cold", "--json", f"{root}/correct.json")
        # A key of one byte: GMSM refuses the set, BF runs.
        with open(f"{root}/short.txt", "wb") as f:
            f.write(b"0\t1\th\n1\t3\tshe\n")
        run(cli, root, "--algs", "GMSM,BF", "--key-file", f"{root}/short.txt", "--data-file", f"{root}/data.txt",
            "--json", f"{root}/refused.json")
        for name in ("perf.json", "correct.json", "refused.json"):
            with open(f"{root}/{name}", encoding="utf-8") as f:
                docs.append((name, json.load(f)))

    failures = []
    for name, doc in docs:
        errors = sorted(validator.iter_errors(doc), key=str)
        failures += [f"{name}: {e.message} at {list(e.absolute_path)}" for e in errors]
    perf = docs[0][1]
    if len(perf["results"]) != 2 or len(perf["results"][0]["scan_ns"]) != 2:
        failures.append("perf.json: expected two results of two passes each")
    for r in perf["results"]:
        v = r["verification"]
        if v["status"] != "ok" or len(v["passes"]) != 2:
            failures.append(f"perf.json: {r['algorithm']} not verified ok over two passes: {v}")

    # Pinned with --cpu 0, and said so; a run not pinned says null.
    if perf["settings"].get("cpu") != 0 or docs[1][1]["settings"].get("cpu", 0) is not None:
        failures.append(f"settings.cpu: 0 and null expected, got {perf['settings'].get('cpu')} and "
                        f"{docs[1][1]['settings'].get('cpu', 0)}")

    if perf["settings"].get("cold") is not False or docs[1][1]["settings"].get("cold") is not True:
        failures.append("settings.cold: false without --cold and true with it expected")

    refused = docs[2][1]["results"]
    if [r["state"] for r in refused] != ["refused: needs keys of at least 2 bytes; key 0 has 1", ""]:
        failures.append(f"refused.json: GMSM refused and BF run expected, got {[r['state'] for r in refused]}")

    # Each of these breaks a promise of the schema and must be refused.
    breaks = {
        "no machine": lambda d: d.pop("machine"),
        "rank as text": lambda d: d["results"][0].update(rank="1"),
        "short commit": lambda d: d["velmark"].update(commit="abc123"),
        "bad sha256": lambda d: d["workload"]["data_file"].update(sha256="xyz"),
        "unknown test type": lambda d: d["settings"].update(test="quick"),
        "results not a list": lambda d: d.update(results={}),
        "measured memory as text": lambda d: d["results"][0].update(measured_mb="unknown"),
        "a result without scan_ns": lambda d: d["results"][1].pop("scan_ns"),
        "a result without verification": lambda d: d["results"][0].pop("verification"),
        "unknown verification status": lambda d: d["results"][0]["verification"].update(status="maybe"),
        "a refusal without its reason": lambda d: d["results"][0].update(state="refused: "),
    }
    for what, mutate in breaks.items():
        doc = copy.deepcopy(perf)
        mutate(doc)
        if validator.is_valid(doc):
            failures.append(f"the schema accepts a file with {what}")

    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(docs)} files valid, {len(breaks)} broken ones refused")


if __name__ == "__main__":
    main()
