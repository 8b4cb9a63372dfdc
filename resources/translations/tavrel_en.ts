<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Tavrel</name>
    <message>
        <source>%@ (will be set on confirm)</source>
        <translation>%@ (will be set on confirm)</translation>
    </message>
    <message>
        <source>New Entry</source>
        <translation>New Entry</translation>
    </message>
    <message>
        <source>Print for Duplex…</source>
        <translation>Print for Duplex…</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>No history to show.</source>
        <translation>No history to show.</translation>
    </message>
    <message>
        <source>Copy ID</source>
        <translation>Copy ID</translation>
    </message>
    <message>
        <source>Created</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>Updated</source>
        <translation>Updated</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>Show as PDF in File Manager</source>
        <translation>Show as PDF in File Manager</translation>
    </message>
    <message>
        <source>Copy as PDF</source>
        <translation>Copy as PDF</translation>
    </message>
    <message>
        <source>Merge one document into “%1”?</source>
        <translation>Merge one document into “%1”?</translation>
    </message>
    <message>
        <source>Income</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>Expense</source>
        <translation>Expense</translation>
    </message>
    <message>
        <source>Plain Document</source>
        <translation>Plain Document</translation>
    </message>
    <message>
        <source>Paid on the Document Date</source>
        <translation>Paid on the Document Date</translation>
    </message>
    <message>
        <source>Paid Today</source>
        <translation>Paid Today</translation>
    </message>
    <message>
        <source>Open Original File</source>
        <translation>Open Original File</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Features</source>
        <translation>Features</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30 days</translation>
    </message>
    <message>
        <source>90 days</source>
        <translation>90 days</translation>
    </message>
    <message>
        <source>12 months</source>
        <translation>12 months</translation>
    </message>
    <message>
        <source>filter.documents</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>filter.tavrel</source>
        <translation>Receipts</translation>
    </message>
    <message>
        <source>filter.credit</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>filter.debit</source>
        <translation>Expenses</translation>
    </message>
    <message>
        <source>Not Starred</source>
        <translation>Not Starred</translation>
    </message>
    <message>
        <source>Paid</source>
        <translation>Paid</translation>
    </message>
    <message>
        <source>Not Paid/filter</source>
        <translation>Not Paid</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>Not Confirmed</source>
        <translation>Not Confirmed</translation>
    </message>
    <message>
        <source>list.tooltipDuplicate</source>
        <translation>Possibly a duplicate of a document already in the library</translation>
    </message>
    <message>
        <source>%d</source>
        <translation>%d d</translation>
    </message>
    <message>
        <source>Amount in %@</source>
        <translation>Amount in %@</translation>
    </message>
    <message>
        <source>Tax in %@</source>
        <translation>Tax in %@</translation>
    </message>
    <message>
        <source>Net in %@</source>
        <translation>Net in %@</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Reference</translation>
    </message>
    <message numerus="yes">
        <source>%n documents</source>
        <translation>
            <numerusform>%n document</numerusform>
            <numerusform>%n documents</numerusform>
        </translation>
    </message>
    <message>
        <source>No Document</source>
        <translation>No Document</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>Open Original Source</source>
        <translation>Open Original Source</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Confirm and Mark Paid</source>
        <translation>Confirm and Mark Paid</translation>
    </message>
    <message>
        <source>Unconfirm</source>
        <translation>Unconfirm</translation>
    </message>
    <message>
        <source>Star</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Merge Documents…</source>
        <translation>Merge Documents…</translation>
    </message>
    <message>
        <source>Print…</source>
        <translation>Print…</translation>
    </message>
    <message>
        <source>Export as PDF…</source>
        <translation>Export as PDF…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>Report…</source>
        <translation>Report…</translation>
    </message>
    <message>
        <source>Save SEPA File</source>
        <translation>Save SEPA File</translation>
    </message>
    <message>
        <source>Move to Trash</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>Put Back</source>
        <translation>Put Back</translation>
    </message>
    <message>
        <source>Delete for Good…</source>
        <translation>Delete for Good…</translation>
    </message>
    <message>
        <source>Sort By</source>
        <translation>Sort By</translation>
    </message>
    <message>
        <source>Payment Date</source>
        <translation>Payment Date</translation>
    </message>
    <message>
        <source>Last Change</source>
        <translation>Last Change</translation>
    </message>
    <message>
        <source>Ascending</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>Descending</source>
        <translation>Descending</translation>
    </message>
    <message>
        <source>Merge %1 documents into “%2”?</source>
        <translation>Merge %1 documents into “%2”?</translation>
    </message>
    <message>
        <source>Their pages are appended to “%1” and they are archived.</source>
        <translation>Their pages are appended to “%1” and they are archived.</translation>
    </message>
    <message numerus="yes">
        <source>Delete %n documents for good?</source>
        <translation>
            <numerusform>Delete %n document for good?</numerusform>
            <numerusform>Delete %n documents for good?</numerusform>
        </translation>
    </message>
    <message>
        <source>This cannot be undone, on any computer of this library.</source>
        <translation>This cannot be undone, on any computer of this library.</translation>
    </message>
    <message numerus="yes">
        <source>%n documents could not be merged and were left as they were.</source>
        <translation>
            <numerusform>%n document could not be merged and was left as it was.</numerusform>
            <numerusform>%n documents could not be merged and were left as they were.</numerusform>
        </translation>
    </message>
    <message>
        <source>None of the documents has a readable PDF: nothing was merged.</source>
        <translation>None of the documents has a readable PDF: nothing was merged.</translation>
    </message>
    <message>
        <source>The PDF of the document to merge into cannot be read: nothing was merged.</source>
        <translation>The PDF of the document to merge into cannot be read: nothing was merged.</translation>
    </message>
    <message>
        <source>The merged PDF could not be stored: nothing was merged.</source>
        <translation>The merged PDF could not be stored: nothing was merged.</translation>
    </message>
    <message>
        <source>The document to merge into is gone: nothing was merged.</source>
        <translation>The document to merge into is gone: nothing was merged.</translation>
    </message>
    <message>
        <source>Open this address in the browser?</source>
        <translation>Open this address in the browser?</translation>
    </message>
    <message>
        <source>This source address is not opened.</source>
        <translation>This source address is not opened.</translation>
    </message>
    <message>
        <source>The PDF could not be written.</source>
        <translation>The PDF could not be written.</translation>
    </message>
    <message>
        <source>None of the documents has a readable PDF.</source>
        <translation>None of the documents has a readable PDF.</translation>
    </message>
    <message>
        <source>Export as PDF</source>
        <translation>Export as PDF</translation>
    </message>
    <message>
        <source>Nothing to print.</source>
        <translation>Nothing to print.</translation>
    </message>
    <message>
        <source>The documents could not be printed.</source>
        <translation>The documents could not be printed.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Unconfirmed</source>
        <translation>Unconfirmed</translation>
    </message>
    <message>
        <source>Not Paid</source>
        <translation>Not Paid</translation>
    </message>
    <message>
        <source>Recent Imports</source>
        <translation>Recent Imports</translation>
    </message>
    <message>
        <source>Trash</source>
        <translation>Trash</translation>
    </message>
    <message>
        <source>Journal</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Journal (paid)</source>
        <translation>Journal (paid)</translation>
    </message>
    <message>
        <source>1st quarter</source>
        <translation>1st quarter</translation>
    </message>
    <message>
        <source>2nd quarter</source>
        <translation>2nd quarter</translation>
    </message>
    <message>
        <source>3rd quarter</source>
        <translation>3rd quarter</translation>
    </message>
    <message>
        <source>4th quarter</source>
        <translation>4th quarter</translation>
    </message>
    <message>
        <source>1st trimester</source>
        <translation>1st trimester</translation>
    </message>
    <message>
        <source>2nd trimester</source>
        <translation>2nd trimester</translation>
    </message>
    <message>
        <source>3rd trimester</source>
        <translation>3rd trimester</translation>
    </message>
    <message>
        <source>1st semester</source>
        <translation>1st semester</translation>
    </message>
    <message>
        <source>2nd semester</source>
        <translation>2nd semester</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Categories</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>No Documents</source>
        <translation>No Documents</translation>
    </message>
    <message>
        <source>Drop PDF files, pictures or mail messages onto this window, or paste them, to add them to the library.</source>
        <translation>Drop PDF files, pictures or mail messages onto this window, or paste them, to add them to the library.</translation>
    </message>
    <message>
        <source>“%1” could not be imported: it is no longer there.</source>
        <translation>“%1” could not be imported: it is no longer there.</translation>
    </message>
    <message>
        <source>%1 files could not be imported: they are no longer there.</source>
        <translation>%1 files could not be imported: they are no longer there.</translation>
    </message>
    <message>
        <source>How to import documents</source>
        <translation>How to import documents</translation>
    </message>
    <message>
        <source>Hide Archived</source>
        <translation>Hide Archived</translation>
    </message>
    <message>
        <source>Import progress</source>
        <translation>Import progress</translation>
    </message>
    <message numerus="yes">
        <source>%n entries failed to import.</source>
        <translation>
            <numerusform>%n entry failed to import.</numerusform>
            <numerusform>%n entries failed to import.</numerusform>
        </translation>
    </message>
    <message>
        <source>Receipt Imported</source>
        <translation>Receipt Imported</translation>
    </message>
    <message numerus="yes">
        <source>%n receipts imported</source>
        <translation>
            <numerusform>%n receipt imported</numerusform>
            <numerusform>%n receipts imported</numerusform>
        </translation>
    </message>
    <message>
        <source>From tracker: %1</source>
        <translation>From tracker: %1</translation>
    </message>
    <message>
        <source>duplicate.title</source>
        <translation>This document is already in the library.</translation>
    </message>
    <message>
        <source>duplicate.message</source>
        <translation>Import it again anyway?</translation>
    </message>
    <message>
        <source>l.closeButImport</source>
        <translation>The library cannot be closed while documents are being imported. Wait until the import has finished.</translation>
    </message>
    <message>
        <source>error.alert.title</source>
        <translation>An error occurred</translation>
    </message>
    <message>
        <source>error.alert.help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>error.alert.contact_support</source>
        <translation>Contact Support</translation>
    </message>
    <message>
        <source>Importing…</source>
        <translation>Importing…</translation>
    </message>
    <message>
        <source>%1 of %2 imported</source>
        <translation>%1 of %2 imported</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>Stop Import</source>
        <translation>Stop Import</translation>
    </message>
    <message>
        <source>Sidebar</source>
        <translation>Sidebar</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>VAT ID</source>
        <translation>VAT ID</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Unarchive</source>
        <translation>Unarchive</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Gross</source>
        <translation>Gross</translation>
    </message>
    <message>
        <source>Library Settings</source>
        <translation>Library Settings</translation>
    </message>
    <message>
        <source>Empty Trash</source>
        <translation>Empty Trash</translation>
    </message>
    <message>
        <source>documenttype.default</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>trash.alertTitle</source>
        <translation>Empty the Trash?</translation>
    </message>
    <message>
        <source>trash.alertMessage</source>
        <translation>The documents in the Trash are deleted for good, on every computer that shares this library. This cannot be undone.</translation>
    </message>
    <message>
        <source>Reset List</source>
        <translation>Reset List</translation>
    </message>
    <message>
        <source>Last 24h group</source>
        <translation>Last 24h group</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Show by document date</source>
        <translation>Show by document date</translation>
    </message>
    <message>
        <source>Show by payment date</source>
        <translation>Show by payment date</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Quarter</source>
        <translation>Quarter</translation>
    </message>
    <message>
        <source>Trimester</source>
        <translation>Trimester</translation>
    </message>
    <message>
        <source>Semester</source>
        <translation>Semester</translation>
    </message>
    <message>
        <source>New Contact</source>
        <translation>New Contact</translation>
    </message>
    <message>
        <source>Archive empty contacts</source>
        <translation>Archive empty contacts</translation>
    </message>
    <message>
        <source>New Category</source>
        <translation>New Category</translation>
    </message>
    <message>
        <source>Archive empty categories</source>
        <translation>Archive empty categories</translation>
    </message>
    <message>
        <source>New Tag</source>
        <translation>New Tag</translation>
    </message>
    <message>
        <source>Archive empty tags</source>
        <translation>Archive empty tags</translation>
    </message>
    <message>
        <source>s.contactDefaultDoctype</source>
        <translation>Default kind for new documents</translation>
    </message>
    <message>
        <source>s.journalPerWeek</source>
        <translation>Week</translation>
    </message>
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
        <source>Document Date</source>
        <translation>Document Date</translation>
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
    <message>
        <source>Welcome to Tavrel</source>
        <translation>Welcome to Tavrel</translation>
    </message>
    <message>
        <source>Tavrel keeps your invoices, receipts and statements in a library folder.
