<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Tavrel</name>
    <message>
        <source>inout.debit</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>inout.credit</source>
        <translation>Einnahme</translation>
    </message>
    <message>
        <source>inout.document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>overlay.loading</source>
        <translation>Wird geladen…</translation>
    </message>
    <message>
        <source>overlay.loading.sync</source>
        <translation>Wird synchronisiert…</translation>
    </message>
    <message>
        <source>overlay.loading.database</source>
        <translation>Datenbank wird geöffnet…</translation>
    </message>
    <message>
        <source>overlay.loading.modules</source>
        <translation>Module werden gestartet…</translation>
    </message>
    <message>
        <source>overlay.loading.transactions</source>
        <translation>%1 Transaktionen übernommen</translation>
    </message>
    <message>
        <source>unlock.title</source>
        <translation>Bibliothek gesperrt</translation>
    </message>
    <message>
        <source>unlock.message</source>
        <translation>Diese Bibliothek ist verschlüsselt. Geben Sie ihr Passwort ein, um sie zu öffnen.</translation>
    </message>
    <message>
        <source>unlock.password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>unlock.capsLockOn</source>
        <translation>Feststelltaste ist aktiv</translation>
    </message>
    <message>
        <source>unlock.cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>unlock.submit</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>unlock.wrongPassword</source>
        <translation>Falsches Passwort. Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>icloud.download.title</source>
        <translation>Bibliothek wird geladen</translation>
    </message>
    <message>
        <source>icloud.download.message</source>
        <translation>Die Dateien der Bibliothek werden aus dem Cloud-Speicher geladen.</translation>
    </message>
    <message>
        <source>icloud.download.scanning</source>
        <translation>Dateien werden gesucht…</translation>
    </message>
    <message>
        <source>icloud.download.progress</source>
        <translation>%1 von %2 Dateien geladen</translation>
    </message>
    <message>
        <source>icloud.download.cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Sichern...</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Öffnen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Ablage</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Betrag</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Anhang</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Informationen</translation>
    </message>
    <message>
        <source>Show Inspector</source>
        <translation>Informationen einblenden</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>Tax rate</source>
        <translation>Steuersatz</translation>
    </message>
    <message>
        <source>Exchange rate</source>
        <translation>Wechselkurs</translation>
    </message>
    <message>
        <source>Starred</source>
        <translation>Markiert</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Kommentar</translation>
    </message>
    <message>
        <source>label.identifier</source>
        <translation>Über die Kennung angezeigt</translation>
    </message>
</context>
<context>
    <name>KVUndoManager</name>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
</context>
<context>
    <name>KVTransformers</name>
    <message>
        <source>today</source>
        <translation>heute</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>gestern</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>morgen</translation>
    </message>
    <message>
        <source>This is not a valid IBAN.</source>
        <translation>Dies ist keine gültige IBAN.</translation>
    </message>
    <message>
        <source>The IBAN could not be checked.</source>
        <translation>Die IBAN konnte nicht geprüft werden.</translation>
    </message>
    <message>
        <source>This date has no such day or month.</source>
        <translation>Diesen Tag oder Monat gibt es nicht.</translation>
    </message>
</context>
<context>
    <name>tavrel::uikit::KVIBANTextField</name>
    <message>
        <source>IBAN</source>
        <translation>IBAN</translation>
    </message>
</context>
<context>
    <name>tavrel::uikit::KVIBANComboBox</name>
    <message>
        <source>IBAN</source>
        <translation>IBAN</translation>
    </message>
</context>
<context>
    <name>tavrel::uikit::KVTableView</name>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
</context>
<context>
    <name>tavrel::uikit::AppDocTypeSegmentedControl</name>
    <message>
        <source>Kind of document</source>
        <translation>Art des Dokuments</translation>
    </message>
</context>
</TS>
