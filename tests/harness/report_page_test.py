#!/usr/bin/env python3
"""The HTML report of a real run, with every algorithm, of a comparison and of
an experiment (a grid of two parameters):
the page is well-formed (read with an XML parser), holds its parts, and a
real browser engine (headless Chromium, when installed) loads it whole and
draws it. Usage: report_page_test.py VELMARK_CLI [CHROMIUM]"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def run(cli, *args):
    out = subprocess.run([cli, *args], capture_output=True, text=True, timeout=900)
    if out.returncode != 0:
        sys.exit(f"velmark-cli {' '.join(args)} exited with {out.returncode}:\n{out.stderr}")
    return out.stdout


def check_page(path, algorithms, runs, failures):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("<!DOCTYPE html>"):
        failures.append(f"{path}: no doctype")
    root = ET.fromstring(text[text.index("<html"):])  # well-formed, or this raises
    if "<script" in text or "src=" in text or "href=" in text:
        failures.append(f"{path}: the page loads or runs something")
    body = root.find("body")
    titles = [h.text for h in body.iter("h2")]
    if titles[:3] != ["Settings, machine and build", "Results", "Charts"]:
        failures.append(f"{path}: sections {titles}")
    tables = body.findall("table")
    rows = tables[1].find("tbody").findall("tr")
    if len(rows) != algorithms:
        failures.append(f"{path}: {len(rows)} result rows for {algorithms} algorithms")
    if len(tables[0].find("thead").find("tr")) != runs + 1:
        failures.append(f"{path}: the context table should have a column per run")
    svgs = list(body.iter(SVG + "svg"))
    if len(svgs) != 6:
        failures.append(f"{path}: {len(svgs)} charts, expected 3 on two scales")
    for svg in svgs[:2]:  # the speed chart: one bar per algorithm and run
        bars = len(svg.findall(SVG + "rect")) - (runs if runs > 1 else 0)  # the legend's swatches
        names = [t.text for t in svg.findall(SVG + "text") if t.get("class") == "name"]
        if len(names) != algorithms or bars > algorithms * runs:
            failures.append(f"{path}: speed chart with {len(names)} names and {bars} bars")
    if body.find(".//input[@id='log-scale']") is None:
        failures.append(f"{path}: no log-scale switch")
    return text


def check_experiment_page(path, failures):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    root = ET.fromstring(text[text.index("<html"):])  # well-formed, or this raises
    if "<script" in text or "src=" in text or "href=" in text:
        failures.append(f"{path}: the page loads or runs something")
    titles = [t.text for t in root.iter(SVG + "title")]
    if "winner map" not in titles:
        failures.append(f"{path}: no winner map for a grid")
    for words in ("key-num", "alphabet", "Init"):
        if words not in text:
            failures.append(f"{path}: nothing says {words}")


def check_in_browser(chromium, path, failures):
    with tempfile.TemporaryDirectory(prefix="velmark-chromium-") as profile:
        base = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", f"--user-data-dir={profile}"]
        dom = subprocess.run(base + ["--dump-dom", "file://" + path], capture_output=True, text=True, timeout=180)
        shot = os.path.join(profile, "page.png")
        subprocess.run(base + ["--hide-scrollbars", "--window-size=1000,3000", f"--screenshot={shot}",
                               "file://" + path], capture_output=True, timeout=180)
        size = os.path.getsize(shot) if os.path.exists(shot) else 0
    # The browser's own view of the page: every chart and bar survived parsing.
    with open(path, encoding="utf-8") as f:
        source = f.read()
    for part in ("<svg", "<circle", "<rect", "<tr>"):
        if dom.stdout.count(part) != source.count(part):
            failures.append(f"browser: {dom.stdout.count(part)} {part} in the DOM, {source.count(part)} in the page")
    if size < 20000:
        failures.append(f"browser: a screenshot of {size} bytes, the page was not drawn")


def main():
    cli = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    failures = []
    with tempfile.TemporaryDirectory(prefix="velmark-report-") as root:
        every = ",".join(str(i) for i in range(22))
        run(cli, "--root", root, "--algs", every, "--key-num", "20", "--data-len", "1", "--performance",
            "--loops", "2", "--json", f"{root}/a.json", "--report", f"{root}/a.html")
        check_page(f"{root}/a.html", 22, 1, failures)
        run(cli, "--root", root, "--algs", "AC,BOM,WM", "--key-num", "20", "--data-len", "1", "--performance",
            "--loops", "3", "--json", f"{root}/b.json")
        table = run(cli, "--compare", f"{root}/a.json", f"{root}/b.json", "--report", f"{root}/cmp.html")
        if "[2]/[1]" not in table or len(table.splitlines()) != 2 + 1 + 22:
            failures.append("compare: the table on standard output:\n" + table)
        check_page(f"{root}/cmp.html", 22, 2, failures)
        # An experiment: a 2 x 2 grid, its page with a chart per parameter,
        # the Init growth and the winner map.
        run(cli, "--root", root, "--algs", "AC,BOM", "--data-len", "1", "--performance", "--loops", "2",
            "--sweep", "key-num=10,20", "--sweep", "alphabet=4,256", "--experiment-json", f"{root}/exp.json",
            "--report", f"{root}/exp.html")
        check_experiment_page(f"{root}/exp.html", failures)
        if chromium:
            check_in_browser(chromium, f"{root}/a.html", failures)
            check_in_browser(chromium, f"{root}/cmp.html", failures)
            check_in_browser(chromium, f"{root}/exp.html", failures)
    if failures:
        sys.exit("\n".join(failures))
    print("report pages well-formed" + (" and drawn by Chromium" if chromium else " (no Chromium: not drawn)"))


if __name__ == "__main__":
    main()