Create a new library, try a demo library, or open an existing one.</source>
        <translation>Tavrel keeps your invoices, receipts and statements in a library folder.
Create a new library, try a demo library, or open an existing one.</translation>
    </message>
    <message>
        <source>Open Library…</source>
        <translation>Open Library…</translation>
    </message>
    <message>
        <source>Open Library</source>
        <translation>Open Library</translation>
    </message>
    <message>
        <source>About Tavrel</source>
        <translation>About Tavrel</translation>
    </message>
    <message>
        <source>Library</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>A document manager for bookkeeping papers.</source>
        <translation>A document manager for bookkeeping papers.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Open Library…</source>
        <translation>&amp;Open Library…</translation>
    </message>
    <message>
        <source>Save a &amp;Copy…</source>
        <translation>Save a &amp;Copy…</translation>
    </message>
    <message>
        <source>Save a Copy to a Fo&amp;lder…</source>
        <translation>Save a Copy to a Fo&amp;lder…</translation>
    </message>
    <message>
        <source>Open &amp;Default Library</source>
        <translation>Open &amp;Default Library</translation>
    </message>
    <message>
        <source>New De&amp;mo Library…</source>
        <translation>New De&amp;mo Library…</translation>
    </message>
    <message>
        <source>&amp;Import…</source>
        <translation>&amp;Import…</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>All Files</source>
        <translation>All Files</translation>
    </message>
    <message>
        <source>Enclosing Folder</source>
        <translation>Enclosing Folder</translation>
    </message>
    <message>
        <source>Import from &amp;Scanner…</source>
        <translation>Import from &amp;Scanner…</translation>
    </message>
    <message>
        <source>&amp;Export…</source>
        <translation>&amp;Export…</translation>
    </message>
    <message>
        <source>Export with &amp;Options…</source>
        <translation>Export with &amp;Options…</translation>
    </message>
    <message>
        <source>&amp;Report…</source>
        <translation>&amp;Report…</translation>
    </message>
    <message>
        <source>Import from Scanner with File &amp;Mode…</source>
        <translation>Import from Scanner with File &amp;Mode…</translation>
    </message>
    <message>
        <source>File type:</source>
        <translation>File type:</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>Save to:</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Check for &amp;Updates…</source>
        <translation>Check for &amp;Updates…</translation>
    </message>
    <message>
        <source>Tavrel Help</source>
        <translation>Tavrel Help</translation>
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
        <translation>Tavrel on Short Messages</translation>
    </message>
    <message>
        <source>Tavrel on Mastodon</source>
        <translation>Tavrel on Mastodon</translation>
    </message>
    <message>
        <source>Tavrel on Facebook</source>
        <translation>Tavrel on Facebook</translation>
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
        <translation>Check for &amp;Beta Updates…</translation>
    </message>
    <message>
        <source>Report a Bug…</source>
        <translation>Report a Bug…</translation>
    </message>
    <message>
        <source>Request a Feature…</source>
        <translation>Request a Feature…</translation>
    </message>
    <message>
        <source>Searching in Tavrel</source>
        <translation>Searching in Tavrel</translation>
    </message>
    <message>
        <source>&amp;Support…</source>
        <translation>&amp;Support…</translation>
    </message>
    <message>
        <source>Show &amp;Log File</source>
        <translation>Show &amp;Log File</translation>
    </message>
    <message>
        <source>Crash</source>
        <translation>Crash</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>&amp;About Tavrel</source>
        <translation>&amp;About Tavrel</translation>
    </message>
    <message>
        <source>Add Tavrel to your applications menu?</source>
        <translation>Add Tavrel to your applications menu?</translation>
    </message>
    <message>
        <source>Tavrel then opens its libraries and links from the desktop.</source>
        <translation>Tavrel then opens its libraries and links from the desktop.</translation>
    </message>
    <message>
        <source>The desktop entry could not be written to %1.</source>
        <translation>The desktop entry could not be written to %1.</translation>
    </message>
    <message>
        <source>The support attachments are in %1.</source>
        <translation>The support attachments are in %1.</translation>
    </message>
    <message>
        <source>Look at them and send what you want to share with your message.</source>
        <translation>Look at them and send what you want to share with your message.</translation>
    </message>
    <message>
        <source>Your mail program shows a new message with them attached; remove what you do not want to share.</source>
        <translation>Your mail program shows a new message with them attached; remove what you do not want to share.</translation>
    </message>
    <message>
        <source>Tavrel Support Request</source>
        <translation>Tavrel Support Request</translation>
    </message>
    <message>
        <source>Please describe what you were doing when the problem occurred.</source>
        <translation>Please describe what you were doing when the problem occurred.</translation>
    </message>
    <message>
        <source>Tavrel ended unexpectedly last time. May crash reports be sent to help fix this?</source>
        <translation>Tavrel ended unexpectedly last time. May crash reports be sent to help fix this?</translation>
    </message>
    <message>
        <source>May a report of this problem be sent?</source>
        <translation>May a report of this problem be sent?</translation>
    </message>
    <message>
        <source>The report holds where the program was, never the values of your documents. You can change whether to ask in the settings.</source>
        <translation>The report holds where the program was, never the values of your documents. You can change whether to ask in the settings.</translation>
    </message>
    <message>
        <source>OK with comment</source>
        <translation>OK with comment</translation>
    </message>
    <message>
        <source>Tavrel crashed in the previous run</source>
        <translation>Tavrel crashed in the previous run</translation>
    </message>
    <message>
        <source>An error occurred</source>
        <translation>An error occurred</translation>
    </message>
    <message>
        <source>Reports hold where the program was, never the values of your documents. They are kept in %1.</source>
        <translation>Reports hold where the program was, never the values of your documents. They are kept in %1.</translation>
    </message>
    <message>
        <source>Tavrel %1 is available.</source>
        <translation>Tavrel %1 is available.</translation>
    </message>
    <message>
        <source>Tavrel cannot look for updates.</source>
        <translation>Tavrel cannot look for updates.</translation>
    </message>
    <message>
        <source>No update feed address (HTTPS) is set.</source>
        <translation>No update feed address (HTTPS) is set.</translation>
    </message>
    <message>
        <source>The update check failed.</source>
        <translation>The update check failed.</translation>
    </message>
    <message>
        <source>You&apos;re up to date!</source>
        <translation>You&apos;re up to date!</translation>
    </message>
    <message>
        <source>Tavrel %1 is the newest version available.</source>
        <translation>Tavrel %1 is the newest version available.</translation>
    </message>
    <message>
        <source>Download it from the Tavrel web site; nothing is installed by itself.</source>
        <translation>Download it from the Tavrel web site; nothing is installed by itself.</translation>
    </message>
    <message>
        <source>Import a PDF document of %1 KB handed over by a link?</source>
        <translation>Import a PDF document of %1 KB handed over by a link?</translation>
    </message>
    <message>
        <source>Only import it when you just asked for it yourself.</source>
        <translation>Only import it when you just asked for it yourself.</translation>
    </message>
    <message>
        <source>Import from Scanner</source>
        <translation>Import from Scanner</translation>
    </message>
    <message>
        <source>Select a scanner from the list.</source>
        <translation>Select a scanner from the list.</translation>
    </message>
    <message>
        <source>%1 dpi</source>
        <translation>%1 dpi</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Resolution:</translation>
    </message>
    <message>
        <source>Source:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>Page size:</source>
        <translation>Page size:</translation>
    </message>
    <message>
        <source>Whole scan area</source>
        <translation>Whole scan area</translation>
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
        <translation>Business card</translation>
    </message>
    <message>
        <source>Flatbed</source>
        <translation>Flatbed</translation>
    </message>
    <message>
        <source>Automatic Document Feeder</source>
        <translation>Automatic Document Feeder</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Looking for scanners…</source>
        <translation>Looking for scanners…</translation>
    </message>
    <message>
        <source>No scanners: %1</source>
        <translation>No scanners: %1</translation>
    </message>
    <message>
        <source>No scanners found.</source>
        <translation>No scanners found.</translation>
    </message>
    <message>
        <source>1 scanner found.</source>
        <translation>1 scanner found.</translation>
    </message>
    <message>
        <source>%1 scanners found.</source>
        <translation>%1 scanners found.</translation>
    </message>
    <message>
        <source>Scanning…</source>
        <translation>Scanning…</translation>
    </message>
    <message>
        <source>Scan stopped.</source>
        <translation>Scan stopped.</translation>
    </message>
    <message>
        <source>Scanner error: %1</source>
        <translation>Scanner error: %1</translation>
    </message>
    <message>
        <source>1 page scanned.</source>
        <translation>1 page scanned.</translation>
    </message>
    <message>
        <source>%1 pages scanned.</source>
        <translation>%1 pages scanned.</translation>
    </message>
    <message>
        <source>Scanner busy</source>
        <translation>Scanner busy</translation>
    </message>
    <message>
        <source>Interrupt the current scanner task and close window?</source>
        <translation>Interrupt the current scanner task and close window?</translation>
    </message>
    <message>
        <source>Add tracked folder</source>
        <translation>Add tracked folder</translation>
    </message>
    <message>
        <source>trackedFolder.question</source>
        <translation>Shall documents that are added to this folder later be imported automatically?

