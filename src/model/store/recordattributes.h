/*
 * Lists the attributes of the record kinds as macros that call the macro passed as X once per
 * entry. A user defines a macro of three parameters, passes its name to a list and gets the
 * entries in listed order, so several expansions of one list agree in names, kinds and positions.
 * Nothing separates the entries: the passed macro brings its own comma or semicolon. The
 * capitalised name is spelled out because the preprocessor cannot change case; joined to set,
 * DueDays gives setDueDays. A misspelled kind goes unnoticed by the compiler until some expansion
 * uses it.
 */
#pragma once

// The attribute table of every record kind. Everything else is derived from
// these lists: store columns, typed accessors, keyed access and the entity key
// sets. Columns are (name, Capitalised name for the setter, kind).
// Adding an attribute here is all a model change needs: opening an older store
// adds the missing column.

#define TAVREL_BASE_ATTRIBUTES(X)                                                                  \
    X(uid, Uid, Text)                                                                              \
    X(title, Title, Text)                                                                          \
    X(name, Name, Text)                                                                            \
    X(notes, Notes, Text)                                                                          \
    X(type, Type, Text)                                                                            \
    X(archived, Archived, Flag)                                                                    \
    X(deleted_, Deleted_, Flag)                                                                    \
    X(dateCreated, DateCreated, Date)                                                              \
    X(dateUpdated, DateUpdated, Date)                                                              \
    X(linksJson, LinksJson, Data)                                                                  \
    X(syncHistory_, SyncHistory_, Data)                                                            \
    X(syncTime_, SyncTime_, Int64)

// An empty list is still defined, so code that goes through the kinds can expand it like the
// others without a special case. It expands to nothing at all, so an expansion has to stand where
// nothing is allowed: a class body or the braces of a list initializer will do, an array that
// takes its size from its entries will not. A first attribute goes behind the macro's name on the
// same line, or on the next one after a backslash.
#define TAVREL_CATEGORY_ATTRIBUTES(X)
// Empty like the list above: this kind adds no attributes of its own to the table. The parameter
// stays although the body does not use it, because callers pass a macro name to each list in the
// same way.
#define TAVREL_TAG_ATTRIBUTES(X)

// The name mode also stands in TAVREL_SOURCE_ATTRIBUTES, there as a Number and here as Text. An
// attribute's kind therefore follows from its list and its name together, never from the name
// alone: a look-up from name to kind that merged the lists would give one of the two the wrong
// kind. With a single entry the list fits on one line and needs no backslash.
#define TAVREL_DOCUMENTTYPE_ATTRIBUTES(X) X(mode, Mode, Text)

// category, doctype, iban and tagsJson stand in the document list as well, with the same kind,
// Text, in both. All records live in one table, so a change of kind in one list has to be weighed
// against the other. Apart from dueDays, an Int16 and thus limited to 32767, the entries are Text.
// Each line but the last ends in a backslash that joins the next one to the macro; a line comment
// put between the entries would swallow everything after it, because lines are joined before
// comments are removed.
#define TAVREL_CONTACT_ATTRIBUTES(X)                                                               \
    X(address, Address, Text)                                                                      \
    X(category, Category, Text)                                                                    \
    X(country, Country, Text)                                                                      \
    X(doctype, Doctype, Text)                                                                      \
    X(dueDays, DueDays, Int16)                                                                     \
    X(email, Email, Text)                                                                          \
    X(iban, Iban, Text)                                                                            \
    X(phone, Phone, Text)                                                                          \
    X(tagsJson, TagsJson, Text)                                                                    \
    X(vatId, VatId, Text)                                                                          \
    X(website, Website, Text)

