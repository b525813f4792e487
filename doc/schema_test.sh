#!/usr/bin/env bash
# Every subcommand's --json document against doc/q47.schema.json, from the
# board and read back from a file, on q47-sim's stepped clock (the load of
# the machine changes nothing). Needs python3 with jsonschema
# (python3-jsonschema in Debian).
# Usage: schema_test.sh SCHEMA Q47-SIM
set -uo pipefail
schema=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export Q47_SIM_CLOCK=stepped
status=0
run() {  # NAME ARGS...: the document of `q47-sim ARGS --json` into NAME.json
  local name=$1
  shift
  "$program" "$@" --json >"$name.json" 2>"$name.err"
  echo "$?" >"$name.status"
}
run capture capture -n 200 -c 3 -e 12 -o r.csv -l 'sigma<=0.01'
run capture-from capture --from r.csv
run capture-stopped capture -n 5 -b 544  # no board: no document
run noise noise --averagings 1,4 -n 256 -c 3 -e 12 -l 'sigma<=0.01'
run noise-from noise --from r.csv
run allan allan -r 1000 -n 600 -c 3 -e 13
run scan scan -i 0/0-3 -n 32
run linearity linearity -n 20000
run sine sine -c 3 -e 14 -n 4000
python3 - "$schema" "$dir" <<'PY' || status=1
import json, pathlib, sys
from jsonschema import Draft7Validator
schema = json.load(open(sys.argv[1]))
Draft7Validator.check_schema(schema)
validator = Draft7Validator(schema)
bad = 0
for path in sorted(pathlib.Path(sys.argv[2]).glob("*.json")):
    name = path.stem
    code = int(path.with_suffix(".status").read_text())
    text = path.read_text()
    if name == "capture-stopped":
        if code != 3 or text:
            print(f"FAIL: {name}: status {code}, document {text!r}")
            bad += 1
        continue
    try:
        doc = json.loads(text)
    except ValueError as error:
        print(f"FAIL: {name}: status {code}, no JSON ({error}); stderr: {path.with_suffix('.err').read_text()}")
        bad += 1
        continue
    for error in validator.iter_errors(doc):
        print(f"FAIL: {name}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
        bad += 1
    if doc.get("status") != code:
        print(f"FAIL: {name}: the document says status {doc.get('status')}, the run ended with {code}")
        bad += 1
    if doc.get("subcommand") != name.split("-")[0]:
        print(f"FAIL: {name}: subcommand {doc.get('subcommand')}")
        bad += 1
sys.exit(1 if bad else 0)
PY
exit "$status"
