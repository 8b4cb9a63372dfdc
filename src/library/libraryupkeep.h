#pragma once

namespace tavrel::foundation {
struct LibraryChanges;
}

namespace tavrel::library {

// What an open library keeps up itself once a change set of its records was
// saved, whichever installation made it.
struct LibraryUpkeep
{
    // A document came, went, was trashed or taken back: the count is told again.
    bool countDocuments = false;
    // A document's currency changed: the list of currencies in use is read again.
    bool readCurrenciesUsed = false;

    static LibraryUpkeep of(const tavrel::foundation::LibraryChanges &changes);
};

} // namespace tavrel::library