// The three arguments have separate roles even where they are spelled alike: in X(date, Date,
// Date) the second is the setter's part and the third the kind. The table has no kind for a link
// to another record; contact, category and doctype are plain Text, so nothing in this list ties
// their values to an existing row. Yes-or-no values are Bool here, while the base and source lists
// use Flag, and an expansion that branches on the kind must handle both. Likewise statusCode is a
// Number, not one of the sized integer kinds.
#define TAVREL_DOCUMENT_ATTRIBUTES(X)                                                              \
    X(gross, Gross, Decimal)                                                                       \
    X(tax, Tax, Decimal)                                                                           \
    X(currencyCode, CurrencyCode, Text)                                                            \
    X(amount, Amount, Decimal)                                                                     \
    X(exchangeRate, ExchangeRate, Decimal)                                                         \
    X(exchangeRateDate, ExchangeRateDate, Date)                                                    \
    X(taxDetailsJson, TaxDetailsJson, Text)                                                        \
    X(date, Date, Date)                                                                            \
    X(dueDate, DueDate, Date)                                                                      \
    X(paymentDate, PaymentDate, Date)                                                              \
    X(contact, Contact, Text)                                                                      \
    X(category, Category, Text)                                                                    \
    X(doctype, Doctype, Text)                                                                      \
    X(credit, Credit, Bool)                                                                        \
    X(reference, Reference, Text)                                                                  \
    X(iban, Iban, Text)                                                                            \
    X(tagsJson, TagsJson, Text)                                                                    \
    X(content, Content, Text)                                                                      \
    X(ocr, Ocr, Bool)                                                                              \
    X(metaData, MetaData, Text)                                                                    \
    X(asset, Asset, Text)                                                                          \
    X(assetOriginal, AssetOriginal, Text)                                                          \
    X(urlString, UrlString, Text)                                                                  \
    X(importGroupDate, ImportGroupDate, Date)                                                      \
    X(confirmed, Confirmed, Bool)                                                                  \
    X(star, Star, Bool)                                                                            \
    X(busy, Busy, Bool)                                                                            \
    X(statusCode, StatusCode, Number)                                                              \
    X(statusMessage, StatusMessage, Text)                                                          \
    X(errorMessage, ErrorMessage, Text)                                                            \
    X(unlockLog, UnlockLog, Text)

// The base list's names are not repeated here or in the other lists, so a kind's attributes can be
// joined to the base ones without a clash. A new entry has to keep to that. SQLite compares column
// names without regard to ASCII case, so a name that differs from a present one in case alone
// would clash as well.
#define TAVREL_SOURCE_ATTRIBUTES(X)                                                                \
    X(did, Did, Text)                                                                              \
    X(folderPath, FolderPath, Text)                                                                \
    X(pattern, Pattern, Text)                                                                      \
    X(active, Active, Flag)                                                                        \
    X(deleteAfterImport, DeleteAfterImport, Flag)                                                  \
    X(mode, Mode, Number)

// Each name here starts with a small l followed by a capital, which keeps the list apart from the
// others in the shared table; a new entry should follow suit. The capitalised form raises just
// that first letter, so lExportPDF becomes LExportPDF and the rest stays as it is. The letter X
// inside names such as lExportXLS is not touched by the macro's parameter, because the
// preprocessor replaces whole tokens only.
#define TAVREL_LOCAL_ATTRIBUTES(X)                                                                 \
    X(lDashboardAmountsNet, LDashboardAmountsNet, Bool)                                            \
    X(lShowArchived, LShowArchived, Bool)                                                          \
    X(lExportColumns, LExportColumns, Text)                                                        \
    X(lExportFileName, LExportFileName, Text)                                                      \
    X(lExportPDF, LExportPDF, Bool)                                                                \
    X(lExportPDFFormatted, LExportPDFFormatted, Bool)                                              \
    X(lExportPDFDuplex, LExportPDFDuplex, Bool)                                                    \
    X(lExportOriginal, LExportOriginal, Bool)                                                      \
    X(lExportCSV, LExportCSV, Bool)                                                                \
    X(lExportJSON, LExportJSON, Bool)                                                              \
    X(lExportXLS, LExportXLS, Bool)                                                                \
    X(lExportXLSGrouped, LExportXLSGrouped, Bool)                                                  \
    X(lExportDATEV, LExportDATEV, Bool)                                                            \
    X(lExportZIP, LExportZIP, Bool)                                                                \
    X(lExportSign, LExportSign, Bool)                                                              \
    X(lExportCreateFolder, LExportCreateFolder, Bool)                                              \
    X(lExportCreatePlaceholderPDF, LExportCreatePlaceholderPDF, Bool)                              \
    X(lExportShowDestination, LExportShowDestination, Bool)                                        \
    X(lExportPDFMode, LExportPDFMode, Int16)                                                       \
    X(lReportColumns, LReportColumns, Text)                                                        \
    X(lReportTitle, LReportTitle, Text)                                                            \
    X(lReportAttach, LReportAttach, Bool)                                                          \
    X(lReportAttachFormatted, LReportAttachFormatted, Bool)                                        \
    X(lReportLandscape, LReportLandscape, Bool)                                                    \
    X(lReportSign, LReportSign, Bool)                                                              \
    X(lReportSum, LReportSum, Bool)                                                                \
    X(lTemplate, LTemplate, Data)

