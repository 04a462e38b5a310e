#!/usr/bin/env bash
# Plants store writes in a small tree of its own and checks that scripts/check-store-writes
# refuses each with its file and line, and passes the same tree without them.
set -euo pipefail
check="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app/database" "$work/app/screens/area" "$work/app/features/feature" "$work/app/catalog_edits"
cat > "$work/app/database/coin_store.h" <<'H'
class CoinStore {
public:
    explicit CoinStore(SqlExecutor &db);
    void saveCoin(int id);
    int coinCount();
};
H
cat > "$work/app/database/database_helper.h" <<'H'
class DatabaseHelper {
public:
    CoinStore coins();
};
H
# The edit layer may write stores; reads are fine anywhere.
printf 'void edit(SqlExecutor &db) { CoinStore(db).saveCoin(1); }\n' > "$work/app/catalog_edits/coin_edits.cpp"
printf '#include "database/coin_store.h"\nint shown() { return CoinStore(db).coinCount(); }\n' > "$work/app/screens/area/reads.cpp"
"$check" "$work" > /dev/null

failures=0
expect_refused() {
  local file="$1" line="$2" body="$3"
  printf '%b' "$body" > "$work/$file"
  if out=$("$check" "$work" 2>&1); then
    echo "not refused: $file"; failures=$((failures + 1))
  elif ! grep -q "^$file:$line:" <<<"$out"; then
    echo "refused without $file:$line: $out"; failures=$((failures + 1))
  fi
  rm -f "$work/$file"
}
expect_refused app/screens/area/page.cpp 3 '#include "database/coin_store.h"\nvoid page()\n{ CoinStore(DatabaseHelper::instance()).saveCoin(2); }\n'
expect_refused app/screens/area/state.cpp 2 'void state()\n{ DatabaseHelper::instance().coins().saveCoin(3); }\n'
expect_refused app/features/feature/feature.cpp 3 'void feature(SqlExecutor &db) {\n    CoinStore store(db);\n    store.saveCoin(4);\n}\n'
"$check" "$work" > /dev/null
exit "$failures"
