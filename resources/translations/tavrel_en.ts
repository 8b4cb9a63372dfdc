<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Tavrel</name>
    <message>
        <source>inout.debit</source>
        <translation>Debit</translation>
    </message>
    <message>
        <source>inout.credit</source>
        <translation>Credit</translation>
    </message>
    <message>
        <source>inout.document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>overlay.loading</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>overlay.loading.sync</source>
        <translation>Synchronising…</translation>
    </message>
    <message>
        <source>overlay.loading.database</source>
        <translation>Opening the database…</translation>
    </message>
    <message>
        <source>overlay.loading.modules</source>
        <translation>Starting modules…</translation>
    </message>
    <message>
        <source>overlay.loading.transactions</source>
        <translation>Applied %1 transactions</translation>
    </message>
    <message>
        <source>unlock.title</source>
        <translation>Library Locked</translation>
    </message>
    <message>
        <source>unlock.message</source>
        <translation>This library is encrypted. Enter its password to open it.</translation>
    </message>
    <message>
        <source>unlock.password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>unlock.capsLockOn</source>
        <translation>Caps Lock is on</translation>
    </message>
    <message>
        <source>unlock.cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>unlock.submit</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>unlock.wrongPassword</source>
        <translation>Wrong password. Please try again.</translation>
    </message>
    <message>
        <source>icloud.download.title</source>
        <translation>Downloading Library</translation>
    </message>
    <message>
        <source>icloud.download.message</source>
        <translation>The library's files are being downloaded from the cloud drive.</translation>
    </message>
    <message>
        <source>icloud.download.scanning</source>
        <translation>Looking for files to download…</translation>
    </message>
    <message>
        <source>icloud.download.progress</source>
        <translation>%1 of %2 files downloaded</translation>
    </message>
    <message>
        <source>icloud.download.cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Save...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Contact Support</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Amount</translation>
    </message>
    <message>
        <source>Attachment</source>
        <translation>Attachment</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Inspector</source>
        <translation>Inspector</translation>
    </message>
    <message>
        <source>Show Inspector</source>
        <translation>Show Inspector</translation>
    </message>
    <message>
        <source>Documents</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>Bank</source>
        <translation>Bank</translation>
    </message>
    <message>
        <source>Tax rate</source>
        <translation>Tax rate</translation>
    </message>
    <message>
        <source>Exchange rate</source>
        <translation>Exchange rate</translation>
    </message>
    <message>
        <source>Starred</source>
        <translation>Starred</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>label.identifier</source>
        <translation>Shown by its identifier</translation>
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
        <translation>today</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>yesterday</translation>
    </message>
    <message>
        <source>tomorrow</source>
        <translation>tomorrow</translation>
    </message>
    <message>
        <source>This is not a valid IBAN.</source>
        <translation>This is not a valid IBAN.</translation>
    </message>
    <message>
        <source>The IBAN could not be checked.</source>
        <translation>The IBAN could not be checked.</translation>
    </message>
    <message>
        <source>This date has no such day or month.</source>
        <translation>This date has no such day or month.</translation>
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
        <translation>Columns</translation>
    </message>
</context>
<context>
    <name>tavrel::uikit::AppDocTypeSegmentedControl</name>
    <message>
        <source>Kind of document</source>
        <translation>Kind of document</translation>
    </message>
</context>
</TS>
