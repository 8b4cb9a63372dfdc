#!/usr/bin/env bash
# The PDF layer over a folder of PDFs nobody here wrote, each file in a child
# process of its own with a time-out, beside MuPDF's own tool. Not part of CI:
# run it by hand on a corpus (Debian's documentation PDFs, damaged copies).
#
#   scripts/pdf-corpus.sh run FOLDER [--probe PATH] [--timeout SECONDS] [--jobs N] [--out FILE]
#   scripts/pdf-corpus.sh damage FOLDER DEST [--seed N]
#
# run: opens every *.pdf under FOLDER, renders and reads page 1, writes the
#      document and opens the written bytes again, moves pages about
#      (bench/pdfcorpus), and prints a table: crashes, hangs, files refused
#      where mutool opens them, page counts against mutool, write failures,
#      pages out of place after edits, page 1's text against
#      `mutool draw -F txt`, written files that read or look otherwise than
#      the opened one, and files that grow past their source by more than a
#      tenth when written or when every page moves into a new document. The
#      rows per file go to --out (TSV).
# damage: makes two damaged copies of every PDF under FOLDER in DEST, one
#      cut short and one with flipped bytes, the same for the same --seed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

die() { echo "pdf-corpus: $*" >&2; exit 2; }

# --- damage ----------------------------------------------------------------

flip_bytes() { # file count
    local file="$1" count="$2" size offset byte
    size=$(stat -c %s "$file")
    ((size > 0)) || return 0
    for ((i = 0; i < count; i++)); do
        offset=$(((RANDOM * 32768 + RANDOM) % size))
        byte=$(((RANDOM % 255) + 1))
        # XOR with a non-zero value: the byte always changes.
        local old
        old=$(od -An -tu1 -j "$offset" -N1 "$file" | tr -d ' ')
        printf "$(printf '\\%03o' $(((old ^ byte) & 255)))" |
            dd of="$file" bs=1 seek="$offset" count=1 conv=notrunc status=none
    done
}

damage() {
    local src="$1" dest="$2" seed=1
    shift 2
    while (($#)); do
        case "$1" in
        --seed) seed="$2"; shift 2 ;;
        *) die "unknown option $1" ;;
        esac
    done
    [[ -d "$src" ]] || die "no folder $src"
    mkdir -p "$dest"
    RANDOM=$seed
    local n=0 name size cut
    while IFS= read -r -d '' file; do
        n=$((n + 1))
        name="$(printf '%05d' "$n")-$(basename "$file" .pdf)"
        size=$(stat -c %s "$file")
        # Cut anywhere from 5 to 95 per cent of the file.
        cut=$((size * (5 + RANDOM % 91) / 100))
        head -c "$cut" "$file" >"$dest/$name.cut.pdf"
        cp "$file" "$dest/$name.flip.pdf"
        chmod u+w "$dest/$name.flip.pdf"
        flip_bytes "$dest/$name.flip.pdf" $((1 + RANDOM % 40))
    done < <(find "$src" -type f -name '*.pdf' -print0 | sort -z)
    echo "pdf-corpus: $((2 * n)) damaged copies of $n files in $dest (seed $seed)"
}

# --- run -------------------------------------------------------------------