%1</translation>
    </message>
    <message>
        <source>Add Tracker</source>
        <translation>Add Tracker</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Never ask again</source>
        <translation>Never ask again</translation>
    </message>
    <message>
        <source>source.choose</source>
        <translation>Observe Folder</translation>
    </message>
    <message>
        <source>source.intro</source>
        <translation>Files saved into these folders on this computer are imported into the library.</translation>
    </message>
    <message>
        <source>source.list</source>
        <translation>Observed folders</translation>
    </message>
    <message>
        <source>source.add</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <source>source.remove</source>
        <translation>Remove folder</translation>
    </message>
    <message>
        <source>source.help</source>
        <translation>Help on observed folders</translation>
    </message>
    <message>
        <source>source.delete_after_import</source>
        <translation>Move imported files out of the folder</translation>
    </message>
    <message>
        <source>library.error.title</source>
        <translation>The library could not be opened.</translation>
    </message>
    <message>
        <source>library.error.shouldNotOpen</source>
        <translation>This library was made by an older version of Tavrel and must be converted before it opens.</translation>
    </message>
    <message>
        <source>library.error.invalidFormat</source>
        <translation>This folder is no Tavrel library, or its info file is damaged.</translation>
    </message>
    <message>
        <source>library.error.newerVersionRequired</source>
        <translation>This library was saved by a newer version of Tavrel.</translation>
    </message>
    <message>
        <source>library.error.newerVersionRequired.recovery</source>
        <translation>Install the newest version of Tavrel to open it.</translation>
    </message>
    <message>
        <source>library.error.internalDatabase</source>
        <translation>The library's database could not be read.</translation>
    </message>
    <message>
        <source>library.error.internalDatabase.recovery</source>
        <translation>Quit Tavrel and open the library again. If this keeps happening, contact support.</translation>
    </message>
    <message>
        <source>library.error.internalDatabaseNoRepair</source>
        <translation>The library's database is damaged and cannot be repaired.</translation>
    </message>
    <message>
        <source>library.error.workspaceNotCreated</source>
        <translation>The library's folders on this computer could not be created.</translation>
    </message>
    <message>
        <source>library.error.infoDamaged</source>
        <translation>The library's info file (info.json) is damaged.</translation>
    </message>
    <message>
        <source>library.error.infoDamaged.recovery</source>
        <translation>The library folder keeps a copy of it named .info.json: put a copy of that file in place of info.json, or restore info.json from a backup. Then open the library again.</translation>
    </message>
    <message>
        <source>library.error.encryptionRemoved</source>
        <translation>This computer has opened this library protected by a password, but its info file (info.json) no longer holds the password protection. The library is not opened, so that nothing is read from it or stored in it unprotected.</translation>
    </message>
    <message>
        <source>library.error.encryptionRemoved.recovery</source>
        <translation>Restore info.json from a backup, or copy it from another computer that opens this library with its password. Then open the library again.</translation>
    </message>
    <message>
        <source>library.error.fileUnreadable</source>
        <translation>A file of the library could not be read or written.</translation>
    </message>
    <message>
        <source>library.error.fileUnreadable.recovery</source>
        <translation>Make sure the library folder is complete and that you may read and change it (a synchronised folder may still be downloading it), then open the library again.</translation>
    </message>
    <message>
        <source>library.error.saveFailed</source>
        <translation>The library could not be saved.</translation>
    </message>
    <message>
        <source>library.error.saveCommit</source>
        <translation>The value being edited could not be taken over, so the library was not saved.</translation>
    </message>
    <message>
        <source>library.close.unsaved</source>
        <translation>The latest changes to “%1” could not be saved.</translation>
    </message>
    <message>
        <source>library.close.unsaved.info</source>
        <translation>Close it anyway and lose them? Cancel keeps the library open; free some space on the disk and try again.</translation>
    </message>
    <message>
        <source>library.close.keptOpen</source>
        <translation>Tavrel stays open: the latest changes to “%1” could not be saved. Free some space on the disk, then quit again.</translation>
    </message>
    <message>
        <source>Create Library…</source>
        <translation>Create Library…</translation>
    </message>
    <message>
        <source>Create Demo Library…</source>
        <translation>Create Demo Library…</translation>
    </message>
    <message>
        <source>“%1” waits to be imported: it goes into the library you create or open here.</source>
        <translation>“%1” waits to be imported: it goes into the library you create or open here.</translation>
    </message>
    <message>
        <source>%1 files wait to be imported: they go into the library you create or open here.</source>
        <translation>%1 files wait to be imported: they go into the library you create or open here.</translation>
    </message>
    <message>
        <source>&amp;New Library…</source>
        <translation>&amp;New Library…</translation>
    </message>
    <message>
        <source>New Library &amp;Folder…</source>
        <translation>New Library &amp;Folder…</translation>
    </message>
    <message>
        <source>New Library</source>
        <translation>New Library</translation>
    </message>
    <message>
        <source>New library</source>
        <translation>New library</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Where:</source>
        <translation>Where:</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>save.copy.title</source>
        <translation>Save a Copy</translation>
    </message>
    <message>
        <source>save.copy.action</source>
        <translation>Save Copy</translation>
    </message>
    <message>
        <source>save.copy.appendix</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Saving a Copy</source>
        <translation>Saving a Copy</translation>
    </message>
    <message>
        <source>Copying the library to “%1”…</source>
        <translation>Copying the library to “%1”…</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Tavrel Library</source>
        <translation>Tavrel Library</translation>
    </message>
    <message>
        <source>Tavrel Library Folder</source>
        <translation>Tavrel Library Folder</translation>
    </message>
    <message>
        <source>Storage type</source>
        <translation>Storage type</translation>
    </message>
    <message>
        <source>Library package</source>
        <translation>Library package</translation>
    </message>
    <message>
        <source>Plain folder</source>
        <translation>Plain folder</translation>
    </message>
    <message>
        <source>Currency</source>
        <translation>Currency</translation>
    </message>
    <message>
        <source>Tax rates</source>
        <translation>Tax rates</translation>
    </message>
    <message>
        <source>Add rate</source>
        <translation>Add rate</translation>
    </message>
    <message>
        <source>Remove rate</source>
        <translation>Remove rate</translation>
    </message>
    <message>
        <source>Number of documents</source>
        <translation>Number of documents</translation>
    </message>
    <message>
        <source>Strip history</source>
        <translation>Strip history</translation>
    </message>
    <message>
        <source>Leave out the original files</source>
        <translation>Leave out the original files</translation>
    </message>
    <message>
        <source>Repair mode</source>
        <translation>Repair mode</translation>
    </message>
    <message>
        <source>Open the copy afterwards</source>
        <translation>Open the copy afterwards</translation>
    </message>
    <message>
        <source>Seal with a password</source>
        <translation>Seal with a password</translation>
    </message>
    <message>
        <source>Password (at least 10 characters)</source>
        <translation>Password (at least 10 characters)</translation>
    </message>
    <message>
        <source>Repeat the password</source>
        <translation>Repeat the password</translation>
    </message>
    <message>
        <source>Weak password</source>
        <translation>Weak password</translation>
    </message>
    <message>
        <source>Fair password</source>
        <translation>Fair password</translation>
    </message>
    <message>
        <source>Good password</source>
        <translation>Good password</translation>
    </message>
    <message>
        <source>Strong password</source>
        <translation>Strong password</translation>
    </message>
    <message>
        <source>The passwords do not match.</source>
        <translation>The passwords do not match.</translation>
    </message>
    <message>
        <source>The password must have at least 10 characters.</source>
        <translation>The password must have at least 10 characters.</translation>
    </message>
    <message>
        <source>Enter a password to seal the library.</source>
        <translation>Enter a password to seal the library.</translation>
    </message>
    <message>
        <source>A library name cannot contain “/”.</source>
        <translation>A library name cannot contain “/”.</translation>
    </message>
    <message>
        <source>“%1” is not a Tavrel library.</source>
        <translation>“%1” is not a Tavrel library.</translation>
    </message>
    <message>
        <source>Choose the folder or package of a library. Papers are added to a library with Import…</source>
        <translation>Choose the folder or package of a library. Papers are added to a library with Import…</translation>
    </message>
    <message>
        <source>Enter a name for the library.</source>
        <translation>Enter a name for the library.</translation>
    </message>
    <message>
        <source>Choose an existing folder for the library.</source>
        <translation>Choose an existing folder for the library.</translation>
    </message>
    <message>
        <source>Keep your password safe. Without it nobody, not even we, can open the library or recover its documents.</source>
        <translation>Keep your password safe. Without it nobody, not even we, can open the library or recover its documents.</translation>
    </message>
    <message>
        <source>Learn more</source>
        <translation>Learn more</translation>
    </message>
    <message>
        <source>“%1” already exists. Do you want to replace it?</source>
        <translation>“%1” already exists. Do you want to replace it?</translation>
    </message>
    <message>
        <source>The item there is moved to the Trash.</source>
        <translation>The item there is moved to the Trash.</translation>
    </message>
    <message>
        <source>“%1” could not be moved to the Trash, so the library was not created.</source>
        <translation>“%1” could not be moved to the Trash, so the library was not created.</translation>
    </message>
    <message>
        <source>The library could not be created at %1: %2</source>
        <translation>The library could not be created at %1: %2</translation>
    </message>
    <message>
        <source>Migrate old library?</source>
        <translation>Migrate old library?</translation>
    </message>
    <message>
        <source>Migrate and choose new location</source>
        <translation>Migrate and choose new location</translation>
    </message>
    <message>
        <source>Found an old library, do you want to migrate it?</source>
        <translation>Found an old library, do you want to migrate it?</translation>
    </message>
    <message>
        <source>If you choose to migrate, you will have to choose a new location for the library.</source>
        <translation>If you choose to migrate, you will have to choose a new location for the library.</translation>
    </message>
    <message>
        <source>Be aware that the process may take some time and UI may freeze for some seconds.</source>
        <translation>Be aware that the process may take some time and UI may freeze for some seconds.</translation>
    </message>
    <message>
        <source>The new library cannot be placed in or around the old one.</source>
        <translation>The new library cannot be placed in or around the old one.</translation>
    </message>
    <message>
        <source>The library could not be migrated: %1</source>
        <translation>The library could not be migrated: %1</translation>
    </message>
    <message>
        <source>Stored files that could not be carried:</source>
        <translation>Stored files that could not be carried:</translation>
    </message>
    <message>
        <source>Old values without a place in the new library:</source>
        <translation>Old values without a place in the new library:</translation>
    </message>
    <message>
        <source>… and %1 more lines</source>
        <translation>… and %1 more lines</translation>
    </message>
    <message>
        <source>The library was migrated, but not everything had a place in it.</source>
        <translation>The library was migrated, but not everything had a place in it.</translation>
    </message>
    <message>
        <source>The library cannot be made where the open library is, inside it or around it. Choose another place.</source>
        <translation>The library cannot be made where the open library is, inside it or around it. Choose another place.</translation>
    </message>
    <!-- The sidebar's nodes and questions. -->
    <message>
        <source>tree.nofile</source>
        <translation>Without File</translation>
    </message>
    <message>
        <source>no-date</source>
        <translation>Without Date</translation>
    </message>
    <message>
        <source>o.journalWeek</source>
        <translation>Week %@</translation>
    </message>
    <message>
        <source>no-provider</source>
        <translation>Without Contact</translation>
    </message>
    <message>
        <source>no-category</source>
        <translation>Without Category</translation>
    </message>
    <message>
        <source>no-tags</source>
        <translation>Without Tags</translation>
    </message>
    <message>
        <source>dialog.deleteMessage</source>
        <translation>Do you want to delete “%@”?</translation>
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
        <translation>Copy the version</translation>
    </message>
    <message>
        <source>about.notice</source>
        <translation>A document manager for bookkeeping papers.
