<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Tavrel</name>
    <message>
        <source>%@ (will be set on confirm)</source>
        <translation>Wird beim Bestätigen vergeben: %@</translation>
    </message>
    <message>
        <source>New Entry</source>
        <translation>Neuer Eintrag</translation>
    </message>
    <message>
        <source>Print for Duplex…</source>
        <translation>Für beidseitigen Druck drucken…</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>No history to show.</source>
        <translation>Kein Verlauf vorhanden.</translation>
    </message>
    <message>
        <source>Copy ID</source>
        <translation>ID kopieren</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Teilen</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Show as PDF in File Manager</source>
        <translation>Als PDF im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Copy as PDF</source>
        <translation>Als PDF kopieren</translation>
    </message>
    <message>
        <source>Merge one document into “%1”?</source>
        <translation>Ein Dokument in „%1“ zusammenführen?</translation>
    </message>
    <message>
        <source>Income</source>
        <translation>Einnahme</translation>
    </message>
    <message>
        <source>Expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Plain Document</source>
        <translation>Einfaches Dokument</translation>
    </message>
    <message>
        <source>Paid on the Document Date</source>
        <translation>Am Belegdatum bezahlt</translation>
    </message>
    <message>
        <source>Paid Today</source>
        <translation>Heute bezahlt</translation>
    </message>
    <message>
        <source>Open Original File</source>
        <translation>Originaldatei öffnen</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Kontakt</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Schlagwort</translation>
    </message>
    <message>
        <source>Features</source>
        <translation>Merkmale</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 Tage</translation>
    </message>
    <message>
        <source>90 days</source>
        <translation>90 Tage</translation>
    </message>
    <message>
        <source>12 months</source>
        <translation>12 Monate</translation>
    </message>
    <message>
        <source>filter.documents</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>filter.tavrel</source>
        <translation>Belege</translation>
    </message>
    <message>
        <source>filter.credit</source>
        <translation>Einnahmen</translation>
    </message>
    <message>
        <source>filter.debit</source>
        <translation>Ausgaben</translation>
    </message>
    <message>
        <source>Not Starred</source>
        <translation>Ohne Stern</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Bezahlt</translation>
    </message>
    <message>
        <source>Not Paid/filter</source>
        <translation>Nicht bezahlt</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Not Confirmed</source>
        <translation>Nicht bestätigt</translation>
    </message>
    <message>
        <source>list.tooltipDuplicate</source>
        <translation>Möglicherweise ein Duplikat eines Dokuments der Bibliothek</translation>
    </message>
    <message>
        <source>%d</source>
        <translation>%d T</translation>
    </message>
    <message>
        <source>Amount in %@</source>
        <translation>Betrag in %@</translation>
    </message>
    <message>
        <source>Tax in %@</source>
        <translation>Steuer in %@</translation>
    </message>
    <message>
        <source>Net in %@</source>
        <translation>Netto in %@</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Belegnummer</translation>
    </message>
    <message numerus="yes">
        <source>%n documents</source>
        <translation>
            <numerusform>%n Dokument</numerusform>
            <numerusform>%n Dokumente</numerusform>
        </translation>
    </message>
    <message>
        <source>No Document</source>
        <translation>Kein Dokument</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Open Original Source</source>
        <translation>Ursprüngliche Quelle öffnen</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Confirm and Mark Paid</source>
        <translation>Bestätigen und als bezahlt markieren</translation>
    </message>
    <message>
        <source>Unconfirm</source>
        <translation>Bestätigung aufheben</translation>
    </message>
    <message>
        <source>Star</source>
        <translation>Stern</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Merge Documents…</source>
        <translation>Dokumente zusammenführen…</translation>
    </message>
    <message>
        <source>Print…</source>
        <translation>Drucken…</translation>
    </message>
    <message>
        <source>Export as PDF…</source>
        <translation>Als PDF exportieren…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Report…</source>
        <translation>Bericht…</translation>
    </message>
    <message>
        <source>Save SEPA File</source>
        <translation>SEPA-Datei sichern</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>In den Papierkorb</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>Zurücklegen</translation>
    </message>
    <message>
        <source>Delete for Good…</source>
        <translation>Endgültig löschen…</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>Sortieren nach</translation>
    </message>
    <message>
        <source>Payment Date</source>
        <translation>Zahlungsdatum</translation>
    </message>
    <message>
        <source>Last Change</source>
        <translation>Letzte Änderung</translation>
    </message>
    <message>
        <source>Ascending</source>
        <translation>Aufsteigend</translation>
    </message>
    <message>
        <source>Descending</source>
        <translation>Absteigend</translation>
    </message>
    <message>
        <source>Merge %1 documents into “%2”?</source>
        <translation>%1 Dokumente in „%2“ zusammenführen?</translation>
    </message>
    <message>
        <source>Their pages are appended to “%1” and they are archived.</source>
        <translation>Ihre Seiten werden an „%1“ angehängt und sie werden archiviert.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n documents for good?</source>
        <translation>
            <numerusform>%n Dokument endgültig löschen?</numerusform>
            <numerusform>%n Dokumente endgültig löschen?</numerusform>
        </translation>
    </message>
    <message>
        <source>This cannot be undone, on any computer of this library.</source>
        <translation>Das lässt sich auf keinem Computer dieser Bibliothek rückgängig machen.</translation>
    </message>
    <message numerus="yes">
        <source>%n documents could not be merged and were left as they were.</source>
        <translation>
            <numerusform>%n Dokument konnte nicht zusammengeführt werden und blieb unverändert.</numerusform>
            <numerusform>%n Dokumente konnten nicht zusammengeführt werden und blieben unverändert.</numerusform>
        </translation>
    </message>
    <message>
        <source>None of the documents has a readable PDF: nothing was merged.</source>
        <translation>Keines der Dokumente hat ein lesbares PDF: nichts wurde zusammengeführt.</translation>
    </message>
    <message>
        <source>The PDF of the document to merge into cannot be read: nothing was merged.</source>
        <translation>Das PDF des Zieldokuments ist nicht lesbar: nichts wurde zusammengeführt.</translation>
    </message>
    <message>
        <source>The merged PDF could not be stored: nothing was merged.</source>
        <translation>Das zusammengeführte PDF konnte nicht gespeichert werden: nichts wurde zusammengeführt.</translation>
    </message>
    <message>
        <source>The document to merge into is gone: nothing was merged.</source>
        <translation>Das Zieldokument gibt es nicht mehr: nichts wurde zusammengeführt.</translation>
    </message>
    <message>
        <source>Open this address in the browser?</source>
        <translation>Diese Adresse im Browser öffnen?</translation>
    </message>
    <message>
        <source>This source address is not opened.</source>
        <translation>Diese Quelladresse wird nicht geöffnet.</translation>
    </message>
    <message>
        <source>The PDF could not be written.</source>
        <translation>Das PDF konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>None of the documents has a readable PDF.</source>
        <translation>Keines der Dokumente hat ein lesbares PDF.</translation>
    </message>
    <message>
        <source>Export as PDF</source>
        <translation>Als PDF exportieren</translation>
    </message>
    <message>
        <source>Nothing to print.</source>
        <translation>Nichts zu drucken.</translation>
    </message>
    <message>
        <source>The documents could not be printed.</source>
        <translation>Die Dokumente konnten nicht gedruckt werden.</translation>
    </message>
    <message>
        <source>No Documents</source>
        <translation>Keine Dokumente</translation>
    </message>
    <message>
        <source>Drop PDF files, pictures or mail messages onto this window, or paste them, to add them to the library.</source>
        <translation>Ziehen Sie PDF-Dateien, Bilder oder E-Mails auf dieses Fenster oder fügen Sie sie ein, um sie der Bibliothek hinzuzufügen.</translation>
    </message>
    <message>
        <source>“%1” could not be imported: it is no longer there.</source>
        <translation>„%1“ konnte nicht importiert werden: Die Datei ist nicht mehr da.</translation>
    </message>
    <message>
        <source>%1 files could not be imported: they are no longer there.</source>
        <translation>%1 Dateien konnten nicht importiert werden: Sie sind nicht mehr da.</translation>
    </message>
    <message>
        <source>How to import documents</source>
        <translation>So importieren Sie Dokumente</translation>
    </message>
    <message>
        <source>Hide Archived</source>
        <translation>Archivierte ausblenden</translation>
    </message>
    <message>
        <source>Import progress</source>
        <translation>Importfortschritt</translation>
    </message>
    <message numerus="yes">
        <source>%n entries failed to import.</source>
        <translation>
            <numerusform>%n Eintrag konnte nicht importiert werden.</numerusform>
            <numerusform>%n Einträge konnten nicht importiert werden.</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipt Imported</source>
        <translation>Beleg importiert</translation>
    </message>
    <message numerus="yes">
        <source>%n receipts imported</source>
        <translation>
            <numerusform>%n Beleg importiert</numerusform>
            <numerusform>%n Belege importiert</numerusform>
        </translation>
    </message>
    <message>
        <source>From tracker: %1</source>
        <translation>Aus beobachtetem Ordner: %1</translation>
    </message>
    <message>
        <source>duplicate.title</source>
        <translation>Dieses Dokument ist bereits in der Bibliothek.</translation>
    </message>
    <message>
        <source>duplicate.message</source>
        <translation>Trotzdem noch einmal importieren?</translation>
    </message>
    <message>
        <source>l.closeButImport</source>
        <translation>Die Bibliothek kann nicht geschlossen werden, solange Dokumente importiert werden. Warten Sie, bis der Import beendet ist.</translation>
    </message>
    <message>
        <source>error.alert.title</source>
        <translation>Ein Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>error.alert.help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>error.alert.contact_support</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>Importing…</source>
        <translation>Wird importiert…</translation>
    </message>
    <message>
        <source>%1 of %2 imported</source>
        <translation>%1 von %2 importiert</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird angehalten…</translation>
    </message>
    <message>
        <source>Stop Import</source>
        <translation>Import stoppen</translation>
    </message>
    <message>
        <source>Sidebar</source>
        <translation>Seitenleiste</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>VAT ID</source>
        <translation>USt-IdNr.</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archivieren</translation>
    </message>
    <message>
        <source>Unarchive</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Gross</source>
        <translation>Brutto</translation>
    </message>
    <message>
        <source>Empty Trash</source>
        <translation>Papierkorb leeren</translation>
    </message>
    <message>
        <source>documenttype.default</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>trash.alertTitle</source>
        <translation>Papierkorb leeren?</translation>
    </message>
    <message>
        <source>trash.alertMessage</source>
        <translation>Die Dokumente im Papierkorb werden endgültig gelöscht, auf jedem Computer, der diese Bibliothek teilt. Das kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Reset List</source>
        <translation>Liste zurücksetzen</translation>
    </message>
    <message>
        <source>Last 24h group</source>
        <translation>Letzte 24 Stunden</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Show by document date</source>
        <translation>Nach Belegdatum zeigen</translation>
    </message>
    <message>
        <source>Show by payment date</source>
        <translation>Nach Zahlungsdatum zeigen</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Quarter</source>
        <translation>Quartal</translation>
    </message>
    <message>
        <source>Trimester</source>
        <translation>Trimester</translation>
    </message>
    <message>
        <source>Semester</source>
        <translation>Halbjahr</translation>
    </message>
    <message>
        <source>New Contact</source>
        <translation>Neuer Kontakt</translation>
    </message>
    <message>
        <source>Archive empty contacts</source>
        <translation>Leere Kontakte archivieren</translation>
    </message>
    <message>
        <source>New Category</source>
        <translation>Neue Kategorie</translation>
    </message>
    <message>
        <source>Archive empty categories</source>
        <translation>Leere Kategorien archivieren</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>Neues Schlagwort</translation>
    </message>
    <message>
        <source>Archive empty tags</source>
        <translation>Leere Schlagwörter archivieren</translation>
    </message>
    <message>
        <source>s.contactDefaultDoctype</source>
        <translation>Vorgabe für neue Dokumente</translation>
    </message>
    <message>
        <source>s.journalPerWeek</source>
        <translation>Woche</translation>
    </message>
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
        <source>Document Date</source>
        <translation>Belegdatum</translation>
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
    <message>
        <source>Welcome to Tavrel</source>
        <translation>Willkommen bei Tavrel</translation>
    </message>
    <message>
        <source>Tavrel keeps your invoices, receipts and statements in a library folder.