# One file: its row of tab-separated fields.
probe_one() {
    local file="$1" probe="$2" limit="$3" work
    work="$(mktemp -d)"
    local mupages="-" muopen="no" mublank="no" status out rc
    # mutool opens a file when it finds at least one page in it.
    mupages=$(timeout -k 5 "$limit" mutool info "$file" 2>/dev/null | sed -n 's/^Pages: *//p' || true)
    [[ -n "$mupages" ]] || mupages="-"
    if [[ "$mupages" =~ ^[0-9]+$ ]] && ((mupages > 0)); then
        muopen="yes"
        # mutool reports damage in its exit status yet still gives the text.
        timeout -k 5 "$limit" mutool draw -q -F txt -o "$work/ref.txt" "$file" 1 >/dev/null 2>"$work/muerr" || true
        [[ -s "$work/ref.txt" ]] || rm -f "$work/ref.txt"
        # Page 1 stands for a tree entry mutool cannot read: it draws it blank.
        if grep -q "non-page object in page tree\|cannot find page\|cannot load page" "$work/muerr"; then
            mublank="yes"
        fi
    fi
    rc=0
    if [[ -f "$work/ref.txt" ]]; then
        timeout -k 5 "$limit" "$probe" "$file" "$work/ref.txt" >"$work/out" 2>"$work/err" || rc=$?
    else
        timeout -k 5 "$limit" "$probe" "$file" >"$work/out" 2>"$work/err" || rc=$?
    fi
    out="$(tail -n 1 "$work/out" 2>/dev/null || true)"
    if ((rc == 124 || rc == 137)); then
        status="hang"
    elif ((rc != 0)) || [[ "$out" != open=* ]]; then
        status="crash:$rc"
    else
        status="done"
    fi
    rm -rf "$work"
    get() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$out"; }
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$file" "$status" \
        "$muopen" "$mupages" "$(get open)" "$(get pages)" "$(get unreadable)" "$(get render)" "$(get write)" \
        "$(get reopen)" "$(get reopen_pages)" "$(get same_text)" "$(get text)" "$mublank" "$(get edits)" \
        "$(get bytes)" "$(get written)" "$(get moved)" "$(get same_look)" "$(get same_all)" \
        "$(get moved_same)" "$(get alone_same)"
}
export -f probe_one