Made for the self-employed and small businesses.</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>Terms of Service</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>&amp;Find</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>&amp;Library</source>
        <translation>&amp;Library</translation>
    </message>
    <message>
        <source>&amp;Sync Now</source>
        <translation>&amp;Sync Now</translation>
    </message>
    <message>
        <source>&amp;Rebuild from Sync Files</source>
        <translation>&amp;Rebuild from Sync Files</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>As &amp;List</source>
        <translation>As &amp;List</translation>
    </message>
    <message>
        <source>As &amp;Table</source>
        <translation>As &amp;Table</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>Single Page</translation>
    </message>
    <message>
        <source>Single Page Continuous</source>
        <translation>Single Page Continuous</translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation>Two Pages</translation>
    </message>
    <message>
        <source>Two Pages Continuous</source>
        <translation>Two Pages Continuous</translation>
    </message>
    <message>
        <source>Automatically Resize</source>
        <translation>Automatically Resize</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>Show PDF Controls</source>
        <translation>Show PDF Controls</translation>
    </message>
    <message>
        <source>Document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Converted</source>
        <translation>Converted</translation>
    </message>
    <message>
        <source>Tax</source>
        <translation>Tax</translation>
    </message>
    <message>
        <source>Pay</source>
        <translation>Pay</translation>
    </message>
    <message>
        <source>Confirm and Next</source>
        <translation>Confirm and Next</translation>
    </message>
    <message>
        <source>Confirm and Paid</source>
        <translation>Confirm and Paid</translation>
    </message>
    <message>
        <source>gobd.finalize</source>
        <translation>Finalize</translation>
    </message>
    <message>
        <source>gobd.unlockButton</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>gobd.unlockWarningMessage</source>
        <translation>This document is finalized for revision safety. Unlocking it makes it editable again; the unlocking is noted with the document, with the date, this computer and your reason.</translation>
    </message>
    <message>
        <source>gobd.unlockReason</source>
        <translation>Reason for unlocking</translation>
    </message>
    <message>
        <source>gobd.unlockFailed</source>
        <translation>The document could not be unlocked.</translation>
    </message>
    <message>
        <source>info.showHistory</source>
        <translation>Show History</translation>
    </message>
    <message>
        <source>info.showInfo</source>
        <translation>Show Information</translation>
    </message>
    <message>
        <source>typed</source>
        <translation>typed</translation>
    </message>
    <message>
        <source>SEPA</source>
        <translation>SEPA</translation>
    </message>
    <message>
        <source>SEPA QR Code</source>
        <translation>SEPA QR Code</translation>
    </message>
    <message>
        <source>SEPA Setup</source>
        <translation>SEPA Setup</translation>
    </message>
    <message>
        <source>sepa</source>
        <translation>sepa</translation>
    </message>
    <message>
        <source>No banking application is set up for this payment. Choose SEPA to write a transfer file.</source>
        <translation>No banking application is set up for this payment. Choose SEPA to write a transfer file.</translation>
    </message>
    <message>
        <source>The tax the gross contains at this rate</source>
        <translation>The tax the gross contains at this rate</translation>
    </message>
    <message>
        <source>Export File Name</source>
        <translation>Export File Name</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Exchange Rate</source>
        <translation>Exchange Rate</translation>
    </message>
    <message>
        <source>Exchange Rate Date</source>
        <translation>Exchange Rate Date</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Document Type</translation>
    </message>
    <message>
        <source>Tax %@%%</source>
        <translation>Tax %@%%</translation>
    </message>
    <message>
        <source>export.doctype.document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>export.doctype.credit</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>export.doctype.debit</source>
        <translation>Expense</translation>
    </message>
    <message>
        <source>export.fileNameDocuments</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>export.fileNameOriginals</source>
        <translation>Originals</translation>
    </message>
    <message>
        <source>export.error.xlsWrite</source>
        <translation>The Excel file could not be written.</translation>
    </message>
    <message>
        <source>export.error.pdfWrite</source>
        <translation>The PDF file could not be written.</translation>
    </message>
    <message>
        <source>Unassigned</source>
        <translation>Unassigned</translation>
    </message>
    <message>
        <source> Export</source>
        <translation> Export</translation>
    </message>
    <message>
        <source> Report</source>
        <translation> Report</translation>
    </message>
    <message>
        <source>Export Content</source>
        <translation>Export Content</translation>
    </message>
    <message>
        <source>Documents as PDF</source>
        <translation>Documents as PDF</translation>
    </message>
    <message>
        <source>Formatted with recognized values</source>
        <translation>Formatted with recognized values</translation>
    </message>
    <message>
        <source>Create Placeholder PDF</source>
        <translation>Create Placeholder PDF</translation>
    </message>
    <message>
        <source>Single PDF File for each Receipt</source>
        <translation>Single PDF File for each Receipt</translation>
    </message>
    <message>
        <source>One Combined PDF File</source>
        <translation>One Combined PDF File</translation>
    </message>
    <message>
        <source>Original Source File</source>
        <translation>Original Source File</translation>
    </message>
    <message>
        <source>Excel File</source>
        <translation>Excel File</translation>
    </message>
    <message>
        <source>Grouped by Categories</source>
        <translation>Grouped by Categories</translation>
    </message>
    <message>
        <source>Show +/- signs</source>
        <translation>Show +/- signs</translation>
    </message>
    <message>
        <source>CSV File</source>
        <translation>CSV File</translation>
    </message>
    <message>
        <source>JSON File</source>
        <translation>JSON File</translation>
    </message>
    <message>
        <source>DATEV</source>
        <translation>DATEV</translation>
    </message>
    <message>
        <source>Option</source>
        <translation>Option</translation>
    </message>
    <message>
        <source>Archive as ZIP File</source>
        <translation>Archive as ZIP File</translation>
    </message>
    <message>
        <source>Create Export Folder</source>
        <translation>Create Export Folder</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columns</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>Preparing pages…</source>
        <translation>Preparing pages…</translation>
    </message>
    <message>
        <source>Exporting…</source>
        <translation>Exporting…</translation>
    </message>
    <message>
        <source>The export could not be completed</source>
        <translation>The export could not be completed</translation>
    </message>
    <message>
        <source>ISO: %@</source>
        <translation>ISO: %@</translation>
    </message>
    <message>
        <source>Localized: %@</source>
        <translation>Localized: %@</translation>
    </message>
    <message>
        <source>Year: %@</source>
        <translation>Year: %@</translation>
    </message>
    <message>
        <source>Month: %@</source>
        <translation>Month: %@</translation>
    </message>
    <message>
        <source>Day: %@</source>
        <translation>Day: %@</translation>
    </message>
    <message>
        <source>Week: %@</source>
        <translation>Week: %@</translation>
    </message>
    <message>
        <source>Weekday: %@</source>
        <translation>Weekday: %@</translation>
    </message>
    <message>
        <source>Quarter: %@</source>
        <translation>Quarter: %@</translation>
    </message>
    <message>
        <source>Default: %@</source>
        <translation>Default: %@</translation>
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
        <translation>Original (without cents, %@)</translation>
    </message>
    <message>
        <source>Long: %@</source>
        <translation>Long: %@</translation>
    </message>
    <message>
        <source>Short: %@</source>
        <translation>Short: %@</translation>
    </message>
    <message>
        <source>Show Sum</source>
        <translation>Show Sum</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>Attach Documents</source>
        <translation>Attach Documents</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>Save as PDF...</source>
        <translation>Save as PDF...</translation>
    </message>
    <message>
        <source>Report</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Page %@</source>
        <translation>Page %@</translation>
    </message>
    <message>
        <source>not converted</source>
        <translation>not converted</translation>
    </message>
    <message>
        <source>%@ not converted, not in the sums</source>
        <translation>%@ not converted, not in the sums</translation>
    </message>
    <message>
        <source>The report could not be printed</source>
        <translation>The report could not be printed</translation>
    </message>
    <message>
        <source>The printer could not be used.</source>
        <translation>The printer could not be used.</translation>
    </message>
    <message>
        <source>The report could not be saved</source>
        <translation>The report could not be saved</translation>
    </message>
    <message>
        <source>s.templateTooltip</source>
        <translation>Click a token to add it to the template being edited, or drag it to its place in any template. Tokens stand in braces; everything else is kept as text.</translation>
    </message>
    <message>
        <source>Net</source>
        <translation>Net</translation>
    </message>
    <message>
        <source>Unique ID</source>
        <translation>Unique ID</translation>
    </message>
    <message>
        <source>PDF Top Left</source>
        <translation>PDF Top Left</translation>
    </message>
    <message>
        <source>PDF Top Right</source>
        <translation>PDF Top Right</translation>
    </message>
    <message>
        <source>PDF Bottom Left</source>
        <translation>PDF Bottom Left</translation>
    </message>
    <message>
        <source>PDF Bottom Right</source>
        <translation>PDF Bottom Right</translation>
    </message>
    <message>
        <source>Bank Transfer Reason</source>
        <translation>Bank Transfer Reason</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>s.library.title</source>
        <translation>Library Settings</translation>
    </message>
    <message>
        <source>s.tab.general</source>
        <translation>General</translation>
    </message>
    <message>
        <source>s.tab.properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>s.tab.folders</source>
        <translation>Observed Folders</translation>
    </message>
    <message>
        <source>s.tab.banking</source>
        <translation>Banking</translation>
    </message>
    <message>
        <source>s.tab.templates</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>s.tab.log</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>s.general</source>
        <translation>General</translation>
    </message>
    <message>
        <source>s.deviceTitle</source>
        <translation>Name of this computer</translation>
    </message>
    <message>
        <source>s.revisionSafetyMode</source>
        <translation>Revision safety</translation>
    </message>
    <message>
        <source>s.revisionSafetyModeOff</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>s.revisionSafetyModeOn</source>
        <translation>On</translation>
    </message>
    <message>
        <source>s.duplicateDetectionLabel</source>
        <translation>Detect duplicates on import</translation>
    </message>
    <message>
        <source>s.exchangeRateLabel</source>
        <translation>Fetch daily exchange rates</translation>
    </message>
    <message>
        <source>s.documentSection</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>s.currencyLabel</source>
        <translation>Currency</translation>
    </message>
    <message>
        <source>s.taxRatesLabel</source>
        <translation>Tax rates</translation>
    </message>
    <message>
        <source>s.taxRatesPlaceholder</source>
        <translation>New rate</translation>
    </message>
    <message>
        <source>s.taxRateRemove</source>
        <translation>Remove this rate</translation>
    </message>
    <message>
        <source>s.doctype.expense</source>
        <translation>Expense</translation>
    </message>
    <message>
        <source>s.doctype.income</source>
        <translation>Income</translation>
    </message>
    <message>
        <source>s.doctype.document</source>
        <translation>Document</translation>
    </message>
    <message>
        <source>s.defaultDocType</source>
        <translation>Kind of new documents</translation>
    </message>
    <message>
        <source>s.featureSection</source>
        <translation>Recognition</translation>
    </message>
    <message>
        <source>s.featureClassificationLabel</source>
        <translation>Propose contacts of similar documents</translation>
    </message>
    <message>
        <source>s.featureIdentifierLabel</source>
        <translation>Take the recognised title</translation>
    </message>
    <message>
        <source>s.featureCurrencyLabel</source>
        <translation>Take the recognised currency</translation>
    </message>
    <message>
        <source>s.featurePagesLabel</source>
        <translation>Pages read</translation>
    </message>
    <message>
        <source>s.featureDateFormatMDYLabel</source>
        <translation>Numeric dates</translation>
    </message>
    <message>
        <source>s.featureDateFormatMDYOption</source>
        <translation>Month/Day/Year</translation>
    </message>
    <message>
        <source>s.featureDateFormatDMYOption</source>
        <translation>Day/Month/Year</translation>
    </message>
    <message>
        <source>s.referenceSection</source>
        <translation>Reference numbers</translation>
    </message>
    <message>
        <source>s.referenceCountLabel</source>
        <translation>Next counter</translation>
    </message>
    <message>
        <source>s.referenceCountRefused</source>
        <translation>Only a whole number is taken; the stored counter is kept.</translation>
    </message>
    <message>
        <source>s.journalSection</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>s.dateSignificant</source>
        <translation>Date that counts</translation>
    </message>
    <message>
        <source>s.dateDocument</source>
        <translation>Document date</translation>
    </message>
    <message>
        <source>s.datePayment</source>
        <translation>Payment date</translation>
    </message>
    <message>
        <source>s.journalLabel</source>
        <translation>Periods</translation>
    </message>
    <message>
        <source>s.financialYearLabel</source>
        <translation>Financial year starts</translation>
    </message>
    <message>
        <source>s.financialYearDay</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>s.financialYearMonth</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>s.props</source>
        <translation>Shown in the inspector</translation>
    </message>
    <message>
        <source>Payment</source>
        <translation>Payment</translation>
    </message>
    <message>
        <source>Banking</source>
        <translation>Banking</translation>
    </message>
    <message>
        <source>s.banking</source>
        <translation>SEPA credit transfers</translation>
    </message>
    <message>
        <source>s.banking.description</source>
        <translation>The account that pays the transfers written for documents.</translation>
    </message>
    <message>
        <source>s.banking.name</source>
        <translation>Account holder</translation>
    </message>
    <message>
        <source>s.banking.namePlaceholder</source>
        <translation>Name of the account holder</translation>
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
        <translation>“%1” is no valid IBAN; the stored one is kept.</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOn</source>
        <translation>Switch revision safety on?</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOnInfo</source>
        <translation>Confirmed documents can then no longer be changed, on every computer of this library.</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOff</source>
        <translation>Switch revision safety off?</translation>
    </message>
    <message>
        <source>s.revisionSafetyAskOffInfo</source>
        <translation>Every confirmed document can then be changed again, on every computer of this library. The switch is recorded with its time and this computer's name.</translation>
    </message>
    <message>
        <source>Show Original Source in File Manager</source>
        <translation>Show Original Source in File Manager</translation>
    </message>
    <message>
        <source>Print Documents Formatted…</source>
        <translation>Print Documents Formatted…</translation>
    </message>
    <message>
        <source>Print Formatted for Duplex…</source>
        <translation>Print Formatted for Duplex…</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>&amp;Document</source>
        <translation>&amp;Document</translation>
    </message>
    <message>
        <source>There are no documents in the list.</source>
        <translation>There are no documents in the list.</translation>
    </message>
    <message>
        <source>The temporary folder cannot be made.</source>
        <translation>The temporary folder cannot be made.</translation>
    </message>
    <message>
        <source>Print Documents…</source>
        <translation>Print Documents…</translation>
    </message>
    <message>
        <source>g.settings.title</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>&amp;Settings…</source>
        <translation>&amp;Settings…</translation>
    </message>
    <message>
        <source>g.general</source>
        <translation>General</translation>
    </message>
    <message>
        <source>g.ocr</source>
        <translation>Recognition</translation>
    </message>
    <message>
        <source>g.reminder</source>
        <translation>Filing reminders</translation>
    </message>
    <message>
        <source>g.reminder.begin</source>
        <translation>At the beginning</translation>
    </message>
    <message>
        <source>g.reminder.end</source>
        <translation>At the end</translation>
    </message>
    <message>
        <source>g.reminder.of</source>
        <translation>of every</translation>
    </message>
    <message>
        <source>g.reminder.week</source>
        <translation>week</translation>
    </message>
    <message>
        <source>g.reminder.month</source>
        <translation>month</translation>
    </message>
    <message>
        <source>g.reminder.quarter</source>
        <translation>quarter</translation>
    </message>
    <message>
        <source>g.reminder.description</source>
        <translation>A desktop notification reminds you to file your papers. Changes take effect at the next start.</translation>
    </message>
    <message>
        <source>g.tempFolderCleanup</source>
        <translation>Remove temporary files when quitting</translation>
    </message>
    <message>
        <source>g.tempFolderCleanup.description</source>
        <translation>When the program quits, its temporary and local data folders are removed; your libraries are not touched.</translation>
    </message>
    <message>
        <source>g.updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>g.updates.check</source>
        <translation>Check for Updates Now</translation>
    </message>
    <message>
        <source>g.updates.automatic</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>g.updates.beta</source>
        <translation>Include beta versions</translation>
    </message>
    <message>
        <source>g.updates.description</source>
        <translation>Updates are looked for at the update addresses set for this program.</translation>
    </message>
    <message>
        <source>g.updates.website</source>
        <translation>More on the website</translation>
    </message>
    <message>
        <source>g.crashReports</source>
        <translation>Crash reports</translation>
    </message>
    <message>
        <source>g.crashReports.ask</source>
        <translation>Ask for each report</translation>
    </message>
    <message>
        <source>g.crashReports.always</source>
        <translation>Always send</translation>
    </message>
    <message>
        <source>g.crashReports.never</source>
        <translation>Never send</translation>
    </message>
    <message>
        <source>g.crashReports.description</source>
        <translation>Reports of crashes and errors hold where the program was, never the values of your documents; they go only to the address set for them.</translation>
    </message>
    <message>
        <source>g.ocr.sectionLanguage</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>g.ocr.sectionOptions</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>g.ocr.guessLanguage</source>
        <translation>Detect the language</translation>
    </message>
    <message>
        <source>g.ocr.bestRecognition</source>
        <translation>Accurate recognition</translation>
    </message>
    <message>
        <source>g.ocr.languageCorrection</source>
        <translation>Language correction</translation>
    </message>
    <message>
        <source>vision_en-US</source>
        <translation>English (United States)</translation>
    </message>
    <message>
        <source>vision_de-DE</source>
        <translation>German (Germany)</translation>
    </message>
    <message>
        <source>Current Date</source>
        <translation>Current Date</translation>
    </message>
    <message>
        <source>s.referenceNext</source>
        <translation>The next confirmed document gets the number %1.</translation>
    </message>
    <message>
        <source>s.referenceNextNone</source>
        <translation>The template gives no reference number.</translation>
    </message>
    <message>
        <source>s.observedFolders</source>
        <translation>Observed folders</translation>
    </message>
    <message>
        <source>s.log.header</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>Tavrel %1 starts</source>
        <translation>Tavrel %1 starts</translation>
    </message>
    <message>
        <source>Opening library at %1</source>
        <translation>Opening library at %1</translation>
    </message>
    <message>
        <source>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = %4</source>
        <translation>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = %4</translation>
    </message>
    <message>
        <source>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = none</source>
        <translation>info.json:
apiVersion = %1
createDate = %2
workspaceId = %3
encryption = none</translation>
    </message>
    <message>
        <source>Library is encrypted, requesting password</source>
        <translation>Library is encrypted, requesting password</translation>
    </message>
    <message>
        <source>Library unlock cancelled by user</source>
        <translation>Library unlock cancelled by user</translation>
    </message>
    <message>
        <source>Loading library contents</source>
        <translation>Loading library contents</translation>
    </message>
    <message>
        <source>Rebuilding sync database</source>
        <translation>Rebuilding sync database</translation>
    </message>
    <message>
        <source>Applied %1 remote changes.</source>
        <translation>Applied %1 remote changes.</translation>
    </message>
    <message>
        <source>Library initial setup complete</source>
        <translation>Library initial setup complete</translation>
    </message>
    <message>
        <source>Synced %1 change</source>
        <translation>Synced %1 change</translation>
    </message>
    <message>
        <source>Synced %1 changes</source>
        <translation>Synced %1 changes</translation>
    </message>
    <message>
        <source>Document count is now %1</source>
        <translation>Document count is now %1</translation>
    </message>
    <message>
        <source>Sync folder has been deleted.</source>
        <translation>Sync folder has been deleted.</translation>
    </message>
    <message>
        <source>The library folder was deleted or moved; closing the library</source>
        <translation>The library folder was deleted or moved; closing the library</translation>
    </message>
    <message>
        <source>Sync: %1 pending changes could not be processed.</source>
        <translation>Sync: %1 pending changes could not be processed.</translation>
    </message>
    <message>
        <source>Observing at %1</source>
        <translation>Observing at %1</translation>
    </message>
    <message>
        <source>Observed %1 changes, will import in %2 seconds.</source>
        <translation>Observed %1 changes, will import in %2 seconds.</translation>
    </message>
    <message>
        <source>%1 handed file(s) wait until a library is open</source>
        <translation>%1 handed file(s) wait until a library is open</translation>
    </message>
    <message>
        <source>%1 handed file(s) were not imported: no library was opened</source>
        <translation>%1 handed file(s) were not imported: no library was opened</translation>
    </message>
    <message>
        <source>Failed to import package from %1: %2</source>
        <translation>Failed to import package from %1: %2</translation>
    </message>
    <message>
        <source>Done. Migration completed successfully.</source>
        <translation>Done. Migration completed successfully.</translation>
    </message>
    <message>
        <source>Verify: Starting library integrity check...</source>
        <translation>Verify: Starting library integrity check...</translation>
    </message>
    <message>
        <source>Verify: Checked %1 transactions</source>
        <translation>Verify: Checked %1 transactions</translation>
    </message>
    <message>
        <source>Verify: Found %1 asset file(s) in storage</source>
        <translation>Verify: Found %1 asset file(s) in storage</translation>
    </message>
    <message>
        <source>Verify: Found %1 asset reference(s) in transactions</source>
        <translation>Verify: Found %1 asset reference(s) in transactions</translation>
    </message>
    <message>
        <source>Verify: Library integrity check completed</source>
        <translation>Verify: Library integrity check completed</translation>
    </message>
    <message>
        <source>Verify: Storage is not available</source>
        <translation>Verify: Storage is not available</translation>
    </message>
    <message>
        <source>Verify: Failed with error: %1</source>
        <translation>Verify: Failed with error: %1</translation>
    </message>
    <message>
        <source>Missing tags for UIDs [%1] in document %2. This is not critical and can happen if tags were deleted, but are still referenced.</source>
        <translation>Missing tags for UIDs [%1] in document %2. This is not critical and can happen if tags were deleted, but are still referenced.</translation>
    </message>
    <message>
        <source>Using fallback for currency code. Input: %1 -&gt; %2</source>
        <translation>Using fallback for currency code. Input: %1 -&gt; %2</translation>
    </message>
    <message>
        <source>iCloud download cancelled by user</source>
        <translation>iCloud download cancelled by user</translation>
    </message>
    <message>
        <source>Downloading iCloud files for library</source>
        <translation>Downloading iCloud files for library</translation>
    </message>
    <message>
        <source>iCloud download cancelled, closing library</source>
        <translation>iCloud download cancelled, closing library</translation>
    </message>
    <message>
        <source>Failed to import from GrandTotal via %1: %2</source>
        <translation>Failed to import from GrandTotal via %1: %2</translation>
    </message>
    <message>
        <source>No exchange rate for %1 to %2 on %3: the rate service answered with no rate table (%4)</source>
        <translation>No exchange rate for %1 to %2 on %3: the rate service answered with no rate table (%4)</translation>
    </message>
    <message>
        <source>Verify: Asset %1 is named with checksum %2 and with %3</source>
        <translation>Verify: Asset %1 is named with checksum %2 and with %3</translation>
    </message>
    <message>
        <source>  ... and %1 more</source>
        <translation>  ... and %1 more</translation>
    </message>
    <message>
        <source>Verify: Could not read transaction %1: %2</source>
        <translation>Verify: Could not read transaction %1: %2</translation>
    </message>
    <message>
        <source>Verify: Could not open transaction %1: %2</source>
        <translation>Verify: Could not open transaction %1: %2</translation>
    </message>
    <message>
        <source>Verify: Failed to parse transaction %1: %2</source>
        <translation>Verify: Failed to parse transaction %1: %2</translation>
    </message>
    <message>
        <source>Verify: Hash mismatch at %1</source>
        <translation>Verify: Hash mismatch at %1</translation>
    </message>
    <message>
        <source>Verify: Transaction %1 was damaged and is restated in %2</source>
        <translation>Verify: Transaction %1 was damaged and is restated in %2</translation>
    </message>
    <message>
        <source>Verify: Could not open asset %1: %2</source>
        <translation>Verify: Could not open asset %1: %2</translation>
    </message>
    <message>
        <source>Verify: Asset checksum mismatch at %1 - expected %2, got %3</source>
        <translation>Verify: Asset checksum mismatch at %1 - expected %2, got %3</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 transaction(s) could not be parsed</source>
        <translation>Verify: ⚠️ %1 transaction(s) could not be parsed</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 hash chain mismatch(es) detected</source>
        <translation>Verify: ⚠️ %1 hash chain mismatch(es) detected</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 asset checksum mismatch(es) detected</source>
        <translation>Verify: ⚠️ %1 asset checksum mismatch(es) detected</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 file(s) could not be read or opened</source>
        <translation>Verify: ⚠️ %1 file(s) could not be read or opened</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 asset(s) named with different checksums</source>
        <translation>Verify: ⚠️ %1 asset(s) named with different checksums</translation>
    </message>
    <message>
        <source>Verify: ❌ %1 missing asset(s):</source>
        <translation>Verify: ❌ %1 missing asset(s):</translation>
    </message>
    <message>
        <source>  Missing: %1</source>
        <translation>  Missing: %1</translation>
    </message>
    <message>
        <source>Verify: ⚠️ %1 orphaned asset(s) (not referenced in transactions):</source>
        <translation>Verify: ⚠️ %1 orphaned asset(s) (not referenced in transactions):</translation>
    </message>
    <message>
        <source>  Orphaned: %1</source>
        <translation>  Orphaned: %1</translation>
    </message>
    <message>
        <source>Verify: ✅ Library integrity check passed - all assets accounted for</source>
        <translation>Verify: ✅ Library integrity check passed - all assets accounted for</translation>
    </message>
    <message>
        <source>Verify: ❌ Library integrity check found problems</source>
        <translation>Verify: ❌ Library integrity check found problems</translation>
    </message>
    <message>
        <source>iCloud: Writing %1 from conflict version.</source>
        <translation>iCloud: Writing %1 from conflict version.</translation>
    </message>
    <message>
        <source>iCloud: Failed to merge conflict file to %1: %2</source>
        <translation>iCloud: Failed to merge conflict file to %1: %2</translation>
    </message>
    <message>
        <source>iCloud: Conflicting file version detected: %1</source>
        <translation>iCloud: Conflicting file version detected: %1</translation>
    </message>
    <message>
        <source>#lib The encryption block of library %1 is missing; refusing to open it unsealed</source>
        <translation>#lib The encryption block of library %1 is missing; refusing to open it unsealed</translation>
    </message>
    <message>
        <source>Started iCloud download for: %1</source>
        <translation>Started iCloud download for: %1</translation>
    </message>
    <message>
        <source>Invalid asset info for asset: %1</source>
        <translation>Invalid asset info for asset: %1</translation>
    </message>
    <message>
        <source>Error reading asset data for asset: %1</source>
        <translation>Error reading asset data for asset: %1</translation>
    </message>
    <message>
        <source>Error reading data for asset: %1, error: %2.</source>
        <translation>Error reading data for asset: %1, error: %2.</translation>
    </message>
    <message>
        <source>Checksum mismatch for asset: %1</source>
        <translation>Checksum mismatch for asset: %1</translation>
    </message>
    <message>
        <source>Sync: Failed to process sync data for %1%2.</source>
        <translation>Sync: Failed to process sync data for %1%2.</translation>
    </message>
    <message>
        <source>Sync inconsistency for %1: %2.</source>
        <translation>Sync inconsistency for %1: %2.</translation>
    </message>
    <message>
        <source>Sync: %1 files have not been imported for %2. Maybe some files are still downloading from your sync solution?</source>
        <translation>Sync: %1 files have not been imported for %2. Maybe some files are still downloading from your sync solution?</translation>
    </message>
    <message>
        <source>Sync: The transaction file %1 of installation %2 is damaged (since %3) and cannot be read; the later changes of that installation wait until it is written again.</source>
        <translation>Sync: The transaction file %1 of installation %2 is damaged (since %3) and cannot be read; the later changes of that installation wait until it is written again.</translation>
    </message>
    <message>
        <source>Sync: The damaged transaction file %1 was replaced by the later file %2.%3 of the same installation; its changes are read from there.</source>
        <translation>Sync: The damaged transaction file %1 was replaced by the later file %2.%3 of the same installation; its changes are read from there.</translation>
    </message>
    <message>
        <source>Sync: The transaction file %1.%2 of this installation is damaged; its changes are written again so the other installations can go on.</source>
        <translation>Sync: The transaction file %1.%2 of this installation is damaged; its changes are written again so the other installations can go on.</translation>
    </message>
    <message>
        <source>#sync Refused an observed-folder source for this device from client %1</source>
        <translation>#sync Refused an observed-folder source for this device from client %1</translation>
    </message>
    <message>
        <source>iCloud downloads needed, showing download dialog before sync</source>
        <translation>iCloud downloads needed, showing download dialog before sync</translation>
    </message>
    <message>
        <source>Copy library: Transaction %1 was damaged and is restated in a later file; the copy carries the restatement.</source>
        <translation>Copy library: Transaction %1 was damaged and is restated in a later file; the copy carries the restatement.</translation>
    </message>
    <message>
        <source>Copy library: Found %1 referenced asset(s).</source>
        <translation>Copy library: Found %1 referenced asset(s).</translation>
    </message>
    <message>
        <source>Copy library: Referenced asset %1 not found, skipping.</source>
        <translation>Copy library: Referenced asset %1 not found, skipping.</translation>
    </message>
    <message>
        <source>Copy library: Asset checksum mismatch at %1, correcting checksum.</source>
        <translation>Copy library: Asset checksum mismatch at %1, correcting checksum.</translation>
    </message>
    <message>
        <source>Copy library: %1 asset(s) had checksum mismatches that were corrected.</source>
        <translation>Copy library: %1 asset(s) had checksum mismatches that were corrected.</translation>
    </message>
    <message>
        <source>Copy library: Copied %1 asset(s), skipped %2.</source>
        <translation>Copy library: Copied %1 asset(s), skipped %2.</translation>
    </message>
    <message>
        <source>Copy library: Skipped %1 missing transaction(s) at index %2-%3 for client %4</source>
        <translation>Copy library: Skipped %1 missing transaction(s) at index %2-%3 for client %4</translation>
    </message>
    <message>
        <source>Copy library: Could not carry the file of %1</source>
        <translation>Copy library: Could not carry the file of %1</translation>
    </message>
    <message>
        <source>Copy library: %1 transaction(s) and %2 asset(s) were skipped.</source>
        <translation>Copy library: %1 transaction(s) and %2 asset(s) were skipped.</translation>
    </message>
    <message>
        <source>#lib Ignoring fake.json in a library that was not made as a demo</source>
        <translation>#lib Ignoring fake.json in a library that was not made as a demo</translation>
    </message>
    <message>
        <source>Old values without a place in the new library:
%1</source>
        <translation>Old values without a place in the new library:
%1</translation>
    </message>
    <message>
        <source>Stored files that could not be carried:
%1</source>
        <translation>Stored files that could not be carried:
%1</translation>
    </message>
    <message>
        <source>Failed to create new library at %1: %2</source>
        <translation>Failed to create new library at %1: %2</translation>
    </message>
    <message>
        <source>Failed to create full copy at %1: %2</source>
        <translation>Failed to create full copy at %1: %2</translation>
    </message>
    <message>
        <source>Failed to create stripped copy at %1: %2</source>
        <translation>Failed to create stripped copy at %1: %2</translation>
    </message>
    <message>
        <source>Error migrating library: %1</source>
        <translation>Error migrating library: %1</translation>
    </message>
    <message>
        <source>SQLite file does not exist at %1</source>
        <translation>SQLite file does not exist at %1</translation>
    </message>
    <message>
        <source>Export error: %1</source>
        <translation>Export error: %1</translation>
    </message>
    <message>
        <source>Export Script refused: %1</source>
        <translation>Export Script refused: %1</translation>
    </message>
    <message>
        <source>Failed to start web server: %1</source>
        <translation>Failed to start web server: %1</translation>
    </message>
    <message>
        <source>Document not found for UID: %1</source>
        <translation>Document not found for UID: %1</translation>
    </message>
    <message>
        <source>Asset data not found for document UID: %1</source>
        <translation>Asset data not found for document UID: %1</translation>
    </message>
    <message>
        <source>Could not read info file from %1</source>
        <translation>Could not read info file from %1</translation>
    </message>
    <message>
        <source>Error removing database: %1</source>
        <translation>Error removing database: %1</translation>
    </message>
    <message>
        <source>Error writing changes: %1</source>
        <translation>Error writing changes: %1</translation>
    </message>
    <message>
        <source>This is a test error: %1</source>
        <translation>This is a test error: %1</translation>
    </message>
    <message>
        <source>Fatal exception of type %1</source>
        <translation>Fatal exception of type %1</translation>
    </message>
    <message>
        <source>s.log.verify</source>
        <translation>Verify Library</translation>
    </message>
    <message>
        <source>s.log.support</source>
        <translation>Contact Support</translation>
    </message>
    <message>
        <source>s.log.filter</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>s.log.filter.all</source>
        <translation>All</translation>
    </message>
    <message>
        <source>s.log.filter.warnError</source>
        <translation>Warnings and errors</translation>
    </message>
    <message>
        <source>s.log.filter.error</source>
        <translation>Errors only</translation>
    </message>
    <message>
        <source>s.log.clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>s.log.empty</source>
        <translation>No entries</translation>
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
<context>
    <name>tavrel::app::ReminderScheduler</name>
    <message>
        <source>Tavrel</source>
        <translation>Tavrel</translation>
    </message>
    <message>
        <source>Are there papers waiting to be filed?</source>
        <translation>Are there papers waiting to be filed?</translation>
    </message>
    <message>
        <source>Do Begin</source>
        <translation>Begin</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFDetailViewController</name>
    <message>
        <source>Set Amount</source>
        <translation>Set Amount</translation>
    </message>
    <message>
        <source>Set Tax as %1%</source>
        <translation>Set Tax as %1%</translation>
    </message>
    <message>
        <source>Set Date</source>
        <translation>Set Date</translation>
    </message>
    <message>
        <source>Set IBAN</source>
        <translation>Set IBAN</translation>
    </message>
    <message>
        <source>Set IBAN for Contact</source>
        <translation>Set IBAN for Contact</translation>
    </message>
    <message>
        <source>Set VAT ID for Contact</source>
        <translation>Set VAT ID for Contact</translation>
    </message>
    <message>
        <source>Set Title</source>
        <translation>Set Title</translation>
    </message>
    <message>
        <source>Set Reference</source>
        <translation>Set Reference</translation>
    </message>
    <message>
        <source>Set selection as contact</source>
        <translation>Set selection as contact</translation>
    </message>
    <message>
        <source>Set selection as reference</source>
        <translation>Set selection as reference</translation>
    </message>
    <message>
        <source>Set selection as title</source>
        <translation>Set selection as title</translation>
    </message>
    <message>
        <source>Add selection as tag</source>
        <translation>Add selection as tag</translation>
    </message>
    <message>
        <source>Add selection to note</source>
        <translation>Add selection to note</translation>
    </message>
    <message>
        <source>Payment with purpose</source>
        <translation>Payment with purpose</translation>
    </message>
    <message>
        <source>PDF Document</source>
        <translation>PDF Document</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Automatically Resize</source>
        <translation>Automatically Resize</translation>
    </message>
    <message>
        <source>Page %1 of %2</source>
        <translation>Page %1 of %2</translation>
    </message>
    <message>
        <source>Move page up</source>
        <translation>Move page up</translation>
    </message>
    <message>
        <source>Move page down</source>
        <translation>Move page down</translation>
    </message>
    <message>
        <source>Rotate page to the left</source>
        <translation>Rotate page to the left</translation>
    </message>
    <message>
        <source>Rotate page to the right</source>
        <translation>Rotate page to the right</translation>
    </message>
    <message>
        <source>Remove page</source>
        <translation>Remove page</translation>
    </message>
    <message>
        <source>Append PDF document...</source>
        <translation>Append PDF document...</translation>
    </message>
    <message>
        <source>PDF documents and pictures (*.pdf *.PDF *.png *.jpg *.jpeg *.tif *.tiff)</source>
        <translation>PDF documents and pictures (*.pdf *.PDF *.png *.jpg *.jpeg *.tif *.tiff)</translation>
    </message>
    <message>
        <source>Remove PDF document</source>
        <translation>Remove PDF document</translation>
    </message>
    <message>
        <source>Replace the %1 of “%2”?</source>
        <translation>Replace the %1 of “%2”?</translation>
    </message>
    <message>
        <source>The contact has %1, the document shows %2. A changed %3 on an incoming document is a common way of redirecting payments: replace it only when you know it is right.</source>
        <translation>The contact has %1, the document shows %2. A changed %3 on an incoming document is a common way of redirecting payments: replace it only when you know it is right.</translation>
    </message>
    <message>
        <source>Remove the PDF document of “%1”?</source>
        <translation>Remove the PDF document of “%1”?</translation>
    </message>
    <message>
        <source>The document keeps its values. Edit ▸ Undo brings the file back.</source>
        <translation>The document keeps its values. Edit ▸ Undo brings the file back.</translation>
    </message>
    <message>
        <source>The edited pages of “%1” were not stored.</source>
        <translation>The edited pages of “%1” were not stored.</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFController</name>
    <message>
        <source>Click to set value '%1'</source>
        <translation>Click to set value '%1'</translation>
    </message>
    <message>
        <source>Click to set date '%1'</source>
        <translation>Click to set date '%1'</translation>
    </message>
    <message>
        <source>Click to set IBAN '%1'</source>
        <translation>Click to set IBAN '%1'</translation>
    </message>
    <message>
        <source>Click to set VAT ID '%1' to contact</source>
        <translation>Click to set VAT ID '%1' to contact</translation>
    </message>
    <message>
        <source>Click to set title '%1'</source>
        <translation>Click to set title '%1'</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::AssetLoadingOverlay</name>
    <message>
        <source>Try Again</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>Loading the document…</source>
        <translation>Loading the document…</translation>
    </message>
    <message>
        <source>The document could not be loaded.</source>
        <translation>The document could not be loaded.</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::PDFControlsOverlay</name>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>Actual Size</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Zoom to Fit</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>Single Page</translation>
    </message>
    <message>
        <source>Single Page Continuous</source>
        <translation>Single Page Continuous</translation>
    </message>
    <message>
        <source>Two Pages</source>
        <translation>Two Pages</translation>
    </message>
    <message>
        <source>Two Pages Continuous</source>
        <translation>Two Pages Continuous</translation>
    </message>
    <message>
        <source>PDF Document</source>
        <translation>PDF Document</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::ui::KVPDFDropTargetView</name>
    <message>
        <source>Drop missing document here</source>
        <translation>Drop missing document here</translation>
    </message>