// Names start with a small s followed by a capital, as the list above does with l. The kind cannot
// be read off a name: sImportDateRecent is a Float although dates elsewhere are of kind Date, and
// sTaxRatesJson is Data while tagsJson and taxDetailsJson are Text. Columns are derived from the
// names, so renaming an entry asks for a new column, and values stored under the former name are
// not found through the new one. Changing a kind leaves the name as it was, so no column is
// missing and opening has none to add for it.
#define TAVREL_SETTINGS_ATTRIBUTES(X)                                                              \
    X(sCountry, SCountry, Text)                                                                    \
    X(sCurrency, SCurrency, Text)                                                                  \
    X(sDefaultDoctype, SDefaultDoctype, Text)                                                      \
    X(sTaxRatesJson, STaxRatesJson, Data)                                                          \
    X(sReverseCharge, SReverseCharge, Text)                                                        \
    X(sReferenceCounter, SReferenceCounter, Int64)                                                 \
    X(sTemplateReference, STemplateReference, Text)                                                \
    X(sTemplateExport, STemplateExport, Text)                                                      \
    X(sTemplateBankReason, STemplateBankReason, Text)                                              \
    X(sTemplatePDFTopLeft, STemplatePDFTopLeft, Text)                                              \
    X(sTemplatePDFTopRight, STemplatePDFTopRight, Text)                                            \
    X(sTemplatePDFBottomLeft, STemplatePDFBottomLeft, Text)                                        \
    X(sTemplatePDFBottomRight, STemplatePDFBottomRight, Text)                                      \
    X(sSepaDebitorName, SSepaDebitorName, Text)                                                    \
    X(sSepaDebitorIBAN, SSepaDebitorIBAN, Text)                                                    \
    X(sSepaDebitorBIC, SSepaDebitorBIC, Text)                                                      \
    X(sShowBank, SShowBank, Bool)                                                                  \
    X(sShowCategory, SShowCategory, Bool)                                                          \
    X(sShowContact, SShowContact, Bool)                                                            \
    X(sShowID, SShowID, Bool)                                                                      \
    X(sShowNotes, SShowNotes, Bool)                                                                \
    X(sShowPayment, SShowPayment, Bool)                                                            \
    X(sShowReference, SShowReference, Bool)                                                        \
    X(sShowTag, SShowTag, Bool)                                                                    \
    X(sShowTax, SShowTax, Bool)                                                                    \
    X(sShowTitle, SShowTitle, Bool)                                                                \
    X(sFeatureClassification, SFeatureClassification, Bool)                                        \
    X(sFeatureCurrency, SFeatureCurrency, Bool)                                                    \
    X(sFeatureIdentifier, SFeatureIdentifier, Bool)                                                \
    X(sFeaturePlainNumbers, SFeaturePlainNumbers, Bool)                                            \
    X(sFeatureDateFormatMDY, SFeatureDateFormatMDY, Bool)                                          \
    X(sFeaturePages, SFeaturePages, Int16)                                                         \
    X(sDuplicateDetection, SDuplicateDetection, Bool)                                              \
    X(sExchangeRate, SExchangeRate, Bool)                                                          \
    X(sPaymentDateSignificant, SPaymentDateSignificant, Bool)                                      \
    X(sFinancialYearDay, SFinancialYearDay, Int16)                                                 \
    X(sFinancialYearMonth, SFinancialYearMonth, Int16)                                             \
    X(sJournalViewPerYear, SJournalViewPerYear, Int16)                                             \
    X(sRevisionSafetyMode, SRevisionSafetyMode, Int16)                                             \
    X(sImportDateRecent, SImportDateRecent, Float)                                                 \
    X(sDidMigrateFromPlist, SDidMigrateFromPlist, Bool)