summary() { # rows.tsv
    awk -F'\t' '
    function show(label, value) { printf "| %-52s | %8s |\n", label, value }
    {
        files++
        if ($2 == "hang") { hangs++; hanglist = hanglist "\n  hang: " $1; next }
        if ($2 ~ /^crash/) { crashes++; crashlist = crashlist "\n  crash: " $1; next }
        ours = ($5 == "ok"); mu = ($3 == "yes")
        if (ours) opened++
        if (mu) muopened++
        if (!ours && mu) {
            refusedmu++
            if ($5 == "refused:nopage" && $14 == "yes") blank++
            else refusedlist = refusedlist "\n  refused, mutool opens: " $1
        }
        if (!ours && !mu) refusedboth++
        if (ours && !mu) onlyours++
        if (ours && mu) {
            if ($6 == $4) samepages++
            else { diffpages++; pagelist = pagelist "\n  pages " $6 " (" $7 " unreadable) vs mutool " $4 ": " $1 }
        }
        if (ours && $8 != "ok") renderfail++
        if (ours && $9 != "ok") { writefail++; writelist = writelist "\n  write failed: " $1 }
        if (ours && $9 == "ok" && $10 != "ok") { reopenfail++; writelist = writelist "\n  reopen failed: " $1 }
        if (ours && $10 == "ok" && $11 != $6) { reopenpages++; writelist = writelist "\n  reopened with " $11 " of " $6 " pages: " $1 }
        if (ours && $10 == "ok" && $12 != "yes") reopentext++
        if (ours && $10 == "ok" && ($19 != "yes" || $20 != "yes")) {
            readsother++
            otherlist = otherlist "\n  reads or looks otherwise after a write (look " $19 ", all text " $20 "): " $1
        }
        # Page 1 moved into a new document, or copied out alone, and written.
        if (ours && (($21 != "" && $21 != "yes") || ($22 != "" && $22 != "yes"))) {
            movedother++
            movedlist = movedlist "\n  page 1 reads or looks otherwise after a move (" $21 ") or copy (" $22 "): " $1
        }
        # Growth against the source size, beyond a tenth.
        if (ours && $17 ~ /^[0-9]+$/ && $16 > 0) {
            sized++
            r = $17 / $16; if (r > maxwrite) maxwrite = r
            if (r > 1.1) { grewwrite++; growlist = growlist "\n  rewrite " $17 " of " $16 " bytes: " $1 }
        }
        if (ours && $18 ~ /^[0-9]+$/ && $16 > 0) {
            movedn++
            r = $18 / $16; if (r > maxmove) maxmove = r
            if (r > 1.1) { grewmove++; growlist = growlist "\n  page move " $18 " of " $16 " bytes: " $1 }
        }
        if ($15 != "") edited++
        if ($15 == "fail") { editfail++; editlist = editlist "\n  edit failed: " $1 }
        if ($15 == "wrong") { editwrong++; editlist = editlist "\n  wrong page after edits: " $1 }
        if (ours && $13 != "") {
            compared++
            if ($13 + 0 >= 0.99) same++
            else if ($13 + 0 >= 0.9) near++
            else { differs++; textlist = textlist "\n  text " $13 ": " $1 }
        }
    }
    END {
        print "| what                                                 |    files |"
        print "|------------------------------------------------------|---------:|"
        show("PDFs", files + 0)
        show("crashes", crashes + 0)
        show("hangs", hangs + 0)
        show("opened", opened + 0)
        show("opened by mutool", muopened + 0)
        show("refused where mutool opens", refusedmu + 0)
        show("  no readable page; mutool draws page 1 blank", blank + 0)
        show("refused by both", refusedboth + 0)
        show("opened where mutool refuses", onlyours + 0)
        show("page count as mutool", samepages + 0)
        show("page count unlike mutool", diffpages + 0)
        show("page 1 not rendered", renderfail + 0)
        show("write failures (of those opened)", writefail + 0)
        show("written file does not reopen", reopenfail + 0)
        show("reopened with another page count", reopenpages + 0)
        show("reopened with other page-1 text", reopentext + 0)
        show("written file reads or looks otherwise", readsother + 0)
        show("page 1 reads or looks otherwise moved or copied", movedother + 0)
        show("rewrites measured", sized + 0)
        show("  grew past the source by more than a tenth", grewwrite + 0)
        show("  largest rewrite / source", sprintf("%.3f", maxwrite))
        show("moves of every page into a new document", movedn + 0)
        show("  grew past the source by more than a tenth", grewmove + 0)
        show("  largest result / source", sprintf("%.3f", maxmove))
        show("page edits tried (exchange, move out and back)", edited + 0)
        show("  edit failures", editfail + 0)
        show("  wrong page after edits", editwrong + 0)
        show("page-1 text compared with mutool draw -F txt", compared + 0)
        show("  same words in order (>= 99%)", same + 0)
        show("  close (90 to 99%)", near + 0)
        show("  differs (< 90%)", differs + 0)
        printf "%s%s%s%s%s%s%s%s%s%s\n", crashlist, hanglist, refusedlist, pagelist, writelist, otherlist, movedlist, growlist, editlist, textlist
    }' "$1"
}

case "${1:-}" in
run)
    shift
    folder="${1:?folder}"
    shift
    probe="$here/build/test/bench/pdfcorpus/pdf_corpus_probe" limit=60 jobs=4 out=""
    while (($#)); do
        case "$1" in
        --probe) probe="$2"; shift 2 ;;
        --timeout) limit="$2"; shift 2 ;;
        --jobs) jobs="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        *) die "unknown option $1" ;;
        esac
    done
    [[ -d "$folder" ]] || die "no folder $folder"
    [[ -x "$probe" ]] || die "no probe at $probe (build the target pdf_corpus_probe)"
    command -v mutool >/dev/null || die "mutool is needed for the comparison"
    [[ -n "$out" ]] || out="$(mktemp --suffix=.tsv)"
    export PDF_PROBE="$probe" PDF_LIMIT="$limit"
    # A sanitizer build reports memory faults as crashes; leaks are no crash.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
    find "$folder" -type f -name '*.pdf' -print0 | sort -z |
        xargs -0 -P "$jobs" -I{} bash -c 'probe_one "$1" "$PDF_PROBE" "$PDF_LIMIT"' _ {} >"$out"
    echo "rows: $out"
    summary "$out"
    ;;
damage)
    shift
    damage "$@"
    ;;
*)
    sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