Create a new library, try a demo library, or open an existing one.</source>
        <translation>Tavrel bewahrt Ihre Rechnungen, Belege und Kontoauszüge in einem Bibliotheksordner auf.
Legen Sie eine neue Bibliothek an, probieren Sie eine Demo-Bibliothek aus oder öffnen Sie eine vorhandene.</translation>
    </message>
    <message>
        <source>Open Library…</source>
        <translation>Bibliothek öffnen…</translation>
    </message>
    <message>
        <source>Open Library</source>
        <translation>Bibliothek öffnen</translation>
    </message>
    <message>
        <source>About Tavrel</source>
        <translation>Über Tavrel</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Bibliothek</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Symbolleiste</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über Tavrel</translation>
    </message>
    <message>
        <source>A document manager for bookkeeping papers.</source>
        <translation>Eine Dokumentenverwaltung für Buchhaltungsbelege.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open Library…</source>
        <translation>Bibliothek ö&amp;ffnen…</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Sichern</translation>
    </message>
    <message>
        <source>Save a &amp;Copy…</source>
        <translation>&amp;Kopie sichern…</translation>
    </message>
    <message>
        <source>Save a Copy to a Fo&amp;lder…</source>
        <translation>Kopie in einen &amp;Ordner sichern…</translation>
    </message>
    <message>
        <source>Open &amp;Default Library</source>
        <translation>&amp;Standardbibliothek öffnen</translation>
    </message>
    <message>
        <source>New De&amp;mo Library…</source>
        <translation>Neue De&amp;mobibliothek…</translation>
    </message>
    <message>
        <source>&amp;Import…</source>
        <translation>&amp;Importieren…</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Enclosing Folder</source>
        <translation>Übergeordneter Ordner</translation>
    </message>
    <message>
        <source>Import from &amp;Scanner…</source>
        <translation>Vom &amp;Scanner importieren…</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>&amp;Exportieren…</translation>
    </message>
    <message>
        <source>Export with &amp;Options…</source>
        <translation>Mit &amp;Optionen exportieren…</translation>
    </message>
    <message>
        <source>&amp;Report…</source>
        <translation>&amp;Bericht…</translation>
    </message>
    <message>
        <source>Import from Scanner with File &amp;Mode…</source>
        <translation>Vom Scanner über eine &amp;Datei importieren…</translation>
    </message>
    <message>
        <source>File type:</source>
        <translation>Dateityp:</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Speichern in:</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Check for &amp;Updates…</source>
        <translation>Nach &amp;Updates suchen…</translation>
    </message>
    <message>
        <source>Tavrel Help</source>
        <translation>Tavrel-Hilfe</translation>
    </message>
    <message>
        <source>Newsletter</source>
        <translation>Newsletter</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>Tavrel on Short Messages</source>
        <translation>Tavrel bei Kurznachrichten</translation>
    </message>
    <message>
        <source>Tavrel on Mastodon</source>
        <translation>Tavrel auf Mastodon</translation>
    </message>
    <message>
        <source>Tavrel on Facebook</source>
        <translation>Tavrel auf Facebook</translation>
    </message>
    <message>
        <source>Quorbel</source>
        <translation>Quorbel</translation>
    </message>
    <message>
        <source>Flattra</source>
        <translation>Flattra</translation>
    </message>
    <message>
        <source>Check for &amp;Beta Updates…</source>
        <translation>Nach &amp;Beta-Updates suchen…</translation>
    </message>
    <message>
        <source>Report a Bug…</source>
        <translation>Fehler melden…</translation>
    </message>
    <message>
        <source>Request a Feature…</source>
        <translation>Funktion wünschen…</translation>
    </message>
    <message>
        <source>Searching in Tavrel</source>
        <translation>Suchen in Tavrel</translation>
    </message>
    <message>
        <source>&amp;Support…</source>
        <translation>&amp;Support…</translation>
    </message>
    <message>
        <source>Show &amp;Log File</source>
        <translation>&amp;Protokolldatei anzeigen</translation>
    </message>
    <message>
        <source>Crash</source>
        <translation>Absturz</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>&amp;About Tavrel</source>
        <translation>Über &amp;Tavrel</translation>
    </message>
    <message>
        <source>Add Tavrel to your applications menu?</source>
        <translation>Tavrel zum Anwendungsmenü hinzufügen?</translation>
    </message>
    <message>
        <source>Tavrel then opens its libraries and links from the desktop.</source>
        <translation>Tavrel öffnet dann seine Bibliotheken und Links vom Desktop aus.</translation>
    </message>
    <message>
        <source>The desktop entry could not be written to %1.</source>
        <translation>Der Desktop-Eintrag konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>The support attachments are in %1.</source>
        <translation>Die Support-Anhänge liegen in %1.</translation>
    </message>
    <message>
        <source>Look at them and send what you want to share with your message.</source>
        <translation>Sehen Sie sie durch und senden Sie mit Ihrer Nachricht, was Sie teilen möchten.</translation>
    </message>
    <message>
        <source>Your mail program shows a new message with them attached; remove what you do not want to share.</source>
        <translation>Ihr E-Mail-Programm zeigt eine neue Nachricht, an die sie angehängt sind; entfernen Sie, was Sie nicht teilen möchten.</translation>
    </message>
    <message>
        <source>Tavrel Support Request</source>
        <translation>Tavrel-Supportanfrage</translation>
    </message>
    <message>
        <source>Please describe what you were doing when the problem occurred.</source>
        <translation>Bitte beschreiben Sie, was Sie getan haben, als das Problem auftrat.</translation>
    </message>
    <message>
        <source>Tavrel ended unexpectedly last time. May crash reports be sent to help fix this?</source>
        <translation>Tavrel wurde beim letzten Mal unerwartet beendet. Dürfen Absturzberichte gesendet werden, um den Fehler zu beheben?</translation>
    </message>
    <message>
        <source>May a report of this problem be sent?</source>
        <translation>Darf ein Bericht über dieses Problem gesendet werden?</translation>
    </message>
    <message>
        <source>The report holds where the program was, never the values of your documents. You can change whether to ask in the settings.</source>
        <translation>Der Bericht enthält, wo das Programm gerade war, nie die Werte Ihrer Dokumente. Ob gefragt wird, können Sie in den Einstellungen ändern.</translation>
    </message>
    <message>
        <source>OK with comment</source>
        <translation>OK mit Kommentar</translation>
    </message>
    <message>
        <source>Tavrel crashed in the previous run</source>
        <translation>Tavrel ist beim letzten Mal abgestürzt</translation>
    </message>
    <message>
        <source>An error occurred</source>
        <translation>Ein Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>Reports hold where the program was, never the values of your documents. They are kept in %1.</source>
        <translation>Berichte enthalten, wo sich das Programm befand, nie die Werte Ihrer Dokumente. Sie liegen in %1.</translation>
    </message>
    <message>
        <source>Tavrel %1 is available.</source>
        <translation>Tavrel %1 ist verfügbar.</translation>
    </message>
    <message>
        <source>Tavrel cannot look for updates.</source>
        <translation>Tavrel kann nicht nach Updates suchen.</translation>
    </message>
    <message>
        <source>No update feed address (HTTPS) is set.</source>
        <translation>Es ist keine Adresse (HTTPS) für Updates eingestellt.</translation>
    </message>
    <message>
        <source>The update check failed.</source>
        <translation>Die Suche nach Updates ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation>Tavrel ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Tavrel %1 is the newest version available.</source>
        <translation>Tavrel %1 ist die neueste verfügbare Version.</translation>
    </message>
    <message>
        <source>Download it from the Tavrel web site; nothing is installed by itself.</source>
        <translation>Laden Sie es von der Tavrel-Website; nichts wird von selbst installiert.</translation>
    </message>
    <message>
        <source>Import a PDF document of %1 KB handed over by a link?</source>
        <translation>Ein über einen Link übergebenes PDF-Dokument mit %1 KB importieren?</translation>
    </message>
    <message>
        <source>Only import it when you just asked for it yourself.</source>
        <translation>Importieren Sie es nur, wenn Sie es gerade selbst angefordert haben.</translation>
    </message>
    <message>
        <source>Import from Scanner</source>
        <translation>Vom Scanner importieren</translation>
    </message>
    <message>
        <source>Select a scanner from the list.</source>
        <translation>Wählen Sie einen Scanner aus der Liste.</translation>
    </message>
    <message>
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Quelle:</translation>
    </message>
    <message>
        <source>Page size:</source>
        <translation>Seitengröße:</translation>
    </message>
    <message>
        <source>Whole scan area</source>
        <translation>Ganze Scanfläche</translation>
    </message>
    <message>
        <source>%1 (%2 × %3 mm)</source>
        <translation>%1 (%2 × %3 mm)</translation>
    </message>
    <message>
        <source>US Letter</source>
        <translation>US Letter</translation>
    </message>
    <message>
        <source>US Legal</source>
        <translation>US Legal</translation>
    </message>
    <message>
        <source>Business card</source>
        <translation>Visitenkarte</translation>
    </message>
    <message>
        <source>Flatbed</source>
        <translation>Flachbett</translation>
    </message>
    <message>
        <source>Automatic Document Feeder</source>
        <translation>Automatischer Dokumenteneinzug</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scannen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Looking for scanners…</source>
        <translation>Scanner werden gesucht…</translation>
    </message>
    <message>
        <source>No scanners: %1</source>
        <translation>Keine Scanner: %1</translation>
    </message>
    <message>
        <source>No scanners found.</source>
        <translation>Keine Scanner gefunden.</translation>
    </message>
    <message>
        <source>1 scanner found.</source>
        <translation>1 Scanner gefunden.</translation>
    </message>
    <message>
        <source>%1 scanners found.</source>
        <translation>%1 Scanner gefunden.</translation>
    </message>
    <message>
        <source>Scanning…</source>
        <translation>Scannt…</translation>
    </message>
    <message>
        <source>Scan stopped.</source>
        <translation>Scan angehalten.</translation>
    </message>
    <message>
        <source>Scanner error: %1</source>
        <translation>Scannerfehler: %1</translation>
    </message>
    <message>
        <source>1 page scanned.</source>
        <translation>1 Seite gescannt.</translation>
    </message>
    <message>
        <source>%1 pages scanned.</source>
        <translation>%1 Seiten gescannt.</translation>
    </message>
    <message>
        <source>Scanner busy</source>
        <translation>Scanner beschäftigt</translation>
    </message>
    <message>
        <source>Interrupt the current scanner task and close window?</source>
        <translation>Den laufenden Scanvorgang abbrechen und das Fenster schließen?</translation>
    </message>
    <message>
        <source>Add tracked folder</source>
        <translation>Beobachteten Ordner hinzufügen</translation>
    </message>
    <message>
        <source>trackedFolder.question</source>
        <translation>Sollen Dokumente, die später in diesen Ordner gelegt werden, automatisch importiert werden?

