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
# The library document in a window that works on the library's session
# (library/librarysession.h); the search text is the window's list state.
forbid '#include "library/kvtavrellibrary\.h"' "the library document in a window that takes its session" \
    src/import/ui src/inspector/ui/inspectormodule.cpp src/documents/ui/documentsmodule.cpp src/export/ui/exportmodule.cpp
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

if [[ $status -eq 0 ]]; then
    echo "Wiring check: no removed setter, current-library global or core view command found"
fi
exit $status