</context>
<context>
    <name>tavrel::detail::PageEditQueue</name>
    <message>
        <source>The library was closed.</source>
        <translation>The library was closed.</translation>
    </message>
    <message>
        <source>The library's storage refused the file.</source>
        <translation>The library's storage refused the file.</translation>
    </message>
    <message>
        <source>The library has no storage.</source>
        <translation>The library has no storage.</translation>
    </message>
    <message>
        <source>The document is gone.</source>
        <translation>The document is gone.</translation>
    </message>
    <message>
        <source>The record store refused the change.</source>
        <translation>The record store refused the change.</translation>
    </message>
    <message>
        <source>The library closed before the edited pages were stored.</source>
        <translation>The library closed before the edited pages were stored.</translation>
    </message>
    <message>
        <source>Edit Pages</source>
        <translation>Edit Pages</translation>
    </message>
    <message>
        <source>Edit Pages of “%1”</source>
        <translation>Edit Pages of “%1”</translation>
    </message>
</context>
<context>
    <name>KVPageEdits</name>
    <message>
        <source>Remove PDF document</source>
        <translation>Remove PDF document</translation>
    </message>
</context>
<context>
    <name>SepaCreditTransfer</name>
    <message>
        <source>Only receipts are paid by transfer.</source>
        <translation>Only receipts are paid by transfer.</translation>
    </message>
    <message>
        <source>An incoming amount is not paid.</source>
        <translation>An incoming amount is not paid.</translation>
    </message>
    <message>
        <source>The amount is missing.</source>
        <translation>The amount is missing.</translation>
    </message>
    <message>
        <source>%1 cannot be paid by SEPA transfer.</source>
        <translation>%1 cannot be paid by SEPA transfer.</translation>
    </message>
    <message>
        <source>IBAN is missing</source>
        <translation>IBAN is missing</translation>
    </message>
    <message>
        <source>The IBAN is not valid.</source>
        <translation>The IBAN is not valid.</translation>
    </message>
    <message>
        <source>Debitor name and IBAN are required settings for SEPA support.</source>
        <translation>Debitor name and IBAN are required settings for SEPA support.</translation>
    </message>
    <message>
        <source>None of the documents can be paid by SEPA transfer.</source>
        <translation>None of the documents can be paid by SEPA transfer.</translation>
    </message>
    <message>
        <source>The SEPA template of this program cannot be read.</source>
        <translation>The SEPA template of this program cannot be read.</translation>
    </message>
    <message>
        <source>The SEPA file could not be written: %1</source>
        <translation>The SEPA file could not be written: %1</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::KVDashboardVue</name>
    <message>
        <source>The dashboard could not be saved as PDF.</source>
        <translation>The dashboard could not be saved as PDF.</translation>
    </message>
    <message>
        <source>The dashboard could not be printed.</source>
        <translation>The dashboard could not be printed.</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::KVHistoryWebViewController</name>
    <message>
        <source>The link could not be opened.</source>
        <translation>The link could not be opened.</translation>
    </message>
    <message>
        <source>Open this link?</source>
        <translation>Open this link?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <name>VatPreReturn</name>
    <message>
        <source>Disclaimer of Liability</source>
        <translation>Disclaimer of Liability</translation>
    </message>
    <message>
        <source>Tavrel is trying its best to create reasonable values for the tax report. But it cannot be made responsible for the correctness and completeness of data! In any case you have to verify and complete the data personally again. For open questions please contact your accountant.</source>
        <translation>Tavrel is trying its best to create reasonable values for the tax report. But it cannot be made responsible for the correctness and completeness of data! In any case you have to verify and complete the data personally again. For open questions please contact your accountant.</translation>
    </message>
    <message>
        <source>VAT-Tax</source>
        <translation>VAT-Tax</translation>
    </message>
    <message>
        <source>These documents have no amount in the library's currency yet, so the pre-return would add different currencies. Add their exchange rates and try again:
%1</source>
        <translation>These documents have no amount in the library's currency yet, so the pre-return would add different currencies. Add their exchange rates and try again:
%1</translation>
    </message>
    <message>
        <source>The VAT pre-return could not be written: %1</source>
        <translation>The VAT pre-return could not be written: %1</translation>
    </message>
</context>
<context>
    <name>DashboardActions</name>
    <message>
        <source>Save Dashboard as PDF</source>
        <translation>Save Dashboard as PDF</translation>
    </message>
    <message>
        <source>PDF Documents (*.pdf)</source>
        <translation>PDF Documents (*.pdf)</translation>
        <source>The dashboard could not be saved as PDF: %1</source>
        <translation>The dashboard could not be saved as PDF: %1</translation>
    </message>
</context>
<context>
    <name>tavrel::web::ui::VueAppWindowController</name>
    <message>
        <source>Please wait…</source>
        <translation>Please wait…</translation>
    </message>
</context>
</TS>