%1</translation>
    </message>
    <message>
        <source>Add Tracker</source>
        <translation>Beobachten</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Never ask again</source>
        <translation>Nicht mehr fragen</translation>
    </message>
    <message>
        <source>source.choose</source>
        <translation>Ordner beobachten</translation>
    </message>
    <message>
        <source>source.intro</source>
        <translation>Dateien, die auf diesem Computer in diese Ordner gesichert werden, werden in die Bibliothek importiert.</translation>
    </message>
    <message>
        <source>source.list</source>
        <translation>Beobachtete Ordner</translation>
    </message>
    <message>
        <source>source.add</source>
        <translation>Ordner hinzufügen</translation>
    </message>
    <message>
        <source>source.remove</source>
        <translation>Ordner entfernen</translation>
    </message>
    <message>
        <source>source.help</source>
        <translation>Hilfe zu beobachteten Ordnern</translation>
    </message>
    <message>
        <source>source.delete_after_import</source>
        <translation>Importierte Dateien aus dem Ordner verschieben</translation>
    </message>
    <message>
        <source>library.error.title</source>
        <translation>Die Bibliothek konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>library.error.shouldNotOpen</source>
        <translation>Diese Bibliothek stammt von einer älteren Version von Tavrel und muss vor dem Öffnen umgewandelt werden.</translation>
    </message>
    <message>
        <source>library.error.invalidFormat</source>
        <translation>Dieser Ordner ist keine Tavrel-Bibliothek, oder seine Info-Datei ist beschädigt.</translation>
    </message>
    <message>
        <source>library.error.newerVersionRequired</source>
        <translation>Diese Bibliothek wurde von einer neueren Version von Tavrel gesichert.</translation>
    </message>
    <message>
        <source>library.error.newerVersionRequired.recovery</source>
        <translation>Installieren Sie die neueste Version von Tavrel, um sie zu öffnen.</translation>
    </message>
    <message>
        <source>library.error.internalDatabase</source>
        <translation>Die Datenbank der Bibliothek konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>library.error.internalDatabase.recovery</source>
        <translation>Beenden Sie Tavrel und öffnen Sie die Bibliothek erneut. Wenn das wiederholt geschieht, wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>library.error.internalDatabaseNoRepair</source>
        <translation>Die Datenbank der Bibliothek ist beschädigt und kann nicht repariert werden.</translation>
    </message>
    <message>
        <source>library.error.workspaceNotCreated</source>
        <translation>Die Ordner der Bibliothek auf diesem Computer konnten nicht angelegt werden.</translation>
    </message>
    <message>
        <source>library.error.infoDamaged</source>
        <translation>Die Info-Datei der Bibliothek (info.json) ist beschädigt.</translation>
    </message>
    <message>
        <source>library.error.infoDamaged.recovery</source>
        <translation>Der Ordner der Bibliothek enthält eine Kopie davon mit dem Namen .info.json: Legen Sie eine Kopie dieser Datei an die Stelle von info.json, oder stellen Sie info.json aus einer Sicherung wieder her. Öffnen Sie die Bibliothek dann erneut.</translation>
    </message>
    <message>
        <source>library.error.encryptionRemoved</source>
        <translation>Dieser Computer hat diese Bibliothek mit Passwortschutz geöffnet, aber ihre Info-Datei (info.json) enthält den Passwortschutz nicht mehr. Die Bibliothek wird nicht geöffnet, damit nichts ungeschützt aus ihr gelesen oder in ihr gespeichert wird.</translation>
    </message>
    <message>
        <source>library.error.encryptionRemoved.recovery</source>
        <translation>Stellen Sie info.json aus einer Sicherung wieder her, oder kopieren Sie die Datei von einem anderen Computer, der diese Bibliothek mit ihrem Passwort öffnet. Öffnen Sie die Bibliothek dann erneut.</translation>
    </message>
    <message>
        <source>library.error.fileUnreadable</source>
        <translation>Eine Datei der Bibliothek konnte nicht gelesen oder geschrieben werden.</translation>
    </message>
    <message>
        <source>library.error.fileUnreadable.recovery</source>
        <translation>Prüfen Sie, ob der Ordner der Bibliothek vollständig ist und Sie ihn lesen und ändern dürfen (ein synchronisierter Ordner wird vielleicht noch heruntergeladen), und öffnen Sie die Bibliothek dann erneut.</translation>
    </message>
    <message>
        <source>library.error.saveFailed</source>
        <translation>Die Bibliothek konnte nicht gesichert werden.</translation>
    </message>
    <message>
        <source>library.error.saveCommit</source>
        <translation>Der Wert, der gerade bearbeitet wird, konnte nicht übernommen werden; die Bibliothek wurde nicht gesichert.</translation>
    </message>
    <message>
        <source>library.close.unsaved</source>
        <translation>Die letzten Änderungen an „%1“ konnten nicht gesichert werden.</translation>
    </message>
    <message>
        <source>library.close.unsaved.info</source>
        <translation>Trotzdem schließen und sie verlieren? Abbrechen lässt die Bibliothek offen; schaffen Sie Platz auf dem Datenträger und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>library.close.keptOpen</source>
        <translation>Tavrel bleibt geöffnet: Die letzten Änderungen an „%1“ konnten nicht gesichert werden. Schaffen Sie Platz auf dem Datenträger und beenden Sie dann erneut.</translation>
    </message>
    <message>
        <source>Create Library…</source>
        <translation>Bibliothek anlegen…</translation>
    </message>
    <message>
        <source>Create Demo Library…</source>
        <translation>Demo-Bibliothek anlegen…</translation>
    </message>
    <message>
        <source>“%1” waits to be imported: it goes into the library you create or open here.</source>
        <translation>„%1“ wartet auf den Import: Die Datei kommt in die Bibliothek, die Sie hier anlegen oder öffnen.</translation>
    </message>
    <message>
        <source>%1 files wait to be imported: they go into the library you create or open here.</source>
        <translation>%1 Dateien warten auf den Import: Sie kommen in die Bibliothek, die Sie hier anlegen oder öffnen.</translation>
    </message>
    <message>
        <source>&amp;New Library…</source>
        <translation>&amp;Neue Bibliothek…</translation>
    </message>
    <message>
        <source>New Library &amp;Folder…</source>
        <translation>Neuer Bibliotheks&amp;ordner…</translation>
    </message>
    <message>
        <source>New Library</source>
        <translation>Neue Bibliothek</translation>
    </message>
    <message>
        <source>New library</source>
        <translation>Neue Bibliothek</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Where:</source>
        <translation>Ort:</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Auswählen…</translation>
    </message>
    <message>
        <source>save.copy.title</source>
        <translation>Kopie speichern</translation>
    </message>
    <message>
        <source>save.copy.action</source>
        <translation>Kopie speichern</translation>
    </message>
    <message>
        <source>save.copy.appendix</source>
        <translation>Kopie</translation>
    </message>
    <message>
        <source>Saving a Copy</source>
        <translation>Kopie wird gespeichert</translation>
    </message>
    <message>
        <source>Copying the library to “%1”…</source>
        <translation>Die Bibliothek wird nach „%1“ kopiert…</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Anlegen</translation>
    </message>
    <message>
        <source>Tavrel Library</source>
        <translation>Tavrel-Bibliothek</translation>
    </message>
    <message>
        <source>Tavrel Library Folder</source>
        <translation>Tavrel-Bibliotheksordner</translation>
    </message>
    <message>
        <source>Storage type</source>
        <translation>Speicherart</translation>
    </message>
    <message>
        <source>Library package</source>
        <translation>Bibliothekspaket</translation>
    </message>
    <message>
        <source>Plain folder</source>
        <translation>Einfacher Ordner</translation>
    </message>
    <message>
        <source>Currency</source>
        <translation>Währung</translation>
    </message>
    <message>
        <source>Tax rates</source>
        <translation>Steuersätze</translation>
    </message>
    <message>
        <source>Add rate</source>
        <translation>Satz hinzufügen</translation>
    </message>
    <message>
        <source>Remove rate</source>
        <translation>Satz entfernen</translation>
    </message>
    <message>
        <source>Number of documents</source>
        <translation>Anzahl der Dokumente</translation>
    </message>
    <message>
        <source>Strip history</source>
        <translation>Verlauf weglassen</translation>
    </message>
    <message>
        <source>Leave out the original files</source>
        <translation>Originaldateien weglassen</translation>
    </message>
    <message>
        <source>Repair mode</source>
        <translation>Reparaturmodus</translation>
    </message>
    <message>
        <source>Open the copy afterwards</source>
        <translation>Kopie danach öffnen</translation>
    </message>
    <message>
        <source>Seal with a password</source>
        <translation>Mit Passwort versiegeln</translation>
    </message>
    <message>
        <source>Password (at least 10 characters)</source>
        <translation>Passwort (mindestens 10 Zeichen)</translation>
    </message>
    <message>
        <source>Repeat the password</source>
        <translation>Passwort wiederholen</translation>
    </message>
    <message>
        <source>Weak password</source>
        <translation>Schwaches Passwort</translation>
    </message>
    <message>
        <source>Fair password</source>
        <translation>Mäßiges Passwort</translation>
    </message>
    <message>
        <source>Good password</source>
        <translation>Gutes Passwort</translation>
    </message>
    <message>
        <source>Strong password</source>
        <translation>Starkes Passwort</translation>
    </message>
    <message>
        <source>The passwords do not match.</source>
        <translation>Die Passwörter stimmen nicht überein.</translation>
    </message>
    <message>
        <source>The password must have at least 10 characters.</source>
        <translation>Das Passwort muss mindestens 10 Zeichen haben.</translation>
    </message>
    <message>
        <source>Enter a password to seal the library.</source>
        <translation>Geben Sie ein Passwort ein, um die Bibliothek zu versiegeln.</translation>
    </message>
    <message>
        <source>A library name cannot contain “/”.</source>
        <translation>Der Name einer Bibliothek darf kein „/“ enthalten.</translation>
    </message>
    <message>
        <source>“%1” is not a Tavrel library.</source>
        <translation>„%1“ ist keine Tavrel-Bibliothek.</translation>
    </message>
    <message>
        <source>Choose the folder or package of a library. Papers are added to a library with Import…</source>
        <translation>Wählen Sie den Ordner oder das Paket einer Bibliothek. Belege fügen Sie einer Bibliothek mit „Importieren…“ hinzu.</translation>
    </message>
    <message>
        <source>Enter a name for the library.</source>
        <translation>Geben Sie einen Namen für die Bibliothek ein.</translation>
    </message>
    <message>
        <source>Choose an existing folder for the library.</source>
        <translation>Wählen Sie einen vorhandenen Ordner für die Bibliothek.</translation>
    </message>
    <message>
        <source>Keep your password safe. Without it nobody, not even we, can open the library or recover its documents.</source>
        <translation>Bewahren Sie Ihr Passwort sicher auf. Ohne es kann niemand, auch wir nicht, die Bibliothek öffnen oder ihre Dokumente wiederherstellen.</translation>
    </message>
    <message>
        <source>Learn more</source>
        <translation>Mehr erfahren</translation>
    </message>
    <message>
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation>„%1“ ist bereits vorhanden. Möchten Sie es ersetzen?</translation>
    </message>
    <message>
        <source>The item there is moved to the Trash.</source>
        <translation>Das vorhandene Objekt wird in den Papierkorb verschoben.</translation>
    </message>
    <message>
        <source>“%1” could not be moved to the Trash, so the library was not created.</source>
        <translation>„%1“ konnte nicht in den Papierkorb verschoben werden, daher wurde die Bibliothek nicht angelegt.</translation>
    </message>
    <message>
        <source>The library could not be created at %1: %2</source>
        <translation>Die Bibliothek konnte nicht unter %1 angelegt werden: %2</translation>
    </message>
    <message>
        <source>Migrate old library?</source>
        <translation>Alte Bibliothek übernehmen?</translation>
    </message>
    <message>
        <source>Migrate and choose new location</source>
        <translation>Übernehmen und neuen Ort wählen</translation>
    </message>
    <message>
        <source>Found an old library, do you want to migrate it?</source>
        <translation>Eine Bibliothek im alten Format wurde gefunden. Möchten Sie sie übernehmen?</translation>
    </message>
    <message>
        <source>If you choose to migrate, you will have to choose a new location for the library.</source>
        <translation>Zum Übernehmen wählen Sie einen neuen Ort für die Bibliothek.</translation>
    </message>
    <message>
        <source>Be aware that the process may take some time and UI may freeze for some seconds.</source>
        <translation>Das kann eine Weile dauern; das Programm reagiert währenddessen einige Sekunden lang nicht.</translation>
    </message>
    <message>
        <source>The new library cannot be placed in or around the old one.</source>
        <translation>Die neue Bibliothek kann nicht in der alten oder um sie herum angelegt werden.</translation>
    </message>
    <message>
        <source>The library could not be migrated: %1</source>
        <translation>Die Bibliothek konnte nicht übernommen werden: %1</translation>
    </message>
    <message>
        <source>Stored files that could not be carried:</source>
        <translation>Dateien, die nicht übernommen werden konnten:</translation>
    </message>
    <message>
        <source>Old values without a place in the new library:</source>
        <translation>Alte Werte ohne Platz in der neuen Bibliothek:</translation>
    </message>
    <message>
        <source>… and %1 more lines</source>
        <translation>… und %1 weitere Zeilen</translation>
    </message>
    <message>
        <source>The library was migrated, but not everything had a place in it.</source>
        <translation>Die Bibliothek wurde übernommen, aber nicht alles fand darin Platz.</translation>
    </message>
    <message>
        <source>The library cannot be made where the open library is, inside it or around it. Choose another place.</source>
        <translation>Die Bibliothek kann nicht dort angelegt werden, wo die geöffnete Bibliothek liegt, nicht in ihr und nicht um sie herum. Wählen Sie einen anderen Ort.</translation>
    </message>
    <!-- The sidebar's nodes and questions. -->
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Unconfirmed</source>
        <translation>Unbestätigt</translation>
    </message>
    <message>
        <source>Not Paid</source>
        <translation>Nicht bezahlt</translation>
    </message>
    <message>
        <source>tree.nofile</source>
        <translation>Ohne Datei</translation>
    </message>
    <message>
        <source>Recent Imports</source>
        <translation>Letzte Importe</translation>
    </message>
    <message>
        <source>Trash</source>
        <translation>Papierkorb</translation>
    </message>
    <message>
        <source>Library Settings</source>
        <translation>Bibliothekseinstellungen</translation>
    </message>
    <message>
        <source>Journal</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Journal (paid)</source>
        <translation>Journal (bezahlt)</translation>
    </message>
    <message>
        <source>1st quarter</source>
        <translation>1. Quartal</translation>
    </message>
    <message>
        <source>2nd quarter</source>
        <translation>2. Quartal</translation>
    </message>
    <message>
        <source>3rd quarter</source>
        <translation>3. Quartal</translation>
    </message>
    <message>
        <source>4th quarter</source>
        <translation>4. Quartal</translation>
    </message>
    <message>
        <source>1st trimester</source>
        <translation>1. Tertial</translation>
    </message>
    <message>
        <source>2nd trimester</source>
        <translation>2. Tertial</translation>
    </message>
    <message>
        <source>3rd trimester</source>
        <translation>3. Tertial</translation>
    </message>
    <message>
        <source>1st semester</source>
        <translation>1. Halbjahr</translation>
    </message>
    <message>
        <source>2nd semester</source>
        <translation>2. Halbjahr</translation>
    </message>
    <message>
        <source>no-date</source>
        <translation>Ohne Datum</translation>
    </message>
    <message>
        <source>o.journalWeek</source>
        <translation>KW %@</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Kontakte</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Kategorien</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>no-provider</source>
        <translation>Ohne Kontakt</translation>
    </message>
    <message>
        <source>no-category</source>
        <translation>Ohne Kategorie</translation>
    </message>
    <message>
        <source>no-tags</source>
        <translation>Ohne Tags</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Ohne Titel</translation>
    </message>
    <message>
        <source>dialog.deleteMessage</source>
        <translation>Möchten Sie „%@“ löschen?</translation>
    </message>
    <message>
        <source>Tavrel</source>
        <translation>Tavrel</translation>
    </message>
    <message>
        <source>Version %1 (%2)</source>
        <translation>Version %1 (%2)</translation>
    </message>
    <message>
        <source>Copy the version</source>
        <translation>Version kopieren</translation>
    </message>
    <message>
        <source>about.notice</source>
        <translation>Eine Dokumentenverwaltung für Buchhaltungsbelege.
