#!/usr/bin/env bash
# The wiring stays composed in one place: the services are built in main and
# handed down at construction, the open library is reached through the layer
# that owns it, and only windows turn the core's facts into view commands.
# Fails naming each line that brings one of the removed mechanisms back.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

status=0
# forbid <pattern> <what it was> <grep path arguments...>
forbid() {
    local pattern=$1 what=$2
    shift 2
    local hits
    hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "$@" 2>/dev/null)
    if [[ -n "$hits" ]]; then
        echo "$what:"
        echo "$hits"
        status=1
    fi
}

# Global setters that were replaced by services handed down at construction.
forbid '\bqzSetLibraryOpener\b' "library opener set globally (hand a QzLibraryOpener to the create commands)" src tests
forbid '\bqzSetPdfTextExtractor\b' "PDF text set globally (LibraryEnvironment::pdfText from AppServices)" src tests
forbid '\bsetDocumentExtractor\b|\binstallDocumentExtractor\b' \
    "PDF reading of the feature script set globally (ImportModules::documentExtractor, handed to parseFeaturesForImport)" src tests
forbid '\bsetMainViewFactory\b' \
    "main view factory set globally (hand it to KVTavrelWindowController::create)" src tests
forbid '\bqzSetURLOpener\b' "link opener set globally (AppServices::urlOpener, handed to what offers links)" src tests bench
forbid '\bqzSetModifierKeySource\b|\bqzIs(Shift|Command|Option)KeyPressed\b' \
    "modifier keys read globally (AppServices::modifierKeys, handed to the delegate and the import modules)" src tests bench
forbid '\bqzSetExportTemplateRenderer\b' \
    "export names set globally (AppServices::exportNames, handed to each library's LibraryEnvironment)" src tests bench
forbid '\bsetWebContentRenderer\b|\binstallWebContentRenderer\b|\bhasWebContentRenderer\b' \
    "web renderer set globally (AppServices::webContent, handed to each library's import modules)" src tests bench
forbid '\bqzSetAssetUrlParser\b' "asset URLs parsed globally (the AssetUrlReader each record store's workspace is made with)" src tests bench
forbid '\bqzSetPromisedFileNameProvider\b|\bqzRegisterStorageWithRecordModel\b' \
    "promised file names set globally (LibraryAssets::promisedFileName of the record's library)" src tests bench
forbid '\bsetDropReader\b|\binstallLibraryWindowDrops\b' \
    "window drops set globally (KVTavrelWindowController::create takes the shell's drop reader)" src tests bench
forbid 'ExchangeRateUpdater::(setShared|shared)\b' \
    "exchange-rate refresher set globally (LibraryContext::exchangeRateUpdater of the record's library)" src tests bench
forbid '\bqzSetAlertPresenter\b|\bqzAlertPresenter\(\)' \
    "alert presenter set globally (AppServices::alerts, handed down as LibraryEnvironment::alerts and to each window asking)" \
    src tests bench
forbid '\bkitServices\(|\binstallKitServices\b' \
    "kit services set globally (a uikit::KitServices handed to the transformer, field, screen or window using it)" \
    src tests bench
# Current-library globals below the library layer.
forbid 'LibraryContext::(setCurrentLibrary|clearCurrentLibrary|currentLibrary)\b' \
    "current library of the record model (use LibraryContext::of the record's context)" src tests
forbid 'QzLibraryAssets::(setCurrent|current)\(' \
    "current library of the storage (name the QzLibraryAssets to read from)" src tests
# The library document (library/kvtavrellibrary.h) is included only by the
# library layer, which makes the session, and the application, which opens
# libraries and builds the shell's menus on the current one. Every other
# library and window works on the library's session (library/librarysession.h).
hits=$([[ -d src ]] && grep -rnE --include='*.cpp' --include='*.h' \
    '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^">]*/)?kvtavrellibrary\.h[">]' src 2>/dev/null \
    | grep -vE '^src/(library|app)/' | sort)
if [[ -n "$hits" ]]; then
    echo "the library document included outside the library layer and the application (take the library's session):"
    echo "$hits"
    status=1
fi
# The search text is the window's list state.
forbid 'KVTavrelLibrary::searchStringChanged|\b(m_library|lib|library|library\(\))(->|\.)(set)?[sS]earchString\(' \
    "search text on the library document (the window's DocumentListState)" src tests
# View commands posted by a core library: only the windows (ui targets) select.
# (foundation only names them.)
for core in src/*/; do
    case "$core" in src/foundation/) continue ;; esac
    forbid '\bqz_shouldSelect(TreeNode|DocumentByUID)\b' \
        "selection posted by the core library ${core%/} (announce a fact as a signal)" \
        --exclude-dir=ui "$core"
done

# View commands (qz_should…) posted by a headless library, by constant or by
# literal: the core announces facts (a LibraryChanges on qz_didUpdateRecords,
# signals) and each window decides what to draw from them. A headless library
# may observe a command; qz_shouldSaveDocument asks the open libraries to
# save and is no view command.
headless_sources() {
    [[ -d src ]] || return 0
    find src -type f \( -name '*.cpp' -o -name '*.h' \) -not -path '*/ui/*' \
        -not -path 'src/foundation/notificationnames.h' | sort
}
view_command_posts() {
    local file
    while IFS= read -r file; do
        perl -0777 -ne '
            my $text = $_;
            while ($text =~ /\b(?:post|notify)\s*\(([^;]*?)\b(qz_should\w+)/sg) {
                next if $2 eq "qz_shouldSaveDocument";
                my $line = 1 + (substr($text, 0, $-[2]) =~ tr/\n//);
                print "$ARGV:$line: posts $2\n";
            }
            while ($text =~ /"(qz_should\w+)"/g) {
                next if $1 eq "qz_shouldSaveDocument";
                my $line = 1 + (substr($text, 0, $-[1]) =~ tr/\n//);
                print "$ARGV:$line: names \"$1\"\n";
            }' "$file"
    done < <(headless_sources)
}
hits=$(view_command_posts | sort -u)
if [[ -n "$hits" ]]; then
    echo "view command posted by a headless library (announce the fact; the window decides what to draw):"
    echo "$hits"
    status=1
fi
# Hooks held in statics, outside tests: the service is handed down at
# construction instead.
forbid '\bstatic\s+((inline|const|thread_local)\s+)*std::function\b' \
    "static std::function outside tests (hand the service to what uses it at construction)" src bench
forbid '\bstatic\b[^;{(]*\bset[A-Za-z0-9_]*Hook\s*\(' \
    "static hook setter outside tests (hand the service to what uses it at construction)" src bench

if [[ $status -eq 0 ]]; then
    echo "Wiring check: no removed setter, current-library global, core view command, static hook or library document outside its layer found"
fi
exit $status
