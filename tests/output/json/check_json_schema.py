#!/usr/bin/env python3
"""Validates tolvane-cli --json against data/tolvane-analysis.schema.json.

    check_json_schema.py CLI SCHEMA CORPUS_DIR EXAMPLES_SRC EXAMPLES_BUILT [EDGE_DIR [PROJECT_DIR]]

Every image of the corpus is analysed without a device and with the one its
line in listing_digests.txt names; every example image as gpasm assembled it
for the tests, without a device and with the part its source names; the edge
files without a device; and the image of each reader's project in
PROJECT_DIR (IMAGE.hex.tolvane, over the image of that name in the corpus or
the examples) with it, without a device and with the image's. Each document
must be one JSON value the schema accepts. A missing jsonschema module is a failure (scripts/setup installs
python3-jsonschema).
"""
import json
import pathlib
import re
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (scripts/setup installs it)", file=sys.stderr)
    sys.exit(1)

HEADERS = pathlib.Path("/usr/share/gputils/header")


def corpus_devices(corpus):
    """Device by image file name from listing_digests.txt ('-': none)."""
    devices = {}
    for line in (corpus / "listing_digests.txt").read_text().splitlines():
        fields = line.split()
        if len(fields) >= 2 and not line.startswith("#"):
            devices[fields[0]] = None if fields[1] == "-" else fields[1]
    return devices


def example_device(source):
    m = re.search(r"^\s*(?:list\s+p\s*=\s*|processor\s+)(?:p)?(18\w+)", source.read_text(), re.I | re.M)
    return m.group(1).upper() if m else None


def runs(corpus, examples_src, examples_built, edge, projects):
    """(image, device, project) to analyse."""
    devices = corpus_devices(corpus)
    for hex_file in sorted(corpus.glob("*.hex")):
        yield hex_file, None, None
        if devices.get(hex_file.name):
            yield hex_file, devices[hex_file.name], None
    for source in sorted(examples_src.glob("*.asm")):
        hex_file = examples_built / (source.stem + ".hex")
        if not hex_file.is_file():
            raise SystemExit(f"{hex_file}: the example's image was not built")
        yield hex_file, None, None
        if example_device(source):
            yield hex_file, example_device(source), None
    if edge:
        for hex_file in sorted(edge.glob("*.hex")):
            yield hex_file, None, None
    if projects:
        for project in sorted(projects.glob("*.hex.tolvane")):
            name = project.name[: -len(".tolvane")]
            source = examples_src / (pathlib.Path(name).stem + ".asm")
            if (corpus / name).is_file():
                hex_file, device = corpus / name, devices.get(name)
            elif source.is_file():
                hex_file, device = examples_built / name, example_device(source)
            else:
                raise SystemExit(f"{project}: no image {name} in the corpus or the examples")
            yield hex_file, None, project
            if device:
                yield hex_file, device, project


def hex_mismatches(node, path="", found=None):
    """Every KEY_hex member that does not give the number KEY holds."""
    found = [] if found is None else found
    if isinstance(node, dict):
        for key, value in node.items():
            if key.endswith("_hex") and int(value, 16) != node.get(key[: -len("_hex")]):
                found.append(f"{path}/{key} = {value} beside {node.get(key[: -len('_hex')])}")
            hex_mismatches(value, f"{path}/{key}", found)
    elif isinstance(node, list):
        for i, value in enumerate(node):
            hex_mismatches(value, f"{path}/{i}", found)
    return found


def main(argv):
    if len(argv) not in (6, 7, 8):
        print(__doc__, file=sys.stderr)
        return 2
    cli = argv[1]
    schema = json.loads(pathlib.Path(argv[2]).read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    dirs = [pathlib.Path(a) for a in argv[3:6]] + [pathlib.Path(a) if a else None for a in (argv[6:8] + [None, None])[:2]]

    failures = 0
    checked = 0
    for hex_file, device, project in runs(*dirs):
        if device and not (HEADERS / f"p{device.lower()}.inc").is_file():
            print(f"FAIL {hex_file.name}: gputils has no include file for {device} (scripts/setup installs gputils)")
            failures += 1
            continue
        args = [cli, str(hex_file), "--json"] + (["--device", device] if device else [])
        args += ["--project", str(project)] if project else ["--no-project"]
        what = f"{hex_file.name}" + (f" --device {device}" if device else "") + (f" --project {project.name}" if project else "")
        result = subprocess.run(args, capture_output=True)
        if result.returncode != 0:
            print(f"FAIL {what}: status {result.returncode}: {result.stderr.decode(errors='replace')}")
            failures += 1
            continue
        try:
            doc = json.loads(result.stdout)
        except ValueError as e:
            print(f"FAIL {what}: not JSON: {e}")
            failures += 1
            continue
        errors = sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))
        for e in errors[:5]:
            print(f"FAIL {what}: at {'/'.join(str(p) for p in e.absolute_path)}: {e.message}")
        if errors:
            failures += 1
            continue
        mismatches = hex_mismatches(doc)
        for m in mismatches[:5]:
            print(f"FAIL {what}: {m}")
        if mismatches:
            failures += 1
            continue
        checked += 1
        print(f"ok   {what}: {len(doc['instructions'])} instructions, {len(doc['labels'])} labels, "
              f"{len(doc['registers'])} registers, {len(doc['comments'])} comments")
    if checked == 0 and failures == 0:
        print("FAIL: no images found")
        return 1
    print(f"{checked} documents valid, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