Für Selbstständige und kleine Unternehmen.</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Datenschutzerklärung</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Nutzungsbedingungen</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>&amp;Library</source>
        <translation>&amp;Bibliothek</translation>
    </message>
    <message>
        <source>&amp;Sync Now</source>
        <translation>Jetzt &amp;synchronisieren</translation>
    </message>
    <message>
        <source>&amp;Rebuild from Sync Files</source>
        <translation>Aus den Sync-Dateien &amp;neu aufbauen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>As &amp;List</source>
        <translation>Als &amp;Liste</translation>
    </message>
    <message>
        <source>As &amp;Table</source>
        <translation>Als &amp;Tabelle</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Widerrufen</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>Wiede&amp;rholen</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>Einzelseite</translation>
    </message>
    <message>
        <source>Single Page Continuous</source>
        <translation>Einzelseite fortlaufend</translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation>Zwei Seiten</translation>
    </message>
    <message>
        <source>Two Pages Continuous</source>
        <translation>Zwei Seiten fortlaufend</translation>
    </message>
    <message>
        <source>Automatically Resize</source>
        <translation>Automatisch anpassen</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Show PDF Controls</source>
        <translation>PDF-Steuerelemente zeigen</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>Umgerechnet</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Steuer</translation>
    </message>
    <message>
        <source>Pay</source>
        <translation>Bezahlen</translation>
    </message>
    <message>
        <source>Confirm and Next</source>
        <translation>Bestätigen und weiter</translation>
    </message>
    <message>
        <source>Confirm and Paid</source>
        <translation>Bestätigen und bezahlt</translation>
    </message>
    <message>
        <source>gobd.finalize</source>
        <translation>Festschreiben</translation>
    </message>
    <message>
        <source>gobd.unlockButton</source>
        <translation>Entsperren</translation>
    </message>
    <message>
        <source>gobd.unlockWarningMessage</source>
        <translation>Dieses Dokument ist revisionssicher festgeschrieben. Durch das Entsperren wird es wieder bearbeitbar; das Entsperren wird mit Datum, diesem Computer und Ihrer Begründung beim Dokument vermerkt.</translation>
    </message>
    <message>
        <source>gobd.unlockReason</source>
        <translation>Grund für das Entsperren</translation>
    </message>
    <message>
        <source>gobd.unlockFailed</source>
        <translation>Das Dokument konnte nicht entsperrt werden.</translation>
    </message>
    <message>
        <source>info.showHistory</source>
        <translation>Verlauf zeigen</translation>
    </message>
    <message>
        <source>info.showInfo</source>
        <translation>Informationen zeigen</translation>
    </message>
    <message>
        <source>typed</source>
        <translation>eingegeben</translation>
    </message>
    <message>
        <source>SEPA</source>
        <translation>SEPA</translation>
    </message>
    <message>
        <source>SEPA QR Code</source>
        <translation>SEPA-QR-Code</translation>
    </message>
    <message>
        <source>SEPA Setup</source>
        <translation>SEPA einrichten</translation>
    </message>
    <message>
        <source>sepa</source>
        <translation>sepa</translation>
    </message>
    <message>
        <source>No banking application is set up for this payment. Choose SEPA to write a transfer file.</source>
        <translation>Für diese Zahlung ist kein Banking-Programm eingerichtet. Wählen Sie SEPA, um eine Überweisungsdatei zu schreiben.</translation>
    </message>
    <message>
        <source>The tax the gross contains at this rate</source>
        <translation>Die im Brutto zu diesem Satz enthaltene Steuer</translation>
    </message>
    <message>
        <source>Export File Name</source>
        <translation>Export-Dateiname</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Exchange Rate</source>
        <translation>Wechselkurs</translation>
    </message>
    <message>
        <source>Exchange Rate Date</source>
        <translation>Datum des Wechselkurses</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Belegart</translation>
    </message>
    <message>
        <source>Tax %@%%</source>
        <translation>Steuer %@%%</translation>
    </message>
    <message>
        <source>export.doctype.document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>export.doctype.credit</source>
        <translation>Einnahme</translation>
    </message>
    <message>
        <source>export.doctype.debit</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>export.fileNameDocuments</source>
        <translation>Belege</translation>
    </message>
    <message>
        <source>export.fileNameOriginals</source>
        <translation>Originale</translation>
    </message>
    <message>
        <source>export.error.xlsWrite</source>
        <translation>Die Excel-Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>export.error.pdfWrite</source>
        <translation>Die PDF-Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Unassigned</source>
        <translation>Nicht zugeordnet</translation>
    </message>
    <message>
        <source> Export</source>
        <translation> Export</translation>
    </message>
    <message>
        <source> Report</source>
        <translation> Bericht</translation>
    </message>
    <message>
        <source>Export Content</source>
        <translation>Exportinhalt</translation>
    </message>
    <message>
        <source>Documents as PDF</source>
        <translation>Belege als PDF</translation>
    </message>
    <message>
        <source>Formatted with recognized values</source>
        <translation>Formatiert mit erkannten Werten</translation>
    </message>
    <message>
        <source>Create Placeholder PDF</source>
        <translation>Platzhalter-PDF erstellen</translation>
    </message>
    <message>
        <source>Single PDF File for each Receipt</source>
        <translation>Eine PDF-Datei pro Beleg</translation>
    </message>
    <message>
        <source>One Combined PDF File</source>
        <translation>Eine kombinierte PDF-Datei</translation>
    </message>
    <message>
        <source>Original Source File</source>
        <translation>Originale Quelldatei</translation>
    </message>
    <message>
        <source>Excel File</source>
        <translation>Excel-Datei</translation>
    </message>
    <message>
        <source>Grouped by Categories</source>
        <translation>Nach Kategorien gruppiert</translation>
    </message>
    <message>
        <source>Show +/- signs</source>
        <translation>Vorzeichen +/- zeigen</translation>
    </message>
    <message>
        <source>CSV File</source>
        <translation>CSV-Datei</translation>
    </message>
    <message>
        <source>JSON File</source>
        <translation>JSON-Datei</translation>
    </message>
    <message>
        <source>DATEV</source>
        <translation>DATEV</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Archive as ZIP File</source>
        <translation>Als ZIP-Archiv</translation>
    </message>
    <message>
        <source>Create Export Folder</source>
        <translation>Exportordner erstellen</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Spalten</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Preparing pages…</source>
        <translation>Seiten werden vorbereitet…</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exportiere…</translation>
    </message>
    <message>
        <source>The export could not be completed</source>
        <translation>Der Export konnte nicht abgeschlossen werden</translation>
    </message>
    <message>
        <source>ISO: %@</source>
        <translation>ISO: %@</translation>
    </message>
    <message>
        <source>Localized: %@</source>
        <translation>Lokalisiert: %@</translation>
    </message>
    <message>
        <source>Year: %@</source>
        <translation>Jahr: %@</translation>
    </message>
    <message>
        <source>Month: %@</source>
        <translation>Monat: %@</translation>
    </message>
    <message>
        <source>Day: %@</source>
        <translation>Tag: %@</translation>
    </message>
    <message>
        <source>Week: %@</source>
        <translation>Woche: %@</translation>
    </message>
    <message>
        <source>Weekday: %@</source>
        <translation>Wochentag: %@</translation>
    </message>
    <message>
        <source>Quarter: %@</source>
        <translation>Quartal: %@</translation>
    </message>
    <message>
        <source>Default: %@</source>
        <translation>Standard: %@</translation>
    </message>
    <message>
        <source>Name: %@</source>
        <translation>Name: %@</translation>
    </message>
    <message>
        <source>Symbol: %@</source>
        <translation>Symbol: %@</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Original (without cents, %@)</source>
        <translation>Original (ohne Cent, %@)</translation>
    </message>
    <message>
        <source>Long: %@</source>
        <translation>Lang: %@</translation>
    </message>
    <message>
        <source>Short: %@</source>
        <translation>Kurz: %@</translation>
    </message>
    <message>
        <source>Show Sum</source>
        <translation>Summe zeigen</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>Attach Documents</source>
        <translation>Belege anhängen</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Drucken…</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>Als PDF sichern…</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Bericht</translation>
    </message>
    <message>
        <source>Page %@</source>
        <translation>Seite %@</translation>
    </message>
    <message>
        <source>not converted</source>
        <translation>nicht umgerechnet</translation>
    </message>
    <message>
        <source>%@ not converted, not in the sums</source>
        <translation>%@ nicht umgerechnet, nicht in den Summen</translation>
    </message>
    <message>
        <source>The report could not be printed</source>
        <translation>Der Bericht konnte nicht gedruckt werden</translation>
    </message>
    <message>
        <source>The printer could not be used.</source>
        <translation>Der Drucker konnte nicht verwendet werden.</translation>
    </message>
    <message>
        <source>The report could not be saved</source>
        <translation>Der Bericht konnte nicht gesichert werden</translation>
    </message>
    <message>
        <source>s.templateTooltip</source>
        <translation>Klicken Sie auf einen Platzhalter, um ihn der bearbeiteten Vorlage anzufügen, oder ziehen Sie ihn an seine Stelle in einer Vorlage. Platzhalter stehen in geschweiften Klammern; alles andere bleibt Text.</translation>
    </message>
    <message>
        <source>Net</source>
        <translation>Netto</translation>
    </message>
    <message>
        <source>Unique ID</source>
        <translation>Eindeutige ID</translation>
    </message>
    <message>
        <source>PDF Top Left</source>
        <translation>PDF oben links</translation>
    </message>
    <message>
        <source>PDF Top Right</source>
        <translation>PDF oben rechts</translation>
    </message>
    <message>
        <source>PDF Bottom Left</source>
        <translation>PDF unten links</translation>
    </message>
    <message>
        <source>PDF Bottom Right</source>
        <translation>PDF unten rechts</translation>
    </message>
    <message>
        <source>Bank Transfer Reason</source>
        <translation>Verwendungszweck</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Zähler</translation>
    </message>
    <message>
        <source>s.library.title</source>
        <translation>Bibliothekseinstellungen</translation>
    </message>
    <message>
        <source>s.tab.general</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>s.tab.properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>s.tab.folders</source>
        <translation>Überwachte Ordner</translation>
    </message>
    <message>
        <source>s.tab.banking</source>
        <translation>Bankverbindung</translation>
    </message>
    <message>
        <source>s.tab.templates</source>
        <translation>Vorlagen</translation>
    </message>
    <message>
        <source>s.tab.log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>s.general</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>s.deviceTitle</source>
        <translation>Name dieses Computers</translation>
    </message>
    <message>
        <source>s.revisionSafetyMode</source>
        <translation>Revisionssicherheit</translation>
    </message>
    <message>
        <source>s.revisionSafetyModeOff</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>s.revisionSafetyModeOn</source>
        <translation>An</translation>
    </message>
    <message>
        <source>s.duplicateDetectionLabel</source>
        <translation>Duplikate beim Import erkennen</translation>
    </message>
    <message>
        <source>s.exchangeRateLabel</source>
        <translation>Tägliche Wechselkurse abrufen</translation>
    </message>
    <message>
        <source>s.documentSection</source>
        <translation>Dokumente</translation>
    </message>
    <message>
        <source>s.currencyLabel</source>
        <translation>Währung</translation>
    </message>
    <message>
        <source>s.taxRatesLabel</source>
        <translation>Steuersätze</translation>
    </message>
    <message>
        <source>s.taxRatesPlaceholder</source>
        <translation>Neuer Satz</translation>
    </message>
    <message>
        <source>s.taxRateRemove</source>
        <translation>Diesen Satz entfernen</translation>
    </message>
    <message>
        <source>s.doctype.expense</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>s.doctype.income</source>
        <translation>Einnahme</translation>
    </message>
    <message>
        <source>s.doctype.document</source>
        <translation>Dokument</translation>
    </message>
    <message>
        <source>s.defaultDocType</source>
        <translation>Art neuer Dokumente</translation>
    </message>
    <message>
        <source>s.featureSection</source>
        <translation>Erkennung</translation>
    </message>
    <message>
        <source>s.featureClassificationLabel</source>
        <translation>Kontakte ähnlicher Dokumente vorschlagen</translation>
    </message>
    <message>
        <source>s.featureIdentifierLabel</source>
        <translation>Erkannten Titel übernehmen</translation>
    </message>
    <message>
        <source>s.featureCurrencyLabel</source>
        <translation>Erkannte Währung übernehmen</translation>
    </message>
    <message>
        <source>s.featurePagesLabel</source>
        <translation>Gelesene Seiten</translation>
    </message>
    <message>
        <source>s.featureDateFormatMDYLabel</source>
        <translation>Numerische Datumsangaben</translation>
    </message>
    <message>
        <source>s.featureDateFormatMDYOption</source>
        <translation>Monat/Tag/Jahr</translation>
    </message>
    <message>
        <source>s.featureDateFormatDMYOption</source>
        <translation>Tag/Monat/Jahr</translation>
    </message>
    <message>
        <source>s.referenceSection</source>
        <translation>Referenznummern</translation>
    </message>
    <message>
        <source>s.referenceCountLabel</source>
        <translation>Nächster Zähler</translation>
    </message>
    <message>
        <source>s.referenceCountRefused</source>
        <translation>Nur eine ganze Zahl wird übernommen; der gespeicherte Zähler bleibt.</translation>
    </message>
    <message>
        <source>s.journalSection</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>s.dateSignificant</source>
        <translation>Maßgebliches Datum</translation>
    </message>
    <message>
        <source>s.dateDocument</source>
        <translation>Belegdatum</translation>
    </message>
    <message>
        <source>s.datePayment</source>
        <translation>Zahlungsdatum</translation>
    </message>
    <message>
        <source>s.journalLabel</source>
        <translation>Zeiträume</translation>
    </message>
    <message>
        <source>s.financialYearLabel</source>
        <translation>Geschäftsjahr beginnt</translation>
    </message>
    <message>
        <source>s.financialYearDay</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>s.financialYearMonth</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>s.props</source>
        <translation>Im Inspektor angezeigt</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Zahlung</translation>
    </message>
    <message>
        <source>Banking</source>
        <translation>Bankverbindung</translation>
    </message>
    <message>
        <source>s.banking</source>
        <translation>SEPA-Überweisungen</translation>
    </message>
    <message>
        <source>s.banking.description</source>
        <translation>Das Konto, von dem die für Dokumente geschriebenen Überweisungen bezahlt werden.</translation>
    </message>
    <message>
        <source>s.banking.name</source>
        <translation>Kontoinhaber</translation>
    </message>
    <message>
        <source>s.banking.namePlaceholder</source>
        <translation>Name des Kontoinhabers</translation>
    </message>
    <message>
        <source>s.banking.ibanPlaceholder</source>
        <translation>DE89 3704 0044 0532 0130 00</translation>
    </message>
    <message>
        <source>s.banking.bicPlaceholder</source>
        <translation>COBADEFFXXX</translation>
    </message>
    <message>
        <source>s.banking.ibanRefused</source>
        <translation>„%1“ ist keine gültige IBAN; die gespeicherte bleibt.</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOn</source>
        <translation>Revisionssicherheit einschalten?</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOnInfo</source>
        <translation>Bestätigte Dokumente lassen sich dann auf keinem Computer dieser Bibliothek mehr ändern.</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOff</source>
        <translation>Revisionssicherheit ausschalten?</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOffInfo</source>
        <translation>Jedes bestätigte Dokument lässt sich dann auf jedem Computer dieser Bibliothek wieder ändern. Die Umstellung wird mit Zeit und dem Namen dieses Computers festgehalten.</translation>
    </message>
    <message>
        <source>Show Original Source in File Manager</source>
        <translation>Ursprüngliche Quelle im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Print Documents Formatted…</source>
        <translation>Dokumente formatiert drucken…</translation>
    </message>
    <message>
        <source>Print Formatted for Duplex…</source>
        <translation>Formatiert für beidseitigen Druck drucken…</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Drucken</translation>
    </message>
    <message>
        <source>&amp;Document</source>
        <translation>D&amp;okument</translation>
    </message>
    <message>
        <source>There are no documents in the list.</source>
        <translation>Die Liste enthält keine Dokumente.</translation>
    </message>
    <message>
        <source>The temporary folder cannot be made.</source>
        <translation>Der temporäre Ordner kann nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Print Documents…</source>
        <translation>Dokumente drucken…</translation>
    </message>
    <message>
        <source>g.settings.title</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Einstellungen…</translation>
    </message>
    <message>
        <source>g.general</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>g.ocr</source>
        <translation>Texterkennung</translation>
    </message>
    <message>
        <source>g.reminder</source>
        <translation>Ablage-Erinnerungen</translation>
    </message>
    <message>
        <source>g.reminder.begin</source>
        <translation>Am Anfang</translation>
    </message>
    <message>
        <source>g.reminder.end</source>
        <translation>Am Ende</translation>
    </message>
    <message>
        <source>g.reminder.of</source>
        <translation>von jedem Zeitraum:</translation>
    </message>
    <message>
        <source>g.reminder.week</source>
        <translation>Woche</translation>
    </message>
    <message>
        <source>g.reminder.month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>g.reminder.quarter</source>
        <translation>Quartal</translation>
    </message>
    <message>
        <source>g.reminder.description</source>
        <translation>Eine Desktop-Benachrichtigung erinnert an die Ablage der Belege. Änderungen gelten ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>g.tempFolderCleanup</source>
        <translation>Temporäre Dateien beim Beenden entfernen</translation>
    </message>
    <message>
        <source>g.tempFolderCleanup.description</source>
        <translation>Beim Beenden werden die temporären und lokalen Datenordner des Programms entfernt; Ihre Bibliotheken bleiben unberührt.</translation>
    </message>
    <message>
        <source>g.updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>g.updates.check</source>
        <translation>Jetzt nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>g.updates.automatic</source>
        <translation>Automatisch nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>g.updates.beta</source>
        <translation>Beta-Versionen einbeziehen</translation>
    </message>
    <message>
        <source>g.updates.description</source>
        <translation>Gesucht wird unter den für dieses Programm eingestellten Update-Adressen.</translation>
    </message>
    <message>
        <source>g.updates.website</source>
        <translation>Mehr auf der Website</translation>
    </message>
    <message>
        <source>g.crashReports</source>
        <translation>Absturzberichte</translation>
    </message>
    <message>
        <source>g.crashReports.ask</source>
        <translation>Bei jedem Bericht fragen</translation>
    </message>
    <message>
        <source>g.crashReports.always</source>
        <translation>Immer senden</translation>
    </message>
    <message>
        <source>g.crashReports.never</source>
        <translation>Nie senden</translation>
    </message>
    <message>
        <source>g.crashReports.description</source>
        <translation>Berichte über Abstürze und Fehler enthalten, wo das Programm gerade war, nie die Werte Ihrer Dokumente; sie gehen nur an die dafür eingestellte Adresse.</translation>
    </message>
    <message>
        <source>g.ocr.sectionLanguage</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>g.ocr.sectionOptions</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>g.ocr.guessLanguage</source>
        <translation>Sprache erkennen</translation>
    </message>
    <message>
        <source>g.ocr.bestRecognition</source>
        <translation>Genaue Erkennung</translation>
    </message>
    <message>
        <source>g.ocr.languageCorrection</source>
        <translation>Sprachkorrektur</translation>
    </message>
    <message>
        <source>vision_en-US</source>
        <translation>Englisch (USA)</translation>
    </message>
    <message>
        <source>vision_de-DE</source>
        <translation>Deutsch (Deutschland)</translation>
    </message>
    <message>
        <source>Current Date</source>
        <translation>Aktuelles Datum</translation>
    </message>
    <message>
        <source>s.referenceNext</source>
        <translation>Das nächste bestätigte Dokument erhält die Nummer %1.</translation>
    </message>
    <message>
        <source>s.referenceNextNone</source>
        <translation>Die Vorlage ergibt keine Referenznummer.</translation>
    </message>
    <message>
        <source>s.observedFolders</source>
        <translation>Beobachtete Ordner</translation>
    </message>
    <message>
        <source>s.log.header</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Tavrel %1 starts</source>
        <translation>Tavrel %1 startet</translation>
    </message>
    <message>
        <source>Opening library at %1</source>
        <translation>Bibliothek wird geöffnet: %1</translation>
    </message>
    <message>
        <source>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = %4</source>
        <translation>Bibliotheksinformationen:
