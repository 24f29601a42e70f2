#!/usr/bin/env bash
# Sets up, builds, writes a demo Quorvel Pro 5.6 installation in build/demo
# and runs the whole update on it without windows, from the folder that holds
# the update package as the program is run; then summarises what changed.
# DEMO_DOCS sets the documents per sales and purchases table.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
bin="$PWD/build/bin"
demo="$PWD/build/demo"
start=$(date +%s%N)

rm -rf "$demo"
"$bin/make-demo-install" "$demo" --docs "${DEMO_DOCS:-500}"
echo
echo "== update of $demo/install"
(cd "$demo" && "$bin/duzired-batch" install)

# ---- summary, read back with the tools (orqtool, covetool, unzip)
shopt -s nullglob
field() { grep -o "\"$1\": *[^,}]*" | head -1 | cut -d: -f2- | tr -d ' "'; }
sql() { "$bin/orqtool" sql "$1" --password "$2" -c "$3" | tail -n +2; }
echo
echo "== summary"
for db in "$demo"/install/Ex_Data/DBEX_20*.FDB "$demo/install/Common/WrkData.FDB"; do
  info=$("$bin/orqtool" info "$db" --password wexplorin)
  "$bin/orqtool" check "$db" --password wexplorin >/dev/null
  printf '%s: page size %s, %s pages per extent, %s connections, check ok\n' "${db#$demo/install/}" \
    "$(field pageSize <<<"$info")" "$(field pagesPerExtent <<<"$info")" "$(field maxConnections <<<"$info")"
  printf '  stamp (App_Type App_Ver App_Build DB_Ver): %s\n' \
    "$(sql "$db" wexplorin 'SELECT App_Type, App_Ver, App_Build, DB_Ver FROM Config' | tr '\t' ' ')"
  [[ "$db" == */WrkData.FDB ]] && { echo "  (the totals are recomputed in the year databases only)"; continue; }
  for side in Ventes Achats; do
    key=ID_Vente; [ "$side" = Achats ] && key=ID_Achat
    total=$(sql "$db" wexplorin "SELECT $key FROM $side" | wc -l)
    done_=$(sql "$db" wexplorin "SELECT $key FROM $side WHERE HT IS NOT NULL" | wc -l)
    printf '  %s: %s documents recomputed, %s of them with totals (the others keep no row through the joins)\n' \
      "$side" "$total" "$done_"
  done
done
ssn="$demo/install/ssn.prm"
info=$("$bin/orqtool" info "$ssn" --password dunoq)
"$bin/orqtool" check "$ssn" --password dunoq >/dev/null
printf 'ssn.prm: page size %s, %s pages per extent, %s connections, check ok; version %s, %s regions, %s parameters\n' \
  "$(field pageSize <<<"$info")" "$(field pagesPerExtent <<<"$info")" "$(field maxConnections <<<"$info")" \
  "$(sql "$ssn" dunoq 'SELECT ssn_ver FROM ssn_properties')" \
  "$(sql "$ssn" dunoq 'SELECT ID FROM Region' | wc -l)" "$(sql "$ssn" dunoq 'SELECT ID_Prm FROM Params' | wc -l)"
store=$("$bin/covetool" dump "$demo/install/scg.fnc" --password qerix)
printf 'scg.fnc: %s %s %s %s, released %s, %s\n' "$(field Product_Name <<<"$store")" \
  "$(field Product_Type <<<"$store")" "$(field Version <<<"$store")" "$(grep -o '"Build": "[^"]*' <<<"$store" | cut -d'"' -f4)" \
  "$(field Release <<<"$store")" "$(field Copyright <<<"$store")"
echo "backup: $(cd "$demo/install" && ls Quorvel.bak.EXE)"
echo "files extracted from swfnbfp.fip:"
unzip -Z1 "$demo/swfnbfp.fip" | grep -v '/$' | sed 's/^/  /'
ms=$(( ($(date +%s%N) - start) / 1000000 ))
printf 'time taken: %d.%d s (demo written and updated; the build not counted)\n' $((ms / 1000)) $((ms % 1000 / 100))
