#!/usr/bin/env python3
"""Holds the JSON document's versions to their schema files.

    check_schema_versions.py CLI DATA_DIR DIGESTS HEX

data/tolvane-analysis.vN.schema.json is the schema of version N. The highest N
is the version tolvane-cli writes now: its file says so ($id and the version's
const), and the document the CLI writes of HEX carries that version. Every
older schema file stays as it was released: its SHA-256 is in DIGESTS
("vN DIGEST" a line), so a consumer written for it keeps its contract.
"""
import hashlib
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


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    cli, data, digests_file, hex_file = argv[1], pathlib.Path(argv[2]), pathlib.Path(argv[3]), argv[4]
    files = {}
    for path in data.glob("tolvane-analysis.v*.schema.json"):
        m = re.fullmatch(r"tolvane-analysis\.v(\d+)\.schema\.json", path.name)
        if m:
            files[int(m.group(1))] = path
    if not files:
        print(f"FAIL: no tolvane-analysis.vN.schema.json in {data}")
        return 1
    digests = {}
    for line in digests_file.read_text().splitlines():
        fields = line.split()
        if len(fields) == 2 and not line.startswith("#"):
            digests[int(fields[0].lstrip("v"))] = fields[1]
    failures = 0
    current = max(files)
    for version, path in sorted(files.items()):
        schema = json.loads(path.read_text())
        jsonschema.Draft202012Validator.check_schema(schema)
        # Version 1 was released before the file names carried the version.
        if version >= 2 and f".v{version}." not in schema.get("$id", ""):
            print(f"FAIL {path.name}: its $id does not carry v{version}")
            failures += 1
        if schema["properties"]["version"].get("const") != version:
            print(f"FAIL {path.name}: its version is not {version}")
            failures += 1
        if version == current:
            continue
        digest = hashlib.sha256(path.read_bytes()).hexdigest()
        if digests.get(version) != digest:
            print(f"FAIL {path.name}: changed after its release (SHA-256 {digest}, kept {digests.get(version)})")
            failures += 1
    doc = json.loads(subprocess.run([cli, hex_file, "--json", "--no-project"], capture_output=True, check=True).stdout)
    if doc.get("version") != current:
        print(f"FAIL: tolvane-cli writes version {doc.get('version')}, the newest schema is v{current}")
        failures += 1
    else:
        jsonschema.Draft202012Validator(json.loads(files[current].read_text())).validate(doc)
    print(f"{len(files)} schema versions, the newest v{current}; {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