API-Version = %1
Angelegt = %2
Arbeitsbereich = %3
Verschlüsselung = %4</translation>
    </message>
    <message>
        <source>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = none</source>
        <translation>Bibliotheksinformationen:
API-Version = %1
Angelegt = %2
Arbeitsbereich = %3
Verschlüsselung = keine</translation>
    </message>
    <message>
        <source>Library is encrypted, requesting password</source>
        <translation>Die Bibliothek ist verschlüsselt, das Passwort wird abgefragt</translation>
    </message>
    <message>
        <source>Library unlock cancelled by user</source>
        <translation>Entsperren der Bibliothek abgebrochen</translation>
    </message>
    <message>
        <source>Loading library contents</source>
        <translation>Der Inhalt der Bibliothek wird geladen</translation>
    </message>
    <message>
        <source>Rebuilding sync database</source>
        <translation>Die Sync-Datenbank wird neu aufgebaut</translation>
    </message>
    <message>
        <source>Applied %1 remote changes.</source>
        <translation>%1 Änderungen anderer Installationen übernommen.</translation>
    </message>
    <message>
        <source>Library initial setup complete</source>
        <translation>Die Bibliothek ist eingerichtet</translation>
    </message>
    <message>
        <source>Synced %1 change</source>
        <translation>%1 Änderung synchronisiert</translation>
    </message>
    <message>
        <source>Synced %1 changes</source>
        <translation>%1 Änderungen synchronisiert</translation>
    </message>
    <message>
        <source>Document count is now %1</source>
        <translation>Anzahl der Dokumente: %1</translation>
    </message>
    <message>
        <source>Sync folder has been deleted.</source>
        <translation>Der Sync-Ordner wurde gelöscht.</translation>
    </message>
    <message>
        <source>The library folder was deleted or moved; closing the library</source>
        <translation>Der Bibliotheksordner wurde gelöscht oder verschoben; die Bibliothek wird geschlossen</translation>
    </message>
    <message>
        <source>Sync: %1 pending changes could not be processed.</source>
        <translation>Sync: %1 wartende Änderungen konnten nicht verarbeitet werden.</translation>
    </message>
    <message>
        <source>Observing at %1</source>
        <translation>Beobachteter Ordner: %1</translation>
    </message>
    <message>
        <source>Observed %1 changes, will import in %2 seconds.</source>
        <translation>%1 Änderungen beobachtet, der Import beginnt in %2 Sekunden.</translation>
    </message>
    <message>
        <source>%1 handed file(s) wait until a library is open</source>
        <translation>%1 übergebene Datei(en) warten, bis eine Bibliothek geöffnet ist</translation>
    </message>
    <message>
        <source>%1 handed file(s) were not imported: no library was opened</source>
        <translation>%1 übergebene Datei(en) wurden nicht importiert: Es wurde keine Bibliothek geöffnet</translation>
    </message>
    <message>
        <source>Failed to import package from %1: %2</source>
        <translation>Das Paket aus %1 konnte nicht importiert werden: %2</translation>
    </message>
    <message>
        <source>Done. Migration completed successfully.</source>
        <translation>Fertig. Die Bibliothek wurde umgewandelt.</translation>
    </message>
    <message>
        <source>Verify: Starting library integrity check...</source>
        <translation>Prüfung: Die Bibliothek wird geprüft …</translation>
    </message>
    <message>
        <source>Verify: Checked %1 transactions</source>
        <translation>Prüfung: %1 Transaktionen geprüft</translation>
    </message>
    <message>
        <source>Verify: Found %1 asset file(s) in storage</source>
        <translation>Prüfung: %1 gespeicherte Datei(en) gefunden</translation>
    </message>
    <message>
        <source>Verify: Found %1 asset reference(s) in transactions</source>
        <translation>Prüfung: %1 Dateiverweis(e) in den Transaktionen gefunden</translation>
    </message>
    <message>
        <source>Verify: Library integrity check completed</source>
        <translation>Prüfung: Die Prüfung der Bibliothek ist abgeschlossen</translation>
    </message>
    <message>
        <source>Verify: Storage is not available</source>
        <translation>Prüfung: Der Speicher ist nicht verfügbar</translation>
    </message>
    <message>
        <source>Verify: Failed with error: %1</source>
        <translation>Prüfung: Fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Missing tags for UIDs [%1] in document %2. This is not critical and can happen if tags were deleted, but are still referenced.</source>
        <translation>Fehlende Schlagwörter mit den UIDs [%1] im Dokument %2. Das ist unkritisch und kann vorkommen, wenn Schlagwörter gelöscht wurden, aber noch verwendet werden.</translation>
    </message>
    <message>
        <source>Using fallback for currency code. Input: %1 -&gt; %2</source>
        <translation>Ersatzwert für den Währungscode verwendet. Eingabe: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>iCloud download cancelled by user</source>
        <translation>iCloud-Download abgebrochen</translation>
    </message>
    <message>
        <source>Downloading iCloud files for library</source>
        <translation>Die iCloud-Dateien der Bibliothek werden geladen</translation>
    </message>
    <message>
        <source>iCloud download cancelled, closing library</source>
        <translation>iCloud-Download abgebrochen, die Bibliothek wird geschlossen</translation>
    </message>
    <message>
        <source>Failed to import from GrandTotal via %1: %2</source>
        <translation>Der Import aus GrandTotal über %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>No exchange rate for %1 to %2 on %3: the rate service answered with no rate table (%4)</source>
        <translation>Kein Wechselkurs von %1 zu %2 am %3: Der Kursdienst lieferte keine Kurstabelle (%4)</translation>
    </message>
    <message>
        <source>Verify: Asset %1 is named with checksum %2 and with %3</source>
        <translation>Prüfung: Die Datei %1 ist mit der Prüfsumme %2 und mit %3 verzeichnet</translation>
    </message>
    <message>
        <source>  ... and %1 more</source>
        <translation>  … und %1 weitere</translation>
    </message>
    <message>
        <source>Verify: Could not read transaction %1: %2</source>
        <translation>Prüfung: Die Transaktion %1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>Verify: Could not open transaction %1: %2</source>
        <translation>Prüfung: Die Transaktion %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Verify: Failed to parse transaction %1: %2</source>
        <translation>Prüfung: Die Transaktion %1 konnte nicht ausgewertet werden: %2</translation>
    </message>
    <message>
        <source>Verify: Hash mismatch at %1</source>
        <translation>Prüfung: Abweichender Hash bei %1</translation>
    </message>
    <message>
        <source>Verify: Transaction %1 was damaged and is restated in %2</source>
        <translation>Prüfung: Die Transaktion %1 war beschädigt und ist in %2 neu festgehalten</translation>
    </message>
    <message>
        <source>Verify: Could not open asset %1: %2</source>
        <translation>Prüfung: Die Datei %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>Verify: Asset checksum mismatch at %1 - expected %2, got %3</source>
        <translation>Prüfung: Abweichende Prüfsumme bei %1 – erwartet %2, erhalten %3</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 transaction(s) could not be parsed</source>
        <translation>Prüfung: ⚠️ %1 Transaktion(en) konnten nicht ausgewertet werden</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 hash chain mismatch(es) detected</source>
        <translation>Prüfung: ⚠️ %1 Abweichung(en) in der Hash-Kette gefunden</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 asset checksum mismatch(es) detected</source>
        <translation>Prüfung: ⚠️ %1 abweichende Prüfsumme(n) von Dateien gefunden</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 file(s) could not be read or opened</source>
        <translation>Prüfung: ⚠️ %1 Datei(en) konnten nicht gelesen oder geöffnet werden</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 asset(s) named with different checksums</source>
        <translation>Prüfung: ⚠️ %1 Datei(en) mit verschiedenen Prüfsummen verzeichnet</translation>
    </message>
    <message>
        <source>Verify: ❌ %1 missing asset(s):</source>
        <translation>Prüfung: ❌ %1 fehlende Datei(en):</translation>
    </message>
    <message>
        <source>  Missing: %1</source>
        <translation>  Fehlt: %1</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 orphaned asset(s) (not referenced in transactions):</source>
        <translation>Prüfung: ⚠️ %1 verwaiste Datei(en) (keine Transaktion verweist darauf):</translation>
    </message>
    <message>
        <source>  Orphaned: %1</source>
        <translation>  Verwaist: %1</translation>
    </message>
    <message>
        <source>Verify: ✅ Library integrity check passed - all assets accounted for</source>
        <translation>Prüfung: ✅ Die Bibliothek ist in Ordnung – alle Dateien sind vorhanden</translation>
    </message>
    <message>
        <source>Verify: ❌ Library integrity check found problems</source>
        <translation>Prüfung: ❌ Die Prüfung der Bibliothek hat Probleme gefunden</translation>
    </message>
    <message>
        <source>iCloud: Writing %1 from conflict version.</source>
        <translation>iCloud: %1 wird aus der Konfliktversion geschrieben.</translation>
    </message>
    <message>
        <source>iCloud: Failed to merge conflict file to %1: %2</source>
        <translation>iCloud: Die Konfliktdatei konnte nicht nach %1 übernommen werden: %2</translation>
    </message>
    <message>
        <source>iCloud: Conflicting file version detected: %1</source>
        <translation>iCloud: Widersprüchliche Dateiversion gefunden: %1</translation>
    </message>
    <message>
        <source>#lib The encryption block of library %1 is missing; refusing to open it unsealed</source>
        <translation>#lib Der Verschlüsselungsblock der Bibliothek %1 fehlt; sie wird nicht unverschlüsselt geöffnet</translation>
    </message>
    <message>
        <source>Started iCloud download for: %1</source>
        <translation>iCloud-Download gestartet für: %1</translation>
    </message>
    <message>
        <source>Invalid asset info for asset: %1</source>
        <translation>Ungültige Dateiangaben für die Datei: %1</translation>
    </message>
    <message>
        <source>Error reading asset data for asset: %1</source>
        <translation>Fehler beim Lesen der Datei: %1</translation>
    </message>
    <message>
        <source>Error reading data for asset: %1, error: %2.</source>
        <translation>Fehler beim Lesen der Daten der Datei %1, Fehler: %2.</translation>
    </message>
    <message>
        <source>Checksum mismatch for asset: %1</source>
        <translation>Abweichende Prüfsumme der Datei: %1</translation>
    </message>
    <message>
        <source>Sync: Failed to process sync data for %1%2.</source>
        <translation>Sync: Die Sync-Daten für %1%2 konnten nicht verarbeitet werden.</translation>
    </message>
    <message>
        <source>Sync inconsistency for %1: %2.</source>
        <translation>Sync-Widerspruch bei %1: %2.</translation>
    </message>
    <message>
        <source>Sync: %1 files have not been imported for %2. Maybe some files are still downloading from your sync solution?</source>
        <translation>Sync: %1 Dateien wurden für %2 nicht importiert. Vielleicht werden noch Dateien von Ihrem Sync-Dienst geladen?</translation>
    </message>
    <message>
        <source>Sync: The transaction file %1 of installation %2 is damaged (since %3) and cannot be read; the later changes of that installation wait until it is written again.</source>
        <translation>Sync: Die Transaktionsdatei %1 der Installation %2 ist beschädigt (seit %3) und kann nicht gelesen werden; die späteren Änderungen dieser Installation warten, bis sie neu geschrieben ist.</translation>
    </message>
    <message>
        <source>Sync: The damaged transaction file %1 was replaced by the later file %2.%3 of the same installation; its changes are read from there.</source>
        <translation>Sync: Die beschädigte Transaktionsdatei %1 wurde durch die spätere Datei %2.%3 derselben Installation ersetzt; ihre Änderungen werden von dort gelesen.</translation>
    </message>
    <message>
        <source>Sync: The transaction file %1.%2 of this installation is damaged; its changes are written again so the other installations can go on.</source>
        <translation>Sync: Die Transaktionsdatei %1.%2 dieser Installation ist beschädigt; ihre Änderungen werden neu geschrieben, damit die anderen Installationen weiterarbeiten können.</translation>
    </message>
    <message>
        <source>#sync Refused an observed-folder source for this device from client %1</source>
        <translation>#sync Eine Quelle für beobachtete Ordner dieses Geräts vom Client %1 wurde abgelehnt</translation>
    </message>
    <message>
        <source>iCloud downloads needed, showing download dialog before sync</source>
        <translation>iCloud-Downloads nötig, vor dem Sync wird der Download-Dialog gezeigt</translation>
    </message>
    <message>
        <source>Copy library: Transaction %1 was damaged and is restated in a later file; the copy carries the restatement.</source>
        <translation>Bibliothek kopieren: Die Transaktion %1 war beschädigt und ist in einer späteren Datei neu festgehalten; die Kopie übernimmt diese Fassung.</translation>
    </message>
    <message>
        <source>Copy library: Found %1 referenced asset(s).</source>
        <translation>Bibliothek kopieren: %1 verwiesene Datei(en) gefunden.</translation>
    </message>
    <message>
        <source>Copy library: Referenced asset %1 not found, skipping.</source>
        <translation>Bibliothek kopieren: Die verwiesene Datei %1 fehlt und wird übersprungen.</translation>
    </message>
    <message>
        <source>Copy library: Asset checksum mismatch at %1, correcting checksum.</source>
        <translation>Bibliothek kopieren: Abweichende Prüfsumme bei %1, die Prüfsumme wird berichtigt.</translation>
    </message>
    <message>
        <source>Copy library: %1 asset(s) had checksum mismatches that were corrected.</source>
        <translation>Bibliothek kopieren: Bei %1 Datei(en) wurden abweichende Prüfsummen berichtigt.</translation>
    </message>
    <message>
        <source>Copy library: Copied %1 asset(s), skipped %2.</source>
        <translation>Bibliothek kopieren: %1 Datei(en) kopiert, %2 übersprungen.</translation>
    </message>
    <message>
        <source>Copy library: Skipped %1 missing transaction(s) at index %2-%3 for client %4</source>
        <translation>Bibliothek kopieren: %1 fehlende Transaktion(en) bei Index %2-%3 für Client %4 übersprungen</translation>
    </message>
    <message>
        <source>Copy library: Could not carry the file of %1</source>
        <translation>Bibliothek kopieren: Die Datei von %1 konnte nicht übernommen werden</translation>
    </message>
    <message>
        <source>Copy library: %1 transaction(s) and %2 asset(s) were skipped.</source>
        <translation>Bibliothek kopieren: %1 Transaktion(en) und %2 Datei(en) wurden übersprungen.</translation>
    </message>
    <message>
        <source>#lib Ignoring fake.json in a library that was not made as a demo</source>
        <translation>#lib fake.json wird ignoriert, da die Bibliothek nicht als Demo angelegt wurde</translation>
    </message>
    <message>
        <source>Old values without a place in the new library:
%1</source>
        <translation>Alte Werte ohne Platz in der neuen Bibliothek:
%1</translation>
    </message>
    <message>
        <source>Stored files that could not be carried:
%1</source>
        <translation>Gespeicherte Dateien, die nicht übernommen werden konnten:
%1</translation>
    </message>
    <message>
        <source>Failed to create new library at %1: %2</source>
        <translation>Die neue Bibliothek konnte nicht unter %1 angelegt werden: %2</translation>
    </message>
    <message>
        <source>Failed to create full copy at %1: %2</source>
        <translation>Die vollständige Kopie konnte nicht unter %1 angelegt werden: %2</translation>
    </message>
    <message>
        <source>Failed to create stripped copy at %1: %2</source>
        <translation>Die bereinigte Kopie konnte nicht unter %1 angelegt werden: %2</translation>
    </message>
    <message>
        <source>Error migrating library: %1</source>
        <translation>Fehler beim Umwandeln der Bibliothek: %1</translation>
    </message>
    <message>
        <source>SQLite file does not exist at %1</source>
        <translation>Unter %1 gibt es keine SQLite-Datei</translation>
    </message>
    <message>
        <source>Export error: %1</source>
        <translation>Exportfehler: %1</translation>
    </message>
    <message>
        <source>Export Script refused: %1</source>
        <translation>Exportskript abgelehnt: %1</translation>
    </message>
    <message>
        <source>Failed to start web server: %1</source>
        <translation>Der Webserver konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>Document not found for UID: %1</source>
        <translation>Kein Dokument mit der UID: %1</translation>
    </message>
    <message>
        <source>Asset data not found for document UID: %1</source>
        <translation>Keine Dateidaten für das Dokument mit der UID: %1</translation>
    </message>
    <message>
        <source>Could not read info file from %1</source>
        <translation>Die Infodatei aus %1 konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Error removing database: %1</source>
        <translation>Fehler beim Entfernen der Datenbank: %1</translation>
    </message>
    <message>
        <source>Error writing changes: %1</source>
        <translation>Fehler beim Schreiben der Änderungen: %1</translation>
    </message>
    <message>
        <source>This is a test error: %1</source>
        <translation>Das ist ein Testfehler: %1</translation>
    </message>
    <message>
        <source>Fatal exception of type %1</source>
        <translation>Schwerer Ausnahmefehler vom Typ %1</translation>
    </message>
    <message>
        <source>s.log.verify</source>
        <translation>Bibliothek prüfen</translation>
    </message>
    <message>
        <source>s.log.support</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>s.log.filter</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>s.log.filter.all</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>s.log.filter.warnError</source>
        <translation>Warnungen und Fehler</translation>
    </message>
    <message>
        <source>s.log.filter.error</source>
        <translation>Nur Fehler</translation>
    </message>
    <message>
        <source>s.log.clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>s.log.empty</source>
        <translation>Keine Einträge</translation>
    </message>
    <message>
        <source>Did not find object to update.</source>
        <translation>Das zu ändernde Objekt wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>Unsupported file type</source>
        <translation>Dieser Dateityp wird nicht unterstützt</translation>
    </message>
    <message>
        <source>Email without data</source>
        <translation>E-Mail ohne Inhalt</translation>
    </message>
    <message>
        <source>Email has not been handled due to internal error. Please contact support for help.</source>
        <translation>Die E-Mail wurde wegen eines internen Fehlers nicht verarbeitet. Bitte wenden Sie sich an den Support.</translation>
    </message>
    <message>
        <source>File has no content</source>
        <translation>Die Datei hat keinen Inhalt</translation>
    </message>
    <message>
        <source>HTML to PDF conversion did fail</source>
        <translation>Die Umwandlung von HTML in PDF ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>Data missing</source>
        <translation>Daten fehlen</translation>
    </message>
    <message>
        <source>Operation was cancelled</source>
        <translation>Der Vorgang wurde abgebrochen</translation>
    </message>
    <message>
        <source>iCloud download timeout</source>
        <translation>Zeitüberschreitung beim Laden aus der Cloud</translation>
    </message>
    <message>
        <source>The file could not be stored in the library</source>
        <translation>Die Datei konnte nicht in der Bibliothek gespeichert werden</translation>
    </message>
    <message>
        <source>This address cannot be imported</source>
        <translation>Diese Adresse kann nicht importiert werden</translation>
    </message>
    <message>
        <source>The e-invoice could not be read</source>
        <translation>Die E-Rechnung konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>The file could not be read</source>
        <translation>Die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>The PDF file is damaged and cannot be opened</source>
        <translation>Die PDF-Datei ist beschädigt und kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Only regular files can be imported</source>
        <translation>Nur gewöhnliche Dateien können importiert werden</translation>
    </message>
    <message>
        <source>The file is larger than an import may be</source>
        <translation>Die Datei ist größer, als ein Import sein darf</translation>
    </message>
    <message>
        <source>The address forwarded to an address that cannot be imported</source>
        <translation>Die Adresse leitet auf eine Adresse weiter, die nicht importiert werden kann</translation>
    </message>
    <message>
        <source>The download is larger than an import may be</source>
        <translation>Der Download ist größer, als ein Import sein darf</translation>
    </message>
    <message>
        <source>The server did not answer in time</source>
        <translation>Der Server hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>The download failed</source>
        <translation>Der Download ist fehlgeschlagen</translation>
    </message>
    <message>
        <source>The picture could not be read</source>
        <translation>Das Bild konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>The library cannot be written to</source>
        <translation>In die Bibliothek kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>The file attached to the PDF is larger than an import may be</source>
        <translation>Die an das PDF angehängte Datei ist größer, als ein Import sein darf</translation>
    </message>
    <message>
        <source>The document could not be saved</source>
        <translation>Das Dokument konnte nicht gespeichert werden</translation>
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
<context>
    <name>tavrel::app::ReminderScheduler</name>
    <message>
        <source>Tavrel</source>
        <translation>Tavrel</translation>
    </message>
    <message>
        <source>Are there papers waiting to be filed?</source>
        <translation>Liegen Belege bereit, die abgelegt werden wollen?</translation>
    </message>
    <message>
        <source>Do Begin</source>
        <translation>Anfangen</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFDetailViewController</name>
    <message>
        <source>Set Amount</source>
        <translation>Betrag setzen</translation>
    </message>
    <message>
        <source>Set Tax as %1%</source>
        <translation>Steuer als %1 % setzen</translation>
    </message>
    <message>
        <source>Set Date</source>
        <translation>Datum setzen</translation>
    </message>
    <message>
        <source>Set IBAN</source>
        <translation>IBAN setzen</translation>
    </message>
    <message>
        <source>Set IBAN for Contact</source>
        <translation>IBAN für Kontakt setzen</translation>
    </message>
    <message>
        <source>Set VAT ID for Contact</source>
        <translation>USt-IdNr. für Kontakt setzen</translation>
    </message>
    <message>
        <source>Set Title</source>
        <translation>Titel setzen</translation>
    </message>
    <message>
        <source>Set Reference</source>
        <translation>Referenz setzen</translation>
    </message>
    <message>
        <source>Set selection as contact</source>
        <translation>Auswahl als Kontakt setzen</translation>
    </message>
    <message>
        <source>Set selection as reference</source>
        <translation>Auswahl als Referenz setzen</translation>
    </message>
    <message>
        <source>Set selection as title</source>
        <translation>Auswahl als Titel setzen</translation>
    </message>
    <message>
        <source>Add selection as tag</source>
        <translation>Auswahl als Schlagwort hinzufügen</translation>
    </message>
    <message>
        <source>Add selection to note</source>
        <translation>Auswahl zur Notiz hinzufügen</translation>
    </message>
    <message>
        <source>Payment with purpose</source>
        <translation>Zahlung mit Verwendungszweck</translation>
    </message>
    <message>
        <source>PDF Document</source>
        <translation>PDF-Dokument</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Automatically Resize</source>
        <translation>Automatisch anpassen</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
    <message>
        <source>Move page up</source>
        <translation>Seite nach oben</translation>
    </message>
    <message>
        <source>Move page down</source>
        <translation>Seite nach unten</translation>
    </message>
    <message>
        <source>Rotate page to the left</source>
        <translation>Seite nach links drehen</translation>
    </message>
    <message>
        <source>Rotate page to the right</source>
        <translation>Seite nach rechts drehen</translation>
    </message>
    <message>
        <source>Remove page</source>
        <translation>Seite entfernen</translation>
    </message>
    <message>
        <source>Append PDF document...</source>
        <translation>PDF-Dokument anhängen …</translation>
    </message>
    <message>
        <source>PDF documents and pictures (*.pdf *.PDF *.png *.jpg *.jpeg *.tif *.tiff)</source>
        <translation>PDF-Dokumente und Bilder (*.pdf *.PDF *.png *.jpg *.jpeg *.tif *.tiff)</translation>
    </message>
    <message>
        <source>Remove PDF document</source>
        <translation>PDF-Dokument entfernen</translation>
    </message>
    <message>
        <source>Replace the %1 of “%2”?</source>
        <translation>%1 von „%2“ ersetzen?</translation>
    </message>
    <message>
        <source>The contact has %1, the document shows %2. A changed %3 on an incoming document is a common way of redirecting payments: replace it only when you know it is right.</source>
        <translation>Der Kontakt hat %1, das Dokument zeigt %2. Eine geänderte %3 auf einem eingehenden Dokument ist ein häufiger Weg, Zahlungen umzuleiten: Ersetzen Sie sie nur, wenn Sie sicher sind, dass sie stimmt.</translation>
    </message>
    <message>
        <source>Remove the PDF document of “%1”?</source>
        <translation>PDF-Dokument von „%1“ entfernen?</translation>
    </message>
    <message>
        <source>The document keeps its values. Edit ▸ Undo brings the file back.</source>
        <translation>Das Dokument behält seine Werte. Bearbeiten ▸ Widerrufen holt die Datei zurück.</translation>
    </message>
    <message>
        <source>The edited pages of “%1” were not stored.</source>
        <translation>Die bearbeiteten Seiten von „%1“ wurden nicht gespeichert.</translation>
    </message>
    <message>
        <source>“%1” was appended to “%2” in part.</source>
        <translation>„%1“ wurde „%2“ nur zum Teil angefügt.</translation>
    </message>
    <message>
        <source>“%1” was not appended to “%2”.</source>
        <translation>„%1“ wurde „%2“ nicht angefügt.</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFController</name>
    <message>
        <source>Click to set value '%1'</source>
        <translation>Klicken, um den Wert „%1“ zu setzen</translation>
    </message>
    <message>
        <source>Click to set date '%1'</source>
        <translation>Klicken, um das Datum „%1“ zu setzen</translation>
    </message>
    <message>
        <source>Click to set IBAN '%1'</source>
        <translation>Klicken, um die IBAN „%1“ zu setzen</translation>
    </message>
    <message>
        <source>Click to set VAT ID '%1' to contact</source>
        <translation>Klicken, um die USt-IdNr. „%1“ beim Kontakt zu setzen</translation>
    </message>
    <message>
        <source>Click to set title '%1'</source>
        <translation>Klicken, um den Titel „%1“ zu setzen</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::AssetLoadingOverlay</name>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Loading the document…</source>
        <translation>Das Dokument wird geladen …</translation>
    </message>
    <message>
        <source>The document could not be loaded.</source>
        <translation>Das Dokument konnte nicht geladen werden.</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::PDFControlsOverlay</name>
    <message>
        <source>Zoom Out</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>Einzelseite</translation>
    </message>
    <message>
        <source>Single Page Continuous</source>
        <translation>Einzelseite fortlaufend</translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation>Zwei Seiten</translation>
    </message>
    <message>
        <source>Two Pages Continuous</source>
        <translation>Zwei Seiten fortlaufend</translation>
    </message>
    <message>
        <source>PDF Document</source>
        <translation>PDF-Dokument</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFDropTargetView</name>
    <message>
        <source>Drop missing document here</source>
        <translation>Fehlendes Dokument hier ablegen</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::PageEditQueue</name>
    <message>
        <source>The library was closed.</source>
        <translation>Die Bibliothek wurde geschlossen.</translation>
    </message>
    <message>
        <source>The library's storage refused the file.</source>
        <translation>Der Speicher der Bibliothek hat die Datei abgelehnt.</translation>
    </message>
    <message>
        <source>The library has no storage.</source>
        <translation>Die Bibliothek hat keinen Speicher.</translation>
    </message>
    <message>
        <source>The document is gone.</source>
        <translation>Das Dokument ist nicht mehr vorhanden.</translation>
    </message>
    <message>
        <source>The record store refused the change.</source>
        <translation>Die Datenbank hat die Änderung abgelehnt.</translation>
    </message>
    <message>
        <source>The library closed before the edited pages were stored.</source>
        <translation>Die Bibliothek wurde geschlossen, bevor die bearbeiteten Seiten gespeichert waren.</translation>
    </message>
    <message>
        <source>Edit Pages</source>
        <translation>Seiten bearbeiten</translation>
    </message>
    <message>
        <source>Edit Pages of “%1”</source>
        <translation>Seiten von „%1“ bearbeiten</translation>
    </message>
</context>
<context>
    <name>KVPageEdits</name>
    <message>
        <source>Remove PDF document</source>
        <translation>PDF-Dokument entfernen</translation>
    </message>
    <message>
        <source>The file is neither a PDF document nor a picture that can be read. The document keeps its pages.</source>
        <translation>Die Datei ist weder ein PDF-Dokument noch ein lesbares Bild. Das Dokument behält seine Seiten.</translation>
    </message>
    <message>
        <source>%1 of its %2 pages could not be read and were left out.</source>
        <translation>%1 ihrer %2 Seiten konnten nicht gelesen werden und wurden ausgelassen.</translation>
    </message>
</context>
<context>
    <name>SepaCreditTransfer</name>
    <message>
        <source>Only receipts are paid by transfer.</source>
        <translation>Nur Belege werden per Überweisung bezahlt.</translation>
    </message>
    <message>
        <source>An incoming amount is not paid.</source>
        <translation>Ein eingehender Betrag wird nicht bezahlt.</translation>
    </message>
    <message>
        <source>The amount is missing.</source>
        <translation>Der Betrag fehlt.</translation>
    </message>
    <message>
        <source>%1 cannot be paid by SEPA transfer.</source>
        <translation>%1 kann nicht per SEPA-Überweisung bezahlt werden.</translation>
    </message>
    <message>
        <source>IBAN is missing</source>
        <translation>IBAN fehlt</translation>
    </message>
    <message>
        <source>The IBAN is not valid.</source>
        <translation>Die IBAN ist ungültig.</translation>
    </message>
    <message>
        <source>Debitor name and IBAN are required settings for SEPA support.</source>
        <translation>Name und IBAN des Auftraggebers sind für SEPA erforderliche Einstellungen.</translation>
    </message>
    <message>
        <source>None of the documents can be paid by SEPA transfer.</source>
        <translation>Keines der Dokumente kann per SEPA-Überweisung bezahlt werden.</translation>
    </message>
    <message>
        <source>The SEPA template of this program cannot be read.</source>
        <translation>Die SEPA-Vorlage dieses Programms kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The SEPA file could not be written: %1</source>
        <translation>Die SEPA-Datei konnte nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::KVDashboardVue</name>
    <message>
        <source>The dashboard could not be saved as PDF.</source>
        <translation>Die Übersicht konnte nicht als PDF gesichert werden.</translation>
    </message>
    <message>
        <source>The dashboard could not be printed.</source>
        <translation>Die Übersicht konnte nicht gedruckt werden.</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::KVHistoryWebViewController</name>
    <message>
        <source>The link could not be opened.</source>
        <translation>Der Link konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Open this link?</source>
        <translation>Diesen Link öffnen?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Save Dashboard as PDF</source>
        <translation>Übersicht als PDF sichern</translation>
    </message>
    <message>
        <source>PDF Documents (*.pdf)</source>
        <translation>PDF-Dokumente (*.pdf)</translation>
    </message>
</context>
<context>
    <name>VatPreReturn</name>
    <message>
        <source>Disclaimer of Liability</source>
        <translation>Haftungsausschluss</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Akzeptieren</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Tavrel is trying its best to create reasonable values for the tax report. But it cannot be made responsible for the correctness and completeness of data! In any case you have to verify and complete the data personally again. For open questions please contact your accountant.</source>
        <translation>Tavrel bemüht sich, sinnvolle Werte für die Steuermeldung zu erstellen. Für die Richtigkeit und Vollständigkeit der Daten kann Tavrel aber keine Verantwortung übernehmen! Sie müssen die Daten in jedem Fall selbst noch einmal prüfen und vervollständigen. Bei offenen Fragen wenden Sie sich bitte an Ihre Steuerberatung.</translation>
    </message>
    <message>
        <source>VAT-Tax</source>
        <translation>Umsatzsteuer</translation>
    </message>
    <message>
        <source>These documents have no amount in the library's currency yet, so the pre-return would add different currencies. Add their exchange rates and try again:
%1</source>
        <translation>Diese Dokumente haben noch keinen Betrag in der Währung der Bibliothek, die Voranmeldung würde also verschiedene Währungen addieren. Ergänzen Sie ihre Wechselkurse und versuchen Sie es erneut:
%1</translation>
    </message>
    <message>
        <source>The VAT pre-return could not be written: %1</source>
        <translation>Die Umsatzsteuer-Voranmeldung konnte nicht geschrieben werden: %1</translation>
    </message>
</context>
<context>
    <name>DashboardActions</name>
    <message>
        <source>Save Dashboard as PDF</source>
        <translation>Dashboard als PDF sichern</translation>
    </message>
    <message>
        <source>The dashboard could not be saved as PDF: %1</source>
        <translation>Das Dashboard konnte nicht als PDF gesichert werden: %1</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::VueAppWindowController</name>
    <message>
        <source>Please wait…</source>
        <translation>Bitte warten…</translation>
    </message>
</context>
</TS>
